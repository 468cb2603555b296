// The file of sequence counters on Windows: a LockFileEx byte-range lock of the file
// handle, positioned ReadFile and WriteFile, FlushViewOfFile and FlushFileBuffers, and a
// shared file mapping. File names reach Windows as UTF-16.
#include <windows.h>

#include <algorithm>

#include "platform/base/system.h"
#include "platform/oracle/execution/sequence_file.h"
#include "platform/oracle/execution/session.h"

namespace oracle {

namespace {

// Lets other sessions and processes open the file while this handle is open; without sharing,
// their opens would fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenExisting(const std::string& file, DWORD access) {
    return ::CreateFileW(sys::PathFromUtf8(file).wstring().c_str(), access, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Splits a 64-bit offset into the two halves Windows expects: 0x100000010 gives Offset 0x10 and
// OffsetHigh 1. The same structure carries the start of a lock range and the position of a read or
// write.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

void SequenceFile::Open(const std::string& file, bool create) {
    Close();
    name_ = file;
    HANDLE h = OpenExisting(file, GENERIC_READ | GENERIC_WRITE);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, while null in handle_ means
    // not open. The handle is therefore stored only after the checks.
    if (h == INVALID_HANDLE_VALUE && create && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        std::string error;
        // Only a failure that comes with an error text is raised here. Otherwise the second open
        // decides whether there is a usable file.
        if (!sys::CreatePrivateFile(file, error) && !error.empty())
            OraError(1114, "IO error opening file " + file + ": " + error);
        h = OpenExisting(file, GENERIC_READ | GENERIC_WRITE);
    }
    if (h == INVALID_HANDLE_VALUE) IoError(file, "opening");
    handle_ = h;
}

bool SequenceFile::OpenForReading(const std::string& file) {
    Close();
    name_ = file;
    HANDLE h = OpenExisting(file, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return false;
        IoError(file, "opening");
    }
    handle_ = h;
    return true;
}

// Releases the view, then the mapping object, then the file, and clears the fields so that a
// repeated call does nothing.
void SequenceFile::Close() {
    if (map_) ::UnmapViewOfFile(map_);
    map_ = nullptr;
    mapped_ = 0;
    if (mapping_) ::CloseHandle(static_cast<HANDLE>(mapping_));
    mapping_ = nullptr;
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

void SequenceFile::Lock(size_t length) {
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until other holders release the range.
    // Windows enforces the lock, so reads and writes of these bytes through other handles fail
    // meanwhile.
    OVERLAPPED at = At(0);
    if (!::LockFileEx(static_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0,
                      static_cast<DWORD>(length), 0, &at))
        IoError(name_, "locking");
}

// The length must equal the one given to Lock, because Windows releases only a range that matches
// the locked one exactly.
void SequenceFile::Unlock(size_t length) {
    OVERLAPPED at = At(0);
    ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, static_cast<DWORD>(length), 0, &at);
}

bool SequenceFile::ReadAt(void* buf, size_t n, uint64_t at, size_t& got) {
    got = 0;
    while (got < n) {
        OVERLAPPED where = At(at + got);
        DWORD r = 0;
        if (!::ReadFile(static_cast<HANDLE>(handle_), static_cast<char*>(buf) + got,
                        static_cast<DWORD>(n - got), &r, &where)) {
            // A positioned read starting at or past the end fails with ERROR_HANDLE_EOF instead of
            // returning 0 bytes. Both cases end the loop with true and a short got.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (r == 0) break;
        got += r;
    }
    return true;
}

void SequenceFile::WriteAt(const void* buf, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
        // The position is rebuilt on every pass, so a partial write continues where it stopped. A
        // write of 0 bytes raises an error rather than looping forever.
        OVERLAPPED where = At(at + done);
        DWORD w = 0;
        if (!::WriteFile(static_cast<HANDLE>(handle_), static_cast<const char*>(buf) + done,
                         static_cast<DWORD>(n - done), &w, &where) ||
            w == 0)
            IoError(name_, "writing");
        done += w;
    }
}

uint64_t SequenceFile::Size() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) IoError(name_, "reading");
    return static_cast<uint64_t>(size.QuadPart);
}

void SequenceFile::Truncate() {
    LARGE_INTEGER zero{};
    HANDLE h = static_cast<HANDLE>(handle_);
    // SetEndOfFile cuts at the file pointer, so the pointer moves to 0 first. Windows refuses to
    // shorten a file that still has a mapping open.
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
        IoError(name_, "writing");
}

void SequenceFile::Sync() {
    // The mapped pages first, then the file's own buffers.
    if (map_ && !::FlushViewOfFile(map_, mapped_)) IoError(name_, "syncing");
    // FlushViewOfFile only starts writing the pages; this call waits until they reach the disk. It
    // needs a handle with write access, so it fails after OpenForReading.
    if (handle_ && !::FlushFileBuffers(static_cast<HANDLE>(handle_))) IoError(name_, "syncing");
}

void* SequenceFile::Map(size_t length, bool writable) {
    HANDLE h = static_cast<HANDLE>(handle_);
    HANDLE mapping = nullptr;
    // For a request of 4096 bytes on a 12288-byte file, max(4096, 12288 / 4096 * 4096) maps all
    // 12288. Growth by another process is thus picked up, and SequenceValues::Cell has to remap
    // less often.
    if (writable) {
        // A mapping larger than the file grows the file to its size. The whole pages the
        // file already has are mapped too.
        length = std::max(length, static_cast<size_t>(Size()) / 4096 * 4096);
        mapping = ::CreateFileMappingW(h, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(length),
                                       nullptr);
        if (mapping == nullptr) IoError(name_, "extending");
    } else {
        // Zero sizes mean the file's current size, which fails for an empty file;
        // SequenceValues::Copy skips Map in that case.
        mapping = ::CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping == nullptr) IoError(name_, "mapping");
    }
    void* m = ::MapViewOfFile(mapping, writable ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ,
                              0, 0, length);
    // The new mapping object is still held only by the local variable, so Close would not release
    // it.
    if (m == nullptr) {
        ::CloseHandle(mapping);
        IoError(name_, "mapping");
    }
    // The earlier view and mapping are given up only once the new view exists, so a failed call
    // leaves them usable.
    if (map_) ::UnmapViewOfFile(map_);
    if (mapping_) ::CloseHandle(static_cast<HANDLE>(mapping_));
    map_ = m;
    mapping_ = mapping;
    mapped_ = length;
    return m;
}

}  // namespace oracle
