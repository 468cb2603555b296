// The SQLite backend: statements on the session's database file, with SQLite's failures
// raised as the Oracle errors they stand for.
#include "platform/oracle/sqlite/sqlite_backend.h"

namespace oracle {

using sql::Statement;

namespace {

// Chooses the SQLite storage class for each Variant. Dates go in as their stored text, the form
// DateOf and the comparisons in SQL expect. Parameter slots count from 1, unlike the column index
// of SqliteStatement::Value, which counts from 0.
void BindValue(sqlite3_stmt* st, int i, const sys::Variant& v) {
    switch (v.type()) {
        case sys::Variant::Type::Null:
            sqlite3_bind_null(st, i);
            break;
        case sys::Variant::Type::Integer:
            sqlite3_bind_int64(st, i, v.AsInteger());
            break;
        case sys::Variant::Type::Float:
            sqlite3_bind_double(st, i, v.AsFloat());
            break;
        case sys::Variant::Type::DateTime: {
            std::string s = DateToStored(v.AsDateTime());
            // The text lives in a local that ends with this case, long before the statement is
            // stepped, so SQLITE_TRANSIENT has SQLite take its own copy.
            sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case sys::Variant::Type::Bytes:
            // Empty bytes are bound as NULL, by the same rule as the empty string below.
            if (v.RawText().empty())
                sqlite3_bind_null(st, i);
            else
                sqlite3_bind_blob(st, i, v.RawText().data(), static_cast<int>(v.RawText().size()),
                                  SQLITE_TRANSIENT);
            break;
        case sys::Variant::Type::String:
            // The empty string is NULL, also when bound.
            if (v.RawText().empty())
                sqlite3_bind_null(st, i);
            else
                sqlite3_bind_text(st, i, v.RawText().data(), static_cast<int>(v.RawText().size()),
                                  SQLITE_TRANSIENT);
            break;
    }
}

}  // namespace

// The object owns the handle that Prepare gave it. SQLite accepts a null handle here.
SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(st_);
}

void SqliteStatement::Bind(int slot, const sys::Variant& value) {
    BindValue(st_, slot, value);
}

// True means a row is ready for Value, false means the statement has finished. Every other result
// goes to Raise, which leaves only by an exception, so no value is returned after it.
bool SqliteStatement::Step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        // A function body may have recorded an exception although the statement ran to its end; it
        // is raised here rather than reported as the end of the rows. The session's copy is
        // cleared first, so that a later statement does not raise it again.
        if (backend_.session().pendingError) {
            auto e = backend_.session().pendingError;
            backend_.session().pendingError = nullptr;
            std::rethrow_exception(e);
        }
        return false;
    }
    backend_.Raise(rc);
}

// SQLite keeps this count per connection, for the latest completed INSERT, UPDATE or DELETE. Read
// it before another such statement runs on the same connection.
int64_t SqliteStatement::Changes() const {
    return sqlite3_changes64(backend_.Db());
}

