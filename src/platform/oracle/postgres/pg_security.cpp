// Users, roles and grants of an engine database on a PostgreSQL server (pg_security.h),
// and the user, role and grant statements of a session run through them
// (PgBackend::RunSecurityStatement); the database's setup and the checks of the server
// are in pg_server_setup.cpp, the statement helpers both use (pg_run.h) here.
#include "platform/oracle/postgres/pg_security.h"

#include <libpq-fe.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "platform/oracle/postgres/pg_backend.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/postgres/pg_run.h"
#include "platform/oracle/values/values.h"

namespace oracle {

namespace pg {

// PQresultStatus accepts a null result and reports it as a fatal error, so reading the status
// before the null test does no harm. Any status but the two listed counts as a failure, an empty
// query among them.
bool Failed(const PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return !r || (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK);
}

// The connection is tested first, because a lost one may leave a result without an SQLSTATE, or no
// result. When the result lacks a primary message, the connection's own message stands in for it.
[[noreturn]] void RaiseFailure(PGconn* conn, const PGresult* r) {
    if (PQstatus(conn) != CONNECTION_OK) OraError(3113, "end-of-file on communication channel");
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    throw db::PgError(state ? state : "", primary ? primary : PQerrorMessage(conn));
}

// The pointers borrow from `params`, which outlives the call. Parameter types are left for the
// server to infer, and a parameter can't be NULL. The extended protocol takes a single statement
// per call. A result that is returned has succeeded, so callers read it without testing it again.
Result Run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    Result r(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0),
             &PQclear);
    if (Failed(r.get())) RaiseFailure(conn, r.get());
    return r;
}

// The temporary result lives until the end of the full expression, so the row count is read before
// PQclear runs.
bool Any(PGconn* conn, const std::string& sql, const std::vector<std::string>& params) {
    return PQntuples(Run(conn, sql, params).get()) > 0;
}

}  // namespace pg

