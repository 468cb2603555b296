#include "platform/db/pg_connection.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/db/pg_driver.h"

namespace db {
namespace {

std::string Field(const PGresult* r, int code) {
    const char* v = PQresultErrorField(r, code);
    return v ? v : "";
}

// The first line of a libpq message, without its "FATAL:  " or "ERROR:  " prefix.
std::string FirstLine(const char* message) {
    std::string s = message ? message : "";
    s = s.substr(0, s.find('\n'));
    for (const char* prefix : {"FATAL:  ", "ERROR:  "})
        if (s.rfind(prefix, 0) == 0) s = s.substr(std::strlen(prefix));
    return s;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Raises "ORA-01017: text" with code 1017.
[[noreturn]] void Ora(int code, const std::string& text) {
    char number[16];
    std::snprintf(number, sizeof number, "ORA-%05d: ", code);
    throw sys::EDatabaseError(code, number + text);
}

// Why a connection attempt failed, in Oracle's terms. libpq reports no SQLSTATE for a
// failed connection: whether the server asked for a password tells a refused logon
// apart from a network fault without reading the (possibly translated) text.
[[noreturn]] void ConnectFailed(PGconn* conn) {
    const std::string msg = conn ? FirstLine(PQerrorMessage(conn)) : "out of memory";
    const bool passwordAsked =
        conn && (PQconnectionNeedsPassword(conn) || PQconnectionUsedPassword(conn));
    if (Contains(msg, "too many clients") || Contains(msg, "too many connections"))
        Ora(20, "maximum number of processes exceeded (" + msg + ")");
    if (Contains(msg, "starting up") || Contains(msg, "shutting down"))
        Ora(1033, "ORACLE initialization or shutdown in progress");
    // Said by the server only after the password was accepted.
    if (Contains(msg, "not permitted to log in") || Contains(msg, "permission denied for database"))
        Ora(1045, "user lacks CREATE SESSION privilege; logon denied");
    if (Contains(msg, "database \"") && Contains(msg, "does not exist"))
        Ora(12514,
            "TNS:listener does not currently know of service requested in connect "
            "descriptor (" +
                msg + ")");
    if (passwordAsked || Contains(msg, "authentication failed") ||
        Contains(msg, "no pg_hba.conf entry") || Contains(msg, "role \""))
        Ora(1017, "invalid username/password; logon denied");
    // The client asked for an encrypted connection (sslmode=require or stricter) and the
    // server offered none, or the handshake or the server's certificate failed.
    if (Contains(msg, "SSL was required") || Contains(msg, "SSL error") ||
        Contains(msg, "SSL SYSCALL") || Contains(msg, "certificate"))
        Ora(28862, "SSL connection failed (" + msg + ")");
    if (Contains(msg, "could not translate host name"))
        Ora(12545, "Connect failed because target host or object does not exist (" + msg + ")");
    if (Contains(msg, "timeout expired")) Ora(12170, "TNS:Connect timeout occurred");
    Ora(12541, "TNS:no listener (" + msg + ")");
}

}  // namespace

PgConnection::PgConnection(const std::string& locatorTarget, const std::string* user,
                           const std::string* password, const char* dbname) {
    // Later keywords override what the locator (expanded from the first "dbname") says:
    // the user and password are the caller's, never the locator's. A server that vanishes
    // without closing the connection (a cable pulled, a machine switched off) is noticed
    // within about a minute instead of blocking a save for the operating system's TCP
    // timeout; the locator may set other values.
    std::vector<const char*> keys{"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                                  "keepalives_count", "tcp_user_timeout", "dbname",
                                  "client_encoding",  "application_name"};
    std::vector<const char*> values{"10",   "30",     "10", "3", "60000", locatorTarget.c_str(),
                                    "UTF8", "alcadas"};
    if (dbname) {
        keys.push_back("dbname");
        values.push_back(dbname);
    }
    if (user && !user->empty()) {
        keys.push_back("user");
        values.push_back(user->c_str());
    }
    if (password) {
        keys.push_back("password");
        values.push_back(password->c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        PGconn* failed = conn_;
        conn_ = nullptr;
        struct Finish {
            PGconn* c;
            ~Finish() { PQfinish(c); }
        } finish{failed};
        ConnectFailed(failed);
    }
    // Notices ("table does not exist, skipping") are not errors: nothing is printed.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

PGconn* PgConnection::conn() {
    if (lost_) Ora(3114, "not connected to ORACLE");
    return conn_;
}

bool PgConnection::InTransaction() const {
    if (lost_) return false;
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

PgResult PgConnection::NextResult() {
    PgResult r(PQgetResult(conn_), &PQclear);
    if (r)
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    return r;
}

void PgConnection::LoseConnection() {
    lost_ = true;
    Ora(3113, "end-of-file on communication channel");
}

PgResult PgConnection::Check(PGresult* raw) {
    PgResult r(raw, &PQclear);
    if (!Failed(r.get())) return r;
    const std::string state = Field(r.get(), PG_DIAG_SQLSTATE);
    if (PQstatus(conn_) != CONNECTION_OK || state.rfind("08", 0) == 0 ||
        state.rfind("57P0", 0) == 0)
        LoseConnection();
    lastErrorPlace_ = {Field(r.get(), PG_DIAG_SCHEMA_NAME), Field(r.get(), PG_DIAG_TABLE_NAME),
                       Field(r.get(), PG_DIAG_COLUMN_NAME)};
    const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
    throw PgError(state, primary ? primary : FirstLine(PQerrorMessage(conn_)),
                  Field(r.get(), PG_DIAG_CONSTRAINT_NAME));
}

}  // namespace db
