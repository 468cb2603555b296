// Sessions of the engine: logon, catalogue, privileges, statements, DDL, SET ROLE,
// PL/SQL anonymous blocks, sequences, routines and the data-access driver "Ora".
//
// Storage: one SQLite file per database (WAL, busy timeout). Every schema lives in that
// one file: the table KORVA_GER.ALCADA_WF is the SQLite table "KORVA_GER.ALCADA_WF", so a
// commit spanning schemas is one atomic SQLite commit. The catalogue tables are named
// "ORA$...". Sequence counters live in a companion file (path + ".seq") reached through
// a connection of their own: a value handed out is committed there at once, so it is
// never handed out again, whatever happens to the caller's transaction, and drawing
// one never waits for the main file's write lock held by this or another session.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include "platform/db/locator.h"
#include "platform/oracle/engine_internal.h"
#include "platform/oracle/pg_backend.h"
#include "platform/oracle/pg_names.h"

namespace oracle {

using sql::Statement;

// ---------------------------------------------------------------------------------------
// Routine registry (process-wide)

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::shared_ptr<const RoutineDef>>& Registry() {
    static std::map<std::string, std::shared_ptr<const RoutineDef>> r;
    return r;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::shared_ptr<const RoutineDef> FindRoutine(const std::string& full) {
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto it = Registry().find(full);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace

bool RoutineObjectExists(const std::string& ownerDotObject) {
    std::lock_guard<std::mutex> g(RegistryMutex());
    // Every name that starts with "OWNER.OBJECT" follows it in the ordered registry.
    for (auto it = Registry().lower_bound(ownerDotObject);
         it != Registry().end() && it->first.rfind(ownerDotObject, 0) == 0; ++it)
        if (it->first == ownerDotObject || it->first[ownerDotObject.size()] == '.') return true;
    return false;
}

std::string PgRoutineName(const std::string& full) {
    const size_t dot = full.find('.');
    return QuoteIdentifier(PgName(full.substr(0, dot))) + "." +
           QuoteIdentifier(PgName(full.substr(dot + 1)));
}

bool OnServer(const Session& session) {
    const auto* s = dynamic_cast<const SessionImpl*>(&session);
    return s && s->Pg();
}

void InstallServerCode(Session& admin, const std::string& sql) {
    auto* s = dynamic_cast<SessionImpl*>(&admin);
    assert(s);  // every session is the engine's
    if (!s->Pg()) OraError(439, "feature not enabled: server code on a database file");
    if (!s->Admin()) OraError(1031, "insufficient privileges");
    s->Pg()->RunAsOwner(sql);
}

namespace {

const char* kCatalog = R"(
CREATE TABLE "ORA$USERS"(NAME TEXT PRIMARY KEY, PWHASH TEXT, NO_AUTH INTEGER NOT NULL DEFAULT 0);
CREATE TABLE "ORA$ROLES"(NAME TEXT PRIMARY KEY, PWHASH TEXT);
CREATE TABLE "ORA$SYS_PRIVS"(GRANTEE TEXT, PRIV TEXT, PRIMARY KEY(GRANTEE, PRIV));
CREATE TABLE "ORA$ROLE_GRANTS"(GRANTEE TEXT, ROLE TEXT, PRIMARY KEY(GRANTEE, ROLE));
CREATE TABLE "ORA$OBJ_PRIVS"(GRANTEE TEXT, OWNER TEXT, OBJECT TEXT, PRIV TEXT,
                             PRIMARY KEY(GRANTEE, OWNER, OBJECT, PRIV));
CREATE TABLE "ORA$SEQUENCES"(OWNER TEXT, NAME TEXT, START_WITH INTEGER, INCREMENT_BY INTEGER,
                             CACHE_SIZE INTEGER NOT NULL DEFAULT 20, SEQ_KEY TEXT,
                             PRIMARY KEY(OWNER, NAME));
CREATE TABLE "ORA$CONSTRAINTS"(OWNER TEXT, NAME TEXT, TABLE_NAME TEXT, KIND TEXT, COLUMNS TEXT,
                               PRIMARY KEY(OWNER, NAME));
CREATE TABLE "ORA$DEFAULTS"(OWNER TEXT, TABLE_NAME TEXT, COLUMN_NAME TEXT, PSEUDO TEXT,
                            PRIMARY KEY(OWNER, TABLE_NAME, COLUMN_NAME));
CREATE TABLE "ORA$SETTINGS"(KEY TEXT PRIMARY KEY, VALUE);
CREATE TABLE "ORA$SEQ_MARKS"(NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT NULL);
INSERT INTO "ORA$USERS"(NAME, PWHASH, NO_AUTH) VALUES ('SYS', NULL, 1);
INSERT INTO "ORA$USERS"(NAME, PWHASH, NO_AUTH) VALUES ('PUBLIC', NULL, 1);
INSERT INTO "ORA$SETTINGS"(KEY, VALUE) VALUES ('SERVER_CLOCK_OFFSET', 0);
PRAGMA user_version = 1;
)";

// A path as an error message shows it: very long ones are cut short.
std::string Shown(const std::string& path) {
    return path.size() <= 200 ? path : path.substr(0, 100) + "...";
}

// Whether a file exists at `path`. A path that the system cannot look at (too long, no
// permission, a loop of links) raises ORA-01034 naming the problem, never a file-system
// exception; a missing file or folder on the way is simply "no".
bool FileExists(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    OraError(1034, std::string("ORACLE not available (") + std::strerror(errno) + ": " +
                       Shown(path) + ")");
}

// Raises ORA-01034 naming the problem when `path` cannot be a database file: missing,
// unreachable, a folder, or something else than a regular file.
void CheckDatabaseFile(const std::string& path) {
    if (!FileExists(path)) OraError(1034, "ORACLE not available (no database file: " + path + ")");
    struct stat st {};
    ::stat(path.c_str(), &st);
    if (S_ISDIR(st.st_mode))
        OraError(1034, "ORACLE not available (the database path is a folder: " + path + ")");
    if (!S_ISREG(st.st_mode))
        OraError(1034, "ORACLE not available (not a database of this engine: " + path + ")");
}

// Removes a file left at `path` (nothing when there is none, or when the name is too long
// to exist); a file that cannot be removed raises ORA-01501.
void RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return;
    OraError(1501,
             std::string("CREATE DATABASE failed: ") + std::strerror(errno) + ": " + Shown(path));
}

// Creates `path` empty and readable and writable by its owner only, whatever the umask.
// SQLite gives the journal files it makes beside a database file (-wal, -shm, -journal)
// the mode of that file, so they are private too. An existing file is left as it is.
void CreatePrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return;
        OraError(1501, std::string("CREATE DATABASE failed: ") + std::strerror(errno) + ": " +
                           Shown(path));
    }
    // The umask may have taken bits away from 0600 itself.
    const bool ok = ::fchmod(fd, 0600) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok)
        OraError(1501,
                 std::string("CREATE DATABASE failed: ") + std::strerror(err) + ": " + Shown(path));
}

