// The operating-system interface of system.h on Windows (wide-character Win32 calls;
// file names in UTF-16).
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/secret.h"
#include "platform/base/system.h"

namespace sys {
namespace {

// Converts in two calls: the first, without a buffer, returns the length in UTF-16 units, the
// second fills the string. The size is passed explicitly, so no terminating zero is counted: the
// two bytes of "é" give n = 1. Empty text returns early because the call rejects a length of 0.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The reverse of Wide, with the same two calls.
std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

// The system's message for error `code`, in English where the system has it.
std::string Message(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `text`, hence the cast of a pointer to a pointer. The buffer must be released with
    // LocalFree.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
        0, nullptr);
    std::string out;
    if (n > 0 && text != nullptr) {
        out = Utf8(std::wstring_view(text, n));
        // System messages end in a line break, which would split the caller's own message.
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
            out.pop_back();
    }
    if (text != nullptr) ::LocalFree(text);
    // Without a text from the system the number still reaches the user: code 1234 becomes "Windows
    // error 1234".
    if (out.empty()) out = "Windows error " + std::to_string(code);
    return out;
}

// Whether `code` means that nothing is at the path. Names that cannot exist, with forbidden
// characters or an unknown drive, count as missing too, so KindOfPath and RemoveFile do not report
// them as errors.
bool IsMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
           code == ERROR_INVALID_NAME || code == ERROR_BAD_PATHNAME || code == ERROR_INVALID_DRIVE;
}

// A security descriptor whose access list grants the current user, and nobody else,
// every right on a file; inherited entries of the folder are not added to it.
class OwnerOnly {
  public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            Fail();
            return;
        }
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        // The call before had no buffer and was only meant to put the needed length into `size`;
        // the next one fetches the data.
        user_.resize(size);
        const bool got = ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        ::CloseHandle(token);
        if (!got) {
            Fail();
            return;
        }
        // The SID lies inside the buffer `user_`, so that buffer must not change while `sid` is in
        // use.
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        // Room for the list header, one entry and the SID. The entry type already contains the
        // first four bytes of the SID, so a SID of 28 bytes gives 8 + 12 + 28 = 48 bytes where 44
        // are needed.
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        // The order matters: the list is initialized before the entry is added, and the descriptor
        // before the list is attached. SE_DACL_PROTECTED is what keeps the folder's inheritable
        // entries out.
        if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
            !::InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            Fail();
            return;
        }
        attributes_.nLength = sizeof attributes_;
        // `attributes_` points to `sd_`, which points into `acl_`. The result of Attributes is
        // therefore usable only while this object lives, at its present address.
        attributes_.lpSecurityDescriptor = &sd_;
        attributes_.bInheritHandle = FALSE;
        ok_ = true;
    }
    // Null (with the reason in `error`) when the access list could not be made.
    SECURITY_ATTRIBUTES* Attributes(std::string& error) {
        if (!ok_) error = "cannot make an owner-only access list: " + Message(code_);
        return ok_ ? &attributes_ : nullptr;
    }

  private:
    void Fail() { code_ = ::GetLastError(); }
    std::vector<unsigned char> user_, acl_;
    SECURITY_DESCRIPTOR sd_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ok_ = false;
    DWORD code_ = 0;
};

