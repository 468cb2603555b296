/*
 * Runs SQL on SQLite through the generic driver interfaces: a driver opens a session on a database
 * file, and the session prepares statements that share its connection handle. Preparing a
 * statement maps its parameter names and describes its result columns. Values are then bound,
 * Execute runs as far as the first row, and Step moves through the rows while the column readers
 * convert SQLite's stored values to variants. A column's type comes from its declared SQL type or,
 * failing that, from its value in the first row, and it steers the conversion of later reads.
 * SQLite errors surface as sys::EDatabaseError.
 */
#include "platform/db/sqlite_driver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/text.h"
#include "platform/db/datetime_text.h"

namespace db {
namespace {

// With a connection, both text and code come from its most recent error, so call this before
// another call on the same handle replaces them. The extended code is used, which tells apart, for
// instance, a unique violation from a NOT NULL violation. `rc` alone serves only when there is no
// handle.
[[noreturn]] void Fail(sqlite3* db, int rc) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw sys::EDatabaseError(code, msg ? msg : "SQLite error");
}

// Between runs `running_` is false. After Execute, `pending_` means the first row is fetched but
// not yet handed out, and `done_` means no further step may be made.
class SqliteStatement final : public Statement {
  public:
    SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
        if (rc != SQLITE_OK) Fail(db, rc);
        // Text holding only blanks or comments compiles without error but yields no statement
        // handle.
        if (!stmt_) throw sys::EDatabaseError(0, "The SQL text is empty");
        while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
        if (tail && *tail && *tail != ';') {
            // A constructor that throws never reaches the destructor, so the handle is released
            // here by hand.
            sqlite3_finalize(stmt_);
            throw sys::EDatabaseError(0, "The SQL text holds more than one statement");
        }
        const int np = sqlite3_bind_parameter_count(stmt_);
        // SQLite numbers parameters from 1, so slot 0 stays -1 and is never matched. For `:id,
        // :ID, :x` the indexes 1, 2, 3 map to names 0, 0, 1, because SQLite treats the two
        // spellings as different parameters while this class treats them as one.
        paramOfIndex_.assign(static_cast<size_t>(np) + 1, -1);
        for (int i = 1; i <= np; ++i) {
            const char* n = sqlite3_bind_parameter_name(stmt_, i);
            // Drops the prefix character, so `:name` becomes `name`. A parameter without a name is
            // known by its index, such as `1`.
            std::string name = n ? std::string(n + 1) : std::to_string(i);
            int found = -1;
            for (size_t k = 0; k < names_.size(); ++k)
                if (sys::SameText(names_[k], name)) found = static_cast<int>(k);
            if (found < 0) {
                found = static_cast<int>(names_.size());
                names_.push_back(name);
                bound_.push_back(false);
            }
            paramOfIndex_[static_cast<size_t>(i)] = found;
        }
        const int nc = sqlite3_column_count(stmt_);
        columns_.resize(static_cast<size_t>(nc));
        declared_.assign(static_cast<size_t>(nc), false);
        for (int i = 0; i < nc; ++i) Describe(i);
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    const std::vector<std::string>& ParamNames() const override { return names_; }

    // Sets the value at each index that shares the name, ignoring case. Bindings outlast Reset, so
    // a repeated Execute needs only the changed values bound again.
    void Bind(const std::string& name, const sys::Variant& value) override {
        // SQLite refuses to bind on a statement that has been stepped and not reset.
        if (running_) Reset();
        bool any = false;
        for (size_t i = 1; i < paramOfIndex_.size(); ++i) {
            const int p = paramOfIndex_[i];
            if (p < 0 || !sys::SameText(names_[static_cast<size_t>(p)], name)) continue;
            BindIndex(static_cast<int>(i), value);
            bound_[static_cast<size_t>(p)] = true;
            any = true;
        }
        if (!any) throw sys::EDatabaseError(0, "Parameter '" + name + "' not found");
    }

