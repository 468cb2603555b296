// Fresh demo ERP databases for tests: the demo is built once per test program into a
// template file and copied for each test, with passwords made up for this run.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "platform/base/exceptions.h"
#include "platform/oracle/engine.h"
#include "support/temp_dir.h"

namespace erp_test {

namespace fs = std::filesystem;

// A folder of its own for this test program, removed at exit.
inline const fs::path& TempRoot() {
    static const testsupport::TempDir root("erp-tests");
    return root.path();
}

// Passwords made up for this run (letters and digits, so they are valid for any check).
struct Secrets {
    std::string role = erp::GenerateRolePassword();
    std::string adm = "Adm" + erp::GenerateRolePassword().substr(0, 12);
    std::string analista = "Ana" + erp::GenerateRolePassword().substr(0, 12);
    erp::Passwords users() const { return {{"ADM_COMPRAS", adm}, {"ANALISTA_COMPRAS", analista}}; }
};

inline const Secrets& TestSecrets() {
    static const Secrets s;
    return s;
}

inline const fs::path& DemoTemplate() {
    static const fs::path p = [] {
        erp::RegisterRoutines();
        fs::path t = TempRoot() / "demo-template.db";
        erp::CreateDemoDatabase(t.string(), TestSecrets().role, TestSecrets().users());
        return t;
    }();
    return p;
}

// Whether a crashing program leaves a core file in its working folder on this machine
// (the system may pipe cores elsewhere, or forbid them).
inline bool CoreFilesInWorkingFolder() {
    std::ifstream in("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(in, pattern);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    return !pattern.empty() && pattern[0] != '|' && pattern.find('/') == std::string::npos &&
           core.rlim_max != 0;
}

// Runs `program` with `args` in `dir`, its standard input a pipe that nobody writes, with
// core files allowed; once it waits on that input (for a password), crashes it with
// SIGSEGV and tells whether it left a core file in `dir`.
inline bool LeavesCoreFile(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const fs::path& dir) {
    int in[2];
    if (::pipe(in) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    // Waits until the program runs and sleeps (on its input), then a little more.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const fs::path proc = "/proc/" + std::to_string(pid);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        std::ifstream stat(proc / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t paren = line.rfind(')');
        const bool sleeping =
            paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
        if (sleeping && fs::read_symlink(proc / "exe", ec) == fs::path(program)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGSEGV);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(in[1]);
    bool core = WIFSIGNALED(status) && WCOREDUMP(status);
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("core", 0) == 0) core = true;
    return core;
}

// The message of the exception raised by `f`, or "" when it raises none.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const sys::Exception& e) {
        return e.Message();
    }
    return "";
}

// A fresh demo database for each test: a copy of the template file (see also
// erp_server_fixture.h).
class DemoFixture {
  protected:
    void OpenDemoFile() {
        erp::RegisterRoutines();
        path_ = (TempRoot() /
                 (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(counter_++) + ".db"))
                    .string();
        // A parameterised test's name holds a '/'.
        std::replace(path_.begin() + static_cast<std::ptrdiff_t>(TempRoot().string().size()) + 1,
                     path_.end(), '/', '-');
        oracle::CopyDatabase(DemoTemplate().string(), path_);
    }

    std::unique_ptr<oracle::Session> Admin() { return oracle::Session::OpenAdministrative(path_); }

    // Logs on as a demo user and prepares the session as the module does: role,
    // language parameters, company.
    std::unique_ptr<oracle::Session> Module(const std::string& user, double company = 1) {
        const auto& s = TestSecrets();
        auto session =
            oracle::Session::Logon(path_, user, user == "ADM_COMPRAS" ? s.adm : s.analista);
        session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + s.role + "\"");
        session->Execute("BEGIN KORVA.SET_NLS_PARAMETERS; END;");
        session->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;",
                         {{"empresa", sys::Variant(company)}});
        return session;
    }

    static int64_t Count(oracle::Session& s, const std::string& sql, const oracle::Binds& b = {}) {
        return s.Query(sql, b).rows.at(0).at(0).AsInteger();
    }

    std::string path_;
    bool server_ = false;
    static inline int counter_ = 0;
};

class DemoDatabase : public ::testing::Test, protected DemoFixture {
  protected:
    void SetUp() override { OpenDemoFile(); }
};

}  // namespace erp_test
