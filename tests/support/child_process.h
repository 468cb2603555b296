// Child processes for tests: a test starts a registered child body in a process of its own
// (to draw sequence values beside it, to be killed midway, to hold secrets this process
// must never see) and reads what the child writes to a pipe; or runs another program
// (RunProgram, at the end).
//
//   const testsupport::ChildBody kDraw("draw", [](const testsupport::ChildArgs& args,
//                                                 testsupport::PipeWriter& out) { ...; return 0; });
//   testsupport::Pipe pipe;
//   testsupport::ChildProcess child = kDraw.Start({path, "300"}, &pipe);
//   pipe.CloseWriteEnd();
//   ... pipe.Read(&value, sizeof value) ...
//   EXPECT_EQ(child.Wait().code, 0);
//
// On POSIX systems the child is a fork() of the test program that runs the body and ends
// with _exit (no destructors of the parent's objects run in it). Windows has no fork():
// there the test program starts itself again (CreateProcess) with command-line flags
// naming the body, the pipe and the current test (so that GoogleTest has a test to run
// and sets up its environments); a global test environment sees the flags, runs the
// body before any test and ends the process. A body therefore gets everything it needs
// through its arguments, never through the parent's variables. Bodies are registered at
// static initialisation, before main().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace testsupport {

using ChildArgs = std::vector<std::string>;

// The end of a pipe that a child writes to.
class PipeWriter {
  public:
#ifdef _WIN32
    explicit PipeWriter(HANDLE h) : h_(h) {}
    // Writes all `n` bytes; false when the pipe is gone (its reader closed it).
    bool Write(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            DWORD done = 0;
            if (!::WriteFile(h_, p, static_cast<DWORD>(n), &done, nullptr) || done == 0)
                return false;
            p += done;
            n -= done;
        }
        return true;
    }

  private:
    HANDLE h_;
#else
    explicit PipeWriter(int fd) : fd_(fd) {}
    bool Write(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t done = ::write(fd_, p, n);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) return false;
            p += done;
            n -= static_cast<size_t>(done);
        }
        return true;
    }

  private:
    int fd_;
#endif
};

// A pipe from children to this process. The write end goes to every child started with
// it; the test closes its own copy (CloseWriteEnd) after starting them, so that Read sees
// the end once all children have ended.
class Pipe {
  public:
    Pipe() {
#ifdef _WIN32
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!::CreatePipe(&read_, &write_, &sa, 0))
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "CreatePipe");
        // Only the write end goes to children: a child holding the read end would keep
        // the pipe open.
        ::SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
#else
        int fds[2];
        if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        read_ = fds[0];
        write_ = fds[1];
#endif
    }
    ~Pipe() {
        CloseWriteEnd();
#ifdef _WIN32
        ::CloseHandle(read_);
#else
        ::close(read_);
#endif
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void CloseWriteEnd() {
#ifdef _WIN32
        if (write_ != nullptr) ::CloseHandle(write_);
        write_ = nullptr;
#else
        if (write_ >= 0) ::close(write_);
        write_ = -1;
#endif
    }
    // Reads up to `n` bytes, fewer only when every writer has closed its end; returns how
    // many arrived.
    size_t Read(void* data, size_t n) {
        char* p = static_cast<char*>(data);
        size_t got = 0;
        while (got < n) {
#ifdef _WIN32
            DWORD done = 0;
            if (!::ReadFile(read_, p + got, static_cast<DWORD>(n - got), &done, nullptr) ||
                done == 0)
                break;
#else
            const ssize_t done = ::read(read_, p + got, n - got);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) break;
#endif
            got += static_cast<size_t>(done);
        }
        return got;
    }

#ifdef _WIN32
    HANDLE write_end() const { return write_; }

  private:
    HANDLE read_ = nullptr, write_ = nullptr;
#else
    int write_end() const { return write_; }

  private:
    int read_ = -1, write_ = -1;
#endif
};

// How a child ended: killed by ChildProcess::Kill, or with an exit code.
struct ChildExit {
    bool killed = false;
    int code = -1;
};

