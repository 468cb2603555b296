// Fresh demo ERP databases for tests: the demo is built once per test program into a
// template and copied for each test, with passwords made up for this run. The template
// is a file, or, for suites run on both backends (OnBothBackends), a database of the
// PostgreSQL cluster of scripts/pg-cluster too (those instances skip without one).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "db/pg_test_util.h"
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

// Where a test's database lives.
enum class Backend { SQLite, PostgreSQL };

inline void PrintTo(Backend b, std::ostream* os) {
    *os << (b == Backend::SQLite ? "SQLite" : "PostgreSQL");
}

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return ::testing::PrintToString(info.param);
}

// The connection text of database `name` of the cluster.
inline std::string ServerLocator(const std::string& name) {
    return pgtest::ClusterConnection() + " dbname=" + name;
}

// Drops database `name` of the cluster with its sessions and its users' and roles' roles.
inline void DropServerDatabase(const std::string& name) {
    pgtest::DropDatabase(name);
}

// A name of the cluster's databases for this test program (`what` tells them apart).
inline std::string ServerDatabaseName(const std::string& what) {
    return "alcadas_test_" + std::to_string(::getpid()) + "_" + what;
}

// The demo on the cluster, built once per test program and dropped at its end.
inline const std::string& ServerDemoTemplate() {
    static const struct Template {
        std::string name = ServerDatabaseName("demo");
        Template() {
            erp::RegisterRoutines();
            pgtest::DropDatabase(name);
            erp::CreateDemoDatabase(ServerLocator(name), TestSecrets().role, TestSecrets().users());
        }
        ~Template() { pgtest::DropDatabase(name); }
    } t;
    return t.name;
}

// Core files are POSIX's (Windows writes no core file of a crashing program).
#ifndef _WIN32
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
#endif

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

// A session on `database` prepared as the module prepares its own: logon, role, language
// parameters, company.
inline std::unique_ptr<oracle::Session> ModuleSession(const std::string& database,
                                                      const std::string& user,
                                                      const std::string& password,
                                                      const std::string& rolePassword,
                                                      double company) {
    auto session = oracle::Session::Logon(database, user, password);
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + rolePassword + "\"");
    session->Execute("BEGIN KORVA.SET_NLS_PARAMETERS; END;");
    session->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;",
                     {{"empresa", sys::Variant(company)}});
    return session;
}

class DemoDatabase : public ::testing::Test {
  protected:
    // The backend of this test's database: a file, unless the suite runs on both.
    virtual Backend backend() const { return Backend::SQLite; }

    void SetUp() override {
        erp::RegisterRoutines();
        const int n = counter_++;
        // A parameterised test's name holds '/'.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        files_ = (TempRoot() / (test + "-" + std::to_string(n))).string();
        if (backend() == Backend::SQLite) {
            path_ = files_ + ".db";
            oracle::CopyDatabase(DemoTemplate().string(), path_);
            return;
        }
        if (pgtest::ClusterConnection().empty())
            GTEST_SKIP() << "no PostgreSQL cluster (run through scripts/pg-cluster)";
        serverDatabase_ = ServerDatabaseName("t" + std::to_string(n));
        path_ = ServerLocator(serverDatabase_);
        oracle::CopyDatabase(ServerLocator(ServerDemoTemplate()), path_);
    }

    void TearDown() override {
        if (!serverDatabase_.empty()) pgtest::DropDatabase(serverDatabase_);
    }

    std::unique_ptr<oracle::Session> Admin() { return oracle::Session::OpenAdministrative(path_); }

    // Logs on as a demo user and prepares the session as the module does: role,
    // language parameters, company.
    std::unique_ptr<oracle::Session> Module(const std::string& user, double company = 1) {
        const auto& s = TestSecrets();
        return ModuleSession(path_, user, user == "ADM_COMPRAS" ? s.adm : s.analista, s.role,
                             company);
    }

    static int64_t Count(oracle::Session& s, const std::string& sql, const oracle::Binds& b = {}) {
        return s.Query(sql, b).rows.at(0).at(0).AsInteger();
    }

    // The database: a file path or a server's connection text.
    std::string path_;
    // Where files that go with the test's database are made (a path without extension).
    std::string files_;
    // The server's database of a PostgreSQL instance, dropped after the test.
    std::string serverDatabase_;
    static inline int counter_ = 0;
};

// Runs the tests of `Fixture` (a DemoDatabase) with `TEST_P` on a database file and on a
// database of the PostgreSQL cluster; the suite is instantiated by
// INSTANTIATE_ON_BOTH_BACKENDS.
template <typename Fixture>
class OnBothBackends : public Fixture, public ::testing::WithParamInterface<Backend> {
  protected:
    Backend backend() const override { return this->GetParam(); }
};

#define INSTANTIATE_ON_BOTH_BACKENDS(Suite)                                          \
    INSTANTIATE_TEST_SUITE_P(                                                        \
        Backends, Suite,                                                             \
        ::testing::Values(erp_test::Backend::SQLite, erp_test::Backend::PostgreSQL), \
        erp_test::BackendName)

}  // namespace erp_test
