// A copy of an engine database on its PostgreSQL server, with users and roles of its own.
//
// The server copies the database itself (CREATE DATABASE ... TEMPLATE: one consistent
// snapshot of tables, sequences, functions and the catalogue schema). Roles belong to the
// cluster, not to a database, so the copy's objects still name the source's roles then:
// each of them (its users and roles, "ora$cat".principals, and its owner role) is cloned
// under the copy's name, and ownership, grants, default privileges, memberships, the
// database's own rights and the catalogue rows move to the clones. The server's record of
// which objects depend on which roles (pg_shdepend, what DROP OWNED reads) then must name
// none of the source's roles: anything the copy could not move is an error, never a right
// left behind. Everything after the server's copy runs in one transaction on the copy;
// any failure drops the copy (the cloned roles go with the rolled-back transaction).
#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/oracle/execution/session.h"
#include "platform/oracle/postgres/pg_backend.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/translation/sql_dialect.h"

namespace oracle {

namespace {

// The server a libpq connection text reaches (host, address and port, after libpq's
// defaults), to tell whether two texts name databases of one cluster.
std::string ServerOf(const std::string& target) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(target.c_str(), &error), &PQconninfoFree);
    if (error) PQfreemem(error);
    if (!options)
        OraError(12154,
                 "TNS:could not resolve the connect identifier specified (PostgreSQL "
                 "connection text that libpq cannot read)");
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(),
                                                                          &PQconninfoFree);
    auto value = [&](const char* key) {
        for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
            if (std::strcmp(o->keyword, key) == 0 && o->val && *o->val) return std::string(o->val);
        for (const PQconninfoOption* o = defaults ? defaults.get() : nullptr; o && o->keyword; ++o)
            if (std::strcmp(o->keyword, key) == 0 && o->val) return std::string(o->val);
        return std::string();
    };
    return value("host") + "\n" + value("hostaddr") + "\n" + value("port");
}

// `text` as a SQL string literal.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out + "'";
}

std::vector<std::string> Column(db::PgConnection& c, const std::string& sql) {
    db::PgResult r = c.Command(sql);
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back(PQgetvalue(r.get(), i, 0));
    return out;
}

// The role mapping of the copy: temporary table ora$copy_roles(old, new, old_oid), filled
// with the source's roles and their clones' names.
const char* kMapTableSql = R"SQL(
create temporary table "ora$copy_roles"(old name primary key, new text not null unique,
                                        old_oid oid not null) on commit drop
)SQL";
const char* kMapSql = R"SQL(
insert into "ora$copy_roles"(old, new, old_oid)
select r.rolname, left(r.rolname, length(r.rolname) - length($1)) || $2, r.oid
from pg_catalog.pg_roles r
where r.rolname in (select role from "ora$cat".principals union select $3)
  and right(r.rolname, length($1)) = $1
)SQL";

// A grantee (`oid`, 0 for PUBLIC) in statement text: its clone when it is one of the
// source's roles (`clone` true), else the role itself.
std::string GranteeSql(const std::string& oid, bool clone) {
    return "case when " + oid + " = 0 then 'public' else coalesce(" +
           (clone
                ? "(select quote_ident(new) from \"ora$copy_roles\" where old_oid = " + oid + "), "
                : std::string()) +
           "(select quote_ident(rolname) from pg_catalog.pg_roles where oid = " + oid + ")) end";
}

