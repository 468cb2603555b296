// Users, roles and privileges of an engine database on a PostgreSQL server, enforced by
// the server.
//
// Every engine user is a PostgreSQL role of its own database (PgRoleName: `alice@erp`):
// a LOGIN role whose password the server checks (scram-sha-256), or a NOLOGIN one for a
// user created without authentication (a schema that never logs on). CREATE SESSION is
// CONNECT on the database, which PUBLIC does not have. The database's schemas and objects
// belong to its owner role (PgOwnerRole), which cannot log on; object privileges are
// PostgreSQL grants, with USAGE on the object's schema. A user's own schema gives that
// user every right on what the owner role creates in it (default privileges), as the
// engine lets an owner use its objects.
//
// Roles without a password are NOLOGIN roles, and granting one is PostgreSQL membership
// (the grantee INHERITs its rights at once, like an Oracle default role). A role with a
// password is a LOGIN role whose PostgreSQL password is the role password, and nobody is
// ever a member of it: a session gets its rights only by logging on as the role
// (PgOpenRoleConnection), so neither the engine without the password nor psql with a
// user's own password reaches them. Who may enable it is kept in the database's catalogue
// schema `ora$cat` (see PgSetUpDatabase). System privileges other than CREATE SESSION are
// checked by the engine only; they are kept in `ora$cat` too.
//
// Every function takes a raw libpq connection that the caller owns and runs inside the
// caller's transaction (everything here is transactional on PostgreSQL). Names are the
// engine's catalogue names (upper case for unquoted ones). Faults found before anything
// is written (a missing user, a name in use) are raised with the transaction untouched;
// an error of the server leaves it aborted, for the caller to roll back. Errors are
// sys::EDatabaseError in Oracle form. Passwords are only read and never sent as text:
// the server receives a SCRAM verifier computed here.
//
// The administrator connection that creates databases, users, roles and grants must be a
// superuser of the cluster (it acts for the owner role and drops what a role holds). It
// creates schema objects as the owner role (after `SET ROLE` to PgOwnerRole), so that
// the default privileges set up here apply to them: a user's rights on its own schema,
// and no EXECUTE for PUBLIC on functions outside schema `ora`.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/pg_connection.h"
#include "platform/db/pg_driver.h"
#include "platform/oracle/execution/server_backend.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle {

// Sets up the security of database `database` (connected to by `admin`), idempotently:
// creates its owner role (NOLOGIN) and makes it the owner of the database; takes CONNECT
// and TEMP on the database and CREATE on schema public from PUBLIC; stops PUBLIC from
// getting EXECUTE on the functions the owner role creates, except in schema `ora` (the
// engine's functions); creates schema `ora$cat` with the tables of users, roles, role
// grants and system privileges (each user reads only the rows that concern it).
void PgSetUpDatabase(PGconn* admin, const std::string& database);

// CREATE USER `user` IDENTIFIED BY `password` (no password: NO AUTHENTICATION, a role
// that cannot log on), with its schema (owned by the owner role; the user holds every
// right on what is created in it). ORA-01920 when the name is a user or role already,
// ORA-00988 for an empty password.
void PgCreateUser(PGconn* admin, const std::string& database, const std::string& user,
                  std::optional<std::string_view> password);

// ALTER USER `user` IDENTIFIED BY `password`: the new password, and the user may log on
// (also one created without authentication). ORA-01918 when there is no such user.
void PgAlterUserPassword(PGconn* admin, const std::string& database, const std::string& user,
                         std::string_view password);

// DROP USER `user` [CASCADE]: the role with its grants, its schema and the catalogue rows
// naming it. ORA-01918 when there is no such user, ORA-01922 when its schema holds objects
// and `cascade` is false, ORA-01940 while it is logged on to the database.
void PgDropUser(PGconn* admin, const std::string& database, const std::string& user, bool cascade);

// CREATE ROLE `role` [IDENTIFIED BY `password`]. A role with a password may log on with it
// (CONNECT on the database), for PgOpenRoleConnection. ORA-01921 when the name is a user
// or role already, ORA-00988 for an empty password.
void PgCreateRole(PGconn* admin, const std::string& database, const std::string& role,
                  std::optional<std::string_view> password);

// ALTER ROLE `role` IDENTIFIED BY `password` for a role that has a password. ORA-01919
// when there is no such role; ORA-01979 for a role without a password (it would have to
// become a login role, and its members lose their membership).
void PgAlterRolePassword(PGconn* admin, const std::string& database, const std::string& role,
                         std::string_view password);

