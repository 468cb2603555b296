/*
 * Runs one driver session for queries and direct statements, opening it on demand through
 * GetSession. Changes to parameters or to the driver name end in Close, so a running session does
 * not outlive the settings it was opened with; Forget is the exception. Close tells the registered
 * queries first, then rolls back, then releases session and driver. The mapping functions choose
 * the field type of a result column by trying the rules in order.
 */
#include "platform/db/connection.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/base/secret.h"
#include "platform/base/text.h"
#include "platform/db/pg_driver.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_driver.h"

namespace db {
namespace {

// A negative bound means no limit on that side. For example 10 lies within 1..18 and within
// -1..18, while an unreported -1 fails both.
bool InRange(int value, int lo, int hi) {
    if (lo < 0 && hi < 0) return true;
    if (value < 0) return false;  // not reported: only an unbounded rule matches
    return (lo < 0 || value >= lo) && (hi < 0 || value <= hi);
}

}  // namespace

TFieldType DefaultFieldType(DriverType t) {
    switch (t) {
        case DriverType::Unknown:
            return ftUnknown;
        case DriverType::Integer:
            return ftLargeint;
        case DriverType::Float:
            return ftFloat;
        case DriverType::Decimal:
            return ftBCD;
        case DriverType::DecimalHigh:
            return ftFMTBcd;
        case DriverType::String:
            return ftString;
        case DriverType::Memo:
            return ftMemo;
        case DriverType::Blob:
            return ftBlob;
        case DriverType::DateTime:
            return ftDateTime;
        case DriverType::RowId:
            return ftString;
    }
    return ftUnknown;
}

// With a rule for Decimal, precision 1..18 and scale 0..0, a column of precision 10 and scale 0
// takes the rule's target. A scale of 2 falls through to later rules and finally to the default
// type.
TFieldType MapFieldType(const std::vector<TMapRule>& rules, const ColumnInfo& column) {
    for (const TMapRule& r : rules) {
        if (r.SourceDataType != column.type) continue;
        if (!InRange(column.precision, r.PrecMin, r.PrecMax)) continue;
        if (!InRange(column.scale, r.ScaleMin, r.ScaleMax)) continue;
        return r.TargetDataType;
    }
    return DefaultFieldType(column.type);
}

// --- TConnectionParams -----------------------------------------------------------------

ConnectParams::const_iterator TConnectionParams::Find(const std::string& name) const {
    return std::find_if(params_.begin(), params_.end(),
                        [&](const auto& kv) { return sys::SameText(kv.first, name); });
}

std::string TConnectionParams::Values(const std::string& name) const {
    auto it = Find(name);
    return it == params_.end() ? std::string() : it->second;
}

bool TConnectionParams::Contains(const std::string& name) const {
    return Find(name) != params_.end();
}

TConnectionParams::~TConnectionParams() {
    for (auto& kv : params_) sys::Wipe(kv.second);
}

void TConnectionParams::SetValue(const std::string& name, const std::string& value) {
    auto it = Find(name);
    // Writing the same value again must not close an open connection.
    if (it != params_.end() && it->second == value) return;
    if (it != params_.end()) {
        // Find yields a read-only iterator, so the value is reached through its stored key. A
        // different spelling of the name therefore updates the existing entry instead of adding a
        // second one.
        std::string& old = params_[it->first];
        sys::Wipe(old);
        old = value;
    } else {
        params_[name] = value;
    }
    owner_.ParamsChanged();
}

void TConnectionParams::Remove(const std::string& name) {
    auto it = Find(name);
    if (it == params_.end()) return;
    Forget(name);
    owner_.ParamsChanged();
}

void TConnectionParams::Forget(const std::string& name) {
    auto it = Find(name);
    if (it == params_.end()) return;
    // Wiping comes before the erase, because afterwards the text can no longer be reached.
    sys::Wipe(params_[it->first]);
    params_.erase(it);
}

void TConnectionParams::Clear() {
    if (params_.empty()) return;
    for (auto& kv : params_) sys::Wipe(kv.second);
    params_.clear();
    owner_.ParamsChanged();
}

// --- TConnection -----------------------------------------------------------------------

TConnection::TConnection() : params_(*this) {}

TConnection::~TConnection() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the session is gone either way.
    }
    // Queries may outlive the connection and must not keep a pointer to it.
    for (TQuery* q : queries_) q->connection_ = nullptr;
}