namespace {

using pg::Any;
using pg::Result;
using pg::Run;

// Names in statements such as CREATE ROLE or GRANT can't be sent as parameters, so they go into
// the text as quoted identifiers.
std::string Ident(const std::string& name) {
    return QuoteIdentifier(name);
}

// The SCRAM verifier of `password` for `role`, as the server stores it: what is sent in
// place of the password, so that no statement text (which the server may log) holds it.
std::string Verifier(PGconn* conn, const std::string& role, std::string_view password) {
    // An empty password is refused before anything is computed, so callers that build the verifier
    // ahead of their first write leave nothing behind.
    if (password.empty()) OraError(988, "missing or invalid password(s)");
    std::string clear(password);  // libpq wants it NUL-terminated
    // Naming the method spares libpq from asking the server for its password_encryption setting,
    // and fixes the form of the verifier whatever that setting is.
    char* v = PQencryptPasswordConn(conn, clear.c_str(), role.c_str(), "scram-sha-256");
    // The copy is wiped before the outcome is tested, so the failure path wipes it as well.
    sodium_memzero(clear.data(), clear.size());
    if (!v) OraError(600, std::string("internal error: ") + PQerrorMessage(conn));
    std::string out = v;
    PQfreemem(v);
    return out;
}

// PQescapeLiteral adds the surrounding quotes itself, so callers append the result as it is. It
// serves where no parameter can go: the password of a role statement and SQL text that is built
// into a larger query.
std::string Literal(PGconn* conn, const std::string& text) {
    char* q = PQescapeLiteral(conn, text.c_str(), text.size());
    if (!q) OraError(600, std::string("internal error: ") + PQerrorMessage(conn));
    std::string out = q;
    PQfreemem(q);
    return out;
}

// How a principal is recorded: 'U' user, 'R' role, 'P' role with a password; 0 for none.
char KindOf(PGconn* conn, const std::string& role) {
    // The column also holds 'G', the gate of a password role. The Require functions and
    // ResolveGrantee treat a gate as a name that does not exist, so statements can't name one as a
    // user, role or grantee.
    Result r = Run(conn, R"(select kind from "ora$cat".principals where role = $1)", {role});
    return PQntuples(r.get()) ? PQgetvalue(r.get(), 0, 0)[0] : 0;
}

// A grantee in statement text and in the catalogue: PUBLIC or a user's or role's role.
struct Grantee {
    std::string sql;  // PUBLIC or the quoted role
    std::string key;  // `public` or the role name
};

// PUBLIC is answered without a lookup. Its key `public` can't match a role built by PgRoleName,
// since those contain an @.
Grantee ResolveGrantee(PGconn* conn, const std::string& database, const std::string& name) {
    if (name == "PUBLIC") return {"PUBLIC", "public"};
    const std::string role = PgRoleName(name, database);
    const char kind = KindOf(conn, role);
    if (!kind || kind == 'G') OraError(1917, "user or role '" + name + "' does not exist");
    return {Ident(role), role};
}

// The kind must be exactly 'U': a role of that name gives the same error as no name at all.
void RequireUser(PGconn* conn, const std::string& role, const std::string& user) {
    if (KindOf(conn, role) != 'U') OraError(1918, "user '" + user + "' does not exist");
}

// The kind is handed back because callers treat the two sorts of role differently: a plain role is
// granted by server membership, a password role by a catalogue row.
char RequireRole(PGconn* conn, const std::string& role, const std::string& name) {
    const char kind = KindOf(conn, role);
    if (kind != 'R' && kind != 'P') OraError(1919, "role '" + name + "' does not exist");
    return kind;
}

// The catalogue alone is not enough: the cluster may hold a role that has no row here. Both the
// quoted user alice and the unquoted ALICE map to alice@erp, so the second of them is stopped
// here. PUBLIC is reserved because grants read it as everyone.
void RequireFreeName(PGconn* conn, const std::string& role, const std::string& name, int code,
                     const char* what) {
    if (name == "PUBLIC" || KindOf(conn, role) ||
        Any(conn, "select 1 from pg_catalog.pg_roles where rolname = $1", {role}))
        OraError(code, std::string(what) + " name '" + name +
                           "' conflicts with another user or role name");
}

// The gate of the password role `role` (engine name): see pg_server_setup.cpp.
std::string GateName(const std::string& role) {
    // For MANAGER the gate is MANAGER$SET, on the server manager$set@erp. The suffix adds four
    // bytes, so a password role's name must be four bytes shorter than a plain role's to fit the
    // limit in PgRoleName.
    return role + "$SET";
}

// Forgets a user or role: its grants on this database's objects and on the database, the
// default privileges naming it, the role itself and the catalogue rows naming it.
void DropPrincipal(PGconn* conn, const std::string& role) {
    // DROP OWNED must come first: the server refuses to drop a role while privileges or default
    // privileges still refer to it.
    Run(conn, "drop owned by " + Ident(role));
    Run(conn, "drop role " + Ident(role));
    // Rows are removed on both sides: the roles this one was granted, and the grants of this one
    // to others. A later principal of the same name would otherwise inherit them.
    Run(conn, R"(delete from "ora$cat".role_grants where grantee = $1 or role = $1)", {role});
    Run(conn, R"(delete from "ora$cat".sys_privs where grantee = $1)", {role});
    Run(conn, R"(delete from "ora$cat".principals where role = $1)", {role});
}

// True when `grantee` (a role, `public` for PUBLIC) holds `privilege` on the object by a
// grant of its own, not through a role: what a revoke can take away.
bool DirectlyGranted(PGconn* conn, const std::string& aclSql, const std::string& grantee,
                     const std::string& privilege) {
    // In an ACL, PUBLIC is the grantee with oid 0, and since it has no row in pg_roles the
    // coalesce supplies that 0. A role name that does not exist would be read as PUBLIC too, so
    // pass a key from ResolveGrantee. `aclSql` must yield one ACL column and use no parameters, as
    // $1 and $2 are taken here.
    return Any(conn,
               "select 1 from (" + aclSql +
                   ") a(acl), aclexplode(a.acl) e "
                   "where e.grantee = coalesce((select oid from pg_catalog.pg_roles "
                   "where rolname = $1), 0) and e.privilege_type = $2",
               {grantee == "public" ? "" : grantee, privilege});
}

// Makes the table `table` (statement form) refuse every statement run under a password
// role that the session did not enable with the role's password (ora.role_gate): a user
// made a member of the role's gate may SET ROLE to it from any client, and this is what
// keeps its rights behind the password. Row-level security is switched on with a policy
// letting every row through for everyone else (the owner role is not subject to it).
void GuardForPasswordRoles(PGconn* conn, const std::string& table) {
    // The argument is a GRANT target and must start with the word it strips: table "hr"."emp"
    // leaves "hr"."emp", which serves both ALTER TABLE and the regclass cast.
    const std::string name = table.substr(std::string("table ").size());
    const std::string policies =
        "select polname from pg_catalog.pg_policy where polrelid = " + Literal(conn, name) +
        "::regclass";
    // CREATE POLICY fails on a name that exists, so the policies present are read first. That
    // makes a second grant on the same table repeatable.
    Result have = Run(conn, policies);
    std::set<std::string> existing;
    for (int i = 0; i < PQntuples(have.get()); ++i) existing.insert(PQgetvalue(have.get(), i, 0));
    Run(conn, "alter table " + name + " enable row level security");
    // Once row-level security is on, a table without a permissive policy shows no rows to those
    // subject to it, and a restrictive policy can only narrow what a permissive one admits. This
    // one therefore keeps ordinary users working.
    if (!existing.count("ora$rows"))
        Run(conn, "create policy \"ora$rows\" on " + name +
                      " as permissive for all using (true) with check (true)");
    // A restrictive policy is combined with the others by AND. The call sits in a sub-select so
    // that the server can evaluate it once for a statement instead of once a row. USING covers the
    // rows read, WITH CHECK the rows written.
    if (!existing.count("ora$password_role"))
        Run(conn, "create policy \"ora$password_role\" on " + name +
                      " as restrictive for all using ((select ora.role_gate(current_user))) "
                      "with check ((select ora.role_gate(current_user)))");
}

// The statements of a GRANT or REVOKE of object privileges, after every check.
void ChangeObjectPrivileges(PGconn* conn, const std::string& database, PgObjectKind kind,
                            const std::string& owner, const std::string& object,
                            const std::vector<std::string>& privileges,
                            const std::string& granteeName, bool grant) {
    // The work goes in stages: find the object, expand and check the privileges, resolve the
    // grantee, test what a revoke may take, and only then write. A refused statement thus fails
    // before its first GRANT or REVOKE.
    const std::string schema = PgName(owner), name = PgName(object);
    // What the object is on the server: ACL expressions (with its default) and the
    // targets a GRANT names.
    std::vector<std::string> targets, acls;
    // What ALL stands for on this kind of object, and also the list that a named privilege is
    // checked against.
    std::vector<std::string> allowed;
    bool rowSecurity = false;  // a table that row-level security can guard
    if (kind == PgObjectKind::Routine) {
        // On the server a package is just its functions, named with the package as prefix: PKG
        // matches pkg and pkg.get, but not pkg2.get, because the prefix includes the dot.
        allowed = {"EXECUTE"};
        // The routine's function, or a package's member functions.
        Result r = Run(conn,
                       "select p.oid, p.proname, pg_catalog.pg_get_function_identity_arguments("
                       "p.oid) from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on "
                       "n.oid = p.pronamespace where n.nspname = $1 and (p.proname = $2 or "
                       "starts_with(p.proname, $2 || '.')) order by p.oid",
                       {schema, name});
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            // The argument types are part of the target because overloads share a name:
            // "hr"."pkg.get"(integer) and "hr"."pkg.get"(text) are two targets.
            targets.push_back("routine " + Ident(schema) + "." + Ident(PQgetvalue(r.get(), i, 1)) +
                              "(" + PQgetvalue(r.get(), i, 2) + ")");
            // proacl is null until the first change of privileges, while the built-in default for
            // functions already lets PUBLIC execute. acldefault spells that default out, so a
            // revoke can see it as held.
            acls.push_back(std::string("select coalesce(proacl, acldefault('f', proowner)) "
                                       "from pg_catalog.pg_proc where oid = ") +
                           PQgetvalue(r.get(), i, 0));
        }
        if (targets.empty())
            OraError(4042, "procedure, function, package, or package body does not exist");
    } else {
        const bool sequence = kind == PgObjectKind::Sequence;
        // The second column tells ordinary and partitioned tables from views, materialized views
        // and foreign tables, which the same lookup accepts. Sequences are looked up by their own
        // kind, so a table named in a sequence grant is not found.
        Result r = Run(conn,
                       "select c.oid, c.relkind in ('r', 'p') from pg_catalog.pg_class c "
                       "join pg_catalog.pg_namespace n "
                       "on n.oid = c.relnamespace where n.nspname = $1 and c.relname = $2 and "
                       "c.relkind = any ($3::char[])",
                       {schema, name, sequence ? "{S}" : "{r,v,p,m,f}"});
        if (!PQntuples(r.get())) {
            if (sequence) OraError(2289, "sequence does not exist");
            OraError(942, "table or view does not exist");
        }
        allowed = sequence ? std::vector<std::string>{"SELECT"}
                           : std::vector<std::string>{"SELECT", "INSERT", "UPDATE", "DELETE"};
        // GRANT ... ON TABLE also covers views on the server, so one word serves both.
        // GuardForPasswordRoles relies on this prefix.
        targets.push_back((sequence ? "sequence " : "table ") + Ident(schema) + "." + Ident(name));
        // As for routines, a null ACL is replaced by the default for the kind of object, so that
        // aclexplode has entries to return.
        acls.push_back(
            std::string("select coalesce(relacl, acldefault('") + (sequence ? "s" : "r") +
            "', relowner)) from pg_catalog.pg_class where oid = " + PQgetvalue(r.get(), 0, 0));
        rowSecurity = PQgetvalue(r.get(), 0, 1)[0] == 't';
    }
    // Each privilege named, and whether it came from ALL: a revoke of ALL takes what the
    // grantee holds, any other revoke what it names, which must be held.
    std::vector<std::pair<std::string, bool>> privs;
    // Duplicates are merged, and a privilege that is also named by itself loses its ALL mark in
    // either order. REVOKE ALL, SELECT therefore fails if SELECT is not held, while the other
    // privileges from ALL are skipped when missing.
    auto add = [&](const std::string& p, bool fromAll) {
        for (auto& [q, all] : privs)
            if (q == p) {
                all = all && fromAll;
                return;
            }
        privs.emplace_back(p, fromAll);
    };
    for (const std::string& p : privileges) {
        if (p == "ALL") {
            for (const std::string& a : allowed) add(a, true);
            continue;
        }
        // The error follows the kind of object: SELECT on a procedure gives ORA-02225, EXECUTE on
        // a table ORA-02224.
        if (std::find(allowed.begin(), allowed.end(), p) == allowed.end()) {
            if (kind == PgObjectKind::Sequence)
                OraError(2205, "only SELECT and ALTER privileges are valid for sequences");
            if (kind == PgObjectKind::Routine)
                OraError(2225, "only EXECUTE and DEBUG privileges are valid for procedures");
            OraError(2224, "EXECUTE privilege not allowed for tables");
        }
        add(p, false);
    }
    // The grantee is resolved after the object and the privileges, so when several things are
    // wrong, the object's error is the one reported.
    const Grantee g = ResolveGrantee(conn, database, granteeName);
    // A sequence's SELECT is the server's USAGE (NEXTVAL) and SELECT (CURRVAL).
    const bool sequence = kind == PgObjectKind::Sequence;
    // A privilege counts as held only if every target grants it directly: for a package with three
    // functions, all three. A sequence is tested on USAGE alone, since USAGE and SELECT are
    // granted and revoked together here.
    auto held = [&](const std::string& p) {
        for (const std::string& acl : acls)
            if (!DirectlyGranted(conn, acl, g.key, sequence ? "USAGE" : p)) return false;
        return true;
    };
    std::string list;
    // With only SELECT held, REVOKE ALL on a table builds the list SELECT, while REVOKE SELECT,
    // INSERT stops at INSERT with ORA-01927 before anything has been revoked.
    for (const auto& [p, fromAll] : privs) {
        if (!grant && !held(p)) {
            if (fromAll) continue;
            OraError(1927, "cannot REVOKE privileges you did not grant");
        }
        list += (list.empty() ? "" : ", ") + (sequence ? std::string("USAGE, SELECT") : p);
    }
    // A revoke gets here when ALL found nothing to take, which is an error. A grant gets here only
    // with no privileges named, and then there is nothing to do.
    if (list.empty()) {
        if (!grant) OraError(1927, "cannot REVOKE privileges you did not grant");
        return;
    }
    // One statement goes out for each target, so a package with three functions takes three.
    for (const std::string& target : targets)
        Run(conn, (grant ? "grant " : "revoke ") + list + " on " + target +
                      (grant ? " to " : " from ") + g.sql);
    // Without USAGE on the schema no object in it can be reached; it is kept on a revoke,
    // as the grantee may hold other objects of the schema and USAGE alone reaches nothing.
    if (grant) Run(conn, "grant usage on schema " + Ident(schema) + " to " + g.sql);
    // The guard is added at the grant, when a password role first gains rights on the table, and
    // only for kinds that accept row-level policies. The target found above is the table itself,
    // the sole entry for this kind of object.
    if (grant && rowSecurity && KindOf(conn, g.key) == 'P') GuardForPasswordRoles(conn, targets[0]);
}

