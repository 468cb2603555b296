/*
 * Manages the application's database users, their permission flags and companies, and the
 * password-protected role they share. Most functions first normalise the user name, then check
 * that the user exists, then run their statements on the session given by the caller. A user is
 * both a database account and a row in KORVA.USUARIO_PERMISSAO; existence is judged by that row
 * alone. Statements that carry a password go through ExecuteSecretDdl, which keeps it out of error
 * messages.
 */
#include "erp/admin.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "erp/schema.h"
#include "platform/base/exceptions.h"

namespace erp {
namespace {

using sys::Variant;

// The schemas are users too; they must never be managed as application users.
bool IsSchemaName(const std::string& upper) {
    // The argument must already be in upper case. The role name is listed as well, because users
    // and roles share one namespace in Oracle.
    return upper == "KORVA" || upper == "KORVA_FIS" || upper == "KORVA_MAT" ||
           upper == "KORVA_GER" || upper == "KORVA_RH" || upper == "SYS" || upper == "SYSTEM" ||
           upper == "PUBLIC" || upper == kRoleName;
}

// A password as an Oracle quoted identifier.
std::string QuotedPassword(const std::string& password) {
    // DDL takes no bind variables, so the password becomes part of the statement text. The check
    // guarantees that no double quote inside it can end the identifier early.
    CheckPassword(password);
    return "\"" + password + "\"";
}

void RequireUser(oracle::Session& admin, const std::string& upper) {
    if (!UserExists(admin, upper)) throw sys::Exception("User " + upper + " does not exist");
}

}  // namespace

// Returns the name in upper case, as Oracle stores unquoted identifiers: "ana_1" becomes "ANA_1",
// while "1ana" and an empty name are refused. Callers join the result unquoted into DDL, so the
// character check is also what keeps it a single identifier.
std::string NormalizeUserName(const std::string& name) {
    // The empty test comes first, so name[0] is read only when there is a character. Bytes from
    // 0x80 up are refused whatever the locale calls a letter.
    bool ok = !name.empty() && name.size() <= 30 &&
              std::isalpha(static_cast<unsigned char>(name[0])) &&
              static_cast<unsigned char>(name[0]) < 0x80;
    std::string upper;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) || c == '_' || c == '$' || c == '#')) ok = false;
        upper += static_cast<char>(std::toupper(u));
    }
    if (!ok)
        throw sys::Exception("Invalid user name \"" + name +
                             "\": use a letter followed by letters, digits, _, $ or #, at most "
                             "30 characters");
    if (IsSchemaName(upper)) throw sys::Exception("User name " + upper + " is reserved");
    return upper;
}

void CheckPassword(const std::string& password) {
    if (password.empty()) throw sys::Exception("The password must not be empty");
    // The limit counts bytes, so an accented character in UTF-8 uses up more than one.
    if (password.size() > 128) throw sys::Exception("The password is longer than 128 bytes");
    for (char c : password) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || u < 0x20 || u == 0x7f)
            throw sys::Exception("The password must not hold double quotes or control characters");
    }
}

// Runs a statement that contains a secret and rethrows failures with the secret masked. The error
// code is kept, because SetRolePassword decides by it.
void ExecuteSecretDdl(oracle::Session& admin, const std::string& ddl, const std::string& secret,
                      const std::string& what) {
    try {
        admin.Execute(ddl);
    } catch (const sys::EDatabaseError& e) {
        // The engine may quote the statement; the secret must not travel on in its text.
        std::string msg = e.Message();
        // An empty secret would match at every position, and the loop would never end. Each search
        // resumes 3 characters on, just past the inserted "***", so a secret made of asterisks
        // cannot match its own mask.
        if (!secret.empty())
            for (size_t at = msg.find(secret); at != std::string::npos;
                 at = msg.find(secret, at + 3))
                msg.replace(at, secret.size(), "***");
        throw sys::EDatabaseError(e.ErrorCode(), what + " failed: " + msg);
    } catch (const sys::Exception&) {
        // Other errors lose their text completely, so nothing in it can reveal the secret.
        throw sys::Exception(what + " failed");
    }
}

