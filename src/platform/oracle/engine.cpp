// The engine's glue: the public entry points of engine.h that pick a backend. A server
// name (platform/db/locator.h) names a PostgreSQL database or a database file; the session
// is the same SessionImpl over the backend of that kind. Creating and copying databases,
// server code, and the data-access driver "Ora".
#include <cassert>

#include "platform/db/locator.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/execution/database_files.h"
#include "platform/oracle/execution/session.h"
#include "platform/oracle/postgres/pg_backend.h"
#include "platform/oracle/sqlite/sqlite_backend.h"

namespace oracle {

namespace {

// The backend of a session on a database file: the file's own connection, with the
// engine's functions registered on it.
std::unique_ptr<Backend> MakeSqliteBackend(SessionImpl& s) {
    auto backend = std::make_unique<SqliteBackend>(s, s.Db());
    RegisterFunctions(s.Db(), &s);
    return backend;
}

}  // namespace

void CreateDatabase(const std::string& rawPath) {
    const db::Locator locator = db::ParseLocator(rawPath);
    if (locator.kind == db::LocatorKind::PostgreSQL) return PgCreateDatabase(locator.target);
    CreateDatabaseFile(rawPath);
}

void CopyDatabase(const std::string& rawFrom, const std::string& rawTo) {
    const db::Locator fromLocator = db::ParseLocator(rawFrom), toLocator = db::ParseLocator(rawTo);
    const bool fromServer = fromLocator.kind == db::LocatorKind::PostgreSQL,
               toServer = toLocator.kind == db::LocatorKind::PostgreSQL;
    if (fromServer && toServer) return PgCopyDatabase(fromLocator.target, toLocator.target);
    if (fromServer || toServer)
        OraError(1501,
                 "CREATE DATABASE failed: a database file is copied to a file, a database on a "
                 "server to the same server");
    CopyDatabaseFile(rawFrom, rawTo);
}

bool OnServer(const Session& session) {
    const auto* s = dynamic_cast<const SessionImpl*>(&session);
    return s && s->Server();
}

void InstallServerCode(Session& admin, const std::string& sql) {
    auto* s = dynamic_cast<SessionImpl*>(&admin);
    assert(s);  // every session is the engine's
    if (!s->Server()) OraError(439, "feature not enabled: server code on a database file");
    if (!s->Admin()) OraError(1031, "insufficient privileges");
    s->Server()->RunAsOwner(sql);
}

// ---------------------------------------------------------------------------------------
// Logon

std::unique_ptr<Session> Session::Logon(const std::string& serverName, const std::string& user,
                                        std::string_view password) {
    std::string u = user;
    // An unquoted user name is case-insensitive; a name written in quotes keeps its case.
    if (u.size() >= 2 && u.front() == '"' && u.back() == '"')
        u = u.substr(1, u.size() - 2);
    else
        u = Upper(u);
    if (u.empty() || u == "SYS" || u == "PUBLIC")
        OraError(1017, "invalid username/password; logon denied");
    const db::Locator locator = db::ParseLocator(serverName);
    // On a server, the server checks the password of the user's login role.
    if (locator.kind == db::LocatorKind::PostgreSQL)
        return std::make_unique<SessionImpl>(locator.target, u, false,
                                             std::make_unique<PgBackend>(locator.target, u, password));
    auto s = std::make_unique<SessionImpl>(serverName, u, false, MakeSqliteBackend);
    s->CheckLogon(password);
    return s;
}

std::unique_ptr<Session> Session::OpenAdministrative(const std::string& serverName) {
    const db::Locator locator = db::ParseLocator(serverName);
    if (locator.kind == db::LocatorKind::PostgreSQL)
        return std::make_unique<SessionImpl>(
            locator.target, "SYS", true,
            std::make_unique<PgBackend>(locator.target, std::string(), std::string_view()));
    auto s = std::make_unique<SessionImpl>(serverName, "SYS", true, MakeSqliteBackend);
    s->Refresh();
    return s;
}

// ---------------------------------------------------------------------------------------
// The driver "Ora"

namespace {

class OracleDriver : public db::Driver {
  public:
    std::unique_ptr<db::Session> Connect(const db::ConnectParams& params) override {
        // By reference: the password is only read, never copied.
        static const std::string kNone;
        auto get = [&](const std::string& key) -> const std::string& {
            for (auto& [k, v] : params)
                if (Upper(k) == Upper(key)) return v;
            return kNone;
        };
        return Session::Logon(get("Database"), get("User_Name"), get("Password"));
    }
};

}  // namespace

void RegisterOracleDriver() {
    db::RegisterDriver("Ora", [] { return std::make_unique<OracleDriver>(); });
}

}  // namespace oracle