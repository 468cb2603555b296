// The file of sequence counters on Windows: the same layout, header check and cells as
// sequence_values.cpp, through Win32 calls. The header's lock is a LockFileEx byte-range
// lock of this file handle (so threads with handles of their own and other processes
// exclude each other alike, and a killed process leaves none behind); the cells are a
// shared file mapping, advanced with 8-byte compare-and-swap (lock-free on i686 through
// cmpxchg8b). The file is grown to whole 4096-byte pages, as on Linux, so a file made on
// one system opens on the other.
#include "platform/oracle/execution/sequence_values.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/system.h"
#include "platform/oracle/execution/session.h"

namespace oracle {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'A', 'S', 'E', 'Q', 'V', '1'};
constexpr DWORD kHeaderSize = 64;
constexpr size_t kCellSize = 8;
constexpr size_t kIdentitySize = 32;
// The unit the file grows by: the page size of Linux, whatever Windows' own is.
constexpr size_t kGrowth = 4096;

[[noreturn]] void IoError(const std::string& file, const char* what) {
    OraError(1114, std::string("IO error ") + what + " file " + file + ": " + sys::LastSystemError());
}

void LockHeader(HANDLE h, const std::string& file) {
    OVERLAPPED at{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, kHeaderSize, 0, &at)) IoError(file, "locking");
}

void UnlockHeader(HANDLE h) {
    OVERLAPPED at{};
    ::UnlockFileEx(h, 0, kHeaderSize, 0, &at);
}

bool ReadAll(HANDLE h, void* buf, size_t n, uint64_t at, size_t& got) {
    got = 0;
    while (got < n) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at + got);
        where.OffsetHigh = static_cast<DWORD>((at + got) >> 32);
        DWORD r = 0;
        if (!::ReadFile(h, static_cast<char*>(buf) + got, static_cast<DWORD>(n - got), &r, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (r == 0) break;
        got += r;
    }
    return true;
}

void WriteAll(HANDLE h, const void* buf, size_t n, uint64_t at, const std::string& file) {
    size_t done = 0;
    while (done < n) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at + done);
        where.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
        DWORD w = 0;
        if (!::WriteFile(h, static_cast<const char*>(buf) + done, static_cast<DWORD>(n - done), &w,
                         &where) ||
            w == 0)
            IoError(file, "writing");
        done += w;
    }
}

// Opens the file for reading and writing; when `create`, a missing file is made first,
// readable and writable by its owner only.
HANDLE OpenPrivate(const std::string& file, bool create) {
    const std::wstring name = sys::PathFromUtf8(file).wstring();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && create && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        std::string error;
        if (!sys::CreatePrivateFile(file, error) && !error.empty())
            OraError(1114, "IO error opening file " + file + ": " + error);
        h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) IoError(file, "opening");
    return h;
}

void WriteHeader(HANDLE h, const std::string& identity, const std::string& file) {
    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memcpy(header + sizeof kMagic, identity.data(), std::min(identity.size(), kIdentitySize));
    WriteAll(h, header, sizeof header, 0, file);
    if (!::FlushFileBuffers(h)) IoError(file, "syncing");
}

}  // namespace

void SequenceValues::Open(const std::string& path, const std::string& identity) {
    Close();
    file_ = FileOf(path);
    // Databases made before this file existed get it the first time a value is drawn.
    handle_ = OpenPrivate(file_, true);
    HANDLE h = static_cast<HANDLE>(handle_);
    try {
        LockHeader(h, file_);
        try {
            char header[kHeaderSize] = {};
            size_t got = 0;
            if (!ReadAll(h, header, sizeof header, 0, got)) IoError(file_, "reading");
            if (got == 0) {
                WriteHeader(h, identity, file_);
            } else if (got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
                       std::string(header + sizeof kMagic, kIdentitySize) !=
                           identity.substr(0, kIdentitySize)) {
                OraError(1157, "cannot identify/lock data file " + file_ +
                                   " - the sequence values belong to another database");
            }
        } catch (...) {
            UnlockHeader(h);
            throw;
        }
        UnlockHeader(h);
    } catch (...) {
        Close();
        throw;
    }
}