// Sets the password verifier of `role` (a LOGIN role from then on).
void SetPassword(PGconn* conn, const std::string& role, std::string_view password) {
    // ALTER ROLE takes no parameters, so the verifier is written as a literal. LOGIN is set as
    // well, which lets a user created without a password log on once one is given.
    Run(conn, "alter role " + Ident(role) + " login password " +
                  Literal(conn, Verifier(conn, role, password)));
}

}  // namespace

// A user is two things on the server: a role named for user and database, and a schema named for
// the user alone. For ALICE in erp these are alice@erp and alice.
void PgCreateUser(PGconn* admin, const std::string& database, const std::string& user,
                  std::optional<std::string_view> password) {
    const std::string role = PgRoleName(user, database), schema = PgName(user);
    const std::string owner = Ident(PgOwnerRole(database));
    RequireFreeName(admin, role, user, 1920, "user");
    // The schema name carries no database suffix, so it is checked apart from the role. A user
    // INFORMATION_SCHEMA passes the role check but meets the server's own information_schema here.
    if (Any(admin, "select 1 from pg_catalog.pg_namespace where nspname = $1", {schema}))
        OraError(1920, "user name '" + user + "' conflicts with the schema '" + schema + "'");
    // The verifier is computed before anything is written: an empty password writes nothing.
    const std::string secret =
        password ? " login password " + Literal(admin, Verifier(admin, role, *password))
                 : " nologin";
    // INHERIT gives the user the rights of plain roles granted to it without a SET ROLE. Without a
    // password the role can't log on until SetPassword changes that.
    Run(admin, "create role " + Ident(role) + " inherit" + secret);
    // The schema belongs to the database's owner role and not to the user, which is why the user
    // needs the USAGE grant that follows even on its own schema.
    Run(admin, "create schema " + Ident(schema) + " authorization " + owner);
    Run(admin, "grant usage on schema " + Ident(schema) + " to " + Ident(role));
    // Default privileges reach only objects created afterwards, and only those created by the
    // named owner role. They are set while the schema is still empty, so tables, sequences and
    // functions that the owner role adds later are open to the user.
    for (const char* objects : {"tables", "sequences", "functions"})
        Run(admin, "alter default privileges for role " + owner + " in schema " + Ident(schema) +
                       " grant all on " + objects + " to " + Ident(role));
    Run(admin,
        R"(insert into "ora$cat".principals(role, name, kind, schema) values ($1, $2, 'U', $3))",
        {role, user, schema});
}