// Writes a warning on standard error for each file of the database that other users
// may read or change, once per file and mode in this process.
void WarnAboutExposedFiles(const std::string& path) {
    const std::vector<std::string> exposed = ExposedDatabaseFiles(path);
    if (exposed.empty()) return;
    static std::mutex m;
    static std::set<std::string> warned;
    std::lock_guard<std::mutex> g(m);
    for (const std::string& f : exposed)
        if (warned.insert(f).second)
            std::cerr << "warning: database file " << f
                      << " is readable by other users; make it private with chmod 600\n";
}

sqlite3* OpenFile(const std::string& path, bool create) {
    if (create) CreatePrivateFile(path);
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        OraError(1034, "ORACLE not available (" + msg + ": " + Shown(path) + ")");
    }
    sqlite3_busy_timeout(db, 5000);
    // Every commit reaches the disk: a sequence value or a row reported as committed
    // survives a power loss (the store and the database could otherwise lose different
    // commits and hand a value out again).
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                 nullptr);
    return db;
}

// The file a server name names. The dialect runs on database files only so far: a
// PostgreSQL server name is refused before anything is opened or created (a tool must not
// make a local file of that name either).
std::string DatabasePath(const std::string& serverName) {
    const db::Locator locator = db::ParseLocator(serverName);
    if (locator.kind == db::LocatorKind::PostgreSQL)
        OraError(439, "feature not enabled: the Oracle dialect on a PostgreSQL server");
    return locator.target;
}

}  // namespace

bool VerifyPassword(const std::string& hash, std::string_view password) {
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void RegisterRoutine(RoutineDef def) {
    def.name = Upper(def.name);
    for (auto& p : def.params) p = Upper(p);
    auto sp = std::make_shared<const RoutineDef>(std::move(def));
    std::lock_guard<std::mutex> g(RegistryMutex());
    // A replaced definition is kept: a session may be running it right now, and the
    // sessions refer to definitions for the life of the process.
    static std::vector<std::shared_ptr<const RoutineDef>> replaced;
    auto& slot = Registry()[sp->name];
    if (slot) replaced.push_back(slot);
    slot = sp;
}

void RaiseApplicationError(int code, const std::string& message) {
    int c = code < 0 ? -code : code;
    if (c < 20000 || c > 20999)
        OraError(21000, "error number argument to raise_application_error of " +
                            std::to_string(code) + " is out of range");
    OraError(c, message);
}

namespace {

// Gives a database file and its sequence store a new, shared identity, so that a store
// left over from another database is never taken for this one's.
void StampDatabase(const std::string& path, bool newStore) {
    if (sodium_init() < 0) OraError(600, "internal error: random source unavailable");
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    if (newStore) {
        for (const char* suffix : {".seq", ".seq-wal", ".seq-shm"}) RemoveFile(path + suffix);
        RemoveFile(SequenceValues::FileOf(path));
    }
    sqlite3* seq = OpenFile(path + ".seq", true);
    sqlite3* db = nullptr;
    try {
        db = OpenFile(path, false);
    } catch (...) {
        sqlite3_close_v2(seq);
        throw;
    }
    std::string id = hex;
    std::string a =
        "CREATE TABLE IF NOT EXISTS SEQ(NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS META(KEY TEXT PRIMARY KEY, VALUE TEXT);"
        "CREATE TABLE IF NOT EXISTS SLOTS(NAME TEXT PRIMARY KEY, SLOT INTEGER NOT NULL UNIQUE);"
        "INSERT OR REPLACE INTO META(KEY, VALUE) VALUES ('DB_ID', '" +
        id + "');";
    std::string b =
        "INSERT OR REPLACE INTO \"ORA$SETTINGS\"(KEY, VALUE) VALUES ('DB_ID', '" + id + "');";
    int rc1 = sqlite3_exec(seq, a.c_str(), nullptr, nullptr, nullptr);
    int rc2 = sqlite3_exec(db, b.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close_v2(seq);
    sqlite3_close_v2(db);
    if (rc1 != SQLITE_OK || rc2 != SQLITE_OK)
        OraError(1501, "CREATE DATABASE failed: cannot write " + path + ".seq");
    SequenceValues::Stamp(path, id);
}

}  // namespace

std::vector<std::string> DatabaseFiles(const std::string& rawPath) {
    const std::string path = DatabasePath(rawPath);
    std::vector<std::string> files;
    for (const std::string& base : {path, path + ".seq"})
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files.push_back(base + suffix);
    files.push_back(SequenceValues::FileOf(path));
    return files;
}

std::vector<std::string> ExposedDatabaseFiles(const std::string& rawPath) {
    std::vector<std::string> out;
    for (const std::string& f : DatabaseFiles(rawPath)) {
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0 || (st.st_mode & 0077) == 0) continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        out.push_back(f + " (mode " + mode + ")");
    }
    return out;
}

void CreateDatabase(const std::string& rawPath) {
    const db::Locator locator = db::ParseLocator(rawPath);
    if (locator.kind == db::LocatorKind::PostgreSQL) return PgCreateDatabase(locator.target);
    std::string path = DatabasePath(rawPath);
    if (FileExists(path)) OraError(1501, "CREATE DATABASE failed: file exists: " + path);
    // A log left by a removed database at this path must not be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
    sqlite3* db = OpenFile(path, true);
    char* err = nullptr;
    std::string script = std::string("BEGIN;") + kCatalog + "COMMIT;";
    int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        RemoveFile(path);
        OraError(1501, "CREATE DATABASE failed: " + msg);
    }
    StampDatabase(path, true);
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
    std::string from = DatabasePath(rawFrom), to = DatabasePath(rawTo);
    CheckDatabaseFile(from);
    if (FileExists(to)) OraError(1501, "CREATE DATABASE failed: file exists: " + to);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) RemoveFile(to + suffix);
    // Both files through SQLite's backup, so that each is a consistent snapshot.
    auto copy = [](const std::string& src, const std::string& dst) {
        sqlite3* in = OpenFile(src, false);
        sqlite3* out = nullptr;
        try {
            out = OpenFile(dst, true);
        } catch (...) {
            sqlite3_close_v2(in);
            throw;
        }
        sqlite3_backup* b = sqlite3_backup_init(out, "main", in, "main");
        int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
        if (b) sqlite3_backup_finish(b);
        std::string msg = sqlite3_errmsg(out);
        sqlite3_close_v2(in);
        sqlite3_close_v2(out);
        if (rc != SQLITE_DONE)
            OraError(1501, "CREATE DATABASE failed: copy of " + src + ": " + msg);
    };
    copy(from, to);
    if (FileExists(from + ".seq")) copy(from + ".seq", to + ".seq");
    SequenceValues::Copy(from, to);
    StampDatabase(to, !FileExists(to + ".seq"));
}

