// The embedded Oracle-dialect database engine: public interface.
//
// An ERP database is one SQLite file. Sessions log on with a user name and password
// (checked against hashes in the catalogue), speak the Oracle dialect that the module
// uses, and see objects through their privileges (granted directly or through enabled
// roles). The engine is registered as the data-access driver "Ora"; its `Database`
// parameter is a path or "sqlite:" + path, or a PostgreSQL server name (see
// platform/db/locator.h): then the database is a database of that server (see
// pg_backend.h), a user logs on as its login role there and the server checks the
// password; the administrator is the one libpq's environment names (PGUSER, the password
// file), never a password on a command line. Users, roles and grants on a server are the
// server's own (pg_security.h), so it enforces them for every client.
//
// Stored routines (packages, procedures, functions) are C++ code registered by name
// (see `RegisterRoutine`); the `erp/` layer registers the ERP's routines. A routine runs
// with its definer's rights: SQL it runs through its `RoutineContext` is not checked
// against the caller's privileges. On a server, a routine marked `onServer` is a server
// function the application installs (`InstallServerCode`), and the engine calls that.
//
// Threading: a session is used by one thread at a time. Several sessions (in one or
// several processes) may share a database file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/variant.h"
#include "platform/db/driver.h"

namespace oracle {

class Session;

// Result of a query run from C++ (routines, tools, tests).
struct Rows {
    std::vector<db::ColumnInfo> columns;
    std::vector<std::vector<sys::Variant>> rows;
};

// Named binds for statements run from C++ (names without the colon, any case).
using Binds = std::vector<std::pair<std::string, sys::Variant>>;

// What a stored routine sees when it is called.
class RoutineContext {
  public:
    virtual ~RoutineContext() = default;
    // The calling session (its user, its package state).
    virtual Session& session() = 0;
    // Arguments, by parameter name (any case) or position; a parameter not passed reads
    // as null. Named and positional notation of the caller are both resolved here.
    virtual const sys::Variant& Arg(const std::string& name) const = 0;
    virtual const sys::Variant& Arg(size_t index) const = 0;
    // Runs Oracle-dialect SQL with the definer's rights, inside the caller's statement
    // (a failure of the calling statement or block undoes it).
    virtual Rows Query(const std::string& sql, const Binds& binds = {}) = 0;
    virtual int64_t Execute(const std::string& sql, const Binds& binds = {}) = 0;
};

// Raised by routines to report an application error, like RAISE_APPLICATION_ERROR:
// code -20000..-20999, shown as "ORA-20001: text".
[[noreturn]] void RaiseApplicationError(int code, const std::string& message);

struct RoutineDef {
    // Fully qualified name in upper case: "KORVA.PKG_KORVA.SET_EMPRESA",
    // "KORVA.PERMISSAO_EMPRESA". Callers may write it in any case.
    std::string name;
    bool isFunction = false;
    // Parameter names in order, upper case.
    std::vector<std::string> params;
    // For functions, the type of the result as reported in column metadata.
    db::DriverType resultType = db::DriverType::DecimalHigh;
    std::function<sys::Variant(RoutineContext&)> body;
    // On a PostgreSQL server the routine is the server function of the same name, installed
    // with the application's schema (see InstallServerCode), and the engine calls it there;
    // `body` runs on other backends. The function of "OWNER.PKG.MEMBER" is
    // "owner"."pkg.member", that of "OWNER.PROC" is "owner"."proc" (names as PgName writes
    // them); a procedure is a function returning void.
    bool onServer = false;
    // The types of the parameters (String or a number type) as the server function declares
    // them: text, or numeric for every other type. Empty: every parameter a number.
    std::vector<db::DriverType> paramTypes = {};
    // Settings of the server session that the server function keeps package state in
    // (e.g. "korva.empresa"). Package state outlives a rollback and a change of connection
    // (SET ROLE with a password): the engine keeps these settings' values across both.
    std::vector<std::string> serverState = {};
};

// Registers a routine process-wide (replacing one of the same name). Executing it
// needs the EXECUTE privilege on the routine or on its package (granted to a user,
// a role, or PUBLIC), except for the schema owner and administrative sessions.
void RegisterRoutine(RoutineDef def);

// Installs server code (functions, written in the server's own language) into the
// database of the administrative session `admin` on a PostgreSQL server: `sql` runs in a
// transaction of its own as the database's owner role, so what it creates belongs to that
// role and is closed to PUBLIC until granted. The code must name every object with its
// schema, and a function that runs with its owner's rights must pin its search_path.
// Raises ORA-00439 on a database file and ORA-01031 for a session that is not
// administrative.
void InstallServerCode(Session& admin, const std::string& sql);
// True when the session works on a PostgreSQL server (false on a database file).
bool OnServer(const Session& session);

// Creates a new, empty database file with the catalogue (fails if the file exists). On a
// PostgreSQL server name: makes the server's database (created when missing) an engine
// database, as the administrator (ORA-01501 when it is one already).
// A database is two files: `path` and its sequence store `path + ".seq"`. Both are
// created readable and writable by their owner only (mode 0600) whatever the umask, and
// so are the journal files (-wal, -shm, -journal) that SQLite makes beside them.
void CreateDatabase(const std::string& path);

// Copies a database (both files, each a consistent snapshot) to a new path, e.g. to give
// each test a fresh copy of a template (fails if `to` exists). Copying the main file
// alone is not enough: the copy then refuses to hand out sequence values (ORA-01157)
// rather than hand out values again. On a server, `from` and `to` are databases of one
// cluster and the copy gets users and roles of its own (see PgCopyDatabase); a copy
// between a file and a server is refused (ORA-01501).
void CopyDatabase(const std::string& from, const std::string& to);

// Every file that belongs to the database at `path`, whether it exists or not: the file,
// its sequence store, the sequences' counters and the journals beside them.
std::vector<std::string> DatabaseFiles(const std::string& path);

// The files of the database at `path` (the file, its sequence store and their journals)
// that exist and that users other than their owner may read or change, each with its
// mode, e.g. "/data/erp.db (mode 0644)". Opening a session writes one warning line per
// such file on standard error (once per file and mode in a process), never anything
// else: the files hold every schema and the users' password hashes.
std::vector<std::string> ExposedDatabaseFiles(const std::string& path);

// An Oracle-dialect session. Also the data-access driver's session.
class Session : public db::Session {
  public:
    // Logs on; a wrong user or password raises
    // "ORA-01017: invalid username/password; logon denied". The password is only read:
    // no copy of it is kept or left behind. A path that cannot be a database (missing,
    // too long, a folder, a file that is not a database of this engine) raises ORA-01034
    // naming the problem.
    static std::unique_ptr<Session> Logon(const std::string& path, const std::string& user,
                                          std::string_view password);
    // Opens an administrative session (like a local "AS SYSDBA" connection by the
    // owner of the database files): every privilege, may run DDL and manage users.
    static std::unique_ptr<Session> OpenAdministrative(const std::string& path);