void SequenceValues::Close() {
    if (map_) ::UnmapViewOfFile(map_);
    map_ = nullptr;
    mapped_ = 0;
    if (mapping_) ::CloseHandle(static_cast<HANDLE>(mapping_));
    mapping_ = nullptr;
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

void SequenceValues::Map(size_t length) {
    length = (length + kGrowth - 1) / kGrowth * kGrowth;
    // A mapping larger than the file grows the file to its size; the file only ever
    // grows, so every mapped byte stays backed by the file.
    HANDLE h = static_cast<HANDLE>(handle_);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) IoError(file_, "reading");
    length = std::max(length, static_cast<size_t>(size.QuadPart) / kGrowth * kGrowth);
    HANDLE mapping = ::CreateFileMappingW(h, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(length), nullptr);
    if (mapping == nullptr) IoError(file_, "extending");
    void* m = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length);
    if (m == nullptr) {
        ::CloseHandle(mapping);
        IoError(file_, "mapping");
    }
    if (map_) ::UnmapViewOfFile(map_);
    if (mapping_) ::CloseHandle(static_cast<HANDLE>(mapping_));
    map_ = m;
    mapping_ = mapping;
    mapped_ = length;
}

std::atomic_ref<int64_t> SequenceValues::Cell(int64_t slot) {
    const size_t end = static_cast<size_t>(kHeaderSize + (slot + 1) * kCellSize);
    if (end > mapped_) Map(end);
    auto* cell =
        reinterpret_cast<int64_t*>(static_cast<char*>(map_) + kHeaderSize + slot * kCellSize);
    return std::atomic_ref<int64_t>(*cell);
}

void SequenceValues::Sync() {
    // The mapped pages first, then the file's own buffers.
    if (map_ && !::FlushViewOfFile(map_, mapped_)) IoError(file_, "syncing");
    if (handle_ && !::FlushFileBuffers(static_cast<HANDLE>(handle_))) IoError(file_, "syncing");
}

void SequenceValues::Stamp(const std::string& path, const std::string& identity) {
    const std::string file = FileOf(path);
    HANDLE h = OpenPrivate(file, true);
    try {
        WriteHeader(h, identity, file);
    } catch (...) {
        ::CloseHandle(h);
        throw;
    }
    ::CloseHandle(h);
}

void SequenceValues::Copy(const std::string& from, const std::string& to) {
    const std::string src = FileOf(from), dst = FileOf(to);
    HANDLE in = ::CreateFileW(sys::PathFromUtf8(src).wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return;  // a database made before the file existed
        IoError(src, "opening");
    }
    std::vector<char> data;
    try {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(in, &size)) IoError(src, "reading");
        data.resize(static_cast<size_t>(size.QuadPart));
        if (!data.empty()) {
            // Cells are read as the sessions write them, one atomic word at a time, so none
            // is copied half-written.
            HANDLE mapping = ::CreateFileMappingW(in, nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (mapping == nullptr) IoError(src, "mapping");
            const void* m = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            if (m == nullptr) {
                ::CloseHandle(mapping);
                IoError(src, "mapping");
            }
            const char* bytes = static_cast<const char*>(m);
            const size_t header = std::min(data.size(), static_cast<size_t>(kHeaderSize));
            std::memcpy(data.data(), bytes, header);
            for (size_t at = kHeaderSize; at + kCellSize <= data.size(); at += kCellSize) {
                const int64_t v =
                    __atomic_load_n(reinterpret_cast<const int64_t*>(bytes + at), __ATOMIC_ACQUIRE);
                std::memcpy(data.data() + at, &v, sizeof v);
            }
            ::UnmapViewOfFile(m);
            ::CloseHandle(mapping);
        }
    } catch (...) {
        ::CloseHandle(in);
        throw;
    }
    ::CloseHandle(in);
    HANDLE out = OpenPrivate(dst, true);
    try {
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(out, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(out))
            IoError(dst, "writing");
        WriteAll(out, data.data(), data.size(), 0, dst);
        if (!::FlushFileBuffers(out)) IoError(dst, "syncing");
    } catch (...) {
        ::CloseHandle(out);
        throw;
    }
    ::CloseHandle(out);
}

}  // namespace oracle