// A running child. Ending the object kills and waits for a child not yet waited for.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& o) noexcept { *this = std::move(o); }
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        std::swap(process_, o.process_);
        std::swap(killed_, o.killed_);
        return *this;
    }
    ~ChildProcess() {
        if (Running()) {
            Kill();
            Wait();
        }
    }

    // Ends the child at once, as SIGKILL does: no clean-up of any kind runs in it.
    void Kill() {
#ifdef _WIN32
        if (process_ != nullptr && ::TerminateProcess(process_, kKilledCode)) killed_ = true;
#else
        if (process_ > 0) ::kill(process_, SIGKILL);
#endif
    }
    // Waits for the child to end.
    ChildExit Wait() {
        ChildExit e;
#ifdef _WIN32
        if (process_ == nullptr) return e;
        ::WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process_, &code);
        ::CloseHandle(process_);
        process_ = nullptr;
        e.killed = killed_ && code == kKilledCode;
        e.code = e.killed ? -1 : static_cast<int>(code);
#else
        if (process_ <= 0) return e;
        int status = 0;
        while (::waitpid(process_, &status, 0) < 0 && errno == EINTR) {
        }
        process_ = -1;
        e.killed = WIFSIGNALED(status);
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return e;
    }

  private:
    friend class ChildBody;
    bool Running() const {
#ifdef _WIN32
        return process_ != nullptr;
#else
        return process_ > 0;
#endif
    }
#ifdef _WIN32
    static constexpr UINT kKilledCode = 0xDEAD;
    explicit ChildProcess(HANDLE process) : process_(process) {}
    HANDLE process_ = nullptr;
#else
    explicit ChildProcess(pid_t pid) : process_(pid) {}
    pid_t process_ = -1;
#endif
    bool killed_ = false;
};

