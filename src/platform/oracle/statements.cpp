// Statements that are not queries or DML: DDL and user management (administrative
// sessions only), GRANT/REVOKE, SET ROLE, ALTER SESSION, COMMIT/ROLLBACK, and PL/SQL
// anonymous blocks with the calls of registered routines.
#include <sodium.h>

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "platform/oracle/engine_internal.h"
#include "platform/oracle/pg_backend.h"

namespace oracle {

using sql::PlStmt;
using sql::Statement;

namespace {

// Maps byte by byte, so it is meant for identifiers and parameter names, not for text in general.
// The cast to unsigned char is needed because std::toupper is undefined for a negative char, and
// bytes above 127 are negative where char is signed.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string IdQuote(const std::string& s) {
    return QuoteIdentifier(s);
}

// A string as an SQL literal, with inner quotes doubled: O'Neil becomes 'O''Neil'. Defaults need
// this because they are written into the text of CREATE TABLE and ALTER TABLE, where a bound
// parameter cannot stand.
std::string SqlQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

// The result of crypto_pwhash_str is a printable string that carries its own random salt and cost
// settings, so hashing one password twice gives two different strings. A stored hash can therefore
// only be checked through a verifying function, as EnableRoles does, never by comparing strings.
// Calling sodium_init again is harmless: it returns 1 once the library is set up, and only a
// negative result is a failure.
std::string Hash(const std::string& pw) {
    if (sodium_init() < 0) OraError(600, "internal error: password library unavailable");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.c_str(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        OraError(4030, "out of process memory when trying to hash a password");
    return out;
}

// Tells whether the query yields at least one row; the selected value is ignored. An empty b or c
// is not bound at all, and SQLite reads an unbound parameter as NULL, so a comparison with it in
// the query matches no row.
bool Exists(sqlite3* db, const std::string& sql, const std::string& a, const std::string& b = "",
            const std::string& c = "") {
    Stmt q(db, sql);
    q.Bind(1, a);
    if (!b.empty()) q.Bind(2, b);
    if (!c.empty()) q.Bind(3, c);
    return q.Row();
}

// The name PUBLIC is never reported as a user, even if the table has a row for it. Callers that
// accept PUBLIC as a grantee, or must refuse it as a new name, therefore test for it separately.
bool IsUser(sqlite3* db, const std::string& n) {
    return Exists(db, "SELECT 1 FROM \"ORA$USERS\" WHERE NAME = ?1 AND NAME NOT IN ('PUBLIC')", n);
}
bool IsRole(sqlite3* db, const std::string& n) {
    return Exists(db, "SELECT 1 FROM \"ORA$ROLES\" WHERE NAME = ?1", n);
}
// Looks through tables and indexes alike, because SQLite keeps both in one name space. NOCASE
// matches SQLite's own handling of names: "APP.Item" would clash with "APP.ITEM" when created, so
// it has to count as taken here.
bool SqliteObjectExists(sqlite3* db, const std::string& n) {
    return Exists(db, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", n);
}

}  // namespace

// Splits a written name into owner and object: T gives {schema, T} and APP.T gives {APP, T}. Any
// other number of parts raises ORA-00903, so callers that want another error for longer names must
// check the length first.
std::pair<std::string, std::string> OwnerAndName(const sql::Name& n, const std::string& schema) {
    if (n.parts.size() == 1) return {schema, n.parts[0]};
    if (n.parts.size() == 2) return {n.parts[0], n.parts[1]};
    OraError(903, "invalid table name");
}

// Index names arrive as one string instead of a list of parts, so they are split at the first dot.
// The caller picks the default owner, and CREATE INDEX and DROP INDEX pick different ones.
std::pair<std::string, std::string> IndexOwnerAndName(const std::string& written,
                                                      const std::string& defaultOwner) {
    const size_t dot = written.find('.');
    if (dot == std::string::npos) return {defaultOwner, written};
    return {written.substr(0, dot), written.substr(dot + 1)};
}

ColumnMeta ColumnOf(const sql::ColumnDef& c) {
    ColumnMeta m;
    m.name = c.name;
    m.type = c.type;
    m.precision = c.precision;
    m.scale = c.scale;
    m.size = c.size;
    return m;
}

// The default as SQL text for ADD COLUMN, or an empty string when the column gets no DEFAULT
// clause, which covers both a missing default and an explicit NULL. It accepts less than
// DefineTable does: only a plain literal or NULL. SQLite has to give rows that already exist the
// value without rewriting them, so it wants a constant there.
std::string AddedColumnDefault(const sql::ColumnDef& c) {
    if (!c.defaultExpr) return "";
    const sql::Expr& d = *c.defaultExpr;
    if (d.kind == sql::Expr::Literal) return d.isString ? SqlQuote(d.text) : d.text;
    if (d.kind != sql::Expr::Null)
        OraError(900, "invalid SQL statement: default of an added column must be a constant");
    return "";
}

// Turns a parsed CREATE TABLE into columns and one flat list of constraints. PRIMARY KEY and
// UNIQUE written on a column become unnamed one-column constraints, so the checks below treat both
// spellings alike: ID NUMBER PRIMARY KEY, CODE VARCHAR2(4) UNIQUE gives {PRIMARY, ID} and {UNIQUE,
// CODE}.
TableDefinition DefineTable(const Statement& st) {
    TableDefinition out;
    std::vector<std::string> colNames;
    std::vector<sql::ConstraintDef>& cons = out.constraints;
    // cons refers to the result's own list, so the table-level constraints come first and those
    // written on columns are appended after them. CreateTable numbers the unnamed ones in this
    // order.
    cons = st.constraints;
    for (auto& c : st.columnDefs) {
        // Names are compared exactly here, so "Col" and COL both pass. The database file cannot
        // hold both, and CreateTable adds the check for that case itself.
        if (std::find(colNames.begin(), colNames.end(), c.name) != colNames.end())
            OraError(957, "duplicate column name");
        colNames.push_back(c.name);
        if (c.primaryKey) cons.push_back({"", "PRIMARY", {c.name}});
        if (c.unique) cons.push_back({"", "UNIQUE", {c.name}});
    }
    int pkCount = 0;
    std::set<std::string> pkCols;
    // This loop must wait until the column names are collected, since a constraint may name any
    // column of the table. It also gathers the primary key's columns, which are needed for the NOT
    // NULL rule further down.
    for (auto& k : cons) {
        if (k.kind == "PRIMARY") {
            ++pkCount;
            pkCols.insert(k.columns.begin(), k.columns.end());
        }
        for (auto& col : k.columns)
            if (std::find(colNames.begin(), colNames.end(), col) == colNames.end())
                OraError(904, "\"" + col + "\": invalid identifier");
    }
    if (pkCount > 1) OraError(2260, "table can have only one primary key");
    for (auto& c : st.columnDefs) {
        TableDefinition::Column col;
        col.meta = ColumnOf(c);
        // Stays empty when the column has no constant default. SYSDATE and USER also leave it
        // empty: they go to pseudoDefaults instead, which CreateTable stores in ORA$DEFAULTS,
        // because their value is not fixed when the table is made.
        std::string& def = col.defaultSql;
        if (c.defaultExpr) {
            const sql::Expr& d = *c.defaultExpr;
            // A negative number is not a literal in the parsed tree but a unary minus over one, so
            // -5 needs the branch of its own below. Strings are quoted again because the parsed
            // text no longer carries its quotes.
            if (d.kind == sql::Expr::Literal && !d.isString)
                def = d.text;
            else if (d.kind == sql::Expr::Unary && d.op == "-" &&
                     d.args[0]->kind == sql::Expr::Literal && !d.args[0]->isString)
                def = "-" + d.args[0]->text;
            else if (d.kind == sql::Expr::Literal)
                def = SqlQuote(d.text);
            else if (d.kind == sql::Expr::Null)
                def = "";
            else if (d.kind == sql::Expr::Ident && d.name.parts.size() == 1 &&
                     (d.name.parts[0] == "SYSDATE" || d.name.parts[0] == "USER"))
                out.pseudoDefaults.emplace_back(c.name, d.name.parts[0]);
            else
                OraError(900, "invalid SQL statement: default of column " + c.name +
                                  " must be a constant, SYSDATE or USER");
        }
        // Primary key columns are marked NOT NULL explicitly because SQLite, unlike Oracle, lets
        // NULL into the primary key of an ordinary table unless the column forbids it.
        col.notNull = c.notNull || pkCols.count(c.name);
        out.columns.push_back(std::move(col));
    }
    return out;
}

// ---------------------------------------------------------------------------------------

int64_t SessionImpl::ExecuteOther(Translation& t, const std::vector<sys::Variant>& params) {
    const Statement& st = *t.ast;
    // Statements open to an ordinary session return from inside this switch. Whatever is left
    // falls through to the administrator check and then to ExecDdl, so a newly added statement
    // kind needs an administrative session until it gets a case here.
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
        case Statement::AlterSession: {
            // For ALTER SESSION the parsed statement reuses general fields: objectName holds the
            // option's name and password holds the format mask, not a password.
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
            // Assigned only after the probe query has accepted the mask, so a rejected one leaves
            // the session on its former format.
            nlsDateFormat = st.password;
            // The server's functions read the format from the session's setting.
            if (pg_) pg_->SetSessionSetting("ora.nls_date_format", st.password);
            return 0;
        }
        default:
            break;
    }
    if (!admin_) OraError(1031, "insufficient privileges");
    ExecDdl(st);
    return 0;
}

// Handles the three written forms. ALL is settled here; NONE and a list of names both go to
// EnableRoles, where NONE is simply an empty list that switches the enabled roles off.
void SessionImpl::SetRole(const Statement& st) {
    if (admin_) return;  // an administrative session holds every privilege already
    if (pg_ && st.roleAll) return PgUseRole("", {});
    if (st.roleAll) {
        enabledRoles_ = GrantedRoles(user_, false);
        LoadPrivileges();
        // The privileges have just changed, so cache_ is emptied and generation_ moves on in the
        // same step. EnableRoles does the same after its own change; the two places have to stay
        // alike.
        ++generation_;
        cache_.clear();
        return;
    }
    // A password that was not written is nullopt, which differs from a written but empty one,
    // hence the separate rolePasswordGiven flag at the same index as the role. The views point
    // into st.roles, so the statement must outlive the call.
    std::vector<std::pair<std::string, std::optional<std::string_view>>> roles;
    if (!st.roleNone)
        for (size_t i = 0; i < st.roles.size(); ++i)
            roles.emplace_back(st.roles[i].first,
                               st.rolePasswordGiven[i]
                                   ? std::optional<std::string_view>(st.roles[i].second)
                                   : std::nullopt);
    EnableRoles(roles);
}

// The form for callers in C++: the name is upper-cased as an unquoted SQL name would be, and the
// password is always passed on. Like SET ROLE with one name, it replaces the enabled set instead
// of adding to it.
void SessionImpl::SetRole(const std::string& role, std::string_view password) {
    if (admin_) return;
    EnableRoles({{Upper(role), password}});
}

// Makes the given roles, and nothing but them, the enabled ones. In both branches the checks come
// before the change, so a role that is not granted or a wrong password leaves the session with the
// roles it had.
void SessionImpl::EnableRoles(
    const std::vector<std::pair<std::string, std::optional<std::string_view>>>& roles) {
    if (pg_) {
        // Roles without a password are the user's at all times on a server; a password
        // role (at most one) is enabled by running the statements on its connection.
        std::string role;
        std::string_view password;
        if (!roles.empty()) {
            const PgPrivileges held = pg_->UserPrivileges();
            for (const auto& [r, pw] : roles) {
                // A role held without a password needs no action and is skipped. With A held
                // plainly and B behind a password, SET ROLE A, B IDENTIFIED BY ... therefore ends
                // in UseRole for B alone; with A alone, role stays empty.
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
        return PgUseRole(role, password);
    }
    // Built up in a local set and assigned at the end, so that an error raised half way through
    // the list does not leave enabledRoles_ partly changed.
    std::set<std::string> enabled;
    // Adds a role and whatever roles are granted to it, directly or through others, using a list
    // of names still to visit. A role already in the set is not expanded again, which saves
    // repeated work and also ends the walk when grants form a circle: with A granted to B and B to
    // A, the second visit to A stops.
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
        std::set<std::string> granted = GrantedRoles(user_, true);
        for (const auto& [role, password] : roles) {
            if (!granted.count(role))
                OraError(1924, "role '" + role + "' not granted or does not exist");
            // A NULL hash marks a role created without a password. It is enabled without looking
            // at the password argument, even if one was given.
            Stmt q(db_, "SELECT PWHASH FROM \"ORA$ROLES\" WHERE NAME = ?1");
            q.Bind(1, role);
            if (q.Row() && !q.IsNull(0)) {
                if (!password || !VerifyPassword(q.Text(0), *password))
                    OraError(1979, "missing or invalid password for role '" + role + "'");
            }
            closure(role);
        }
    }
    enabledRoles_ = enabled;
    LoadPrivileges();
    ++generation_;
    cache_.clear();
}

// The remembered catalogue version is discarded before Refresh(), because what the session may see
// depends on the role its connection now runs under, even though no DDL has taken place.
void SessionImpl::PgUseRole(const std::string& role, std::string_view password) {
    pg_->UseRole(role, password);
    catalogVersion_ = -1;
    Refresh();
}

// Runs user, role and privilege statements on the server. The result tells ExecDdl whether the
// statement was one of these: false means nothing was done and the statement goes to pg_->Ddl
// instead. A new kind must be added to both switches, or the first one turns it away.
bool SessionImpl::PgSecurity(const Statement& st) {
    const std::string& db = pg_->database();
    // What a GRANT or REVOKE ON names: a table or view, a sequence, else a routine.
    auto object = [&](std::string& owner, std::string& name) {
        // Fills in owner and name and returns the kind. The order of the tests decides the answer,
        // and a name that is neither a table nor a sequence is taken for a routine without
        // checking here that it exists.
        const sql::Name& n = st.object;
        if (n.parts.size() > 2) OraError(942, "table or view does not exist");
        std::tie(owner, name) = OwnerAndName(n, schema_);
        if (FindTable(owner, name)) return PgObjectKind::Table;
        if (SequenceExists(owner, name)) return PgObjectKind::Sequence;
        return PgObjectKind::Routine;
    };
    switch (st.kind) {
        case Statement::CreateUser:
        case Statement::AlterUser:
        case Statement::DropUser:
        case Statement::CreateRole:
        case Statement::DropRole:
        case Statement::GrantSys:
        case Statement::RevokeSys:
        case Statement::GrantRole:
        case Statement::RevokeRole:
        case Statement::GrantObj:
        case Statement::RevokeObj:
            break;
        default:
            return false;
    }
    pg_->Security([&](PGconn* c) {
        switch (st.kind) {
            case Statement::CreateUser:
                PgCreateUser(c, db, st.objectName,
                             st.noAuthentication ? std::nullopt
                                                 : std::optional<std::string_view>(st.password));
                break;
            case Statement::AlterUser:
                PgAlterUserPassword(c, db, st.objectName, st.password);
                break;
            case Statement::DropUser:
                PgDropUser(c, db, st.objectName, st.unique);
                break;
            case Statement::CreateRole:
                PgCreateRole(
                    c, db, st.objectName,
                    st.passwordGiven ? std::optional<std::string_view>(st.password) : std::nullopt);
                break;
            case Statement::DropRole:
                PgDropRole(c, db, st.objectName);
                break;
            case Statement::GrantSys:
            case Statement::RevokeSys:
                for (auto& g : st.grantees)
                    for (auto& p : st.privileges)
                        (st.kind == Statement::GrantSys ? PgGrantSystemPrivilege
                                                        : PgRevokeSystemPrivilege)(c, db, p, g);
                break;
            case Statement::GrantRole:
            case Statement::RevokeRole:
                // For role grants the parsed statement keeps the role names in privileges. GRANT
                // R1, R2 TO A, B runs four grants, one for each pair.
                for (auto& r : st.privileges)
                    for (auto& g : st.grantees)
                        (st.kind == Statement::GrantRole ? PgGrantRole : PgRevokeRole)(c, db, r, g);
                break;
            case Statement::GrantObj:
            case Statement::RevokeObj: {
                std::string owner, name;
                const PgObjectKind kind = object(owner, name);
                for (auto& g : st.grantees)
                    (st.kind == Statement::GrantObj
                         ? PgGrantObjectPrivileges
                         : PgRevokeObjectPrivileges)(c, db, kind, owner, name, st.privileges, g);
                break;
            }
            default:
                break;
        }
    });
    return true;
}

// On a database file the checks, the change, the engine's ORA$ tables and the version bump share
// one transaction, so a statement takes effect whole or not at all. Work open before the DDL is
// committed first and stays committed even when the DDL then fails.
void SessionImpl::ExecDdl(const Statement& st) {
    // DDL ends the open transaction, as in Oracle, and commits on its own.
    Commit();
    if (pg_) {
        if (!PgSecurity(st)) pg_->Ddl(st, schema_, users_);
        catalogVersion_ = -1;
        Refresh();
        return;
    }
    // IMMEDIATE takes the write lock at once. The existence checks below thus stay true until the
    // writes that rely on them, because no other connection can write in between.
    Exec("BEGIN IMMEDIATE");
    try {
        switch (st.kind) {
            case Statement::CreateUser: {
                const std::string& n = st.objectName;
                // Users and roles share one set of names, because grants store just a grantee's
                // name and could not tell the two apart. PUBLIC needs its own test since IsUser
                // leaves it out.
                if (IsUser(db_, n) || IsRole(db_, n) || n == "PUBLIC")
                    OraError(1920,
                             "user name '" + n + "' conflicts with another user or role name");
                Stmt q(db_, "INSERT INTO \"ORA$USERS\"(NAME, PWHASH, NO_AUTH) VALUES (?1, ?2, ?3)");
                q.Bind(1, n);
                // A user without authentication has NO_AUTH = 1 and a NULL hash. The two columns
                // are written together, here and in ALTER USER, so that they do not contradict
                // each other.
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
                std::vector<std::string> tables;
                {
                    // The inner scope ends this query before the tables are dropped, since SQLite
                    // refuses to drop a table while a statement is still reading. The prefix is
                    // compared with substr, not LIKE, because "_" in a user name would be a
                    // wildcard: for AB the first three characters must be "AB.", which leaves
                    // ABC.T alone.
                    Stmt q(
                        db_,
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, "
                        "length(?1) + 1) = ?1 || '.'");
                    q.Bind(1, n);
                    while (q.Row()) tables.push_back(q.Text(0));
                }
                bool hasSeq = Exists(db_, "SELECT 1 FROM \"ORA$SEQUENCES\" WHERE OWNER = ?1", n);
                // For DROP USER the parsed statement carries CASCADE in st.unique. Without it, a
                // user who still owns a table or a sequence is not dropped.
                if ((!tables.empty() || hasSeq) && !st.unique)
                    OraError(1922, "CASCADE must be specified to drop '" + n + "'");
                for (auto& t : tables) Exec("DROP TABLE " + IdQuote(t));
                // Each text is bound once, although some use ?1 several times. ORA$SEQ_MARKS has
                // no owner column to match; its names begin with "OWNER.", so the same prefix
                // comparison as for the tables finds them. SQLite has already removed the indexes
                // along with their tables.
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
                // The NULL hash is how EnableRoles recognises a role that asks for no password, so
                // an absent password must not be stored as the hash of an empty one.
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
                // A role stands on both sides of ORA$ROLE_GRANTS: granted to others and receiving
                // roles itself. Both kinds of row go, otherwise a role created later under the
                // same name would take over the old grants.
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
                            Stmt q(db_,
                                   "INSERT OR IGNORE INTO \"ORA$SYS_PRIVS\"(GRANTEE, PRIV) VALUES "
                                   "(?1, ?2)");
                            q.Bind(1, g).Bind(2, p).Run();
                        } else {
                            Stmt q(
                                db_,
                                "DELETE FROM \"ORA$SYS_PRIVS\" WHERE GRANTEE = ?1 AND PRIV = ?2");
                            q.Bind(1, g).Bind(2, p).Run();
                            // sqlite3_changes gives the rows touched by the DELETE just run, so
                            // zero means there was no such grant. The error rolls back the whole
                            // statement, including revokes already done for earlier grantees.
                            if (!sqlite3_changes(db_))
                                OraError(1952, "system privileges not granted to '" + g + "'");
                        }
                    }
                }
                break;
            }
            case Statement::GrantRole:
            case Statement::RevokeRole: {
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
                // The privileges that suit the kind of object found. The list serves twice: ALL is
                // expanded to it, and any other privilege must be in it. The object is looked for
                // as a table, then a sequence, then a routine or package, and the first match
                // decides.
                std::vector<std::string> allowed;
                sql::Name n = st.object;
                if (n.parts.size() > 3) OraError(942, "table or view does not exist");
                if (n.parts.size() <= 2) std::tie(owner, object) = OwnerAndName(n, schema_);
                if (n.parts.size() <= 2 && FindTable(owner, object)) {
                    allowed = {"SELECT", "INSERT", "UPDATE", "DELETE"};
                } else if (n.parts.size() <= 2 && SequenceExists(owner, object)) {
                    allowed = {"SELECT"};
                } else {
                    // A package or a stand-alone routine: "OWNER.PKG" or "OWNER.PROC".
                    std::string full;
                    sql::Name probe = n;
                    // Routines are looked up by a full name, so a single part gets the session's
                    // schema in front: PROC in schema APP becomes APP.PROC. A three-part name also
                    // arrives in this branch and is refused just below, as privileges are granted
                    // on a package and not on one of its members.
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
                        found = ResolveRoutine(asRoutine, &fullName) != nullptr ||
                                RoutineObjectExists(owner + "." + object);
                    }
                    if (!found) {
                        // Nothing was found under the name, so the privilege decides which error
                        // fits: someone granting EXECUTE meant a procedure or package, and with
                        // any other privilege a table or view.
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
                    if (p == "ALL") {
                        privs.insert(privs.end(), allowed.begin(), allowed.end());
                        continue;
                    }
                    if (std::find(allowed.begin(), allowed.end(), p) == allowed.end()) {
                        // The kind of object is read back from the list: a single SELECT means a
                        // sequence, another single entry a routine, and more than one a table.
                        // Adding a privilege to the sequence or routine list above would therefore
                        // change which error is raised here.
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
                // Each grantee is checked just before its own rows are written, so an unknown name
                // late in the list raises after earlier ones were handled; the rollback takes
                // those back.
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
                // Tables, indexes and sequences share one set of names within a schema. Sequences
                // are rows of ORA$SEQUENCES and do not show up in sqlite_master, hence the second
                // test. CreateSequence makes the same pair of checks.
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
                std::string body;
                for (auto& c : def.columns)
                    body += (body.empty() ? "" : ", ") + IdQuote(c.meta.name) + " " +
                            DeclaredType(c.meta) + (c.notNull ? " NOT NULL" : "") +
                            (c.defaultSql.empty() ? "" : " DEFAULT " + c.defaultSql);
                // Unnamed constraints are numbered on from the count of recorded ones, raised by
                // one for each: with 12 rows present the first becomes SYS_C0000013 and the next
                // SYS_C0000014.
                int64_t seqNo = 0;
                {
                    Stmt q(db_, "SELECT count(*) FROM \"ORA$CONSTRAINTS\"");
                    if (q.Row()) seqNo = q.Int(0);
                }
                for (auto& k : def.constraints) {
                    std::string cols;
                    for (auto& col : k.columns) cols += (cols.empty() ? "" : ", ") + IdQuote(col);
                    body += std::string(", ") +
                            (k.kind == "PRIMARY" ? "PRIMARY KEY (" : "UNIQUE (") + cols + ")";
                    // The name is not part of the CREATE TABLE text; ORA$CONSTRAINTS is where it
                    // is kept, together with the table and columns it belongs to.
                    std::string cname = k.name;
                    if (cname.empty()) {
                        char buf[32];
                        snprintf(buf, sizeof buf, "SYS_C%07lld", static_cast<long long>(++seqNo));
                        cname = buf;
                    }
                    if (Exists(db_,
                               "SELECT 1 FROM \"ORA$CONSTRAINTS\" WHERE OWNER = ?1 AND NAME = ?2",
                               owner, cname))
                        OraError(2264, "name already used by an existing constraint");
                    // The column list as stored in the catalogue, such as ID,CODE, without quotes
                    // or blanks. It differs from cols above, which is SQL text with quoted names.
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
                // The constraint rows are already written at this point. If SQLite rejects the
                // table, the exception reaches the rollback below and the rows vanish with it.
                Exec("CREATE TABLE " + IdQuote(owner + "." + name) + " (" + body + ")");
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
                // SQLite adds one column per ALTER TABLE, so several columns become several
                // statements. They share the transaction: an error on the third column also
                // removes the first two. t describes the table as it was before this statement.
                for (auto& c : st.columnDefs) {
                    if (t->Find(c.name))
                        OraError(1430, "column being added already exists in table");
                    for (const ColumnMeta& old : t->columns)
                        if (strcasecmp(old.name.c_str(), c.name.c_str()) == 0)
                            OraError(1430, "column being added already exists in table (" +
                                               old.name + " and " + c.name +
                                               " differ only in letter case, which a database "
                                               "file does not keep apart)");
                    const ColumnMeta m = ColumnOf(c);
                    const std::string constant = AddedColumnDefault(c);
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
                // These rows refer to the table by owner and name only. Left behind, they would
                // attach themselves to the next table created under that name, including the old
                // grants. SQLite drops the table's indexes by itself.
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
                // An index written without an owner goes to the owner of its table, not to the
                // session's schema: IX on APP.T becomes APP.IX, whoever runs the statement.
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
                // A unique index is recorded beside the constraints under the kind INDEX. That
                // kind lets DROP INDEX remove exactly this row and leave a real constraint of the
                // same name in place.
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
                // DROP INDEX names no table, so here the default owner is the session's schema. An
                // index made without an owner on another schema's table must be dropped with its
                // owner written out.
                auto [iowner, iname] = IndexOwnerAndName(st.objectName, schema_);
                if (!Exists(db_, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1",
                            iowner + "." + iname))
                    OraError(1418, "specified index does not exist");
                Exec("DROP INDEX " + IdQuote(iowner + "." + iname));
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
                // Eight random bytes give 16 hexadecimal digits, plus one place for the
                // terminating zero that sodium_bin2hex writes. The key then reads OWNER.NAME#,
                // followed by the 16 digits.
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
                // sequenceDefs_ still has the dropped sequence here, because Refresh() runs only
                // after the commit. That is where the key with its random part comes from; a
                // sequence without an entry is looked for under its plain name.
                auto def = sequenceDefs_.find(owner + "." + name);
                m.Bind(1, def != sequenceDefs_.end() ? def->second.key : owner + "." + name).Run();
                break;
            }
            default:
                OraError(900, "invalid SQL statement");
        }
        // Comes before COMMIT, so a failure while raising the version still undoes the change
        // itself.
        BumpCatalogVersion();
        Exec("COMMIT");
    } catch (...) {
        // Called directly, because sqlite3_exec reports failure through its return value and
        // cannot throw. The exception that leaves here is thus the one that explains why the
        // statement failed.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Reached only after a successful commit. The session's in-memory view of tables and sequences
    // is from before the statement until this call.
    Refresh();
}

// ---------------------------------------------------------------------------------------
// Routines

namespace {

// What a routine's C++ body sees of its call. It owns the argument values but only refers to the
// session and the definition, so it must not outlive the InvokeRoutine call that creates it.
class RoutineContextImpl : public RoutineContext {
  public:
    RoutineContextImpl(SessionImpl& s, const RoutineDef& def, std::vector<sys::Variant> args)
        : s_(s), def_(def), args_(std::move(args)) {}
    Session& session() override { return s_; }
    // The name is upper-cased and then compared exactly, so RoutineDef::params must hold
    // upper-case names. An unknown name gives a NULL value and no error, just like an argument
    // that was not passed.
    const sys::Variant& Arg(const std::string& name) const override {
        std::string up = Upper(name);
        for (size_t i = 0; i < def_.params.size(); ++i)
            if (def_.params[i] == up) return Arg(i);
        return null_;
    }
    const sys::Variant& Arg(size_t index) const override {
        return index < args_.size() ? args_[index] : null_;
    }
    Rows Query(const std::string& sql, const Binds& binds) override {
        return s_.RunQuery(sql, binds, true);
    }
    int64_t Execute(const std::string& sql, const Binds& binds) override {
        return s_.RunExecute(sql, binds, true);
    }

  private:
    SessionImpl& s_;
    const RoutineDef& def_;
    std::vector<sys::Variant> args_;
    // A member and not a local value, because Arg returns a reference that has to stay valid after
    // the call.
    sys::Variant null_;
};

}  // namespace

// Runs a routine with its owner's schema as the current one and routineDepth raised. While the
// depth is above zero, ExecuteOther refuses COMMIT and ROLLBACK, and blocks call routines without
// the EXECUTE check. Every handler below has to put both values back before it raises. A routine
// that lives on the server takes its own path and touches neither.
sys::Variant SessionImpl::InvokeRoutine(const RoutineDef& def, const std::string& full,
                                        std::vector<sys::Variant> args) {
    if (pg_ && def.onServer) return CallOnServer(def, full, args);
    RoutineContextImpl ctx(*this, def, std::move(args));
    std::string saved = schema_;
    schema_ = full.substr(0, full.find('.'));  // definer's schema
    ++routineDepth;
    try {
        // A routine registered without a body does nothing and returns NULL.
        sys::Variant r = def.body ? def.body(ctx) : sys::Variant();
        --routineDepth;
        schema_ = saved;
        return r;
    } catch (const sys::EDatabaseError&) {
        --routineDepth;
        schema_ = saved;
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory has its own handler ahead of std::exception, its base class;
        // otherwise it would be reported as the application error ORA-20000.
        --routineDepth;
        schema_ = saved;
        OraError(4030, "out of process memory when trying to allocate memory");
    } catch (const std::exception& e) {
        --routineDepth;
        schema_ = saved;
        // A routine failing with a plain error reports it as an application error.
        OraError(20000, e.what());
    }
}

sys::Variant SessionImpl::CallOnServer(const RoutineDef& def, const std::string& full,
                                       const std::vector<sys::Variant>& args) {
    // Builds a call such as SELECT f($1::text, $2::numeric). The casts tell PostgreSQL the type of
    // each parameter, which it needs in order to pick the function, since a bare $1 has none of
    // its own.
    std::string sql = "SELECT " + PgRoutineName(full) + "(";
    for (size_t i = 0; i < args.size(); ++i)
        sql += (i ? ", $" : "$") + std::to_string(i + 1) +
               (ServerParamIsText(def, i) ? "::text" : "::numeric");
    sql += ")";
    // Runs within the calling statement: a failure undoes it with that statement.
    std::unique_ptr<BackendStatement> st = backend_->Prepare(sql);
    for (size_t i = 0; i < args.size(); ++i) st->Bind(static_cast<int>(i + 1), args[i]);
    sys::Variant result;
    // The step is what runs the routine, so it is taken for procedures as well; only a function's
    // value is then read from column 0.
    if (st->Step() && def.isFunction) {
        db::ColumnInfo info;
        info.type = def.resultType;
        result = st->Value(0, info);
    }
    st->Reset();
    if (!def.serverState.empty()) pg_->KeepSettings(def.serverState);
    return result;
}

// The parameter each written argument (positional, then named) goes to.
std::vector<size_t> ArgumentPositions(const RoutineDef& def, const std::string& full,
                                      const std::vector<std::string>& names, size_t count, int line,
                                      int col) {
    // Entry i is the index of the parameter that written argument i fills. For parameters A, B, C
    // the call (1, C => 3) gives {0, 2}. Parameters left out are not an error here; B simply does
    // not appear.
    std::vector<size_t> out;
    std::vector<bool> set(def.params.size(), false);
    auto wrong = [&] {
        std::string msg = "PLS-00306: wrong number or types of arguments in call to '" +
                          full.substr(full.rfind('.') + 1) + "'";
        // Calls from a PL/SQL block pass their position and get ORA-06550 with line and column.
        // CallFunction passes 0 for both, which selects ORA-06553 without a position.
        if (line > 0)
            OraError(6550, "line " + std::to_string(line) + ", column " + std::to_string(col) +
                               ":\n" + msg);
        OraError(6553, msg);
    };
    for (size_t i = 0; i < count; ++i) {
        // An empty name, or a names list shorter than the arguments, means the argument was
        // written by position and goes to the parameter at its own index.
        std::string n = i < names.size() ? names[i] : "";
        size_t idx = i;
        if (!n.empty()) {
            auto it = std::find(def.params.begin(), def.params.end(), Upper(n));
            if (it == def.params.end()) wrong();
            idx = static_cast<size_t>(it - def.params.begin());
        }
        // Catches too many arguments and also a parameter filled twice: in (1, A => 2) the name
        // leads back to index 0, which the first argument has already taken.
        if (idx >= def.params.size() || set[idx]) wrong();
        out.push_back(idx);
        set[idx] = true;
    }
    return out;
}

// Maps written arguments (positional, then named) onto the routine's parameters.
std::vector<sys::Variant> SessionImpl::MapArguments(const RoutineDef& def, const std::string& full,
                                                    const std::vector<std::string>& names,
                                                    const std::vector<sys::Variant>& values,
                                                    int line, int col) {
    // Starts with a NULL for each parameter, so those not written in the call reach the routine as
    // NULL.
    std::vector<sys::Variant> out(def.params.size());
    const std::vector<size_t> at = ArgumentPositions(def, full, names, values.size(), line, col);
    for (size_t i = 0; i < values.size(); ++i) out[at[i]] = values[i];
    return out;
}

// The key is the routine's full name, optionally followed by "|" and the argument names separated
// by commas, with an empty entry for a positional argument. APP.PKG.F|,B means that the first
// argument is positional and the second goes to B.
sys::Variant SessionImpl::CallFunction(const std::string& key,
                                       const std::vector<sys::Variant>& args) {
    std::string full = key.substr(0, key.find('|'));
    std::vector<std::string> names;
    if (key.find('|') != std::string::npos) {
        std::string rest = key.substr(key.find('|') + 1);
        size_t start = 0;
        while (true) {
            size_t c = rest.find(',', start);
            // For the last name c is npos, and c - start is then larger than what remains; substr
            // cuts that to the end of the string, so the last piece needs no special case. The
            // loop over the dots below relies on the same rule.
            names.push_back(rest.substr(start, c - start));
            if (c == std::string::npos) break;
            start = c + 1;
        }
    }
    sql::Name n;
    n.parts = {full};
    std::string resolved;
    sql::Name exact;
    size_t start = 0;
    while (true) {
        size_t dot = full.find('.', start);
        exact.parts.push_back(full.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    const RoutineDef* def = ResolveRoutine(exact, &resolved);
    if (!def) OraError(6576, "not a valid function or procedure name");
    return InvokeRoutine(*def, resolved, MapArguments(*def, resolved, names, args, 0, 0));
}

// ---------------------------------------------------------------------------------------
// PL/SQL anonymous blocks

class BlockRunner {
  public:
    // An interpreter for a parsed block: it walks the statements, keeps values in vars_, and hands
    // each SQL statement and nontrivial expression to the session's translator and backend. Names
    // and values of the bound parameters match by index and are held by reference, so both must
    // outlive the runner.
    BlockRunner(SessionImpl& s, const std::vector<std::string>& names,
                const std::vector<sys::Variant>& params)
        : s_(s), names_(names), params_(params) {}

    void Run(const Statement& st) {
        // SQLCODE and SQLERRM read as variables: the error being handled, else success.
        scope_.scalars.insert("SQLCODE");
        scope_.scalars.insert("SQLERRM");
        vars_["SQLCODE"] = sys::Variant(int64_t(0));
        vars_["SQLERRM"] = sys::Variant("ORA-0000: normal, successful completion");
        RunBlock(st);
    }

  private:
    SessionImpl& s_;
    const std::vector<std::string>& names_;
    const std::vector<sys::Variant>& params_;
    // Current values by name. The fields of a cursor loop's record are stored under the joined
    // name, such as R.CODE, so they are found like plain variables.
    std::map<std::string, sys::Variant> vars_;
    // Points into the parsed block, which must stay alive while the runner works. Being listed
    // here is what makes a name assignable: loop indexes, SQLCODE and SQLERRM are in scope but not
    // here.
    std::map<std::string, const sql::PlVar*> decls_;
    std::map<std::string, int> exceptions_;  // declared exceptions and their error numbers
    std::string raisedName_;                 // the user exception last raised by name
    std::exception_ptr handling_;            // the error a handler is running for

    // A declared variable that a statement assigns (loop indexes and SQLCODE are read-only).
    const sql::PlVar& Target(const PlStmt& ps, const std::string& name) {
        auto it = decls_.find(name);
        if (it == decls_.end())
            Pls(ps, "PLS-00363: expression '" + name + "' cannot be used as an assignment target");
        return *it->second;
    }

    // Error numbers of Oracle's predefined exceptions.
    static int PredefinedCode(const std::string& n) {
        static const std::map<std::string, int> codes = {
            {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422},  {"ZERO_DIVIDE", 1476},
            {"VALUE_ERROR", 6502},   {"INVALID_NUMBER", 1722}, {"DUP_VAL_ON_INDEX", 1},
            {"CASE_NOT_FOUND", 6592}};
        auto it = codes.find(n);
        return it == codes.end() ? 0 : it->second;
    }

    // A block: its declarations, its statements and its exception handlers.
    void RunBlock(const Statement& st) {
        std::vector<std::string> added;
        for (auto& v : st.declares) {
            if (v.type == "EXCEPTION") {
                // For an exception the size field holds the Oracle error number bound to it. Zero
                // means no number, and such an exception is recognised by its name through
                // raisedName_.
                exceptions_[v.name] = v.size;
                continue;
            }
            // Only names that were not yet in scope are noted for removal. A name that an outer
            // block also declared must still be known after this block ends.
            if (!scope_.scalars.count(v.name)) added.push_back(v.name);
            scope_.scalars.insert(v.name);
            decls_[v.name] = &v;
        }
        // Takes the block's names out of scope on the way out. A destructor does it because a
        // block is often left by an exception, and an outer handler must not see the inner names.
        struct Leave {
            BlockRunner& r;
            std::vector<std::string>& names;
            ~Leave() {
                for (auto& n : names) r.scope_.scalars.erase(n);
            }
        } leave{*this, added};
        // Runs in the order of declaration, so an initial value may use the variables before it.
        // It stands outside the try below: as in PL/SQL, an error in a declaration is not caught
        // by the same block's handlers but goes to the enclosing block.
        for (auto& v : st.declares)
            if (v.type != "EXCEPTION")
                vars_[v.name] = v.init ? Fit(v, Eval(v.init)) : sys::Variant();
        if (st.handlers.empty()) return RunList(st.body);
        try {
            RunList(st.body);
        } catch (const sys::EDatabaseError& e) {
            const sql::PlHandler* h = FindHandler(st, e.ErrorCode());
            if (!h) throw;
            std::exception_ptr saved = handling_;
            // Keeps the error alive so that a RAISE without a name can throw it again. The former
            // one is put back afterwards, since a handler may contain a block with handlers of its
            // own.
            handling_ = std::current_exception();
            sys::Variant code = vars_["SQLCODE"], msg = vars_["SQLERRM"];
            // Exceptions without a number travel as ORA-06510. For these SQLCODE reads 1; other
            // errors show their number negated, so a division by zero, 1476, reads -1476.
            bool user = e.ErrorCode() == 6510;
            vars_["SQLCODE"] = sys::Variant(int64_t(user ? 1 : -e.ErrorCode()));
            vars_["SQLERRM"] =
                sys::Variant(std::string(user ? "User-Defined Exception" : e.what()));
            struct Restore {
                BlockRunner& r;
                std::exception_ptr saved;
                sys::Variant code, msg;
                ~Restore() {
                    r.handling_ = saved;
                    r.vars_["SQLCODE"] = code;
                    r.vars_["SQLERRM"] = msg;
                }
            } restore{*this, saved, code, msg};
            // The handler runs outside the try, so an error it raises leaves this block and is not
            // offered to the block's other handlers. No savepoint is taken here: what the body
            // changed before the error stays when the handler succeeds.
            RunList(h->body);
        }
    }

    // The first handler that matches in written order wins. A name declared as an exception is
    // judged by its declaration alone, even if it is spelled like a predefined one; the predefined
    // names are tried only for undeclared names.
    const sql::PlHandler* FindHandler(const Statement& st, int code) {
        for (auto& h : st.handlers)
            for (auto& n : h.names) {
                if (n == "OTHERS") return &h;
                auto ex = exceptions_.find(n);
                if (ex != exceptions_.end()) {
                    // With a bound number the codes are compared, so an ORA error raised by a
                    // statement matches as well. Without one, the error must be 6510 and the last
                    // exception raised by name must be this one.
                    if (ex->second ? ex->second == code : (code == 6510 && raisedName_ == n))
                        return &h;
                    continue;
                }
                if (PredefinedCode(n) == code && code != 0) return &h;
            }
        return nullptr;
    }

    // A value assigned to a variable, checked against its declared type (ORA-06502).
    static sys::Variant Fit(const sql::PlVar& d, sys::Variant v) {
        if (v.IsNull()) return v;
        if (d.type == "VARCHAR2" || d.type == "CHAR") {
            std::string t = v.AsString();
            // Numbers are turned into text again through OraNumberText, so that a number stored in
            // a character variable looks the way Oracle writes it.
            if (v.type() == sys::Variant::Type::Integer) t = OraNumberText(v.AsInteger());
            if (v.type() == sys::Variant::Type::Float) t = OraNumberText(v.AsFloat());
            // Counts characters in UTF-8 by leaving out continuation bytes, which have the form
            // 10xxxxxx. "é" takes two bytes but counts once, so the declared length is a number of
            // characters.
            size_t chars = 0;
            for (unsigned char ch : t) chars += (ch & 0xC0) != 0x80;
            // Without a declared length CHAR holds one character and VARCHAR2 up to 32767. CHAR
            // values are then filled with blanks to their length: 'AB' in a CHAR(5) gets three.
            size_t max = d.size > 0 ? static_cast<size_t>(d.size) : (d.type == "CHAR" ? 1 : 32767);
            if (chars > max)
                OraError(6502, "PL/SQL: numeric or value error: character string buffer too small");
            if (d.type == "CHAR" && chars < max) t.append(max - chars, ' ');
            return sys::Variant(t);
        }
        if (d.type == "NUMBER" || d.type == "INTEGER" || d.type == "PLS_INTEGER") {
            double x = 0;
            if (v.type() == sys::Variant::Type::Integer || v.type() == sys::Variant::Type::Float)
                x = v.AsFloat();
            else if (v.type() != sys::Variant::Type::String || !sys::TryStrToFloat(v.AsString(), x))
                OraError(6502,
                         "PL/SQL: numeric or value error: character to number conversion error");
            int scale = d.type == "NUMBER" ? d.scale : 0;
            // Rounds to the declared scale, or to a whole number for the integer types. A NUMBER
            // without a precision is kept as it is. For NUMBER(5,2), 123.456 becomes 12345.6, is
            // rounded to 12346 and ends as 123.46.
            if (d.type != "NUMBER" || d.size > 0) {
                double m = std::pow(10.0, scale);
                x = std::round(x * m) / m;
            }
            // Tested after rounding, which can add a digit. NUMBER(5,2) leaves three digits before
            // the point, a limit of 1000, so 999.996 rounds to 1000 and is refused although the
            // value written was below it.
            if (d.size > 0 && std::fabs(x) >= std::pow(10.0, d.size - scale))
                OraError(6502, "PL/SQL: numeric or value error: number precision too large");
            // An integer that needs no rounding is returned as it came, because a double holds
            // only 53 bits and would change large 64-bit values.
            if (v.type() == sys::Variant::Type::Integer && scale == 0) return v;
            return sys::Variant(x);
        }
        return v;
    }
    PlScope scope_;
    // Translations by the address of the syntax node they were made from, so a statement in a loop
    // is translated once. This holds only while those nodes live: a freed node's address could be
    // reused and find a translation that is not its own.
    std::map<const void*, std::shared_ptr<Translation>> compiled_;

    [[noreturn]] void Pls(const PlStmt& ps, const std::string& msg) {
        OraError(6550, "line " + std::to_string(ps.line) + ", column " + std::to_string(ps.col) +
                           ":\n" + msg);
    }

    // Only the first call with a key translates. Later calls get the same result without looking
    // at scope_ again; values still change from run to run, because RunCompiled binds the
    // variables each time.
    std::shared_ptr<Translation> Compile(const void* key, const sql::StatementP& ast) {
        auto it = compiled_.find(key);
        if (it != compiled_.end()) return it->second;
        auto t = std::make_shared<Translation>();
        t->ast = ast;
        t->paramNames = names_;
        TranslateStatement(s_, *ast, *t, &scope_, s_.routineDepth > 0);
        compiled_[key] = t;
        return t;
    }

    // Runs a compiled query or DML; returns rows for a query.
    std::vector<std::vector<sys::Variant>> RunCompiled(Translation& t, int64_t* affected = nullptr,
                                                       size_t maxRows = SIZE_MAX) {
        std::vector<std::vector<sys::Variant>> rows;
        // The statement belongs to the session and must go back through Release on both ways out,
        // also when binding or stepping fails.
        std::unique_ptr<BackendStatement> st = s_.Acquire(t);
        try {
            s_.BindSlots(*st, t, params_, &vars_, s_.SysdateText());
            s_.lastDmlKind = t.ast->kind;
            // The limit is tested before stepping, so with maxRows = 2 no third row is fetched.
            while (rows.size() < maxRows && st->Step()) {
                std::vector<sys::Variant> row;
                for (size_t i = 0; i < t.columns.size(); ++i)
                    row.push_back(st->Value(static_cast<int>(i), t.columns[i]));
                rows.push_back(std::move(row));
            }
            if (affected) *affected = st->Changes();
        } catch (...) {
            s_.Release(t, std::move(st));
            throw;
        }
        s_.Release(t, std::move(st));
        return rows;
    }

    // NULL, literals and bound parameters are answered directly. Other expressions run as SELECT
    // expression AS V FROM DUAL, so operators and functions behave in PL/SQL exactly as they do in
    // this engine's SQL.
    sys::Variant Eval(const sql::ExprP& e) {
        switch (e->kind) {
            case sql::Expr::Null:
                return {};
            case sql::Expr::Literal: {
                if (e->isString) return sys::Variant(e->text);
                double v = 0;
                sys::TryStrToFloat(e->text, v);
                return sys::Variant(v);
            }
            case sql::Expr::Bind:
                for (size_t i = 0; i < names_.size(); ++i)
                    if (Upper(names_[i]) == Upper(e->text)) {
                        const sys::Variant& v = params_[i];
                        // Oracle knows no empty string apart from NULL, so an empty bound text is
                        // read as NULL before it can reach an assignment or a test.
                        if (v.type() == sys::Variant::Type::String && v.RawText().empty())
                            return {};
                        return v;
                    }
                OraError(1008, "not all variables bound (" + e->text + ")");
            default:
                break;
        }
        auto it = compiled_.find(e.get());
        std::shared_ptr<Translation> t;
        if (it != compiled_.end()) {
            t = it->second;
        } else {
            auto sel = std::make_shared<sql::Select>();
            sql::SelectItem item;
            item.expr = e;
            // A name of its own: the expression has no text to name the column after.
            item.alias = "V";
            item.hasAlias = true;
            sel->items.push_back(item);
            sql::TableRef dual;
            dual.name.parts = {"DUAL"};
            sel->from.push_back(dual);
            auto ast = std::make_shared<Statement>();
            ast->kind = Statement::Query;
            ast->select = sel;
            t = Compile(e.get(), ast);
        }
        auto rows = RunCompiled(*t);
        return rows.empty() ? sys::Variant() : rows[0][0];
    }

    // A condition cannot be selected as a value in Oracle's SQL, so it is wrapped as CASE WHEN e
    // THEN 1 ELSE 0 END. A condition that is NULL takes the ELSE branch and so counts as not met,
    // as IF demands.
    bool Cond(const sql::ExprP& e) {
        auto c = std::make_shared<sql::Expr>();
        c->kind = sql::Expr::Case;
        c->line = e->line;
        c->col = e->col;
        auto one = std::make_shared<sql::Expr>();
        one->text = "1";
        auto zero = std::make_shared<sql::Expr>();
        zero->text = "0";
        c->args = {e, one, zero};
        c->hasElse = true;
        auto it = conds_.find(e.get());
        if (it == conds_.end()) it = conds_.emplace(e.get(), c).first;
        return Eval(it->second).AsInteger() == 1;
    }
    // Holds one CASE node for each condition. Eval stores translations by node address, so the
    // same node has to be used on every run: a new one each time would be translated again.
    std::map<const void*, sql::ExprP> conds_;

    void RunList(const std::vector<sql::PlStmtP>& body) {
        for (auto& ps : body) RunOne(*ps);
    }

    // A statement is translated when control first reaches it, not when the block starts. An
    // undeclared name far down is thus reported only after the statements before it have run; the
    // savepoint in SessionImpl::RunBlock undoes their work.
    void RunOne(const PlStmt& ps) {
        switch (ps.kind) {
            case PlStmt::Null:
                return;
            case PlStmt::Sql: {
                auto t = Compile(&ps, ps.sql);
                if (ps.sql->kind != Statement::Query) {
                    RunCompiled(*t);
                    return;
                }
                // SELECT ... INTO: exactly one row.
                const auto& into = ps.sql->select->into;
                if (into.size() != t->columns.size())
                    Pls(ps, into.size() < t->columns.size()
                                ? "PLS-00494: too many values in the INTO list"
                                : "PLS-00497: not enough values in the INTO list");
                for (auto& n : into)
                    if (n.parts.size() != 1 || !scope_.Has(n.parts[0]))
                        Pls(ps, "PLS-00201: identifier '" + n.Joined() + "' must be declared");
                // Two rows are enough to tell that there is more than one, so a query that matches
                // a large table is not read to its end.
                auto rows = RunCompiled(*t, nullptr, 2);
                if (rows.empty()) OraError(1403, "no data found");
                if (rows.size() > 1)
                    OraError(1422, "exact fetch returns more than requested number of rows");
                // Assigned only after the row count has been checked, so NO_DATA_FOUND and
                // TOO_MANY_ROWS leave the INTO variables as they were.
                for (size_t i = 0; i < into.size(); ++i)
                    vars_[into[i].parts[0]] = Fit(Target(ps, into[i].parts[0]), rows[0][i]);
                return;
            }
            case PlStmt::Block:
                return RunBlock(*ps.sql);
            case PlStmt::RaiseName: {
                // RAISE without a name throws the very error being handled, with its number and
                // text. Outside a handler there is nothing to throw again.
                if (ps.name.parts.empty()) {
                    if (!handling_)
                        Pls(ps,
                            "PLS-00367: a RAISE statement with no exception name must be "
                            "inside an exception handler");
                    std::rethrow_exception(handling_);
                }
                std::string n = ps.name.Joined();
                auto ex = exceptions_.find(n);
                if (ex != exceptions_.end()) {
                    // An exception with a number is raised as that error. One without is raised as
                    // 6510, and its name is noted first, since the number alone does not tell
                    // FindHandler which exception it was.
                    if (ex->second) OraError(ex->second, "");
                    raisedName_ = n;
                    OraError(6510, "PL/SQL: unhandled user-defined exception");
                }
                // Must list the same names as PredefinedCode. A name missing here is refused as
                // undeclared; one missing there would be raised with error number 0, which no
                // named handler accepts.
                static const std::map<std::string, std::string> texts = {
                    {"NO_DATA_FOUND", "no data found"},
                    {"TOO_MANY_ROWS", "exact fetch returns more than requested number of rows"},
                    {"ZERO_DIVIDE", "divisor is equal to zero"},
                    {"VALUE_ERROR", "PL/SQL: numeric or value error"},
                    {"INVALID_NUMBER", "invalid number"},
                    {"DUP_VAL_ON_INDEX", "unique constraint violated"},
                    {"CASE_NOT_FOUND", "case not found while executing CASE statement"}};
                auto it = texts.find(n);
                if (it == texts.end())
                    Pls(ps, "PLS-00201: identifier '" + n + "' must be declared");
                OraError(PredefinedCode(n), it->second);
            }
            case PlStmt::Assign: {
                // Two separate refusals: a name that is not in scope is undeclared, while one in
                // scope without a declaration, such as a loop index, is refused by Target as not
                // assignable.
                if (ps.name.parts.size() != 1 || !scope_.Has(ps.name.parts[0]))
                    Pls(ps, "PLS-00201: identifier '" + ps.name.Joined() + "' must be declared");
                vars_[ps.name.parts[0]] = Fit(Target(ps, ps.name.parts[0]), Eval(ps.value));
                return;
            }
            case PlStmt::If: {
                if (Cond(ps.value)) return RunList(ps.body);
                for (auto& [c, b] : ps.elsifs)
                    if (Cond(c)) return RunList(b);
                RunList(ps.elseBody);
                return;
            }
            case PlStmt::ForLoop: {
                if (!ps.loopQuery) {
                    // FOR i IN [REVERSE] low .. high: the bounds are rounded once.
                    sys::Variant lo = Eval(ps.args[0]), hi = Eval(ps.args[1]);
                    if (lo.IsNull() || hi.IsNull())
                        OraError(6502, "PL/SQL: numeric or value error: NULL in a FOR loop range");
                    int64_t a = static_cast<int64_t>(std::llround(lo.AsFloat()));
                    int64_t b = static_cast<int64_t>(std::llround(hi.AsFloat()));
                    // The index may hide a variable or an outer index of the same name. Its former
                    // value is kept for after the loop; otherwise the name goes out of scope
                    // again.
                    bool had = scope_.scalars.count(ps.loopVar) != 0;
                    sys::Variant saved = had ? vars_[ps.loopVar] : sys::Variant();
                    scope_.scalars.insert(ps.loopVar);
                    // The bounds are written low .. high in either direction, and REVERSE just
                    // starts from the high end: 1 .. 3 runs 3, 2, 1. With low above high, as in 5
                    // .. 3, the body does not run at all.
                    for (int64_t i = ps.reverse ? b : a; ps.reverse ? i >= a : i <= b;
                         ps.reverse ? --i : ++i) {
                        vars_[ps.loopVar] = sys::Variant(i);
                        RunList(ps.body);
                    }
                    if (had)
                        vars_[ps.loopVar] = saved;
                    else
                        scope_.scalars.erase(ps.loopVar);
                    return;
                }
                auto ast = std::make_shared<Statement>();
                ast->kind = Statement::Query;
                ast->select = ps.loopQuery;
                auto it = loopAsts_.find(&ps);
                if (it == loopAsts_.end()) it = loopAsts_.emplace(&ps, ast).first;
                auto t = Compile(ps.loopQuery.get(), it->second);
                std::vector<std::string> fields;
                for (auto& c : t->columns) fields.push_back(c.name);
                bool had = scope_.records.count(ps.loopVar) != 0;
                // The record's fields must be in scope before the body runs, because its
                // statements are translated at that moment and refer to them as loop variable,
                // dot, column.
                scope_.records[ps.loopVar] = fields;
                // The rows are read completely before the body starts, so changes the body makes
                // to the same table do not alter what the loop goes through. The whole result is
                // held in memory meanwhile.
                auto rows = RunCompiled(*t);
                for (auto& row : rows) {
                    for (size_t i = 0; i < fields.size(); ++i)
                        vars_[ps.loopVar + "." + fields[i]] = row[i];
                    RunList(ps.body);
                }
                if (!had) scope_.records.erase(ps.loopVar);
                return;
            }
            case PlStmt::Raise: {
                sys::Variant code = Eval(ps.args[0]);
                // This case has no return of its own: it relies on RaiseApplicationError not
                // coming back, since control would otherwise run into the Call case.
                sys::Variant msg = Eval(ps.args[1]);
                RaiseApplicationError(static_cast<int>(code.AsInteger()), msg.AsString());
            }
            case PlStmt::Call: {
                std::string full;
                const RoutineDef* def = s_.ResolveRoutine(ps.name, &full);
                std::string shown = ps.name.Joined();
                if (!def) Pls(ps, "PLS-00201: identifier '" + shown + "' must be declared");
                // Checked only for calls written directly in the session's block. Inside a routine
                // the owner's rights apply, so its own calls need no EXECUTE. A missing privilege
                // gives the same message as an unknown name, as Oracle does.
                if (s_.routineDepth == 0) {
                    std::string owner = full.substr(0, full.find('.'));
                    // The privilege is held on the package or the stand-alone routine:
                    // APP.PKG.PROC is checked as owner APP and object PKG, APP.PROC as object
                    // PROC.
                    std::string rest = full.substr(full.find('.') + 1);
                    std::string object = rest.substr(0, rest.find('.'));
                    if (!s_.HasPrivilege(owner, object, "EXECUTE"))
                        Pls(ps, "PLS-00201: identifier '" + shown + "' must be declared");
                }
                if (def->isFunction)
                    Pls(ps, "PLS-00221: '" + ps.name.parts.back() +
                                "' is not a procedure or is undefined");
                std::vector<sys::Variant> values;
                // Arguments are evaluated in the order they were written; MapArguments then moves
                // them to the places of their parameters.
                for (auto& a : ps.args) values.push_back(Eval(a));
                auto args = s_.MapArguments(*def, full, ps.argNames, values, ps.line, ps.col);
                s_.InvokeRoutine(*def, full, std::move(args));
                return;
            }
        }
    }
    std::map<const void*, sql::StatementP> loopAsts_;
};

namespace {
// True when a block's statements (at any depth) include INSERT, UPDATE or DELETE.
bool WritesData(const std::vector<sql::PlStmtP>& body) {
    for (auto& ps : body) {
        if (ps->kind == PlStmt::Sql && ps->sql && ps->sql->kind != Statement::Query) return true;
        if (WritesData(ps->body) || WritesData(ps->elseBody)) return true;
        for (auto& [c, b] : ps->elsifs)
            if (WritesData(b)) return true;
    }
    return false;
}
}  // namespace

// Blocks can nest, because a routine's body may run a block itself. The depth gives each level its
// own savepoint name, ORA_BLOCK_0, ORA_BLOCK_1 and so on, and only a block that began the
// transaction itself commits it. Within a transaction that was already open, the block's changes
// wait for the session's own COMMIT.
void SessionImpl::RunBlock(const Statement& st, const std::vector<std::string>& paramNames,
                           const std::vector<sys::Variant>& params) {
    // A block that writes, run outside a transaction, takes the write lock as it starts
    // (waiting for another writer up to the busy timeout, then ORA-00054), so that what it
    // reads first is still current when it writes.
    // On a server, the block's savepoint needs a transaction around it in any case.
    bool own = savepointDepth_ == 0 && !backend_->InTransaction() && (WritesData(st.body) || pg_);
    if (own) backend_->Begin();
    // A block is atomic: a failing statement undoes the work of the whole block.
    std::string sp = "ORA_BLOCK_" + std::to_string(savepointDepth_++);
    try {
        Exec("SAVEPOINT " + sp);
    } catch (...) {
        // The savepoint does not exist, so there is nothing to go back to; only the depth and a
        // transaction begun here have to be undone.
        --savepointDepth_;
        if (own) backend_->Rollback();
        throw;
    }
    try {
        BlockRunner r(*this, paramNames, params);
        r.Run(st);
    } catch (...) {
        // The depth is lowered before anything else so that it is right again whatever follows.
        // The error is rethrown after the rollback, and the session can go on with the work it had
        // done before the block.
        --savepointDepth_;
        backend_->RollbackToSavepoint(sp);
        if (own) backend_->Rollback();
        throw;
    }
    --savepointDepth_;
    try {
        // For a block that only reads in a database file there may be no BEGIN around the
        // savepoint. SQLite then lets the outermost SAVEPOINT open a transaction and its RELEASE
        // commit it, so nothing stays open.
        Exec("RELEASE " + sp);
        if (own) Commit();
    } catch (...) {
        // Releasing or committing can still fail, for instance when the database is busy. A
        // transaction begun here is then rolled back, so the session is not left inside one it did
        // not ask for.
        if (own) backend_->Rollback();
        throw;
    }
}

}  // namespace oracle
