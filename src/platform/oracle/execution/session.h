// Internals shared by the engine's translation unit files: the catalogue view of a
// session, translations, and the SQLite functions that carry Oracle semantics.
#pragma once

#include <sqlite3.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/oracle/execution/backend.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/execution/sequence_values.h"
#include "platform/oracle/syntax/syntax_tree.h"
#include "platform/oracle/translation/sql_dialect.h"

namespace oracle {

// The longest text a SQL expression yields, in bytes (VARCHAR2 in SQL).
constexpr size_t kMaxText = 4000;

// Raises "ORA-NNNNN: text" as sys::EDatabaseError.
[[noreturn]] void OraError(int code, const std::string& text);

// True when `password` matches the stored hash `hash`. The password is only read.
bool VerifyPassword(const std::string& hash, std::string_view password);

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

// A column of a catalogue table, from its declared Oracle type.
struct ColumnMeta {
    std::string name;
    std::string type;  // NUMBER, VARCHAR2, CHAR, DATE, CLOB, BLOB
    int precision = -1, scale = -1, size = 0;
    bool notNull = false;
    std::string defaultPseudo;  // "SYSDATE" / "USER" when the default is one of those
    std::string defaultSql;     // a constant default as the server holds it (PostgreSQL)
};

struct TableMeta {
    std::string owner, name;  // upper case as stored
    std::vector<ColumnMeta> columns;
    std::string SqliteName() const { return owner + "." + name; }
    const ColumnMeta* Find(const std::string& col) const {
        for (auto& c : columns)
            if (c.name == col) return &c;
        return nullptr;
    }
};

// The Oracle declared type in SQLite's column declaration ("NUMBER(9,2)").
std::string DeclaredType(const ColumnMeta& c);
// Parses a declaration written by DeclaredType back into the column.
void ParseDeclaredType(const std::string& decl, ColumnMeta& c);
// A CREATE TABLE checked: its columns (with NOT NULL from the primary key and the SQL of a
// constant default), its constraints (those written on columns too) and its SYSDATE/USER
// defaults. Raises ORA-00957, ORA-00904, ORA-02260 or ORA-00900 for a faulty definition.
struct TableDefinition {
    struct Column {
        ColumnMeta meta;
        bool notNull = false;
        std::string defaultSql;  // empty: no constant default
    };
    std::vector<Column> columns;
    std::vector<sql::ConstraintDef> constraints;
    std::vector<std::pair<std::string, std::string>> pseudoDefaults;  // column, SYSDATE/USER
};
TableDefinition DefineTable(const sql::Statement& st);
// The column a column definition declares (its type; no constraints or default).
ColumnMeta ColumnOf(const sql::ColumnDef& c);
// The SQL of the constant default of a column added by ALTER TABLE (empty for none);
// ORA-00900 for anything else than a constant.
std::string AddedColumnDefault(const sql::ColumnDef& c);
// Splits a table name written as one or two parts; one part names `schema`. ORA-00903
// for more parts.
std::pair<std::string, std::string> OwnerAndName(const sql::Name& n, const std::string& schema);
// Splits an index name written as "OWNER.NAME" or "NAME" (owned by `defaultOwner`).
std::pair<std::string, std::string> IndexOwnerAndName(const std::string& written,
                                                      const std::string& defaultOwner);
// Column metadata of a catalogue column as a result column.
db::ColumnInfo InfoOf(const TableMeta& t, const ColumnMeta& c, const std::string& resultName);

// Where the value of a SQLite parameter slot comes from at execution.
struct Slot {
    enum Kind { Param, Sysdate, User, PlVar } kind = Param;
    int param = -1;   // index into Translation::paramNames
    std::string var;  // PL/SQL variable ("R_GRUPO.ID_ALCADA_WF_GRUPO", "V")
};

// A statement translated for the session's backend, cached per session by its text.
struct Translation {
    sql::StatementP ast;
    std::string emittedSql;                  // queries and DML, in the session's dialect
    std::vector<std::string> paramNames;     // as written, in order of first appearance
    std::vector<Slot> slots;                 // slot i is the dialect's parameter i+1
    std::vector<db::ColumnInfo> columns;     // result columns of a query
    uint64_t generation = 0;                 // catalogue/role generation it was made under
    std::unique_ptr<BackendStatement> idle;  // a prepared statement ready for reuse
};

// Names of PL/SQL variables visible to a statement inside a block.
struct PlScope {
    std::set<std::string> scalars;                            // declared variables
    std::map<std::string, std::vector<std::string>> records;  // loop records and fields
    bool Has(const std::string& v) const { return scalars.count(v) != 0; }
};

class SessionImpl;

// Translates a parsed statement (query or DML) into the SQL of the session's dialect,
// resolving names against the catalogue and checking the session's privileges (unless
// `definerRights`).
void TranslateStatement(SessionImpl& s, const sql::Statement& st, Translation& out,
                        const PlScope* pl, bool definerRights);

// The binds of a text, in order of first appearance (case-insensitive unique).
std::vector<std::string> BindNamesOf(const std::string& sql);

// True when a registered routine is named "OWNER.OBJECT" or lives in package OWNER.OBJECT.
bool RoutineObjectExists(const std::string& ownerDotObject);
// The parameter (index in def.params) each of `count` written arguments goes to: the
// positional ones first, then those named in `names` (empty for a positional one). Raises
// PLS-00306 (ORA-06550 at `line`, or ORA-06553 without one) for an unknown name, too many
// arguments or a parameter given twice.
std::vector<size_t> ArgumentPositions(const RoutineDef& def, const std::string& full,
                                      const std::vector<std::string>& names, size_t count, int line,
                                      int col);
// Whether parameter `i` of a routine's server function is text (else numeric).
inline bool ServerParamIsText(const RoutineDef& def, size_t i) {
    return i < def.paramTypes.size() && (def.paramTypes[i] == db::DriverType::String ||
                                         def.paramTypes[i] == db::DriverType::Memo);
}
// The server function of the routine `full` ("OWNER.PKG.MEMBER"), schema-qualified and
// quoted: "owner"."pkg.member".
std::string PgRoutineName(const std::string& full);

// SQLite functions with Oracle semantics, registered on each connection of a session.
void RegisterFunctions(sqlite3* db, SessionImpl* s);

// Oracle's text form of a number (TO_CHAR without format): "12", ".5", "-1.25".
std::string OraNumberText(double v);
std::string OraNumberText(int64_t v);
// Converts a date-time day count to the stored text form and back.
std::string DateToStored(sys::TDateTime t);
bool StoredToDate(const std::string& s, sys::TDateTime& out);
bool StoredToDate(const char* text, size_t size, sys::TDateTime& out);
// Upper/lower case by simple, per-character case mapping.
std::string OraUpper(const std::string& s);
std::string OraLower(const std::string& s);

// Catalogue object kinds for privilege checks.
enum class ObjKind { Table, Sequence, Routine };

class SqliteBackend;

// A prepared SQLite statement of a session.
class SqliteStatement final : public BackendStatement {
  public:
    SqliteStatement(SqliteBackend& backend, sqlite3_stmt* st) : backend_(backend), st_(st) {}
    ~SqliteStatement() override;
    void Bind(int slot, const sys::Variant& value) override;
    bool Step() override;
    sys::Variant Value(int i, const db::ColumnInfo& info) const override;
    int64_t Changes() const override;
    void Reset() override;

