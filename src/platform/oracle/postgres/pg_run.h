// Internal to the PostgreSQL backend: running one statement on a raw libpq connection,
// with failures raised in Oracle form. Shared by the files that manage users, roles and
// grants (pg_security.cpp) and that check a server's setup (pg_server_check.cpp).
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle::pg {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Whether `r` is a failure (or missing).
bool Failed(const PGresult* r);

// Raises the error of the failed result `r` in Oracle form (a lost connection as ORA-03113).
[[noreturn]] void RaiseFailure(PGconn* conn, const PGresult* r);

// Runs the one statement `sql` with text parameters and returns its result.
Result Run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {});

// Whether the query `sql` returns a row.
bool Any(PGconn* conn, const std::string& sql, const std::vector<std::string>& params);

}  // namespace oracle::pg
