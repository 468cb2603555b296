// The translator: from the Oracle syntax tree to the SQL of the session's backend, whose
// SqlDialect writes tables, columns, parameters and the few forms backends read
// differently. One walk over a statement; its concerns live in one file each:
//  1. name resolution and privileges (resolve_names.cpp): tables against the catalogue,
//     columns against the FROM entries of the query and of the queries around it, then
//     pseudo-columns (SYSDATE, USER), sequence values (seq.NEXTVAL) and routines (with or
//     without parentheses), and PL/SQL variables of an enclosing block; every object
//     named is checked against the session's privileges, with Oracle's errors;
//  2. query blocks and Oracle-only constructs (queries.cpp): outer joins (WHERE conjuncts
//     carrying (+) become LEFT JOIN ... ON clauses), ROWNUM, star expansion and result
//     names as Oracle gives them, grouping checks, nested aggregates;
//  3. expressions, types and implicit conversions (expressions.cpp), Oracle's built-in
//     functions (oracle_functions.cpp): Oracle functions and operators become the
//     engine's `ora_*` functions with Oracle semantics (each backend registers its own,
//     sqlite/ and postgres/);
//  4. statements (this file): queries, INSERT, UPDATE and DELETE, with written values
//     converted to the declared column type; the emitted text, its parameter slots and
//     its result columns make the Translation the execution stage runs.
// The translator reads the session through CatalogView only, never the session itself.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/oracle/translation/translator.h"

