// The system-dependent part of secret.h on Windows. Guarded memory itself needs nothing
// here: libsodium's guarded allocations are locked out of the page file (VirtualLock)
// between guard pages, and its wiping is SecureZeroMemory.
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>

#include <cerrno>

#include "platform/base/secret.h"
#include "platform/base/system.h"

namespace sys {

long ReadFromDescriptor(int fd, void* buffer, size_t size) {
    return static_cast<long>(::_read(fd, buffer, static_cast<unsigned>(size)));
}

int ReadSecretFile(const std::string& path, size_t maxSize, Secret& out) {
    HANDLE h = ::CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ENOENT;
        if (code == ERROR_ACCESS_DENIED) {
            // A folder cannot be opened as a file.
            const DWORD a = ::GetFileAttributesW(PathFromUtf8(path).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return EINVAL;
            return EACCES;
        }
        return EIO;
    }
    LARGE_INTEGER size{};
    int err = 0;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &size))
        err = EINVAL;
    else if (static_cast<unsigned long long>(size.QuadPart) > maxSize)
        err = EFBIG;
    if (err != 0) {
        ::CloseHandle(h);
        return err;
    }
    Secret text(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < text.View().size()) {
        DWORD n = 0;
        if (!::ReadFile(h, text.Data() + done, static_cast<DWORD>(text.View().size() - done), &n,
                        nullptr)) {
            ::CloseHandle(h);
            return EIO;
        }
        if (n == 0) break;
        done += n;
    }
    ::CloseHandle(h);
    text.Truncate(done);
    out = std::move(text);
    return 0;
}

// Windows has no counterpart of a non-dumpable process: another process of the same
// user can open this one for reading (the owner of a process object may always change
// its access list), and a crash dump holds whatever is in memory. What stands in for it
// is how secrets are kept: only in guarded, locked memory, wiped as soon as they have
// been used (the password of the settings is wiped once the logon has succeeded or
// failed), so a dump or a reader finds them only during the call that uses them. The
// host's own error reporting is not changed from inside a library.
void ProtectProcessMemory() {}

}  // namespace sys