// DROP ROLE `role`: the role, its grants and the catalogue rows naming it. ORA-01919 when
// there is no such role.
void PgDropRole(PGconn* admin, const std::string& database, const std::string& role);

// GRANT/REVOKE `role` TO/FROM `grantee` (a user or a role). A role without a password
// becomes (stops being) a PostgreSQL membership; a password role a row of the catalogue.
// ORA-01919 missing role, ORA-01917 missing grantee, ORA-01934 circular grant, ORA-01951
// on revoking what was not granted; ORA-01931 for PUBLIC as the grantee of a role without
// a password (PostgreSQL has no membership of PUBLIC).
void PgGrantRole(PGconn* admin, const std::string& database, const std::string& role,
                 const std::string& grantee);
void PgRevokeRole(PGconn* admin, const std::string& database, const std::string& role,
                  const std::string& grantee);

// GRANT/REVOKE the system privilege `privilege` (catalogue form, "CREATE SESSION") TO/FROM
// `grantee` (a user, a role or PUBLIC). CREATE SESSION is CONNECT on the database (not to
// PUBLIC: every role of the cluster would be let in, ORA-01931); any other privilege is a
// catalogue row for the engine to check. ORA-01917 missing grantee, ORA-01952 on revoking
// what was not granted.
void PgGrantSystemPrivilege(PGconn* admin, const std::string& database,
                            const std::string& privilege, const std::string& grantee);
void PgRevokeSystemPrivilege(PGconn* admin, const std::string& database,
                             const std::string& privilege, const std::string& grantee);

// What an object privilege is on.
enum class PgObjectKind {
    Table,     // a table or view: SELECT, INSERT, UPDATE, DELETE
    Sequence,  // SELECT (PostgreSQL's USAGE and SELECT: NEXTVAL and CURRVAL)
    Routine,   // EXECUTE on the server functions of a routine or package: in schema
               // `owner`, those named `object` and, for a package, `object.member`
};

// GRANT/REVOKE `privileges` (catalogue form; "ALL" for every privilege of the kind) ON
// `owner`.`object` TO/FROM `grantee` (a user, a role or PUBLIC), with USAGE on the schema.
// ORA-00942 (table), ORA-02289 (sequence), ORA-04042 (routine) when the server has no such
// object; ORA-01917 missing grantee; ORA-02224/02205/02225 for a privilege the object
// does not have; ORA-01927 on revoking what was not granted.
void PgGrantObjectPrivileges(PGconn* admin, const std::string& database, PgObjectKind kind,
                             const std::string& owner, const std::string& object,
                             const std::vector<std::string>& privileges,
                             const std::string& grantee);
void PgRevokeObjectPrivileges(PGconn* admin, const std::string& database, PgObjectKind kind,
                              const std::string& owner, const std::string& object,
                              const std::vector<std::string>& privileges,
                              const std::string& grantee);

// The users and roles of a database, as the catalogue names them (PUBLIC is neither).
struct PgPrincipals {
    std::set<std::string> users;
    std::map<std::string, bool> roles;  // role -> needs a password
};
PgPrincipals PgLoadPrincipals(PGconn* conn, const std::string& database);

// What the server lets the role `grantee` (a user, or a password role on its own
// connection) do in the database, read in one round trip, for the engine's compile-time
// checks to refuse what the server would refuse:
// (ServerPrivileges, as the session reads them from any server backend.)
using PgPrivileges = ServerPrivileges;
PgPrivileges PgLoadPrivileges(PGconn* conn, const std::string& database,
                              const std::string& grantee);

// The connection of a session that enables the password role `role` (SET ROLE role
// IDENTIFIED BY password): logged on to `target` (libpq connection text naming the
// database) as the role with `password`, which the server checks (ORA-01979 when it
// refuses it). `userConn` is the session's own connection, logged on as `user`: the role
// must be granted to the user (PgLoadPrivileges' passwordRoles), else ORA-01924 and no
// logon is tried. The new connection carries the user's name in the setting `ora.user`
// (what USER shows there); the caller sets its other session settings on it as on its
// own connection.
std::unique_ptr<db::PgConnection> PgOpenRoleConnection(PGconn* userConn, const std::string& target,
                                      const std::string& database, const std::string& user,
                                      const std::string& role, std::string_view password);

}  // namespace oracle
