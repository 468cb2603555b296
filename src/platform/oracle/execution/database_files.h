// The files of a database on this machine (database_files.cpp): the SQLite file holding
// every schema and the catalogue tables ("ORA$..."), its sequence store (PATH.seq) and
// counters (PATH.seq-values). Execution stage: the session keeps its catalogue and
// sequences in these files itself; the SQLite backend runs the translated statements on
// the same file.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 3
#error "an execution header included below the execution stage"
#endif

namespace oracle {

// Whether a file exists at `path`. A path that the system cannot look at (too long, no
// permission, a loop of links) raises ORA-01034 naming the problem, never a file-system
// exception; a missing file or folder on the way is simply "no".
bool FileExists(const std::string& path);
// Raises ORA-01034 naming the problem when `path` cannot be a database file: missing,
// unreachable, a folder, or something else than a regular file.
void CheckDatabaseFile(const std::string& path);
// Removes a file left at `path` (nothing when there is none, or when the name is too long
// to exist); a file that cannot be removed raises ORA-01501.
void RemoveFile(const std::string& path);
// Creates `path` empty and readable and writable by its owner only, whatever the umask.
// SQLite gives the journal files it makes beside a database file (-wal, -shm, -journal)
// the mode of that file, so they are private too. An existing file is left as it is.
void CreatePrivateFile(const std::string& path);
// Writes a warning on standard error for each file of the database that other users
// may read or change, once per file and mode in this process.
void WarnAboutExposedFiles(const std::string& path);
// Opens (with `create`, creates privately) the SQLite file `path`: WAL, synchronous
// commits, busy timeout 5 s. ORA-01034 when it cannot be opened.
sqlite3* OpenFile(const std::string& path, bool create);
// The file a server name names. The dialect runs on database files only so far: a
// PostgreSQL server name is refused before anything is opened or created (a tool must not
// make a local file of that name either).
std::string DatabasePath(const std::string& serverName);

// A new, empty database file at the path `rawPath` names, with its catalogue and sequence
// store: ORA-01501 when a file is there already or it cannot be written.
void CreateDatabaseFile(const std::string& rawPath);
// A copy of the database file `rawFrom` at `rawTo` (a consistent snapshot of each file,
// with a new identity): ORA-01034 for a missing source, ORA-01501 when `rawTo` exists.
void CopyDatabaseFile(const std::string& rawFrom, const std::string& rawTo);

}  // namespace oracle
