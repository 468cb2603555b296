// How the translator writes SQL for a PostgreSQL server (SqlDialect): each Oracle owner
// is a schema of its own; names are written in the server's form (PgName: upper case
// becomes lower case, lower case upper case, mixed case stays); parameters are `$N`,
// typed where the server cannot tell their type; the data dictionary views read the
// server's own catalogue.
#include "platform/oracle/postgres/pg_dialect.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/values/values.h"

namespace oracle {

namespace {

// `text` as a SQL string literal.
std::string QuoteText(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += (c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

class Postgres final : public SqlDialect {
  public:
    std::string TableSql(const std::string& owner, const std::string& table) const override {
        return Name(owner) + "." + Name(table);
    }
    std::string ColumnSql(const std::string& column) const override { return Name(column); }
    // The routine's server function: "owner"."pkg.member".
    std::string RoutineSql(const std::string& owner, const std::string& name) const override {
        return Name(owner) + "." + Name(name);
    }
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
    // Over the server's own catalogue (roles, memberships, access lists, sequences,
    // tables) and the engine's schema "ora$cat" for what the server has no place for
    // (which roles are users or have a password, password-role grants, system privileges
    // other than CREATE SESSION). Users and roles are named as "ora$cat".principals keeps
    // them; objects by their server names read back as the engine writes them. A user's
    // rights on its own schema are its ownership, not a grant; a password role's CONNECT is
    // its logon, not CREATE SESSION.
    std::string DictionaryViewSql(const std::string& view) const override {
        // The engine's name of server name `x` (PgName reversed).
        auto engineName = [](const std::string& x) {
            return "CASE WHEN ora.ora_lower(" + x + ") = " + x + " THEN ora.ora_upper(" + x +
                   ") WHEN ora.ora_upper(" + x + ") = " + x + " THEN ora.ora_lower(" + x +
                   ") ELSE " + x + " END";
        };
        // The users' schemas, with the user (u) owning each.
        const std::string schemas =
            "\"ora$cat\".principals u JOIN pg_catalog.pg_namespace n ON n.nspname = u.schema "
            "AND u.kind = 'U' ";
        // The engine's user or role (g) that the server's role `oid` is, if any.
        auto principalOf = [](const std::string& oid) {
            return " LEFT JOIN pg_catalog.pg_roles gr ON gr.oid = " + oid +
                   " LEFT JOIN \"ora$cat\".principals g ON g.role = gr.rolname ";
        };
        if (view == "DBA_USERS")
            return "SELECT 'SYS'::text AS \"USERNAME\", 'NONE'::text AS \"AUTHENTICATION_TYPE\" "
                   "UNION ALL SELECT u.name, CASE WHEN r.rolcanlogin THEN 'PASSWORD' ELSE 'NONE' "
                   "END FROM \"ora$cat\".principals u JOIN pg_catalog.pg_roles r ON r.rolname = "
                   "u.role WHERE u.kind = 'U'";
        if (view == "DBA_ROLES")
            return "SELECT name AS \"ROLE\", CASE WHEN kind = 'P' THEN 'YES' ELSE 'NO' END AS "
                   "\"PASSWORD_REQUIRED\" FROM \"ora$cat\".principals WHERE kind IN ('R', 'P')";
        // Grantees that "ora$cat" names: 'public' or a user's or role's role (g).
        const std::string catalogGrantee =
            "CASE WHEN x.grantee = 'public' THEN 'PUBLIC' ELSE g.name END";
        const std::string catalogGranteeJoin =
            " LEFT JOIN \"ora$cat\".principals g ON g.role = x.grantee WHERE (x.grantee = "
            "'public' OR g.name IS NOT NULL)";
        if (view == "DBA_ROLE_PRIVS")
            return "SELECT DISTINCT g.name AS \"GRANTEE\", p.name AS \"GRANTED_ROLE\" FROM "
                   "pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles r ON r.oid = m.roleid "
                   "JOIN \"ora$cat\".principals p ON p.role = r.rolname AND p.kind = 'R'" +
                   principalOf("m.member") + "WHERE g.name IS NOT NULL UNION ALL SELECT " +
                   catalogGrantee +
                   ", p.name FROM \"ora$cat\".role_grants x JOIN \"ora$cat\".principals p ON "
                   "p.role = x.role" +
                   catalogGranteeJoin;
        if (view == "DBA_SYS_PRIVS")
            return "SELECT " + catalogGrantee +
                   " AS \"GRANTEE\", x.privilege AS \"PRIVILEGE\" FROM \"ora$cat\".sys_privs x" +
                   catalogGranteeJoin +
                   " UNION SELECT g.name, 'CREATE SESSION' FROM pg_catalog.pg_database d CROSS "
                   "JOIN pg_catalog.aclexplode(d.datacl) e" +
                   principalOf("e.grantee") +
                   "WHERE d.datname = pg_catalog.current_database() AND e.privilege_type = "
                   "'CONNECT' AND g.kind IN ('U', 'R')";
        if (view == "DBA_TAB_PRIVS")
            // A sequence's SELECT is the server's USAGE (granted with SELECT); a package's
            // EXECUTE is on its members' functions ("pkg.member").
            return "SELECT DISTINCT CASE WHEN o.grantee = 0 THEN 'PUBLIC' ELSE g.name END AS "
                   "\"GRANTEE\", u.name AS \"OWNER\", " +
                   engineName("o.object") +
                   " AS \"TABLE_NAME\", o.privilege AS \"PRIVILEGE\" FROM " + schemas +
                   "JOIN pg_catalog.pg_roles ur ON ur.rolname = u.role CROSS JOIN LATERAL ("
                   "SELECT c.relname::text, CASE WHEN c.relkind <> 'S' THEN e.privilege_type "
                   "WHEN e.privilege_type = 'USAGE' THEN 'SELECT' END, e.grantee FROM "
                   "pg_catalog.pg_class c CROSS JOIN pg_catalog.aclexplode(c.relacl) e WHERE "
                   "c.relnamespace = n.oid AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') "
                   "UNION ALL SELECT pg_catalog.split_part(f.proname, '.', 1), e.privilege_type, "
                   "e.grantee FROM pg_catalog.pg_proc f CROSS JOIN "
                   "pg_catalog.aclexplode(f.proacl) e WHERE f.pronamespace = n.oid) "
                   "o(object, privilege, grantee)" +
                   principalOf("o.grantee") +
                   "WHERE o.privilege IN ('SELECT', 'INSERT', 'UPDATE', 'DELETE', 'EXECUTE') "
                   "AND o.grantee <> ur.oid AND (o.grantee = 0 OR g.name IS NOT NULL)";
        if (view == "DBA_SEQUENCES")
            return "SELECT u.name AS \"SEQUENCE_OWNER\", " + engineName("c.relname::text") +
                   " AS \"SEQUENCE_NAME\", s.seqincrement AS \"INCREMENT_BY\", CASE WHEN "
                   "s.seqcache > 1 THEN s.seqcache ELSE 0 END AS \"CACHE_SIZE\" FROM " +
                   schemas +
                   "JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid JOIN "
                   "pg_catalog.pg_sequence s ON s.seqrelid = c.oid";
        return "SELECT u.name AS \"OWNER\", " + engineName("c.relname::text") +
               " AS \"TABLE_NAME\" FROM " + schemas +
               "JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid WHERE c.relkind IN ('r', "
               "'p')";
    }

  private:
    static std::string Name(const std::string& id) { return QuoteIdentifier(PgName(id)); }
};

}  // namespace

const SqlDialect& PostgresDialect() {
    static const Postgres d;
    return d;
}

}  // namespace oracle
