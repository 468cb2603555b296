// The PostgreSQL backend (pg_backend.h): logon and the session's settings, prepared
// statements with typed parameters and values read as the engine describes them, the
// catalogue read from the server's and announced by NOTIFY, DDL translated for the server,
// the clock, and calls of routines that run as the server's functions.
#include "platform/oracle/postgres/pg_backend.h"

#include <sodium.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/db/datetime_text.h"
#include "platform/oracle/execution/session.h"
#include "platform/oracle/postgres/pg_dialect.h"
#include "platform/oracle/postgres/pg_functions.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/postgres/pg_security.h"

namespace oracle {

using sql::Statement;

namespace {

using namespace db::pg_type;

// The quotes are part of the value, so LISTEN in SetUp and the NOTIFY commands below paste it as
// it stands and name the same channel.
const char* kChannel = "\"ora$catalog\"";

// Maps the name first and quotes the result, since the server matches a quoted identifier letter
// by letter.
std::string Ident(const std::string& oracleName) {
    return QuoteIdentifier(PgName(oracleName));
}

// Doubles the quotes inside the text: O'Brien becomes 'O''Brien'.
std::string TextLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The Oracle declaration of a column the engine did not create (no comment): from the
// server's type as format_type writes it.
std::string DeclarationOf(const std::string& pgType) {
    auto starts = [&](const char* p) { return pgType.rfind(p, 0) == 0; };
    // The parenthesised part with whatever follows it, or nothing: "numeric(10,2)" gives "(10,2)",
    // so the declaration becomes NUMBER(10,2), and plain "numeric" gives NUMBER.
    auto args = [&] {
        const size_t open = pgType.find('(');
        return open == std::string::npos ? std::string() : pgType.substr(open);
    };
    if (starts("numeric")) return "NUMBER" + args();
    if (pgType == "smallint") return "NUMBER(5,0)";
    if (pgType == "integer") return "NUMBER(10,0)";
    if (pgType == "bigint") return "NUMBER(19,0)";
    if (pgType == "boolean") return "NUMBER(1,0)";
    if (pgType == "real" || pgType == "double precision") return "NUMBER";
    // Must come before the test for "character", which is a prefix of this name too: "character
    // varying(30)" would otherwise become a CHAR.
    if (starts("character varying")) return "VARCHAR2" + args();
    if (starts("character")) return "CHAR" + args();
    if (starts("timestamp") || pgType == "date") return "DATE";
    if (pgType == "bytea") return "BLOB";
    // Whatever matched nothing above, text included, is declared as a CLOB.
    return "CLOB";
}

// The PostgreSQL type of an Oracle column.
std::string PgType(const ColumnMeta& c) {
    // A negative precision marks a NUMBER declared without one and gives an unbounded numeric;
    // precision 10 and scale 2 give numeric(10,2).
    if (c.type == "NUMBER")
        return c.precision < 0
                   ? "numeric"
                   : "numeric(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    if (c.type == "VARCHAR2") return "varchar(" + std::to_string(c.size) + ")";
    if (c.type == "CHAR") return "char(" + std::to_string(c.size) + ")";
    // Precision 0 keeps whole seconds, with no fraction.
    if (c.type == "DATE") return "timestamp(0)";
    if (c.type == "BLOB") return "bytea";
    // The remaining types share text, so the server's type alone cannot tell them apart; the
    // column comment written by Ddl records which one was declared.
    return "text";
}

// Looks only for a point or an exponent: "12" passes, "1.5" and "1e5" do not. "NaN" passes as
// well, and NumberValue drops it when strtoll stops before the end of the text.
bool WholeNumberText(const char* text) {
    return !std::strpbrk(text, ".eE");
}

// A number read from the server's text, as the SQLite backend gives it for a column of
// `type`: whole numbers exact where the type is whole or unknown, else binary floating
// point (a whole number beyond 2^53 keeps its digits).
sys::Variant NumberValue(const char* text, db::DriverType type) {
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would make a good number look inexact.
    errno = 0;
    char* end = nullptr;
    const long long whole = WholeNumberText(text) ? std::strtoll(text, &end, 10) : 0;
    // Exact means that strtoll ran (end is set), read the text to its end and did not overflow 64
    // bits.
    const bool exact = end && *end == 0 && errno == 0;
    const double v = std::strtod(text, nullptr);
    switch (type) {
        case db::DriverType::DecimalHigh:
        case db::DriverType::Float:
            // A double holds whole numbers exactly up to 2^53 = 9007199254740992. 9007199254740993
            // would be rounded, so it is returned as an integer although the column is floating
            // point.
            if (exact && (whole > (int64_t(1) << 53) || whole < -(int64_t(1) << 53)))
                return sys::Variant(static_cast<int64_t>(whole));
            return sys::Variant(v);
        case db::DriverType::String:
        case db::DriverType::Memo:
            // A number wanted as text is formatted again by OraNumberText, not passed on in the
            // server's spelling: a numeric of scale 2 arrives as "5.00".
            return sys::Variant(exact ? OraNumberText(static_cast<int64_t>(whole))
                                      : OraNumberText(v));
        default:
            if (exact) return sys::Variant(static_cast<int64_t>(whole));
            // Reached by text with a point or exponent and by whole numbers too long for 64 bits.
            // "5.00" becomes the integer 5 here. The bound stays under the int64 maximum of about
            // 9.223e18, beyond which the cast would be undefined.
            if (v == std::trunc(v) && std::fabs(v) < 9.2e18)
                return sys::Variant(static_cast<int64_t>(v));
            return sys::Variant(v);
    }
}

}  // namespace

// A statement prepared on the server under a name of its own, run with text parameters.
class PgStatement final : public BackendStatement {
  public:
    // Takes its own share of the backend's list of unused names, so the destructor can still add
    // to the list if the backend has gone first.
    PgStatement(PgBackend& backend, std::string name, bool isUpdate)
        : backend_(backend),
          unused_(backend.unused_),
          name_(std::move(name)),
          isUpdate_(isUpdate) {}
    // Sends nothing to the server: the name is queued, and FlushDeallocations drops it before a
    // later Prepare or Run.
    ~PgStatement() override { unused_->push_back(name_); }

