// One connection to a PostgreSQL server through libpq, with the failures in Oracle's
// terms (see pg_driver.h for the list): what the PostgreSQL driver and the engine's
// PostgreSQL backend share.
//
// Logon: the server is the one the locator's libpq text names; the user and password are
// passed as libpq parameters of their own (never pasted into connection text), and
// without them libpq's own sources apply (PGUSER, PGPASSWORD, the password file). Unless
// the locator says otherwise, a logon waits at most 10 s for the server, and a server that
// stops answering in the middle of a call is given up after about a minute (TCP
// keepalives and user timeout): ORA-03113, then ORA-03114 on every later call. The server
// rolls back what the connection had begun when it ends.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace db {

namespace pg_type {
// Type OIDs of the server's built-in types (fixed since the first releases of PostgreSQL).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};
}  // namespace pg_type

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

class PgConnection {
  public:
    // Connects to the server and database `locatorTarget` names (libpq connection text);
    // `dbname`, when given, replaces the locator's database. `user` and `password` are
    // only read, never copied. A refused or failed logon raises its Oracle error.
    PgConnection(const std::string& locatorTarget, const std::string* user,
                 const std::string* password, const char* dbname = nullptr);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // The libpq connection; ORA-03114 once it was lost.
    PGconn* conn();
    bool Lost() const { return lost_; }
    bool InTransaction() const;

    // Runs commands without parameters (several allowed); raises the first error.
    PgResult Command(const char* sql) { return Check(PQexec(conn(), sql)); }
    PgResult Command(const std::string& sql) { return Command(sql.c_str()); }
    // Runs one command with text parameters (null pointers are NULL); raises its error.
    PgResult Params(const std::string& sql, int n, const char* const* values) {
        return Check(PQexecParams(conn(), sql.c_str(), n, nullptr, values, nullptr, nullptr, 0));
    }

    // Runs one command that `send` sends (PQsendPrepare, PQsendQueryPrepared: true when
    // sent) and returns its result. Inside a transaction the command runs under a
    // savepoint: a failure undoes the command alone and leaves the transaction usable, as
    // a failing statement does in Oracle (PostgreSQL would otherwise refuse every later
    // statement of the transaction). Savepoint, command and release travel together in
    // one pipeline (one round trip); after a failure, one more undoes the command.
    template <typename Send>
    PgResult Guarded(Send send) {
        PGconn* c = conn();
        if (PQtransactionStatus(c) != PQTRANS_INTRANS) {
            if (!send(c)) return PgResult(nullptr, &PQclear);
            return NextResult();
        }
        const bool sent = PQenterPipelineMode(c) &&
                          PQsendQueryParams(c, "SAVEPOINT ora_statement", 0, nullptr, nullptr,
                                            nullptr, nullptr, 0) &&
                          send(c) &&
                          PQsendQueryParams(c, "RELEASE SAVEPOINT ora_statement", 0, nullptr,
                                            nullptr, nullptr, nullptr, 0) &&
                          PQpipelineSync(c);
        if (!sent) LoseConnection();  // the protocol's state is no longer known
        PgResult results[] = {NextResult(), NextResult(), NextResult()};
        PgResult sync(PQgetResult(c), &PQclear);
        if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(c))
            LoseConnection();
        for (PgResult& r : results) {
            if (!Failed(r.get())) continue;
            PQclear(PQexec(c,
                           "ROLLBACK TO SAVEPOINT ora_statement; "
                           "RELEASE SAVEPOINT ora_statement"));
            return std::move(r);  // the first failure: the savepoint's, else the command's
        }
        return std::move(results[1]);
    }

    // The result of the next command on the connection (null when there is none), with
    // the end of that command's results read too.
    PgResult NextResult();

    // Gives the connection up: ORA-03113, then ORA-03114 on every later call.
    [[noreturn]] void LoseConnection();

    // Raises the error of `raw` (owned from here), if any; else returns it. A lost
    // connection raises ORA-03113.
    PgResult Check(PGresult* raw);

    // Where the last error raised by Check happened, as the server names it (empty when
    // it did not say): e.g. the column of a NOT NULL violation.
    struct ErrorPlace {
        std::string schema, table, column;
    };
    const ErrorPlace& LastErrorPlace() const { return lastErrorPlace_; }

    static bool Failed(const PGresult* r) {
        const ExecStatusType s = PQresultStatus(r);
        return !r || (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK);
    }

  private:
    PGconn* conn_ = nullptr;
    bool lost_ = false;
    ErrorPlace lastErrorPlace_;
};

}  // namespace db
