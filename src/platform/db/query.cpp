/*
 * Implements a dataset over SQL text: named parameters, a result read into memory, and row changes
 * written back as generated INSERT, UPDATE and DELETE statements. Editing the SQL list triggers
 * SqlChanged, which closes the dataset, drops the prepared statement and rebuilds the parameter
 * list. InternalOpen and ExecSQL share one lazily prepared statement, bind the parameters into it
 * and reset it after the run. Opening also settles which table is updated and which fields take
 * part; from that ApplyOne turns a change record into SQL, and ApplyUpdates does so for the whole
 * log of cached changes.
 */
#include "platform/db/query.h"

#include <algorithm>
#include <cctype>

#include "platform/base/text.h"

namespace db {
namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one piece. The casts are needed
// because std::isalpha is undefined for a negative char.
bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           (static_cast<unsigned char>(c) >= 0x80);
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '#';
}

// A plain identifier needs no quotes in SQL.
bool IsPlainIdentifier(const std::string& s) {
    // An empty name is not plain, which is what makes IsValidTableName refuse "a..b".
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    });
}

// Gives the name in a form that can stand in SQL: ITEM stays as it is, ORDER NO becomes "ORDER
// NO", and an inner double quote is doubled.
std::string QuoteName(const std::string& name) {
    if (IsPlainIdentifier(name)) return name;
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// A table name as code writes it: dot-separated parts, each a plain identifier or a
// double-quoted one. Anything else is refused so that the name cannot change the
// statement it is written into.
bool IsValidTableName(const std::string& s) {
    size_t i = 0;
    if (s.empty()) return false;
    while (true) {
        if (i < s.size() && s[i] == '"') {
            const size_t end = s.find('"', i + 1);
            // A quoted part must be closed and not empty. Doubled quotes inside are not accepted:
            // in "a""b" the part ends at the second quote, and what follows is neither a dot nor
            // the end.
            if (end == std::string::npos || end == i + 1) return false;
            i = end + 1;
        } else {
            const size_t start = i;
            while (i < s.size() && s[i] != '.') ++i;
            // The part runs up to the next dot, so a space, a semicolon or a stray quote in it
            // fails here.
            if (!IsPlainIdentifier(s.substr(start, i - start))) return false;
        }
        if (i == s.size()) return true;
        if (s[i] != '.') return false;
        // A trailing dot leads into one more round with an empty part, which is refused.
        ++i;
    }
}

std::string Unqualified(const std::string& t) {
    const size_t dot = t.rfind('.');
    return dot == std::string::npos ? t : t.substr(dot + 1);
}

std::string StripQuotes(const std::string& t) {
    std::string r;
    for (char c : t)
        if (c != '"') r += c;
    return r;
}

// Whether a column's table is the update table. A name without schema matches the
// same table name with one.
bool SameTable(const std::string& a, const std::string& b) {
    // Quotes are dropped and letter case is ignored. app.item matches both "APP"."ITEM" and plain
    // item, but not old.item: there both names have a schema, and the full names differ.
    const std::string x = StripQuotes(a), y = StripQuotes(b);
    if (sys::SameText(x, y)) return true;
    const bool xq = x.find('.') != std::string::npos, yq = y.find('.') != std::string::npos;
    if (xq != yq) return sys::SameText(Unqualified(x), Unqualified(y));
    return false;
}

}  // namespace

// --- TStrings --------------------------------------------------------------------------