// ---------------------------------------------------------------------------------------
// Column types

std::string DeclaredType(const ColumnMeta& c) {
    if (c.type == "NUMBER") {
        if (c.precision < 0) return "NUMBER";
        return "NUMBER(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    }
    if (c.type == "VARCHAR2" || c.type == "CHAR")
        return c.type + "(" + std::to_string(c.size) + ")";
    return c.type;
}

void ParseDeclaredType(const std::string& decl, ColumnMeta& c) {
    std::string d = Upper(decl);
    auto paren = d.find('(');
    c.type = d.substr(0, paren);
    if (paren == std::string::npos) return;
    int a = -1, b = 0;
    int n = sscanf(d.c_str() + paren, "(%d,%d)", &a, &b);
    if (c.type == "NUMBER") {
        c.precision = a;
        c.scale = n == 2 ? b : 0;
    } else {
        c.size = a;
    }
}

db::ColumnInfo InfoOf(const TableMeta& t, const ColumnMeta& c, const std::string& resultName) {
    db::ColumnInfo i;
    i.name = resultName;
    i.baseTable = t.owner + "." + t.name;
    i.baseColumn = c.name;
    i.nullable = !c.notNull;
    if (c.type == "NUMBER") {
        i.type = (c.precision > 0 && c.scale == 0) ? db::DriverType::Decimal
                                                   : db::DriverType::DecimalHigh;
        i.precision = c.precision;
        i.scale = c.scale;
    } else if (c.type == "VARCHAR2" || c.type == "CHAR") {
        i.type = db::DriverType::String;
        i.size = c.size;
    } else if (c.type == "DATE") {
        i.type = db::DriverType::DateTime;
    } else if (c.type == "CLOB") {
        i.type = db::DriverType::Memo;
    } else if (c.type == "BLOB") {
        i.type = db::DriverType::Blob;
    }
    return i;
}

// ---------------------------------------------------------------------------------------
// Session

SessionImpl::SessionImpl(const std::string& path, const std::string& user, bool admin)
    : schema_(user), path_(DatabasePath(path)), user_(user), admin_(admin) {
    CheckDatabaseFile(path_);
    db_ = OpenFile(path_, false);
    backend_ = std::make_unique<SqliteBackend>(*this, db_);
    // A file that turns out not to be a database of this engine leaves nothing open.
    try {
        RegisterFunctions(db_, this);
        const std::string notOurs =
            "ORACLE not available (not a database of this engine: " + path_ + ")";
        if (sqlite3_prepare_v3(db_, "PRAGMA user_version", -1, SQLITE_PREPARE_PERSISTENT,
                               &versionStmt_, nullptr) != SQLITE_OK) {
            if (sqlite3_errcode(db_) == SQLITE_NOTADB) OraError(1034, notOurs);
            OraError(1034, std::string("ORACLE not available (") + sqlite3_errmsg(db_) + ")");
        }
        // A file that is not an SQLite database at all fails on its first read.
        try {
            Stmt check(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'ORA$USERS'");
            if (!check.Row() || check.Int(0) == 0) OraError(1034, notOurs);
        } catch (const sys::EDatabaseError& e) {
            if (e.ErrorCode() == 1034 || sqlite3_errcode(db_) != SQLITE_NOTADB) throw;
            OraError(1034, notOurs);
        }
        WarnAboutExposedFiles(path_);
        UpgradeCatalog();
    } catch (...) {
        if (versionStmt_) sqlite3_finalize(versionStmt_);
        versionStmt_ = nullptr;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

SessionImpl::SessionImpl(const std::string& locatorTarget, const std::string& user, bool admin,
                         std::string_view password)
    : schema_(user), path_(locatorTarget), user_(user), admin_(admin) {
    auto pg = std::make_unique<PgBackend>(locatorTarget, admin ? std::string() : user, password);
    pg_ = pg.get();
    backend_ = std::move(pg);
    dialect_ = &PostgresDialect();
    Refresh();
}

void SessionImpl::UpgradeCatalog() {
    // Databases made before sequences had a cache drew every value with its own write:
    // their sequences keep doing so (NOCACHE) until they are created again. Databases made
    // before the store was written lazily get the table of reservation marks.
    auto hasCacheColumn = [this] {
        Stmt q(db_,
               "SELECT count(*) FROM pragma_table_info('ORA$SEQUENCES') "
               "WHERE name = 'CACHE_SIZE'");
        return q.Row() && q.Int(0) > 0;
    };
    auto hasMarks = [this] {
        Stmt q(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'ORA$SEQ_MARKS'");
        return q.Row() && q.Int(0) > 0;
    };
    auto hasKeyColumn = [this] {
        Stmt q(db_,
               "SELECT count(*) FROM pragma_table_info('ORA$SEQUENCES') WHERE name = 'SEQ_KEY'");
        return q.Row() && q.Int(0) > 0;
    };
    if (hasCacheColumn() && hasMarks() && hasKeyColumn()) return;
    Exec("BEGIN IMMEDIATE");
    try {
        if (!hasCacheColumn())
            Exec("ALTER TABLE \"ORA$SEQUENCES\" ADD COLUMN CACHE_SIZE INTEGER NOT NULL DEFAULT 1");
        if (!hasMarks())
            Exec(
                "CREATE TABLE \"ORA$SEQ_MARKS\"(NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT "
                "NULL)");
        if (!hasKeyColumn()) Exec("ALTER TABLE \"ORA$SEQUENCES\" ADD COLUMN SEQ_KEY TEXT");
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SessionImpl::SequenceStatements::Finalize() {
    for (sqlite3_stmt** st : {&mark, &writeMark}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
}

SessionImpl::~SessionImpl() {
    *alive = false;
    cache_.clear();
    seqStmts_.Finalize();
    if (versionStmt_) sqlite3_finalize(versionStmt_);
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    if (seqDb_) sqlite3_close_v2(seqDb_);
}

void SessionImpl::Exec(const std::string& sql) {
    backend_->Exec(sql);
}

void SessionImpl::Refresh() {
    if (pg_) {
        // The server announces catalogue changes; nothing to read when none arrived.
        if (!pg_->CatalogChanged() && catalogVersion_ >= 0) return;
        catalogVersion_ = 0;
        ++generation_;
        tables_.clear();
        missingTables_.clear();
        cache_.clear();
        PgBackend::Catalog c = pg_->LoadCatalog();
        users_ = std::move(c.users);
        sequences_ = std::move(c.sequences);
        clockOffset_ = c.clockOffset;
        clockSkew_ = c.clockSkew;
        LoadPrivileges();
        return;
    }
    sqlite3_reset(versionStmt_);
    int64_t v =
        sqlite3_step(versionStmt_) == SQLITE_ROW ? sqlite3_column_int64(versionStmt_, 0) : 0;
    sqlite3_reset(versionStmt_);
    if (v == catalogVersion_) return;
    catalogVersion_ = v;
    ++generation_;
    tables_.clear();
    missingTables_.clear();
    cache_.clear();
    users_.clear();
    sequences_.clear();
    sequenceDefs_.clear();
    // A sequence may have been dropped and created again: reserved values are given up.
    reserved_.clear();
    {
        Stmt q(db_, "SELECT NAME FROM \"ORA$USERS\"");
        while (q.Row()) users_.insert(q.Text(0));
    }
    {
        Stmt q(db_,
               "SELECT OWNER, NAME, START_WITH, INCREMENT_BY, CACHE_SIZE, SEQ_KEY "
               "FROM \"ORA$SEQUENCES\"");
        while (q.Row()) {
            std::string k = q.Text(0) + "." + q.Text(1);
            sequences_.insert(k);
            sequenceDefs_[k] = {q.Int(2), q.Int(3), std::max<int64_t>(1, q.Int(4)),
                                q.IsNull(5) ? k : q.Text(5)};
        }
    }
    {
        Stmt q(db_, "SELECT VALUE FROM \"ORA$SETTINGS\" WHERE KEY = 'SERVER_CLOCK_OFFSET'");
        clockOffset_ = q.Row() ? q.Int(0) : 0;
    }
    LoadPrivileges();
}

void SessionImpl::BumpCatalogVersion() {
    Stmt q(db_, "PRAGMA user_version");
    int64_t v = q.Row() ? q.Int(0) : 0;
    Exec("PRAGMA user_version = " + std::to_string(v + 1));
}

std::set<std::string> SessionImpl::GrantedRoles(const std::string& grantee,
                                                bool includePasswordRoles) {
    std::set<std::string> out;
    std::vector<std::string> todo;
    const char* q =
        "SELECT G.ROLE, R.PWHASH FROM \"ORA$ROLE_GRANTS\" G JOIN \"ORA$ROLES\" R ON R.NAME = "
        "G.ROLE "
        "WHERE G.GRANTEE = ?1";
    // Roles granted to the user or to PUBLIC; a password-protected one is left out
    // unless asked for (it is not enabled at logon).
    for (const std::string& g : {grantee, std::string("PUBLIC")}) {
        Stmt s(db_, q);
        s.Bind(1, g);
        while (s.Row()) {
            if (!includePasswordRoles && !s.IsNull(1)) continue;
            if (out.insert(s.Text(0)).second) todo.push_back(s.Text(0));
        }
    }
    // Roles granted to those roles come with them.
    while (!todo.empty()) {
        std::string g = todo.back();
        todo.pop_back();
        Stmt s(db_, q);
        s.Bind(1, g);
        while (s.Row())
            if (out.insert(s.Text(0)).second) todo.push_back(s.Text(0));
    }
    return out;
}

void SessionImpl::LoadPrivileges() {
    sysPrivs_.clear();
    objPrivs_.clear();
    if (admin_) return;
    if (pg_) {
        // The server is the authority: what it lets this session's role do.
        PgPrivileges p = pg_->LoadPrivileges();
        sysPrivs_ = std::move(p.systemPrivileges);
        objPrivs_ = std::move(p.objectPrivileges);
        return;
    }
    // Roles revoked meanwhile are no longer enabled.
    std::set<std::string> all = GrantedRoles(user_, true);
    for (auto it = enabledRoles_.begin(); it != enabledRoles_.end();)
        it = all.count(*it) ? std::next(it) : enabledRoles_.erase(it);
    std::vector<std::string> grantees = {user_, "PUBLIC"};
    grantees.insert(grantees.end(), enabledRoles_.begin(), enabledRoles_.end());
    for (auto& g : grantees) {
        Stmt s(db_, "SELECT PRIV FROM \"ORA$SYS_PRIVS\" WHERE GRANTEE = ?1");
        s.Bind(1, g);
        while (s.Row()) sysPrivs_.insert(s.Text(0));
        Stmt o(db_, "SELECT OWNER, OBJECT, PRIV FROM \"ORA$OBJ_PRIVS\" WHERE GRANTEE = ?1");
        o.Bind(1, g);
        while (o.Row()) objPrivs_[o.Text(0) + "." + o.Text(1)].insert(o.Text(2));
    }
}

void SessionImpl::CheckLogon(std::string_view password) {
    Stmt q(db_, "SELECT PWHASH, NO_AUTH FROM \"ORA$USERS\" WHERE NAME = ?1");
    q.Bind(1, user_);
    bool ok = q.Row() && q.Int(1) == 0 && !q.IsNull(0) && VerifyPassword(q.Text(0), password);
    if (!ok) OraError(1017, "invalid username/password; logon denied");
    enabledRoles_ = GrantedRoles(user_, false);
    catalogVersion_ = -1;
    Refresh();
    if (!sysPrivs_.count("CREATE SESSION"))
        OraError(1045, "user " + user_ + " lacks CREATE SESSION privilege; logon denied");
}

const TableMeta* SessionImpl::FindTable(const std::string& owner, const std::string& name) {
    std::string key = owner + "." + name;
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second.get();
    if (missingTables_.count(key)) return nullptr;
    auto t = std::make_unique<TableMeta>();
    t->owner = owner;
    t->name = name;
    if (pg_) {
        if (!pg_->LoadTable(*t)) {
            missingTables_.insert(key);
            return nullptr;
        }
        auto* raw = t.get();
        tables_[key] = std::move(t);
        return raw;
    }
    {
        // SQLite matches table names without regard to case; Oracle's quoted names do.
        Stmt exact(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        exact.Bind(1, key);
        if (!exact.Row()) {
            missingTables_.insert(key);
            return nullptr;
        }
    }
    {
        Stmt q(db_, "SELECT name, type, \"notnull\" FROM pragma_table_info(?1)");
        q.Bind(1, key);
        while (q.Row()) {
            ColumnMeta c;
            c.name = q.Text(0);
            ParseDeclaredType(q.Text(1), c);
            c.notNull = q.Int(2) != 0;
            t->columns.push_back(c);
        }
    }
    if (t->columns.empty()) {
        missingTables_.insert(key);
        return nullptr;
    }
    Stmt d(db_,
           "SELECT COLUMN_NAME, PSEUDO FROM \"ORA$DEFAULTS\" WHERE OWNER = ?1 AND TABLE_NAME = ?2");
    d.Bind(1, owner).Bind(2, name);
    while (d.Row())
        for (auto& c : t->columns)
            if (c.name == d.Text(0)) c.defaultPseudo = d.Text(1);
    auto* raw = t.get();
    tables_[key] = std::move(t);
    return raw;
}

bool SessionImpl::SequenceExists(const std::string& owner, const std::string& name) {
    return sequences_.count(owner + "." + name) != 0;
}

bool SessionImpl::UserExists(const std::string& name) {
    return users_.count(name) != 0;
}

bool SessionImpl::HasPrivilege(const std::string& owner, const std::string& object,
                               const std::string& priv) {
    if (admin_ || owner == user_) return true;
    auto it = objPrivs_.find(owner + "." + object);
    return it != objPrivs_.end() && (it->second.count(priv) || it->second.count("ALL"));
}

bool SessionImpl::HasAnyPrivilege(const std::string& owner, const std::string& object) {
    if (admin_ || owner == user_) return true;
    auto it = objPrivs_.find(owner + "." + object);
    return it != objPrivs_.end() && !it->second.empty();
}

void SessionImpl::CheckPrivilege(ObjKind kind, const std::string& owner, const std::string& object,
                                 const std::string& priv, const std::string& display, int, int) {
    if (HasPrivilege(owner, object, priv)) return;
    bool any = HasAnyPrivilege(owner, object);
    switch (kind) {
        case ObjKind::Table:
            if (any) OraError(1031, "insufficient privileges");
            OraError(942, "table or view does not exist");
        case ObjKind::Sequence:
            if (any) OraError(1031, "insufficient privileges");
            OraError(2289, "sequence does not exist");
        case ObjKind::Routine: {
            std::string shown;
            size_t start = 0;
            while (true) {
                size_t dot = display.find('.', start);
                shown += (start ? "." : "") + ("\"" + display.substr(start, dot - start) + "\"");
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            OraError(904, shown + ": invalid identifier");
        }
    }
}

const RoutineDef* SessionImpl::ResolveRoutine(const sql::Name& n, std::string* fullName) {
    std::vector<std::string> candidates;
    std::string joined = n.Joined();
    if (n.parts.size() >= 2) candidates.push_back(joined);  // SCHEMA.PROC, SCHEMA.PKG.PROC
    if (n.parts.size() <= 2) candidates.push_back(schema_ + "." + joined);  // PKG.PROC, PROC
    for (auto& c : candidates) {
        auto r = FindRoutine(c);
        if (r) {
            *fullName = c;
            return r.get();  // registry entries live for the process
        }
    }
    return nullptr;
}

sys::Variant SessionImpl::GetPackageState(const std::string& key) const {
    auto it = packageState_.find(Upper(key));
    return it == packageState_.end() ? sys::Variant() : it->second;
}

void SessionImpl::SetPackageState(const std::string& key, const sys::Variant& value) {
    packageState_[Upper(key)] = value;
}

int64_t SessionImpl::ServerClockOffset() const {
    const_cast<SessionImpl*>(this)->Refresh();
    return clockOffset_;
}

void SessionImpl::SetServerClockOffset(int64_t seconds) {
    if (!admin_) OraError(1031, "insufficient privileges");
    if (pg_) {
        pg_->SetClockOffset(seconds);
        catalogVersion_ = -1;
        Refresh();
        return;
    }
    Exec("BEGIN IMMEDIATE");
    try {
        Stmt q(db_,
               "INSERT OR REPLACE INTO \"ORA$SETTINGS\"(KEY, VALUE) VALUES ('SERVER_CLOCK_OFFSET', "
               "?1)");
        q.Bind(1, seconds).Run();
        BumpCatalogVersion();
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Refresh();
}

std::string SessionImpl::SysdateText() const {
    return DateToStored(sys::Now() + clockSkew_ + static_cast<double>(clockOffset_) / 86400.0);
}

// ---------------------------------------------------------------------------------------
// Sequences

void SessionImpl::OpenSequenceDb() {
    if (seqDb_) return;
    // The sequence store must be this database's own: a missing store, or one left by
    // another database, would hand out values again.
    std::string store = path_ + ".seq";
    std::string mine;
    {
        Stmt q(db_, "SELECT VALUE FROM \"ORA$SETTINGS\" WHERE KEY = 'DB_ID'");
        if (q.Row()) mine = q.Text(0);
    }
    if (!FileExists(store))
        OraError(1157, "cannot identify/lock data file " + store +
                           " - the sequence store of this database is missing");
    seqDb_ = OpenFile(store, false);
    std::string theirs;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(seqDb_, "SELECT VALUE FROM META WHERE KEY = 'DB_ID'", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            theirs = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    if (mine.empty() || theirs != mine) {
        sqlite3_close_v2(seqDb_);
        seqDb_ = nullptr;
        OraError(1157, "cannot identify/lock data file " + store +
                           " - the sequence store belongs to another database");
    }
    // A store that has handed out slots without its file of counters beside it (copied
    // without it, say) would start its sequences again.
    if (!FileExists(SequenceValues::FileOf(path_))) {
        bool slotsGiven = false;
        {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(seqDb_, "SELECT 1 FROM SLOTS LIMIT 1", -1, &st, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                slotsGiven = true;
            sqlite3_finalize(st);
        }
        if (slotsGiven) {
            sqlite3_close_v2(seqDb_);
            seqDb_ = nullptr;
            OraError(1157, "cannot identify/lock data file " + SequenceValues::FileOf(path_) +
                               " - the sequence values of this database are missing");
        }
    }
    seqValues_.Open(path_, mine);
}

SessionImpl::SequenceSlotState& SessionImpl::SequenceSlot(const std::string& q,
                                                          const SequenceDef& d) {
    auto known = seqSlots_.find(d.key);
    if (known != seqSlots_.end()) return known->second;
    OpenSequenceDb();
    // Assigned once per sequence, in a durable commit of the store: slots are never given
    // back, so a new one has never held another sequence's counter.
    if (sqlite3_exec(seqDb_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    int64_t slot = -1;
    try {
        if (sqlite3_exec(seqDb_,
                         "CREATE TABLE IF NOT EXISTS SLOTS(NAME TEXT PRIMARY KEY, SLOT INTEGER "
                         "NOT NULL UNIQUE)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            OraError(600, std::string("internal error: ") + sqlite3_errmsg(seqDb_));
        {
            Stmt s(seqDb_, "SELECT SLOT FROM SLOTS WHERE NAME = ?1");
            s.Bind(1, d.key);
            if (s.Row()) slot = s.Int(0);
        }
        if (slot < 0) {
            {
                Stmt s(seqDb_, "SELECT coalesce(max(SLOT) + 1, 0) FROM SLOTS");
                if (s.Row()) slot = s.Int(0);
            }
            // A sequence made before the file of counters existed goes on from the value
            // the store's table kept for it.
            std::optional<int64_t> carried;
            if (d.key == q) {
                Stmt s(seqDb_, "SELECT NEXT_VALUE FROM SEQ WHERE NAME = ?1");
                s.Bind(1, q);
                if (s.Row()) carried = s.Int(0);
            }
            seqValues_.Cell(slot).store(carried ? SequenceValues::Encode(*carried) : 0);
            seqValues_.Sync();
            Stmt u(seqDb_, "INSERT INTO SLOTS(NAME, SLOT) VALUES (?1, ?2)");
            u.Bind(1, d.key).Bind(2, slot).Run();
        }
        if (sqlite3_exec(seqDb_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    } catch (...) {
        sqlite3_exec(seqDb_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    SequenceSlotState& state = seqSlots_[d.key];
    state.slot = slot;
    return state;
}

int64_t SessionImpl::NextVal(const std::string& q) {
    auto def = sequenceDefs_.find(q);
    if (def == sequenceDefs_.end()) OraError(2289, "sequence does not exist");
    const SequenceDef& d = def->second;
    Reserved& r = reserved_[q];
    if (r.left == 0) {
        // One write reserves the next `cache` values for this session; the counter then
        // holds the first value after them, so no other session or process gets any of
        // them, and values reserved but not used are skipped, never handed out again.
        // The write does not wait for the disk (a killed process loses nothing written):
        // a reservation is made durable before its values can reach a commit, by the
        // commit's mark or by a sync before a value leaves outside a transaction.
        SequenceSlotState& slot = SequenceSlot(q, d);
        std::optional<int64_t> marked;
        if (!slot.marksRead) {
            // A reservation that the counter lost (a power failure before it reached the
            // disk) is still known by the mark its session committed.
            Stmt m(db_, seqStmts_.mark, "SELECT NEXT_VALUE FROM \"ORA$SEQ_MARKS\" WHERE NAME = ?1");
            m.Bind(1, d.key);
            if (m.Row()) marked = m.Int(0);
        }
        std::atomic_ref<int64_t> cell = seqValues_.Cell(slot.slot);
        int64_t stored = cell.load();
        int64_t first = 0, after = 0;
        do {
            first = SequenceValues::Decode(stored).value_or(d.start);
            if (marked && (d.increment > 0 ? *marked > first : *marked < first)) first = *marked;
            int64_t span = 0;
            if (__builtin_mul_overflow(d.increment, d.cache, &span) ||
                __builtin_add_overflow(first, span, &after) || !SequenceValues::Encodable(after))
                OraError(8004, "sequence " + q +
                                   ".NEXTVAL exceeds MAXVALUE and cannot be "
                                   "instantiated");
            // Another session or process may have reserved meanwhile: then `stored` is
            // what it left, and the block is computed again from there.
        } while (!cell.compare_exchange_weak(stored, SequenceValues::Encode(after)));
        slot.marksRead = true;
        Unsynced& u = unsyncedReservations_[d.key];
        u = {after, d.increment};
        r = {first, d.cache};
    }
    // Outside a transaction the value may be committed (or shown) as soon as this
    // statement ends, with no commit of ours to carry a mark: the store reaches the disk
    // first.
    if (!unsyncedReservations_.empty() && !InTransaction()) SyncSequenceStore();
    const int64_t value = r.next;
    r.next += d.increment;  // cannot overflow: the reservation checked next + increment * left
    --r.left;
    currval_[q] = value;
    return value;
}

void SessionImpl::SyncSequenceStore() {
    seqValues_.Sync();
    unsyncedReservations_.clear();
}

void SessionImpl::WriteSequenceMarks() {
    for (const auto& [key, reservation] : unsyncedReservations_) {
        Stmt w(db_, seqStmts_.writeMark,
               "INSERT INTO \"ORA$SEQ_MARKS\"(NAME, NEXT_VALUE) VALUES (?1, ?2) "
               "ON CONFLICT(NAME) DO UPDATE SET NEXT_VALUE = CASE "
               "WHEN ?3 > 0 AND excluded.NEXT_VALUE > NEXT_VALUE THEN excluded.NEXT_VALUE "
               "WHEN ?3 < 0 AND excluded.NEXT_VALUE < NEXT_VALUE THEN excluded.NEXT_VALUE "
               "ELSE NEXT_VALUE END");
        w.Bind(1, key).Bind(2, reservation.after).Bind(3, reservation.increment).Run();
    }
}

int64_t SessionImpl::CurrVal(const std::string& q) {
    auto it = currval_.find(q);
    if (it == currval_.end())
        OraError(8002, "sequence " + q + ".CURRVAL is not yet defined in this session");
    return it->second;
}

// ---------------------------------------------------------------------------------------
// Translation cache and execution helpers

std::shared_ptr<Translation> SessionImpl::TranslateAst(sql::StatementP ast, const PlScope* pl,
                                                       bool definerRights) {
    auto t = std::make_shared<Translation>();
    t->ast = ast;
    t->generation = generation_;
    if (ast->kind == Statement::Query || ast->kind == Statement::Insert ||
        ast->kind == Statement::Update || ast->kind == Statement::Delete)
        TranslateStatement(*this, *ast, *t, pl, definerRights);
    return t;
}

std::shared_ptr<Translation> SessionImpl::Translate(const std::string& text, bool definerRights) {
    Refresh();
    std::string key = (definerRights ? "D|" : "U|") + schema_ + "|" + text;
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second->generation == generation_) return it->second;
    sql::StatementP ast;
    try {
        ast = sql::Parse(text);
    } catch (const sys::EDatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        OraError(900, std::string("invalid SQL statement (") + e.what() + ")");
    }
    auto t = std::make_shared<Translation>();
    t->ast = ast;
    t->generation = generation_;
    t->paramNames = BindNamesOf(text);
    if (ast->kind == Statement::Query || ast->kind == Statement::Insert ||
        ast->kind == Statement::Update || ast->kind == Statement::Delete) {
        try {
            TranslateStatement(*this, *ast, *t, nullptr, definerRights);
        } catch (const sys::EDatabaseError& e) {
            // Another session's DDL may have committed just now, its notification still on
            // the way: a name the catalogue lacks is looked up again after asking the
            // server for what it has to say.
            const int code = e.ErrorCode();
            if (!pg_ || (code != 942 && code != 904 && code != 2289) || !pg_->CatalogChangedNow())
                throw;
            catalogVersion_ = -1;
            Refresh();
            t->generation = generation_;
            TranslateStatement(*this, *ast, *t, nullptr, definerRights);
        }
    }
    // Statements that carry a password are not kept, so the secret lives no longer than
    // the caller's own text.
    bool secret = ast->kind == Statement::SetRole || ast->kind == Statement::CreateUser ||
                  ast->kind == Statement::AlterUser || ast->kind == Statement::CreateRole;
    if (secret) return t;
    if (cache_.size() > 500) cache_.clear();
    cache_[key] = t;
    return t;
}

std::string SessionImpl::ColumnDefaultSql(const TableMeta& t, const ColumnMeta& c) {
    if (pg_) return c.defaultSql.empty() ? "NULL" : c.defaultSql;
    Stmt q(db_, "SELECT dflt_value FROM pragma_table_info(?1) WHERE name = ?2");
    q.Bind(1, t.SqliteName()).Bind(2, c.name);
    if (!q.Row() || q.IsNull(0)) return "NULL";
    return q.Text(0);
}

std::unique_ptr<BackendStatement> SessionImpl::Acquire(Translation& t) {
    if (t.idle) return std::move(t.idle);
    return backend_->Prepare(t.emittedSql);
}

void SessionImpl::Release(Translation& t, std::unique_ptr<BackendStatement> st) {
    if (!st) return;
    st->Reset();
    if (!t.idle) t.idle = std::move(st);
}

void SessionImpl::BindSlots(BackendStatement& st, const Translation& t,
                            const std::vector<sys::Variant>& params,
                            const std::map<std::string, sys::Variant>* vars,
                            const std::string& sysdate) {
    for (size_t i = 0; i < t.slots.size(); ++i) {
        const Slot& s = t.slots[i];
        int idx = static_cast<int>(i) + 1;
        switch (s.kind) {
            case Slot::Param:
                st.Bind(idx, params.at(s.param));
                break;
            case Slot::Sysdate:
                st.Bind(idx, sys::Variant(sysdate));
                break;
            case Slot::User:
                st.Bind(idx, sys::Variant(user_));
                break;
            case Slot::PlVar: {
                sys::Variant v;
                if (vars) {
                    auto it = vars->find(s.var);
                    if (it != vars->end()) v = it->second;
                }
                st.Bind(idx, v);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Transactions

void SessionImpl::StartTransaction() {
    if (InTransaction()) OraError(1453, "SET TRANSACTION must be first statement of transaction");
    backend_->Begin();
}

void SessionImpl::Commit() {
    if (!InTransaction()) return;
    // The values this transaction drew are known to the main file once it commits, even
    // if the store's lazy write of their reservation is lost.
    WriteSequenceMarks();
    backend_->Commit();
    unsyncedReservations_.clear();
}

void SessionImpl::Rollback() {
    if (InTransaction()) backend_->Rollback();
}

bool SessionImpl::InTransaction() const {
    return backend_->InTransaction();
}

// ---------------------------------------------------------------------------------------
// Statements of the driver interface

namespace {

// Runs `f`; running out of memory is the statement's error (ORA-04030), never the end of
// the program: what the statement built is freed as the exception unwinds.
template <class F>
auto MemoryGuarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        OraError(4030, "out of process memory when trying to allocate memory");
    }
}

class StatementImpl : public db::Statement {
  public:
    StatementImpl(SessionImpl& s, std::string text, bool definer)
        : s_(s),
          alive_(s.alive),
          text_(std::move(text)),
          definer_(definer),
          t_(MemoryGuarded([&] { return s.Translate(text_, definer); })) {
        params_.resize(t_->paramNames.size());
        bound_.assign(t_->paramNames.size(), false);
    }
    ~StatementImpl() override { Reset(); }

    const std::vector<std::string>& ParamNames() const override { return t_->paramNames; }

    void Bind(const std::string& name, const sys::Variant& value) override {
        std::string up = Upper(name);
        if (!up.empty() && up[0] == ':') up = up.substr(1);
        // Values usually come in the order of their names in the text: the place after
        // the last one bound is tried first, so that binding the thousands of names of a
        // multi-row insert takes linear time.
        const size_t n = t_->paramNames.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (nextBind_ + k) % n;
            if (Upper(t_->paramNames[i]) == up) {
                params_[i] = value;
                bound_[i] = true;
                nextBind_ = i + 1;
                return;
            }
        }
        OraError(1036, "illegal variable name/number (" + name + ")");
    }

    void Execute() override {
        MemoryGuarded([&] { ExecuteUnguarded(); });
    }
    void ExecuteUnguarded() {
        if (!*alive_) OraError(3114, "not connected to ORACLE");
        Reset();
        for (size_t i = 0; i < bound_.size(); ++i)
            if (!bound_[i]) OraError(1008, "not all variables bound (" + t_->paramNames[i] + ")");
        s_.Refresh();
        if (t_->generation != s_.Generation()) {
            // Privileges or the catalogue changed since preparing: translate again.
            auto fresh = s_.Translate(text_, definer_);
            t_ = fresh;
        }
        auto kind = t_->ast->kind;
        if (kind == sql::Statement::Query || kind == sql::Statement::Insert ||
            kind == sql::Statement::Update || kind == sql::Statement::Delete) {
            st_ = s_.Acquire(*t_);
            s_.BindSlots(*st_, *t_, params_, nullptr, s_.SysdateText());
            s_.lastDmlKind = kind;
            if (kind == sql::Statement::Query) {
                try {
                    pending_ = st_->Step();
                } catch (...) {
                    Reset();
                    throw;
                }
                hasPending_ = true;
                return;
            }
            try {
                st_->Step();
            } catch (...) {
                Reset();
                throw;
            }
            affected_ = st_->Changes();
            Reset();
            return;
        }
        affected_ = s_.ExecuteOther(*t_, params_);
    }

    bool Step() override {
        return MemoryGuarded([&] { return StepUnguarded(); });
    }
    bool StepUnguarded() {
        if (!st_) return false;
        if (!*alive_) OraError(3114, "not connected to ORACLE");
        if (hasPending_) {
            hasPending_ = false;
            if (!pending_) {
                Reset();
                return false;
            }
            onRow_ = true;
            return true;
        }
        bool row;
        try {
            row = st_->Step();
        } catch (...) {
            Reset();
            throw;
        }
        if (!row) {
            Reset();
            return false;
        }
        return true;
    }

    int ColumnCount() const override { return static_cast<int>(t_->columns.size()); }
    const db::ColumnInfo& Column(int i) const override { return t_->columns.at(i); }
    sys::Variant ColumnValue(int i) const override {
        if (!*alive_) OraError(3114, "not connected to ORACLE");
        if (!st_ || !onRow_) OraError(1002, "fetch out of sequence");
        return st_->Value(i, t_->columns.at(i));
    }
    int64_t RowsAffected() const override { return affected_; }
    void Reset() override {
        // Once the session is gone the statement is only freed (a database file closes
        // once its last statement is gone).
        if (st_ && *alive_) s_.Release(*t_, std::move(st_));
        st_.reset();
        hasPending_ = pending_ = onRow_ = false;
    }

  private:
    SessionImpl& s_;
    std::shared_ptr<bool> alive_;
    std::string text_;
    bool definer_;
    std::shared_ptr<Translation> t_;
    std::vector<sys::Variant> params_;
    std::vector<bool> bound_;
    size_t nextBind_ = 0;  // where Bind looks first
    std::unique_ptr<BackendStatement> st_;
    bool hasPending_ = false, pending_ = false, onRow_ = false;
    int64_t affected_ = 0;
};

}  // namespace

std::unique_ptr<db::Statement> SessionImpl::Prepare(const std::string& sql) {
    return std::make_unique<StatementImpl>(*this, sql, false);
}

Rows SessionImpl::RunQuery(const std::string& sql, const Binds& binds, bool definerRights) {
    StatementImpl st(*this, sql, definerRights);
    for (auto& [k, v] : binds) st.Bind(k, v);
    st.Execute();
    Rows out;
    for (int i = 0; i < st.ColumnCount(); ++i) out.columns.push_back(st.Column(i));
    while (st.Step()) {
        std::vector<sys::Variant> row;
        for (int i = 0; i < st.ColumnCount(); ++i) row.push_back(st.ColumnValue(i));
        out.rows.push_back(std::move(row));
    }
    return out;
}

int64_t SessionImpl::RunExecute(const std::string& sql, const Binds& binds, bool definerRights) {
    StatementImpl st(*this, sql, definerRights);
    for (auto& [k, v] : binds) st.Bind(k, v);
    st.Execute();
    while (st.Step()) {
    }
    return st.RowsAffected();
}

Rows SessionImpl::Query(const std::string& sql, const Binds& binds) {
    return RunQuery(sql, binds, false);
}

int64_t SessionImpl::Execute(const std::string& sql, const Binds& binds) {
    return RunExecute(sql, binds, false);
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
        return std::make_unique<SessionImpl>(locator.target, u, false, password);
    auto s = std::make_unique<SessionImpl>(serverName, u, false);
    s->CheckLogon(password);
    return s;
}

std::unique_ptr<Session> Session::OpenAdministrative(const std::string& serverName) {
    const db::Locator locator = db::ParseLocator(serverName);
    if (locator.kind == db::LocatorKind::PostgreSQL)
        return std::make_unique<SessionImpl>(locator.target, "SYS", true, std::string_view());
    auto s = std::make_unique<SessionImpl>(serverName, "SYS", true);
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