// Statements that make the default privileges that `owner` (a source role, "old") sets
// in the copy those of its clone ("new"), or take them from the source role ("old").
// A default privilege for a schema only adds to the server's defaults; one for the whole
// database is the complete list, the server's defaults (acldefault) included.
std::string DefaultPrivilegesSql(bool forClone) {
    const std::string role = forClone ? "m.new" : "m.old";
    const std::string kind =
        "case d.defaclobjtype when 'r' then 'tables' when 'S' then 'sequences' when 'f' then "
        "'functions' when 'T' then 'types' else 'schemas' end";
    const std::string scope =
        "case when d.defaclnamespace = 0 then '' else ' in schema ' || "
        "quote_ident((select nspname from pg_catalog.pg_namespace where oid = "
        "d.defaclnamespace)) end";
    const std::string defaults =
        "pg_catalog.aclexplode(pg_catalog.acldefault(case d.defaclobjtype when 'S' then 's' "
        "else d.defaclobjtype end, d.defaclrole))";
    auto held = [&](const std::string& from, const std::string& alias) {
        return "exists (select 1 from " + from + " y where y.grantee = " + alias +
               ".grantee and y.privilege_type = " + alias + ".privilege_type)";
    };
    // Set: what the list holds beyond the defaults (a schema's whole list); reset: the
    // defaults the list lacks.
    const std::string set = "select " + role + ", " + scope + ", 'grant', e.privilege_type, " +
                            kind + ", ' to ', " + GranteeSql("e.grantee", forClone) +
                            " from pg_catalog.pg_default_acl d join \"ora$copy_roles\" m on "
                            "m.old_oid = d.defaclrole cross join "
                            "pg_catalog.aclexplode(d.defaclacl) e where d.defaclnamespace <> 0 "
                            "or not " +
                            held(defaults, "e");
    const std::string reset =
        "select " + role + ", '', 'revoke', x.privilege_type, " + kind + ", ' from ', " +
        GranteeSql("x.grantee", forClone) +
        " from pg_catalog.pg_default_acl d join \"ora$copy_roles\" m on m.old_oid = "
        "d.defaclrole cross join " +
        defaults + " x where d.defaclnamespace = 0 and not " +
        held("pg_catalog.aclexplode(d.defaclacl)", "x");
    // The clone gets what the source role set; the source role goes back to none set:
    // its grants revoked, the defaults it revoked granted again.
    const std::string both = "(" + set + ") union all (" + reset + ")";
    const std::string rows =
        forClone ? both
                 : "select a, b, case c when 'grant' then 'revoke' else 'grant' end, d, e, case c "
                   "when 'grant' then ' from ' else ' to ' end, g from (" +
                       both + ") s(a, b, c, d, e, f, g)";
    return "select format('alter default privileges for role %I%s %s %s on %s%s%s', r.a, r.b, "
           "r.c, r.d, r.e, r.f, r.g) from (" +
           rows + ") r(a, b, c, d, e, f, g)";
}

