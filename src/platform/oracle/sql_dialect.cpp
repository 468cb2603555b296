#include "platform/oracle/sql_dialect.h"

#include <cstdint>
#include <cstdio>

#include "platform/oracle/engine_internal.h"
#include "platform/oracle/pg_names.h"

namespace oracle {

std::string QuoteIdentifier(const std::string& id) {
    std::string out = "\"";
    for (char c : id) out += (c == '"' ? "\"\"" : std::string(1, c));
    return out + "\"";
}

namespace {

// `text` as a SQL string literal.
std::string QuoteText(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += (c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

class Sqlite final : public SqlDialect {
  public:
    std::string TableSql(const std::string& owner, const std::string& table) const override {
        return QuoteIdentifier(owner + "." + table);
    }
    std::string ColumnSql(const std::string& column) const override {
        return QuoteIdentifier(column);
    }
    std::string Placeholder(int n) const override { return "?" + std::to_string(n); }
    bool TypedCalls() const override { return false; }
    std::string DatePlaceholder(int n) const override { return Placeholder(n); }
    std::string NullSafeEquals() const override { return " IS "; }
    std::string Builtin(const std::string& name) const override { return name; }
    std::string LikeWithoutEscape() const override { return ""; }
    std::string LikeWithEscape(const std::string& pattern, const std::string& esc) const override {
        return pattern + " ESCAPE " + esc;
    }
    // The session keeps the sequences' values (see sequence_values.h).
    std::string SequenceValueSql(const std::string& owner, const std::string& name,
                                 bool next) const override {
        return std::string(next ? "ora_nextval(" : "ora_currval(") + QuoteText(owner + "." + name) +
               ")";
    }
    std::string ColumnAlias(const std::string& name) const override {
        return QuoteIdentifier(name);
    }
    bool DerivedTablesNeedAlias() const override { return false; }
    std::string InnerJoinSeparator() const override { return ", "; }
    std::string RownumLimitSql(const std::vector<std::string>& ops,
                               const std::vector<std::string>& bounds) const override {
        std::string args;
        for (size_t i = 0; i < ops.size(); ++i)
            args += (i ? ", '" : "'") + ops[i] + "', " + bounds[i];
        return "ora_rownum_limit(" + args + ")";
    }
};

class Postgres final : public SqlDialect {
  public:
    std::string TableSql(const std::string& owner, const std::string& table) const override {
        return Name(owner) + "." + Name(table);
    }
    std::string ColumnSql(const std::string& column) const override { return Name(column); }
    std::string Placeholder(int n) const override { return "$" + std::to_string(n); }
    bool TypedCalls() const override { return true; }
    std::string DatePlaceholder(int n) const override { return Placeholder(n) + "::timestamp(0)"; }
    std::string NullSafeEquals() const override { return " IS NOT DISTINCT FROM "; }
    std::string Builtin(const std::string& name) const override {
        // NULL among the values makes the result NULL (PostgreSQL's greatest and least
        // skip it); char and pow under PostgreSQL's names; sqrt and pow in binary floating
        // point as SQLite computes them; instr as strpos.
        if (name == "max") return "ora_greatest";
        if (name == "min") return "ora_least";
        if (name == "char") return "ora_chr";
        if (name == "pow") return "ora_power";
        if (name == "sqrt") return "ora_sqrt";
        if (name == "instr") return "strpos";
        return name;
    }
    // Sequences are PostgreSQL sequences.
    std::string SequenceValueSql(const std::string& owner, const std::string& name,
                                 bool next) const override {
        std::string sequence = QuoteText(TableSql(owner, name));
        if (next) return "nextval(" + sequence + ")";
        return "ora_currval(" + sequence + ", " + QuoteText(owner + "." + name) + ")";
    }
    // PostgreSQL cuts identifiers at 63 bytes, so that two long names with one prefix
    // would become one: a longer name is written as its first bytes (whole characters)
    // and a hash of all of it.
    std::string ColumnAlias(const std::string& name) const override {
        if (name.size() <= 63) return QuoteIdentifier(name);
        uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        size_t keep = 46;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        char hash[20];
        snprintf(hash, sizeof hash, "$%016llx", static_cast<unsigned long long>(h));
        return QuoteIdentifier(name.substr(0, keep) + hash);
    }
    bool DerivedTablesNeedAlias() const override { return true; }
    // A JOIN binds tighter than a comma: after "a, b LEFT JOIN c ON ..." the condition
    // cannot read a.
    std::string InnerJoinSeparator() const override { return " CROSS JOIN "; }
    // PostgreSQL's LIKE escapes with a backslash unless told otherwise.
    std::string LikeWithoutEscape() const override { return " ESCAPE ''"; }
    std::string LikeWithEscape(const std::string& pattern, const std::string& esc) const override {
        return "ora_like_pattern(" + pattern + ", " + esc + ")";
    }
    std::string RownumLimitSql(const std::vector<std::string>& ops,
                               const std::vector<std::string>& bounds) const override {
        std::string o, b;
        for (size_t i = 0; i < ops.size(); ++i) {
            o += (i ? ", '" : "'") + ops[i] + "'";
            b += (i ? ", " : "") + bounds[i];
        }
        return "ora_rownum_limit_of(ARRAY[" + o + "], ARRAY[" + b + "]::numeric[])";
    }

  private:
    static std::string Name(const std::string& id) { return QuoteIdentifier(PgName(id)); }
};

}  // namespace

const SqlDialect& SqliteDialect() {
    static const Sqlite d;
    return d;
}

const SqlDialect& PostgresDialect() {
    static const Postgres d;
    return d;
}

}  // namespace oracle