void PgAlterUserPassword(PGconn* admin, const std::string& database, const std::string& user,
                         std::string_view password) {
    const std::string role = PgRoleName(user, database);
    // The kind is checked before the password is touched, so ALTER USER can't change the password
    // of a role.
    RequireUser(admin, role, user);
    SetPassword(admin, role, password);
}

void PgDropUser(PGconn* admin, const std::string& database, const std::string& user, bool cascade) {
    const std::string role = PgRoleName(user, database), schema = PgName(user);
    RequireUser(admin, role, user);
    // Only sessions in this database count, and the test comes before anything is dropped, so a
    // refused DROP USER leaves the account whole.
    if (Any(admin, "select 1 from pg_catalog.pg_stat_activity where usename = $1 and datname = $2",
            {role, database}))
        OraError(1940, "cannot drop a user that is currently connected");
    // One relation or one function in the schema is enough, whichever it is. The result matters
    // only without CASCADE, where it turns the drop into ORA-01922.
    const bool holdsObjects =
        Any(admin,
            "select 1 from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = "
            "c.relnamespace where n.nspname = $1 union all select 1 from pg_catalog.pg_proc p "
            "join pg_catalog.pg_namespace n on n.oid = p.pronamespace where n.nspname = $1",
            {schema});
    if (holdsObjects && !cascade)
        OraError(1922, "CASCADE must be specified to drop '" + user + "'");
    // The schema has to be dropped by name: the owner role owns it, so the DROP OWNED in
    // DropPrincipal would leave it in place. CASCADE also removes what depends on its objects from
    // other schemas.
    Run(admin, "drop schema if exists " + Ident(schema) + " cascade");
    DropPrincipal(admin, role);
}

