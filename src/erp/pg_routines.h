// The ERP's routines (routines.h) as functions of a PostgreSQL server, in PL/pgSQL, with
// the same effects, errors and texts as their C++ bodies, which run on a database file.
//
// Each runs with its owner's rights (SECURITY DEFINER, owned by the database's owner role,
// closed to PUBLIC: only a grant of EXECUTE reaches it) and with its search_path pinned.
// Inside them the session's user is the engine's user of the session's login role (SYS
// for an administrator's), never a name the client sets; the ones that write check the
// user's companies and permission flags as the rule tables' row-level security does (see
// docs/postgresql-security.md). The company of PKG_KORVA lives in the setting
// korva.empresa of the working connection.
#pragma once

#include <string>

#include "platform/oracle/engine.h"

namespace erp {

// The setting that holds the session's company on a server (package state).
inline constexpr const char* kEmpresaSetting = "korva.empresa";

// The SQL that creates (or replaces) every routine's server function.
const std::string& ServerRoutinesSql();

// Installs the routines' server functions into the database of `admin`, an administrative
// session on a PostgreSQL server (ORA-00439 on a database file).
void InstallServerRoutines(oracle::Session& admin);

}  // namespace erp
