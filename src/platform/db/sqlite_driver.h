// The plain SQLite driver ("SQLite"): a SQLite database file behind the driver interface.
//
// Parameters: "Database" = the file path (required); "OpenMode" = "ReadWrite" (the
// default: the file must exist), "Create" (create it when missing) or "ReadOnly";
// "BusyTimeout" in milliseconds (default 5000).
//
// Columns are described from their declared types: NUMBER(p)/NUMBER(p,0)/DECIMAL(p) are
// exact decimals of precision p, NUMBER(p,s) with s > 0 and NUMBER without precision
// the high-precision form, INTEGER/INT/BIGINT whole numbers, REAL/FLOAT/DOUBLE floating
// point, VARCHAR2(n)/VARCHAR(n)/CHAR(n) strings of size n, TEXT/CLOB memos, BLOB bytes,
// DATE/DATETIME/TIMESTAMP date-times. Computed columns take the type of their first
// value. Date-times are stored as text "YYYY-MM-DD HH:MM:SS[.mmm]" and read back as
// date-times. Base table and column come from SQLite's column metadata.
#pragma once

#include <string>

#include "platform/db/driver.h"

namespace db {

// Registers the driver under the name "SQLite" (done by TConnection on first use too).
void RegisterSQLiteDriver();

// Parses a declared column type such as "NUMBER(10,2)", "VARCHAR2(40)" or "DATE" into
// type, precision, scale and size (the name's fields of `info`).
void DescribeDeclaredType(const std::string& declared, ColumnInfo& info);

}  // namespace db
