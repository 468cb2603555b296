// The module library loaded as the host loads it: by path, exports resolved by name.
#include "module/exports.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "module_fixture.h"
#include "module_library.h"

namespace {

using module_test::ModuleDatabase;
namespace fs = std::filesystem;

class Exports : public erp_test::OnBothBackends<ModuleDatabase> {};

// The message of the exception raised by `f` (as the host sees it), or "".
template <typename F>
std::string HostError(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// LibExit frees the module for the rest of the process: this one runs on a database file
// only.
class ExportsOnce : public ModuleDatabase {};

TEST_F(ExportsOnce, HostCallsInOrderAndErrorsReachIt) {
    ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
    const module_test::LoadedModule m = module_test::LoadModule(MODULE_LIBRARY);
    ASSERT_NE(m.lib, nullptr) << dlerror();
    void* lib = m.lib;
    const TDBSyncXE dbSync = m.dbSync;
    const TSetEmpresa setEmpresa = m.setEmpresa;
    const TLibExit libExit = m.libExit;
    ASSERT_TRUE(dbSync && setEmpresa && libExit);

    // Before DBSyncXE the connection has no database: the first database work fails.
    EXPECT_NE(HostError([&] { setEmpresa(1); }), "");

    std::string wrong = Settings();
    wrong.replace(wrong.find("PASSWORD=") + 9, 3, "xyz");
    EXPECT_EQ(HostError([&] { dbSync(0, 0, wrong.c_str()); }),
              "ORA-01017: invalid username/password; logon denied");

    const std::string good = Settings("ADM_COMPRAS", "2");
    EXPECT_EQ(HostError([&] { dbSync(0, 0, good.c_str()); }), "");
    EXPECT_EQ(HostError([&] { setEmpresa(4); }), "");
    // A repeated call reconnects with the new settings.
    const std::string other = Settings("ANALISTA_COMPRAS", "");
    EXPECT_EQ(HostError([&] { dbSync(0, 0, other.c_str()); }), "");
    // Garbage settings never crash: they fail as a database error.
    EXPECT_NE(HostError([&] { dbSync(0, 0, "\x01\x02\xFF no equals\n=\n"); }), "");

    EXPECT_EQ(HostError([&] { libExit(); }), "");
    dlclose(lib);
    ::unsetenv("ALCADAS_CONFIG");
}

// Runs the host program and returns its exit code and what it printed on stderr.
std::pair<int, std::string> RunHost(const std::string& args) {
    const std::string cmd = std::string(HOST_PROGRAM) + " --library " + MODULE_LIBRARY + " " +
                            args + " 2>&1 </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    const int status = pclose(p);
    return {WEXITSTATUS(status), out};
}

TEST_P(Exports, HostProgramReportsAnExportsErrorWithItsMessage) {
    ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
    const std::string settingsFile = files_ + ".settings";
    std::ofstream(settingsFile) << Settings("ADM_COMPRAS", "1");
    auto [ok, okOut] = RunHost("--settings " + settingsFile + " --set-company 2 --no-window");
    EXPECT_EQ(ok, 0) << okOut;

    std::ofstream(settingsFile) << "SERVER NAME=" << path_ << "\nUSER NAME=ADM_COMPRAS\n";
    ::setenv("ALCADAS_PASSWORD", "not-the-password", 1);
    auto [bad, badOut] = RunHost("--settings " + settingsFile + " --no-window");
    ::unsetenv("ALCADAS_PASSWORD");
    EXPECT_EQ(bad, 1);
    EXPECT_NE(badOut.find("ORA-01017"), std::string::npos) << badOut;
    ::unsetenv("ALCADAS_CONFIG");
}

// Width and height of a PNG file, from its header (0 x 0 when it is not one).
std::pair<uint32_t, uint32_t> PngSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> h{};
    if (!in.read(reinterpret_cast<char*>(h.data()), h.size()) ||
        std::string(reinterpret_cast<char*>(h.data()) + 1, 3) != "PNG")
        return {0, 0};
    auto be = [&](int at) {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 |
               h[at + 3];
    };
    return {be(16), be(20)};
}

// Where nobody looks at the screen the host photographs the window and ends by itself.
TEST_P(Exports, HostProgramSavesAPictureOfTheWindowAndEnds) {
    ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string settingsFile = files_ + ".settings";
    std::ofstream(settingsFile) << Settings("ADM_COMPRAS", "1");
    const std::string picture = files_ + ".png";
    auto [rc, out] = RunHost("--settings " + settingsFile + " --picture " + picture);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(PngSize(picture), std::make_pair(888u, 555u)) << "the list window";

    auto [bad, badOut] =
        RunHost("--settings " + settingsFile + " --picture " + files_ + "-missing/window.png");
    EXPECT_EQ(bad, 1);
    EXPECT_NE(badOut.find("cannot save a picture of the window to"), std::string::npos) << badOut;
    ::unsetenv("ALCADAS_CONFIG");
}

TEST_P(Exports, AServerNameThatCannotBeADatabaseFailsWithAClearError) {
    ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
    ::setenv("ALCADAS_PASSWORD", "x", 1);
    const std::string folder = files_ + ".folder";
    fs::create_directories(folder);
    const std::string tooLong = "/tmp/" + std::string(5000, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {tooLong, "ORA-01034: ORACLE not available (File name too long: /tmp/xxx"},
        {folder, "ORA-01034: ORACLE not available (the database path is a folder: " + folder},
        {configPath_,
         "ORA-01034: ORACLE not available (not a database of this engine: " + configPath_},
        // A PostgreSQL server that is not there, and one named with a password taken from
        // the command line (refused before any connection).
        {"postgresql://127.0.0.1:1/erp", "ORA-12541: TNS:no listener"},
        {"postgresql://ADM_COMPRAS:pw@127.0.0.1:1/erp",
         "ORA-12154: TNS:could not resolve the connect identifier specified (a password does "
         "not belong in the server name"},
    };
    for (const auto& [server, error] : cases) {
        auto [code, out] = RunHost("--server " + server + " --user ADM_COMPRAS --no-window");
        EXPECT_EQ(code, 1);
        EXPECT_EQ(out.rfind(error, 0), 0u) << out.substr(0, 200);
    }
    ::unsetenv("ALCADAS_PASSWORD");
    ::unsetenv("ALCADAS_CONFIG");
}

TEST_P(Exports, HostLeavesNoCoreFileWhileItHoldsAPassword) {
    if (!erp_test::CoreFilesInWorkingFolder())
        GTEST_SKIP() << "core files do not go to the working folder";
    const fs::path crash = files_ + ".crash";
    fs::create_directories(crash);
    // It waits for the password on standard input.
    EXPECT_FALSE(erp_test::LeavesCoreFile(HOST_PROGRAM,
                                          {"--library", MODULE_LIBRARY, "--server", path_, "--user",
                                           "ADM_COMPRAS", "--password-stdin", "--no-window"},
                                          {"ALCADAS_CONFIG=" + configPath_}, crash));
}

INSTANTIATE_ON_BOTH_BACKENDS(Exports);

}  // namespace
