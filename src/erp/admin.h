// Administration of an ERP database: application users with their passwords, the
// role KORVA_USER, per-user permission flags and company access.
//
// Every function runs on an administrative session (oracle::Session::OpenAdministrative).
// User names are Oracle identifiers (a letter, then letters, digits, '_', '$' or '#', at
// most 30 characters) and are stored in upper case; anything else is refused before any
// SQL is built. Passwords travel inside DDL as quoted identifiers, so they may hold any
// printable character except the double quote; they are never put into an error message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oracle/engine.h"

namespace erp {

// The database role through which users reach the approval tables.
inline constexpr const char* kRoleName = "KORVA_USER";

// Per-user permission flags: true means the user may NOT insert / update / delete in
// the detail windows.
struct PermissionFlags {
    bool noInsert = false;
    bool noUpdate = false;
    bool noDelete = false;
};

struct UserInfo {
    std::string name;
    PermissionFlags flags;
    std::vector<int64_t> companies;  // company codes the user may work with, ascending
};

// Checks and upper-cases a user name; raises sys::Exception for anything that is not a
// plain Oracle identifier (so it can be written into DDL unquoted).
std::string NormalizeUserName(const std::string& name);
// Raises sys::Exception (without showing the value) when a password cannot be used:
// empty, longer than 128 bytes, holding a double quote or a control character.
void CheckPassword(const std::string& password);

// Creates an application user with a password, the CREATE SESSION privilege and the
// role KORVA_USER (which the user must still enable with its password), with no
// permission flags set and access to no company. Raises when the user exists.
void CreateUser(oracle::Session& admin, const std::string& name, const std::string& password);
// Changes the password of an existing user.
void SetUserPassword(oracle::Session& admin, const std::string& name, const std::string& password);
// Drops a user with its permission flags and company access.
void DropUser(oracle::Session& admin, const std::string& name);
// True when an application user of that name exists (schemas without logon excluded).
bool UserExists(oracle::Session& admin, const std::string& name);

// Sets the user's permission flags (replacing earlier ones).
void SetPermissionFlags(oracle::Session& admin, const std::string& name,
                        const PermissionFlags& flags);
// Gives / takes away access to a company. Granting a company that is not in
// korva_fis.empresa is refused; granting twice or revoking what was not granted is not
// an error.
void GrantCompany(oracle::Session& admin, const std::string& name, int64_t company);
void RevokeCompany(oracle::Session& admin, const std::string& name, int64_t company);

// The application users with their flags and companies, by name.
std::vector<UserInfo> ListUsers(oracle::Session& admin);

// Creates the role KORVA_USER with its password.
void CreateRole(oracle::Session& admin, const std::string& password);
// Changes the password of the role KORVA_USER. The caller stores the new password in
// the module's configuration file.
void SetRolePassword(oracle::Session& admin, const std::string& password);

// A new random password for the role: 29 upper-case letters and digits drawn uniformly
// with libsodium's randombytes, the first one a letter.
std::string GenerateRolePassword();

// Enables the role KORVA_USER on `session` with its password, which is only read (never
// copied into statement text). On failure the engine's error is raised again as
// "Enabling the role KORVA_USER failed: <engine text>".
void EnableRole(oracle::Session& session, std::string_view password);

// Runs DDL that carries `secret`. On failure the engine's error is raised again as
// "<what> failed: <engine text>" with every occurrence of the secret masked, so it cannot
// reach a message or a log.
void ExecuteSecretDdl(oracle::Session& admin, const std::string& ddl, const std::string& secret,
                      const std::string& what);

}  // namespace erp
