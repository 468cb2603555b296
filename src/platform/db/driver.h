// The driver interface: what the data-access layer needs of a database engine.
//
// A driver opens sessions; a session prepares statements and runs transactions; a
// statement binds named parameters, runs, and steps through result rows whose columns
// it describes. Every failure is raised as `sys::EDatabaseError` carrying the engine's
// code and text unchanged. All objects are used from one thread at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/variant.h"

namespace db {

// The engine's type of a result column, before the connection's type mapping.
enum class DriverType {
    Unknown,
    Integer,      // whole number of the engine (64-bit)
    Float,        // binary floating point
    Decimal,      // exact decimal with precision/scale (e.g. NUMBER(p,0))
    DecimalHigh,  // exact decimal in its high-precision form (e.g. NUMBER(p,s) with s > 0,
                  // or NUMBER without precision)
    String,       // text of limited size (VARCHAR2, CHAR)
    Memo,         // text of unlimited size (CLOB): a large object
    Blob,         // bytes of unlimited size (BLOB): a large object
    DateTime,     // date and time (Oracle DATE)
    RowId,        // a row address (Oracle ROWID), read as text
};

// Description of one result column.
struct ColumnInfo {
    std::string name;      // as the engine names it in the result (Oracle: unquoted upper-cased)
    DriverType type = DriverType::Unknown;
    int precision = -1;    // -1 when the engine does not report one
    int scale = -1;
    int size = 0;          // declared character size of strings, 0 when unknown
    bool nullable = true;
    // Where the column comes from: the schema-qualified table and its column as the
    // engine spells them (upper case for the Oracle dialect), empty when computed.
    std::string baseTable;
    std::string baseColumn;
    bool computed() const { return baseColumn.empty(); }
};

class Statement {
public:
    virtual ~Statement() = default;
    // Names of the parameters in order of first appearance, as written in the text
    // (without the colon). Binding matches names without regard to letter case.
    virtual const std::vector<std::string>& ParamNames() const = 0;
    // Binds a value; an unknown name raises EDatabaseError. Unbound parameters are
    // an error at Execute, naming the parameter.
    virtual void Bind(const std::string& name, const sys::Variant& value) = 0;
    // Runs the statement. For a query the cursor is positioned before the first row.
    virtual void Execute() = 0;
    // Moves to the next row; false when there is none (or for statements without rows).
    virtual bool Step() = 0;
    // Column metadata is available after preparing.
    virtual int ColumnCount() const = 0;
    virtual const ColumnInfo& Column(int i) const = 0;
    // The value of column i in the current row (valid after Step() returned true).
    virtual sys::Variant ColumnValue(int i) const = 0;
    // All values of the current row into out[0 .. ColumnCount()-1]. Drivers override it
    // when they can fill a row faster than column by column.
    virtual void ColumnValues(sys::Variant* out) const {
        for (int i = 0, n = ColumnCount(); i < n; ++i) out[i] = ColumnValue(i);
    }
    // Rows inserted, updated or deleted by the last Execute of a DML statement.
    virtual int64_t RowsAffected() const = 0;
    // Ends the current execution so the statement can be bound and run again.
    virtual void Reset() = 0;
};

class Session {
public:
    virtual ~Session() = default;
    // Prepares a statement. The session may cache and reuse prepared statements; the
    // returned object is owned by the caller and must not outlive the session.
    virtual std::unique_ptr<Statement> Prepare(const std::string& sql) = 0;
    // Explicit transactions. Outside one, every statement commits on its own.
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
};

// Connection parameters by name ("Database", "User_Name", "Password", and free keys).
// Keys are compared without regard to case by the connection; drivers read them by
// their canonical spelling.
using ConnectParams = std::map<std::string, std::string>;

class Driver {
public:
    virtual ~Driver() = default;
    // Opens a session; wrong credentials or an unreachable database raise EDatabaseError.
    virtual std::unique_ptr<Session> Connect(const ConnectParams& params) = 0;
};

// Drivers are registered under a name (the connection's `DriverName`, e.g. "Ora" for
// the Oracle-dialect engine, "SQLite" for plain SQLite). Registering a name again
// replaces the earlier factory.
void RegisterDriver(const std::string& name, std::function<std::unique_ptr<Driver>()> factory);
// Creates the driver registered under `name` (case-insensitive); raises
// sys::Exception("Driver 'X' is not registered") when there is none.
std::unique_ptr<Driver> CreateDriver(const std::string& name);

}  // namespace db
