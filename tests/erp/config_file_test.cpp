#include "platform/base/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/base/exceptions.h"
#include "platform/base/system.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012";  // 29 characters

class ConfigFileTest : public ::testing::Test {
  protected:
    void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    testsupport::TempDir tmp_{"erp-config"};
    const fs::path dir_ = tmp_.path();
};

// The message of the exception raised by `f`, or "" when it raises none.
template <typename F>
std::string ErrorOf(F f) {
    try {
        f();
    } catch (const sys::Exception& e) {
        return e.Message();
    }
    return "";
}

// A database with a role password of its own finds it under its name; one without an
// entry finds the single setting as before; a change to one entry leaves the rest.
TEST_F(ConfigFileTest, RolePasswordsPerDatabaseBesideTheSingleSetting) {
    const fs::path p = dir_ / "config.json";
    sys::ConfigFile cfg(p.string());
    const std::string a = "AAAAAAAAAAAAAAAAAAAAAAAAAAAA1", b = "BBBBBBBBBBBBBBBBBBBBBBBBBBBB2";
    const std::string server = "host=db.example.com dbname=erp", file = "/data/erp.db";
    cfg.SetRolePassword(a, server);
    EXPECT_EQ(cfg.RolePassword(server), a);
    EXPECT_EQ(*cfg.FindRolePassword(server, true), a);
    EXPECT_FALSE(cfg.FindRolePassword(file));
    EXPECT_NE(ErrorOf([&] { cfg.RolePassword(file); }).find("nor an entry for /data/erp.db"),
              std::string::npos);
    cfg.SetRolePassword(kPassword);
    EXPECT_EQ(cfg.RolePassword(file), kPassword);
    EXPECT_EQ(cfg.RolePassword(), kPassword);
    EXPECT_FALSE(cfg.FindRolePassword(file, true));
    cfg.SetRolePassword(b, file);
    EXPECT_EQ(cfg.RolePassword(file), b);
    EXPECT_EQ(std::string(cfg.RolePasswordSecret(server).View()), a);
    EXPECT_EQ(cfg.RolePassword(), kPassword);

    Write(p, R"({"role_passwords": {"x": "short"}})");
    const std::string bad = ErrorOf([&] { cfg.RolePassword("x"); });
    EXPECT_NE(bad.find("must be 29"), std::string::npos) << bad;
    EXPECT_EQ(bad.find("short"), std::string::npos) << bad;
    Write(p, R"({"role_passwords": 7})");
    EXPECT_NE(ErrorOf([&] { cfg.SetRolePassword(a, "x"); }).find("must be an object"),
              std::string::npos);
}

TEST_F(ConfigFileTest, PathFromEnvironment) {
    const std::string dir = sys::Utf8FromPath(dir_);
    testsupport::SetEnv("ALCADAS_CONFIG", dir + "/explicit.json");
#ifdef _WIN32
    // The roaming application data folder, with an accent in the user's folder.
    const char* folderVariable = "APPDATA";
    const std::string folder = dir + "/Usu\xc3\xa1rio/AppData/Roaming";
    const std::string expected = folder + "\\alcadas-compra\\config.json";
#else
    const char* folderVariable = "XDG_CONFIG_HOME";
    const std::string folder = dir + "/xdg";
    const std::string expected = folder + "/alcadas-compra/config.json";
#endif
    const std::string saved = sys::EnvironmentValue(folderVariable);
    testsupport::SetEnv(folderVariable, folder);
    EXPECT_EQ(sys::ConfigFile::DefaultPath(), dir + "/explicit.json");
    testsupport::UnsetEnv("ALCADAS_CONFIG");
    EXPECT_EQ(sys::ConfigFile::DefaultPath(), expected);
#ifdef _WIN32
    testsupport::UnsetEnv(folderVariable);
    EXPECT_NE(ErrorOf([] { sys::ConfigFile::DefaultPath(); }).find("set ALCADAS_CONFIG, APPDATA"),
              std::string::npos);
    testsupport::SetEnv(folderVariable, saved);
#else
    testsupport::UnsetEnv(folderVariable);
    testsupport::SetEnv("HOME", dir);
    EXPECT_EQ(sys::ConfigFile::DefaultPath(), dir + "/.config/alcadas-compra/config.json");
#endif
}

TEST_F(ConfigFileTest, WritesPrivatelyAndKeepsOtherKeys) {
    const fs::path p = dir_ / "sub" / "config.json";
    sys::ConfigFile cfg(p.string());
    EXPECT_FALSE(cfg.FindRolePassword());
    cfg.SetRolePassword(kPassword);
    EXPECT_EQ(cfg.RolePassword(), kPassword);
#ifndef _WIN32  // (on Windows the access list makes it private: tests/base checks it)
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif

    Write(p, R"({"other": {"x": 1}, "role_password": ")" + kPassword + "\"}");
    const std::string next = "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZ9";
    cfg.SetRolePassword(next);
    EXPECT_EQ(cfg.RolePassword(), next);
    std::ifstream in(p);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"other\""), std::string::npos);
    // No temporary file is left next to it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(p.parent_path())) ++files;
    EXPECT_EQ(files, 1);
}

// Every failure names the file and never shows the value that was read.
TEST_F(ConfigFileTest, ErrorsNameTheFileNotTheValue) {
    const fs::path p = dir_ / "config.json";
    sys::ConfigFile cfg(p.string());
    struct Case {
        const char* id;
        std::optional<std::string> content;  // nullopt: no file
        const char* expected;
    };
    const Case cases[] = {
        {"missing-file", std::nullopt, "does not exist"},
        {"not-json", "{\"role_password\": \"SECRETVALUE", "is not valid JSON"},
        {"not-object", "[\"SECRETVALUE\"]", "is not a JSON object"},
        {"no-key", "{\"other\": 1}", "has no setting \"role_password\""},
        {"bad-form", "{\"role_password\": \"secretvalue\"}", "upper-case letters and digits"},
        {"too-short", "{\"role_password\": \"SECRETVALUE\"}", "upper-case letters and digits"},
    };
    for (const Case& c : cases) {
        fs::remove(p);
        if (c.content) Write(p, *c.content);
        const std::string msg = ErrorOf([&] { cfg.RolePassword(); });
        EXPECT_NE(msg.find(p.string()), std::string::npos) << c.id << ": " << msg;
        EXPECT_NE(msg.find(c.expected), std::string::npos) << c.id << ": " << msg;
        EXPECT_EQ(msg.find("SECRETVALUE"), std::string::npos) << c.id;
        EXPECT_EQ(msg.find("secretvalue"), std::string::npos) << c.id;
    }
    // A broken file is never overwritten.
    Write(p, "not json");
    EXPECT_NE(ErrorOf([&] { cfg.SetRolePassword(kPassword); }), "");
    {
        std::ifstream in(p);  // closed before the removal (Windows removes no open file)
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "not json");
    }
    // A value of the wrong form is refused before anything is written.
    fs::remove(p);
    EXPECT_NE(ErrorOf([&] { cfg.SetRolePassword("short"); }), "");
    EXPECT_FALSE(fs::exists(p));
}

}  // namespace
