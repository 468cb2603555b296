// How the translator writes SQL for a database file (SqlDialect): every schema lives in
// the one file, so table KORVA_GER.ALCADA_WF is the SQLite table "KORVA_GER.ALCADA_WF";
// columns keep their Oracle names; parameters are `?N`; sequences and routines are the
// engine's functions registered on the connection (functions.cpp).
#include <map>

#include "platform/oracle/sqlite/sqlite_backend.h"

namespace oracle {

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
    // Routines run their C++ body on a database file; never asked.
    std::string RoutineSql(const std::string& owner, const std::string& name) const override {
        return QuoteIdentifier(owner + "." + name);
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
    // The engine's catalogue tables; tables are the file's tables named "OWNER.TABLE".
    std::string DictionaryViewSql(const std::string& view) const override {
        static const std::map<std::string, std::string> sql = {
            {"DBA_USERS",
             "SELECT NAME AS \"USERNAME\", CASE WHEN NO_AUTH = 1 THEN 'NONE' ELSE 'PASSWORD' END "
             "AS \"AUTHENTICATION_TYPE\" FROM \"ORA$USERS\" WHERE NAME <> 'PUBLIC'"},
            {"DBA_ROLES",
             "SELECT NAME AS \"ROLE\", CASE WHEN PWHASH IS NULL THEN 'NO' ELSE 'YES' END AS "
             "\"PASSWORD_REQUIRED\" FROM \"ORA$ROLES\""},
            {"DBA_ROLE_PRIVS",
             "SELECT GRANTEE AS \"GRANTEE\", ROLE AS \"GRANTED_ROLE\" FROM \"ORA$ROLE_GRANTS\""},
            {"DBA_SYS_PRIVS",
             "SELECT GRANTEE AS \"GRANTEE\", PRIV AS \"PRIVILEGE\" FROM \"ORA$SYS_PRIVS\""},
            {"DBA_TAB_PRIVS",
             "SELECT GRANTEE AS \"GRANTEE\", OWNER AS \"OWNER\", OBJECT AS \"TABLE_NAME\", PRIV "
             "AS \"PRIVILEGE\" FROM \"ORA$OBJ_PRIVS\""},
            {"DBA_SEQUENCES",
             "SELECT OWNER AS \"SEQUENCE_OWNER\", NAME AS \"SEQUENCE_NAME\", INCREMENT_BY AS "
             "\"INCREMENT_BY\", CASE WHEN CACHE_SIZE > 1 THEN CACHE_SIZE ELSE 0 END AS "
             "\"CACHE_SIZE\" FROM \"ORA$SEQUENCES\""},
            {"DBA_TABLES",
             "SELECT substr(name, 1, instr(name, '.') - 1) AS \"OWNER\", substr(name, "
             "instr(name, '.') + 1) AS \"TABLE_NAME\" FROM sqlite_master WHERE type = 'table' "
             "AND instr(name, '.') > 0"},
        };
        return sql.at(view);
    }
};

}  // namespace

const SqlDialect& SqliteDialect() {
    static const Sqlite d;
    return d;
}

}  // namespace oracle
