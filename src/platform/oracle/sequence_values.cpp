// The file of sequence counters: header check, slot locks, reads and writes in place.
#include "platform/oracle/sequence_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/oracle/engine_internal.h"

namespace oracle {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'A', 'S', 'E', 'Q', 'V', '1'};
// The header is 8 bytes of magic, 32 of identity and 24 of zeros. Slots follow without gaps, so
// slot 0 starts at byte 64 and slot 3 at 64 + 3 * 16 = 112.
constexpr off_t kHeaderSize = 64;
constexpr off_t kSlotSize = 16;
constexpr size_t kIdentitySize = 32;

[[noreturn]] void IoError(const std::string& file, const char* what) {
    OraError(1114, std::string("IO error ") + what + " file " + file + ": " + std::strerror(errno));
}

// Takes (type F_WRLCK / F_RDLCK) or releases (F_UNLCK) the lock of this open file on
// `len` bytes at `start` (0 = to the end), waiting for other holders. Locks belong to the
// open file, so threads and processes exclude each other alike, and a killed process
// leaves none behind.
void Lock(int fd, short type, off_t start, off_t len, const std::string& file) {
    // The zero initialisation matters: open-file locks require l_pid to be 0, or fcntl fails with
    // EINVAL.
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    while (::fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &l) != 0)
        if (errno != EINTR) IoError(file, "locking");
}

// False means a read error, with errno still set for IoError. Reaching the end of the file is no
// error: the result is true and `got` is less than `n`, which callers must check.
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
        // O_EXCL settles a race between two creators: the loser gets EEXIST and opens the winner's
        // file on the next line.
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

// An empty file takes on `identity`; any other must already carry it. The comparison covers 32
// bytes, so `identity` must have at least that many to match.
void SequenceValues::Open(const std::string& path, const std::string& identity) {
    Close();
    file_ = FileOf(path);
    // Databases made before this file existed get it the first time a value is drawn.
    fd_ = OpenPrivate(file_, true);
    try {
        // Without this lock two openers could both find the file empty and both stamp it. It
        // covers the header only, so it does not wait for slots held elsewhere. On an error, Close
        // drops it with the descriptor.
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
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// SlotLock::Write does not sync, so a value is sure to survive a system crash only after this
// call. Does nothing when no file is open.
void SequenceValues::Sync() {
    if (fd_ >= 0 && ::fdatasync(fd_) != 0) IoError(file_, "syncing");
}

// `slot` must not be negative, or the range would reach into the header. Locks exclude separate
// opens of the file: two SlotLocks on the same SequenceValues do not wait for each other, and the
// end of one unlocks the slot for both.
SequenceValues::SlotLock::SlotLock(SequenceValues& file, int64_t slot)
    : file_(file), offset_(kHeaderSize + slot * kSlotSize) {
    Lock(file_.fd_, F_WRLCK, offset_, kSlotSize, file_.file_);
}

// Calls fcntl directly because Lock raises an error on failure, and an exception leaving a
// destructor ends the program.
SequenceValues::SlotLock::~SlotLock() {
    struct flock l {};
    l.l_type = F_UNLCK;
    l.l_whence = SEEK_SET;
    l.l_start = offset_;
    l.l_len = kSlotSize;
    ::fcntl(file_.fd_, F_OFD_SETLK, &l);
}

std::optional<int64_t> SequenceValues::SlotLock::Read() {
    int64_t pair[2] = {0, 0};
    size_t got = 0;
    if (!ReadAll(file_.fd_, pair, sizeof pair, offset_, got)) IoError(file_.file_, "reading");
    // A slot past the end of the file or still all zeros has no value yet. A stored 0 is distinct
    // from that, as it is written as the pair 0, -1.
    if (got == 0 || (got == sizeof pair && pair[0] == 0 && pair[1] == 0)) return std::nullopt;
    // The second number must be the bitwise complement of the first: 5 is stored as 5, -6. A
    // partly written slot fails this test or the length test.
    if (got != sizeof pair || pair[1] != ~pair[0])
        OraError(1578, "ORACLE data block corrupted (file " + file_.file_ + ", offset " +
                           std::to_string(offset_) + ")");
    return pair[0];
}

void SequenceValues::SlotLock::Write(int64_t value) {
    const int64_t pair[2] = {value, ~value};
    WriteAll(file_.fd_, pair, sizeof pair, offset_, file_.file_);
}

void SequenceValues::SlotLock::Clear() {
    const int64_t pair[2] = {0, 0};
    WriteAll(file_.fd_, pair, sizeof pair, offset_, file_.file_);
}

// Rewrites the header and leaves the slots alone. Copy takes the source's header along, so a copy
// meant for another identity needs this before Open accepts it.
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
        // A read lock over the whole file: no reservation is half-way while it is read.
        struct flock l {};
        // Start and length stay 0, which means the whole file, however far it grows. A read lock
        // also suits the read-only descriptor, and it waits for held slot locks.
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        while (::fcntl(in, F_OFD_SETLKW, &l) != 0)
            if (errno != EINTR) IoError(src, "locking");
        struct stat st {};
        if (::fstat(in, &st) != 0) IoError(src, "reading");
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        if (!ReadAll(in, data.data(), data.size(), 0, got)) IoError(src, "reading");
        data.resize(got);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    const int out = OpenPrivate(dst, true);
    try {
        // Removes old content first, since a longer target would otherwise keep its own slots
        // behind the copied ones.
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
