// The execution stage: the session that runs statements (SessionImpl), and what its units
// share: SQLite statements on the engine's own files (the catalogue tables of a database
// file, the sequence store), the session's cached statements, the routine registry.
// Backends (sqlite/, postgres/) and the engine's glue build on it; nothing below does.
#pragma once

#include <sqlite3.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/oracle/engine.h"
#include "platform/oracle/execution/backend.h"
#include "platform/oracle/execution/sequence_values.h"
#include "platform/oracle/execution/server_backend.h"
#include "platform/oracle/translation/translation.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 3
#error "an execution header included below the execution stage"
#endif

namespace oracle {

// True when `password` matches the stored hash `hash`. The password is only read.
bool VerifyPassword(const std::string& hash, std::string_view password);

// ASCII upper case: how the catalogue stores an unquoted name.
std::string Upper(std::string s);

// True when a registered routine is named "OWNER.OBJECT" or lives in package OWNER.OBJECT.
bool RoutineObjectExists(const std::string& ownerDotObject);

// Runs one parameterised statement on the engine's own SQLite connections (catalogue,
// sequence store); failures are raised as Oracle errors. Finalised on every path.
class Stmt {
  public:
    Stmt(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            OraError(600, std::string("internal error: ") + sqlite3_errmsg(db));
    }
    // A statement its owner keeps prepared in `kept` (prepared here the first time): reset
    // and unbound afterwards instead of finalized. The owner finalizes it.
    Stmt(sqlite3* db, sqlite3_stmt*& kept, const char* sql) : db_(db), kept_(true) {
        if (!kept &&
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) != SQLITE_OK)
            OraError(600, std::string("internal error: ") + sqlite3_errmsg(db));
        st_ = kept;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() {
        if (!kept_) {
            sqlite3_finalize(st_);
        } else {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }
    Stmt& Bind(int i, const std::string& v) {
        sqlite3_bind_text(st_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Stmt& BindNull(int i) {
        sqlite3_bind_null(st_, i);
        return *this;
    }
    bool Row() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        if (rc == SQLITE_BUSY)
            OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
        OraError(600, std::string("internal error: ") + sqlite3_errmsg(db_));
    }
    void Run() {
        while (Row()) {
        }
    }
    std::string Text(int i) {
        auto* t = sqlite3_column_text(st_, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    bool IsNull(int i) { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    int64_t Int(int i) { return sqlite3_column_int64(st_, i); }

  private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    bool kept_ = false;
};

// A translation with the prepared statement the session keeps idle for it between runs.
struct CompiledStatement : Translation {
    std::unique_ptr<BackendStatement> idle;
};

class SessionImpl;

// Makes the backend of a session on a database file, once the session has the file open
// (SessionImpl::Db()).
using FileBackendFactory = std::function<std::unique_ptr<Backend>(SessionImpl&)>;

// A session of the engine: the Session of engine.h over one backend, with the session's
// view of the catalogue (CatalogView, for the translator), its translations cached by
// text, transactions, DDL, SET ROLE, PL/SQL blocks, routines and sequences. Made by the
// engine's glue (engine.cpp) with the backend of the database it opens. One thread at a
// time.
class SessionImpl final : public Session, public CatalogView {
  public:
    // A session on the database file `path` (as DatabasePath gives it) as `user`, its
    // statements run by the backend `makeBackend` makes on the open file. ORA-01034 for a
    // file that is not a database of this engine; nothing stays open then.
    SessionImpl(const std::string& path, const std::string& user, bool admin,
                const FileBackendFactory& makeBackend);
    // A session on a database server, over `server` (logged on already).
    SessionImpl(const std::string& locatorTarget, const std::string& user, bool admin,
                std::unique_ptr<ServerBackend> server);
    ~SessionImpl() override;

    // db::Session
    std::unique_ptr<db::Statement> Prepare(const std::string& sql) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;

    // oracle::Session
    std::string User() const override { return user_; }
    void SetRole(const std::string& role, std::string_view password) override;
    sys::Variant GetPackageState(const std::string& key) const override;
    void SetPackageState(const std::string& key, const sys::Variant& value) override;
    int64_t ServerClockOffset() const override;
    void SetServerClockOffset(int64_t seconds) override;
    Rows Query(const std::string& sql, const Binds& binds) override;
    int64_t Execute(const std::string& sql, const Binds& binds) override;

    // --- engine internals ---
    sqlite3* Db() const { return db_; }
    // How translations for this session's backend write names and parameters. Setting
    // another dialect drops the translations made for the one before.
    const SqlDialect& Dialect() const override { return *dialect_; }
    void SetDialect(const SqlDialect& d) {
        dialect_ = &d;
        cache_.clear();
    }
    bool Admin() const override { return admin_; }
    const std::string& CurrentSchema() const override { return schema_; }
    void CheckLogon(std::string_view password);
    void LoadPrivileges();

    // Catalogue, refreshed when another connection changes it.
    void Refresh();
    uint64_t Generation() const { return generation_; }
    const TableMeta* FindTable(const std::string& owner, const std::string& name) override;
    bool SequenceExists(const std::string& owner, const std::string& name) override;
    bool UserExists(const std::string& name);
    // Throws the Oracle error for a missing object or privilege unless allowed.
    void CheckPrivilege(ObjKind kind, const std::string& owner, const std::string& object,
                        const std::string& priv, const std::string& displayName, int line,
                        int col) override;
    bool HasAnyPrivilege(const std::string& owner, const std::string& object);
    bool HasPrivilege(const std::string& owner, const std::string& object, const std::string& priv);

    // Routines: resolution of a written name to a registered routine.
    const RoutineDef* ResolveRoutine(const sql::Name& n, std::string* fullName) override;

    // Sequences (own connection to a companion file, never rolled back).
    int64_t NextVal(const std::string& qualified);
    int64_t CurrVal(const std::string& qualified);

    // Runs a translated statement; shared by statements, blocks and routines.
    std::shared_ptr<CompiledStatement> Translate(const std::string& sql, bool definerRights);
    std::shared_ptr<CompiledStatement> TranslateAst(sql::StatementP ast, const PlScope* pl,
                                              bool definerRights);
    // The translation's prepared statement: its idle one, or a new one.
    std::unique_ptr<BackendStatement> Acquire(CompiledStatement& t);
    // Gives a statement back to its translation for reuse.
    void Release(CompiledStatement& t, std::unique_ptr<BackendStatement> st);
    void BindSlots(BackendStatement& st, const Translation& t,
                   const std::vector<sys::Variant>& params,
                   const std::map<std::string, sys::Variant>* vars, const std::string& sysdate);
    std::string SysdateText() const;
    // The SQL of a column's declared default (NULL when it has none), unchecked.
    std::string ColumnDefaultSql(const TableMeta& t, const ColumnMeta& c) override;
    Backend& backend() { return *backend_; }
    // The server backend, or null on a database file.
    ServerBackend* Server() const { return server_; }
    bool RoutinesOnServer() const override { return server_ != nullptr; }

    // On a server: runs a user, role or grant statement through the server's security
    // functions (false for other statements); enables the password role `role` (empty:
    // the user's own rights only).
    bool ServerSecurity(const sql::Statement& st);
    void UseServerRole(const std::string& role, std::string_view password);

    // Executes a non-query, non-DML translation (DDL, SET ROLE, block, COMMIT...).
    int64_t ExecuteOther(Translation& t, const std::vector<sys::Variant>& params);
    Rows RunQuery(const std::string& sql, const Binds& binds, bool definerRights);
    int64_t RunExecute(const std::string& sql, const Binds& binds, bool definerRights);

    // Runs a routine's body with its definer's schema; maps written arguments.
    sys::Variant InvokeRoutine(const RoutineDef& def, const std::string& full,
                               std::vector<sys::Variant> args);
    std::vector<sys::Variant> MapArguments(const RoutineDef& def, const std::string& full,
                                           const std::vector<std::string>& names,
                                           const std::vector<sys::Variant>& values, int line,
                                           int col);
    // Calls a registered function from SQL ("NAME" or "NAME|P1,,P3" for named arguments).
    sys::Variant CallFunction(const std::string& key, const std::vector<sys::Variant>& args);
    // The session's date format (ALTER SESSION SET NLS_DATE_FORMAT).
    std::string nlsDateFormat = "DD/MM/RR";
    // False once the session is gone: statements that outlive it only clean up.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // An exception raised inside a SQLite callback, rethrown after the step fails.
    std::exception_ptr pendingError;
    // The schema in effect while a routine runs (definer's schema).
    std::string schema_;
    int routineDepth = 0;
    // Kind of the DML statement being run (to word NOT NULL errors as Oracle does).
    sql::Statement::Kind lastDmlKind = sql::Statement::Query;

  private:
    friend class BlockRunner;
    std::string path_;
    std::string user_;
    bool admin_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Backend> backend_;
    ServerBackend* server_ = nullptr;  // backend_, on a database server
    const SqlDialect* dialect_ = nullptr;  // the backend's, unless set otherwise
    sqlite3* seqDb_ = nullptr;
    sqlite3_stmt* versionStmt_ = nullptr;
    int64_t catalogVersion_ = -1;
    uint64_t generation_ = 1;
    int64_t clockOffset_ = 0;
    double clockSkew_ = 0;  // days: the server's clock minus this machine's (PostgreSQL)
    std::map<std::string, std::unique_ptr<TableMeta>> tables_;  // "OWNER.NAME"
    std::set<std::string> missingTables_;
    std::set<std::string> sequences_;
    struct SequenceDef {
        int64_t start, increment, cache;
        // The sequence's name in the store: "OWNER.NAME#id", a new one for each CREATE
        // SEQUENCE, so a sequence created again starts afresh ("OWNER.NAME" for sequences
        // made before keys existed).
        std::string key;
    };
    std::map<std::string, SequenceDef> sequenceDefs_;
    // Values of a sequence this session reserved in the store and has not handed out yet.
    struct Reserved {
        int64_t next = 0, left = 0;
    };
    std::unordered_map<std::string, Reserved> reserved_;
    // Reservations written to the store but not yet known to be durable ("OWNER.NAME" -> the
    // first value after the reservation). The store is written without waiting for the
    // disk; such a reservation is made durable before any of its values can reach a
    // commit: with the main file's commit (a mark in "ORA$SEQ_MARKS", which the next
    // reservation honours) or by syncing the store before a value is handed out outside a
    // transaction.
    struct Unsynced {
        int64_t after, increment;
    };
    std::map<std::string, Unsynced> unsyncedReservations_;  // by store key
    // The counters of the sequences and the slot of each store key in them.
    SequenceValues seqValues_;
    struct SequenceSlotState {
        int64_t slot = 0;
        // Whether this session compared the counter with the committed marks: once is
        // enough, since a counter loses writes only with the process that made them.
        bool marksRead = false;
    };
    std::unordered_map<std::string, SequenceSlotState> seqSlots_;  // by store key
    // Statements on the marks, prepared once per session.
    struct SequenceStatements {
        sqlite3_stmt *mark = nullptr, *writeMark = nullptr;
        void Finalize();
    } seqStmts_;
    std::set<std::string> users_;
    std::set<std::string> enabledRoles_;
    std::set<std::string> sysPrivs_;
    std::map<std::string, std::set<std::string>> objPrivs_;  // "OWNER.OBJECT" -> privileges
    std::map<std::string, sys::Variant> packageState_;
    std::unordered_map<std::string, int64_t> currval_;
    std::unordered_map<std::string, std::shared_ptr<CompiledStatement>> cache_;
    int savepointDepth_ = 0;

    void OpenSequenceDb();
    // The slot of a sequence in the file of counters, assigned the first time it is used.
    SequenceSlotState& SequenceSlot(const std::string& qualifiedName, const SequenceDef& d);
    // Makes every reservation written to the sequence counters durable.
    void SyncSequenceStore();
    // Writes the marks of this session's reservations not yet durable into the open
    // transaction of the main file.
    void WriteSequenceMarks();
    void UpgradeCatalog();
    void BumpCatalogVersion();
    void ExecDdl(const sql::Statement& st);
    void SetRole(const sql::Statement& st);
    // Enables exactly `roles` (each with the password given for it, none when absent)
    // and the roles granted to them; ORA-01924 / ORA-01979 as SET ROLE raises them.
    void EnableRoles(
        const std::vector<std::pair<std::string, std::optional<std::string_view>>>& roles);
    std::set<std::string> GrantedRoles(const std::string& grantee, bool includePasswordRoles);
    void RunBlock(const sql::Statement& st, const std::vector<std::string>& paramNames,
                  const std::vector<sys::Variant>& params);
    void Exec(const std::string& sqliteSql);
};

}  // namespace oracle
