/*
 * Runs SQL with named parameters on a PostgreSQL server through libpq and reports server errors
 * under Oracle codes. A PgDriver opens a PgSession, which owns the connection and a pool of
 * server-side prepared statements keyed by SQL text. A PgStatement borrows one pool entry for its
 * lifetime: Bind stores values, Execute sends them through PgSession::Run, and Step and
 * ColumnValue read the result, decoding each column as settled when the statement was described.
 * Statements keep references into their session, so they must be destroyed before it. PgError
 * turns an SQLSTATE into the error callers see.
 */
#include "platform/db/pg_driver.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/base/text.h"
#include "platform/db/datetime_text.h"
#include "platform/db/locator.h"
#include "platform/db/pg_connection.h"

namespace db {
namespace {

using namespace pg_type;

using Result = PgResult;

// libpq returns null for a field the server did not send; an empty string stands in for it, so
// callers can compare without a null check.
std::string Field(const PGresult* r, int code) {
    const char* v = PQresultErrorField(r, code);
    return v ? v : "";
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// "ORA-01017: text" with code 1017.
sys::EDatabaseError OraError(int code, const std::string& text) {
    // Sixteen bytes hold "ORA-", up to nine digits, ": " and the terminator. Five digits is a
    // minimum width: code 1 gives "ORA-00001: " and 12899 gives "ORA-12899: ".
    char number[16];
    std::snprintf(number, sizeof number, "ORA-%05d: ", code);
    return sys::EDatabaseError(code, number + text);
}

[[noreturn]] void Ora(int code, const std::string& text) {
    throw OraError(code, text);
}

// Rewrites `:name` parameters to `$n`, skipping literals, quoted identifiers, comments,
// dollar-quoted text and `::` casts. `names` receives each name once, in order of first
// appearance; a name used twice (in any letter case) becomes the same `$n`.
std::string RewriteParams(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    out.reserve(sql.size() + 8);
    const size_t n = sql.size();
    // Bytes from 0x80 up count as identifier characters, which keeps UTF-8 names in one piece. The
    // cast matters because std::isalnum is undefined for a negative char.
    auto identChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        // The branches below move end past one token or character; unless that was a parameter,
        // the text from i to end is copied unchanged at the bottom of the loop. So "id = :ID or
        // ref = :id" becomes "id = $1 or ref = $1", with names holding just "ID".
        size_t end = i + 1;
        if (c == '\'' || c == '"') {
            // 'text' ('' inside), E'...' with backslash escapes, "identifier" ("" inside).
            const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 (i < 2 || !identChar(sql[i - 2]));
            while (end < n) {
                // In an E string a backslash takes the next character with it, so the inner quote
                // of E'it\'s :x' does not end the literal. A backslash as the very last character
                // puts end one past n; append clamps that and the outer loop stops.
                if (escapes && sql[end] == '\\') {
                    end += 2;
                    continue;
                }
                if (sql[end] == c) {
                    // A doubled quote is one quote inside the text. Treating it as the end would
                    // start a second literal there, and after an E prefix that second one would be
                    // scanned without its backslash escapes.
                    if (end + 1 < n && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // The newline is left for the next round; a comment without one runs to the end of the
            // text.
            end = sql.find('\n', i);
            end = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int depth = 1;  // block comments nest
            end = i + 2;
            while (end < n && depth > 0) {
                if (sql.compare(end, 2, "/*") == 0) {
                    ++depth;
                    end += 2;
                } else if (sql.compare(end, 2, "*/") == 0) {
                    --depth;
                    end += 2;
                } else {
                    ++end;
                }
            }
        } else if (c == '$' && (i == 0 || !identChar(sql[i - 1]))) {
            // $tag$ ... $tag$ (a $1 placeholder written in the text stays as it is)
            size_t t = i + 1;
            // Collects the tag between the dollars, which may be empty: for "$fn$" t stops on the
            // second dollar, for "$$" it stops at once. In "$1" no dollar follows, so just this
            // one character is copied and the digit is taken in the next round.
            while (t < n && (std::isalnum(static_cast<unsigned char>(sql[t])) || sql[t] == '_'))
                ++t;
            if (t < n && sql[t] == '$' && !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
                const std::string tag = sql.substr(i, t - i + 1);
                // The search starts behind the opening tag, which would otherwise match itself.
                const size_t close = sql.find(tag, t + 1);
                end = close == std::string::npos ? n : close + tag.size();
            }
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            // Both colons are consumed together, so in "x::date" the second one is not taken for
            // the start of a parameter called date.
            end = i + 2;
        } else if (c == ':' && i + 1 < n &&
                   (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
            end = i + 1;
            while (end < n && identChar(sql[end]) && sql[end] != '$') ++end;
            const std::string name = sql.substr(i + 1, end - i - 1);
            size_t k = 0;
            while (k < names.size() && !sys::SameText(names[k], name)) ++k;
            // k is the position of the name, found or just appended, and placeholders count from
            // 1: the second distinct name has k = 1 and is written "$2". PgStatement fills its
            // value arrays by the same positions.
            if (k == names.size()) names.push_back(name);
            out += '$' + std::to_string(k + 1);
            i = end;
            continue;
        } else if (identChar(c)) {
            while (end < n && identChar(sql[end])) ++end;
        }
        // Words arrive here as whole runs, so the dollars inside one such as "tab$x$" are not
        // tested as a quote tag.
        out.append(sql, i, end - i);
        i = end;
    }
    return out;
}

// How a column's text is read back.
enum class Reading { Integer, Number, Float, Text, Bytes, DateTime, Boolean };

// Pairs what callers see of a column with how its text is decoded. The driver type alone does not
// settle the decoding: boolean and integer columns are both DriverType::Integer, but one arrives
// as "t" or "f" and the other as digits.
struct ColumnSpec {
    ColumnInfo info;
    Reading reading = Reading::Text;
};

// typmod is the server's type modifier, -1 when the declaration gave none. A type that is not
// listed is described as a String and read as plain text.
ColumnSpec DescribeType(Oid type, int typmod) {
    ColumnSpec c;
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
            c.info.type = DriverType::Integer;
            c.reading = Reading::Integer;
            break;
        case kBool:
            c.info.type = DriverType::Integer;
            c.reading = Reading::Boolean;
            break;
        case kFloat4:
        case kFloat8:
            c.info.type = DriverType::Float;
            c.reading = Reading::Float;
            break;
        case kNumeric:
            c.reading = Reading::Number;
            c.info.type = DriverType::DecimalHigh;
            // The modifier holds precision in the upper 16 bits and scale in the lower, plus 4.
            // numeric(10,2) arrives as 655366: less 4 and shifted right by 16 it gives 10, and its
            // low half gives 2. Without a modifier the column stays DecimalHigh, with precision
            // and scale at their defaults.
            if (typmod >= 4) {
                c.info.precision = ((typmod - 4) >> 16) & 0xffff;
                c.info.scale = (typmod - 4) & 0xffff;
                if (c.info.scale == 0) c.info.type = DriverType::Decimal;
            }
            break;
        case kVarchar:
        case kBpchar:
            c.info.type = DriverType::String;
            // The length is stored plus 4 as well: varchar(20) has modifier 24 and gets size 20.
            // Size 0 means that no length was declared.
            c.info.size = typmod >= 4 ? typmod - 4 : 0;
            break;
        case kText:
            c.info.type = DriverType::Memo;
            break;
        case kBytea:
            c.info.type = DriverType::Blob;
            c.reading = Reading::Bytes;
            break;
        case kDate:
        case kTimestamp:
        case kTimestampTz:
            c.info.type = DriverType::DateTime;
            c.reading = Reading::DateTime;
            break;
        default:
            c.info.type = DriverType::String;
            break;
    }
    return c;
}

// A statement prepared on the server, kept by the session for reuse by later statements of
// the same text (a dataset reopening, a row written again) once its user is done with it.
struct Prepared {
    std::string sql;   // as the caller wrote it
    std::string name;  // of the server's prepared statement
    // Names in placeholder order: params[0] belongs to $1.
    std::vector<std::string> params;
    // Empty when the statement yields no rows, which Execute uses to decide whether a row count is
    // reported.
    std::vector<ColumnSpec> columns;
    // An entry serves one PgStatement at a time, because preparing it again rewrites its name,
    // params and columns under whoever is reading them.
    bool inUse = false;
    // The session's use counter at the last release; a larger value is more recent, which orders
    // idle entries without a clock.
    uint64_t lastUse = 0;
};

class PgSession;

// One user of a pooled server statement. Execute leaves the whole result in result_ and Step just
// moves row_ over it. Bound values survive Reset and Execute, so the statement can run again after
// changing some of them.
class PgStatement final : public Statement {
  public:
    PgStatement(PgSession& session, const std::string& sql);
    ~PgStatement() override;

    const std::vector<std::string>& ParamNames() const override { return prepared_.params; }
    void Bind(const std::string& name, const sys::Variant& value) override;
    void Execute() override;
    bool Step() override {
        // row_ starts at -1, so on a result of two rows Step moves to 0, then 1, then parks row_
        // at 2 and returns false. ColumnValue refuses that position, and further calls keep
        // returning false.
        if (!result_ || row_ + 1 >= PQntuples(result_.get())) {
            row_ = result_ ? PQntuples(result_.get()) : 0;
            return false;
        }
        ++row_;
        return true;
    }
    int ColumnCount() const override { return static_cast<int>(prepared_.columns.size()); }
    // The reference points into the pool entry. Execute may prepare the statement again and
    // rebuild the columns, so do not hold it across a run.
    const ColumnInfo& Column(int i) const override {
        return prepared_.columns.at(static_cast<size_t>(i)).info;
    }
    sys::Variant ColumnValue(int i) const override;
    int64_t RowsAffected() const override { return affected_; }
    // Frees the rows but leaves the bound values and affected_ as they are.
    void Reset() override {
        result_.reset();
        row_ = -1;
    }

  private:
    PgSession& session_;
    Prepared& prepared_;  // the session's, in use by this statement until it is destroyed
    std::vector<std::string> values_;
    // Indexed like values_. isBinary_ goes to libpq as its array of parameter formats, 0 for text
    // and 1 for binary, hence int elements.
    std::vector<int> isNull_, isBinary_, isBound_;
    Result result_{nullptr, &PQclear};
    int row_ = -1;
    int64_t affected_ = 0;
};

class PgSession final : public Session {
  public:
    explicit PgSession(const ConnectParams& params) {
        static const std::string kNone;
        auto get = [&](const char* key) -> const std::string* {
            // Keys match in any letter case and the first match wins. A missing key gives null,
            // which stays distinct from an empty value.
            for (auto& [k, v] : params)
                if (sys::SameText(k, key)) return &v;
            return nullptr;
        };
        const std::string* database = get("Database");
        const Locator locator = ParseLocator(database ? *database : kNone);
        if (locator.kind != LocatorKind::PostgreSQL)
            Ora(12154,
                "TNS:could not resolve the connect identifier specified (not a "
                "PostgreSQL server)");
        const std::string* user = get("User_Name");
        // The password is only pointed to, never copied.
        connection_ = std::make_unique<PgConnection>(locator.target, user, get("Password"));
        conn_ = connection_->conn();
        // Fixes date output to the form 2001-02-03 04:05:06 whatever default the server is
        // configured with. ColumnValue depends on it when it looks for the zone offset from
        // character 19 on.
        Command("SET DateStyle = ISO, YMD");
    }

    std::unique_ptr<Statement> Prepare(const std::string& sql) override {
        return std::make_unique<PgStatement>(*this, sql);
    }
    void StartTransaction() override { Command("BEGIN"); }
    void Commit() override {
        Result r = Command("COMMIT");
        // A transaction the server had already aborted ends in a rollback.
        if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
            Ora(2091, "transaction rolled back");
    }
    void Rollback() override {
        // With the connection lost there is nobody to send the command to, and the call returns
        // normally: the server rolls back the transaction of a lost connection by itself.
        if (!connection_->Lost()) Command("ROLLBACK");
    }
    bool InTransaction() const override { return connection_->InTransaction(); }

    PGconn* conn() { return connection_->conn(); }

    // A prepared statement of `sql` for one statement object: an idle one of the same text,
    // or a new one prepared and described on the server.
    Prepared& Acquire(const std::string& sql) {
        // Several entries may share one text, one for each statement object that used it at the
        // same time, hence a multimap.
        auto [first, last] = prepared_.equal_range(sql);
        for (auto it = first; it != last; ++it)
            if (!it->second->inUse) {
                it->second->inUse = true;
                return *it->second;
            }
        auto p = std::make_unique<Prepared>();
        p->sql = sql;
        // Runs before the entry joins the pool, so a text the server rejects leaves no entry
        // behind.
        PrepareOnServer(*p);
        p->inUse = true;
        // The map holds pointers, so the reference handed out stays valid while the map grows. It
        // ends when Release erases the entry, and Release erases idle entries only.
        return *prepared_.emplace(sql, std::move(p))->second;
    }

    // The statement object using `p` is done with it. At most kIdle prepared statements
    // are kept idle; beyond, the least recently used one is dropped on the server.
    void Release(Prepared& p) {
        p.inUse = false;
        // p gets the highest number so far, so it is not the one dropped below while other entries
        // are idle.
        p.lastUse = ++uses_;
        size_t idle = 0;
        auto oldest = prepared_.end();
        for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
            if (it->second->inUse) continue;
            ++idle;
            if (oldest == prepared_.end() || it->second->lastUse < oldest->second->lastUse)
                oldest = it;
        }
        // p is already counted here: the 65th idle entry exceeds kIdle and makes room by dropping
        // one. Entries in use do not count towards the limit.
        if (idle <= kIdle) return;
        // The result is discarded unchecked: Release is called from PgStatement's destructor,
        // where a thrown error would end the program. On a lost connection the prepared statements
        // have gone with the server's session.
        if (!connection_->Lost())
            PQclear(PQexec(conn_, ("DEALLOCATE " + oldest->second->name).c_str()));
        prepared_.erase(oldest);
    }

    // Prepares and describes `p.sql` on the server under a new name (also again, when a
    // table's change altered the columns the statement yields).
    void PrepareOnServer(Prepared& p) {
        // Both lists are appended to below, so they start empty. The same text yields the same
        // names in the same order again, so values that a PgStatement has already bound keep their
        // positions.
        p.params.clear();
        p.columns.clear();
        const std::string text = RewriteParams(p.sql, p.params);
        // The counter does not repeat within the session, so the new name cannot clash with one
        // still prepared on the server.
        const std::string name = "ora_s" + std::to_string(++statements_);
        // No parameter types are passed, which lets the server infer the type of each $n from
        // where it stands.
        connection_->Check(connection_
                               ->Guarded([&](PGconn* c) {
                                   return PQsendPrepare(c, name.c_str(), text.c_str(), 0, nullptr);
                               })
                               .release());
        // On a repeat the former server statement is dropped once its successor exists; a first
        // preparation has no name yet.
        if (!p.name.empty()) PQclear(PQexec(conn_, ("DEALLOCATE " + p.name).c_str()));
        p.name = name;
        // Describing returns the column metadata without running the statement. One that yields no
        // rows has no fields, and columns stays empty.
        Result d = connection_->Check(PQdescribePrepared(conn(), p.name.c_str()));
        std::string tables, attnums;  // array literals of the columns read from tables
        for (int i = 0, nf = PQnfields(d.get()); i < nf; ++i) {
            ColumnSpec c = DescribeType(PQftype(d.get(), i), PQfmod(d.get(), i));
            c.info.name = PQfname(d.get(), i);
            p.columns.push_back(std::move(c));
            const Oid table = PQftable(d.get(), i);
            // An expression has no table behind it, so its base table and column stay unset.
            if (table == InvalidOid) continue;
            // The first two columns of table 16385 build "{16385,16385" here and "{1,2" in
            // attnums; the closing braces are added in the call below.
            tables += (tables.empty() ? "{" : ",") + std::to_string(table);
            attnums += (attnums.empty() ? "{" : ",") + std::to_string(PQftablecol(d.get(), i));
        }
        if (!tables.empty()) DescribeBases(p.columns, d.get(), tables + "}", attnums + "}");
    }

    // Runs a command without parameters; raises its error.
    Result Command(const char* sql) { return connection_->Command(sql); }

    // Runs prepared statement `p` with text values (bytes for `isBinary`). Inside a
    // transaction the statement runs under a savepoint, so that its failure undoes it alone
    // and the transaction stays usable. When a table's change altered the columns the
    // statement yields, it is prepared again and run once more.
    Result Run(Prepared& p, const std::vector<std::string>& values, const std::vector<int>& isNull,
               const std::vector<int>& isBinary) {
        const int n = static_cast<int>(values.size());
        std::vector<const char*> v(values.size());
        std::vector<int> lengths(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // The pointers reach into the caller's strings, so those must stay unchanged until
            // both runs are over. A null pointer is how libpq is told of SQL NULL. Lengths count
            // for binary parameters, whose bytes may include NUL.
            v[i] = isNull[i] ? nullptr : values[i].c_str();
            lengths[i] = static_cast<int>(values[i].size());
        }
        // The name is read from p at each call, so the second run uses the one PrepareOnServer has
        // just given it.
        auto once = [&] {
            return connection_->Guarded([&](PGconn* c) {
                return PQsendQueryPrepared(c, p.name.c_str(), n, v.data(), lengths.data(),
                                           isBinary.data(), 0);
            });
        };
        Result r = once();
        // SQLSTATE 0A000 covers every unsupported feature, so the message is tested as well. The
        // retry happens once; any other failure, or a second one, goes to Check.
        if (PgConnection::Failed(r.get()) && PQstatus(conn_) == CONNECTION_OK &&
            Field(r.get(), PG_DIAG_SQLSTATE) == "0A000" &&
            Contains(Field(r.get(), PG_DIAG_MESSAGE_PRIMARY), "must not change result type")) {
            PrepareOnServer(p);
            r = once();
        }
        return connection_->Check(r.release());
    }

  private:
    // Base table ("schema.table"), column and NOT NULL flag of the columns of `d` that are
    // read from tables, in one catalogue query (read as the statement is prepared, so a
    // table's later change is seen by the next preparation).
    void DescribeBases(std::vector<ColumnSpec>& columns, const PGresult* d,
                       const std::string& tables, const std::string& attnums) {
        // Both lists travel as text and become arrays through the casts in the query; unnest then
        // pairs them by position.
        const char* params[] = {tables.c_str(), attnums.c_str()};
        Result r = connection_->Check(PQexecParams(
            conn(),
            "select k.rel, k.att, n.nspname || '.' || c.relname, a.attname, a.attnotnull "
            "from unnest($1::oid[], $2::int2[]) as k(rel, att) "
            "join pg_catalog.pg_class c on c.oid = k.rel "
            "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
            "join pg_catalog.pg_attribute a on a.attrelid = k.rel and a.attnum = k.att",
            2, nullptr, params, nullptr, nullptr, 0));
        // The join promises no row order, and one table column may appear several times in the
        // result, so rows are matched to columns by table and attribute number rather than by
        // position.
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            // An Oid is an unsigned 32-bit number, so values above 2147483647 need strtoul.
            const Oid table =
                static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), row, 0), nullptr, 10));
            const int attnum = std::atoi(PQgetvalue(r.get(), row, 1));
            for (size_t i = 0; i < columns.size(); ++i) {
                const int f = static_cast<int>(i);
                if (PQftable(d, f) != table || PQftablecol(d, f) != attnum) continue;
                columns[i].info.baseTable = PQgetvalue(r.get(), row, 2);
                columns[i].info.baseColumn = PQgetvalue(r.get(), row, 3);
                // The flag speaks of the table's column: an outer join can still yield null in a
                // result column marked as not nullable.
                columns[i].info.nullable = PQgetvalue(r.get(), row, 4)[0] != 't';
            }
        }
    }

    static constexpr size_t kIdle = 64;

    std::unique_ptr<PgConnection> connection_;
    PGconn* conn_ = nullptr;  // connection_'s
    uint64_t statements_ = 0, uses_ = 0;
    std::unordered_multimap<std::string, std::unique_ptr<Prepared>> prepared_;
};