void EnableRole(oracle::Session& session, std::string_view password) {
    try {
        session.SetRole(kRoleName, password);
    } catch (const sys::EDatabaseError& e) {
        throw sys::EDatabaseError(e.ErrorCode(), std::string("Enabling the role ") + kRoleName +
                                                     " failed: " + e.Message());
    }
}

// The permission row goes in last, after the account and its grants, and from then on UserExists
// reports the user. The three zeros mean that no operation is denied.
void CreateUser(oracle::Session& admin, const std::string& name, const std::string& password) {
    const std::string user = NormalizeUserName(name);
    CheckPassword(password);
    if (UserExists(admin, user)) throw sys::Exception("User " + user + " already exists");
    ExecuteSecretDdl(admin, "CREATE USER " + user + " IDENTIFIED BY " + QuotedPassword(password),
                     password, "Creating user " + user);
    admin.Execute("GRANT CREATE SESSION TO " + user);
    admin.Execute(std::string("GRANT ") + kRoleName + " TO " + user);
    admin.Execute(
        "INSERT INTO KORVA.USUARIO_PERMISSAO (USERNAME, NO_INSERT, NO_UPDATE, NO_DELETE, "
        "DATA_CRIACAO) VALUES (:u, 0, 0, 0, SYSDATE)",
        {{"u", Variant(user)}});
}

void SetUserPassword(oracle::Session& admin, const std::string& name, const std::string& password) {
    const std::string user = NormalizeUserName(name);
    CheckPassword(password);
    RequireUser(admin, user);
    ExecuteSecretDdl(admin, "ALTER USER " + user + " IDENTIFIED BY " + QuotedPassword(password),
                     password, "Changing the password of " + user);
}

void DropUser(oracle::Session& admin, const std::string& name) {
    const std::string user = NormalizeUserName(name);
    RequireUser(admin, user);
    // The account is dropped first: if the server refuses, the exception leaves both tables as
    // they were and the user can still be managed.
    admin.Execute("DROP USER " + user);
    admin.Execute("DELETE FROM KORVA.USUARIO_EMPRESA WHERE USERNAME = :u", {{"u", Variant(user)}});
    admin.Execute("DELETE FROM KORVA.USUARIO_PERMISSAO WHERE USERNAME = :u",
                  {{"u", Variant(user)}});
}

// Compares the name exactly as given, so callers must pass it normalised; a lower-case name would
// not match the upper-case rows that CreateUser writes.
bool UserExists(oracle::Session& admin, const std::string& name) {
    const oracle::Rows r = admin.Query(
        "SELECT COUNT(*) FROM KORVA.USUARIO_PERMISSAO WHERE USERNAME = :u", {{"u", Variant(name)}});
    return !r.rows.empty() && r.rows[0][0].AsInteger() > 0;
}

void SetPermissionFlags(oracle::Session& admin, const std::string& name,
                        const PermissionFlags& flags) {
    const std::string user = NormalizeUserName(name);
    RequireUser(admin, user);
    admin.Execute(
        "UPDATE KORVA.USUARIO_PERMISSAO SET NO_INSERT = :i, NO_UPDATE = :u, NO_DELETE = :d "
        "WHERE USERNAME = :usuario",
        {{"i", Variant(flags.noInsert ? 1 : 0)},
         {"u", Variant(flags.noUpdate ? 1 : 0)},
         {"d", Variant(flags.noDelete ? 1 : 0)},
         {"usuario", Variant(user)}});
}

// Granting a company twice is harmless: the second call finds the row and returns without
// inserting. An unknown user or company raises an exception instead.
void GrantCompany(oracle::Session& admin, const std::string& name, int64_t company) {
    const std::string user = NormalizeUserName(name);
    RequireUser(admin, user);
    const oracle::Rows exists =
        admin.Query("SELECT COUNT(*) FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :c",
                    {{"c", Variant(company)}});
    if (exists.rows.empty() || exists.rows[0][0].AsInteger() == 0)
        throw sys::Exception("Company " + std::to_string(company) + " does not exist");
    const oracle::Rows granted = admin.Query(
        "SELECT COUNT(*) FROM KORVA.USUARIO_EMPRESA WHERE USERNAME = :u AND CODIGO_EMPRESA = :c",
        {{"u", Variant(user)}, {"c", Variant(company)}});
    if (!granted.rows.empty() && granted.rows[0][0].AsInteger() > 0) return;
    admin.Execute("INSERT INTO KORVA.USUARIO_EMPRESA (USERNAME, CODIGO_EMPRESA) VALUES (:u, :c)",
                  {{"u", Variant(user)}, {"c", Variant(company)}});
}

