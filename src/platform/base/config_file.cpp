/*
 * Locates, reads and updates a JSON settings file that holds role passwords, one general and
 * optionally one per database. Reading a password goes through RolePasswordSecret, which parses
 * into memory wiped on release and prefers the database's own entry; RolePassword and
 * FindRolePassword end there too, so the same form check covers them. SetRolePassword loads the
 * whole object, changes one entry and writes everything back by replacing the file. The object
 * keeps nothing but the path, so each call sees the file as it is at that moment.
 */
#include "platform/base/config_file.h"

#include <sodium.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/system.h"

namespace sys {
namespace {

namespace fs = std::filesystem;

// An allocator that zeroes memory before freeing it, for the JSON values that a secret
// is parsed into.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    // Containers rebind the allocator to their own node and element types, which needs this
    // conversion; there is no state to carry over.
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}  // NOLINT: converting, as allocators are
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    // The whole block is cleared, including spare capacity. sodium_memzero is used because a plain
    // memset just before a free may be optimised away.
    void deallocate(T* p, size_t n) {
        sodium_memzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    // Without state, a block allocated through one instance can be freed through another, so
    // instances compare equal and containers may hand over their buffers on a move.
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

// Reads and parses the file. `missingOk` turns a missing file into an empty object.
nlohmann::json ReadObject(const std::string& path, bool missingOk) {
    std::error_code ec;
    if (!fs::exists(PathFromUtf8(path), ec)) {
        // Lets SetRolePassword start from an empty object when there is no file yet.
        if (missingOk) return nlohmann::json::object();
        throw Exception("Configuration file " + path + " does not exist");
    }
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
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
    // Text such as [] or 3 is valid JSON but has no keys, and the callers look up and assign by
    // key.
    if (!j.is_object()) throw Exception("Configuration file " + path + " is not a JSON object");
    return j;
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
    const fs::path target = PathFromUtf8(path);
    // A bare file name has no parent folder to create. An existing folder is not an error for
    // create_directories.
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw Exception("Configuration folder " + Utf8FromPath(target.parent_path()) +
                            " cannot be created: " + ec.message());
    }
    if (std::string error; !ReplaceFileContent(path, content, error))
        throw Exception("Configuration file " + path + " cannot be written: " + error);
}

}  // namespace

std::string ConfigFile::DefaultPath() {
    // An empty value counts as not set and falls through to the user's configuration folder.
    if (std::string p = EnvironmentValue("ALCADAS_CONFIG"); !p.empty()) return p;
    std::string variables;
    const std::string folder = UserConfigFolder(variables);
    if (folder.empty())
        throw Exception("The configuration file cannot be located: set ALCADAS_CONFIG, " +
                        variables);
    return Utf8FromPath(PathFromUtf8(folder) / "alcadas-compra" / "config.json");
}

bool ConfigFile::Exists() const {
    std::error_code ec;
    return fs::exists(PathFromUtf8(path_), ec);
}

// The explicit ranges accept ASCII only, whatever the locale: lower-case letters, accents and
// blanks all fail.
bool ConfigFile::IsValidRolePassword(std::string_view password) {
    if (password.size() != kRolePasswordLength) return false;
    for (char c : password)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string ConfigFile::RolePassword(std::string_view database) const {
    // The temporary Secret lives until the end of this statement, so its view stays valid while
    // the string is copied. The result is ordinary memory, which the caller may clear with Wipe.
    return std::string(RolePasswordSecret(database).View());
}

// Picks the database's own entry first and the general setting second. With "role_password" A and
// "role_passwords" {"X": B}, database X gets B, while Y and an empty name get A.
Secret ConfigFile::RolePasswordSecret(std::string_view database) const {
    Secret text;
    // The result is an errno value, 0 for success, which lets a missing file be told from one that
    // cannot be read.
    if (const int err = ReadSecretFile(path_, kMaxConfigSize, text); err != 0) {
        if (err == ENOENT) throw Exception("Configuration file " + path_ + " does not exist");
        throw Exception("Configuration file " + path_ + " cannot be read");
    }
    // Parsed without exceptions: a parser's message may quote the file's text.
    const WipedJson j = WipedJson::parse(text.View().data(),
                                         text.View().data() + text.View().size(), nullptr, false);
    // With exceptions switched off, a syntax error shows up as a discarded value instead.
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
        // Once an own entry is found it is final: if its form is wrong the check below raises, and
        // the general setting is not tried.
        if (own != all->end()) {
            value = &*own;
            // The inner quotes complete those the message puts around the setting, giving
            // "role_passwords" entry "X".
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
    // The type test must come first, because get_ref raises the library's own error for a value
    // that is not a string.
    if (!value->is_string() ||
        !IsValidRolePassword(std::string_view(value->get_ref<const WipedString&>())))
        throw Exception(std::string("Configuration file ") + path_ + ": the setting \"" +
                        setting + "\" must be " + std::to_string(kRolePasswordLength) +
                        " upper-case letters and digits");
    // Copies the password into guarded memory before the parsed document is destroyed and its
    // buffers are wiped.
    return Secret(std::string_view(value->get_ref<const WipedString&>()));
}

std::optional<std::string> ConfigFile::FindRolePassword(std::string_view database,
                                                         bool ownOnly) const {
    if (!Exists()) return std::nullopt;
    const nlohmann::json j = ReadObject(path_, false);
    const std::string key(database);
    // The order of the tests matters: indexing a const JSON object with a key it lacks is
    // undefined, so contains comes before each lookup.
    const bool own = !database.empty() && j.contains(kRolePasswordsKey) &&
                     j[kRolePasswordsKey].is_object() && j[kRolePasswordsKey].contains(key);
    // A database without an entry yields nullopt under ownOnly even when the general setting
    // exists.
    if (!own && (ownOnly || !j.contains(kRolePasswordKey))) return std::nullopt;
    // Here a setting is known to exist, so a value of the wrong form raises instead of passing for
    // an absent one.
    return RolePassword(database);
}

void ConfigFile::SetRolePassword(const std::string& password, std::string_view database) const {
    // Checked before the file is touched, so a refused password changes nothing. The message names
    // the key and not the value.
    if (!IsValidRolePassword(password))
        throw Exception(std::string("The setting \"") + kRolePasswordKey + "\" must be " +
                        std::to_string(kRolePasswordLength) + " upper-case letters and digits");
    nlohmann::json j = ReadObject(path_, true);
    if (database.empty()) {
        j[kRolePasswordKey] = password;
    } else {
        // Indexing a missing key inserts null, so null below means that no entries exist yet. A
        // value of another type is refused rather than overwritten.
        nlohmann::json& all = j[kRolePasswordsKey];
        if (!all.is_object()) {
            if (!all.is_null())
                throw Exception(std::string("Configuration file ") + path_ + ": the setting \"" +
                                kRolePasswordsKey + "\" must be an object");
            all = nlohmann::json::object();
        }
        all[std::string(database)] = password;
    }
    // The complete object is written, which is how the other keys survive.
    WriteFileAtomically(path_, j.dump(2) + "\n");
}

}  // namespace sys
