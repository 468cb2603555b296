// The file of sequence counters beside a database (`PATH.seq-values`): one slot of 16 bytes
// per sequence, read and written in place under a lock on the slot alone, so reserving a
// block of values costs a few system calls instead of a transaction on the store.
//
// Layout: a 64-byte header ("ORASEQV1" and the database's identity, 32 hex characters),
// then the slots. A slot holds the first value after the last reservation and its bitwise
// complement; a slot of zeros was never written, any other pair is damage (ORA-01578).
// Which slot belongs to which sequence is kept in the sequence store (`PATH.seq`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oracle {

class SequenceValues {
  public:
    SequenceValues() = default;
    SequenceValues(const SequenceValues&) = delete;
    SequenceValues& operator=(const SequenceValues&) = delete;
    ~SequenceValues() { Close(); }

    // Opens the file of the database at `path` (the main file's path), creating it with
    // `identity` when it does not exist yet; ORA-01157 when it belongs to another database.
    void Open(const std::string& path, const std::string& identity);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Holds the lock on one slot while it lives; Read and Write act on that slot.
    class SlotLock {
      public:
        SlotLock(SequenceValues& file, int64_t slot);
        ~SlotLock();
        SlotLock(const SlotLock&) = delete;
        SlotLock& operator=(const SlotLock&) = delete;
        // The stored value; nullopt for a slot never written.
        std::optional<int64_t> Read();
        void Write(int64_t value);
        void Clear();

      private:
        SequenceValues& file_;
        int64_t offset_;
    };

    // Makes every write so far durable.
    void Sync();

    // Writes the header of the file of the database at `path` with a new identity,
    // creating the file (private) when missing.
    static void Stamp(const std::string& path, const std::string& identity);
    // Copies the file of database `from` to database `to`, as one consistent snapshot.
    static void Copy(const std::string& from, const std::string& to);
    static std::string FileOf(const std::string& path) { return path + ".seq-values"; }

  private:
    int fd_ = -1;
    std::string file_;
};

}  // namespace oracle
