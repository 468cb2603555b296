// The operating-system interface of system.h on Linux and other POSIX systems.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/base/exceptions.h"
#include "platform/base/secret.h"
#include "platform/base/system.h"

namespace sys {

std::filesystem::path PathFromUtf8(std::string_view path) {
    return std::filesystem::path(std::string(path));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

PathKind KindOfPath(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOENT and ENOTDIR only mean that nothing is there, so `error` stays untouched. A caller
        // tells the two cases of Missing apart by passing in an empty `error`.
        if (errno != ENOENT && errno != ENOTDIR) error = std::strerror(errno);
        return PathKind::Missing;
    }
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    return PathKind::Other;
}

bool CreatePrivateFile(const std::string& path, std::string& error) {
    // O_EXCL makes the check and the creation one step, so two processes cannot both believe they
    // created the file. A symbolic link at `path`, even a dangling one, counts as existing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno != EEXIST) error = std::strerror(errno);
        return false;
    }
    // The umask may have taken bits away from 0600 itself.
    const bool ok = ::fchmod(fd, 0600) == 0;
    // Kept before close, which may change errno.
    const int err = errno;
    ::close(fd);
    if (!ok) {
        error = std::strerror(err);
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path, std::string& error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return true;
    error = std::strerror(errno);
    return false;
}

bool ReplaceFileContent(const std::string& path, std::string_view content, std::string& error) {
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // replaces the six X characters in this string, so `tmp` then holds the real name.
    std::string tmp = path + ".tmpXXXXXX";
    // mkstemp creates the file with mode 0600, readable by its owner only.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A write may take only part of the content; the next one goes on from here.
        done += static_cast<size_t>(n);
    }
    // Each later step runs only while `ok` holds, so `err` keeps the first failure and the cleanup
    // cannot overwrite it.
    int err = ok ? 0 : errno;
    // The data must be on disk before the rename; otherwise a crash could leave the new name on a
    // file with missing content.
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        error = std::strerror(err);
        return false;
    }
    return true;
}

std::string ExposedPermissions(const std::string& path) {
    struct stat st {};
    // 0077 covers the bits of group and others: 0644 leaves 0044 and is reported, 0600 leaves 0
    // and gives an empty text. A file that cannot be looked at gives an empty text too.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 0077) == 0) return {};
    char mode[16];
    // The mask drops the file type bits of st_mode, which would otherwise be printed with the
    // permissions.
    std::snprintf(mode, sizeof mode, "mode %04o", static_cast<unsigned>(st.st_mode & 07777));
    return mode;
}

std::string LastSystemError() {
    return std::strerror(errno);
}

bool LocalTime(std::time_t t, std::tm& out) {
    return ::localtime_r(&t, &out) != nullptr;
}

char LocaleDecimalSeparator() {
    char sep = '.';
    // The empty name takes the locale from the environment. A separate locale object leaves the
    // process's global locale alone, so number parsing and printing elsewhere do not change.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0)) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        // Only a separator of exactly one byte fits the result; a multi-byte one leaves '.'.
        if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') sep = radix[0];
        freelocale(loc);
    }
    return sep;
}

namespace {

std::string NarrowCharset() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    std::string codeset;
    if (loc != static_cast<locale_t>(0)) {
        // Copied into the string before freelocale, since the returned text belongs to the locale.
        codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "CP1252";
    return codeset;
}

}  // namespace

std::string NarrowToUtf8(std::string_view text, const char* charset) {
    // Reserved up front, so that growing never leaves a freed copy of the text behind.
    std::string out;
    out.reserve(text.size() * 4 + 16);
    iconv_t cd = iconv_open("UTF-8", charset != nullptr ? charset : NarrowCharset().c_str());
    // A character set that iconv does not know is read as code page 1252 instead of failing.
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter at all: keep ASCII, mark everything else as unconvertible.
        for (unsigned char c : text)
            out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
        return out;
    }
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    std::string buf(in.size() * 4 + 16, '\0');
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        // iconv moves `inPtr` and `inLeft` past what it converted, on failure too. What came
        // before a bad byte is therefore kept, and `inPtr` then stands on that byte.
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), buf.size() - outLeft);
        if (r == static_cast<size_t>(-1)) {
            // Only the output buffer was full; the next round starts with it empty again.
            if (errno == E2BIG) continue;
            // An invalid or incomplete byte: replace it and go on with the next one.
            out += "\xEF\xBF\xBD";
            ++inPtr;
            --inLeft;
            // Puts the converter back into its initial state, so that the bad byte does not affect
            // the text after it.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    Wipe(in);
    Wipe(buf);
    return out;
}

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

struct StdinEchoOff::Saved {
    termios mode{};
};

StdinEchoOff::StdinEchoOff() {
    if (!StdinIsTerminal()) return;
    auto saved = std::make_unique<Saved>();
    if (::tcgetattr(STDIN_FILENO, &saved->mode) != 0) return;
    termios quiet = saved->mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return;
    // Set only once the echo is really off: the destructor takes an empty `saved_` to mean that
    // there is nothing to restore.
    saved_ = std::move(saved);
}

StdinEchoOff::~StdinEchoOff() {
    if (!saved_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->mode);
    std::cerr << "\n";
}

std::string EnvironmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string UserConfigFolder(std::string& variables) {
    // A variable set to an empty text counts as not set.
    if (std::string xdg = EnvironmentValue("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    if (std::string home = EnvironmentValue("HOME"); !home.empty())
        return (std::filesystem::path(home) / ".config").string();
    variables = "XDG_CONFIG_HOME or HOME";
    return {};
}

void UnsetEnvironment(const char* name) {
    ::unsetenv(name);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace sys