namespace oracle {
namespace translate {

std::optional<std::string> NativeDateMask(const std::string& mask) {
    static const char* const kElements[] = {"YYYY", "HH24", "MM", "MI", "DD", "SS"};
    const std::string separators = " /-:.,;";
    auto sameLetters = [](char element, char written) {
        return element == std::toupper(static_cast<unsigned char>(written));
    };
    std::string out;
    bool anyElement = false;
    for (size_t i = 0; i < mask.size();) {
        if (separators.find(mask[i]) != std::string::npos) {
            out += mask[i++];
            continue;
        }
        const char* found = nullptr;
        for (const char* el : kElements) {
            const size_t n = std::strlen(el);
            if (mask.size() - i >= n &&
                std::equal(el, el + n, mask.begin() + static_cast<std::ptrdiff_t>(i), sameLetters)) {
                found = el;
                break;
            }
        }
        if (!found) return std::nullopt;
        i += std::strlen(found);
        if (i < mask.size() && separators.find(mask[i]) == std::string::npos) return std::nullopt;
        out += found;
        anyElement = true;
    }
    if (!anyElement) return std::nullopt;
    return out;
}

// SQLite reads a whole-number literal in GROUP BY as the position of a result column;
// Oracle groups by the constant itself. Such a term is emitted as an expression.
std::string GroupTerm(const std::string& sql) {
    size_t b = 0, e = sql.size();
    while (b < e && (sql[b] == '(' || sql[b] == ' ')) ++b;
    while (e > b && (sql[e - 1] == ')' || sql[e - 1] == ' ')) --e;
    if (b < e && (sql[b] == '-' || sql[b] == '+')) ++b;
    const bool whole = b < e && std::all_of(sql.begin() + static_cast<std::ptrdiff_t>(b),
                                            sql.begin() + static_cast<std::ptrdiff_t>(e),
                                            [](char c) { return c >= '0' && c <= '9'; });
    return whole ? "(" + sql + ")+0" : sql;
}



Family FamilyOf(const Emitted& e) {
    if (e.anyType) return Family::Any;
    switch (e.info.type) {
        case db::DriverType::Decimal:
        case db::DriverType::DecimalHigh:
        case db::DriverType::Float:
        case db::DriverType::Integer:
            return Family::Number;
        case db::DriverType::String:
        case db::DriverType::Memo:
            return Family::Text;
        case db::DriverType::DateTime:
            return Family::Date;
        case db::DriverType::Unknown:
            return Family::Any;
        default:
            return Family::Other;
    }
}

const char* FamilyName(Family f) {
    return f == Family::Number ? "NUMBER" : f == Family::Date ? "DATE" : f == Family::Text ? "CHAR" : "BLOB";
}

bool IsAggregateName(const Name& n) {
    if (n.parts.size() != 1) return false;
    const std::string& f = n.parts[0];
    return f == "COUNT" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX";
}

// Visits an expression and its operands, not entering subqueries (they are query blocks
// of their own). The visitor returns false to skip an expression's operands.
void Walk(const Expr& e, const std::function<bool(const Expr&)>& visit) {
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (!visit(*x)) continue;
        for (auto it = x->args.rbegin(); it != x->args.rend(); ++it)
            if (*it) todo.push_back(it->get());
    }
}

bool ContainsAggregate(const Expr& e) {
    bool found = false;
    Walk(e, [&](const Expr& x) {
        if (x.kind == Expr::Call && IsAggregateName(x.name)) found = true;
        return !found;
    });
    return found;
}

bool IsRownum(const Expr& e) {
    return e.kind == Expr::Ident && e.name.parts.size() == 1 && e.name.parts[0] == "ROWNUM";
}

// WHERE ... AND ROWNUM = 1 (or <= 1, < 2) with literals: at most one row.
bool LimitsToOneRow(const Select& q) {
    if (!q.where) return false;
    std::vector<ExprP> conj;
    SplitAnd(q.where, conj);
    for (auto& c : conj)
        if (c->kind == Expr::Binary && IsRownum(*c->args[0]) &&
            c->args[1]->kind == Expr::Literal && !c->args[1]->isString &&
            ((c->op == "=" && c->args[1]->text == "1") ||
             (c->op == "<=" && c->args[1]->text == "1") ||
             (c->op == "<" && c->args[1]->text == "2")))
            return true;
    return false;
}

bool ContainsRownum(const Expr& e) {
    bool found = false;
    Walk(e, [&](const Expr& x) {
        if (IsRownum(x)) found = true;
        return !found;
    });
    return found;
}


std::string Literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

const DictionaryView* FindDictionaryView(const Name& n) {
    using T = db::DriverType;
    static const std::vector<DictionaryView> views = {
        {"DBA_USERS", {{"USERNAME", T::String}, {"AUTHENTICATION_TYPE", T::String}}},
        {"DBA_ROLES", {{"ROLE", T::String}, {"PASSWORD_REQUIRED", T::String}}},
        {"DBA_ROLE_PRIVS", {{"GRANTEE", T::String}, {"GRANTED_ROLE", T::String}}},
        {"DBA_SYS_PRIVS", {{"GRANTEE", T::String}, {"PRIVILEGE", T::String}}},
        {"DBA_TAB_PRIVS",
         {{"GRANTEE", T::String},
          {"OWNER", T::String},
          {"TABLE_NAME", T::String},
          {"PRIVILEGE", T::String}}},
        {"DBA_SEQUENCES",
         {{"SEQUENCE_OWNER", T::String},
          {"SEQUENCE_NAME", T::String},
          {"INCREMENT_BY", T::Float},
          {"CACHE_SIZE", T::Float}}},
        {"DBA_TABLES", {{"OWNER", T::String}, {"TABLE_NAME", T::String}}},
    };
    std::string view;
    if (n.parts.size() == 1)
        view = n.parts[0];
    else if (n.parts.size() == 2 && n.parts[0] == "SYS")
        view = n.parts[1];
    for (auto& v : views)
        if (view == v.name) return &v;
    return nullptr;
}

void SplitAnd(const ExprP& e, std::vector<ExprP>& out) {
    // Without recursion: a long AND chain is a deep tree.
    std::vector<ExprP> todo{e};
    while (!todo.empty()) {
        ExprP x = todo.back();
        todo.pop_back();
        if (x->kind == Expr::Binary && x->op == "AND") {
            todo.push_back(x->args[1]);
            todo.push_back(x->args[0]);
        } else {
            out.push_back(x);
        }
    }
}

std::string Translator::Wrap(const TableMeta& t, const ColumnMeta& c, const std::string& v) {
    std::string full = Literal("\"" + t.owner + "\".\"" + t.name + "\".\"" + c.name + "\"");
    if (c.type == "NUMBER")
        return "ora_num(" + v + ", " + std::to_string(c.precision) + ", " +
               std::to_string(c.scale) + ", " + full + ")";
    if (c.type == "VARCHAR2" || c.type == "CHAR" || c.type == "CLOB")
        return "ora_str(" + v + ", " + std::to_string(c.type == "CLOB" ? 0 : c.size) + ", " +
               (c.type == "CHAR" ? "1" : "0") + ", " + full + ")";
    if (c.type == "DATE") return "ora_date(" + v + ", " + full + ")";
    return v;
}

void Translator::Statement(const sql::Statement& st) {
    using K = sql::Statement::Kind;
    if (st.kind == K::Query) {
        rowSelect_ = st.select.get();
        std::vector<OutCol> outs;
        out_.emittedSql = EmitSelect(*st.select, nullptr, outs);
        for (auto& o : outs) {
            db::ColumnInfo c = o.info;
            c.name = o.name;
            if (c.type == db::DriverType::Unknown) c.type = db::DriverType::String;
            out_.columns.push_back(c);
        }
        return;
    }
    std::string priv = st.kind == K::Insert ? "INSERT" : st.kind == K::Update ? "UPDATE" : "DELETE";
    // Aggregates belong to queries only.
    std::vector<ExprP> dmlExprs = st.values;
    if (st.where) dmlExprs.push_back(st.where);
    for (auto& x : dmlExprs)
        if (ContainsAggregate(*x))
            sql::SyntaxError(934, "group function is not allowed here", x->line, x->col);
    bool dual = false;
    const TableMeta* t = ResolveTable(st.table, st.line, st.col, priv, &dual);
    if (dual) sql::SyntaxError(1031, "insufficient privileges", st.line, st.col);
    Scope scope;
    Source src;
    src.table = t;
    src.alias = st.alias.empty() ? st.table.parts.back() : st.alias;
    scope.sources.push_back(src);
    std::string target = dialect_.TableSql(t->owner, t->name);
    if (st.kind == K::Insert) {
        std::vector<const ColumnMeta*> cols;
        if (st.columns.empty())
            for (auto& c : t->columns) cols.push_back(&c);
        for (auto& name : st.columns) {
            const ColumnMeta* c = t->Find(name);
            if (!c) sql::SyntaxError(904, "\"" + name + "\": invalid identifier", st.line, st.col);
            for (auto* prev : cols)
                if (prev == c) sql::SyntaxError(957, "duplicate column name", st.line, st.col);
            cols.push_back(c);
        }
        std::string colSql, valSql;
        for (size_t i = 0; i < cols.size(); ++i) colSql += (i ? ", " : "") + dialect_.ColumnSql(cols[i]->name);
        // Defaults that are not constants (SYSDATE, USER) are supplied here.
        std::vector<const ColumnMeta*> pseudo;
        for (auto& c : t->columns)
            if (!c.defaultPseudo.empty() && std::find(cols.begin(), cols.end(), &c) == cols.end()) {
                pseudo.push_back(&c);
                colSql += (colSql.empty() ? "" : ", ") + dialect_.ColumnSql(c.name);
            }
        auto pseudoSql = [&](const ColumnMeta* c) {
            return Wrap(*t, *c, c->defaultPseudo == "SYSDATE" ? SysdateSql() : UserSql());
        };
        if (st.select) {
            rowSelect_ = st.select.get();
            std::vector<OutCol> outs;
            std::string sub = EmitSelect(*st.select, nullptr, outs, true);
            if (outs.size() > cols.size())
                sql::SyntaxError(913, "too many values", st.line, st.col);
            if (outs.size() < cols.size())
                sql::SyntaxError(947, "not enough values", st.line, st.col);
            for (size_t i = 0; i < cols.size(); ++i)
                valSql += (i ? ", " : "") +
                          Wrap(*t, *cols[i], "\"S\".\"C" + std::to_string(i + 1) + "\"");
            for (auto* c : pseudo) valSql += (valSql.empty() ? "" : ", ") + pseudoSql(c);
            out_.emittedSql = "INSERT INTO " + target + " (" + colSql + ") SELECT " + valSql +
                             " FROM (" + sub + ") AS \"S\"";
        } else {
            if (st.values.size() > cols.size())
                sql::SyntaxError(913, "too many values", st.line, st.col);
            if (st.values.size() < cols.size())
                sql::SyntaxError(947, "not enough values", st.line, st.col);
            Scope empty;
            // SQLite computes the values in the table's column order: the row's NEXTVAL
            // is drawn by the first of them in that order.
            std::vector<size_t> byTable(cols.size());
            for (size_t i = 0; i < cols.size(); ++i) byTable[i] = i;
            std::sort(byTable.begin(), byTable.end(),
                      [&](size_t x, size_t y) { return cols[x] < cols[y]; });
            std::vector<const Expr*> exprs;
            for (auto i : byTable) exprs.push_back(st.values[i].get());
            BeginRow(exprs);
            std::vector<std::string> vals(cols.size());
            nextvalOk_ = true;
            for (auto i : byTable) {
                if (st.values[i]->kind == Expr::Ident && st.values[i]->name.parts.size() == 1 &&
                    st.values[i]->name.parts[0] == "DEFAULT")
                    vals[i] = DefaultSql(*t, *cols[i]);
                else
                    vals[i] = Wrap(*t, *cols[i], Emit(*st.values[i], empty).sql);
            }
            nextvalOk_ = false;
            for (size_t i = 0; i < cols.size(); ++i) valSql += (i ? ", " : "") + vals[i];
            for (auto* c : pseudo) valSql += (valSql.empty() ? "" : ", ") + pseudoSql(c);
            out_.emittedSql = "INSERT INTO " + target + " (" + colSql + ") VALUES (" + valSql + ")";
        }
        return;
    }
    std::string head =
        (st.kind == K::Update ? "UPDATE " : "DELETE FROM ") + target + " AS " + Quote(src.alias);
    if (st.kind == K::Update) {
        // SET values are emitted in the table's column order, the order SQLite computes
        // them in, so that the row's NEXTVAL is drawn by the first.
        std::vector<std::pair<const ColumnMeta*, size_t>> targets;
        for (size_t i = 0; i < st.columns.size(); ++i) {
            const ColumnMeta* c = t->Find(st.columns[i]);
            if (!c)
                sql::SyntaxError(904, "\"" + st.columns[i] + "\": invalid identifier", st.line,
                                 st.col);
            targets.emplace_back(c, i);
        }
        std::sort(targets.begin(), targets.end());
        std::vector<const Expr*> exprs;
        for (auto& [c, i] : targets) exprs.push_back(st.values[i].get());
        BeginRow(exprs);
        std::string sets;
        nextvalOk_ = true;
        for (auto& [c, i] : targets) {
            bool isDefault = st.values[i]->kind == Expr::Ident &&
                             st.values[i]->name.parts.size() == 1 &&
                             st.values[i]->name.parts[0] == "DEFAULT";
            sets += (sets.empty() ? "" : ", ") + dialect_.ColumnSql(c->name) + " = " +
                    (isDefault ? DefaultSql(*t, *c) : Wrap(*t, *c, Emit(*st.values[i], scope).sql));
        }
        nextvalOk_ = false;
        head += " SET " + sets;
    }
    if (st.where) head += " WHERE " + Emit(*st.where, scope).sql;
    out_.emittedSql = head;
}

}  // namespace translate

void TranslateStatement(CatalogView& s, const sql::Statement& st, Translation& out,
                        const PlScope* pl, bool definerRights) {
    translate::Translator t(s, out, pl, definerRights);
    t.Statement(st);
}

std::vector<std::string> BindNamesOf(const std::string& text) {
    std::vector<std::string> names, upper;
    for (auto& tok : sql::Tokenize(text)) {
        if (tok.kind != sql::TokKind::Bind) continue;
        std::string u = tok.text;
        for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::find(upper.begin(), upper.end(), u) != upper.end()) continue;
        upper.push_back(u);
        names.push_back(tok.text);
    }
    return names;
}

}  // namespace oracle