void PgCreateRole(PGconn* admin, const std::string& database, const std::string& role,
                  std::optional<std::string_view> password) {
    const std::string pgRole = PgRoleName(role, database);
    RequireFreeName(admin, pgRole, role, 1921, "role");
    if (password) {
        // The role logs on only to prove its password (ora.role_admit); its users work
        // under their own logins and reach it through its gate.
        const std::string gate = PgRoleName(GateName(role), database);
        // Both names are checked before the first role is created, so a clash on the gate does not
        // leave a password role without one.
        RequireFreeName(admin, gate, GateName(role), 1921, "role");
        Run(admin, "create role " + Ident(pgRole) + " inherit login password " +
                       Literal(admin, Verifier(admin, pgRole, *password)));
        // PgEnableRole proves the password by logging on to this database as the role, which takes
        // the CONNECT privilege.
        Run(admin, "grant connect on database " + Ident(database) + " to " + Ident(pgRole));
        // NOINHERIT stops the role's rights at the gate: a user who is a member of the gate may
        // SET ROLE to the password role, but does not hold its rights merely by being a member.
        Run(admin, "create role " + Ident(gate) + " nologin noinherit");
        Run(admin, "grant " + Ident(pgRole) + " to " + Ident(gate));
        // The admin option lets the owner role add members to the gate and remove them.
        Run(admin,
            "grant " + Ident(gate) + " to " + Ident(PgOwnerRole(database)) + " with admin option");
        // Recording the gate as 'G' is what keeps it out of the principals the engine lists and
        // makes name lookups refuse it.
        Run(admin, R"(insert into "ora$cat".principals(role, name, kind) values ($1, $2, 'G'))",
            {gate, GateName(role)});
    } else {
        Run(admin, "create role " + Ident(pgRole) + " inherit nologin");
    }
    Run(admin, R"(insert into "ora$cat".principals(role, name, kind) values ($1, $2, $3))",
        {pgRole, role, password ? "P" : "R"});
}

void PgAlterRolePassword(PGconn* admin, const std::string& database, const std::string& role,
                         std::string_view password) {
    const std::string pgRole = PgRoleName(role, database);
    // A plain role is refused because it has no gate and its members already inherit its rights,
    // so a password would protect nothing.
    if (RequireRole(admin, pgRole, role) != 'P')
        OraError(1979, "missing or invalid password for role '" + role +
                           "' (a role without a password cannot be given one)");
    SetPassword(admin, pgRole, password);
}

void PgDropRole(PGconn* admin, const std::string& database, const std::string& role) {
    const std::string pgRole = PgRoleName(role, database);
    // The gate is a separate principal with its own catalogue row, so it is dropped with the role.
    // A gate that has no such row is passed over.
    if (RequireRole(admin, pgRole, role) == 'P') {
        const std::string gate = PgRoleName(GateName(role), database);
        if (KindOf(admin, gate) == 'G') DropPrincipal(admin, gate);
    }
    DropPrincipal(admin, pgRole);
}

void PgGrantRole(PGconn* admin, const std::string& database, const std::string& role,
                 const std::string& grantee) {
    const std::string pgRole = PgRoleName(role, database);
    const char kind = RequireRole(admin, pgRole, role);
    const Grantee g = ResolveGrantee(admin, database, grantee);
    // This covers both sorts of role, before the split below: a role can't be granted to itself.
    if (g.key == pgRole) OraError(1934, "circular role grant detected");
    // A password role is only noted in the catalogue and gives no server membership, so the
    // grantee gains no rights until PgEnableRole. Granting it twice is harmless, and PUBLIC is
    // accepted here because its key is stored like any other.
    if (kind == 'P') {
        Run(admin,
            R"(insert into "ora$cat".role_grants(grantee, role) values ($1, $2) on conflict do nothing)",
            {g.key, pgRole});
        return;
    }
    if (g.key == "public")
        OraError(1931, "cannot grant role '" + role +
                           "' to PUBLIC on a PostgreSQL server (no role is a member of PUBLIC)");
    // The question is whether the role being granted already belongs to the grantee, directly or
    // through others. After GRANT A TO B, B is a member of A, so GRANT B TO A finds that
    // membership and is refused.
    if (Any(admin, "select 1 where pg_has_role($1::name, $2::name, 'MEMBER')", {pgRole, g.key}))
        OraError(1934, "circular role grant detected");
    Run(admin, "grant " + Ident(pgRole) + " to " + g.sql);
}

