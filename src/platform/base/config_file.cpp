#include "platform/base/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/exceptions.h"

namespace sys {
namespace {

namespace fs = std::filesystem;

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Reads and parses the file. `missingOk` turns a missing file into an empty object.
nlohmann::json ReadObject(const std::string& path, bool missingOk) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (missingOk) return nlohmann::json::object();
        throw Exception("Configuration file " + path + " does not exist");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Configuration file " + path + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error&) {
        // The parser's message may quote the file's text, which can hold secrets.
        throw Exception("Configuration file " + path + " is not valid JSON");
    }
    if (!j.is_object()) throw Exception("Configuration file " + path + " is not a JSON object");
    return j;
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
    const fs::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw Exception("Configuration folder " + target.parent_path().string() +
                            " cannot be created: " + ec.message());
    }
    std::string tmp = path + ".tmpXXXXXX";
    // mkstemp creates the file with mode 0600, readable by its owner only.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw Exception("Configuration file " + path +
                        " cannot be written: " + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    const int savedErrno = errno;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        const int err = errno ? errno : savedErrno;
        ::unlink(tmp.c_str());
        throw Exception("Configuration file " + path + " cannot be written: " + std::strerror(err));
    }
}

}  // namespace

std::string ConfigFile::DefaultPath() {
    if (std::string p = EnvOrEmpty("ALCADAS_CONFIG"); !p.empty()) return p;
    if (std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME"); !xdg.empty())
        return (fs::path(xdg) / "alcadas-compra" / "config.json").string();
    if (std::string home = EnvOrEmpty("HOME"); !home.empty())
        return (fs::path(home) / ".config" / "alcadas-compra" / "config.json").string();
    throw Exception(
        "The configuration file cannot be located: set ALCADAS_CONFIG, XDG_CONFIG_HOME or "
        "HOME");
}

bool ConfigFile::Exists() const {
    std::error_code ec;
    return fs::exists(path_, ec);
}

bool ConfigFile::IsValidRolePassword(const std::string& password) {
    if (password.size() != kRolePasswordLength) return false;
    for (char c : password)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string ConfigFile::RolePassword() const {
    const nlohmann::json j = ReadObject(path_, false);
    const auto it = j.find(kRolePasswordKey);
    if (it == j.end())
        throw Exception(std::string("Configuration file ") + path_ + " has no setting \"" +
                        kRolePasswordKey + "\"");
    if (!it->is_string() || !IsValidRolePassword(it->get<std::string>()))
        throw Exception(std::string("Configuration file ") + path_ + ": the setting \"" +
                        kRolePasswordKey + "\" must be " + std::to_string(kRolePasswordLength) +
                        " upper-case letters and digits");
    return it->get<std::string>();
}

std::optional<std::string> ConfigFile::FindRolePassword() const {
    if (!Exists()) return std::nullopt;
    const nlohmann::json j = ReadObject(path_, false);
    if (!j.contains(kRolePasswordKey)) return std::nullopt;
    return RolePassword();
}

void ConfigFile::SetRolePassword(const std::string& password) const {
    if (!IsValidRolePassword(password))
        throw Exception(std::string("The setting \"") + kRolePasswordKey + "\" must be " +
                        std::to_string(kRolePasswordLength) + " upper-case letters and digits");
    nlohmann::json j = ReadObject(path_, true);
    j[kRolePasswordKey] = password;
    WriteFileAtomically(path_, j.dump(2) + "\n");
}

}  // namespace sys
