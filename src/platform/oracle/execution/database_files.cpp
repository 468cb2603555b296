// The files of a database on this machine: the SQLite file with the catalogue tables, the
// sequence store beside it (PATH.seq) and the counters (PATH.seq-values). Creating one
// (private to its owner, with a new identity shared by the three), copying one as
// consistent snapshots, opening one (WAL, synchronous commits, busy timeout) and checking
// that a path can be one; and the operating-system calls under them (stat, unlink, open
// with private modes), kept together in one block.
#include "platform/oracle/execution/database_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>

#include "platform/db/locator.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/execution/sequence_values.h"
#include "platform/oracle/values/values.h"

namespace oracle {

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

}  // namespace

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

void CreateDatabaseFile(const std::string& rawPath) {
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

void CopyDatabaseFile(const std::string& rawFrom, const std::string& rawTo) {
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

}  // namespace oracle
