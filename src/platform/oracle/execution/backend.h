// Where a session's translated statements run: the storage engine behind SessionImpl,
// implemented beside the stages, one folder per backend.
//
// - SqliteBackend (sqlite/sqlite_backend.h): one SQLite file holding every schema (the
//   session reads the file's catalogue tables and sequence store itself: catalogue.cpp,
//   sequences.cpp).
// - PgBackend (postgres/pg_backend.h): a PostgreSQL server through libpq, a
//   ServerBackend (server_backend.h), which also keeps the catalogue, sequences, logon
//   and clock for the session.
//
// A statement is prepared once per translation and kept idle between uses; its slots
// are bound by number (1-based, the dialect's placeholder numbers) and its first Step
// runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/variant.h"
#include "platform/db/driver.h"
#include "platform/oracle/translation/sql_dialect.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 3
#error "an execution header included below the execution stage"
#endif

namespace oracle {

class BackendStatement {
  public:
    virtual ~BackendStatement() = default;
    // Binds slot `slot` (1-based). Empty text and empty bytes are NULL, as in Oracle.
    virtual void Bind(int slot, const sys::Variant& value) = 0;
    // Runs the statement (first call) or moves to its next row; false when there is none.
    // Failures are raised as Oracle errors.
    virtual bool Step() = 0;
    // Column `i` of the current row, read as the engine describes the column.
    virtual sys::Variant Value(int i, const db::ColumnInfo& info) const = 0;
    // Rows written by the statement's run.
    virtual int64_t Changes() const = 0;
    // Ends the run and forgets the bindings: ready for the next use.
    virtual void Reset() = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // How the translator writes SQL for this backend.
    virtual const SqlDialect& Dialect() const = 0;
    // Prepares emitted SQL in the backend's dialect.
    virtual std::unique_ptr<BackendStatement> Prepare(const std::string& sql) = 0;
    // Runs statements without parameters or results (transaction control, DDL).
    virtual void Exec(const std::string& sql) = 0;

    // Transactions. Begin takes what a writer needs at once (SQLite: the write lock).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    // Ends the transaction, if any, undoing it; never raises.
    virtual void Rollback() noexcept = 0;
    virtual bool InTransaction() const = 0;
    // Undoes the work since savepoint `name` and drops it; never raises.
    virtual void RollbackToSavepoint(const std::string& name) noexcept = 0;
};

}  // namespace oracle