void PgRevokeRole(PGconn* admin, const std::string& database, const std::string& role,
                  const std::string& grantee) {
    const std::string pgRole = PgRoleName(role, database);
    const char kind = RequireRole(admin, pgRole, role);
    const Grantee g = ResolveGrantee(admin, database, grantee);
    const std::string notGranted = "ROLE '" + role + "' not granted to '" + grantee + "'";
    if (kind == 'P') {
        Result r =
            Run(admin, R"(delete from "ora$cat".role_grants where grantee = $1 and role = $2)",
                {g.key, pgRole});
        // PQcmdTuples gives the number of deleted rows as text; zero means there was no such
        // grant.
        if (std::string(PQcmdTuples(r.get())) == "0") OraError(1951, notGranted);
        // Who may SET ROLE to it is decided again at the next enabling: the gate's members
        // (but the owner role, which grants it) lose it now.
        const std::string gate = PgRoleName(GateName(role), database);
        // The list covers all members of the gate but the owner role, not just the grantee named:
        // the grantee may itself be a role or PUBLIC, through which several users were let in.
        Result members =
            Run(admin,
                "select u.rolname from pg_catalog.pg_auth_members m join pg_catalog.pg_roles g "
                "on g.oid = m.roleid join pg_catalog.pg_roles u on u.oid = m.member "
                "where g.rolname = $1 and u.rolname <> $2",
                {gate, PgOwnerRole(database)});
        for (int i = 0; i < PQntuples(members.get()); ++i)
            Run(admin, "revoke " + Ident(gate) + " from " + Ident(PQgetvalue(members.get(), i, 0)));
        return;
    }
    // Only a direct membership counts. A user who has the role through another role gets
    // ORA-01951, and so does PUBLIC, which is never a member.
    if (!Any(admin,
             "select 1 from pg_catalog.pg_auth_members m join pg_catalog.pg_roles r on r.oid = "
             "m.roleid join pg_catalog.pg_roles u on u.oid = m.member where r.rolname = $1 and "
             "u.rolname = $2",
             {pgRole, g.key}))
        OraError(1951, notGranted);
    Run(admin, "revoke " + Ident(pgRole) + " from " + g.sql);
}

namespace {

void ChangeSystemPrivilege(PGconn* conn, const std::string& database, const std::string& privilege,
                           const std::string& grantee, bool grant) {
    const Grantee g = ResolveGrantee(conn, database, grantee);
    const std::string notGranted = "system privileges not granted to '" + grantee + "'";
    // CREATE SESSION is the one privilege with a server counterpart, CONNECT on the database. Any
    // other is a row in sys_privs, where a repeated grant changes nothing and a revoke that
    // deletes no row is an error.
    if (privilege != "CREATE SESSION") {
        Result r =
            Run(conn,
                grant ? R"(insert into "ora$cat".sys_privs(grantee, privilege) values ($1, $2)
                                  on conflict do nothing)"
                      : R"(delete from "ora$cat".sys_privs where grantee = $1 and privilege = $2)",
                {g.key, privilege});
        if (!grant && std::string(PQcmdTuples(r.get())) == "0") OraError(1952, notGranted);
        return;
    }
    if (g.key == "public")
        OraError(1931,
                 "cannot grant CREATE SESSION to PUBLIC on a PostgreSQL server (every role of "
                 "the cluster could log on to the database)");
    // The database's ACL is null until someone changes it, so its default is spelled out as for
    // objects. CONNECT that comes through a role or PUBLIC does not count, as revoking it from
    // this grantee would change nothing.
    if (!grant && !DirectlyGranted(conn,
                                   "select coalesce(datacl, acldefault('d', datdba)) from "
                                   "pg_catalog.pg_database where datname = " +
                                       Literal(conn, database),
                                   g.key, "CONNECT"))
        OraError(1952, notGranted);
    Run(conn, (grant ? "grant connect on database " : "revoke connect on database ") +
                  Ident(database) + (grant ? " to " : " from ") + g.sql);
}

}  // namespace

void PgGrantSystemPrivilege(PGconn* admin, const std::string& database,
                            const std::string& privilege, const std::string& grantee) {
    // The grant and revoke entry points share one implementation and differ only in the final
    // flag, so a check added there applies to both.
    ChangeSystemPrivilege(admin, database, privilege, grantee, true);
}

void PgRevokeSystemPrivilege(PGconn* admin, const std::string& database,
                             const std::string& privilege, const std::string& grantee) {
    ChangeSystemPrivilege(admin, database, privilege, grantee, false);
}