// Creates `path` new and private; INVALID_HANDLE_VALUE with `code` set on failure.
HANDLE CreateNewPrivate(const std::string& path, DWORD access, DWORD& code, std::string& error) {
    // Must live until CreateFileW has returned, since `sa` points into it.
    OwnerOnly owner;
    SECURITY_ATTRIBUTES* sa = owner.Attributes(error);
    if (sa == nullptr) {
        // The reason is already in `error`; this code keeps the failure from looking like an
        // existing file.
        code = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    // CREATE_NEW fails when the file exists, which matters because the access list is applied only
    // to a file that is created here. Share mode 0 keeps others from opening it until the handle
    // is closed.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), access, 0, sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) code = ::GetLastError();
    return h;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view path) {
    // Built from UTF-16, because a narrow string would be read in the ANSI code page.
    return std::filesystem::path(Wide(path));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return Utf8(path.native());
}

PathKind KindOfPath(const std::string& path, std::string& error) {
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (!IsMissing(code)) error = Message(code);
        return PathKind::Missing;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

bool CreatePrivateFile(const std::string& path, std::string& error) {
    DWORD code = 0;
    HANDLE h = CreateNewPrivate(path, GENERIC_WRITE, code, error);
    if (h == INVALID_HANDLE_VALUE) {
        // An `error` already filled by CreateNewPrivate is kept. An existing file leaves `error`
        // empty, which is how the caller tells it from a real failure.
        if (error.empty() && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            error = Message(code);
        return false;
    }
    ::CloseHandle(h);
    return true;
}

bool RemoveFile(const std::string& path, std::string& error) {
    if (::DeleteFileW(Wide(path).c_str())) return true;
    const DWORD code = ::GetLastError();
    if (IsMissing(code) || code == ERROR_FILENAME_EXCED_RANGE) return true;
    error = Message(code);
    return false;
}

bool ReplaceFileContent(const std::string& path, std::string_view content, std::string& error) {
    static LONG counter = 0;
    // The process id keeps processes apart, the counter keeps the calls within one apart: the
    // first call in process 4242 for "a.ini" writes "a.ini.tmp4242-1".
    const std::string tmp = path + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(::InterlockedIncrement(&counter));
    DWORD code = 0;
    HANDLE h = CreateNewPrivate(tmp, GENERIC_WRITE, code, error);
    if (h == INVALID_HANDLE_VALUE) {
        if (error.empty()) error = Message(code);
        return false;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < content.size()) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1 MiB: 2.5
        // MiB take three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        ok = ::WriteFile(h, content.data() + done, chunk, &n, nullptr) != 0;
        done += n;
    }
    if (ok) ok = ::FlushFileBuffers(h) != 0;
    // Read before CloseHandle, which may change the last error.
    code = ok ? 0 : ::GetLastError();
    ::CloseHandle(h);
    // Comes after CloseHandle because the file was opened without sharing and could not be renamed
    // while open. MOVEFILE_WRITE_THROUGH makes the call return only when the move has reached the
    // disk.
    if (ok && !::MoveFileExW(Wide(tmp).c_str(), Wide(path).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = ::GetLastError();
    }
    if (!ok) {
        ::DeleteFileW(Wide(tmp).c_str());
        error = Message(code);
        return false;
    }
    return true;
}

std::string ExposedPermissions(const std::string&) {
    return {};
}

std::string LastSystemError() {
    return Message(::GetLastError());
}

bool LocalTime(std::time_t t, std::tm& out) {
    return ::localtime_s(&out, &t) == 0;
}

char LocaleDecimalSeparator() {
    wchar_t sep[8] = {};
    // The returned length includes the terminating zero, so 2 means exactly one character. Only
    // ASCII fits into the result; any other separator gives '.'.
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) == 2 && sep[0] > 0 &&
        sep[0] < 0x80)
        return static_cast<char>(sep[0]);
    return '.';
}

std::string NarrowToUtf8(std::string_view text, const char* charset) {
    // The ANSI code page stays in use unless `charset` has one of the two forms below: "CP1250"
    // gives 1250, the number after the prefix, and "UTF-8" gives CP_UTF8.
    UINT cp = ::GetACP();
    if (charset != nullptr && (charset[0] == 'C' || charset[0] == 'c') &&
        (charset[1] == 'P' || charset[1] == 'p'))
        cp = static_cast<UINT>(std::strtoul(charset + 2, nullptr, 10));
    else if (charset != nullptr && (std::strcmp(charset, "UTF-8") == 0 || std::strcmp(charset, "utf-8") == 0))
        cp = CP_UTF8;
    // Reserved up front, so that growing never leaves a freed copy of the text behind.
    std::wstring wide;
    wide.reserve(text.size() + 16);
    // One character at a time: a byte that does not convert becomes one U+FFFD and the
    // next byte starts the next character (converting the whole text at once can lose
    // the rest of a word after a bad byte).
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t len = 1;
        // The lead byte tells how many bytes belong together: 0xE2 announces three. A stray
        // continuation byte such as 0x85 counts as one, fails to convert and is replaced.
        if (cp == CP_UTF8)
            len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        else if (::IsDBCSLeadByteEx(cp, b))
            len = 2;
        // A character cut off by the end of the text must not be read beyond it; the incomplete
        // rest then fails to convert.
        len = std::min(len, text.size() - i);
        wchar_t w[4] = {};
        // ASCII is taken over directly, the comma expression giving n = 1. MB_ERR_INVALID_CHARS
        // makes bad input return 0 instead of being converted silently. Four units are enough: a
        // UTF-8 character needs at most two.
        const int n = b < 0x80 ? (w[0] = b, 1)
                               : ::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data() + i,
                                                       static_cast<int>(len), w, 4);
        if (n > 0) {
            wide.append(w, static_cast<size_t>(n));
            i += len;
        } else {
            wide += L'\xFFFD';
            // Skips one byte, not `len`, so valid characters right after a bad lead byte are kept.
            ++i;
        }
        ::SecureZeroMemory(w, sizeof w);
    }
    std::string out;
    if (!wide.empty()) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                            nullptr, 0, nullptr, nullptr);
        // Sized once to the exact length, so the string does not grow while it is filled.
        out.resize(static_cast<size_t>(n));
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                              n, nullptr, nullptr);
    }
    ::SecureZeroMemory(wide.data(), wide.capacity() * sizeof(wchar_t));
    return out;
}

bool StdinIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode works only on a console handle, so input from a file or a pipe gives false.
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

struct StdinEchoOff::Saved {
    DWORD mode = 0;
};

StdinEchoOff::StdinEchoOff() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    auto saved = std::make_unique<Saved>();
    // Fails when input is not a console; `saved_` then stays empty and the destructor does
    // nothing.
    if (!::GetConsoleMode(in, &saved->mode)) return;
    // Clears only the echo flag; the other input modes, such as reading by line, stay as they
    // were.
    if (!::SetConsoleMode(in, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) return;
    saved_ = std::move(saved);
}

StdinEchoOff::~StdinEchoOff() {
    if (!saved_) return;
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
    std::cerr << "\n";
}

std::string EnvironmentValue(const char* name) {
    // Reads the C runtime's copy of the environment, not the system's. The text belongs to the
    // runtime and is converted into a string of its own at once.
    const wchar_t* v = ::_wgetenv(Wide(name).c_str());
    return v != nullptr ? Utf8(v) : std::string();
}

std::string UserConfigFolder(std::string& variables) {
    if (std::string appData = EnvironmentValue("APPDATA"); !appData.empty()) return appData;
    variables = "APPDATA";
    return {};
}

// An empty value makes _putenv_s remove the variable from the runtime's copy, which
// EnvironmentValue reads. The second call removes it from the system's copy, which child processes
// inherit.
void UnsetEnvironment(const char* name) {
    ::_putenv_s(name, "");
    ::SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // When the system splits the command line into a different number of arguments than the
    // runtime did, the two lists do not match, and `argv` is returned with its bytes unchanged.
    if (wide == nullptr || n != argc) {
        if (wide != nullptr) ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    // Each argument is copied before LocalFree, which releases the pointers and their texts as one
    // block.
    for (int i = 0; i < n; ++i) out.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return out;
}

}  // namespace sys
