// The part of the engine's PostgreSQL functions (see pg_functions.h) that handles dates
// and format masks: date arithmetic, TO_CHAR of dates and numbers, TO_DATE, and the checks
// of written dates.
#pragma once

#include <string>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle {

// The SQL that creates them in schema `ora` (after the rest of PgFunctionsSql).
const std::string& PgDateFunctionsSql();

}  // namespace oracle
