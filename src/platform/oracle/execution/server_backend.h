// A backend on a database server (PostgreSQL: postgres/pg_backend.h), which keeps the
// catalogue, users, roles, grants, sequences and the clock offset itself: what a session
// asks of it beyond running statements. The session reads the catalogue from it instead
// of the catalogue tables of a database file, and sends it the statements the server
// carries out itself (DDL, users, roles and grants, the password role of SET ROLE, calls
// of routines that run as the server's functions).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oracle/execution/backend.h"
#include "platform/oracle/translation/catalogue.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 3
#error "an execution header included below the execution stage"
#endif

namespace oracle {

// What the server lets a role (a user, or a password role on its own connection) do in
// the database, read in one round trip, for the engine's compile-time checks to refuse
// what the server would refuse:
struct ServerPrivileges {
    // Roles without a password the grantee holds, directly or through other roles.
    std::set<std::string> roles;
    // Password roles the grantee may enable with SET ROLE (granted to it, to a role it
    // holds, or to PUBLIC).
    std::set<std::string> passwordRoles;
    // CREATE SESSION when the grantee may connect; the engine-checked ones granted to it,
    // to a role it holds or to PUBLIC.
    std::set<std::string> systemPrivileges;
    // "OWNER.OBJECT" -> {"SELECT", "INSERT", "UPDATE", "DELETE", "EXECUTE"}: what the
    // server allows on each table, view, sequence and routine (package) of the users'
    // schemas, USAGE on the schema taken into account (the grantee's own schema included).
    std::map<std::string, std::set<std::string>> objectPrivileges;
};

class ServerBackend : public Backend {
  public:
    // True when another session's catalogue change arrived since the last call (no round
    // trip: reads what is already on the socket).
    virtual bool CatalogChanged() = 0;
    // The same after a round trip, which brings every change committed before it.
    virtual bool CatalogChangedNow() = 0;
    struct Catalog {
        std::set<std::string> users;      // owners: schemas, plus SYS and PUBLIC
        std::set<std::string> sequences;  // "OWNER.NAME"
        int64_t clockOffset = 0;          // seconds
        double clockSkew = 0;             // days: server's local time minus ours
    };
    virtual Catalog LoadCatalog() = 0;
    // Fills the columns of `t` (owner and name set); false when there is no such table.
    virtual bool LoadTable(TableMeta& t) = 0;
    // What the server lets this session do: as the logged-on user, or as the password role
    // enabled with UseRole.
    virtual ServerPrivileges LoadPrivileges() = 0;
    // What the server lets the logged-on user do (read on the user's own connection).
    virtual ServerPrivileges UserPrivileges() = 0;
    // Runs statements as the password role `role` (logged on with `password`, which the
    // server checks) from now on, with this session's settings; an empty `role` goes back
    // to the user's own rights. Refused inside a transaction.
    virtual void UseRole(const std::string& role, std::string_view password) = 0;
    // Runs a user, role or grant statement (CREATE/ALTER/DROP USER, CREATE/DROP ROLE,
    // GRANT, REVOKE) through the server's security, in a transaction of its own, and
    // announces it; false for any other statement. `objectOf` tells what the object of a
    // GRANT or REVOKE ON is, filling its owner and name.
    virtual bool RunSecurityStatement(
        const sql::Statement& st,
        const std::function<ObjKind(std::string& owner, std::string& name)>& objectOf) = 0;
    virtual void SetClockOffset(int64_t seconds) = 0;
    // Runs DDL on the server in a transaction of its own (after committing the open one),
    // and announces it. `schema` is the owner of names written without one.
    virtual void Ddl(const sql::Statement& st, const std::string& schema,
                     const std::set<std::string>& users) = 0;
    // Runs `sql` (server code) as the database's owner in a transaction of its own (after
    // committing the open one), and announces it.
    virtual void RunAsOwner(const std::string& sql) = 0;
    // Calls the server function of the routine `full` (marked onServer) with the mapped
    // arguments, within the calling statement; keeps the package state it sets.
    virtual sys::Variant CallRoutine(const RoutineDef& def, const std::string& full,
                                     const std::vector<sys::Variant>& args) = 0;
    // Sets the session setting `name` to `value` and keeps it so (across rollbacks and
    // role changes).
    virtual void SetSessionSetting(const std::string& name, const std::string& value) = 0;
};

}  // namespace oracle