    virtual std::string User() const = 0;
    // Enables `role` with its password, as SET ROLE role IDENTIFIED BY password does (the
    // roles enabled before are disabled; the roles granted to `role` come with it), but
    // without the password passing through statement text: it is only read, never
    // copied. Raises ORA-01924 when the role is not granted to the user and ORA-01979
    // for a wrong password. An administrative session holds every privilege already.
    virtual void SetRole(const std::string& role, std::string_view password) = 0;
    // Per-session state of packages (e.g. the company set by a package routine).
    virtual sys::Variant GetPackageState(const std::string& key) const = 0;
    virtual void SetPackageState(const std::string& key, const sys::Variant& value) = 0;

    // The server clock offset in seconds, kept in the database: SYSDATE is the
    // workstation's local time plus this offset (lets tests and demos simulate a server
    // whose clock differs). Setting it needs an administrative session.
    virtual int64_t ServerClockOffset() const = 0;
    virtual void SetServerClockOffset(int64_t seconds) = 0;

    // Convenience for tools, routines' tests and set-up code.
    virtual Rows Query(const std::string& sql, const Binds& binds = {}) = 0;
    virtual int64_t Execute(const std::string& sql, const Binds& binds = {}) = 0;
};

// Registers the engine as the data-access driver "Ora" (idempotent).
void RegisterOracleDriver();

}  // namespace oracle