    // Slots count from 1. Binding a slot beyond the present size adds those before it as NULL: a
    // first Bind to slot 3 leaves 1 and 2 NULL until they are bound. The largest slot bound so far
    // sets how many parameters Run sends.
    void Bind(int slot, const sys::Variant& v) override {
        const size_t i = static_cast<size_t>(slot - 1);
        if (values_.size() <= i) {
            values_.resize(i + 1);
            isNull_.resize(i + 1, 1);
            isBinary_.resize(i + 1, 0);
        }
        // Both flags are set afresh, as the slot may hold a NULL or bytes from an earlier
        // execution.
        isNull_[i] = 0;
        isBinary_[i] = 0;
        switch (v.type()) {
            case sys::Variant::Type::Null:
                isNull_[i] = 1;
                break;
            case sys::Variant::Type::Integer:
                values_[i] = std::to_string(v.AsInteger());
                break;
            case sys::Variant::Type::Float:
                values_[i] = OraNumberText(v.AsFloat());
                break;
            case sys::Variant::Type::DateTime:
                values_[i] = DateToStored(v.AsDateTime());
                break;
            case sys::Variant::Type::Bytes:
                // Bytes go to the server in binary format, so they need no escaping and may
                // contain zeros. They share the test for emptiness below: an empty byte string is
                // bound as NULL too.
                isBinary_[i] = 1;
                [[fallthrough]];
            case sys::Variant::Type::String:
                // The empty string is NULL, also when bound. The server stores no NUL in
                // text: refused rather than cut short.
                if (v.RawText().empty()) {
                    isNull_[i] = 1;
                    break;
                }
                if (!isBinary_[i] && v.RawText().find('\0') != std::string::npos)
                    OraError(1722, "text with a NUL character cannot be stored");
                values_[i] = v.RawText();
                break;
        }
    }

    // The first call executes the statement and holds its whole result; later calls only move
    // through the rows. With two rows the answers are true, true, false. A statement that returns
    // no rows gives false at once, but has been executed.
    bool Step() override {
        if (!result_) {
            Run();
            row_ = -1;
        }
        if (row_ + 1 >= PQntuples(result_.get())) {
            // Parks the position past the last row, so that further calls go on answering false
            // without executing again.
            row_ = PQntuples(result_.get());
            return false;
        }
        ++row_;
        return true;
    }

    // Valid only after Step has returned true, since it reads the current row. The server's type
    // for the column decides first; `info`, the type the engine expects, settles the form of the
    // result and the types not listed here.
    sys::Variant Value(int i, const db::ColumnInfo& info) const override {
        PGresult* r = result_.get();
        if (PQgetisnull(r, row_, i)) return {};
        const char* text = PQgetvalue(r, row_, i);
        const int len = PQgetlength(r, row_, i);
        switch (PQftype(r, i)) {
            case kNumeric:
            case kInt2:
            case kInt4:
            case kInt8:
            case kFloat4:
            case kFloat8:
                return NumberValue(text, info.type);
            case kBool:
                // The server writes a boolean as "t" or "f"; the engine gets 1 or 0.
                return sys::Variant(static_cast<int64_t>(text[0] == 't'));
            case kBytea: {
                size_t n = 0;
                // Results are requested as text, so bytea arrives escaped. libpq allocates the
                // decoded copy, which must go back through PQfreemem, and `n` gives its length
                // because the bytes may include zeros.
                unsigned char* bytes =
                    PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
                if (!bytes) OraError(4030, "out of process memory");
                std::string out(reinterpret_cast<const char*>(bytes), n);
                PQfreemem(bytes);
                return sys::Variant::FromBytes(std::move(out));
            }
            case kDate:
            case kTimestamp:
            case kTimestampTz:
                // A date wanted as text keeps the server's own spelling; otherwise the break leads
                // to the parsing at the end.
                if (info.type == db::DriverType::String || info.type == db::DriverType::Memo)
                    return sys::Variant(std::string(text, static_cast<size_t>(len)));
                break;
            default:
                switch (info.type) {
                    case db::DriverType::DateTime:
                        break;
                    case db::DriverType::Decimal:
                    case db::DriverType::Integer:
                    case db::DriverType::DecimalHigh:
                    case db::DriverType::Float: {
                        double v;
                        // Text in a column expected to be numeric is converted if it reads as a
                        // number and is otherwise handed over as text, not refused.
                        if (sys::TryStrToFloat(text, v)) return NumberValue(text, info.type);
                        return sys::Variant(std::string(text, static_cast<size_t>(len)));
                    }
                    default:
                        return sys::Variant(std::string(text, static_cast<size_t>(len)));
                }
        }
        // Dates and timestamps arrive here, and so does text in a column expected to hold a date.
        // What does not parse is returned as text.
        sys::TDateTime t = 0;
        if (db::ParseDateTime(text, len, t)) return sys::Variant::FromDateTime(t);
        return sys::Variant(std::string(text, static_cast<size_t>(len)));
    }

