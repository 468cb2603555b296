// Statements that are not queries or DML: DDL and user management (administrative
// sessions only), GRANT/REVOKE, SET ROLE, ALTER SESSION, COMMIT/ROLLBACK. On a database
// file they write the catalogue tables ("ORA$...") and the file's own tables; on a server
// the server backend carries them out.
#include <sodium.h>

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "platform/oracle/execution/session.h"

namespace oracle {

using sql::Statement;

namespace {

// A table is stored under one name that holds a dot, such as SCOTT.EMP, so the name has to be
// quoted as a whole. Unquoted, SQLite would read it as table EMP in an attached database called
// SCOTT.
std::string IdQuote(const std::string& s) {
    return QuoteIdentifier(s);
}

// Makes the text stored in PWHASH. The salt and the cost settings are part of that text, so
// hashing one password twice gives two different strings: a stored hash can be checked with
// VerifyPassword but not by comparing it with a second Hash. Raises ORA-04030 when the memory the
// hash needs cannot be had.
std::string Hash(const std::string& pw) {
    // sodium_init may be called any number of times; it returns 1 when the library is already set
    // up, and only a negative result is a failure.
    if (sodium_init() < 0) OraError(600, "internal error: password library unavailable");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.c_str(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        OraError(4030, "out of process memory when trying to hash a password");
    return out;
}

// Tells whether the query yields at least one row; the first step is enough and the rest is not
// read. `b` and `c` are bound only when not empty, so a query with one or two parameters passes
// just those. A failing query raises through Stmt and does not count as "not found".
bool Exists(sqlite3* db, const std::string& sql, const std::string& a, const std::string& b = "",
            const std::string& c = "") {
    Stmt q(db, sql);
    q.Bind(1, a);
    if (!b.empty()) q.Bind(2, b);
    if (!c.empty()) q.Bind(3, c);
    return q.Row();
}

// PUBLIC can receive grants but is no user, so it is filtered out and callers that accept it test
// the name themselves. SYS does count as a user here; the cases that must refuse it compare the
// name as well.
bool IsUser(sqlite3* db, const std::string& n) {
    return Exists(db, "SELECT 1 FROM \"ORA$USERS\" WHERE NAME = ?1 AND NAME NOT IN ('PUBLIC')", n);
}
bool IsRole(sqlite3* db, const std::string& n) {
    return Exists(db, "SELECT 1 FROM \"ORA$ROLES\" WHERE NAME = ?1", n);
}
// SQLite matches the names of its objects without regard to ASCII letter case and keeps tables and
// indexes in one namespace. The check does the same: with SCOTT.EMP in the file, SCOTT.Emp is
// reported as taken, whether it belongs to a table or an index.
bool SqliteObjectExists(sqlite3* db, const std::string& n) {
    return Exists(db, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", n);
}

}  // namespace

// ---------------------------------------------------------------------------------------

int64_t SessionImpl::ExecuteOther(Translation& t, const std::vector<sys::Variant>& params) {
    const Statement& st = *t.ast;
    // The cases that return from inside the switch are open to every session. Whatever falls out
    // of it is DDL, user management or a grant, and has to pass the administrator check below
    // before ExecDdl sees it.
    switch (st.kind) {
        case Statement::Block:
            RunBlock(st, t.paramNames, params);
            return 0;
        case Statement::SetRole:
            SetRole(st);
            return 0;
        case Statement::Commit:
        case Statement::Rollback:
            // A block runs inside a savepoint of its own; ending the transaction there
            // would break the block's atomicity.
            if (savepointDepth_ > 0 || routineDepth > 0)
                OraError(2089, "COMMIT is not allowed in a subordinate session");
            if (st.kind == Statement::Commit)
                Commit();
            else
                Rollback();
            return 0;
        // The parser delivers the parameter's name in objectName and the new format mask in the
        // password field.
        case Statement::AlterSession: {
            std::string p = st.objectName;
            if (p != "NLS_DATE_FORMAT")
                OraError(2248,
                         "invalid option for ALTER SESSION (only NLS_DATE_FORMAT is supported)");
            {
                // Checked now, so that a bad mask fails here rather than in a later query.
                Rows probe =
                    RunQuery("select to_char(sysdate, :f) from dual", {{"f", st.password}}, true);
                (void)probe;
            }
            // Reached only when the probe query succeeded, so a rejected mask leaves the previous
            // format in force.
            nlsDateFormat = st.password;
            // The server's functions read the format from the session's setting.
            if (server_) server_->SetSessionSetting("ora.nls_date_format", st.password);
            return 0;
        }
        default:
            break;
    }
    // The one check of rights for everything ExecDdl does; ExecDdl itself does not look at admin_
    // again, so a new caller must make this check first.
    if (!admin_) OraError(1031, "insufficient privileges");
    ExecDdl(st);
    return 0;
}

// Handles the three written forms. ALL is settled here; NONE becomes an empty list and a list of
// names is passed on with its passwords, both to EnableRoles, which replaces the enabled set and
// does not add to it.
void SessionImpl::SetRole(const Statement& st) {
    if (admin_) return;  // an administrative session holds every privilege already
    // On a server the roles without a password are in force at all times, so ALL amounts to having
    // no password role enabled.
    if (server_ && st.roleAll) return UseServerRole("", {});
    if (st.roleAll) {
        // The `false` leaves out roles that need a password, since ALL gives no place to write
        // one.
        enabledRoles_ = GrantedRoles(user_, false);
        LoadPrivileges();
        ++generation_;
        // Privileges are checked while a statement is translated, so translations cached under the
        // old roles could carry an outdated verdict and have to be made again.
        cache_.clear();
        return;
    }
    // The passwords are views into `st`, not copies, which holds because `st` outlives the call.
    // An absent password (nullopt) is kept apart from one that was given, using the flag at the
    // same index in rolePasswordGiven.
    std::vector<std::pair<std::string, std::optional<std::string_view>>> roles;
    if (!st.roleNone)
        for (size_t i = 0; i < st.roles.size(); ++i)
            roles.emplace_back(st.roles[i].first,
                               st.rolePasswordGiven[i]
                                   ? std::optional<std::string_view>(st.roles[i].second)
                                   : std::nullopt);
    EnableRoles(roles);
}

// The programmatic form of SET ROLE with one name. The name is raised to upper case, as for an
// unquoted name in SQL. The password always counts as given; for a role that has none it is
// ignored.
void SessionImpl::SetRole(const std::string& role, std::string_view password) {
    if (admin_) return;
    EnableRoles({{Upper(role), password}});
}

// Every name and password is checked before anything is changed, so an error on the second role of
// a list leaves the session with the roles it had before the call.
void SessionImpl::EnableRoles(
    const std::vector<std::pair<std::string, std::optional<std::string_view>>>& roles) {
    if (server_) {
        // Roles without a password are the user's at all times on a server; a password
        // role (at most one) is enabled by running the statements on its connection.
        std::string role;
        std::string_view password;
        if (!roles.empty()) {
            const ServerPrivileges held = server_->UserPrivileges();
            for (const auto& [r, pw] : roles) {
                // A role held without a password needs no action. For example, with A held plainly
                // and B behind a password, SET ROLE A, B skips A and leaves `role` as B; SET ROLE
                // A alone leaves `role` empty.
                if (held.roles.count(r)) continue;
                if (!held.passwordRoles.count(r))
                    OraError(1924, "role '" + r + "' not granted or does not exist");
                if (!pw) OraError(1979, "missing or invalid password for role '" + r + "'");
                if (!role.empty())
                    OraError(439, "feature not enabled: two roles with a password at once");
                role = r;
                password = *pw;
            }
        }
        // An empty `role` is a request too: it takes the connection back to the user's own rights,
        // giving up a password role enabled earlier.
        return UseServerRole(role, password);
    }
    // Collected apart from enabledRoles_, which is replaced only once the whole list has passed.
    std::set<std::string> enabled;
    // Adds a role and all roles reachable from it through grants, using a list of work instead of
    // recursion. A role already in `enabled` is skipped, which ends the walk even if grants form a
    // loop: from A, with B granted to A and A to B, it takes A, then B, then meets A again and
    // stops.
    auto closure = [&](const std::string& role) {
        std::vector<std::string> todo = {role};
        while (!todo.empty()) {
            std::string r = todo.back();
            todo.pop_back();
            if (!enabled.insert(r).second) continue;
            Stmt q(db_, "SELECT ROLE FROM \"ORA$ROLE_GRANTS\" WHERE GRANTEE = ?1");
            q.Bind(1, r);
            while (q.Row()) todo.push_back(q.Text(0));
        }
    };
    if (!roles.empty()) {
        // The `true` includes roles that need a password, unlike SET ROLE ALL, because here each
        // name can come with one.
        std::set<std::string> granted = GrantedRoles(user_, true);
        for (const auto& [role, password] : roles) {
            if (!granted.count(role))
                OraError(1924, "role '" + role + "' not granted or does not exist");
            Stmt q(db_, "SELECT PWHASH FROM \"ORA$ROLES\" WHERE NAME = ?1");
            q.Bind(1, role);
            // A null PWHASH marks a role without a password, and then whatever password was
            // supplied is not looked at. A missing and a wrong password raise the same error.
            if (q.Row() && !q.IsNull(0)) {
                if (!password || !VerifyPassword(q.Text(0), *password))
                    OraError(1979, "missing or invalid password for role '" + role + "'");
            }
            // Only the roles named in the statement are asked for a password; those that come with
            // them through grants are enabled along with them.
            closure(role);
        }
    }
    // An empty list arrives here with `enabled` empty, which is how SET ROLE NONE switches all
    // roles off.
    enabledRoles_ = enabled;
    LoadPrivileges();
    ++generation_;
    cache_.clear();
}

// Switches the role on the server connection first, since that can fail, and then reloads the
// catalogue under the new rights.
void SessionImpl::UseServerRole(const std::string& role, std::string_view password) {
    server_->UseRole(role, password);
    // Minus one is the value a new session starts with, so Refresh cannot take the remembered
    // version for the current one and skip the reload.
    catalogVersion_ = -1;
    Refresh();
}


// Offers the statement to the server's security functions and passes them a callback that splits
// the object's name into owner and name and tells its kind. The result is false when the statement
// is not a user, role or grant statement, and ExecDdl then treats it as ordinary DDL.
bool SessionImpl::ServerSecurity(const Statement& st) {
    // What a GRANT or REVOKE ON names: a table or view, a sequence, else a routine.
    return server_->RunSecurityStatement(st, [&](std::string& owner, std::string& name) {
        const sql::Name& n = st.object;
        if (n.parts.size() > 2) OraError(942, "table or view does not exist");
        std::tie(owner, name) = OwnerAndName(n, schema_);
        // A table is looked for before a sequence, the same order as for a grant on a database
        // file. A name that is neither is reported as a routine without being looked up here.
        if (FindTable(owner, name)) return ObjKind::Table;
        if (SequenceExists(owner, name)) return ObjKind::Sequence;
        return ObjKind::Routine;
    });
}

// On a database file each statement runs in one transaction of its own: the checks, the changes to
// the real tables, the catalogue rows and the new catalogue version are committed together or not
// at all. A case may therefore raise an error at any point without undoing its earlier steps.
void SessionImpl::ExecDdl(const Statement& st) {
    // DDL ends the open transaction, as in Oracle, and commits on its own.
    Commit();
    if (server_) {
        // Security statements are tried first; only what ServerSecurity declines goes to the
        // backend as DDL.
        if (!ServerSecurity(st)) server_->Ddl(st, schema_, users_);
        catalogVersion_ = -1;
        Refresh();
        return;
    }
    // IMMEDIATE takes the write lock before the checks, so no other connection can create or drop
    // something between a check and the write that relies on it. It stands outside the try because
    // a failed BEGIN leaves no transaction to roll back.
    Exec("BEGIN IMMEDIATE");
    try {
        switch (st.kind) {
            case Statement::CreateUser: {
                const std::string& n = st.objectName;
                // Users and roles share one set of names, since a grantee is stored by name alone.
                // PUBLIC is tested separately because IsUser does not report it.
                if (IsUser(db_, n) || IsRole(db_, n) || n == "PUBLIC")
                    OraError(1920,
                             "user name '" + n + "' conflicts with another user or role name");
                Stmt q(db_, "INSERT INTO \"ORA$USERS\"(NAME, PWHASH, NO_AUTH) VALUES (?1, ?2, ?3)");
                q.Bind(1, n);
                // A user without authentication is stored with a null hash and NO_AUTH 1, any
                // other with a hash and NO_AUTH 0.
                if (st.noAuthentication)
                    q.BindNull(2).Bind(3, int64_t{1});
                else
                    q.Bind(2, Hash(st.password)).Bind(3, int64_t{0});
                q.Run();
                break;
            }
            case Statement::AlterUser: {
                if (!IsUser(db_, st.objectName) || st.objectName == "SYS")
                    OraError(1918, "user '" + st.objectName + "' does not exist");
                // Setting a password also clears NO_AUTH, so a user created without authentication
                // becomes one with a password.
                Stmt q(db_, "UPDATE \"ORA$USERS\" SET PWHASH = ?2, NO_AUTH = 0 WHERE NAME = ?1");
                q.Bind(1, st.objectName).Bind(2, Hash(st.password)).Run();
                break;
            }
            case Statement::DropUser: {
                const std::string& n = st.objectName;
                if (!IsUser(db_, n) || n == "SYS")
                    OraError(1918, "user '" + n + "' does not exist");
                // The names are gathered before the first drop, because SQLite refuses to drop a
                // table while a read on the same connection is still open.
                std::vector<std::string> tables;
                {
                    // Compares the first characters of the name with the owner and a dot. For
                    // SCOTT that is six characters, "SCOTT.", which matches SCOTT.EMP but not
                    // SCOTTY.EMP. LIKE would not do, as an underscore in a user name would match
                    // any character.
                    Stmt q(
                        db_,
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, "
                        "length(?1) + 1) = ?1 || '.'");
                    q.Bind(1, n);
                    while (q.Row()) tables.push_back(q.Text(0));
                }
                bool hasSeq = Exists(db_, "SELECT 1 FROM \"ORA$SEQUENCES\" WHERE OWNER = ?1", n);
                // For this statement `unique` carries the CASCADE keyword. Without it a user who
                // still owns a table or a sequence is not dropped.
                if ((!tables.empty() || hasSeq) && !st.unique)
                    OraError(1922, "CASCADE must be specified to drop '" + n + "'");
                for (auto& t : tables) Exec("DROP TABLE " + IdQuote(t));
                // Each statement uses only ?1, so one loop can bind them all. Marks are found by
                // prefix because their names are store keys beginning with the owner, and object
                // privileges go both where the user owned the object and where the user received
                // the grant.
                for (const char* sqlText :
                     {"DELETE FROM \"ORA$SEQUENCES\" WHERE OWNER = ?1",
                      "DELETE FROM \"ORA$SEQ_MARKS\" WHERE substr(NAME, 1, length(?1) + 1) = "
                      "?1 || '.'",
                      "DELETE FROM \"ORA$CONSTRAINTS\" WHERE OWNER = ?1",
                      "DELETE FROM \"ORA$DEFAULTS\" WHERE OWNER = ?1",
                      "DELETE FROM \"ORA$OBJ_PRIVS\" WHERE OWNER = ?1 OR GRANTEE = ?1",
                      "DELETE FROM \"ORA$SYS_PRIVS\" WHERE GRANTEE = ?1",
                      "DELETE FROM \"ORA$ROLE_GRANTS\" WHERE GRANTEE = ?1",
                      "DELETE FROM \"ORA$USERS\" WHERE NAME = ?1"}) {
                    Stmt q(db_, sqlText);
                    q.Bind(1, n).Run();
                }
                break;
            }
            case Statement::CreateRole: {
                const std::string& n = st.objectName;
                if (IsUser(db_, n) || IsRole(db_, n) || n == "PUBLIC")
                    OraError(1921,
                             "role name '" + n + "' conflicts with another user or role name");
                Stmt q(db_, "INSERT INTO \"ORA$ROLES\"(NAME, PWHASH) VALUES (?1, ?2)");
                q.Bind(1, n);
                // The null stored for a role without a password is what EnableRoles later reads as
                // "no password needed".
                if (st.passwordGiven)
                    q.Bind(2, Hash(st.password));
                else
                    q.BindNull(2);
                q.Run();
                break;
            }
            case Statement::DropRole: {
                const std::string& n = st.objectName;
                if (!IsRole(db_, n)) OraError(1919, "role '" + n + "' does not exist");
                // Grants are removed in both directions: the role given to others, and roles given
                // to it. A role created later under the same name then starts with no grants left
                // from this one.
                for (const char* sqlText :
                     {"DELETE FROM \"ORA$ROLES\" WHERE NAME = ?1",
                      "DELETE FROM \"ORA$ROLE_GRANTS\" WHERE ROLE = ?1 OR GRANTEE = ?1",
                      "DELETE FROM \"ORA$SYS_PRIVS\" WHERE GRANTEE = ?1",
                      "DELETE FROM \"ORA$OBJ_PRIVS\" WHERE GRANTEE = ?1"}) {
                    Stmt q(db_, sqlText);
                    q.Bind(1, n).Run();
                }
                break;
            }
            case Statement::GrantSys:
            case Statement::RevokeSys: {
                for (auto& g : st.grantees) {
                    if (g != "PUBLIC" && !IsUser(db_, g) && !IsRole(db_, g))
                        OraError(1917, "user or role '" + g + "' does not exist");
                    for (auto& p : st.privileges) {
                        if (st.kind == Statement::GrantSys) {
                            // OR IGNORE lets a grant that is already held be repeated without an
                            // error.
                            Stmt q(db_,
                                   "INSERT OR IGNORE INTO \"ORA$SYS_PRIVS\"(GRANTEE, PRIV) VALUES "
                                   "(?1, ?2)");
                            q.Bind(1, g).Bind(2, p).Run();
                        } else {
                            Stmt q(
                                db_,
                                "DELETE FROM \"ORA$SYS_PRIVS\" WHERE GRANTEE = ?1 AND PRIV = ?2");
                            q.Bind(1, g).Bind(2, p).Run();
                            // sqlite3_changes counts the rows of the DELETE that has just run, so
                            // zero means there was nothing to revoke. The error rolls back the
                            // whole statement: revoking from A and B when B lacks the privilege
                            // leaves A's in place too.
                            if (!sqlite3_changes(db_))
                                OraError(1952, "system privileges not granted to '" + g + "'");
                        }
                    }
                }
                break;
            }
            case Statement::GrantRole:
            case Statement::RevokeRole: {
                // For these two statements `privileges` holds role names.
                for (auto& r : st.privileges) {
                    if (!IsRole(db_, r)) OraError(1919, "role '" + r + "' does not exist");
                    for (auto& g : st.grantees) {
                        if (g != "PUBLIC" && !IsUser(db_, g) && !IsRole(db_, g))
                            OraError(1917, "user or role '" + g + "' does not exist");
                        if (g == r) OraError(1934, "circular role grant detected");
                        if (st.kind == Statement::GrantRole) {
                            Stmt q(
                                db_,
                                "INSERT OR IGNORE INTO \"ORA$ROLE_GRANTS\"(GRANTEE, ROLE) VALUES "
                                "(?1, ?2)");
                            q.Bind(1, g).Bind(2, r).Run();
                        } else {
                            Stmt q(
                                db_,
                                "DELETE FROM \"ORA$ROLE_GRANTS\" WHERE GRANTEE = ?1 AND ROLE = ?2");
                            q.Bind(1, g).Bind(2, r).Run();
                            if (!sqlite3_changes(db_))
                                OraError(1951, "ROLE '" + r + "' not granted to '" + g + "'");
                        }
                    }
                }
                break;
            }
            case Statement::GrantObj:
            case Statement::RevokeObj: {
                std::string owner, object;
                std::vector<std::string> allowed;
                sql::Name n = st.object;
                // The number of parts steers the lookup. One or two parts may name a table, a
                // sequence or a routine; three parts skip the first two lookups and end in
                // ORA-04042 below; four or more stop here.
                if (n.parts.size() > 3) OraError(942, "table or view does not exist");
                if (n.parts.size() <= 2) std::tie(owner, object) = OwnerAndName(n, schema_);
                // The first kind that matches decides which privileges are allowed, and `allowed`
                // is also what the error messages further down use to tell the kinds apart.
                if (n.parts.size() <= 2 && FindTable(owner, object)) {
                    allowed = {"SELECT", "INSERT", "UPDATE", "DELETE"};
                } else if (n.parts.size() <= 2 && SequenceExists(owner, object)) {
                    allowed = {"SELECT"};
                } else {
                    // A package or a stand-alone routine: "OWNER.PKG" or "OWNER.PROC".
                    std::string full;
                    sql::Name probe = n;
                    // A bare name is taken to be in the current schema: with schema_ SCOTT, PKG
                    // becomes SCOTT.PKG. A name that already has an owner is left as written.
                    if (n.parts.size() == 1) probe.parts.insert(probe.parts.begin(), schema_);
                    if (probe.parts.size() != 2)
                        OraError(4042,
                                 "procedure, function, package, or package body does not exist");
                    owner = probe.parts[0];
                    object = probe.parts[1];
                    bool found = false;
                    {
                        sql::Name asRoutine = probe;
                        std::string fullName;
                        // Two lookups are needed because a package is an object one can grant on
                        // without being a routine itself: ResolveRoutine looks for a routine of
                        // that name, RoutineObjectExists accepts a package as well.
                        found = ResolveRoutine(asRoutine, &fullName) != nullptr ||
                                RoutineObjectExists(owner + "." + object);
                    }
                    if (!found) {
                        // Nothing by that name exists, so the wording follows what was asked for:
                        // EXECUTE suggests a routine was meant, any other privilege a table.
                        bool execute = std::find(st.privileges.begin(), st.privileges.end(),
                                                 "EXECUTE") != st.privileges.end();
                        if (execute)
                            OraError(
                                4042,
                                "procedure, function, package, or package body does not exist");
                        OraError(942, "table or view does not exist");
                    }
                    allowed = {"EXECUTE"};
                }
                std::vector<std::string> privs;
                for (auto& p : st.privileges) {
                    // ALL is stored as the single privileges it stands for, never as a word of its
                    // own. On a table it becomes SELECT, INSERT, UPDATE and DELETE; on a sequence
                    // just SELECT.
                    if (p == "ALL") {
                        privs.insert(privs.end(), allowed.begin(), allowed.end());
                        continue;
                    }
                    if (std::find(allowed.begin(), allowed.end(), p) == allowed.end()) {
                        // A single allowed privilege means a sequence if it is SELECT and a
                        // routine otherwise; a table has four and falls through to the last error.
                        if (allowed.size() == 1 && allowed[0] == "SELECT")
                            OraError(2205,
                                     "only SELECT and ALTER privileges are valid for sequences");
                        if (allowed.size() == 1)
                            OraError(2225,
                                     "only EXECUTE and DEBUG privileges are valid for procedures");
                        OraError(2224, "EXECUTE privilege not allowed for tables");
                    }
                    privs.push_back(p);
                }
                for (auto& g : st.grantees) {
                    if (g != "PUBLIC" && !IsUser(db_, g) && !IsRole(db_, g))
                        OraError(1917, "user or role '" + g + "' does not exist");
                    for (auto& p : privs) {
                        if (st.kind == Statement::GrantObj) {
                            Stmt q(
                                db_,
                                "INSERT OR IGNORE INTO \"ORA$OBJ_PRIVS\"(GRANTEE, OWNER, OBJECT, "
                                "PRIV) VALUES (?1, ?2, ?3, ?4)");
                            q.Bind(1, g).Bind(2, owner).Bind(3, object).Bind(4, p).Run();
                        } else {
                            Stmt q(
                                db_,
                                "DELETE FROM \"ORA$OBJ_PRIVS\" WHERE GRANTEE = ?1 AND OWNER = ?2 "
                                "AND OBJECT = ?3 AND PRIV = ?4");
                            q.Bind(1, g).Bind(2, owner).Bind(3, object).Bind(4, p).Run();
                            if (!sqlite3_changes(db_))
                                OraError(1927, "cannot REVOKE privileges you did not grant");
                        }
                    }
                }
                break;
            }
            case Statement::CreateTable: {
                auto [owner, name] = OwnerAndName(st.table, schema_);
                if (!IsUser(db_, owner) || owner == "SYS")
                    OraError(1918, "user '" + owner + "' does not exist");
                // Sequences are rows of the catalogue and not objects of the file, so
                // sqlite_master does not show them and they need a check of their own.
                if (SqliteObjectExists(db_, owner + "." + name) || SequenceExists(owner, name))
                    OraError(955, "name is already used by an existing object");
                const TableDefinition def = DefineTable(st);
                // A database file matches column names without regard to letter case, so
                // two columns Oracle keeps apart ("Col" and COL) cannot both live in one.
                for (size_t i = 0; i < def.columns.size(); ++i)
                    for (size_t j = 0; j < i; ++j)
                        if (strcasecmp(def.columns[i].meta.name.c_str(),
                                       def.columns[j].meta.name.c_str()) == 0)
                            OraError(957, "duplicate column name (" + def.columns[j].meta.name +
                                              " and " + def.columns[i].meta.name +
                                              " differ only in letter case, which a database "
                                              "file does not keep apart)");
                // Gathers what goes between the parentheses of CREATE TABLE, the columns first and
                // then the key constraints, as SQLite requires table constraints to follow the
                // columns.
                std::string body;
                for (auto& c : def.columns)
                    body += (body.empty() ? "" : ", ") + IdQuote(c.meta.name) + " " +
                            DeclaredType(c.meta) + (c.notNull ? " NOT NULL" : "") +
                            (c.defaultSql.empty() ? "" : " DEFAULT " + c.defaultSql);
                int64_t seqNo = 0;
                {
                    Stmt q(db_, "SELECT count(*) FROM \"ORA$CONSTRAINTS\"");
                    if (q.Row()) seqNo = q.Int(0);
                }
                for (auto& k : def.constraints) {
                    std::string cols;
                    for (auto& col : k.columns) cols += (cols.empty() ? "" : ", ") + IdQuote(col);
                    // The constraint's name is not written into the table's SQL; it is kept in
                    // ORA$CONSTRAINTS together with the columns.
                    body += std::string(", ") +
                            (k.kind == "PRIMARY" ? "PRIMARY KEY (" : "UNIQUE (") + cols + ")";
                    std::string cname = k.name;
                    if (cname.empty()) {
                        char buf[32];
                        // An unnamed constraint gets a number padded to seven digits: 5 gives
                        // SYS_C0000005.
                        snprintf(buf, sizeof buf, "SYS_C%07lld", static_cast<long long>(++seqNo));
                        cname = buf;
                    }
                    if (Exists(db_,
                               "SELECT 1 FROM \"ORA$CONSTRAINTS\" WHERE OWNER = ?1 AND NAME = ?2",
                               owner, cname))
                        OraError(2264, "name already used by an existing constraint");
                    // The catalogue keeps the column names bare and joined by commas, "A,B", while
                    // the SQL needs them quoted.
                    std::string plain;
                    for (auto& col : k.columns) plain += (plain.empty() ? "" : ",") + col;
                    Stmt q(
                        db_,
                        "INSERT INTO \"ORA$CONSTRAINTS\"(OWNER, NAME, TABLE_NAME, KIND, COLUMNS) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)");
                    q.Bind(1, owner)
                        .Bind(2, cname)
                        .Bind(3, name)
                        .Bind(4, k.kind)
                        .Bind(5, plain)
                        .Run();
                }
                Exec("CREATE TABLE " + IdQuote(owner + "." + name) + " (" + body + ")");
                // These defaults are recorded in ORA$DEFAULTS, by column.
                for (auto& [col, pseudo] : def.pseudoDefaults) {
                    Stmt q(db_,
                           "INSERT INTO \"ORA$DEFAULTS\"(OWNER, TABLE_NAME, COLUMN_NAME, PSEUDO) "
                           "VALUES (?1, ?2, ?3, ?4)");
                    q.Bind(1, owner).Bind(2, name).Bind(3, col).Bind(4, pseudo).Run();
                }
                break;
            }
            case Statement::AlterTableAdd: {
                auto [owner, name] = OwnerAndName(st.table, schema_);
                const TableMeta* t = FindTable(owner, name);
                if (!t) OraError(942, "table or view does not exist");
                // SQLite adds one column per ALTER TABLE, so a list becomes several statements.
                // They share the transaction: if the second fails, the first column disappears
                // again.
                for (auto& c : st.columnDefs) {
                    if (t->Find(c.name))
                        OraError(1430, "column being added already exists in table");
                    // The exact match above gives Oracle's plain message; this loop catches names
                    // that differ only in case, which SQLite would refuse, and says why.
                    for (const ColumnMeta& old : t->columns)
                        if (strcasecmp(old.name.c_str(), c.name.c_str()) == 0)
                            OraError(1430, "column being added already exists in table (" +
                                               old.name + " and " + c.name +
                                               " differ only in letter case, which a database "
                                               "file does not keep apart)");
                    const ColumnMeta m = ColumnOf(c);
                    const std::string constant = AddedColumnDefault(c);
                    // With no constant default the clause is left out, and rows already in the
                    // table read NULL in the new column.
                    const std::string def = constant.empty() ? "" : " DEFAULT " + constant;
                    Exec("ALTER TABLE " + IdQuote(owner + "." + name) + " ADD COLUMN " +
                         IdQuote(c.name) + " " + DeclaredType(m) + def);
                }
                break;
            }
            case Statement::DropTable: {
                auto [owner, name] = OwnerAndName(st.table, schema_);
                if (!FindTable(owner, name)) OraError(942, "table or view does not exist");
                Exec("DROP TABLE " + IdQuote(owner + "." + name));
                // SQLite drops a table's indexes with it, but these catalogue rows are the
                // engine's own. Grants left behind would apply to the next table created under the
                // same name.
                for (const char* sqlText :
                     {"DELETE FROM \"ORA$CONSTRAINTS\" WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                      "DELETE FROM \"ORA$DEFAULTS\" WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                      "DELETE FROM \"ORA$OBJ_PRIVS\" WHERE OWNER = ?1 AND OBJECT = ?2"}) {
                    Stmt q(db_, sqlText);
                    q.Bind(1, owner).Bind(2, name).Run();
                }
                break;
            }
            case Statement::CreateIndex: {
                auto [towner, tname] = OwnerAndName(st.table, schema_);
                const TableMeta* t = FindTable(towner, tname);
                if (!t) OraError(942, "table or view does not exist");
                sql::Name in;
                // An index name written without an owner goes to the owner of the table, not to
                // the current schema. DROP INDEX has no table to go by and falls back on schema_.
                auto [iowner, iname] = IndexOwnerAndName(st.objectName, towner);
                if (SqliteObjectExists(db_, iowner + "." + iname))
                    OraError(955, "name is already used by an existing object");
                std::string cols, plain;
                for (auto& c : st.columns) {
                    if (!t->Find(c)) OraError(904, "\"" + c + "\": invalid identifier");
                    cols += (cols.empty() ? "" : ", ") + IdQuote(c);
                    plain += (plain.empty() ? "" : ",") + c;
                }
                Exec(std::string("CREATE ") + (st.unique ? "UNIQUE " : "") + "INDEX " +
                     IdQuote(iowner + "." + iname) + " ON " + IdQuote(towner + "." + tname) + " (" +
                     cols + ")");
                // Only a unique index is recorded among the constraints, with its columns and the
                // kind INDEX, which sets it apart from declared keys.
                if (st.unique) {
                    Stmt q(
                        db_,
                        "INSERT OR REPLACE INTO \"ORA$CONSTRAINTS\"(OWNER, NAME, TABLE_NAME, KIND, "
                        "COLUMNS) VALUES (?1, ?2, ?3, 'INDEX', ?4)");
                    q.Bind(1, iowner).Bind(2, iname).Bind(3, tname).Bind(4, plain).Run();
                }
                break;
            }
            case Statement::DropIndex: {
                auto [iowner, iname] = IndexOwnerAndName(st.objectName, schema_);
                // The type is part of the test so that the name of a table is not accepted as an
                // index.
                if (!Exists(db_, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1",
                            iowner + "." + iname))
                    OraError(1418, "specified index does not exist");
                Exec("DROP INDEX " + IdQuote(iowner + "." + iname));
                // Limited to the kind INDEX so that a declared constraint with the same name keeps
                // its row. For an index that is not unique there is no row and nothing is deleted.
                Stmt q(db_,
                       "DELETE FROM \"ORA$CONSTRAINTS\" WHERE OWNER = ?1 AND NAME = ?2 AND KIND = "
                       "'INDEX'");
                q.Bind(1, iowner).Bind(2, iname).Run();
                break;
            }
            case Statement::CreateSequence: {
                auto [owner, name] = OwnerAndName(st.table, schema_);
                if (!IsUser(db_, owner) || owner == "SYS")
                    OraError(1918, "user '" + owner + "' does not exist");
                if (SqliteObjectExists(db_, owner + "." + name) || SequenceExists(owner, name))
                    OraError(955, "name is already used by an existing object");
                // A key of its own in the store: a sequence created again under an old
                // name starts afresh, whatever sessions still hold of the old one.
                if (sodium_init() < 0) OraError(600, "internal error: random source unavailable");
                unsigned char raw[8];
                randombytes_buf(raw, sizeof raw);
                // Eight bytes make sixteen hex digits, and sodium_bin2hex adds a terminating zero,
                // hence seventeen. The key then looks like SCOTT.S1# followed by the sixteen
                // digits.
                char hex[17];
                sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
                Stmt q(db_,
                       "INSERT INTO \"ORA$SEQUENCES\"(OWNER, NAME, START_WITH, INCREMENT_BY, "
                       "CACHE_SIZE, SEQ_KEY) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
                q.Bind(1, owner).Bind(2, name).Bind(3, st.startWith).Bind(4, st.incrementBy);
                q.Bind(5, st.cacheSize).Bind(6, owner + "." + name + "#" + hex).Run();
                break;
            }
            case Statement::DropSequence: {
                auto [owner, name] = OwnerAndName(st.table, schema_);
                if (!SequenceExists(owner, name)) OraError(2289, "sequence does not exist");
                Stmt q(db_, "DELETE FROM \"ORA$SEQUENCES\" WHERE OWNER = ?1 AND NAME = ?2");
                q.Bind(1, owner).Bind(2, name).Run();
                Stmt p(db_, "DELETE FROM \"ORA$OBJ_PRIVS\" WHERE OWNER = ?1 AND OBJECT = ?2");
                p.Bind(1, owner).Bind(2, name).Run();
                Stmt m(db_, "DELETE FROM \"ORA$SEQ_MARKS\" WHERE NAME = ?1");
                // Marks are filed under the store key, which is not the sequence's plain name. The
                // key can still be found although the catalogue row is gone, because sequenceDefs_
                // is this session's copy and this case leaves it alone. Without an entry there,
                // the plain name is used.
                auto def = sequenceDefs_.find(owner + "." + name);
                m.Bind(1, def != sequenceDefs_.end() ? def->second.key : owner + "." + name).Run();
                break;
            }
            default:
                OraError(900, "invalid SQL statement");
        }
        // Raised inside the transaction, so other sessions see the new version together with the
        // change it announces, and a rollback takes back both.
        BumpCatalogVersion();
        Exec("COMMIT");
    } catch (...) {
        // Called directly with its result ignored, so that a failing rollback cannot replace the
        // error being passed on. It also closes the transaction when COMMIT itself was what
        // failed.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Brings this session's own copy of the catalogue up to date after the commit, so the next
    // statement can already use what was created.
    Refresh();
}


}  // namespace oracle
