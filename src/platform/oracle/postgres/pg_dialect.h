// How the translator writes SQL for a PostgreSQL server (pg_dialect.cpp).
#pragma once

#include "platform/oracle/translation/sql_dialect.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle {

// The PostgreSQL dialect, one object for the life of the process.
const SqlDialect& PostgresDialect();

}  // namespace oracle