PgStatement::PgStatement(PgSession& session, const std::string& sql)
    : session_(session), prepared_(session.Acquire(sql)) {
    const size_t n = prepared_.params.size();
    values_.assign(n, {});
    // Parameters begin as null and unbound. The separate isBound_ flag lets Execute tell a value
    // that was never given from an explicit null.
    isNull_.assign(n, 1);
    isBinary_.assign(n, 0);
    isBound_.assign(n, 0);
}

PgStatement::~PgStatement() {
    // The server statement stays prepared, ready for the next PgStatement of the same text.
    session_.Release(prepared_);
}

// Finds the parameter in any letter case and stores its value in the form it is sent in. One call
// covers every place the name appears in the SQL, since they share one $n. Rows of an earlier run
// are dropped.
void PgStatement::Bind(const std::string& name, const sys::Variant& value) {
    const std::vector<std::string>& names = prepared_.params;
    size_t k = 0;
    while (k < names.size() && !sys::SameText(names[k], name)) ++k;
    if (k == names.size()) throw sys::EDatabaseError(0, "Parameter '" + name + "' not found");
    Reset();
    isBound_[k] = 1;
    isNull_[k] = value.IsNull();
    // Bytes go in binary format with an explicit length; the other types go as text for the server
    // to parse.
    isBinary_[k] = value.type() == sys::Variant::Type::Bytes;
    switch (value.type()) {
        case sys::Variant::Type::Null:
            values_[k].clear();
            break;
        case sys::Variant::Type::Integer:
            values_[k] = std::to_string(value.AsInteger());
            break;
        case sys::Variant::Type::Float:
            values_[k] = sys::FloatToStr(value.AsFloat());
            break;
        case sys::Variant::Type::DateTime:
            values_[k] = DriverDateTimeText(value.AsDateTime());
            break;
        case sys::Variant::Type::String:
            // Text travels NUL-terminated and the server stores no NUL in text: refused
            // rather than cut short.
            if (value.RawText().find('\0') != std::string::npos) {
                // The flag was set above. Clearing it makes a following Execute fail for the
                // missing value instead of sending what was bound before.
                isBound_[k] = 0;
                throw sys::EDatabaseError(
                    0, "Parameter '" + names[k] + "': text with a NUL character cannot be stored");
            }
            values_[k] = value.RawText();
            break;
        case sys::Variant::Type::Bytes:
            values_[k] = value.RawText();
            break;
    }
}

