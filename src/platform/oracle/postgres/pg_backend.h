// The engine on a PostgreSQL server: statements, transactions, catalogue, DDL and the
// clock of one session, over one libpq connection.
//
// Layout on the server (one PostgreSQL database per engine database):
// - each Oracle owner is a schema (names as SqlDialect writes them: KORVA -> "korva");
//   tables, indexes and sequences are the server's own (NUMBER(p,s) -> numeric(p,s),
//   VARCHAR2(n) -> varchar(n), CHAR(n) -> char(n), DATE -> timestamp(0), CLOB -> text,
//   BLOB -> bytea); the Oracle declaration of a column is its comment, so its metadata
//   reads as on a database file; constraint and index names are "OWNER.NAME", as written
//   in ORA-00001;
// - schema `ora`: the engine's SQL functions (pg_functions.h);
// - schema `ora$cat`: what the server's catalogue cannot hold: the SYSDATE/USER defaults
//   of columns and the settings (the clock offset);
// - the owner role PgOwnerRole(database) (NOLOGIN) owns the database, `ora`, `ora$cat` and,
//   as DDL runs as that role, every schema object; users, roles and grants are the
//   server's (pg_security.h, set up by PgSetUpDatabase).
//
// Sessions run with search_path = ora (every table is written schema-qualified),
// READ COMMITTED, and lock_timeout 5 s (a longer wait is ORA-00054). Inside a transaction
// each statement runs under a savepoint, so a failing one is undone alone.
//
// Changes to the catalogue made by other sessions (DDL, the clock offset) are announced
// with NOTIFY on channel "ora$catalog" as they commit; every session LISTENs and reads
// what arrived from its socket before each statement, without a round trip, and reloads
// its catalogue when something did. The server delivers notifications to a session
// between its transactions, so a change is seen from the session's next transaction on.
//
// SYSDATE is the server's local time plus the clock offset: the difference between the
// server's clock and the workstation's is measured once at logon, so it costs no round
// trip per statement.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/pg_connection.h"
#include "platform/oracle/execution/server_backend.h"
#include "platform/oracle/postgres/pg_security.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle {

class PgStatement;

class PgBackend final : public ServerBackend {
  public:
    // Logs on to the database `locatorTarget` names: as the engine's user `user` (catalogue
    // form) with `password`, or, for an empty `user`, as the administrator that libpq's
    // environment names (PGUSER, the password file). Raises ORA-01017 for a refused logon.
    PgBackend(const std::string& locatorTarget, const std::string& user, std::string_view password);
    ~PgBackend() override;

    const SqlDialect& Dialect() const override;
    std::unique_ptr<BackendStatement> Prepare(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    bool InTransaction() const override;
    void RollbackToSavepoint(const std::string& name) noexcept override;

    // True when another session's catalogue change arrived since the last call (no round
    // trip: reads what is already on the socket).
    bool CatalogChanged() override;
    // The same after a round trip, which brings every change committed before it.
    bool CatalogChangedNow() override;
    Catalog LoadCatalog() override;
    // Fills the columns of `t` (owner and name set); false when there is no such table.
    bool LoadTable(TableMeta& t) override;
    // What the server lets this session do: as the logged-on user, or as the password role
    // enabled with UseRole.
    PgPrivileges LoadPrivileges() override;
    // What the server lets the logged-on user do (read on the user's own connection).
    PgPrivileges UserPrivileges() override;
    // Runs statements on the connection of the password role `role` (logged on with
    // `password`, which the server checks) from now on, with this session's settings;
    // an empty `role` goes back to the user's own connection. Refused inside a
    // transaction, whose work would stay on the other connection.
    void UseRole(const std::string& role, std::string_view password) override;
    // Runs `change` (users, roles, grants) in a transaction of its own, as DDL, and
    // announces it.
    void Security(const std::function<void(PGconn*)>& change);
    // A user, role or grant statement through Security (pg_security.cpp).
    bool RunSecurityStatement(
        const sql::Statement& st,
        const std::function<ObjKind(std::string& owner, std::string& name)>& objectOf) override;
    const std::string& database() const { return database_; }
    void SetClockOffset(int64_t seconds) override;
    // Runs DDL on the server in a transaction of its own (after committing the open one),
    // and announces it. `schema` is the owner of names written without one.
    void Ddl(const sql::Statement& st, const std::string& schema,
             const std::set<std::string>& users) override;

    // Runs `sql` (DDL, server code) as the owner role in a transaction of its own (after
    // committing the open one), and announces it: what it creates belongs to the owner.
    void RunAsOwner(const std::string& sql) override;
    // Remembers the values the settings `names` have now on the working connection: package
    // state, which a rollback (to a savepoint or of the transaction) and UseRole must not
    // lose, so they are set again after either.
    void KeepSettings(const std::vector<std::string>& names);
    // Sets the session setting `name` to `value` and keeps it so.
    void SetSessionSetting(const std::string& name, const std::string& value) override;
    // Runs the routine's server function ("owner"."pkg.member") with the arguments, typed
    // text or numeric as its parameters, then keeps the settings of its package state.
    sys::Variant CallRoutine(const RoutineDef& def, const std::string& full,
                             const std::vector<sys::Variant>& args) override;

    db::PgConnection& connection() { return *connection_; }

  private:
    friend class PgStatement;
    void FlushDeallocations();
    // The session settings every connection of the session runs with.
    void SetUp(db::PgConnection& c);
    // Runs `body` in a transaction of its own (after committing the open one), then
    // announces a catalogue change.
    void InOwnTransaction(const std::function<void()>& body);
    // Sets the kept settings again on the working connection; never raises.
    void RestoreSettings() noexcept;

    std::unique_ptr<db::PgConnection> connection_;
    // The user's own connection while a password role's connection runs the statements.
    std::unique_ptr<db::PgConnection> userConnection_;
    std::string locatorTarget_, database_, user_, role_;
    // Package state kept in server settings (see KeepSettings): name -> value.
    std::map<std::string, std::string> keptSettings_;
    uint64_t statements_ = 0;
    // Names of server-side prepared statements no longer used, dropped with the next
    // command (shared with statements that may outlive the backend).
    std::shared_ptr<std::vector<std::string>> unused_;
};

// Makes `locatorTarget`'s database an engine database, as the administrator of libpq's
// environment: the database itself when missing, its owner role, schemas `ora` and
// `ora$cat`. Raises ORA-01501 when it is one already.
void PgCreateDatabase(const std::string& locatorTarget);

// Makes the database `toTarget` names a copy of the engine database `fromTarget` names,
// on the same server, as the administrator of libpq's environment (pg_copy.cpp): the
// server's copy of the data, sequences and functions, with users and roles of its own
// ("x@from" cloned as "x@to", passwords kept) holding what the source's held there; the
// source's roles keep nothing in the copy. ORA-01034 when the source is not an engine
// database, ORA-01501 when the copy exists, names another server, or the source has
// sessions (the server copies an idle database only). A failure leaves no copy.
void PgCopyDatabase(const std::string& fromTarget, const std::string& toTarget);

}  // namespace oracle
