// The file of sequence counters: header check, slot locks, reads and writes in place.
#include "platform/oracle/execution/sequence_values.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/oracle/execution/session.h"

namespace oracle {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'A', 'S', 'E', 'Q', 'V', '1'};
constexpr off_t kHeaderSize = 64;
constexpr off_t kCellSize = 8;
constexpr size_t kIdentitySize = 32;

[[noreturn]] void IoError(const std::string& file, const char* what) {
    OraError(1114, std::string("IO error ") + what + " file " + file + ": " + std::strerror(errno));
}

// Takes (type F_WRLCK / F_RDLCK) or releases (F_UNLCK) the lock of this open file on
// `len` bytes at `start` (0 = to the end), waiting for other holders. Locks belong to the
// open file, so threads and processes exclude each other alike, and a killed process
// leaves none behind.
void Lock(int fd, short type, off_t start, off_t len, const std::string& file) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    while (::fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &l) != 0)
        if (errno != EINTR) IoError(file, "locking");
}

bool ReadAll(int fd, void* buf, size_t n, off_t at, size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, static_cast<char*>(buf) + got, n - got, at + got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return true;
}

void WriteAll(int fd, const void* buf, size_t n, off_t at, const std::string& file) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) IoError(file, "writing");
        done += static_cast<size_t>(w);
    }
}

int OpenPrivate(const std::string& file, bool create) {
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // The umask may have taken bits away from 0600 itself.
        if (fd >= 0) ::fchmod(fd, 0600);
    }
    if (fd < 0) IoError(file, "opening");
    return fd;
}

void WriteHeader(int fd, const std::string& identity, const std::string& file) {
    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memcpy(header + sizeof kMagic, identity.data(), std::min(identity.size(), kIdentitySize));
    WriteAll(fd, header, sizeof header, 0, file);
    if (::fdatasync(fd) != 0) IoError(file, "syncing");
}

}  // namespace

void SequenceValues::Open(const std::string& path, const std::string& identity) {
    Close();
    file_ = FileOf(path);
    // Databases made before this file existed get it the first time a value is drawn.
    fd_ = OpenPrivate(file_, true);
    try {
        Lock(fd_, F_WRLCK, 0, kHeaderSize, file_);
        char header[kHeaderSize] = {};
        size_t got = 0;
        if (!ReadAll(fd_, header, sizeof header, 0, got)) IoError(file_, "reading");
        if (got == 0) {
            WriteHeader(fd_, identity, file_);
        } else if (got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
                   std::string(header + sizeof kMagic, kIdentitySize) !=
                       identity.substr(0, kIdentitySize)) {
            OraError(1157, "cannot identify/lock data file " + file_ +
                               " - the sequence values belong to another database");
        }
        Lock(fd_, F_UNLCK, 0, kHeaderSize, file_);
    } catch (...) {
        Close();
        throw;
    }
}

void SequenceValues::Close() {
    if (map_) ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SequenceValues::Map(size_t length) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    length = (length + page - 1) / page * page;
    // The file only ever grows (never truncated while mapped), so every mapped byte stays
    // backed by the file.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) IoError(file_, "reading");
    if (static_cast<size_t>(st.st_size) < length) {
        const int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
        if (rc != 0) {
            errno = rc;
            IoError(file_, "extending");
        }
    }
    void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED) IoError(file_, "mapping");
    if (map_) ::munmap(map_, mapped_);
    map_ = m;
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
    // Writes through the mapping are pages of the file: syncing the file writes them.
    if (fd_ >= 0 && ::fdatasync(fd_) != 0) IoError(file_, "syncing");
}

void SequenceValues::Stamp(const std::string& path, const std::string& identity) {
    const std::string file = FileOf(path);
    const int fd = OpenPrivate(file, true);
    try {
        WriteHeader(fd, identity, file);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void SequenceValues::Copy(const std::string& from, const std::string& to) {
    const std::string src = FileOf(from), dst = FileOf(to);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        if (errno == ENOENT) return;  // a database made before the file existed
        IoError(src, "opening");
    }
    std::vector<char> data;
    try {
        struct stat st {};
        if (::fstat(in, &st) != 0) IoError(src, "reading");
        data.resize(static_cast<size_t>(st.st_size));
        if (!data.empty()) {
            // Cells are read as the sessions write them, one atomic word at a time, so none
            // is copied half-written.
            void* m = ::mmap(nullptr, data.size(), PROT_READ, MAP_SHARED, in, 0);
            if (m == MAP_FAILED) IoError(src, "mapping");
            const char* bytes = static_cast<const char*>(m);
            const size_t header = std::min(data.size(), static_cast<size_t>(kHeaderSize));
            std::memcpy(data.data(), bytes, header);
            for (size_t at = kHeaderSize; at + kCellSize <= data.size(); at += kCellSize) {
                const int64_t v =
                    __atomic_load_n(reinterpret_cast<const int64_t*>(bytes + at), __ATOMIC_ACQUIRE);
                std::memcpy(data.data() + at, &v, sizeof v);
            }
            ::munmap(m, data.size());
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    const int out = OpenPrivate(dst, true);
    try {
        if (::ftruncate(out, 0) != 0) IoError(dst, "writing");
        WriteAll(out, data.data(), data.size(), 0, dst);
        if (::fdatasync(out) != 0) IoError(dst, "syncing");
    } catch (...) {
        ::close(out);
        throw;
    }
    ::close(out);
}

}  // namespace oracle