// Moves everything of the source database `from`'s roles in the copy (the connection's
// database) to clones named for `to`; see the file's comment.
void MoveToOwnRoles(db::PgConnection& c, const std::string& from, const std::string& to) {
    const std::string oldSuffix = "@" + from, newSuffix = "@" + to, oldOwner = PgOwnerRole(from);
    {
        const char* params[] = {oldSuffix.c_str(), newSuffix.c_str(), oldOwner.c_str()};
        c.Command(kMapTableSql);
        c.Params(kMapSql, 3, params);
    }
    db::PgResult longest =
        c.Command("select new, octet_length(new) from \"ora$copy_roles\" order by 2 desc limit 1");
    if (PQntuples(longest.get()) && std::atoi(PQgetvalue(longest.get(), 0, 1)) > 63)
        OraError(972, std::string("identifier is too long (") + PQgetvalue(longest.get(), 0, 1) +
                          " bytes as a PostgreSQL role of the copy, at most 63): " +
                          PQgetvalue(longest.get(), 0, 0));
    std::vector<std::string> statements;
    auto add = [&](const std::string& sql) {
        for (std::string& s : Column(c, sql)) statements.push_back(std::move(s));
    };
    // The clones: a login role keeps its password (the server's SCRAM verifier, which
    // does not depend on the role's name); rights beyond these never come along.
    add("select format('create role %I %s %s connection limit %s%s%s', m.new, "
        "case when a.rolcanlogin then 'login' else 'nologin' end, "
        "case when a.rolinherit then 'inherit' else 'noinherit' end, a.rolconnlimit, "
        "case when a.rolpassword is null then '' else ' password ' || "
        "quote_literal(a.rolpassword) end, "
        "case when a.rolvaliduntil is null then '' else ' valid until ' || "
        "quote_literal(a.rolvaliduntil) end) "
        "from \"ora$copy_roles\" m join pg_catalog.pg_authid a on a.oid = m.old_oid");
    // Memberships among the source's roles.
    add("select format('grant %I to %I%s', r.new, m.new, case when am.admin_option then "
        "' with admin option' else '' end) from pg_catalog.pg_auth_members am "
        "join \"ora$copy_roles\" r on r.old_oid = am.roleid "
        "join \"ora$copy_roles\" m on m.old_oid = am.member");
    // The database: its owner and the rights on it, as on the source (the server's copy
    // starts with the defaults, CONNECT for PUBLIC among them).
    add("select format('alter database %I owner to %I', current_database(), new) from "
        "\"ora$copy_roles\" where old = " +
        Quoted(oldOwner));
    statements.push_back("revoke all on database " + QuoteIdentifier(to) + " from public");
    add("select format('grant %s on database %I to %s%s', e.privilege_type, current_database(), " +
        GranteeSql("e.grantee", true) +
        ", case when e.is_grantable then ' with grant option' else '' end) "
        "from pg_catalog.pg_database d cross join pg_catalog.aclexplode(d.datacl) e "
        "where d.datname = " +
        Quoted(from) + " and e.grantee <> d.datdba");
    // Ownership of the objects in the copy (a table's indexes follow it); the rights the
    // old owner gave move with it.
    const std::string inCopy =
        "d.dbid = (select oid from pg_catalog.pg_database where datname = current_database())";
    add("select format('alter %s %s owner to %I', o.type, o.identity, m.new) "
        "from pg_catalog.pg_shdepend d join \"ora$copy_roles\" m on m.old_oid = d.refobjid "
        "cross join lateral pg_catalog.pg_identify_object(d.classid, d.objid, d.objsubid) o "
        "where " +
        inCopy +
        " and d.deptype = 'o' and d.classid <> "
        "'pg_catalog.pg_default_acl'::regclass "
        "order by o.type = 'schema' desc, o.type = 'table' desc");
    // Rights granted to the source's roles on tables, sequences, views, schemas, functions
    // and types: granted to the clones, then revoked from the source's roles.
    // Each object's access list, kind and name, looked up from its dependency row.
    const std::string object =
        "cross join lateral (select c.relacl, case c.relkind when 'S' then 'sequence' else "
        "'table' end, format('%I.%I', n.nspname, c.relname) from pg_catalog.pg_class c join "
        "pg_catalog.pg_namespace n on n.oid = c.relnamespace where d.classid = "
        "'pg_catalog.pg_class'::regclass and c.oid = d.objid "
        "union all select nspacl, 'schema', quote_ident(nspname) from pg_catalog.pg_namespace "
        "where d.classid = 'pg_catalog.pg_namespace'::regclass and oid = d.objid "
        "union all select proacl, 'routine', oid::regprocedure::text from pg_catalog.pg_proc "
        "where d.classid = 'pg_catalog.pg_proc'::regclass and oid = d.objid "
        "union all select typacl, 'type', oid::regtype::text from pg_catalog.pg_type "
        "where d.classid = 'pg_catalog.pg_type'::regclass and oid = d.objid) o(acl, kind, name) ";
    const std::string granted =
        "from pg_catalog.pg_shdepend d join \"ora$copy_roles\" m on m.old_oid = d.refobjid " +
        object + "cross join pg_catalog.aclexplode(o.acl) e where " + inCopy +
        " and d.deptype = 'a' and d.objsubid = 0 and e.grantee = d.refobjid";
    add("select format('grant %s on %s %s to %I%s', e.privilege_type, o.kind, o.name, m.new, "
        "case when e.is_grantable then ' with grant option' else '' end) " +
        granted);
    add("select distinct format('revoke all on %s %s from %I cascade', o.kind, o.name, m.old) " +
        granted);
    add(DefaultPrivilegesSql(true));
    add(DefaultPrivilegesSql(false));
    // One round trip for them all (a copy changes a few hundred objects).
    std::string script;
    for (const std::string& s : statements) script += s + ";\n";
    c.Command(script);
    // The catalogue names the clones.
    c.Command(
        "update \"ora$cat\".principals p set role = m.new from \"ora$copy_roles\" m "
        "where p.role = m.old;"
        "update \"ora$cat\".role_grants g set grantee = m.new from \"ora$copy_roles\" m "
        "where g.grantee = m.old;"
        "update \"ora$cat\".role_grants g set role = m.new from \"ora$copy_roles\" m "
        "where g.role = m.old;"
        "update \"ora$cat\".sys_privs s set grantee = m.new from \"ora$copy_roles\" m "
        "where s.grantee = m.old");
    // Nothing in the copy may still depend on a source role.
    std::vector<std::string> left =
        Column(c,
               "select pg_catalog.pg_describe_object(d.classid, d.objid, d.objsubid) "
               "from pg_catalog.pg_shdepend d join \"ora$copy_roles\" m on m.old_oid = d.refobjid "
               "where " +
                   inCopy +
                   " or (d.dbid = 0 and d.classid = "
                   "'pg_catalog.pg_database'::regclass and d.objid = (select oid from "
                   "pg_catalog.pg_database where datname = current_database())) limit 3");
    if (!left.empty()) {
        std::string list;
        for (const std::string& l : left) list += (list.empty() ? "" : ", ") + l;
        OraError(1501,
                 "CREATE DATABASE failed: the copy could not move the rights of the "
                 "source's roles on " +
                     list);
    }
}

}  // namespace