  private:
    SqliteBackend& backend_;
    sqlite3_stmt* st_;
};

// The session's database file. The catalogue, users and the sequence store are still
// read and written by the session itself through Db().
class SqliteBackend final : public Backend {
  public:
    SqliteBackend(SessionImpl& s, sqlite3* db) : s_(s), db_(db) {}
    std::unique_ptr<BackendStatement> Prepare(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    bool InTransaction() const override;
    void RollbackToSavepoint(const std::string& name) noexcept override;

    sqlite3* Db() const { return db_; }
    SessionImpl& session() { return s_; }
    // Raises the Oracle error for SQLite's failure `rc` (or the exception a function
    // callback left pending).
    [[noreturn]] void Raise(int rc);

  private:
    SessionImpl& s_;
    sqlite3* db_;
};

class PgBackend;

class SessionImpl : public Session {
  public:
    SessionImpl(const std::string& path, const std::string& user, bool admin);
    // A session on a PostgreSQL server: logs on as `user` with `password` (as the
    // administrator from libpq's environment when `admin`).
    SessionImpl(const std::string& locatorTarget, const std::string& user, bool admin,
                std::string_view password);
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
    const SqlDialect& Dialect() const { return *dialect_; }
    void SetDialect(const SqlDialect& d) {
        dialect_ = &d;
        cache_.clear();
    }
    bool Admin() const { return admin_; }
    const std::string& CurrentSchema() const { return schema_; }
    void CheckLogon(std::string_view password);
    void LoadPrivileges();

