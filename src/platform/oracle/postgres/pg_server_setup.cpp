// An engine database's setup on a PostgreSQL server (pg_security.h: PgSetUpDatabase, with
// the catalogue schema `ora$cat` and the server functions that the password roles and the
// ERP's server code rely on) and the checks of the cluster around it
// (PgCloseMaintenanceDatabases, PgServerFindings).
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/postgres/pg_run.h"
#include "platform/oracle/postgres/pg_security.h"
#include "platform/oracle/translation/sql_dialect.h"

namespace oracle {

using pg::Any;
using pg::Failed;
using pg::RaiseFailure;
using pg::Result;
using pg::Run;

namespace {

// The catalogue of users, roles, password-role grants, engine-checked system privileges
// and the sessions that enabled a password role. Names are PostgreSQL role names
// ("alice@erp"), `public` for PUBLIC; `name` keeps the engine's own spelling, `schema` the
// user's schema. Kind 'G' is the gate of a password role: the NOLOGIN, NOINHERIT member of
// the role that its users are made members of, so that they may SET ROLE to it without
// inheriting its rights. Each session reads only what concerns it, as its login or its
// current role: itself and the roles it holds, the users whose schemas it may use, the
// password roles granted to it; of the grants, the rows for those and for PUBLIC.
// `enabled_roles` is the owner role's alone: written and read by the functions below.
constexpr const char* kCatalogSql = R"SQL(
create schema if not exists "ora$cat";
create table if not exists "ora$cat".principals(
    role name primary key,
    name text not null unique,
    kind char(1) not null check (kind in ('U', 'R', 'P', 'G')),
    schema name unique);
create table if not exists "ora$cat".role_grants(
    grantee name not null,
    role name not null,
    primary key (grantee, role));
create table if not exists "ora$cat".sys_privs(
    grantee name not null,
    privilege text not null,
    primary key (grantee, privilege));
create table if not exists "ora$cat".enabled_roles(
    pid integer primary key,
    usr name not null,
    role name not null,
    token uuid not null,
    enabled boolean not null default false);
alter table "ora$cat".principals enable row level security;
alter table "ora$cat".role_grants enable row level security;
alter table "ora$cat".sys_privs enable row level security;
drop policy if exists concerned on "ora$cat".role_grants;
create policy concerned on "ora$cat".role_grants for select using (
    grantee = 'public' or exists (select 1 from pg_catalog.pg_roles r
                                  where r.rolname = grantee and (pg_has_role(r.oid, 'USAGE')
                                      or pg_has_role(session_user, r.oid, 'USAGE'))));
drop policy if exists concerned on "ora$cat".sys_privs;
create policy concerned on "ora$cat".sys_privs for select using (
    grantee = 'public' or exists (select 1 from pg_catalog.pg_roles r
                                  where r.rolname = grantee and (pg_has_role(r.oid, 'USAGE')
                                      or pg_has_role(session_user, r.oid, 'USAGE'))));
drop policy if exists concerned on "ora$cat".principals;
create policy concerned on "ora$cat".principals for select using (
    exists (select 1 from pg_catalog.pg_roles r
            where r.rolname = role and (pg_has_role(r.oid, 'USAGE')
                                        or pg_has_role(session_user, r.oid, 'USAGE')))
    or (kind = 'U' and exists (select 1 from pg_catalog.pg_namespace n
                               where n.nspname = schema and (has_schema_privilege(n.oid, 'USAGE')
                                   or has_schema_privilege(session_user, n.oid, 'USAGE'))))
    or (kind = 'P' and exists (select 1 from "ora$cat".role_grants g
                               where g.role = principals.role)));
grant usage on schema "ora$cat" to public;
grant select on "ora$cat".principals, "ora$cat".role_grants, "ora$cat".sys_privs to public;

-- The engine's user of the session's login; null for any other login (the password
-- role's own, an administrator). Server code takes the working user from here only.
-- This and role_gate run for every statement under row-level security: PL/pgSQL, whose
-- plans the session keeps, without a SET clause (a configuration change per call); every
-- name in them is qualified, and no session may create an object that could shadow an
-- operator (PUBLIC has CREATE on no schema and no TEMP).
create or replace function ora.session_user_name() returns text
language plpgsql stable security definer as $fn$
begin
return (select p.name from "ora$cat".principals p where p.role = session_user and p.kind = 'U');
end
$fn$;

-- True when this session enabled a password role (`r` when given) with the role's
-- password (ora.role_admit).
create or replace function ora.password_role_enabled(r name default null) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $fn$
begin
return exists (select 1 from "ora$cat".enabled_roles e
               where e.pid = pg_backend_pid() and e.usr = session_user
                 and (r is null or e.role = r) and e.enabled
                 and e.token::text = current_setting('ora.role_token', true));
end
$fn$;

-- True when the role `r` may work in this session: it is no password role, or the session
-- enabled it with its password.
create or replace function ora.role_enabled(r name) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $fn$
begin
return not exists (select 1 from "ora$cat".principals p where p.role = r and p.kind = 'P')
    or ora.password_role_enabled(r);
end
$fn$;

-- What the tables a password role is granted check for every statement that current role
-- runs: refused (ORA-01031) unless the role was enabled with its password in this session.
create or replace function ora.role_gate(r name) returns boolean
language plpgsql stable security definer as $fn$
begin
if not exists (select 1 from "ora$cat".principals p where p.role = r and p.kind = 'P')
   or exists (select 1 from "ora$cat".enabled_roles e
              where e.pid = pg_catalog.pg_backend_pid() and e.usr = session_user
                and e.role = r and e.enabled
                and e.token::text = pg_catalog.current_setting('ora.role_token', true)) then
    return true;
end if;
raise exception using errcode = '42501', message = 'ORA-01031: insufficient privileges (role '
    || r || ' not enabled with its password in this session)';
end
$fn$;

-- First step of SET ROLE r IDENTIFIED BY pw, on the user's own connection: r must be
-- granted to the session's user (directly, through a role it holds or to PUBLIC). Returns
-- the token that a connection logged on as r (with its password) passes to role_admit,
-- and keeps it in the session (a later session with the same process id lacks it).
create or replace function ora.role_request(r name) returns uuid
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $fn$
declare
    t uuid := gen_random_uuid();
begin
if not exists (select 1 from "ora$cat".principals p where p.role = session_user and p.kind = 'U')
   or not exists (select 1 from "ora$cat".role_grants g
                  join "ora$cat".principals p on p.role = g.role and p.kind = 'P'
                  where g.role = r and (g.grantee = 'public' or exists (
                      select 1 from pg_catalog.pg_roles x
                      where x.rolname = g.grantee and pg_has_role(session_user, x.oid, 'USAGE')))) then
    raise exception using message = 'ORA-01924: role ' || r || ' not granted or does not exist';
end if;
delete from "ora$cat".enabled_roles e where e.pid = pg_backend_pid()
    or not exists (select 1 from pg_catalog.pg_stat_activity a where a.pid = e.pid);
insert into "ora$cat".enabled_roles(pid, usr, role, token) values (pg_backend_pid(), session_user, r, t);
perform set_config('ora.role_token', t::text, false);
return t;
end
$fn$;

-- Second step, on a connection logged on as the password role (the server checked its
-- password): enables the role in the session that asked for `t`, and makes that session's
-- user a member of the role's gate so that it may SET ROLE to the role.
create or replace function ora.role_admit(t uuid) returns void
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $fn$
declare
    e record;
    g name;
begin
update "ora$cat".enabled_roles x set enabled = true where x.token = t and x.role = session_user
    returning x.usr, x.role into e;
if not found then
    raise exception using message = 'ORA-01979: missing or invalid password for role';
end if;
select p.role into g from "ora$cat".principals p
    where p.kind = 'G' and p.name = (select q.name || '$SET' from "ora$cat".principals q
                                     where q.role = e.role);
if g is null then
    raise exception using message = 'ORA-01924: role ' || e.role || ' has no gate';
end if;
if not pg_has_role(e.usr, g, 'MEMBER') then
    execute format('grant %I to %I', g, e.usr);
end if;
end
$fn$;

-- SET ROLE NONE: the session's password role is no longer enabled.
create or replace function ora.role_release() returns void
language sql volatile security definer set search_path = pg_catalog, pg_temp as $fn$
delete from "ora$cat".enabled_roles e where e.pid = pg_backend_pid() and e.usr = session_user
$fn$;
)SQL";

}  // namespace

// Can be run again on a database that is already set up: the role is created only when absent,
// schemas and tables use `if not exists`, policies are dropped and made anew, and functions are
// replaced. `admin` must be connected to `database` itself, because only the `alter database` and
// `revoke ... on database` statements name it; the schema, function and default-privilege
// statements act on whatever database the connection is in. Its role must also be a superuser,
// which PostgreSQL demands for marking a function leakproof.
void PgSetUpDatabase(PGconn* admin, const std::string& database) {
    // The quoted forms are for the statement texts, since DDL takes no `$1` parameters. The lookup
    // in pg_roles gets the bare role name instead: rolname is stored without quotes, so a quoted
    // name would not match it.
    const std::string owner = QuoteIdentifier(PgOwnerRole(database)),
                      db = QuoteIdentifier(database);
    // PostgreSQL has no `create role if not exists`, hence the lookup. Roles belong to the whole
    // cluster, so the owner role can outlive a dropped database and be found here when one of the
    // same name is set up. A role that is found keeps its attributes: `nologin noinherit` is not
    // applied again, and it is PgServerFindings that reports an owner role that can log on or has
    // a password.
    if (!Any(admin, "select 1 from pg_catalog.pg_roles where rolname = $1",
             {PgOwnerRole(database)}))
        Run(admin, "create role " + owner + " nologin noinherit");
    Run(admin, "alter database " + db + " owner to " + owner);
    // A new database gives PUBLIC the rights CONNECT and TEMPORARY by default. With them gone, an
    // ordinary login needs CONNECT granted to it or to a role it belongs to, and a session without
    // TEMPORARY cannot make temporary objects. ora.session_user_name and ora.role_gate count on
    // the latter, as they run with their owner's rights but under the caller's search_path.
    Run(admin, "revoke all on database " + db + " from public");
    // The same two functions need this as well: with CREATE on `public`, a session could place an
    // operator there that name resolution would consider inside them. USAGE on the schema is not
    // touched.
    Run(admin, "revoke create on schema public from public");
    // A function is callable by PUBLIC by default: the ERP's functions (SECURITY DEFINER)
    // must be reachable only through a grant; the engine's own functions in `ora` stay
    // open to every session.
    Run(admin, "create schema if not exists ora authorization " + owner);
    // USAGE only lets a session look names up in `ora`; it does not allow creating objects there.
    // Whether a function may be called is decided by its own EXECUTE right, which the default
    // privileges below settle for the owner's functions.
    Run(admin, "grant usage on schema ora to public");
    // Row-level security evaluates a statement's own conditions after its policies unless
    // they are leakproof, and only leakproof ones may then drive an index: numeric
    // comparisons (every NUMBER key) raise no error and reveal nothing but their result,
    // so they are marked so in this database, which keeps indexes usable under policies.
    for (const char* op : {"eq", "ne", "lt", "le", "gt", "ge"})
        Run(admin, std::string("alter function pg_catalog.numeric_") + op +
                       "(numeric, numeric) leakproof");
    // Default privileges act on functions that the owner role creates later, not on existing ones.
    // The revoke has to be given without `in schema`: PostgreSQL adds per-schema defaults to the
    // global ones, so a per-schema revoke cannot take away what the global default gives.
    Run(admin,
        "alter default privileges for role " + owner + " revoke execute on functions from public");
    // Adds EXECUTE back for `ora` alone, so a function the owner role later creates there is
    // callable by PUBLIC, while one it creates in another schema waits for a grant. The functions
    // of kCatalogSql are created by the admin role, which these two defaults do not reach; they
    // are open through PostgreSQL's built-in default, and `create or replace` on a later run keeps
    // their owner and rights.
    Run(admin, "alter default privileges for role " + owner +
                   " in schema ora grant execute on functions to public");
    // Several statements in one text: the simple protocol.
    Result catalog(PQexec(admin, kCatalogSql), &PQclear);
    // One check covers the whole text: the server stops at the first error, and PQexec returns the
    // result of the last command it ran. Outside an open transaction block such a text is a single
    // implicit transaction, so a failure undoes all of it, and other sessions do not see a table
    // between the drop of its policy and the creation of the new one.
    if (Failed(catalog.get())) RaiseFailure(admin, catalog.get());
    // Ownership decides who is bound by the policies. A table's owner is exempt from row-level
    // security unless it is forced, so the SECURITY DEFINER functions, once they run as the owner
    // role, see all rows of principals and role_grants, while an ordinary session sees what
    // `concerned` lets through. enabled_roles has neither a policy nor a grant, which leaves it to
    // its owner and to superusers.
    Run(admin, "alter schema \"ora$cat\" owner to " + owner);
    // A table added to kCatalogSql must be added here too, or it stays with the admin role, out of
    // reach of functions that run as the owner role. enabled_roles holds at most one row per
    // server process: role_request deletes the session's old row and inserts a new one with
    // `enabled` false, which role_admit then sets to true. Asking for a second password role
    // therefore ends the first, but a refused request raises before the delete and leaves the
    // first enabled.
    for (const char* table : {"principals", "role_grants", "sys_privs", "enabled_roles"})
        Run(admin, std::string("alter table \"ora$cat\".") + table + " owner to " + owner);
    // A SECURITY DEFINER function runs as its owner, so this step takes the functions from the
    // admin role's rights to the owner role's. Inside them current_user is the owner while
    // session_user is still the login, so their checks must go on using session_user. PostgreSQL
    // tells functions apart by argument types, so these signatures have to follow kCatalogSql. The
    // `grant` in role_admit also runs as the owner role, which therefore needs ADMIN OPTION on the
    // gate; PgServerFindings leaves the owner out of its gate check.
    for (const char* function :
         {"session_user_name()", "password_role_enabled(name)", "role_enabled(name)",
          "role_gate(name)", "role_request(name)", "role_admit(uuid)", "role_release()"})
        Run(admin, std::string("alter function ora.") + function + " owner to " + owner);
}

// Returns the databases changed by this call, so a second run with nothing left to revoke returns
// an empty list. `admin` may be connected to any database of the cluster: pg_database is shared,
// and the revoke names its target. Roles with a CONNECT grant of their own, the database's owner
// and superusers can still connect afterwards.
std::vector<std::string> PgCloseMaintenanceDatabases(PGconn* admin) {
    std::vector<std::string> closed;
    // These names go into the statement unquoted, which works because they are plain lower-case
    // identifiers; a name of another form would need QuoteIdentifier.
    for (const char* db : {"postgres", "template1"}) {
        // datacl is null as long as nobody has changed a database's rights, and aclexplode of null
        // gives no rows, so without acldefault an untouched database would look closed. Example:
        // for an untouched `postgres` the default expands to CONNECT and TEMPORARY for grantee 0,
        // which is PUBLIC, and the revoke runs; afterwards datacl has no such entry and the
        // database is skipped. A database that does not exist gives no row either, so no revoke is
        // tried on it.
        if (!Any(admin,
                 "select 1 from pg_catalog.pg_database d, "
                 "pg_catalog.aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) e "
                 "where d.datname = $1 and e.grantee = 0 and e.privilege_type in "
                 "('CONNECT', 'TEMPORARY')",
                 {db}))
            continue;
        // Both rights are named even if only one was found, since revoking a right that is not
        // held is no error.
        Run(admin, std::string("revoke connect, temporary on database ") + db + " from public");
        closed.push_back(db);
    }
    return closed;
}

// Reads only and changes nothing. `admin` must be connected to `database`, because pg_namespace,
// pg_proc and `ora$cat` are those of the connected database and pg_identify_object resolves object
// numbers there. PgSetUpDatabase must have run before, or the query fails on the missing
// catalogue. The role needs to read pg_authid and pg_hba_file_rules, which PostgreSQL reserves for
// superusers by default, and to see principals unfiltered by its policy. The rows have no `order
// by`, so callers cannot rely on their order.
std::vector<std::string> PgServerFindings(PGconn* admin, const std::string& database) {
    // One row per finding, its sentence built on the server. `$1` the database, `$2` its
    // owner role; `erp` the roles of the database (its principals and owner).
    static const char* const kSql = R"SQL(
with erp as (select p.role, p.kind from "ora$cat".principals p
             union all select $2::name, 'O'),
gate as (select p.role as gate, r.role from "ora$cat".principals p
         join "ora$cat".principals r on p.name = r.name || '$SET' and r.kind = 'P'
         where p.kind = 'G')
select format('%s is a member of the password role %s (its rights without the password)',
              u.rolname, r.rolname)
from erp join pg_catalog.pg_roles r on r.rolname = erp.role
join pg_catalog.pg_auth_members m on m.roleid = r.oid
join pg_catalog.pg_roles u on u.oid = m.member
where erp.kind = 'P' and u.rolname not in (select gate from gate)
union all
select format('%s is a member of %s, the gate of a password role, without being a user of '
              'the database or with ADMIN OPTION', u.rolname, r.rolname)
from gate join pg_catalog.pg_roles r on r.rolname = gate.gate
join pg_catalog.pg_auth_members m on m.roleid = r.oid
join pg_catalog.pg_roles u on u.oid = m.member
where u.rolname <> $2 and (m.admin_option or u.rolname not in (
    select role from "ora$cat".principals where kind = 'U'))
union all
select format('%s is a member of the owner role %s', u.rolname, $2)
from pg_catalog.pg_auth_members m join pg_catalog.pg_roles r on r.oid = m.roleid
join pg_catalog.pg_roles u on u.oid = m.member where r.rolname = $2
union all
select format('the owner role %s can log on or has a password', $2)
from pg_catalog.pg_authid a where a.rolname = $2 and (a.rolcanlogin or a.rolpassword is not null)
union all
select format('%s %s belongs to %s, not to the owner role', o.type, o.identity,
              pg_catalog.pg_get_userbyid(d.refobjid))
from pg_catalog.pg_shdepend d
cross join lateral pg_catalog.pg_identify_object(d.classid, d.objid, d.objsubid) o
where d.dbid = (select oid from pg_catalog.pg_database where datname = $1) and d.deptype = 'o'
  and d.refobjid <> (select oid from pg_catalog.pg_roles where rolname = $2)
  and d.classid <> 'pg_catalog.pg_default_acl'::regclass
union all
select format('%s has %s', r.rolname, a.attr)
from erp join pg_catalog.pg_roles r on r.rolname = erp.role
cross join lateral (values ('SUPERUSER', r.rolsuper), ('CREATEROLE', r.rolcreaterole),
                           ('CREATEDB', r.rolcreatedb), ('BYPASSRLS', r.rolbypassrls),
                           ('REPLICATION', r.rolreplication)) a(attr, held)
where a.held
union all
select format('%s holds the predefined role %s', r.rolname, p.name)
from erp join pg_catalog.pg_roles r on r.rolname = erp.role
cross join (values ('pg_read_all_data'), ('pg_write_all_data'), ('pg_read_server_files'),
                   ('pg_write_server_files'), ('pg_execute_server_program'),
                   ('pg_read_all_settings'), ('pg_signal_backend')) p(name)
where pg_catalog.pg_has_role(r.oid, p.name, 'MEMBER')
union all
select format('%s has %s on the database %s',
              case e.grantee when 0 then 'PUBLIC' else pg_catalog.pg_get_userbyid(e.grantee) end,
              e.privilege_type, $1)
from pg_catalog.pg_database d
cross join pg_catalog.aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) e
where d.datname = $1 and e.grantee <> d.datdba
  and (e.privilege_type <> 'CONNECT' or e.grantee = 0
       or pg_catalog.pg_get_userbyid(e.grantee) not in (select role from erp))
union all
select format('%s has %s on schema %s',
              case e.grantee when 0 then 'PUBLIC' else pg_catalog.pg_get_userbyid(e.grantee) end,
              e.privilege_type, n.nspname)
from pg_catalog.pg_namespace n
cross join pg_catalog.aclexplode(coalesce(n.nspacl, acldefault('n', n.nspowner))) e
where e.privilege_type = 'CREATE' and e.grantee <> n.nspowner
  and n.nspname not like 'pg\_%' and n.nspname <> 'information_schema'
union all
select format('PUBLIC may execute %s', f.oid::regprocedure)
from pg_catalog.pg_proc f join pg_catalog.pg_namespace n on n.oid = f.pronamespace
cross join pg_catalog.aclexplode(coalesce(f.proacl, acldefault('f', f.proowner))) e
where f.proowner = (select oid from pg_catalog.pg_roles where rolname = $2)
  and n.nspname <> 'ora' and e.grantee = 0 and e.privilege_type = 'EXECUTE'
union all
select format('default privileges of %s give PUBLIC %s on new %s%s',
              pg_catalog.pg_get_userbyid(d.defaclrole), e.privilege_type,
              case d.defaclobjtype when 'r' then 'tables' when 'S' then 'sequences'
                   when 'f' then 'functions' when 'T' then 'types' else 'schemas' end,
              coalesce(' in schema ' || n.nspname, ''))
from pg_catalog.pg_default_acl d left join pg_catalog.pg_namespace n on n.oid = d.defaclnamespace
cross join pg_catalog.aclexplode(d.defaclacl) e
where e.grantee = 0 and not (d.defaclobjtype = 'f' and n.nspname = 'ora')
union all
select format('the password of %s is stored as MD5 (set it with erpdb)', a.rolname)
from erp join pg_catalog.pg_authid a on a.rolname = erp.role where a.rolpassword like 'md5%'
union all
select format('PUBLIC has %s on the database %s', e.privilege_type, d.datname)
from pg_catalog.pg_database d
cross join pg_catalog.aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) e
where d.datname in ('postgres', 'template1') and e.grantee = 0
  and e.privilege_type in ('CONNECT', 'TEMPORARY')
union all
select format('pg_hba.conf line %s lets %s log on to %s with %s', h.line_number,
              array_to_string(h.user_name, ','), array_to_string(h.database, ','), h.auth_method)
from pg_catalog.pg_hba_file_rules h
where h.auth_method in ('trust', 'password', 'md5')
  and h.database && array['all', $1]::text[]
  and h.user_name && (array['all']::text[] || array(select role::text from erp))
)SQL";
    // A gate is paired with its role by name, as in role_admit: password role CLERK has the gate
    // CLERK$SET. On the database itself, CONNECT held by one of its own roles is expected and
    // gives no row, while TEMPORARY held by that role does, as does CONNECT held by PUBLIC or by a
    // role from elsewhere. When editing the SQL, keep the line breaks between adjacent string
    // constants: PostgreSQL joins them only across a newline, and on one line they are a syntax
    // error.
    Result r = Run(admin, kSql, {database, PgOwnerRole(database)});
    std::vector<std::string> out;
    // Only column 0 is read, so each branch of the union must yield its finding as one text.
    // PQgetvalue points into the result, and the string built from it is a copy that outlives `r`.
    for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back(PQgetvalue(r.get(), i, 0));
    return out;
}

}  // namespace oracle