    void Execute() override {
        if (running_) Reset();
        // SQLite would silently treat an unbound parameter as NULL; here a forgotten value is an
        // error. An explicit null counts as bound.
        for (size_t k = 0; k < names_.size(); ++k)
            if (!bound_[k])
                throw sys::EDatabaseError(0, "No value given for parameter '" + names_[k] + "'");
        running_ = true;
        pending_ = done_ = false;
        changes_ = 0;
        // A statement without result columns runs to its end here. One with columns, including DML
        // with RETURNING, takes the row path below and leaves the affected count at 0.
        if (columns_.empty()) {
            const int64_t before = sqlite3_total_changes64(db_);
            int rc;
            while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) {
                sqlite3_reset(stmt_);
                running_ = false;
                Fail(db_, rc);
            }
            // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE even after
            // other statements. If an UPDATE changed 5 rows and a CREATE TABLE follows, it still
            // says 5; the unchanged total shows that this run changed nothing, so 0 is reported.
            changes_ = sqlite3_total_changes64(db_) != before ? sqlite3_changes64(db_) : 0;
            // Finished: a further step must not run the statement again.
            done_ = true;
            return;
        }
        // Run to the first row now, so that errors surface at Execute and computed columns
        // can be typed from their first value.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            pending_ = true;
            for (size_t i = 0; i < columns_.size(); ++i)
                if (columns_[i].type == DriverType::Unknown) TypeFromValue(static_cast<int>(i));
        } else if (rc == SQLITE_DONE) {
            done_ = true;
        } else {
            sqlite3_reset(stmt_);
            running_ = false;
            Fail(db_, rc);
        }
    }

    bool Step() override {
        if (!running_ || done_) return false;
        // Execute has already fetched this row, so it is handed out without stepping; otherwise
        // the first row would be lost.
        if (pending_) {
            pending_ = false;
            return true;
        }
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // Set before a possible throw, so a later Step returns false. Stepping a finished
        // statement again would make SQLite restart it from the first row.
        done_ = true;
        if (rc != SQLITE_DONE) Fail(db_, rc);
        return false;
    }

    int ColumnCount() const override { return static_cast<int>(columns_.size()); }
    const ColumnInfo& Column(int i) const override { return columns_.at(static_cast<size_t>(i)); }

    sys::Variant ColumnValue(int i) const override {
        sys::Variant v;
        Read(i, v);
        return v;
    }

    // `out` must have room for ColumnCount() values.
    void ColumnValues(sys::Variant* out) const override {
        for (int i = 0, n = static_cast<int>(columns_.size()); i < n; ++i) Read(i, out[i]);
    }

    int64_t RowsAffected() const override { return changes_; }

    // Ends the run and lets go of the cursor, but keeps the bound values and the column types
    // already found.
    void Reset() override {
        sqlite3_reset(stmt_);
        running_ = pending_ = done_ = false;
    }

  private:
    void BindIndex(int i, const sys::Variant& v) {
        int rc = SQLITE_OK;
        switch (v.type()) {
            case sys::Variant::Type::Null:
                rc = sqlite3_bind_null(stmt_, i);
                break;
            case sys::Variant::Type::Integer:
                rc = sqlite3_bind_int64(stmt_, i, v.AsInteger());
                break;
            case sys::Variant::Type::Float:
                rc = sqlite3_bind_double(stmt_, i, v.AsFloat());
                break;
            case sys::Variant::Type::String:
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so the variant may go away before
                // Execute. The explicit size keeps embedded zero bytes.
                rc = sqlite3_bind_text64(stmt_, i, v.RawText().data(), v.RawText().size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            case sys::Variant::Type::DateTime: {
                // SQLite has no date storage class, so dates are bound as text. `s` ends with this
                // block, which is why SQLite must take its own copy.
                const std::string s = DriverDateTimeText(v.AsDateTime());
                rc = sqlite3_bind_text64(stmt_, i, s.data(), s.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            case sys::Variant::Type::Bytes:
                rc = sqlite3_bind_blob64(stmt_, i, v.RawText().data(), v.RawText().size(),
                                         SQLITE_TRANSIENT);
                break;
        }
        if (rc != SQLITE_OK) Fail(db_, rc);
    }

    void Describe(int i) {
        ColumnInfo& c = columns_[static_cast<size_t>(i)];
        const char* name = sqlite3_column_name(stmt_, i);
        c.name = name ? name : "";
        // Expressions have no declared type. Their column type is left for TypeFromValue.
        const char* decl = sqlite3_column_decltype(stmt_, i);
        if (decl) {
            DescribeDeclaredType(decl, c);
            declared_[static_cast<size_t>(i)] = true;
        }
        const char* table = sqlite3_column_table_name(stmt_, i);
        const char* origin = sqlite3_column_origin_name(stmt_, i);
        const char* schema = sqlite3_column_database_name(stmt_, i);
        // The origin is that of the underlying table column, even behind an alias; expressions
        // have none and keep both base fields unset. Tables in `main` stay unqualified, while a
        // table `t` in an attached schema `aux1` becomes `aux1.t`.
        if (table && origin) {
            const std::string sch = schema ? schema : "main";
            c.baseTable = (sch == "main" || sch.empty()) ? table : sch + "." + table;
            c.baseColumn = origin;
            int notNull = 0, primaryKey = 0, autoinc = 0;
            if (sqlite3_table_column_metadata(db_, schema, table, origin, nullptr, nullptr,
                                              &notNull, &primaryKey, &autoinc) == SQLITE_OK)
                c.nullable = !notNull;
        }
    }

    // Called on the first row for columns whose type is still Unknown, both expressions and
    // declared types not recognised, such as BOOLEAN. A NULL there gives String. The type then
    // stays for later runs; if there is no row, it remains Unknown.
    void TypeFromValue(int i) {
        ColumnInfo& c = columns_[static_cast<size_t>(i)];
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                c.type = DriverType::Integer;
                break;
            case SQLITE_FLOAT:
                c.type = DriverType::Float;
                break;
            case SQLITE_BLOB:
                c.type = DriverType::Blob;
                break;
            default:
                c.type = DriverType::String;
                break;
        }
    }

    // SQLite stores a type per value, not per column, so the stored class picks the branch and the
    // column type only adjusts the result. An integer in a String column therefore still comes out
    // as an integer.
    void Read(int i, sys::Variant& out) const {
        const ColumnInfo& c = columns_[static_cast<size_t>(i)];
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_NULL:
                out = sys::Variant();
                return;
            case SQLITE_INTEGER: {
                const int64_t v = sqlite3_column_int64(stmt_, i);
                // In a date column a number is taken as a TDateTime value directly. In a Float
                // column an integer is widened, so 3 reads as 3.0.
                if (c.type == DriverType::DateTime || c.type == DriverType::Float)
                    out = c.type == DriverType::DateTime
                              ? sys::Variant::FromDateTime(static_cast<double>(v))
                              : sys::Variant(static_cast<double>(v));
                else
                    out = sys::Variant(v);
                return;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt_, i);
                out = c.type == DriverType::DateTime ? sys::Variant::FromDateTime(v)
                                                     : sys::Variant(v);
                return;
            }
            case SQLITE_BLOB: {
                const void* p = sqlite3_column_blob(stmt_, i);
                const int n = sqlite3_column_bytes(stmt_, i);
                std::string bytes(static_cast<const char*>(p), static_cast<size_t>(n));
                out = c.type == DriverType::Blob ? sys::Variant::FromBytes(std::move(bytes))
                                                 : sys::Variant(std::move(bytes));
                return;
            }
            default: {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                // Ask for the length after fetching the text, since the fetch may convert the
                // value and change its byte count.
                const int n = sqlite3_column_bytes(stmt_, i);
                if (c.type == DriverType::DateTime) {
                    sys::TDateTime t;
                    // Text that does not parse as a date is not an error: it falls through and is
                    // returned as a string.
                    if (ParseDateTime(p, n, t)) {
                        out = sys::Variant::FromDateTime(t);
                        return;
                    }
                }
                if (c.type == DriverType::Blob) {
                    out = sys::Variant::FromBytes(std::string(p, static_cast<size_t>(n)));
                    return;
                }
                out = sys::Variant(std::string(p, static_cast<size_t>(n)));
                return;
            }
        }
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<std::string> names_;
    std::vector<bool> bound_;
    std::vector<int> paramOfIndex_;  // SQLite's 1-based index -> position in names_
    std::vector<ColumnInfo> columns_;
    std::vector<bool> declared_;
    bool running_ = false, pending_ = false, done_ = false;
    int64_t changes_ = 0;
};