// Revoking a company the user does not have deletes no row and raises no error.
void RevokeCompany(oracle::Session& admin, const std::string& name, int64_t company) {
    const std::string user = NormalizeUserName(name);
    RequireUser(admin, user);
    admin.Execute("DELETE FROM KORVA.USUARIO_EMPRESA WHERE USERNAME = :u AND CODIGO_EMPRESA = :c",
                  {{"u", Variant(user)}, {"c", Variant(company)}});
}

// Merges two queries, using a map from user name to position in the result. Users come in name
// order, each with its companies in ascending order; a company row whose user has no permission
// row is ignored.
std::vector<UserInfo> ListUsers(oracle::Session& admin) {
    std::vector<UserInfo> users;
    std::map<std::string, size_t> index;
    const oracle::Rows r = admin.Query(
        "SELECT USERNAME, NO_INSERT, NO_UPDATE, NO_DELETE FROM KORVA.USUARIO_PERMISSAO "
        "ORDER BY USERNAME");
    for (const auto& row : r.rows) {
        UserInfo u;
        u.name = row[0].AsString();
        u.flags = {row[1].AsInteger() == 1, row[2].AsInteger() == 1, row[3].AsInteger() == 1};
        // Stored before the push_back, when the current size equals the position the new element
        // will take.
        index[u.name] = users.size();
        users.push_back(std::move(u));
    }
    const oracle::Rows c = admin.Query(
        "SELECT USERNAME, CODIGO_EMPRESA FROM KORVA.USUARIO_EMPRESA ORDER BY USERNAME, "
        "CODIGO_EMPRESA");
    for (const auto& row : c.rows) {
        const auto it = index.find(row[0].AsString());
        if (it != index.end()) users[it->second].companies.push_back(row[1].AsInteger());
    }
    return users;
}

void CreateRole(oracle::Session& admin, const std::string& password) {
    ExecuteSecretDdl(
        admin,
        std::string("CREATE ROLE ") + kRoleName + " IDENTIFIED BY " + QuotedPassword(password),
        password, std::string("Creating the role ") + kRoleName);
}

void SetRolePassword(oracle::Session& admin, const std::string& password) {
    const std::string what = std::string("Changing the password of the role ") + kRoleName;
    try {
        ExecuteSecretDdl(
            admin,
            std::string("ALTER ROLE ") + kRoleName + " IDENTIFIED BY " + QuotedPassword(password),
            password, what);
        return;
    } catch (const sys::EDatabaseError& e) {
        // ORA-00940: the engine has no ALTER ROLE; recreate the role below instead.
        if (e.ErrorCode() != 940) throw;
    }
    // The role is dropped and created again with the new password, then given back its
    // privileges and to every application user, all in one transaction.
    const std::vector<UserInfo> users = ListUsers(admin);
    admin.StartTransaction();
    try {
        admin.Execute(std::string("DROP ROLE ") + kRoleName);
        CreateRole(admin, password);
        GrantRolePrivileges(admin);
        for (const UserInfo& u : users)
            admin.Execute(std::string("GRANT ") + kRoleName + " TO " + u.name);
        admin.Commit();
    } catch (...) {
        admin.Rollback();
        throw;
    }
}

std::string GenerateRolePassword() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) throw sys::Exception("libsodium cannot be initialised");
    std::string password(29, ' ');
    // The first character is a letter, so the password is also valid unquoted in
    // "IDENTIFIED BY" (an Oracle identifier starts with a letter).
    for (size_t i = 0; i < password.size(); ++i)
        password[i] = kAlphabet[randombytes_uniform(i == 0 ? 26u : 36u)];
    return password;
}

}  // namespace erp
