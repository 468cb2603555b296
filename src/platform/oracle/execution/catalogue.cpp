// The session's view of the catalogue: tables, sequences, users and the session's
// privileges and roles, read from the catalogue tables of a database file or from the
// server backend, kept until another session changes them (a version number in the file,
// notifications on a server); privilege checks with Oracle's errors; routine
// resolution; the clock offset and package state.
#include "platform/oracle/execution/session.h"

namespace oracle {

// Reloads everything or nothing. A catalogVersion_ of -1 never matches, so callers set it to force
// a reload. Clearing tables_ frees its TableMeta objects, so a pointer obtained from FindTable
// must not be used after a reload.
void SessionImpl::Refresh() {
    if (server_) {
        // The server announces catalogue changes; nothing to read when none arrived.
        if (!server_->CatalogChanged() && catalogVersion_ >= 0) return;
        // On a server the version is only a loaded mark: 0 after a load, -1 when a reload is
        // forced. On a file it holds the number read from the database.
        catalogVersion_ = 0;
        ++generation_;
        tables_.clear();
        missingTables_.clear();
        cache_.clear();
        ServerBackend::Catalog c = server_->LoadCatalog();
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
    // Resetting at once ends the read; a statement left on its row would keep a read transaction
    // open on the file.
    sqlite3_reset(versionStmt_);
    // Any difference counts, not only a higher number.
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
            // A cache size below 1 is raised to 1. A null SEQ_KEY falls back to the sequence's own
            // "OWNER.NAME".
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

// Collects roles transitively with a work list. A role is queued only when newly inserted, so
// circular grants end: with A granted to the user, B to A and A to B, the second A is not queued
// and the result is A and B.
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
            // Column 1 is the password hash; a non-null one marks a protected role.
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
    // The sets stay empty for an administrator, because the privilege checks test admin_ before
    // looking at them.
    if (admin_) return;
    if (server_) {
        // The server is the authority: what it lets this session's role do.
        ServerPrivileges p = server_->LoadPrivileges();
        sysPrivs_ = std::move(p.systemPrivileges);
        objPrivs_ = std::move(p.objectPrivileges);
        return;
    }
    // Roles revoked meanwhile are no longer enabled.
    std::set<std::string> all = GrantedRoles(user_, true);
    // The list was fetched with password roles included, so a protected role that was enabled
    // explicitly survives the reload as long as its grant exists.
    for (auto it = enabledRoles_.begin(); it != enabledRoles_.end();)
        it = all.count(*it) ? std::next(it) : enabledRoles_.erase(it);
    std::vector<std::string> grantees = {user_, "PUBLIC"};
    // Nested roles need no lookup here: GrantedRoles has already followed them when it fills
    // enabledRoles_.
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
    // An unknown user, a barred account, a missing hash and a wrong password all end in the same
    // error, so the reply does not tell which one it was. The order matters: the columns are read
    // only once a row exists.
    bool ok = q.Row() && q.Int(1) == 0 && !q.IsNull(0) && VerifyPassword(q.Text(0), password);
    if (!ok) OraError(1017, "invalid username/password; logon denied");
    // Must come before Refresh, which gathers privileges through the enabled roles; CREATE SESSION
    // may be held only through one of them.
    enabledRoles_ = GrantedRoles(user_, false);
    catalogVersion_ = -1;
    Refresh();
    if (!sysPrivs_.count("CREATE SESSION"))
        OraError(1045, "user " + user_ + " lacks CREATE SESSION privilege; logon denied");
}

// Both hits and misses are remembered until the next reload. The returned pointer stays owned by
// tables_; null means there is no such table.
const TableMeta* SessionImpl::FindTable(const std::string& owner, const std::string& name) {
    std::string key = owner + "." + name;
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second.get();
    if (missingTables_.count(key)) return nullptr;
    auto t = std::make_unique<TableMeta>();
    t->owner = owner;
    t->name = name;
    if (server_) {
        if (!server_->LoadTable(*t)) {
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
        // A table is stored under one SQLite name containing the dot, "OWNER.NAME", so one file
        // can hold equal table names of different owners.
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
    // Grants are keyed by "OWNER.OBJECT" and merged from the user, PUBLIC and the enabled roles; a
    // stored "ALL" satisfies any privilege asked for.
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
    // A user holding some other privilege on the object learns it exists: with only SELECT
    // granted, an UPDATE gives ORA-01031. With no grant at all the object is reported as
    // nonexistent, ORA-00942 for a table.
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
                // Quotes each part of the name: PKG.PROC becomes "PKG"."PROC". For the last part
                // dot is npos, and substr stops at the end of the text.
                shown += (start ? "." : "") + ("\"" + display.substr(start, dot - start) + "\"");
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            OraError(904, shown + ": invalid identifier");
        }
    }
}


sys::Variant SessionImpl::GetPackageState(const std::string& key) const {
    auto it = packageState_.find(Upper(key));
    return it == packageState_.end() ? sys::Variant() : it->second;
}

void SessionImpl::SetPackageState(const std::string& key, const sys::Variant& value) {
    packageState_[Upper(key)] = value;
}

int64_t SessionImpl::ServerClockOffset() const {
    auto* self = const_cast<SessionImpl*>(this);
    // Asked for on purpose (erpdb, the clock check): on a server, take every change
    // committed before this call, not only the announcements already received.
    if (server_ && server_->CatalogChangedNow()) self->catalogVersion_ = -1;
    // Reloading changes cached members, which is why this const method goes through the cast
    // pointer.
    self->Refresh();
    return clockOffset_;
}

void SessionImpl::SetServerClockOffset(int64_t seconds) {
    if (!admin_) OraError(1031, "insufficient privileges");
    if (server_) {
        server_->SetClockOffset(seconds);
        catalogVersion_ = -1;
        Refresh();
        return;
    }
    // Takes the write lock before the version is read, so no other writer can come between the
    // read and the increment.
    Exec("BEGIN IMMEDIATE");
    try {
        Stmt q(db_,
               "INSERT OR REPLACE INTO \"ORA$SETTINGS\"(KEY, VALUE) VALUES ('SERVER_CLOCK_OFFSET', "
               "?1)");
        q.Bind(1, seconds).Run();
        // In the same transaction as the setting, so other sessions see the new version and the
        // new offset together.
        BumpCatalogVersion();
        Exec("COMMIT");
    } catch (...) {
        // Calls SQLite directly and ignores the result, so a failing rollback cannot replace the
        // original error.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Refresh();
}

std::string SessionImpl::SysdateText() const {
    // Date-times count in days, so the offset in seconds is divided by 86400: 3600 adds 1/24 of a
    // day. The offset is the one last loaded; nothing is refreshed here.
    return DateToStored(sys::Now() + clockSkew_ + static_cast<double>(clockOffset_) / 86400.0);
}


}  // namespace oracle
