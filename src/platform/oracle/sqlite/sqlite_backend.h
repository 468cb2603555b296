// The SQLite backend: the translated statements of a session on a database file run on
// the file's own SQLite connection, with SQLite's failures raised as the Oracle errors
// they stand for, and the engine's functions registered on that connection.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "platform/oracle/execution/session.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_POSTGRES)
#error "the PostgreSQL backend includes nothing of the SQLite backend"
#endif

namespace oracle {

// The SQLite dialect, one object for the life of the process.
const SqlDialect& SqliteDialect();

// The engine's functions with Oracle semantics (ora_*, LIKE), registered on a connection
// of session `s` (functions.cpp, text_functions.cpp).
void RegisterFunctions(sqlite3* db, SessionImpl* s);

class SqliteBackend;

// A prepared SQLite statement of a session.
class SqliteStatement final : public BackendStatement {
  public:
    SqliteStatement(SqliteBackend& backend, sqlite3_stmt* st) : backend_(backend), st_(st) {}
    ~SqliteStatement() override;
    void Bind(int slot, const sys::Variant& value) override;
    bool Step() override;
    sys::Variant Value(int i, const db::ColumnInfo& info) const override;
    int64_t Changes() const override;
    void Reset() override;

  private:
    SqliteBackend& backend_;
    sqlite3_stmt* st_;
};

// The session's database file. The catalogue, users and the sequence store are still
// read and written by the session itself through Db().
class SqliteBackend final : public Backend {
  public:
    SqliteBackend(SessionImpl& s, sqlite3* db) : s_(s), db_(db) {}
    const SqlDialect& Dialect() const override;
    std::unique_ptr<BackendStatement> Prepare(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    bool InTransaction() const override;
    void RollbackToSavepoint(const std::string& name) noexcept override;

    sqlite3* Db() const { return db_; }
    SessionImpl& session() { return s_; }
    // Raises the Oracle error for SQLite's failure `rc` (or the exception a function
    // callback left pending).
    [[noreturn]] void Raise(int rc);

  private:
    SessionImpl& s_;
    sqlite3* db_;
};

}  // namespace oracle