    // Catalogue, refreshed when another connection changes it.
    void Refresh();
    uint64_t Generation() const { return generation_; }
    const TableMeta* FindTable(const std::string& owner, const std::string& name);
    bool SequenceExists(const std::string& owner, const std::string& name);
    bool UserExists(const std::string& name);
    // Throws the Oracle error for a missing object or privilege unless allowed.
    void CheckPrivilege(ObjKind kind, const std::string& owner, const std::string& object,
                        const std::string& priv, const std::string& displayName, int line, int col);
    bool HasAnyPrivilege(const std::string& owner, const std::string& object);
    bool HasPrivilege(const std::string& owner, const std::string& object, const std::string& priv);

    // Routines: resolution of a written name to a registered routine.
    const RoutineDef* ResolveRoutine(const sql::Name& n, std::string* fullName);

    // Sequences (own connection to a companion file, never rolled back).
    int64_t NextVal(const std::string& qualified);
    int64_t CurrVal(const std::string& qualified);

    // Runs a translated statement; shared by statements, blocks and routines.
    std::shared_ptr<Translation> Translate(const std::string& sql, bool definerRights);
    std::shared_ptr<Translation> TranslateAst(sql::StatementP ast, const PlScope* pl,
                                              bool definerRights);
    // The translation's prepared statement: its idle one, or a new one.
    std::unique_ptr<BackendStatement> Acquire(Translation& t);
    // Gives a statement back to its translation for reuse.
    void Release(Translation& t, std::unique_ptr<BackendStatement> st);
    void BindSlots(BackendStatement& st, const Translation& t,
                   const std::vector<sys::Variant>& params,
                   const std::map<std::string, sys::Variant>* vars, const std::string& sysdate);
    std::string SysdateText() const;
    // The SQL of a column's declared default (NULL when it has none), unchecked.
    std::string ColumnDefaultSql(const TableMeta& t, const ColumnMeta& c);
    Backend& backend() { return *backend_; }
    // The PostgreSQL backend, or null on a database file.
    PgBackend* Pg() const { return pg_; }

    // On a server: runs a user, role or grant statement through the server's security
    // functions (false for other statements); enables the password role `role` (empty:
    // the user's own rights only).
    bool PgSecurity(const sql::Statement& st);
    void PgUseRole(const std::string& role, std::string_view password);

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
    // Calls the server function of a routine marked onServer, with the mapped arguments.
    sys::Variant CallOnServer(const RoutineDef& def, const std::string& full,
                              const std::vector<sys::Variant>& args);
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
    PgBackend* pg_ = nullptr;  // backend_, on a PostgreSQL server
    const SqlDialect* dialect_ = &SqliteDialect();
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
    std::unordered_map<std::string, std::shared_ptr<Translation>> cache_;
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
