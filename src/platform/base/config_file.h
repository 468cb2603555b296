// The module's configuration file: a small JSON object in the user's configuration folder.
//
// The file lives at $ALCADAS_CONFIG when that variable is set, else at
// $XDG_CONFIG_HOME/alcadas-compra/config.json, else at ~/.config/alcadas-compra/config.json
// (on Windows at %APPDATA%\alcadas-compra\config.json).
// It holds settings that must not be built into the code, first of all the password of the
// database role KORVA_USER (key "role_password": 29 upper-case letters and digits).
// Databases with role passwords of their own have them under "role_passwords", an object
// from the database (its SERVER NAME, see db::RolePasswordKey) to its password; a
// database without an entry there uses "role_password".
//
// Secrets read from the file are never logged, printed or put into error messages: every
// error names the file and the key, never the value. The file is written with mode 0600,
// atomically (a temporary file renamed over the old one), keeping the keys it already has.
// On Windows, an access list granting the owner alone stands for mode 0600.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/secret.h"

namespace sys {

class ConfigFile {
  public:
    // The key of the role password setting.
    static constexpr const char* kRolePasswordKey = "role_password";
    // The key of the role passwords per database.
    static constexpr const char* kRolePasswordsKey = "role_passwords";
    // Length of a role password.
    static constexpr size_t kRolePasswordLength = 29;

    // The path of the module's configuration file, from the environment as described above.
    // Raises sys::Exception when neither ALCADAS_CONFIG nor the variables of the user's
    // configuration folder (XDG_CONFIG_HOME, HOME; APPDATA on Windows) are set.
    static std::string DefaultPath();

    // A configuration file at `path` (nothing is read until asked).
    explicit ConfigFile(std::string path) : path_(std::move(path)) {}
    // The configuration file at DefaultPath().
    static ConfigFile Default() { return ConfigFile(DefaultPath()); }

    const std::string& Path() const { return path_; }
    bool Exists() const;

    // The role password of `database` (its entry under "role_passwords", else the
    // "role_password" setting; empty `database`: that setting). Raises sys::Exception
    // naming the file when the file is missing or unreadable, is not a JSON object, lacks
    // both keys, or holds a value that is not 29 upper-case letters and digits (the value
    // itself is never shown).
    std::string RolePassword(std::string_view database = {}) const;
    // The same setting in guarded memory, for enabling the role: the file is read straight
    // into guarded memory and parsed into buffers that are wiped when freed, so the
    // password leaves no copy behind. Raises like RolePassword().
    Secret RolePasswordSecret(std::string_view database = {}) const;
    // The role password of `database` as RolePassword() finds it, or nullopt when the
    // file or both keys do not exist. With `ownOnly`, only the database's own entry
    // counts. Raises like RolePassword() for a file that is not a JSON object or a value
    // of the wrong form.
    std::optional<std::string> FindRolePassword(std::string_view database = {},
                                                bool ownOnly = false) const;
    // Stores the role password (which must have the right form) as the entry of
    // `database` (empty: as the "role_password" setting), creating the file and its
    // folder when needed and keeping the other keys and entries of an existing file.
    // Raises sys::Exception naming the file when an existing file is not a JSON object or
    // the file cannot be written.
    void SetRolePassword(const std::string& password, std::string_view database = {}) const;

    // True when `password` has the form of a role password.
    static bool IsValidRolePassword(std::string_view password);

  private:
    std::string path_;
};

}  // namespace sys