// sqlite3_reset keeps the bound values, so they are cleared separately: a slot left unbound in the
// next run is then NULL instead of holding the previous value. The code returned by the reset only
// repeats the failure of the last step, which Step has already raised.
void SqliteStatement::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// SQLite types each value, not the column, so both are consulted: the storage class found in this
// row and the type the column is declared to have. NULL is settled first and gives an empty
// Variant for every column type.
sys::Variant SqliteStatement::Value(int i, const db::ColumnInfo& info) const {
    sqlite3_stmt* st = st_;
    int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL) return {};
    switch (info.type) {
        case db::DriverType::DateTime: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            sys::TDateTime d;
            // Text that is not in the stored date form is handed back as a string instead of
            // raising an error.
            if (t && StoredToDate(t, static_cast<size_t>(sqlite3_column_bytes(st, i)), d))
                return sys::Variant::FromDateTime(d);
            return sys::Variant(std::string(t ? t : ""));
        }
        case db::DriverType::Decimal:
        case db::DriverType::Integer: {
            if (type == SQLITE_INTEGER)
                return sys::Variant(static_cast<int64_t>(sqlite3_column_int64(st, i)));
            double v = sqlite3_column_double(st, i);
            if (v == static_cast<double>(static_cast<int64_t>(v)))
                return sys::Variant(static_cast<int64_t>(v));
            return sys::Variant(v);
        }
        case db::DriverType::DecimalHigh:
        case db::DriverType::Float:
            if (type == SQLITE_INTEGER) {
                // A whole number a double cannot hold exactly keeps its digits.
                int64_t v = sqlite3_column_int64(st, i);
                // Beyond 2^53 a double skips whole numbers: 9007199254740993 would turn into
                // 9007199254740992. Such values are returned as integers, smaller ones as doubles.
                if (v > (int64_t(1) << 53) || v < -(int64_t(1) << 53)) return sys::Variant(v);
            }
            if (type == SQLITE_TEXT) {
                double v;
                std::string t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // Text in a floating-point column becomes a number if it reads as one ("12.5"
                // gives 12.5); otherwise the text itself is returned.
                if (sys::TryStrToFloat(t, v)) return sys::Variant(v);
                return sys::Variant(t);
            }
            return sys::Variant(sqlite3_column_double(st, i));
        case db::DriverType::Blob:
            return sys::Variant::FromBytes(std::string(
                static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
        default:
            // A text column can still hold a number, for example from an expression. It is then
            // written as Oracle writes numbers, while columns of the remaining types keep it
            // numeric.
            if (type == SQLITE_INTEGER) {
                if (info.type == db::DriverType::String || info.type == db::DriverType::Memo)
                    return sys::Variant(
                        OraNumberText(static_cast<int64_t>(sqlite3_column_int64(st, i))));
                return sys::Variant(static_cast<int64_t>(sqlite3_column_int64(st, i)));
            }
            if (type == SQLITE_FLOAT) {
                if (info.type == db::DriverType::String || info.type == db::DriverType::Memo)
                    return sys::Variant(OraNumberText(sqlite3_column_double(st, i)));
                return sys::Variant(sqlite3_column_double(st, i));
            }
            return sys::Variant(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                            sqlite3_column_bytes(st, i)));
    }
}

const SqlDialect& SqliteBackend::Dialect() const {
    return SqliteDialect();
}

// The persistent flag tells SQLite that the statement will be kept and reused. The returned object
// takes ownership of the handle; on failure nothing is left to release.
std::unique_ptr<BackendStatement> SqliteBackend::Prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        // Copied before the finalize, since the message belongs to the connection and a later call
        // may replace it.
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        // SQLite's own bounds (parser stack, expression depth, terms, columns): the
        // statement is too large to run, not an internal fault.
        if (rc == SQLITE_NOMEM) OraError(4030, "out of process memory");
        // These limits are recognised by wording, as they have no result code of their own. "too
        // many terms in compound SELECT", for instance, contains "too many" and becomes ORA-00900.
        for (const char* limit : {"stack overflow", "too large", "too many", "too big"})
            if (msg.find(limit) != std::string::npos)
                OraError(900, "statement too complex: " + msg);
        OraError(600, "internal error: cannot prepare translated statement: " + msg);
    }
    return std::make_unique<SqliteStatement>(*this, st);
}

void SqliteBackend::Exec(const std::string& sqliteSql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sqliteSql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied and freed before any of the throws
        // below.
        std::string msg = err ? err : "";
        sqlite3_free(err);
        if (s_.pendingError) {
            auto e = s_.pendingError;
            s_.pendingError = nullptr;
            std::rethrow_exception(e);
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
        OraError(600, "internal error: " + msg);
    }
}

void SqliteBackend::Begin() {
    // The write lock is taken at once, so that a transaction never fails half-way
    // because another session wrote first.
    Exec("BEGIN IMMEDIATE");
}

void SqliteBackend::Commit() {
    Exec("COMMIT");
}

// Calls SQLite directly because Exec throws and this must not. SQLite ends a transaction by itself
// after some failures, such as a full disk, hence the check that one is still open.
void SqliteBackend::Rollback() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Autocommit is off exactly while a transaction is open.
bool SqliteBackend::InTransaction() const {
    return !sqlite3_get_autocommit(db_);
}

// ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE then removes it.
void SqliteBackend::RollbackToSavepoint(const std::string& name) noexcept {
    sqlite3_exec(db_, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr,
                 nullptr);
}