    // The count comes from the server's command tag. Commands without a count give an empty
    // string, which is reported as 0, as is a statement not yet executed or already reset.
    int64_t Changes() const override {
        const char* tuples = result_ ? PQcmdTuples(result_.get()) : nullptr;
        return tuples && *tuples ? std::atoll(tuples) : 0;
    }

    // Dropping the result makes the next Step execute again. The slots remain but turn NULL, so a
    // value must be bound again to be sent again.
    void Reset() override {
        result_.reset();
        row_ = -1;
        std::fill(isNull_.begin(), isNull_.end(), 1);
    }

  private:
    void Run() {
        db::PgConnection& c = backend_.connection();
        // Must precede this statement's own execution: it uses the same connection and would get
        // in the way once a query is under way.
        backend_.FlushDeallocations();
        const int n = static_cast<int>(values_.size());
        std::vector<const char*> v(values_.size());
        std::vector<int> lengths(values_.size());
        for (size_t i = 0; i < values_.size(); ++i) {
            // libpq takes a null pointer as SQL NULL. The others point into values_, which must
            // not change until the call is over.
            v[i] = isNull_[i] ? nullptr : values_[i].c_str();
            lengths[i] = static_cast<int>(values_[i].size());
        }
        try {
            result_ = c.Check(c.Guarded([&](PGconn* conn) {
                                   // The final 0 asks for results in text format, which Value
                                   // relies on. The lengths count only for binary parameters;
                                   // libpq reads text ones up to their NUL.
                                   return PQsendQueryPrepared(conn, name_.c_str(), n, v.data(),
                                                              lengths.data(), isBinary_.data(), 0);
                               }).release());
        } catch (const sys::EDatabaseError& e) {
            // PostgreSQL has one error for a NULL in a NOT NULL column, whether inserted or
            // updated. Oracle has two, so isUpdate_ chooses between 1407 and 1400; other errors
            // pass through unchanged.
            if (e.ErrorCode() != 1400) throw;
            // Worded as Oracle does, naming the column in the engine's names.
            const db::PgConnection::ErrorPlace& p = c.LastErrorPlace();
            const std::string column = "(\"" + OracleName(p.schema) + "\".\"" +
                                       OracleName(p.table) + "\".\"" + OracleName(p.column) + "\")";
            if (isUpdate_) OraError(1407, "cannot update " + column + " to NULL");
            OraError(1400, "cannot insert NULL into " + column);
        }
    }

    PgBackend& backend_;
    // Shared with the backend and its other statements; see the destructor.
    std::shared_ptr<std::vector<std::string>> unused_;
    std::string name_;
    // Affects only the wording and number of the error for a NULL in a NOT NULL column.
    bool isUpdate_;
    // Parallel to isNull_ and isBinary_: the three are resized together, and index 0 is slot 1. A
    // value may be stale while its isNull_ flag is set.
    std::vector<std::string> values_;
    // Integers rather than booleans because libpq takes the parameter formats as an int array, and
    // isBinary_ is passed to it directly.
    std::vector<int> isNull_, isBinary_;
    // Null means not executed since the last Reset, which is how Step knows that it must run the
    // statement.
    db::PgResult result_{nullptr, &PQclear};
    // -1 before the first row, the number of rows once past the last.
    int row_ = -1;
};

// With an empty user the logon names no role or password and leaves them to the connection, and
// SetUp then announces the user as SYS. Otherwise the engine's user is translated into the server
// role for this database.
PgBackend::PgBackend(const std::string& locatorTarget, const std::string& user,
                     std::string_view password)
    : locatorTarget_(locatorTarget),
      database_(PgDatabaseName(locatorTarget)),
      user_(user),
      unused_(std::make_shared<std::vector<std::string>>()) {
    if (user.empty()) {
        connection_ = std::make_unique<db::PgConnection>(locatorTarget, nullptr, nullptr);
    } else {
        const std::string role = PgRoleName(user, database_);
        // libpq reads the password as a C string: it lives only as long as the logon.
        std::string secret(password);
        try {
            connection_ = std::make_unique<db::PgConnection>(locatorTarget, &role, &secret);
        } catch (...) {
            // The copy is wiped on failure as well as on success. sodium_memzero is used because a
            // compiler may drop a plain memset on memory about to be freed.
            sodium_memzero(secret.data(), secret.size());
            throw;
        }
        sodium_memzero(secret.data(), secret.size());
    }
    SetUp(*connection_);
    // An engine database has its catalogue schema (readable by its users).
    db::PgResult r =
        connection_->Command("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'ora$cat'");
    if (PQntuples(r.get()) == 0)
        OraError(1034, "ORACLE not available (not a database of this engine: " + database_ + ")");
}

PgBackend::~PgBackend() = default;

// The unqualified names in later statements resolve through search_path to the ora schema.
// DateStyle fixes the ISO form of the dates read back as text, and lock_timeout ends a wait for a
// lock after five seconds. The `false` given to set_config makes the value last for the session
// rather than the transaction. LISTEN is what lets CatalogChanged see anything.
void PgBackend::SetUp(db::PgConnection& c) {
    // ora.user names the engine's user for USER; server code that must know who works
    // takes it from the login (ora.session_user_name), which the server vouches for.
    c.Command(std::string("SET search_path = ora; SET lock_timeout = '5s'; "
                          "SET default_transaction_isolation = 'read committed'; "
                          "SET DateStyle = ISO, YMD; SET IntervalStyle = postgres; "
                          "SELECT pg_catalog.set_config('ora.user', ") +
              TextLiteral(user_.empty() ? "SYS" : user_) + ", false); LISTEN " + kChannel);
}

// Copies the settings' present values to the client. PostgreSQL undoes set_config when the
// transaction or savepoint around it is rolled back; RestoreSettings puts them back from this
// copy.
void PgBackend::KeepSettings(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const char* params[] = {name.c_str()};
        db::PgResult r =
            connection_->Params("SELECT pg_catalog.current_setting($1, true)", 1, params);
        // With `true` as its second argument current_setting gives NULL for an unknown setting
        // instead of failing; that is kept as an empty string.
        keptSettings_[name] = PQgetisnull(r.get(), 0, 0) ? "" : PQgetvalue(r.get(), 0, 0);
    }
}