namespace child_detail {

// The flags of a child's command line (Windows).
inline constexpr const char* kBodyFlag = "--testsupport-child=";
inline constexpr const char* kPipeFlag = "--testsupport-pipe=";

using Body = std::function<int(const ChildArgs&, PipeWriter&)>;

inline std::map<std::string, Body>& Bodies() {
    static std::map<std::string, Body> bodies;
    return bodies;
}

#ifdef _WIN32
inline std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

inline std::string Narrow(const wchar_t* w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// One argument quoted as CommandLineToArgvW reads it back: backslashes are literal
// except before a quote, where each is doubled.
inline std::wstring Quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Runs the child body the command line names, if it names one, and ends the process
// with its result; otherwise does nothing (the tests run).
class Dispatcher : public ::testing::Environment {
  public:
    void SetUp() override {
        int argc = 0;
        wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
        if (argv == nullptr) return;
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.push_back(Narrow(argv[i]));
        ::LocalFree(argv);
        std::string body;
        HANDLE pipe = nullptr;
        ChildArgs childArgs;
        bool rest = false;
        for (size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (rest)
                childArgs.push_back(a);
            else if (a.rfind(kBodyFlag, 0) == 0)
                body = a.substr(std::strlen(kBodyFlag));
            else if (a.rfind(kPipeFlag, 0) == 0)
                pipe = reinterpret_cast<HANDLE>(
                    static_cast<uintptr_t>(std::stoull(a.substr(std::strlen(kPipeFlag)))));
            else if (a == "--")
                rest = true;
        }
        if (body.empty()) return;
        int code = 125;
        const auto it = Bodies().find(body);
        if (it == Bodies().end()) {
            std::fprintf(stderr, "no child body named %s\n", body.c_str());
        } else {
            PipeWriter out(pipe);
            try {
                code = it->second(childArgs, out);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child %s: %s\n", body.c_str(), e.what());
                code = 124;
            } catch (...) {
                code = 124;
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // No clean-up of this process's objects (as _exit after fork()).
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    }
};

inline ::testing::Environment* const kDispatcher =
    ::testing::AddGlobalTestEnvironment(new Dispatcher);
#endif

}  // namespace child_detail

// A child body, registered under `name` (unique in the test program). It returns the
// child's exit code; an exception ends the child with a code other than 0.
class ChildBody {
  public:
    ChildBody(std::string name, child_detail::Body body) : name_(std::move(name)) {
        child_detail::Bodies().emplace(name_, std::move(body));
    }

    // Starts the body with `args` in a child process, writing to `pipe` when given.
    ChildProcess Start(const ChildArgs& args, Pipe* pipe = nullptr) const {
        std::fflush(stdout);
        std::fflush(stderr);
#ifdef _WIN32
        wchar_t exe[MAX_PATH * 4];
        const DWORD len = ::GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
        if (len == 0 || len >= MAX_PATH * 4)
            throw std::runtime_error("the test program's own path is not known");
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = test ? std::string(test->test_suite_name()) + "." + test->name()
                                        : std::string("*");
        std::wstring cmd = child_detail::Quote(exe);
        for (const std::string& a :
             {std::string("--gtest_filter=") + filter, std::string("--gtest_brief=1"),
              child_detail::kBodyFlag + name_,
              child_detail::kPipeFlag +
                  std::to_string(reinterpret_cast<uintptr_t>(pipe ? pipe->write_end() : nullptr)),
              std::string("--")})
            cmd += L" " + child_detail::Quote(child_detail::Wide(a));
        for (const std::string& a : args) cmd += L" " + child_detail::Quote(child_detail::Wide(a));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(exe, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                              &pi))
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "CreateProcess " + name_);
        ::CloseHandle(pi.hThread);
        return ChildProcess(pi.hProcess);
#else
        const pid_t pid = ::fork();
        if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
        if (pid > 0) return ChildProcess(pid);
        int code = 124;
        try {
            PipeWriter out(pipe ? pipe->write_end() : -1);
            code = child_detail::Bodies().at(name_)(args, out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child %s: %s\n", name_.c_str(), e.what());
        } catch (...) {
        }
        ::_exit(code);  // no destructors of the parent's objects in the child
#endif
    }

  private:
    std::string name_;
};

// How RunProgram runs a program.
struct ProgramOptions {
    std::vector<std::string> env;  // NAME=value, added to this process's environment
    std::string input;             // a file read as standard input ("" for none)
    std::string errors;            // a file standard error is written to ("" to keep ours)
    size_t addressSpaceLimitKb = 0;  // POSIX systems: the program's address space, 0: as ours
};

// What RunProgram saw: the exit code (-1 when the program did not end by itself, or could
// not be started: 127), and what it wrote on standard output.
struct ProgramResult {
    int code = -1;
    std::string out;
};

// Runs `program` with `args` and waits for it.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const ProgramOptions& options = {}) {
    ProgramResult r;
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    using child_detail::Quote;
    using child_detail::Wide;
    std::wstring cmd = Quote(Wide(program));
    for (const std::string& a : args) cmd += L" " + Quote(Wide(a));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0))
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "CreatePipe");
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    auto open = [&](const std::string& file, bool write) {
        if (file.empty()) return ::GetStdHandle(write ? STD_ERROR_HANDLE : STD_INPUT_HANDLE);
        return ::CreateFileW(Wide(file).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = open(options.input, false);
    si.hStdOutput = outWrite;
    si.hStdError = open(options.errors, true);
    // The program inherits this process's environment with the variables set for the
    // time of the start.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const std::string& e : options.env) {
        const std::wstring name = Wide(e.substr(0, e.find('=')));
        std::wstring before(32767, L'\0');
        const DWORD n = ::GetEnvironmentVariableW(name.c_str(), before.data(), 32767);
        saved.emplace_back(name, n > 0 ? before.substr(0, n) : std::wstring());
        ::SetEnvironmentVariableW(name.c_str(), Wide(e.substr(e.find('=') + 1)).c_str());
    }
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &si, &pi);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        ::SetEnvironmentVariableW(it->first.c_str(), it->second.empty() ? nullptr : it->second.c_str());
    ::CloseHandle(outWrite);
    if (!options.input.empty()) ::CloseHandle(si.hStdInput);
    if (!options.errors.empty()) ::CloseHandle(si.hStdError);
    if (!started) {
        ::CloseHandle(outRead);
        r.code = 127;
        return r;
    }
    ::CloseHandle(pi.hThread);
    char buf[4096];
    for (DWORD n = 0; ::ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0;) r.out.append(buf, n);
    ::CloseHandle(outRead);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    r.code = static_cast<int>(code);
#else
    int out[2];
    if (::pipe(out) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (!options.input.empty()) {
            const int in = ::open(options.input.c_str(), O_RDONLY);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) ::_exit(127);
            ::close(in);
        }
        if (!options.errors.empty()) {
            const int err = ::open(options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(127);
            ::close(err);
        }
        for (const std::string& e : options.env)
            ::setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
        if (options.addressSpaceLimitKb > 0) {
            const rlimit limit{options.addressSpaceLimitKb * 1024, options.addressSpaceLimitKb * 1024};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        r.out.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return r;
}

}  // namespace testsupport
