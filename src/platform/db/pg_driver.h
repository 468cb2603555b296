// The PostgreSQL driver ("PostgreSQL"): a PostgreSQL server through libpq behind the driver
// interface. Statements are PostgreSQL SQL with named parameters (`:name`).
//
// Parameters: "Database" = a PostgreSQL locator (a `postgresql://` URI or libpq's keyword
// form, see locator.h), "User_Name" and "Password" (sent to the server as libpq
// parameters, never pasted into connection text). Without "Password" libpq's own sources
// apply (PGPASSWORD, the password file). Unless the locator says otherwise, a logon waits
// at most 10 s for the server, and a server that stops answering in the middle of a call
// is given up after about a minute (TCP keepalives and user timeout): ORA-03113.
//
// Outside an explicit transaction every statement commits on its own. Inside one, a
// failing statement is undone alone (a savepoint per statement) and the transaction goes
// on, as in Oracle; without that, PostgreSQL would refuse every later statement.
//
// Columns are described from the server's types: smallint/integer/bigint whole numbers,
// numeric(p,0) exact decimals of precision p, numeric(p,s>0) and numeric without
// precision the high-precision form, real/double floating point, varchar(n)/char(n)
// strings of size n, text memos, bytea bytes, date/timestamp date-times, boolean whole
// numbers (0/1). Base table ("schema.table") and column come from the catalogue.
//
// Errors come in Oracle's form where a fault has an Oracle counterpart:
//   no server listening, host unknown, connect timeout   ORA-12541, ORA-12545, ORA-12170
//   encryption required (sslmode) and not given, or its
//   handshake or the server's certificate failed         ORA-28862
//   password or user refused by the server               ORA-01017
//   login not allowed (NOLOGIN, no CONNECT right)        ORA-01045
//   too many connections, server starting or stopping    ORA-00020, ORA-01033
//   database missing on the server                       ORA-12514
//   connection lost in a call (the server rolls back)    ORA-03113, then ORA-03114
//   unique, not null, too long, beyond the precision     ORA-00001, ORA-01400, ORA-12899,
//                                                        ORA-01438
//   not a number, division by zero, parent key missing   ORA-01722, ORA-01476, ORA-02291
//   missing table, column or function; no privilege      ORA-00942, ORA-00904, ORA-01031
//   lock not available, deadlock, serialization failure  ORA-00054, ORA-00060, ORA-08177
//   syntax error, cancelled, out of memory, disk full    ORA-00900, ORA-01013, ORA-04030,
//                                                        ORA-01653
// A server function's exception (SQLSTATE P0001) whose message is "ORA-nnnnn: text" is that
// Oracle error as written. Any other error is ORA-00600 (an internal error: a statement
// this program wrote wrong for the server) with the SQLSTATE and the server's text.
#pragma once

#include <memory>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/db/driver.h"


namespace db {

// Registers the driver under the name "PostgreSQL" (done by TConnection on first use too).
void RegisterPostgreSQLDriver();

// The error a server error with `sqlstate` and `message` is reported as (see above);
// `constraint` names the violated constraint for ORA-00001, when the server gave one.
sys::EDatabaseError PgError(const std::string& sqlstate, const std::string& message,
                            const std::string& constraint = {});

}  // namespace db