void PgBackend::SetSessionSetting(const std::string& name, const std::string& value) {
    const char* params[] = {name.c_str(), value.c_str()};
    connection_->Params("SELECT pg_catalog.set_config($1, $2, false)", 2, params);
    // Recorded after the server has accepted it, so a failed call leaves the kept value as it was.
    keptSettings_[name] = value;
}

// Sets the kept values again in a single SELECT, to be called after a rollback has undone them. It
// cannot throw, and an error from the server is dropped with the result.
void PgBackend::RestoreSettings() noexcept {
    if (keptSettings_.empty() || connection_->Lost()) return;
    std::string sql = "SELECT";
    for (const auto& [name, value] : keptSettings_)
        sql += std::string(sql.size() > 6 ? "," : "") + " pg_catalog.set_config(" +
               TextLiteral(name) + ", " + TextLiteral(value) + ", false)";
    PQclear(PQexec(connection_->conn(), sql.c_str()));
}

// Naming the role already enabled does nothing, and an empty name disables the present one.
// Changing it is refused inside a transaction.
void PgBackend::UseRole(const std::string& role, std::string_view password) {
    if (role == role_) return;
    if (InTransaction())
        OraError(2074, "cannot SET ROLE with a transaction open: COMMIT or ROLLBACK first");
    if (role.empty()) {
        PgDisableRole(connection_->conn());
        role_.clear();
        return;
    }
    // One role with a password at a time: enabling one replaces the one before, which a
    // refused password leaves as it was.
    PgEnableRole(connection_->conn(), locatorTarget_, database_, user_, role, password);
    // Set once PgEnableRole has returned without throwing, as LoadPrivileges reads the privileges
    // of whatever role_ names.
    role_ = role;
}

// Drops the queued statements in one round trip, as in "DEALLOCATE ora_e3;DEALLOCATE ora_e4;".
// With nothing queued it costs nothing, so Prepare and Run call it each time.
void PgBackend::FlushDeallocations() {
    if (unused_->empty() || connection_->Lost()) return;
    std::string sql;
    for (const std::string& name : *unused_) sql += "DEALLOCATE " + name + ";";
    unused_->clear();
    // Inside a transaction a failure here would abort it: the names are ours and exist.
    PQclear(PQexec(connection_->conn(), sql.c_str()));
}

const SqlDialect& PgBackend::Dialect() const {
    return PostgresDialect();
}

std::unique_ptr<BackendStatement> PgBackend::Prepare(const std::string& sql) {
    FlushDeallocations();
    // The counter gives ora_e1, ora_e2 and so on and does not go back, so a new name cannot clash
    // with one still waiting to be deallocated.
    std::string name = "ora_e" + std::to_string(++statements_);
    connection_->Check(connection_
                           ->Guarded([&](PGconn* c) {
                               // No parameter types are given: the server infers them from the
                               // SQL, which must carry a cast where the context does not settle
                               // the type.
                               return PQsendPrepare(c, name.c_str(), sql.c_str(), 0, nullptr);
                           })
                           .release());
    // Recognised by the exact prefix "UPDATE ", in capitals and at the very start of the SQL.
    return std::make_unique<PgStatement>(*this, std::move(name), sql.rfind("UPDATE ", 0) == 0);
}

void PgBackend::Exec(const std::string& sql) {
    connection_->Command(sql);
}

void PgBackend::Begin() {
    connection_->Command("BEGIN ISOLATION LEVEL READ COMMITTED");
}

void PgBackend::Commit() {
    db::PgResult r = connection_->Command("COMMIT");
    // A transaction the server had already aborted ends in a rollback.
    if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
        OraError(2091, "transaction rolled back");
}