// Owns the connection handle. Statements borrow it, and because closing uses sqlite3_close_v2,
// SQLite keeps the handle alive until the last of them is finalized.
class SqliteSession final : public Session {
  public:
    explicit SqliteSession(const ConnectParams& params) {
        std::string path, mode = "ReadWrite";
        // Milliseconds to wait for a lock held by another connection; zero or less turns the
        // waiting off.
        int busy = 5000;
        for (const auto& [k, v] : params) {
            if (sys::SameText(k, "Database"))
                path = v;
            else if (sys::SameText(k, "OpenMode"))
                mode = v;
            else if (sys::SameText(k, "BusyTimeout"))
                busy = std::atoi(v.c_str());
        }
        // SQLite would accept an empty name and open a temporary database that vanishes on close.
        if (path.empty())
            throw sys::EDatabaseError(0, "No database file given (parameter Database)");
        int flags = SQLITE_OPEN_READWRITE;
        if (sys::SameText(mode, "Create") || sys::SameText(mode, "CreateUTF8"))
            flags |= SQLITE_OPEN_CREATE;
        else if (sys::SameText(mode, "ReadOnly"))
            flags = SQLITE_OPEN_READONLY;
        else if (!sys::SameText(mode, "ReadWrite"))
            throw sys::EDatabaseError(0, "Unknown OpenMode '" + mode + "'");
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. Message and code must be
            // read from it before it is closed, and it must be closed here because the destructor
            // will not run.
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw sys::EDatabaseError(code, msg + ": " + path);
        }
        sqlite3_busy_timeout(db_, busy);
    }
    ~SqliteSession() override {
        // Rolls back explicitly, because statements still alive would delay the real close and
        // keep the transaction and its locks open.
        if (db_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }

    std::unique_ptr<Statement> Prepare(const std::string& sql) override {
        return std::make_unique<SqliteStatement>(db_, sql);
    }
    // Takes the write lock at the start, so a competing writer is waited for here and not at the
    // first write in the middle of the transaction.
    void StartTransaction() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override { Exec("ROLLBACK"); }
    // Asks SQLite itself, so a transaction begun by plain SQL, or one that SQLite rolled back
    // after an error, is reported correctly.
    bool InTransaction() const override { return !sqlite3_get_autocommit(db_); }

  private:
    void Exec(const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            // The message is copied before its buffer is freed.
            std::string msg = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            throw sys::EDatabaseError(sqlite3_extended_errcode(db_), msg);
        }
    }
    sqlite3* db_ = nullptr;
};

