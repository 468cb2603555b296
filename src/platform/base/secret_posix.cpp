// The system-dependent part of secret.h on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/secret.h"

namespace sys {

// Hands the result of read on as it is: 0 at end of input, -1 with errno set on failure, and
// possibly fewer bytes than `size`. EINTR is not retried here.
long ReadFromDescriptor(int fd, void* buffer, size_t size) {
    return static_cast<long>(::read(fd, buffer, size));
}

int ReadSecretFile(const std::string& path, size_t maxSize, Secret& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (static_cast<size_t>(st.st_size) > maxSize)
        err = EFBIG;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    Secret text(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // One read may deliver less than asked for: if 100 bytes come as 60 and 40, the second call
    // writes at offset 60 and asks for 40.
    while (done < text.View().size()) {
        const ssize_t n = ::read(fd, text.Data() + done, text.View().size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return err;
        }
        // The file became shorter after fstat; Truncate then cuts off the part that was never
        // filled.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    text.Truncate(done);
    out = std::move(text);
    return 0;
}

void ProtectProcessMemory() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace sys
