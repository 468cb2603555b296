// Names of an engine database's objects on a PostgreSQL server.
//
// PostgreSQL keeps roles per cluster, the engine keeps users and roles per database (as
// Oracle does per instance). So the login role of the engine's user ALICE in database
// `erp` is `alice@erp`, and its role KORVA_USER is `korva_user@erp`: two databases of one
// cluster never share a user, and a user of one cannot log on to the other. The
// database's own roles (its owner) follow the same form with a `$` in the name, which no
// unquoted Oracle name can begin with.
#pragma once

#include <string>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 4
#error "a backend header included below the backends"
#endif
#if defined(ORACLE_BACKEND_SQLITE)
#error "the SQLite backend includes nothing of the PostgreSQL backend"
#endif

namespace oracle {

// The PostgreSQL form of a catalogue name of a schema, table, column, sequence or routine
// (not quoted). Oracle folds unquoted names to upper case and PostgreSQL to lower case,
// so a name that is its own upper case (the folded form of an unquoted one) is written in
// lower case, and a name that is its own lower case (only quoted, as "col2") in upper
// case: each stays apart from the folded form, on the server as in Oracle. A name of
// mixed case is kept as is. Letters map per character, as the engine's UPPER and LOWER.
std::string PgName(const std::string& oracleName);

// The engine's catalogue name of the PostgreSQL name `pgName`: PgName reversed. A server
// name in lower case is the folded form of an unquoted name (so names that databases
// made before quoted lower-case names kept their case still read as they did).
std::string OracleName(const std::string& pgName);

// The PostgreSQL role of the engine's user or role `oracleName` (catalogue form, upper
// case for unquoted names) in database `database`. A name in upper case is written in
// lower case, any other as is: roles keep the form they were created with, and a quoted
// lower-case name whose role is the unquoted one's is refused as a name in use.
// Raises ORA-00972 when the result passes PostgreSQL's 63-byte limit on names.
std::string PgRoleName(const std::string& oracleName, const std::string& database);

// The role that owns the database's schemas, tables, sequences and functions: `ora$owner@db`.
std::string PgOwnerRole(const std::string& database);

// The database a PostgreSQL locator names (its `dbname`, or libpq's default: the user's
// name). Raises ORA-12154 for a locator libpq cannot read.
std::string PgDatabaseName(const std::string& locatorTarget);

// The server function of the routine `full` ("OWNER.PKG.MEMBER"), schema-qualified and
// quoted: "owner"."pkg.member".
std::string PgRoutineName(const std::string& full);

}  // namespace oracle
