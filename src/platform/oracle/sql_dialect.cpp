#include "platform/oracle/sql_dialect.h"

#include "platform/oracle/engine_internal.h"

namespace oracle {

std::string QuoteIdentifier(const std::string& id) {
    std::string out = "\"";
    for (char c : id) out += (c == '"' ? "\"\"" : std::string(1, c));
    return out + "\"";
}

namespace {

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
};

class Postgres final : public SqlDialect {
  public:
    std::string TableSql(const std::string& owner, const std::string& table) const override {
        return Name(owner) + "." + Name(table);
    }
    std::string ColumnSql(const std::string& column) const override { return Name(column); }
    std::string Placeholder(int n) const override { return "$" + std::to_string(n); }
    bool TypedCalls() const override { return true; }

  private:
    // Oracle folds unquoted names to upper case and PostgreSQL to lower case: a name
    // that is its own upper case is the folded form of an unquoted one and is written in
    // lower case (per character, as the engine's UPPER and LOWER map letters).
    static std::string Name(const std::string& id) {
        return QuoteIdentifier(OraUpper(id) == id ? OraLower(id) : id);
    }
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
