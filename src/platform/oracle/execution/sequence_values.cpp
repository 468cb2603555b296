// The file of sequence counters: its layout, the header check, the cells and copies, the
// same on every system; the system calls are SequenceFile's (sequence_file.h).
#include "platform/oracle/execution/sequence_values.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/system.h"
#include "platform/oracle/execution/session.h"

namespace oracle {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'A', 'S', 'E', 'Q', 'V', '1'};
constexpr size_t kHeaderSize = 64;
constexpr size_t kCellSize = 8;
constexpr size_t kIdentitySize = 32;
// The unit the file grows by: whole 4096-byte pages on every system, so a file made on
// one system opens on the other.
constexpr size_t kGrowth = 4096;

void WriteHeader(SequenceFile& f, const std::string& identity) {
    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memcpy(header + sizeof kMagic, identity.data(), std::min(identity.size(), kIdentitySize));
    f.WriteAt(header, sizeof header, 0);
    f.Sync();
}

}  // namespace

void SequenceFile::IoError(const std::string& file, const char* what) {
    const std::string reason = sys::LastSystemError();
    OraError(1114, std::string("IO error ") + what + " file " + file + ": " + reason);
}

void SequenceValues::Open(const std::string& path, const std::string& identity) {
    Close();
    // Databases made before this file existed get it the first time a value is drawn.
    file_.Open(FileOf(path), true);
    try {
        file_.Lock(kHeaderSize);
        try {
            char header[kHeaderSize] = {};
            size_t got = 0;
            if (!file_.ReadAt(header, sizeof header, 0, got))
                SequenceFile::IoError(file_.name(), "reading");
            if (got == 0) {
                WriteHeader(file_, identity);
            } else if (got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
                       std::string(header + sizeof kMagic, kIdentitySize) !=
                           identity.substr(0, kIdentitySize)) {
                OraError(1157, "cannot identify/lock data file " + file_.name() +
                                   " - the sequence values belong to another database");
            }
        } catch (...) {
            file_.Unlock(kHeaderSize);
            throw;
        }
        file_.Unlock(kHeaderSize);
    } catch (...) {
        Close();
        throw;
    }
}

void SequenceValues::Close() {
    file_.Close();
    map_ = nullptr;
}

std::atomic_ref<int64_t> SequenceValues::Cell(int64_t slot) {
    const size_t end = kHeaderSize + static_cast<size_t>(slot + 1) * kCellSize;
    if (map_ == nullptr || end > file_.mapped())
        map_ = file_.Map((end + kGrowth - 1) / kGrowth * kGrowth, true);
    auto* cell = reinterpret_cast<int64_t*>(static_cast<char*>(map_) + kHeaderSize +
                                            static_cast<size_t>(slot) * kCellSize);
    return std::atomic_ref<int64_t>(*cell);
}

void SequenceValues::Sync() { file_.Sync(); }

void SequenceValues::Stamp(const std::string& path, const std::string& identity) {
    SequenceFile f;
    f.Open(FileOf(path), true);
    WriteHeader(f, identity);
}

void SequenceValues::Copy(const std::string& from, const std::string& to) {
    std::vector<char> data;
    {
        SequenceFile in;
        if (!in.OpenForReading(FileOf(from))) return;  // a database made before the file existed
        data.resize(static_cast<size_t>(in.Size()));
        if (!data.empty()) {
            // Cells are read as the sessions write them, one atomic word at a time, so none
            // is copied half-written.
            const char* bytes = static_cast<const char*>(in.Map(data.size(), false));
            std::memcpy(data.data(), bytes, std::min(data.size(), kHeaderSize));
            for (size_t at = kHeaderSize; at + kCellSize <= data.size(); at += kCellSize) {
                const int64_t v =
                    __atomic_load_n(reinterpret_cast<const int64_t*>(bytes + at), __ATOMIC_ACQUIRE);
                std::memcpy(data.data() + at, &v, sizeof v);
            }
        }
    }
    SequenceFile out;
    out.Open(FileOf(to), true);
    out.Truncate();
    out.WriteAt(data.data(), data.size(), 0);
    out.Sync();
}

}  // namespace oracle
