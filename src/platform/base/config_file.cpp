#include "platform/base/config_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/base/exceptions.h"

namespace sys {
namespace {

namespace fs = std::filesystem;

// An allocator that zeroes memory before freeing it, for the JSON values that a secret
// is parsed into.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}  // NOLINT: converting, as allocators are
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) {
        sodium_memzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const WipingAllocator<U>&) const {
        return false;
    }
};
using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipedJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t,
                                       std::uint64_t, double, WipingAllocator>;

// Configuration files are small; anything larger is not one.
constexpr size_t kMaxConfigSize = size_t{1} << 20;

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

bool ConfigFile::IsValidRolePassword(std::string_view password) {
    if (password.size() != kRolePasswordLength) return false;
    for (char c : password)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string ConfigFile::RolePassword(std::string_view database) const {
    return std::string(RolePasswordSecret(database).View());
}

Secret ConfigFile::RolePasswordSecret(std::string_view database) const {
    Secret text;
    if (const int err = ReadSecretFile(path_, kMaxConfigSize, text); err != 0) {
        if (err == ENOENT) throw Exception("Configuration file " + path_ + " does not exist");
        throw Exception("Configuration file " + path_ + " cannot be read");
    }
    // Parsed without exceptions: a parser's message may quote the file's text.
    const WipedJson j = WipedJson::parse(text.View().data(),
                                         text.View().data() + text.View().size(), nullptr, false);
    if (j.is_discarded()) throw Exception("Configuration file " + path_ + " is not valid JSON");
    if (!j.is_object()) throw Exception("Configuration file " + path_ + " is not a JSON object");
    const WipedJson* value = nullptr;
    std::string setting = kRolePasswordKey;
    const auto all = j.find(kRolePasswordsKey);
    if (!database.empty() && all != j.end()) {
        if (!all->is_object())
            throw Exception(std::string("Configuration file ") + path_ + ": the setting \"" +
                            kRolePasswordsKey + "\" must be an object");
        const auto own = all->find(WipedString(database));
        if (own != all->end()) {
            value = &*own;
            setting = std::string(kRolePasswordsKey) + "\" entry \"" + std::string(database);
        }
    }
    if (value == nullptr) {
        const auto it = j.find(kRolePasswordKey);
        if (it == j.end())
            throw Exception(std::string("Configuration file ") + path_ + " has no setting \"" +
                            kRolePasswordKey + "\"" +
                            (database.empty() ? std::string()
                                              : " nor an entry for " + std::string(database) +
                                                    " under \"" + kRolePasswordsKey + "\""));
        value = &*it;
    }
    if (!value->is_string() ||
        !IsValidRolePassword(std::string_view(value->get_ref<const WipedString&>())))
        throw Exception(std::string("Configuration file ") + path_ + ": the setting \"" +
                        setting + "\" must be " + std::to_string(kRolePasswordLength) +
                        " upper-case letters and digits");
    return Secret(std::string_view(value->get_ref<const WipedString&>()));
}

std::optional<std::string> ConfigFile::FindRolePassword(std::string_view database,
                                                         bool ownOnly) const {
    if (!Exists()) return std::nullopt;
    const nlohmann::json j = ReadObject(path_, false);
    const std::string key(database);
    const bool own = !database.empty() && j.contains(kRolePasswordsKey) &&
                     j[kRolePasswordsKey].is_object() && j[kRolePasswordsKey].contains(key);
    if (!own && (ownOnly || !j.contains(kRolePasswordKey))) return std::nullopt;
    return RolePassword(database);
}

void ConfigFile::SetRolePassword(const std::string& password, std::string_view database) const {
    if (!IsValidRolePassword(password))
        throw Exception(std::string("The setting \"") + kRolePasswordKey + "\" must be " +
                        std::to_string(kRolePasswordLength) + " upper-case letters and digits");
    nlohmann::json j = ReadObject(path_, true);
    if (database.empty()) {
        j[kRolePasswordKey] = password;
    } else {
        nlohmann::json& all = j[kRolePasswordsKey];
        if (!all.is_object()) {
            if (!all.is_null())
                throw Exception(std::string("Configuration file ") + path_ + ": the setting \"" +
                                kRolePasswordsKey + "\" must be an object");
            all = nlohmann::json::object();
        }
        all[std::string(database)] = password;
    }
    WriteFileAtomically(path_, j.dump(2) + "\n");
}

}  // namespace sys