// Does nothing without an open transaction. Being noexcept it can be called from the catch blocks
// below without hiding the error being handled.
void PgBackend::Rollback() noexcept {
    if (!connection_->Lost() && connection_->InTransaction()) {
        PQclear(PQexec(connection_->conn(), "ROLLBACK"));
        RestoreSettings();
    }
}

bool PgBackend::InTransaction() const {
    return connection_->InTransaction();
}

// ROLLBACK TO undoes the work but keeps the savepoint itself, hence the RELEASE after it. Settings
// made since the savepoint are undone too and are put back.
void PgBackend::RollbackToSavepoint(const std::string& name) noexcept {
    if (connection_->Lost()) return;
    const std::string sql = "ROLLBACK TO SAVEPOINT " + name + "; RELEASE SAVEPOINT " + name;
    PQclear(PQexec(connection_->conn(), sql.c_str()));
    RestoreSettings();
}

// Reads what has already arrived, without a round trip. The queue is emptied, so several changes
// give one true and the next call starts afresh. The sender is not checked: the session's own DDL
// counts as a change as well.
bool PgBackend::CatalogChanged() {
    if (connection_->Lost()) return false;
    PGconn* c = connection_->conn();
    PQconsumeInput(c);
    bool changed = false;
    while (PGnotify* n = PQnotifies(c)) {
        changed = true;
        PQfreemem(n);
    }
    return changed;
}

// Costs a round trip, unlike CatalogChanged. PostgreSQL holds notifications back while the session
// is inside a transaction, so they show up once it has ended.
bool PgBackend::CatalogChangedNow() {
    // The server sends the notifications of transactions that committed before this
    // command ended ahead of its result.
    connection_->Command("SELECT 1");
    return CatalogChanged();
}

PgBackend::Catalog PgBackend::LoadCatalog() {
    Catalog out;
    // These two have no schema that the query below would return, so they are added by hand.
    out.users = {"SYS", "PUBLIC"};
    // A schema stands for a user. The backslash makes the underscore literal; unescaped it would
    // match any character, and a schema such as "pgx" would be left out.
    db::PgResult owners = connection_->Command(
        "SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname NOT LIKE 'pg\\_%' AND "
        "nspname NOT IN ('information_schema', 'public', 'ora', 'ora$cat')");
    for (int i = 0; i < PQntuples(owners.get()); ++i)
        out.users.insert(OracleName(PQgetvalue(owners.get(), i, 0)));
    db::PgResult seqs = connection_->Command(
        "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
        "ON n.oid = c.relnamespace WHERE c.relkind = 'S' AND n.nspname NOT LIKE 'pg\\_%'");
    // Keyed as OWNER.NAME in the engine's spelling.
    for (int i = 0; i < PQntuples(seqs.get()); ++i)
        out.sequences.insert(OracleName(PQgetvalue(seqs.get(), i, 0)) + "." +
                             OracleName(PQgetvalue(seqs.get(), i, 1)));
    // The offset is a scalar subquery, so a missing setting gives NULL and the row with the
    // server's time still comes back.
    db::PgResult clock = connection_->Command(
        "SELECT (SELECT value FROM \"ora$cat\".settings WHERE key = 'clock_offset'), "
        "to_char(localtimestamp(3), 'YYYY-MM-DD HH24:MI:SS.MS')");
    // Read right after the reply, to keep the two clocks' readings close together.
    const sys::TDateTime now = sys::Now();
    if (PQntuples(clock.get()) == 1) {
        if (!PQgetisnull(clock.get(), 0, 0))
            out.clockOffset = std::atoll(PQgetvalue(clock.get(), 0, 0));
        sys::TDateTime server = 0;
        const char* t = PQgetvalue(clock.get(), 0, 1);
        if (db::ParseDateTime(t, static_cast<int>(std::strlen(t)), server))
            out.clockSkew = server - now;
    }
    return out;
}

// Appends the columns of t.owner and t.name to `t`, which should come in without columns. False
// means that none were found, which callers take as a table that does not exist. Views are
// accepted as well.
bool PgBackend::LoadTable(TableMeta& t) {
    const std::string schema = PgName(t.owner), table = PgName(t.name);
    // The pointers refer to the two strings above, which must outlive the query.
    const char* params[] = {schema.c_str(), table.c_str()};
    db::PgResult r = connection_->Params(
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, "
        "pg_catalog.col_description(a.attrelid, a.attnum), "
        "pg_catalog.pg_get_expr(d.adbin, d.adrelid), x.pseudo "
        "FROM pg_catalog.pg_attribute a "
        "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "LEFT JOIN \"ora$cat\".defaults x ON x.nspname = n.nspname AND x.relname = c.relname "
        "AND x.attname = a.attname "
        "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p', 'v') "
        "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        2, params);
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        ColumnMeta c;
        c.name = OracleName(PQgetvalue(r.get(), i, 0));
        // The column's comment holds the Oracle declaration that Ddl wrote there. Without a
        // comment the declaration is derived from the server's type.
        ParseDeclaredType(PQgetisnull(r.get(), i, 3) ? DeclarationOf(PQgetvalue(r.get(), i, 1))
                                                     : std::string(PQgetvalue(r.get(), i, 3)),
                          c);
        c.notNull = PQgetvalue(r.get(), i, 2)[0] == 't';
        if (!PQgetisnull(r.get(), i, 4)) c.defaultSql = PQgetvalue(r.get(), i, 4);
        // A pseudo default is kept in the engine's own table, written by CREATE TABLE, apart from
        // the server's default expression read above.
        if (!PQgetisnull(r.get(), i, 5)) c.defaultPseudo = PQgetvalue(r.get(), i, 5);
        t.columns.push_back(std::move(c));
    }
    return !t.columns.empty();
}