void TStrings::SetStrings(int i, const std::string& s) {
    // A bad index throws here, before Changed, so a failed call triggers nothing.
    lines_.at(static_cast<size_t>(i)) = s;
    Changed();
}
void TStrings::Add(const std::string& s) {
    // Every call reports a change. For a query's SQL that means closing the dataset and parsing
    // the parameters again, so a long text is cheaper to set at once with SetText.
    lines_.push_back(s);
    Changed();
}
void TStrings::Insert(int i, const std::string& s) {
    // An index equal to Count is allowed and appends; Delete, which needs an existing line,
    // refuses it.
    if (i < 0 || i > Count())
        throw sys::Exception("List index out of bounds (" + std::to_string(i) + ")");
    lines_.insert(lines_.begin() + i, s);
    Changed();
}
void TStrings::Delete(int i) {
    if (i < 0 || i >= Count())
        throw sys::Exception("List index out of bounds (" + std::to_string(i) + ")");
    lines_.erase(lines_.begin() + i);
    Changed();
}
void TStrings::Clear() {
    lines_.clear();
    Changed();
}
int TStrings::IndexOf(const std::string& s) const {
    // Compares exactly, letter case included; -1 means that the line is absent.
    auto it = std::find(lines_.begin(), lines_.end(), s);
    return it == lines_.end() ? -1 : static_cast<int>(it - lines_.begin());
}
std::string TStrings::Text() const {
    std::string r;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Newlines go between lines, so the text does not end in one unless the last line is
        // empty.
        if (i) r += '\n';
        r += lines_[i];
    }
    return r;
}
void TStrings::SetText(const std::string& text) {
    lines_.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            // A final newline ends the last line and does not open another: "a\r\nb\n" gives "a"
            // and "b", while "a\n\nb" keeps its empty middle line.
            if (start < text.size()) lines_.push_back(text.substr(start));
            break;
        }
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = nl + 1;
    }
    // Reported once, when the lines are complete, so the handler does not see a half-filled list.
    Changed();
}

// --- Parameters ------------------------------------------------------------------------

void TParam::SetValue(const sys::Variant& v) {
    // The first value that is not null fixes the type of an untyped parameter; later values are
    // converted to it. After 5 the type is ftLargeint, and a string "7" set next goes through
    // TField::Convert. A null leaves the type open.
    if (type_ == ftUnknown) {
        switch (v.type()) {
            case sys::Variant::Type::Null:
                break;
            case sys::Variant::Type::Integer:
                type_ = ftLargeint;
                break;
            case sys::Variant::Type::Float:
                type_ = ftFloat;
                break;
            case sys::Variant::Type::String:
                type_ = ftString;
                break;
            case sys::Variant::Type::DateTime:
                type_ = ftDateTime;
                break;
            case sys::Variant::Type::Bytes:
                type_ = ftBlob;
                break;
        }
        value_ = v;
    } else {
        value_ = TField::Convert(type_, v, name_);
    }
    // Set for a null as well: BindParams refuses a parameter that was never given a value, not one
    // that was set to null.
    bound_ = true;
}

TParam* TParams::FindParam(const std::string& name) {
    // The pointer leads into items_, which SqlChanged rebuilds, so look the parameter up again
    // after changing the SQL.
    for (TParam& p : items_)
        if (sys::SameText(p.Name(), name)) return &p;
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
    TParam* p = FindParam(name);
    if (!p) throw sys::Exception("Parameter '" + name + "' not found");
    return *p;
}

// Collects each name once, in order of first appearance and in the spelling met first. Literals,
// quoted identifiers and comments are skipped: "select ':a' from t where c = :c or d = :C -- :e"
// yields just c.
std::vector<std::string> ParseParamNames(const std::string& sql) {
    std::vector<std::string> names;
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // literal or quoted identifier ('' / "" escape)
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing quote. After an unclosed one i becomes n + 1, which ends the
            // outer loop too.
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == ':' && i + 1 < n && IsIdentStart(sql[i + 1]) &&
                   !(i > 0 && sql[i - 1] == ':')) {
            // A colon gets here when a name follows and no colon precedes it. In "x::date" the
            // first colon is followed by a colon and the second is preceded by one, so the cast
            // yields no name.
            size_t j = i + 1;
            while (j < n && IsIdentChar(sql[j])) ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& x) { return sys::SameText(x, name); }))
                names.push_back(std::move(name));
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

// --- TQuery ----------------------------------------------------------------------------

TQuery::TQuery(TConnection* connection) {
    // The callback holds this object's address and runs on every change of the SQL list.
    SQL.OnChange = [this] { SqlChanged(); };
    SetConnection(connection);
}

TQuery::~TQuery() {
    CloseSilently();
    // The statement goes while the connection is still registered: a driver's statement may refer
    // back to its session, as PgStatement does when it is destroyed.
    stmt_.reset();
    if (connection_) connection_->Unregister(this);
}

