// A database connection: one session of a driver, with its parameters, transactions and
// the rules that map the driver's column types to field types.
//
// Parameters are kept by name (compared without regard to letter case): "Database",
// "User_Name", "Password" and free keys such as "DEFAULT COMPANY". Changing a parameter
// or the driver of an open connection closes it; the next `Open` (or a query opened on
// the closed connection) opens it again with the stored parameters. `AfterConnect` runs
// after every opening, with the connection already open; if it raises, the connection
// is closed again and the error reaches the caller of the opening.
//
// Outside an explicit transaction every statement commits on its own (auto-commit).
// Closing the connection rolls back an open transaction and closes the datasets that
// run on it.
//
// Threading: one thread at a time (the user-interface thread in the module).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/driver.h"

namespace db {

class TConnection;
class TQuery;

// One type-mapping rule: a result column of driver type `SourceDataType` whose precision
// and scale lie within the ranges (bounds included; -1 = no bound) is delivered as a
// field of type `TargetDataType`. A column whose driver reports no precision (or no
// scale) matches only a rule without a bound on it. Rules are tried in order; the first
// that matches applies; columns that no rule covers keep the driver's type.
struct TMapRule {
    DriverType SourceDataType = DriverType::Unknown;
    TFieldType TargetDataType = ftUnknown;
    int PrecMin = -1, PrecMax = -1;
    int ScaleMin = -1, ScaleMax = -1;
};

// The field type that a column gets without any mapping rule.
TFieldType DefaultFieldType(DriverType t);
// Applies `rules` to a column: the mapped field type.
TFieldType MapFieldType(const std::vector<TMapRule>& rules, const ColumnInfo& column);

// Connection parameters by name, case-insensitive. Writing a value of an open
// connection closes the connection. Values are wiped from memory when they are replaced,
// removed or destroyed, since one of them is the password.
class TConnectionParams {
  public:
    explicit TConnectionParams(TConnection& owner) : owner_(owner) {}
    ~TConnectionParams();
    TConnectionParams(const TConnectionParams&) = delete;
    TConnectionParams& operator=(const TConnectionParams&) = delete;
    // The value of `name`, empty when absent.
    std::string Values(const std::string& name) const;
    bool Contains(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);
    void Remove(const std::string& name);
    void Clear();
    // Wipes and removes a value without closing an open connection: for the password once
    // the session is open, so that it stays in memory no longer than needed. A later Open
    // needs the value set again.
    void Forget(const std::string& name);
    // All parameters (names as first written).
    const ConnectParams& All() const { return params_; }

  private:
    ConnectParams::const_iterator Find(const std::string& name) const;
    TConnection& owner_;
    ConnectParams params_;
};

class TConnection {
  public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    std::string Name;

    const std::string& DriverName() const { return driverName_; }
    // Closes an open connection when the name changes.
    void SetDriverName(const std::string& name);
    TConnectionParams& Params() { return params_; }
    const TConnectionParams& Params() const { return params_; }

    // Opens a session with the stored parameters (no-op when open) and runs AfterConnect.
    // Raises sys::Exception when no driver is named, and the driver's EDatabaseError when
    // the session cannot be opened.
    void Open();
    // Closes the datasets on this connection, rolls back an open transaction and ends
    // the session (no-op when closed).
    void Close();
    bool Connected() const { return session_ != nullptr; }
    void SetConnected(bool connected) { connected ? Open() : Close(); }

    std::function<void(TConnection&)> BeforeConnect;
    std::function<void(TConnection&)> AfterConnect;
    std::function<void(TConnection&)> BeforeDisconnect;
    std::function<void(TConnection&)> AfterDisconnect;

    // Explicit transactions; the connection must be open (it is opened on demand).
    // StartTransaction while one is open, and Commit/Rollback without one, raise
    // sys::Exception.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Type mapping of result columns (empty: every column keeps its driver type).
    std::vector<TMapRule> MapRules;

    // Runs one statement with named parameters and returns the rows it affected.
    int64_t ExecSQL(const std::string& sql,
                    const std::vector<std::pair<std::string, sys::Variant>>& params = {});

    // The open session, opening the connection on demand. For the data-access layer.
    Session& GetSession();

  private:
    friend class TQuery;
    void Register(TQuery* q);
    void Unregister(TQuery* q);
    friend class TConnectionParams;
    void ParamsChanged();

    std::string driverName_;
    TConnectionParams params_;
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<Session> session_;
    bool opening_ = false;
    std::vector<TQuery*> queries_;
};

}  // namespace db
