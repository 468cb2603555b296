// The file of sequence counters on POSIX systems: open file description locks (fcntl
// F_OFD_SETLKW), pread/pwrite, fdatasync and a shared mmap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/oracle/execution/sequence_file.h"

namespace oracle {

namespace {

// Takes (type F_WRLCK) or releases (F_UNLCK) the lock of this open file on the first `len`
// bytes, waiting for other holders.
void LockRange(int fd, short type, size_t len, const std::string& file) {
    // Open file description locks need l_pid to be 0, which the empty braces ensure. Setting only
    // the fields below would leave it undefined.
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = static_cast<off_t>(len);
    // Releasing never has to wait, so it uses the non-waiting command. A signal can interrupt the
    // wait with EINTR, and the call is then simply repeated.
    while (::fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &l) != 0)
        if (errno != EINTR) SequenceFile::IoError(file, "locking");
}

}  // namespace

void SequenceFile::Open(const std::string& file, bool create) {
    Close();
    name_ = file;
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // Two processes may both find the file missing. O_EXCL lets one of them create it, and the
    // loser gets EEXIST and opens the winner's file. O_NOFOLLOW makes a symbolic link at this name
    // fail.
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // The umask may have taken bits away from 0600 itself.
        if (fd >= 0) ::fchmod(fd, 0600);
    }
    if (fd < 0) IoError(file, "opening");
    fd_ = fd;
}

bool SequenceFile::OpenForReading(const std::string& file) {
    Close();
    name_ = file;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // On false the object stays closed but already carries the new name.
        if (errno == ENOENT) return false;
        IoError(file, "opening");
    }
    fd_ = fd;
    return true;
}

// Resetting the fields makes a second call do nothing, which Open and the destructor rely on.
void SequenceFile::Close() {
    if (map_) ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SequenceFile::Lock(size_t length) { LockRange(fd_, F_WRLCK, length, name_); }

void SequenceFile::Unlock(size_t length) { LockRange(fd_, F_UNLCK, length, name_); }

// A short file is not an error: asking for 64 bytes of a 40-byte file reads 40, then 0, and
// returns true with got at 40.
bool SequenceFile::ReadAt(void* buf, size_t n, uint64_t at, size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r =
            ::pread(fd_, static_cast<char*>(buf) + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return true;
}

void SequenceFile::WriteAt(const void* buf, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                                   static_cast<off_t>(at + done));
        if (w < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, since retrying without progress could loop forever.
        if (w <= 0) IoError(name_, "writing");
        done += static_cast<size_t>(w);
    }
}

uint64_t SequenceFile::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) IoError(name_, "reading");
    return static_cast<uint64_t>(st.st_size);
}

void SequenceFile::Truncate() {
    if (::ftruncate(fd_, 0) != 0) IoError(name_, "writing");
}

void SequenceFile::Sync() {
    // Writes through the mapping are pages of the file: syncing the file writes them.
    if (fd_ >= 0 && ::fdatasync(fd_) != 0) IoError(name_, "syncing");
}

void* SequenceFile::Map(size_t length, bool writable) {
    if (writable) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages: with 4096-byte pages, 4097 becomes 8192 and 4096 stays as it
        // is.
        length = (length + page - 1) / page * page;
        if (Size() < length) {
            // Reserves real disk blocks, so a later store through the mapping does not find the
            // disk full. The error comes back as the result, not in errno, so it is copied there
            // for IoError.
            const int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
            if (rc != 0) {
                errno = rc;
                IoError(name_, "extending");
            }
        }
    }
    void* m = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                     fd_, 0);
    if (m == MAP_FAILED) IoError(name_, "mapping");
    // The old mapping goes only after the new one succeeded, so a failure leaves it usable.
    // Afterwards, addresses from an earlier Map are invalid.
    if (map_) ::munmap(map_, mapped_);
    map_ = m;
    mapped_ = length;
    return m;
}

}  // namespace oracle