void PgStatement::Execute() {
    // The old rows go first, so after a failed run Step finds no result and returns false.
    Reset();
    for (size_t k = 0; k < prepared_.params.size(); ++k)
        if (!isBound_[k])
            throw sys::EDatabaseError(0,
                                      "No value given for parameter '" + prepared_.params[k] + "'");
    result_ = session_.Run(prepared_, values_, isNull_, isBinary_);
    const char* tuples = PQcmdTuples(result_.get());
    // The server reports a count for SELECT too, so a statement with columns gets 0 here. For the
    // others the text is "3" after three updated rows and empty after a command such as CREATE
    // TABLE.
    affected_ = prepared_.columns.empty() && tuples && *tuples ? std::atoll(tuples) : 0;
}

// Decodes the value from text at each call, so it needs a Step that returned true. SQL NULL gives
// a default-constructed Variant whatever the column's type.
sys::Variant PgStatement::ColumnValue(int i) const {
    if (!result_ || row_ < 0 || row_ >= PQntuples(result_.get()))
        throw sys::EDatabaseError(0, "No current row");
    PGresult* r = result_.get();
    if (PQgetisnull(r, row_, i)) return {};
    const char* text = PQgetvalue(r, row_, i);
    const int len = PQgetlength(r, row_, i);
    switch (prepared_.columns.at(static_cast<size_t>(i)).reading) {
        case Reading::Integer:
            return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
        case Reading::Boolean:
            return text[0] == 't';
        case Reading::Number: {
            // Whole numbers that fit stay exact; others are binary floating point.
            if (!std::strpbrk(text, ".eE")) {
                // strtoll sets errno only on failure, so it is cleared first. "1200" comes back as
                // an integer; "99999999999999999999" overflows and "NaN" leaves characters unread,
                // so both go on to strtod.
                errno = 0;
                char* end = nullptr;
                const long long v = std::strtoll(text, &end, 10);
                if (errno == 0 && end && *end == 0) return static_cast<int64_t>(v);
            }
            return std::strtod(text, nullptr);
        }
        case Reading::Float:
            return std::strtod(text, nullptr);
        case Reading::Bytes: {
            size_t n = 0;
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
            if (!bytes) throw sys::EDatabaseError(0, "Out of memory reading a bytea value");
            // Copied with its length, since the bytes may include NUL. The buffer belongs to libpq
            // and goes back through PQfreemem.
            std::string out(reinterpret_cast<const char*>(bytes), n);
            PQfreemem(bytes);
            return sys::Variant::FromBytes(std::move(out));
        }
        case Reading::DateTime: {
            // timestamptz carries its offset from UTC last: read in the session's zone.
            int n = len;
            if (n > 19) {
                // The scan runs backwards and stops at 19, the length of a date and time without
                // fraction, so the dashes of the date are out of reach. In "2001-02-03
                // 04:05:06+02", 22 characters long, the sign is found at index 19 and n becomes
                // 19.
                for (int k = n - 1; k >= 19; --k)
                    if (text[k] == '+' || text[k] == '-') {
                        n = k;
                        break;
                    }
            }
            sys::TDateTime t = 0;
            if (!ParseDateTime(text, n, t))
                throw sys::EDatabaseError(0, std::string("Unreadable date-time: ") + text);
            return sys::Variant::FromDateTime(t);
        }
        case Reading::Text:
            break;
    }
    // Reached for Text alone; the other cases have returned or thrown.
    return std::string(text, static_cast<size_t>(len));
}

