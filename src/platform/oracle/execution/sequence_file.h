// The system calls under the file of sequence counters (sequence_values.h), one
// implementation per system: sequence_file_posix.cpp (open file description locks,
// pread/pwrite, mmap) and sequence_file_win32.cpp (LockFileEx, positioned ReadFile and
// WriteFile, file mappings). Everything else about the file (its layout, the header check,
// the cells, copying) is sequence_values.cpp's, the same on both systems. Failures raise
// ORA-01114 with the system's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 3
#error "an execution header included below the execution stage"
#endif

namespace oracle {

class SequenceFile {
  public:
    SequenceFile() = default;
    SequenceFile(const SequenceFile&) = delete;
    SequenceFile& operator=(const SequenceFile&) = delete;
    ~SequenceFile() { Close(); }

    // Opens `file` for reading and writing; when `create`, a missing file is made first,
    // readable and writable by its owner only.
    void Open(const std::string& file, bool create);
    // Opens `file` for reading only; false when it does not exist.
    bool OpenForReading(const std::string& file);
    // Unmaps and closes (nothing when not open).
    void Close();

    // Takes the lock of the first `length` bytes, waiting for other holders, or releases
    // it. The lock belongs to this open file, so threads with files of their own and other
    // processes exclude each other alike, and a killed process leaves none behind.
    void Lock(size_t length);
    void Unlock(size_t length);

    // Reads up to `n` bytes at offset `at`; `got` is how many there were (fewer at the
    // end of the file). False on a read error.
    bool ReadAt(void* buf, size_t n, uint64_t at, size_t& got);
    // Writes all `n` bytes at offset `at`.
    void WriteAt(const void* buf, size_t n, uint64_t at);
    uint64_t Size();
    // Empties the file.
    void Truncate();
    // Makes every write so far durable, through the mapping too.
    void Sync();

    // Maps the first `length` bytes or more, shared with every process that maps the
    // file, in place of any earlier mapping; when `writable`, the file is grown to hold
    // them first (it never shrinks, so every mapped byte stays backed by the file).
    // Returns the address of the first byte.
    void* Map(size_t length, bool writable);
    size_t mapped() const { return mapped_; }

    const std::string& name() const { return name_; }

    // Raises ORA-01114 for `what` ("reading", ...) on `file` with the last system error.
    [[noreturn]] static void IoError(const std::string& file, const char* what);

  private:
    std::string name_;
#ifdef _WIN32
    void* handle_ = nullptr;   // the file's HANDLE
    void* mapping_ = nullptr;  // its file mapping object
#else
    int fd_ = -1;
#endif
    void* map_ = nullptr;
    size_t mapped_ = 0;
};

}  // namespace oracle