void PgCopyDatabase(const std::string& fromTarget, const std::string& toTarget) {
    const std::string from = PgDatabaseName(fromTarget), to = PgDatabaseName(toTarget);
    if (ServerOf(fromTarget) != ServerOf(toTarget))
        OraError(1501,
                 "CREATE DATABASE failed: a database is copied on its own server only (the "
                 "copy names another server)");
    // The names the copy's roles take, checked before anything is made.
    PgOwnerRole(from);
    PgOwnerRole(to);
    db::PgConnection admin(toTarget, nullptr, nullptr, "postgres");
    auto any = [&](const std::string& sql, const std::string& param) {
        const char* params[] = {param.c_str()};
        return PQntuples(admin.Params(sql, 1, params).get()) > 0;
    };
    const char* kDatabase = "select 1 from pg_catalog.pg_database where datname = $1";
    if (!any(kDatabase, from) ||
        !any("select 1 from pg_catalog.pg_roles where rolname = $1", PgOwnerRole(from)))
        OraError(1034, "ORACLE not available (not a database of this engine: " + from + ")");
    if (any(kDatabase, to)) OraError(1501, "CREATE DATABASE failed: database exists: " + to);
    if (any("select 1 from pg_catalog.pg_roles where right(rolname, length($1)) = $1", "@" + to))
        OraError(1501, "CREATE DATABASE failed: the server still has roles of a database " + to);
    {
        // The server copies a database nobody is connected to (it waits a few seconds
        // for sessions to end, then refuses).
        // Copied file by file where the server can choose (PostgreSQL 15 on): the copy does
        // not pass through the write-ahead log, which is the quicker way for a database of
        // any size but the smallest.
        const bool strategy = PQserverVersion(admin.conn()) >= 150000;
        const std::string sql = "create database " + QuoteIdentifier(to) + " template " +
                                QuoteIdentifier(from) + (strategy ? " strategy file_copy" : "");
        db::PgResult r(PQexec(admin.conn(), sql.c_str()), &PQclear);
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        if (state && std::strcmp(state, "55006") == 0)
            OraError(1501, "CREATE DATABASE failed: database " + from +
                               " has sessions; a copy is made of a database nobody is "
                               "connected to");
        admin.Check(r.release());
    }
    try {
        db::PgConnection copy(toTarget, nullptr, nullptr);
        copy.Command("BEGIN");
        MoveToOwnRoles(copy, from, to);
        copy.Command("COMMIT");
    } catch (...) {
        // The copy's connection is closed by now: nothing stops the drop.
        PQclear(
            PQexec(admin.conn(),
                   ("drop database if exists " + QuoteIdentifier(to) + " with (force)").c_str()));
        throw;
    }
}

}  // namespace oracle
