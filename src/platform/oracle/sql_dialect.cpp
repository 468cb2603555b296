#include "platform/oracle/sql_dialect.h"

#include "platform/oracle/engine_internal.h"
#include "platform/oracle/pg_names.h"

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