class PgDriver final : public Driver {
  public:
    std::unique_ptr<Session> Connect(const ConnectParams& params) override {
        return std::make_unique<PgSession>(params);
    }
};

}  // namespace

// Tries the two special states first, then the table, then the catch-all. State 22P02 with message
// M gives "ORA-01722: invalid number (M)", while 57014 gives its fixed text alone. A P0001 message
// needs at least one character after "ORA-nnnnn: "; its digits at offsets 4 to 8 become the code,
// and the message is passed on whole, without a second prefix.
sys::EDatabaseError PgError(const std::string& sqlstate, const std::string& message,
                            const std::string& constraint) {
    struct Mapping {
        const char* state;
        int code;
        const char* text;
        bool detail;  // the server's message follows in parentheses
    };
    static const Mapping kMap[] = {
        {"23502", 1400, "cannot insert NULL", true},
        {"22001", 12899, "value too large for column", true},
        {"22003", 1438, "value larger than specified precision allowed for this column", true},
        {"22P02", 1722, "invalid number", true},
        {"22012", 1476, "divisor is equal to zero", false},
        {"23503", 2291, "integrity constraint violated - parent key not found", true},
        {"42P01", 942, "table or view does not exist", true},
        {"42703", 904, "invalid identifier", true},
        {"42883", 904, "invalid identifier", true},
        {"42501", 1031, "insufficient privileges", true},
        {"42601", 900, "invalid SQL statement", true},
        {"55P03", 54, "resource busy and acquire with NOWAIT specified or timeout expired", false},
        {"40P01", 60, "deadlock detected while waiting for resource", false},
        {"40001", 8177, "can't serialize access for this transaction", false},
        {"57014", 1013, "user requested cancel of current operation", false},
        {"53200", 4030, "out of process memory", false},
        {"53100", 1653, "unable to extend table", true},
        {"28P01", 1017, "invalid username/password; logon denied", false},
        {"28000", 1017, "invalid username/password; logon denied", false},
        {"3D000", 12514,
         "TNS:listener does not currently know of service requested in connect descriptor", true},
    };
    // Kept out of the table because its text carries the constraint's name; without one the
    // parentheses are empty.
    if (sqlstate == "23505") return OraError(1, "unique constraint (" + constraint + ") violated");
    // Raised by the engine's functions on the server in Oracle's own words.
    if (sqlstate == "P0001" && message.size() > 11 && message.compare(0, 4, "ORA-") == 0 &&
        message.compare(9, 2, ": ") == 0 &&
        std::all_of(message.begin() + 4, message.begin() + 9,
                    [](char c) { return c >= '0' && c <= '9'; }))
        return sys::EDatabaseError(std::stoi(message.substr(4, 5)), message);
    for (const Mapping& m : kMap)
        if (sqlstate == m.state)
            return OraError(m.code, m.detail ? std::string(m.text) + " (" + message + ")" : m.text);
    // Any other refusal is a statement this program wrote wrong for the server: it reaches
    // the user as an internal error with an Oracle code, naming the server's reason.
    return OraError(600, "internal error code, arguments: [SQLSTATE " + sqlstate + "], [" +
                             message + "]");
}

// Registers a factory, which builds a new PgDriver at each call; the driver itself holds no state.
void RegisterPostgreSQLDriver() {
    RegisterDriver("PostgreSQL", [] { return std::make_unique<PgDriver>(); });
}

}  // namespace db