class SqliteDriver final : public Driver {
  public:
    std::unique_ptr<Session> Connect(const ConnectParams& params) override {
        return std::make_unique<SqliteSession>(params);
    }
};

// "(p)" or "(p,s)" after the type name; missing numbers stay -1.
void ParseArgs(const std::string& s, size_t open, int& a, int& b) {
    // `(10,2)` gives 10 and 2, and `(30 CHAR)` gives 30 and -1. With no leading number, as in
    // `(*,2)`, both stay -1.
    a = b = -1;
    if (open == std::string::npos) return;
    const char* p = s.c_str() + open + 1;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) return;
    a = static_cast<int>(v);
    while (*end == ' ') ++end;
    if (*end == ',') {
        p = end + 1;
        v = std::strtol(p, &end, 10);
        if (end != p) b = static_cast<int>(v);
    }
}

}  // namespace

// Sets only type, precision, scale and size. The name is compared in upper case without its
// arguments, and the first matching test wins, so the order of the tests matters.
void DescribeDeclaredType(const std::string& declared, ColumnInfo& info) {
    const std::string d = sys::UpperCase(declared);
    const size_t open = d.find('(');
    std::string base = d.substr(0, open);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!base.empty() && base.front() == ' ') base.erase(base.begin());
    int a, b;
    ParseArgs(d, open, a, b);
    info.precision = info.scale = -1;
    info.size = 0;
    auto has = [&](const char* word) { return base.find(word) != std::string::npos; };
    // NUMBER(10) becomes Decimal with scale 0, and NUMBER(10,2) becomes DecimalHigh with scale 2.
    // A negative scale is treated as 0.
    if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        if (a < 0) {
            info.type = DriverType::DecimalHigh;  // NUMBER without precision
        } else {
            info.precision = a;
            info.scale = b < 0 ? 0 : b;
            info.type = info.scale > 0 ? DriverType::DecimalHigh : DriverType::Decimal;
        }
    } else if (has("INT")) {
        info.type = DriverType::Integer;
    } else if (has("CHAR") || has("STRING")) {
        // VARCHAR2(30) gets size 30; size 0 means that no length was declared.
        info.type = DriverType::String;
        info.size = a < 0 ? 0 : a;
    } else if (has("CLOB") || base == "TEXT" || base == "LONG") {
        info.type = DriverType::Memo;
    } else if (has("BLOB") || base == "RAW" || base == "LONG RAW") {
        info.type = DriverType::Blob;
    } else if (has("REAL") || has("FLOA") || has("DOUB")) {
        info.type = DriverType::Float;
    } else if (has("DATE") || has("TIME")) {
        info.type = DriverType::DateTime;
    } else if (base == "ROWID") {
        info.type = DriverType::RowId;
    } else {
        // Left open on purpose for a column to be typed from its first value at Execute.
        info.type = DriverType::Unknown;
    }
}

void RegisterSQLiteDriver() {
    // Registers a factory, not an instance; the driver has no state of its own, so each one made
    // is interchangeable.
    RegisterDriver("SQLite", [] { return std::make_unique<SqliteDriver>(); });
}

}  // namespace db