// Always throws, and the order of the tests matters. The recorded exception comes first, because
// SQLite's message carries only its text. SQLITE_BUSY_SNAPSHOT has to precede the general busy
// test, since its low byte is SQLITE_BUSY and it would otherwise end as ORA-00054. Masking with
// 0xff reduces an extended code to its primary one.
void SqliteBackend::Raise(int rc) {
    if (s_.pendingError) {
        auto e = s_.pendingError;
        s_.pendingError = nullptr;
        std::rethrow_exception(e);
    }
    // Message and extended code are taken now, because the constraint lookup further down runs on
    // the same connection and would overwrite them.
    std::string msg = sqlite3_errmsg(db_);
    int ext = sqlite3_extended_errcode(db_);
    // From "ORA-01722: invalid number", atoi reads 1722 after the first 4 characters, and dropping
    // 11 leaves "invalid number".
    if (msg.rfind("ORA-", 0) == 0) OraError(std::atoi(msg.c_str() + 4), msg.substr(11));
    // A read begun before another session's commit cannot turn into a write: the
    // statement (or block) must be run again.
    if (ext == SQLITE_BUSY_SNAPSHOT) OraError(8177, "can't serialize access for this transaction");
    if ((rc & 0xff) == SQLITE_NOMEM)
        OraError(4030, "out of process memory when trying to allocate memory");
    if (msg.find("integer overflow") != std::string::npos) OraError(1426, "numeric overflow");
    if ((rc & 0xff) == SQLITE_INTERRUPT)
        OraError(1013, "user requested cancel of current operation");
    if ((rc & 0xff) == SQLITE_TOOBIG) OraError(1489, "result of string concatenation is too long");
    if ((rc & 0xff) == SQLITE_FULL) OraError(1653, "unable to extend table: the disk is full");
    if ((rc & 0xff) == SQLITE_READONLY) OraError(16000, "database open for read-only access");
    if ((rc & 0xff) == SQLITE_IOERR)
        OraError(1115, "IO error reading or writing the database file: " + msg);
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        OraError(1578, "ORACLE data block corrupted: " + msg);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    // Constraint messages name their columns after the colon: "NOT NULL constraint failed:
    // HR.EMP.NAME" leaves "HR.EMP.NAME".
    auto colonPos = msg.find(": ");
    std::string detail = colonPos == std::string::npos ? "" : msg.substr(colonPos + 2);
    auto splitCol = [](const std::string& full, std::string& owner, std::string& table,
                       std::string& col) {
        // The column follows the last dot and the owner precedes the first: "HR.EMP.NAME" gives
        // HR, EMP and NAME.
        auto last = full.rfind('.');
        std::string t = full.substr(0, last);
        col = full.substr(last + 1);
        auto dot = t.find('.');
        owner = t.substr(0, dot);
        table = dot == std::string::npos ? "" : t.substr(dot + 1);
    };
    if (ext == SQLITE_CONSTRAINT_NOTNULL) {
        std::string o, t, c;
        splitCol(detail, o, t, c);
        std::string name = "(\"" + o + "\".\"" + t + "\".\"" + c + "\")";
        // SQLite reports the same failure for both statements, so the session's last DML kind
        // decides; anything but an update is reported as an insert.
        if (s_.lastDmlKind == Statement::Update)
            OraError(1407, "cannot update " + name + " to NULL");
        OraError(1400, "cannot insert NULL into " + name);
    }
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        std::string cols, owner, table;
        size_t start = 0;
        // Collects the columns of a composite key: "HR.EMP.A, HR.EMP.B" gives "A,B", with owner
        // and table left from the last item. The lookup below matches only if COLUMNS holds the
        // same order and separator, a comma without a space.
        while (start <= detail.size()) {
            size_t comma = detail.find(", ", start);
            std::string one = detail.substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            std::string c;
            splitCol(one, owner, table, c);
            cols += (cols.empty() ? "" : ",") + c;
            if (comma == std::string::npos) break;
            start = comma + 2;
        }
        // Stands when the lookup finds no constraint with these columns.
        std::string name = "SYS_C000000";
        Stmt q(db_,
               "SELECT NAME FROM \"ORA$CONSTRAINTS\" WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
               "COLUMNS = ?3");
        q.Bind(1, owner).Bind(2, table).Bind(3, cols);
        if (q.Row()) name = q.Text(0);
        OraError(1, "unique constraint (" + owner + "." + name + ") violated");
    }
    // Whatever matched nothing above ends here, with SQLite's own message kept for diagnosis.
    OraError(600, "internal error: " + msg);
}

}  // namespace oracle