void PgGrantObjectPrivileges(PGconn* admin, const std::string& database, PgObjectKind kind,
                             const std::string& owner, const std::string& object,
                             const std::vector<std::string>& privileges,
                             const std::string& grantee) {
    ChangeObjectPrivileges(admin, database, kind, owner, object, privileges, grantee, true);
}

void PgRevokeObjectPrivileges(PGconn* admin, const std::string& database, PgObjectKind kind,
                              const std::string& owner, const std::string& object,
                              const std::vector<std::string>& privileges,
                              const std::string& grantee) {
    ChangeObjectPrivileges(admin, database, kind, owner, object, privileges, grantee, false);
}

// The database name is not needed, since the catalogue read belongs to the database the connection
// is in.
PgPrincipals PgLoadPrincipals(PGconn* conn, const std::string&) {
    PgPrincipals out;
    Result r = Run(conn, R"(select name, kind from "ora$cat".principals)");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const char kind = PQgetvalue(r.get(), i, 1)[0];
        // Gates are an internal device, so the engine does not see them as roles.
        if (kind == 'G') continue;
        if (kind == 'U')
            out.users.insert(PQgetvalue(r.get(), i, 0));
        else
            out.roles[PQgetvalue(r.get(), i, 0)] = kind == 'P';
    }
    return out;
}

PgPrivileges PgLoadPrivileges(PGconn* conn, const std::string& database,
                              const std::string& grantee) {
    // One row per fact: kind, owner (or name), object, privilege. `g` is the grantee's
    // role; `held` the roles whose rights it has (itself among them) and PUBLIC.
    static const char* const kSql = R"SQL(
with g as (select oid from pg_catalog.pg_roles where rolname = $1),
held as (select r.rolname from pg_catalog.pg_roles r, g where pg_has_role(g.oid, r.oid, 'USAGE')
         union all select 'public'),
objects as (
    select u.name as owner, n.oid as nsp, c.oid as rel, c.relname, c.relkind
    from "ora$cat".principals u
    join pg_catalog.pg_namespace n on n.nspname = u.schema
    join pg_catalog.pg_class c on c.relnamespace = n.oid
    where u.kind = 'U' and c.relkind in ('r', 'v', 'p', 'm', 'f', 'S'))
select 'O', o.owner, o.relname, p.priv
from objects o, g, (values ('SELECT'), ('INSERT'), ('UPDATE'), ('DELETE')) p(priv)
where o.relkind <> 'S' and has_schema_privilege(g.oid, o.nsp, 'USAGE')
  and has_table_privilege(g.oid, o.rel, p.priv)
union all
select 'O', o.owner, o.relname, 'SELECT'
from objects o, g
where o.relkind = 'S' and has_schema_privilege(g.oid, o.nsp, 'USAGE')
  and has_sequence_privilege(g.oid, o.rel, 'USAGE')
union all
select distinct 'O', u.name, split_part(f.proname, '.', 1), 'EXECUTE'
from "ora$cat".principals u
join pg_catalog.pg_namespace n on n.nspname = u.schema
join pg_catalog.pg_proc f on f.pronamespace = n.oid, g
where u.kind = 'U' and has_schema_privilege(g.oid, n.oid, 'USAGE')
  and has_function_privilege(g.oid, f.oid, 'EXECUTE')
union all
select 'R', p.name, null, null
from "ora$cat".principals p, g
where p.kind = 'R' and p.role <> $1 and pg_has_role(g.oid, p.role, 'USAGE')
union all
select distinct 'P', p.name, null, null
from "ora$cat".principals p join "ora$cat".role_grants rg on rg.role = p.role
where p.kind = 'P' and rg.grantee in (select rolname from held)
union all
select 'C', 'CREATE SESSION', null, null
from g where has_database_privilege(g.oid, $2, 'CONNECT')
union all
select distinct 'S', s.privilege, null, null
from "ora$cat".sys_privs s where s.grantee in (select rolname from held)
)SQL";
    // The role is $1 and the database $2 in the query. If the role does not exist, `g` is empty
    // and the parts that join it return nothing, but `held` still contains PUBLIC, so password
    // roles and system privileges granted to PUBLIC are listed.
    const std::string role = PgRoleName(grantee, database);
    Result r = Run(conn, kSql, {role, database});
    PgPrivileges out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const std::string name = PQgetvalue(r.get(), i, 1);
        switch (PQgetvalue(r.get(), i, 0)[0]) {
            case 'O':
                // The owner comes from the catalogue in the engine's form, while the object's name
                // is the server's and is turned back: schema hr, table emp gives HR.EMP. A
                // function pkg.get was cut to pkg in the query, so EXECUTE is recorded for the
                // package HR.PKG.
                out.objectPrivileges[name + "." + OracleName(PQgetvalue(r.get(), i, 2))].insert(
                    PQgetvalue(r.get(), i, 3));
                break;
            case 'R':
                out.roles.insert(name);
                break;
            case 'P':
                out.passwordRoles.insert(name);
                break;
            // CREATE SESSION and the recorded system privileges both carry their name in the
            // second column, so they go into one set.
            default:  // 'C', 'S'
                out.systemPrivileges.insert(name);
                break;
        }
    }
    return out;
}