void TQuery::SetConnection(TConnection* connection) {
    if (connection == connection_) return;
    // The open result and the prepared statement belong to the old connection's session, so both
    // go before the switch. Setting the same connection again keeps them.
    Close();
    stmt_.reset();
    if (connection_) connection_->Unregister(this);
    connection_ = connection;
    if (connection_) connection_->Register(this);
}

void TQuery::SqlChanged() {
    Close();
    stmt_.reset();
    // Values outlive an edit of the text: a parameter whose name still occurs is carried over with
    // its type and value, a new name starts unbound, and the rest are dropped. The clear is needed
    // because a moved-from vector has no specified content.
    std::vector<TParam> old = std::move(params_.items_);
    params_.items_.clear();
    for (const std::string& name : ParseParamNames(SQL.Text())) {
        auto it = std::find_if(old.begin(), old.end(),
                               [&](const TParam& p) { return sys::SameText(p.Name(), name); });
        params_.items_.push_back(it != old.end() ? *it : TParam(name));
    }
}

void TQuery::ConnectionClosing() {
    // Must leave no statement behind, since a PostgreSQL statement calls its session when it is
    // destroyed.
    Close();
    stmt_.reset();
}

// Returns the statement for the current SQL, preparing it at the first call. It is then reused by
// each opening and ExecSQL until the SQL or the connection changes or Unprepare drops it.
Statement& TQuery::PreparedStatement() {
    if (!connection_) throw sys::Exception(MessagePrefix() + "No connection set for the query");
    Session& session = connection_->GetSession();  // opens the connection on demand
    if (!stmt_) {
        const std::string text = SQL.Text();
        // True for an empty text too, since all_of holds on an empty range.
        if (std::all_of(text.begin(), text.end(),
                        [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
            throw sys::Exception(MessagePrefix() + "The SQL text is empty");
        stmt_ = session.Prepare(text);
    }
    return *stmt_;
}

void TQuery::Prepare() {
    // Makes the server check the SQL before any parameter has a value.
    PreparedStatement();
}

void TQuery::Unprepare() {
    Close();
    stmt_.reset();
}

void TQuery::BindParams(Statement& st) {
    // The driver's list of names decides, not params_, so each parameter the statement expects is
    // either bound or reported here by name.
    for (const std::string& name : st.ParamNames()) {
        TParam* p = params_.FindParam(name);
        if (!p || !p->Bound())
            throw sys::Exception(MessagePrefix() + "Parameter '" + name + "' has no value");
        st.Bind(name, p->Value());
    }
}

void TQuery::ExecSQL() {
    // An open dataset came from the same stmt_, so it is closed before that statement runs again.
    if (Active()) Close();
    Statement& st = PreparedStatement();
    BindParams(st);
    try {
        st.Execute();
        // Read before Reset, which gives up the result of the run.
        rowsAffected_ = st.RowsAffected();
    } catch (...) {
        st.Reset();
        throw;
    }
    st.Reset();
}

void TQuery::SetCachedUpdates(bool on) {
    if (on == cachedUpdates_) return;
    if (UpdatesPending())
        throw sys::Exception(MessagePrefix() +
                             "Cannot switch cached updates while changes are pending");
    cachedUpdates_ = on;
}

void TQuery::InternalOpen() {
    // The names cached by ApplyOne belong to the fields of the previous opening.
    columnSql_.clear();
    Statement& st = PreparedStatement();
    BindParams(st);
    try {
        st.Execute();
        // Asked after Execute, because a run may prepare the statement again and change its
        // columns when a table was altered.
        const int n = st.ColumnCount();
        if (n == 0)
            throw sys::Exception(MessagePrefix() + "The statement does not return a result set");
        const std::vector<TMapRule>& rules = connection_->MapRules;

        std::vector<TFieldDef> defs(static_cast<size_t>(n));
        std::string table = UpdateTableName;
        // Without an explicit UpdateTableName, the first column that comes from a table decides:
        // "select a.x, b.y" updates the table of a.
        for (int i = 0; i < n && table.empty(); ++i) table = st.Column(i).baseTable;
        resolvedUpdateTable_ = table;
        bool anyComputed = false;
        for (int i = 0; i < n; ++i) {
            const ColumnInfo& c = st.Column(i);
            TFieldDef& d = defs[static_cast<size_t>(i)];
            // Two result columns of the same name (a join without aliases) get distinct
            // field names: the second "NOME" becomes "NOME_1", as the platform names them.
            d.Name = c.name;
            // Each candidate is tested against the columns before it, so three columns NOME become
            // NOME, NOME_1 and NOME_2.
            for (int k = 1;
                 std::any_of(defs.begin(), defs.begin() + i,
                             [&](const TFieldDef& o) { return sys::SameText(o.Name, d.Name); });
                 ++k)
                d.Name = c.name + "_" + std::to_string(k);
            d.DataType = MapFieldType(rules, c);
            d.Size = c.size;
            d.Precision = c.precision;
            d.Scale = c.scale;
            d.BaseTable = c.baseTable;
            d.BaseColumn = c.baseColumn;
            // Only columns read from the update table itself are written and used to locate the
            // row; those of a joined table stay out of the generated SQL.
            const bool own = !c.computed() && !table.empty() && SameTable(c.baseTable, table);
            d.ProviderFlags = own ? TProviderFlags{pfInUpdate, pfInWhere} : TProviderFlags{};
            // A NOT NULL rule of another table does not concern the row being written.
            d.Required = own && !c.nullable;
            anyComputed = anyComputed || c.computed();
        }
        // A computed column named like a column of the update table (such as
        // "nvl(a.flag, 0) flag") is written to that column, but never compared: its value
        // as read need not be what the table holds.
        if (anyComputed && !table.empty() && IsValidTableName(table)) {
            std::unique_ptr<Statement> probe;
            try {
                // Prepared for its column list and not executed. The table name goes into the text
                // as it stands, which is why IsValidTableName is asked first.
                probe = connection_->GetSession().Prepare("SELECT * FROM " + table + " WHERE 1=0");
            } catch (const sys::EDatabaseError&) {
                probe.reset();  // no such table: computed columns stay unwritten
            }
            if (probe) {
                for (int i = 0; i < n; ++i) {
                    if (!st.Column(i).computed()) continue;
                    for (int k = 0; k < probe->ColumnCount(); ++k)
                        if (sys::SameText(probe->Column(k).name, st.Column(i).name))
                            defs[static_cast<size_t>(i)].ProviderFlags = TProviderFlags{pfInUpdate};
                }
            }
        }
        DefineFields(defs);

        // Columns whose fetched values need converting to the field's type.
        struct Conv {
            int col;
            TFieldType type;
            sys::Variant::Type want;
        };
        // Worked out once per opening, so that the row loop does not look up field types for every
        // value.
        std::vector<Conv> convs;
        for (int i = 0; i < n; ++i) {
            const TFieldType t = defs[static_cast<size_t>(i)].DataType;
            sys::Variant::Type want;
            switch (t) {
                case ftShortint:
                case ftSmallint:
                case ftInteger:
                case ftLargeint:
                case ftBoolean:
                    want = sys::Variant::Type::Integer;
                    break;
                case ftFloat:
                    want = sys::Variant::Type::Float;
                    break;
                case ftDate:
                case ftTime:
                case ftDateTime:
                case ftTimeStamp:
                    want = sys::Variant::Type::DateTime;
                    break;
                case ftString:
                case ftWideString:
                case ftMemo:
                case ftWideMemo:
                    want = sys::Variant::Type::String;
                    break;
                default:
                    // Continues the for loop, not the switch: columns of other types, such as
                    // blobs, get no entry and keep the value as fetched.
                    continue;
            }
            convs.push_back({i, t, want});
        }
        while (st.Step()) {
            sys::Variant* row = AddRow();
            st.ColumnValues(row);
            for (const Conv& c : convs) {
                sys::Variant& v = row[c.col];
                // The type can differ from row to row: PostgreSQL's numeric yields an integer for
                // 12 and a float for 12.5. In an ftFloat field the first is converted and the
                // second stays as it is.
                if (v.type() != c.want && !v.IsNull())
                    v = TField::Convert(c.type, v, defs[static_cast<size_t>(c.col)].Name);
            }
        }
    } catch (...) {
        st.Reset();
        throw;
    }
    // All rows are in memory by now, so the driver's result can go; stmt_ stays prepared for the
    // next opening.
    st.Reset();
}

// Nothing to release: InternalOpen has already reset the statement.
void TQuery::InternalClose() {}

std::string TQuery::UpdateTable() const {
    // UpdateTableName is read at each call, so setting it after the opening still takes effect.
    return UpdateTableName.empty() ? resolvedUpdateTable_ : UpdateTableName;
}

void TQuery::InternalApply(const TChangeRecord& change) {
    // Without a cache the statement is prepared for this one change and dropped afterwards.
    ApplyOne(change, nullptr);
}

// Builds the SQL for one change, runs it, and for an update or delete checks that it hit exactly
// one row. With a cache the prepared statement is kept there under its text for later records.
void TQuery::ApplyOne(const TChangeRecord& change,
                      std::vector<std::pair<std::string, std::unique_ptr<Statement>>>* cache) {
    const std::string table = UpdateTable();
    if (table.empty())
        throw sys::Exception(MessagePrefix() + "No update table: set UpdateTableName");
    if (!IsValidTableName(table))
        throw sys::Exception(MessagePrefix() + "Invalid update table name '" + table + "'");
    const int n = FieldCount();
    if (columnSqlTable_ != table || static_cast<int>(columnSql_.size()) != n) {
        // The name each field is written under, worked out once per opening and table.
        columnSql_.clear();
        for (int i = 0; i < n; ++i) {
            const TField& f = Fields(i);
            // A column of the update table is written under its real name, not its alias. A
            // computed column falls back to the field name, which is what InternalOpen matched
            // against the table's columns.
            columnSql_.push_back(QuoteName(
                !f.BaseColumn().empty() && SameTable(f.BaseTable(), table) ? f.BaseColumn()
                                                                           : f.FieldName()));
        }
        columnSqlTable_ = table;
    }
    auto column = [&](const TField& f) -> const std::string& {
        return columnSql_[static_cast<size_t>(f.Index())];
    };
    std::string sql;
    // The pointers lead into change, which outlives the Bind calls below.
    std::vector<std::pair<std::string, const sys::Variant*>> binds;
    // Locates the row by the values it had when read, for example " WHERE ID = :O0 AND NOTE IS
    // NULL". If someone else has changed one of them since, no row matches. A null needs IS NULL,
    // because "= NULL" is not true for any row.
    auto where = [&]() {
        std::string w;
        for (int i = 0; i < n; ++i) {
            const TField& f = Fields(i);
            if (!f.ProviderFlags.Contains(pfInWhere)) continue;
            const sys::Variant& old = change.OldValues[static_cast<size_t>(i)];
            w += w.empty() ? " WHERE " : " AND ";
            if (old.IsNull()) {
                w += column(f) + " IS NULL";
            } else {
                const std::string p = "O" + std::to_string(i);
                w += column(f) + " = :" + p;
                binds.emplace_back(p, &old);
            }
        }
        // Without a condition the UPDATE or DELETE would hit every row of the table.
        if (w.empty())
            throw sys::Exception(MessagePrefix() +
                                 "No field is marked to locate the row (pfInWhere) in " + table);
        return w;
    };
    switch (change.Kind) {
        case TUpdateKind::ukInsert: {
            std::string cols, vals;
            for (int i = 0; i < n; ++i) {
                const TField& f = Fields(i);
                const sys::Variant& v = change.NewValues[static_cast<size_t>(i)];
                // A null is left out of the column list, so the table's own default for that
                // column applies.
                if (!f.ProviderFlags.Contains(pfInUpdate) || v.IsNull()) continue;
                // Parameters are named by field index, so odd field names cannot spoil the SQL.
                // The prefixes N and O keep the new and old value of one field apart within an
                // UPDATE.
                const std::string p = "N" + std::to_string(i);
                if (!cols.empty()) {
                    cols += ", ";
                    vals += ", ";
                }
                cols += column(f);
                vals += ":" + p;
                binds.emplace_back(p, &v);
            }
            if (cols.empty())
                throw sys::Exception(MessagePrefix() + "No field to insert into " + table);
            sql = "INSERT INTO " + table + " (" + cols + ") VALUES (" + vals + ")";
            break;
        }
        case TUpdateKind::ukModify: {
            // Only changed fields are set. Renaming a row gives "SET NAME = :N1 WHERE ID = :O0 AND
            // NAME = :O1", which leaves alone the columns the user did not touch.
            std::string set;
            for (int i = 0; i < n; ++i) {
                const TField& f = Fields(i);
                const sys::Variant& v = change.NewValues[static_cast<size_t>(i)];
                if (!f.ProviderFlags.Contains(pfInUpdate) ||
                    v == change.OldValues[static_cast<size_t>(i)])
                    continue;
                const std::string p = "N" + std::to_string(i);
                set += set.empty() ? "" : ", ";
                set += column(f) + " = :" + p;
                binds.emplace_back(p, &v);
            }
            // Returns before anything is prepared, as "SET" without a column is not valid SQL.
            if (set.empty()) return;  // nothing that this table stores has changed
            sql = "UPDATE " + table + " SET " + set;
            sql += where();
            break;
        }
        case TUpdateKind::ukDelete:
            sql = "DELETE FROM " + table;
            sql += where();
            break;
    }

    std::unique_ptr<Statement> own;
    Statement* st = nullptr;
    if (cache) {
        // Changes with the same columns and the same nulls give the same text and share a
        // statement.
        for (auto& [text, stmt] : *cache)
            if (text == sql) st = stmt.get();
        if (!st) {
            cache->emplace_back(sql, connection_->GetSession().Prepare(sql));
            // The vector stores pointers to statements, so st stays valid when the vector grows.
            st = cache->back().second.get();
        }
    } else {
        own = connection_->GetSession().Prepare(sql);
        st = own.get();
    }
    for (const auto& [name, value] : binds) st->Bind(name, *value);
    int64_t affected = 0;
    try {
        st->Execute();
        affected = st->RowsAffected();
    } catch (...) {
        st->Reset();
        throw;
    }
    st->Reset();
    // Zero rows means that the old values no longer match; two or more means that they do not
    // single out one row. An INSERT has no row to locate, so its count is not checked.
    if (change.Kind != TUpdateKind::ukInsert && affected != 1)
        throw sys::EDatabaseError(
            0, affected == 0 ? "Record not found or changed by another user"
                             : "The update changed " + std::to_string(affected) +
                                   " rows instead of one: the fields that locate the row "
                                   "are not unique");
}

// Sends the logged changes in order and returns how many failed. A failure is stored in its record
// and the loop goes on, within the limit set by maxErrors. The log itself is not emptied here.
int TQuery::ApplyUpdates(int maxErrors) {
    if (!Active()) return 0;
    CheckBrowseMode();
    if (log_.empty()) return 0;
    if (!connection_) throw sys::Exception(MessagePrefix() + "No connection set for the query");
    // ApplyOne makes the same checks, but inside the loop their errors would be recorded against
    // each record instead of being raised once.
    const std::string table = UpdateTable();
    if (table.empty())
        throw sys::Exception(MessagePrefix() + "No update table: set UpdateTableName");
    if (!IsValidTableName(table))
        throw sys::Exception(MessagePrefix() + "Invalid update table name '" + table + "'");
    // Opens the connection before the loop for the same reason: a failed logon is raised here, not
    // counted as an error of a record.
    connection_->GetSession();
    // Lives for this call only, so its statements are gone before the session can close.
    std::vector<std::pair<std::string, std::unique_ptr<Statement>>> cache;
    int errors = 0;
    for (TChangeRecord& rec : log_) {
        try {
            ApplyOne(rec, &cache);
            rec.Error.clear();
            rec.ErrorCode = 0;
        } catch (const sys::EDatabaseError& e) {
            rec.Error = e.Message();
            rec.ErrorCode = e.ErrorCode();
            ++errors;
        } catch (const sys::Exception& e) {
            // An error that does not come from the database has no code of its own, so 0 replaces
            // one left by an earlier attempt.
            rec.Error = e.Message();
            rec.ErrorCode = 0;
            ++errors;
        }
        // With maxErrors 0 the first error stops the loop, with 2 the third does, and a negative
        // value sets no limit. Records after the stop are not tried and keep their former Error.
        if (maxErrors >= 0 && errors > maxErrors) break;
    }
    return errors;
}

}  // namespace db