void TConnection::SetDriverName(const std::string& name) {
    if (name == driverName_) return;
    Close();
    driverName_ = name;
}

void TConnection::ParamsChanged() {
    Close();
}

void TConnection::Open() {
    if (session_ || opening_) return;
    if (driverName_.empty())
        throw sys::Exception((Name.empty() ? "" : Name + ": ") +
                             "No driver name given for the connection");
    // Runs before the driver name and parameters are read, so the handler can still set them, for
    // instance a password dropped by Forget.
    if (BeforeConnect) BeforeConnect(*this);
    static std::once_flag builtins;
    // Registration happens once per process and has to precede CreateDriver, which looks up the
    // driver by name.
    std::call_once(builtins, [] {
        RegisterSQLiteDriver();
        RegisterPostgreSQLDriver();
    });
    std::unique_ptr<Driver> driver = CreateDriver(driverName_);
    // Held in locals until Connect succeeds; if it raises, the connection stays closed with its
    // members unchanged.
    std::unique_ptr<Session> session = driver->Connect(params_.All());
    driver_ = std::move(driver);
    session_ = std::move(session);
    if (AfterConnect) {
        // If the handler closes the session, this flag makes a nested Open return at once instead
        // of running the handler again.
        opening_ = true;
        try {
            AfterConnect(*this);
        } catch (...) {
            opening_ = false;
            Close();
            throw;
        }
        opening_ = false;
    }
}

void TConnection::Close() {
    if (!session_) return;
    if (BeforeDisconnect) BeforeDisconnect(*this);
    // A copy, so that a query may register or unregister while it is being told.
    const std::vector<TQuery*> queries = queries_;
    for (TQuery* q : queries) q->ConnectionClosing();
    if (session_->InTransaction()) {
        try {
            session_->Rollback();
        } catch (const sys::Exception&) {
            // Ending the session discards the transaction anyway.
        }
    }
    // The session goes before the driver that created it.
    session_.reset();
    driver_.reset();
    if (AfterDisconnect) AfterDisconnect(*this);
}

Session& TConnection::GetSession() {
    if (!session_) Open();
    // Reached when Open returned without a session, as it does when AfterConnect has closed the
    // connection and then asks for a session.
    if (!session_) throw sys::Exception("The connection is not open");
    return *session_;
}

void TConnection::StartTransaction() {
    Session& s = GetSession();
    if (s.InTransaction()) throw sys::Exception("A transaction is already active");
    s.StartTransaction();
}

void TConnection::Commit() {
    if (!InTransaction()) throw sys::Exception("No transaction is active");
    session_->Commit();
}

void TConnection::Rollback() {
    if (!InTransaction()) throw sys::Exception("No transaction is active");
    session_->Rollback();
}

bool TConnection::InTransaction() const {
    return session_ && session_->InTransaction();
}

int64_t TConnection::ExecSQL(const std::string& sql,
                             const std::vector<std::pair<std::string, sys::Variant>>& params) {
    std::unique_ptr<Statement> st = GetSession().Prepare(sql);
    for (const auto& [name, value] : params) st->Bind(name, value);
    st->Execute();
    // Rows are stepped over and dropped, so that the statement has run to its end before the
    // affected rows are counted.
    while (st->Step()) {
    }
    const int64_t n = st->RowsAffected();
    st->Reset();
    return n;
}

void TConnection::Register(TQuery* q) {
    if (std::find(queries_.begin(), queries_.end(), q) == queries_.end()) queries_.push_back(q);
}

void TConnection::Unregister(TQuery* q) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

}  // namespace db
