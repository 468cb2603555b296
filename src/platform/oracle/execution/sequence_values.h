// The file of sequence counters beside a database (`PATH.seq-values`): one 8-byte cell per
// sequence, mapped into memory and advanced with one atomic compare-and-swap, so reserving
// a block of values takes no system call and no lock; the file's pages are shared by every
// process that maps it, and what one wrote survives its being killed.
//
// Layout: a 64-byte header ("ORASEQV1" and the database's identity, 32 hex characters),
// then the cells. A cell holds the first value after the last reservation with its sign
// bit flipped, so a cell of zeros (never written) is told apart from every value a
// sequence can hold. Which cell belongs to which sequence is kept in the sequence store
// (`PATH.seq`).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/oracle/execution/sequence_file.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 3
#error "an execution header included below the execution stage"
#endif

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
    void Close();

    // The cell of `slot`, the file and the mapping grown to hold it when needed. Valid
    // until the next call of Cell.
    std::atomic_ref<int64_t> Cell(int64_t slot);

    // What a cell holds: the next free value, or nothing for a cell never written.
    static std::optional<int64_t> Decode(int64_t stored) {
        if (stored == 0) return std::nullopt;
        return static_cast<int64_t>(static_cast<uint64_t>(stored) ^ kSignBit);
    }
    // The cell's form of `value`; the lowest 64-bit value has none (it would read as a
    // cell never written), so sequences stop short of it.
    static int64_t Encode(int64_t value) {
        return static_cast<int64_t>(static_cast<uint64_t>(value) ^ kSignBit);
    }
    static bool Encodable(int64_t value) { return Encode(value) != 0; }

    // Makes every write so far durable.
    void Sync();

    // Writes the header of the file of the database at `path` with a new identity,
    // creating the file (private) when missing.
    static void Stamp(const std::string& path, const std::string& identity);
    // Copies the file of database `from` to database `to`, every cell read atomically.
    static void Copy(const std::string& from, const std::string& to);
    static std::string FileOf(const std::string& path) { return path + ".seq-values"; }

  private:
    static constexpr uint64_t kSignBit = uint64_t{1} << 63;

    SequenceFile file_;
    void* map_ = nullptr;  // the file's mapping (file_ keeps its length)
};

}  // namespace oracle