void PgEnableRole(PGconn* userConn, const std::string& target, const std::string& database,
                  const std::string& user, const std::string& role, std::string_view password) {
    // The grant is checked on the user's own connection before the password is tried. A role that
    // is unknown, not granted or without a password gives the same error.
    if (!PgLoadPrivileges(userConn, database, user).passwordRoles.count(role))
        OraError(1924, "role '" + role + "' not granted or does not exist");
    const std::string pgRole = PgRoleName(role, database);
    // The password is proven by logging on as the role (the server checks it; it never
    // travels as text); that connection only vouches for the session's request, then
    // closes. A refused password changes nothing in the session.
    std::string clear(password);
    std::unique_ptr<db::PgConnection> proof;
    try {
        proof = std::make_unique<db::PgConnection>(target, &pgRole, &clear);
    } catch (const sys::EDatabaseError& e) {
        // The copy is wiped here and again after the try block, so both ways out clear it. Only a
        // refused logon becomes ORA-01979; any other failure, such as a server that can't be
        // reached, is passed on as it came.
        sodium_memzero(clear.data(), clear.size());
        if (e.ErrorCode() == 1017)
            OraError(1979, "missing or invalid password for role '" + role + "'");
        throw;
    }
    sodium_memzero(clear.data(), clear.size());
    // The token links the two connections: the user's session asks for it, and the session logged
    // on as the role hands it back to ora.role_admit. Neither call can change places, since the
    // second needs the first one's result.
    Result token = Run(userConn, "select ora.role_request($1)", {pgRole});
    Run(proof->conn(), "select ora.role_admit($1)", {PQgetvalue(token.get(), 0, 0)});
    proof.reset();
    // SET ROLE comes last, so a failure in any earlier step leaves the session in the role it had.
    Run(userConn, "set role " + Ident(pgRole));
}

void PgDisableRole(PGconn* userConn) {
    // The role is reset first, so ora.role_release runs under the session's own user and not under
    // the role being given up.
    Run(userConn, "reset role");
    Run(userConn, "select ora.role_release()");
}

bool PgBackend::RunSecurityStatement(
    const sql::Statement& st,
    const std::function<ObjKind(std::string& owner, std::string& name)>& objectOf) {
    using sql::Statement;
    const std::string& db = database();
    // This first switch only sorts: a statement of another kind returns false before Security is
    // called, and the caller has to run it some other way.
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
    Security([&](PGconn* c) {
        switch (st.kind) {
            case Statement::CreateUser:
                // A user without authentication gets no password and can't log on. Otherwise the
                // password is passed on even when empty, and Verifier then raises ORA-00988.
                PgCreateUser(c, db, st.objectName,
                             st.noAuthentication ? std::nullopt
                                                 : std::optional<std::string_view>(st.password));
                break;
            case Statement::AlterUser:
                PgAlterUserPassword(c, db, st.objectName, st.password);
                break;
            case Statement::DropUser:
                // For DROP USER the statement's `unique` flag carries CASCADE.
                PgDropUser(c, db, st.objectName, st.unique);
                break;
            case Statement::CreateRole:
                // `passwordGiven` separates a role without a password from one with an empty
                // password: the first is a plain role, the second an error.
                PgCreateRole(
                    c, db, st.objectName,
                    st.passwordGiven ? std::optional<std::string_view>(st.password) : std::nullopt);
                break;
            case Statement::DropRole:
                PgDropRole(c, db, st.objectName);
                break;
            case Statement::GrantSys:
            case Statement::RevokeSys:
                // Each privilege is handled for each grantee by a call of its own: two privileges
                // for three grantees make six calls.
                for (auto& g : st.grantees)
                    for (auto& p : st.privileges)
                        (st.kind == Statement::GrantSys ? PgGrantSystemPrivilege
                                                        : PgRevokeSystemPrivilege)(c, db, p, g);
                break;
            case Statement::GrantRole:
            case Statement::RevokeRole:
                // For these statements `privileges` holds the names of the roles being granted or
                // revoked.
                for (auto& r : st.privileges)
                    for (auto& g : st.grantees)
                        (st.kind == Statement::GrantRole ? PgGrantRole : PgRevokeRole)(c, db, r, g);
                break;
            case Statement::GrantObj:
            case Statement::RevokeObj: {
                std::string owner, name;
                // The callback fills in owner and name and returns the kind. It is called once,
                // before the loop, so all grantees get the same object.
                const ObjKind found = objectOf(owner, name);
                // Whatever is neither a table nor a sequence is handled as a routine, so if the
                // callback gains another kind, this choice must be extended with it.
                const PgObjectKind kind = found == ObjKind::Table      ? PgObjectKind::Table
                                          : found == ObjKind::Sequence ? PgObjectKind::Sequence
                                                                       : PgObjectKind::Routine;
                // The privileges go over as a whole list for each grantee, because
                // ChangeObjectPrivileges has to see ALL and the named ones together to merge them.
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

}  // namespace oracle
