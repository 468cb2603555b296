// The database locator: what a connection's "SERVER NAME" (its `Database` parameter)
// names, and so which backend serves it.
//
// - A PostgreSQL server: a URI (`postgresql://host:port/dbname?...`, also `postgres://`)
//   or libpq's keyword form (`host=... port=... dbname=...`, recognised by a libpq
//   keyword before the first "="). The user name and password are never part of it: they
//   are the ones the host passes (a server name may come from a command line, which
//   other users of the machine can read).
// - Otherwise a database file: its path, or "sqlite:" + path.
#pragma once

#include <string>

namespace db {

enum class LocatorKind { File, PostgreSQL };

struct Locator {
    LocatorKind kind = LocatorKind::File;
    // The file's path (without "sqlite:"), or the server's libpq connection text as given.
    std::string target;
};

// Classifies and checks `serverName`. A PostgreSQL locator that libpq cannot read, or
// that holds a user name or a password, raises sys::EDatabaseError ORA-12154 saying why
// (never repeating the text, which might hold a password). Empty text raises ORA-12162.
Locator ParseLocator(const std::string& serverName);

// The name a database's role password is kept under in the module's configuration file
// (sys::ConfigFile): a server's connection text as written, a database file's absolute
// path without "." and ".." parts and with symbolic links resolved (so "demo/erp.db" and
// its full path are one database). Raises as ParseLocator.
std::string RolePasswordKey(const std::string& serverName);

}  // namespace db