// The logged-on user's own privileges, whatever role is enabled.
PgPrivileges PgBackend::UserPrivileges() {
    return PgLoadPrivileges(connection_->conn(), database_, user_);
}

// An enabled role's privileges take the place of the user's; they are not added to them.
PgPrivileges PgBackend::LoadPrivileges() {
    return PgLoadPrivileges(connection_->conn(), database_, role_.empty() ? user_ : role_);
}

// Stores the offset and announces it on the catalogue channel, because LoadCatalog is where
// sessions read it. NOTIFY takes effect at COMMIT, so nobody is told of a value that was rolled
// back.
void PgBackend::SetClockOffset(int64_t seconds) {
    const std::string value = std::to_string(seconds);
    const char* params[] = {value.c_str()};
    connection_->Command("BEGIN");
    try {
        connection_->Params(
            "INSERT INTO \"ora$cat\".settings(key, value) VALUES ('clock_offset', $1) "
            "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            1, params);
        connection_->Command(std::string("NOTIFY ") + kChannel);
        connection_->Command("COMMIT");
    } catch (...) {
        Rollback();
        throw;
    }
}

// Each case makes its checks, raising Oracle's errors, and builds the SQL; RunAsOwner at the end
// executes it. A failed check therefore throws before InOwnTransaction commits the transaction
// that was open.
void PgBackend::Ddl(const Statement& st, const std::string& schema,
                    const std::set<std::string>& users) {
    db::PgConnection& c = *connection_;
    // Whether `owner` has a relation (table, view, index, sequence) named `name`.
    auto exists = [&](const std::string& owner, const std::string& name, const char* kinds) {
        // Named variables, because params points into them. `kinds` is a list of quoted relkind
        // letters pasted into the SQL, such as "'r', 'p'".
        const std::string s = PgName(owner), n = PgName(name);
        const char* params[] = {s.c_str(), n.c_str()};
        db::PgResult r = c.Params(
            std::string("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                        "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2 AND "
                        "c.relkind IN (") +
                kinds + ")",
            2, params);
        return PQntuples(r.get()) > 0;
    };
    // SYS and PUBLIC are among the known users, but LoadCatalog adds them without a schema, so
    // nothing can be created there.
    auto checkOwner = [&](const std::string& owner) {
        if (!users.count(owner) || owner == "SYS" || owner == "PUBLIC")
            OraError(1918, "user '" + owner + "' does not exist");
    };
    auto existingTable = [&](const std::string& owner, const std::string& name) {
        TableMeta t;
        t.owner = owner;
        t.name = name;
        if (!LoadTable(t)) OraError(942, "table or view does not exist");
        return t;
    };
    auto table = [&](const std::string& owner, const std::string& name) {
        return Ident(owner) + "." + Ident(name);
    };
    std::string sql;
    switch (st.kind) {
        case Statement::CreateTable: {
            auto [owner, name] = OwnerAndName(st.table, schema);
            checkOwner(owner);
            // Tables, views, sequences and indexes share one set of names within a PostgreSQL
            // schema, so all of them are checked.
            if (exists(owner, name, "'r', 'p', 'v', 'S', 'i'"))
                OraError(955, "name is already used by an existing object");
            const TableDefinition def = DefineTable(st);
            std::string body, comments, defaults;
            const std::string target = table(owner, name);
            for (auto& col : def.columns) {
                // An empty text default is NULL, as every empty text.
                const bool noDefault = col.defaultSql.empty() || col.defaultSql == "''";
                body += (body.empty() ? "" : ", ") + Ident(col.meta.name) + " " + PgType(col.meta) +
                        (col.notNull ? " NOT NULL" : "") +
                        (noDefault ? "" : " DEFAULT " + col.defaultSql);
                // Records the Oracle declaration, which the server's type may not preserve, for
                // LoadTable to read back.
                comments += "COMMENT ON COLUMN " + target + "." + Ident(col.meta.name) + " IS " +
                            TextLiteral(DeclaredType(col.meta)) + ";";
            }
            for (auto& k : def.constraints) {
                std::string cols;
                for (auto& col : k.columns) cols += (cols.empty() ? "" : ", ") + Ident(col);
                std::string cname = k.name;
                if (cname.empty()) {
                    // Unnamed constraints are numbered from a sequence: 42 gives SYS_C0000042.
                    // Sequence values are not returned on rollback, so a failed CREATE TABLE
                    // leaves a gap.
                    db::PgResult r = c.Command("SELECT nextval('\"ora$cat\".constraint_no')");
                    char buf[32];
                    snprintf(buf, sizeof buf, "SYS_C%07lld", std::atoll(PQgetvalue(r.get(), 0, 0)));
                    cname = buf;
                }
                // The constraint's name also becomes that of its index in the table's schema. The
                // owner prefix, as in APP.PK_ITEMS, gives it the same form as the names CREATE
                // INDEX makes. Kinds other than PRIMARY are written as UNIQUE.
                body += ", CONSTRAINT " + QuoteIdentifier(owner + "." + cname) +
                        (k.kind == "PRIMARY" ? " PRIMARY KEY (" : " UNIQUE (") + cols + ")";
            }
            for (auto& [col, pseudo] : def.pseudoDefaults)
                defaults +=
                    "INSERT INTO \"ora$cat\".defaults(nspname, relname, attname, pseudo) "
                    "VALUES (" +
                    TextLiteral(PgName(owner)) + ", " + TextLiteral(PgName(name)) + ", " +
                    TextLiteral(PgName(col)) + ", " + TextLiteral(pseudo) + ");";
            // Table, column comments and pseudo defaults go in one command and one transaction, so
            // the table cannot appear without them.
            sql = "CREATE TABLE " + target + " (" + body + ");" + comments + defaults;
            break;
        }
        case Statement::AlterTableAdd: {
            auto [owner, name] = OwnerAndName(st.table, schema);
            const TableMeta t = existingTable(owner, name);
            for (auto& cd : st.columnDefs) {
                if (t.Find(cd.name)) OraError(1430, "column being added already exists in table");
                const ColumnMeta m = ColumnOf(cd);
                // An empty text default is NULL, as every empty text.
                const std::string constant = AddedColumnDefault(cd);
                const std::string def =
                    constant.empty() || constant == "''" ? "" : " DEFAULT " + constant;
                // One ALTER TABLE and one comment for each column, joined into a single command,
                // so a failure undoes the columns before it too.
                sql += "ALTER TABLE " + table(owner, name) + " ADD COLUMN " + Ident(cd.name) + " " +
                       PgType(m) + def + "; COMMENT ON COLUMN " + table(owner, name) + "." +
                       Ident(cd.name) + " IS " + TextLiteral(DeclaredType(m)) + ";";
            }
            break;
        }
        case Statement::DropTable: {
            auto [owner, name] = OwnerAndName(st.table, schema);
            // Only ordinary and partitioned tables count here; a view of that name gives the same
            // error as a missing table.
            if (!exists(owner, name, "'r', 'p'")) OraError(942, "table or view does not exist");
            sql =
                "DROP TABLE " + table(owner, name) +
                "; DELETE FROM \"ora$cat\".defaults WHERE nspname = " + TextLiteral(PgName(owner)) +
                " AND relname = " + TextLiteral(PgName(name));
            break;
        }
        case Statement::CreateIndex: {
            auto [towner, tname] = OwnerAndName(st.table, schema);
            const TableMeta t = existingTable(towner, tname);
            const auto [iowner, iname] = IndexOwnerAndName(st.objectName, towner);
            // The index lives in its table's schema, named as the constraints are.
            if (exists(towner, iowner + "." + iname, "'i'"))
                OraError(955, "name is already used by an existing object");
            std::string cols;
            for (auto& col : st.columns) {
                // Checked here so that the error is Oracle's 904 and names the column as the
                // engine does.
                if (!t.Find(col)) OraError(904, "\"" + col + "\": invalid identifier");
                cols += (cols.empty() ? "" : ", ") + Ident(col);
            }
            sql = std::string("CREATE ") + (st.unique ? "UNIQUE " : "") + "INDEX " +
                  QuoteIdentifier(iowner + "." + iname) + " ON " + table(towner, tname) + " (" +
                  cols + ")";
            break;
        }
        case Statement::DropIndex: {
            const auto [iowner, iname] = IndexOwnerAndName(st.objectName, schema);
            const std::string full = iowner + "." + iname;
            const char* params[] = {full.c_str()};
            // The statement does not name the table, whose schema holds the index, so the index is
            // looked up by its full name in all schemas.
            db::PgResult r = c.Params(
                "SELECT n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                "n.oid = c.relnamespace WHERE c.relname = $1 AND c.relkind = 'i'",
                1, params);
            if (PQntuples(r.get()) == 0) OraError(1418, "specified index does not exist");
            // The schema comes from the server in the server's spelling, so it is quoted without
            // passing through PgName again.
            sql = "DROP INDEX " + QuoteIdentifier(PQgetvalue(r.get(), 0, 0)) + "." +
                  QuoteIdentifier(full);
            break;
        }
        case Statement::CreateSequence: {
            auto [owner, name] = OwnerAndName(st.table, schema);
            checkOwner(owner);
            if (exists(owner, name, "'r', 'p', 'v', 'S', 'i'"))
                OraError(955, "name is already used by an existing object");
            // PostgreSQL's smallest cache is 1, so a sequence with a cache size of 0 gets CACHE 1.
            sql = "CREATE SEQUENCE " + table(owner, name) + " START WITH " +
                  std::to_string(st.startWith) + " INCREMENT BY " + std::to_string(st.incrementBy) +
                  " CACHE " + std::to_string(std::max<int64_t>(1, st.cacheSize));
            break;
        }
        case Statement::DropSequence: {
            auto [owner, name] = OwnerAndName(st.table, schema);
            if (!exists(owner, name, "'S'")) OraError(2289, "sequence does not exist");
            sql = "DROP SEQUENCE " + table(owner, name);
            break;
        }
        default:
            OraError(439, "feature not enabled: this statement on a PostgreSQL server");
    }
    RunAsOwner(sql);
}

// SET LOCAL lasts until the transaction ends, so the session is back to its own role after either
// COMMIT or ROLLBACK.
void PgBackend::RunAsOwner(const std::string& sql) {
    InOwnTransaction([&] {
        // Objects belong to the owner role, so that the default privileges apply to them.
        connection_->Command("SET LOCAL ROLE " + QuoteIdentifier(PgOwnerRole(database_)));
        connection_->Command(sql);
    });
}

// Unlike RunAsOwner, this works under the session's current role. `change` must throw to have its
// work undone and must leave the transaction open, as the COMMIT follows here.
void PgBackend::Security(const std::function<void(PGconn*)>& change) {
    InOwnTransaction([&] { change(connection_->conn()); });
}

void PgBackend::InOwnTransaction(const std::function<void()>& body) {
    // DDL ends the open transaction, as in Oracle, and commits on its own.
    if (InTransaction()) Commit();
    connection_->Command("BEGIN");
    try {
        body();
        // Sent inside the transaction, so other sessions hear of the change only once it is
        // committed and visible to them.
        connection_->Command(std::string("NOTIFY ") + kChannel);
        connection_->Command("COMMIT");
    } catch (...) {
        Rollback();
        throw;
    }
}

// Creates the database if the server lacks it, then installs the engine's schema in it. An
// existing database without that schema is accepted and set up; one that has it is refused with
// 1501.
void PgCreateDatabase(const std::string& locatorTarget) {
    const std::string database = PgDatabaseName(locatorTarget);
    {
        // Connects to the "postgres" database, since the target may not exist yet. The block
        // closes this connection before the next one opens.
        db::PgConnection admin(locatorTarget, nullptr, nullptr, "postgres");
        const char* params[] = {database.c_str()};
        db::PgResult r =
            admin.Params("SELECT 1 FROM pg_catalog.pg_database WHERE datname = $1", 1, params);
        // PostgreSQL does not allow CREATE DATABASE inside a transaction, so it stays outside the
        // one begun below and is not undone if the setup fails.
        if (PQntuples(r.get()) == 0) admin.Command("CREATE DATABASE " + QuoteIdentifier(database));
    }
    db::PgConnection db(locatorTarget, nullptr, nullptr);
    {
        db::PgResult r =
            db.Command("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'ora$cat'");
        if (PQntuples(r.get()) > 0)
            OraError(1501, "CREATE DATABASE failed: database exists: " + database);
    }
    // The whole setup is one transaction: after a failure there is no ora$cat schema, so the test
    // above lets the call be repeated.
    db.Command("BEGIN");
    try {
        PgSetUpDatabase(db.conn(), database);
        // What the owner creates is the owner's.
        db.Command("SET LOCAL ROLE " + QuoteIdentifier(PgOwnerRole(database)));
        db.Command(PgFunctionsSql());
        // The sequence numbers the unnamed constraints in Ddl. Ordinary users need to read both
        // tables, as LoadCatalog and LoadTable query them under the user's own logon.
        db.Command(
            "CREATE TABLE \"ora$cat\".settings(key text PRIMARY KEY, value text);"
            "CREATE TABLE \"ora$cat\".defaults(nspname name, relname name, attname name, "
            "pseudo text NOT NULL, PRIMARY KEY (nspname, relname, attname));"
            "CREATE SEQUENCE \"ora$cat\".constraint_no;"
            "INSERT INTO \"ora$cat\".settings(key, value) VALUES ('clock_offset', '0');"
            "GRANT SELECT ON \"ora$cat\".settings, \"ora$cat\".defaults TO PUBLIC;");
        db.Command("COMMIT");
    } catch (...) {
        if (!db.Lost()) PQclear(PQexec(db.conn(), "ROLLBACK"));
        throw;
    }
}

// Builds a call such as SELECT f($1::text, $2::numeric). The casts give the untyped parameters the
// types by which the server finds the function. Procedures are called by SELECT as well, and their
// result is ignored.
sys::Variant PgBackend::CallRoutine(const RoutineDef& def, const std::string& full,
                                    const std::vector<sys::Variant>& args) {
    std::string sql = "SELECT " + PgRoutineName(full) + "(";
    for (size_t i = 0; i < args.size(); ++i)
        sql += (i ? ", $" : "$") + std::to_string(i + 1) +
               (ServerParamIsText(def, i) ? "::text" : "::numeric");
    sql += ")";
    // Runs within the calling statement: a failure undoes it with that statement.
    std::unique_ptr<BackendStatement> st = Prepare(sql);
    for (size_t i = 0; i < args.size(); ++i) st->Bind(static_cast<int>(i + 1), args[i]);
    sys::Variant result;
    // Step must stay first in the condition: it is what executes the call, for procedures too.
    if (st->Step() && def.isFunction) {
        db::ColumnInfo info;
        info.type = def.resultType;
        result = st->Value(0, info);
    }
    st->Reset();
    // The routine may have changed these settings on the server; copying them now lets a later
    // rollback restore them.
    if (!def.serverState.empty()) KeepSettings(def.serverState);
    return result;
}

}  // namespace oracle
