// The engine's SQL functions on a PostgreSQL server. The translator writes the same
// `ora_*` calls for every backend; on PostgreSQL they are functions of schema `ora`,
// owned by the database's owner, which every engine session finds through its
// search_path (`ora` alone: pg_catalog is searched first anyway, and no schema that
// users may create objects in is on the path, so no user can put a function of the same
// name in front of them).
//
// An Oracle error raised by one of them reaches the client as SQLSTATE P0001 with the
// message "ORA-nnnnn: text", which the PostgreSQL driver reports as that Oracle error.
//
// The session's NLS_DATE_FORMAT (TO_CHAR and TO_DATE without a format, text written to
// DATE columns) is read from the server session's setting `ora.nls_date_format`, which
// the engine sets with set_config(..., false) at logon and on each ALTER SESSION; when it
// is not set, DD/MM/RR (the engine's default).
#pragma once

#include <string>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle {

// The SQL that creates schema `ora` and its functions (idempotent: CREATE OR REPLACE).
// Run by the owner of the database; grants EXECUTE on the functions to PUBLIC.
const std::string& PgFunctionsSql();

}  // namespace oracle
