// Query blocks and the constructs only Oracle has: FROM lists and ANSI joins, outer
// joins written with (+) (WHERE conjuncts become LEFT JOIN ... ON clauses), ROWNUM (a row
// limit of its query block), star expansion and result names as Oracle gives them, GROUP
// BY and HAVING with Oracle's grouping checks, nested aggregates, set operators and
// ORDER BY (aliases, positions, NULLS FIRST/LAST).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/oracle/translation/translator.h"

namespace oracle::translate {

// Builds the SQL of whole queries. EmitSelect is the way in: it runs EmitCore for each query block
// and joins the blocks with their set operators. EmitCore first calls EmitFrom, which fills the
// scope that later expressions resolve against and hands back the WHERE text and the ROWNUM limit,
// then writes the select list, grouping and ordering, or leaves a block with nested aggregates to
// EmitNestedAggregates. Result columns are appended to outs in select-list order, and ORDER BY
// reads positions from it afterwards. Members such as block_ and nextvalOk_ hold the state of the
// block in progress and are put back on return.
std::string Translator::EmitFrom(const Select& s, Scope& scope, std::string& whereSql,
                                 RownumLimit& limit) {
    // Sources first, so that every condition can resolve its columns.
    bool ansi = false;
    for (auto& ref : s.from) {
        Source src;
        src.joinType = ref.joinType;
        ansi = ansi || !ref.joinType.empty();
        if (ref.sub) {
            std::vector<OutCol> outs;
            // The inline view gets this block's parent as its scope, not the scope being filled,
            // so it cannot see the other entries of the same FROM list. Its result columns become
            // the columns of this source.
            std::string sub = EmitSelect(*ref.sub, scope.parent, outs);
            src.derived = true;
            src.cols = outs;
            src.alias = ref.alias;
            src.fromSql = "(" + sub + ")";
            // A generated alias goes into the SQL but not into src.alias, so no qualified name can
            // refer to it. The number is the source's place in the list: the first source gives
            // ORA$FROM1, since it has not been added yet.
            if (!ref.alias.empty())
                src.fromSql += " AS " + Quote(ref.alias);
            else if (dialect_.DerivedTablesNeedAlias())
                src.fromSql +=
                    " AS " + Quote("ORA$FROM" + std::to_string(scope.sources.size() + 1));
        } else if (const DictionaryView* v = FindDictionaryView(ref.name)) {
            // The data dictionary is read by administrative sessions only.
            if (!s_.Admin()) OraError(942, "table or view does not exist");
            // Marked as derived so that column lookup and star expansion take the columns from the
            // list built here, since there is no table metadata behind a dictionary view.
            src.derived = true;
            for (auto& c : v->columns) {
                OutCol oc;
                oc.name = c.first;
                oc.info = Computed(c.second, c.second == db::DriverType::String ? 128 : 0);
                oc.info.name = c.first;
                src.cols.push_back(oc);
            }
            src.alias = ref.alias.empty() ? ref.name.parts.back() : ref.alias;
            src.fromSql = "(" + dialect_.DictionaryViewSql(v->name) + ") AS " + Quote(src.alias);
        } else {
            bool dual = false;
            const TableMeta* t = ResolveTable(ref.name, ref.line, ref.col, "SELECT", &dual);
            src.dual = dual;
            src.table = t;
            src.alias = ref.alias.empty() ? ref.name.parts.back() : ref.alias;
            if (dual)
                src.fromSql = "(SELECT 'X' AS \"DUMMY\") AS " + Quote(src.alias);
            else
                src.fromSql = dialect_.TableSql(t->owner, t->name) + " AS " + Quote(src.alias);
        }
        // Runs before the source is added, or it would clash with itself. Sources without an alias
        // are exempt, so several unnamed inline views can stand side by side.
        for (auto& other : scope.sources)
            if (!src.alias.empty() && other.alias == src.alias)
                sql::SyntaxError(918, "column ambiguously defined", ref.line, ref.col);
        scope.sources.push_back(std::move(src));
    }
    // A query on DUAL alone needs no FROM in SQLite.
    bool dualOnly = scope.sources.size() == 1 && scope.sources[0].dual;

    std::vector<ExprP> all, conj;
    if (s.where) SplitAnd(s.where, all);
    for (auto& c : all) {
        if (ContainsAggregate(*c))
            sql::SyntaxError(934, "group function is not allowed here", c->line, c->col);
        // ROWNUM compared with a value: a limit on the rows of this query block.
        bool cmp = c->kind == Expr::Binary && c->args.size() == 2 && c->op != "AND" &&
                   c->op != "OR" && c->op != "||" && c->op.find_first_of("+-*/") == std::string::npos;
        // Exactly one side may be ROWNUM. A comparison of ROWNUM with itself sets no limit and
        // stays an ordinary condition.
        if (cmp && (IsRownum(*c->args[0]) || IsRownum(*c->args[1])) &&
            !(IsRownum(*c->args[0]) && IsRownum(*c->args[1]))) {
            bool left = IsRownum(*c->args[0]);
            std::string op = c->op;
            // The limit is stored as if ROWNUM stood on the left, so a reversed comparison is
            // mirrored: 10 >= ROWNUM is kept as <= with the bound 10. Equality and inequality read
            // the same both ways and stay as they are.
            if (!left)
                op = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
            const Expr& bound = *c->args[left ? 1 : 0];
            // The bound is emitted against an empty scope, so it cannot read a column of this
            // block. It ends up in a LIMIT clause, which is evaluated once for the block and not
            // for each row.
            Scope none;
            limit.ops.push_back(op);
            limit.bounds.push_back(NumArg(Emit(bound, none)));
            continue;
        }
        // BETWEEN adds two limits. ops and bounds are parallel lists, so the lower bound must be
        // pushed first to meet the >= and the upper one second to meet the <=. NOT BETWEEN is no
        // single range and stays an ordinary condition.
        if (c->kind == Expr::Between && !c->negated && IsRownum(*c->args[0])) {
            Scope none;
            limit.ops.insert(limit.ops.end(), {">=", "<="});
            limit.bounds.push_back(NumArg(Emit(*c->args[1], none)));
            limit.bounds.push_back(NumArg(Emit(*c->args[2], none)));
            continue;
        }
        conj.push_back(c);
    }
    // Both lists are indexed by position in the FROM list. outerOn holds the ON conditions of a
    // source and deps the sources those conditions read; a source with an empty outerOn is an
    // inner one.
    std::vector<std::vector<std::string>> outerOn(scope.sources.size());
    std::vector<std::set<int>> deps(scope.sources.size());
    std::vector<std::string> plain;
    for (auto& c : conj) {
        std::vector<const Expr*> ids;
        bool markedUnderOr = false;
        CollectIdents(*c, ids, false, markedUnderOr);
        // Sorts the sources a condition touches into those marked with (+) and the rest. A
        // negative index means the name is no column of this block, such as one of an enclosing
        // query; that is fine for a plain name but an error for a marked one.
        std::set<int> marked, others;
        for (auto* id : ids) {
            int idx = SourceIndexOf(*id, scope);
            if (id->outerMark) {
                if (idx < 0)
                    sql::SyntaxError(904, "\"" + id->name.Joined() + "\": invalid identifier",
                                     id->line, id->col);
                marked.insert(idx);
            } else if (idx >= 0) {
                others.insert(idx);
            }
        }
        if (marked.empty()) {
            plain.push_back(Emit(*c, scope).sql);
            continue;
        }
        if (ansi)
            sql::SyntaxError(25156, "old style outer join (+) cannot be used with ANSI joins",
                             c->line, c->col);
        if (markedUnderOr)
            sql::SyntaxError(1719, "outer join operator (+) not allowed in operand of OR or IN",
                             c->line, c->col);
        if (marked.size() > 1)
            sql::SyntaxError(1468, "a predicate may reference only one outer-joined table", c->line,
                             c->col);
        // With a as source 0 and b as source 1, a.id = b.id(+) gives marked {1} and others {0}:
        // the condition goes to outerOn[1] and deps[1] becomes {0}. The source is taken out of its
        // own dependencies, because a condition that also reads b without the mark would otherwise
        // make b wait for itself.
        int t = *marked.begin();
        others.erase(t);
        outerOn[t].push_back(Emit(*c, scope).sql);
        deps[t].insert(others.begin(), others.end());
    }
    whereSql.clear();
    for (size_t i = 0; i < plain.size(); ++i) whereSql += (i ? " AND " : "") + plain[i];

    // whereSql is already set at this point, so conditions on a query without FROM still reach the
    // caller.
    if (dualOnly) {
        // An outer join on DUAL alone keeps its single row whatever the condition says.
        return "";
    }
    if (ansi) {
        std::string out;
        // ANSI joins keep the order as written, since each ON clause belongs to the join before
        // it. The ON conditions are emitted here and not while the sources were read, so their
        // names resolve against the complete list.
        for (size_t i = 0; i < s.from.size(); ++i) {
            const auto& ref = s.from[i];
            if (i == 0)
                out = scope.sources[i].fromSql;
            else if (ref.joinType.empty())
                out += ", " + scope.sources[i].fromSql;
            else {
                out += (ref.joinType == "LEFT"    ? " LEFT JOIN "
                        : ref.joinType == "CROSS" ? " CROSS JOIN "
                                                  : " JOIN ") +
                       scope.sources[i].fromSql;
                if (ref.joinOn && ContainsAggregate(*ref.joinOn))
                    sql::SyntaxError(934, "group function is not allowed here", ref.joinOn->line,
                                     ref.joinOn->col);
                if (ref.joinOn) out += " ON " + Emit(*ref.joinOn, scope).sql;
            }
        }
        return " FROM " + out;
    }
    // Inner tables keep their order; each outer-joined table follows the tables its
    // conditions read (Oracle allows any order in the FROM list).
    std::vector<int> order;
    std::vector<bool> placed(scope.sources.size(), false);
    for (size_t i = 0; i < scope.sources.size(); ++i)
        if (outerOn[i].empty()) {
            order.push_back(static_cast<int>(i));
            placed[i] = true;
        }
    // If each source is outer-joined to another, there is none to start from.
    if (order.empty())
        sql::SyntaxError(1416, "two tables cannot be outer-joined to each other", s.line, s.col);
    // Repeats until a pass places nothing. For FROM a, c, b with c depending on b and b on a, the
    // order starts as a; the first pass skips c and places b, the second places c, which gives a,
    // b, c. Sources that wait for each other are never ready, so the loop ends with some left over
    // and the check after it reports them.
    bool progress = true;
    while (order.size() < scope.sources.size() && progress) {
        progress = false;
        for (size_t i = 0; i < scope.sources.size(); ++i) {
            if (placed[i]) continue;
            bool ready = true;
            for (int d : deps[i]) ready = ready && placed[d];
            if (!ready) continue;
            order.push_back(static_cast<int>(i));
            placed[i] = true;
            progress = true;
        }
    }
    if (order.size() < scope.sources.size())
        sql::SyntaxError(1416, "two tables cannot be outer-joined to each other", s.line, s.col);
    std::string out;
    // Inner sources come first in order, so a LEFT JOIN always has something on its left and the
    // separator is needed between inner sources only.
    for (size_t k = 0; k < order.size(); ++k) {
        int i = order[k];
        if (outerOn[i].empty()) {
            out += (k ? dialect_.InnerJoinSeparator() : "") + scope.sources[i].fromSql;
        } else {
            std::string on;
            for (size_t j = 0; j < outerOn[i].size(); ++j) on += (j ? " AND " : "") + outerOn[i][j];
            out += " LEFT JOIN " + scope.sources[i].fromSql + " ON " + on;
        }
    }
    return " FROM " + out;
}

// Emits one query block without its set operators and appends its result columns to outs, which
// must be empty on entry for ORDER BY positions to match. A null order marks a block of a set
// operation, whose sorting EmitSelect adds after the last part; an empty list means a single query
// that does not sort. With positionalNames the SQL aliases are C1, C2 and so on, while outs keeps
// the Oracle names.
std::string Translator::EmitCore(const Select& s, const Scope* parent, std::vector<OutCol>& outs,
                                 bool positionalNames, const std::vector<sql::OrderItem>* order) {
    Scope scope;
    scope.parent = parent;
    // Blocks nest: an inline view in EmitFrom comes back here and sets block_ to itself. Each
    // level therefore saves the outer value and restores it on its way out.
    const Select* outerBlock = block_;
    block_ = &s;
    std::string where;
    RownumLimit limit;
    std::string from = EmitFrom(s, scope, where, limit);
    for (auto& g : s.groupBy)
        if (ContainsAggregate(*g))
            sql::SyntaxError(934, "group function is not allowed here", g->line, g->col);

    // ROWNUM numbers the rows that pass WHERE, before grouping, DISTINCT and sorting.
    // When any of those follow, or ROWNUM is read as a value, FROM and WHERE (with the
    // limit) become a derived table and the rest of the block reads from it.
    bool rownumRead = false, aggregate = !s.groupBy.empty();
    for (auto& it : s.items)
        if (it.expr) {
            rownumRead = rownumRead || ContainsRownum(*it.expr);
            aggregate = aggregate || ContainsAggregate(*it.expr);
        }
    // HAVING makes the block an aggregate one even without GROUP BY, so ungrouped columns are
    // refused there too.
    if (s.having) {
        rownumRead = rownumRead || ContainsRownum(*s.having);
        aggregate = true;
    }
    for (auto& g : s.groupBy) rownumRead = rownumRead || ContainsRownum(*g);
    if (order)
        for (auto& o : *order) rownumRead = rownumRead || ContainsRownum(*o.expr);
    // A limit can stay at the end of the block only if nothing happens between counting and
    // returning the rows. SELECT a FROM t WHERE ROWNUM <= 5 keeps its own LIMIT; with ORDER BY b
    // added, the LIMIT moves inside and the sort runs over those five rows. A block of a set
    // operation counts as followed too, since a LIMIT at its end would not belong to that block
    // alone.
    bool afterLimit = aggregate || s.distinct || !order || !order->empty();
    if (rownumRead || (!limit.empty() && afterLimit)) {
        std::string cols;
        // The inner columns are named alias.column, so equal column names of two tables stay apart
        // in the derived table.
        auto col = [&](const std::string& sqlText, const std::string& as) {
            cols += (cols.empty() ? "" : ", ") + sqlText + " AS " + dialect_.ColumnAlias(as);
        };
        for (auto& src : scope.sources) {
            if (src.table)
                for (auto& c : src.table->columns)
                    col(Quote(src.alias) + "." + dialect_.ColumnSql(c.name), src.alias + "." + c.name);
            else if (src.derived)
                for (auto& c : src.cols)
                    col((src.alias.empty() ? "" : Quote(src.alias) + ".") +
                            dialect_.ColumnAlias(c.name),
                        src.alias + "." + c.name);
        }
        if (rownumRead) col("row_number() OVER ()", "ORA$ROWNUM");
        // DUAL contributes no column, and a derived table needs at least one.
        if (cols.empty()) col("1", "ORA$ONE");
        std::string inner = "SELECT " + cols + from + (where.empty() ? "" : " WHERE " + where);
        if (!limit.empty()) inner += " LIMIT " + dialect_.RownumLimitSql(limit.ops, limit.bounds);
        from = " FROM (" + inner + ") AS \"ORA$RN\"";
        // From here on, columns resolve through the derived table and ROWNUM reads its numbered
        // column. The WHERE conditions were emitted earlier with the plain table names, which is
        // right because they stay inside. Expressions of the select list, GROUP BY, HAVING and
        // ORDER BY must be emitted after this point.
        for (auto& src : scope.sources) src.wrapper = "ORA$RN";
        if (rownumRead) scope.rownumSql = "\"ORA$RN\".\"ORA$ROWNUM\"";
        where.clear();
        // Both already stand in the derived table. Left in place, they would be written a second
        // time at the end of the block, where the original tables are out of reach.
        limit.clear();
    }

    bool nested = false;
    for (auto& it : s.items)
        if (it.expr)
            Walk(*it.expr, [&](const Expr& y) {
                if (y.kind == Expr::Call && IsAggregateName(y.name) && !y.args.empty() &&
                    ContainsAggregate(*y.args[0]))
                    nested = true;
                return !nested;
            });
    // Nested aggregates need GROUP BY. Without it the block goes on as usual, and EmitCall refuses
    // the inner aggregate when it emits the outer one. This early exit has to restore block_
    // itself.
    if (nested && !s.groupBy.empty()) {
        std::string out = EmitNestedAggregates(s, parent, scope, from, where, outs, positionalNames);
        block_ = outerBlock;
        return out;
    }

    std::string items;
    std::vector<std::string> itemSqls;
    // Keeps three records in step: the select-list text, the bare SQL of each item for the
    // DISTINCT check of ORDER BY, and outs. The positional alias is taken before the push, so the
    // first item is C1 and entry k of outs is position k + 1.
    auto add = [&](const std::string& sqlText, const std::string& name, db::ColumnInfo info,
                   bool anyType) {
        info.name = name;
        std::string as = positionalNames ? "C" + std::to_string(outs.size() + 1) : name;
        items += (items.empty() ? "" : ", ") + sqlText + " AS " + dialect_.ColumnAlias(as);
        itemSqls.push_back(sqlText);
        outs.push_back({name, info, anyType});
    };
    // NEXTVAL is allowed in the select list of the statement's own query only.
    bool rowBlock = &s == rowSelect_ && !s.distinct && s.groupBy.empty() && order &&
                    order->empty() && !aggregate;
    if (rowBlock) {
        std::vector<const Expr*> exprs;
        for (auto& it : s.items)
            if (it.expr) exprs.push_back(it.expr.get());
        BeginRow(exprs);
    }
    for (auto& it : s.items) {
        if (!it.expr) {
            // A star stands for plain columns, which an aggregate block does not accept: error 937
            // without GROUP BY, 979 with it.
            if (aggregate)
                sql::SyntaxError(s.groupBy.empty() ? 937 : 979,
                                 s.groupBy.empty() ? "not a single-group group function"
                                                   : "not a GROUP BY expression",
                                 s.line, s.col);
            bool any = false;
            for (auto& src : scope.sources) {
                if (!it.starQualifier.empty() && src.alias != it.starQualifier) continue;
                any = true;
                if (src.dual) {
                    add("'X'", "DUMMY", Computed(db::DriverType::String, 1), false);
                } else if (src.table) {
                    for (auto& c : src.table->columns) {
                        Emitted one;
                        // The reference is built by FindColumn and not from the name alone, so it
                        // follows the source into the derived table when the block was wrapped.
                        FindColumn(src, c.name, one);
                        add(one.sql, c.name, InfoOf(*src.table, c, c.name), false);
                    }
                } else {
                    for (auto& c : src.cols) {
                        Emitted one;
                        FindColumn(src, c.name, one);  // refuses names the view holds twice
                        add(one.sql, c.name, c.info, c.anyType);
                    }
                }
            }
            if (!any)
                sql::SyntaxError(904, "\"" + it.starQualifier + "\": invalid identifier", s.line,
                                 s.col);
            continue;
        }
        // The permission covers just the emission of a select item, so NEXTVAL in WHERE, GROUP BY
        // or ORDER BY of the same block is still refused.
        nextvalOk_ = rowBlock;
        Emitted v = Emit(*it.expr, scope);
        nextvalOk_ = false;
        if (&s == singleRow_) v.sql = "ora_single(" + v.sql + ")";
        std::string name;
        // An alias wins, then the last part of a column's name, so a.name is called NAME. An
        // expression such as a + 1 is named by its source text, as in Oracle. A leading double
        // quote in the SQL is what shows that a name without a base column was resolved to a
        // column.
        if (it.hasAlias)
            name = it.alias;
        else if (it.expr->kind == Expr::Ident &&
                 (!v.info.baseColumn.empty() || (!v.sql.empty() && v.sql[0] == '"')))
            name = it.expr->name.parts.back();  // a column, also of an inline view
        else if (it.expr->kind == Expr::Ident && it.expr->name.parts.size() == 1)
            name = it.expr->name.parts[0];
        else if (it.expr->kind == Expr::Ident && (it.expr->name.parts.back() == "NEXTVAL" ||
                                                  it.expr->name.parts.back() == "CURRVAL"))
            name = it.expr->name.parts.back();
        else
            name = it.expr->sourceText;
        add(v.sql, name, v.info, v.anyType);
    }
    std::string out = std::string("SELECT ") + (s.distinct ? "DISTINCT " : "") + items + from;
    if (!where.empty()) out += " WHERE " + where;
    std::vector<std::string> groupSqls;
    if (!s.groupBy.empty()) {
        out += " GROUP BY ";
        for (size_t i = 0; i < s.groupBy.size(); ++i) {
            // The emitted text of each GROUP BY term is kept, since checkGrouped recognises a
            // grouped expression by comparing SQL text.
            groupSqls.push_back(GroupTerm(Emit(*s.groupBy[i], scope).sql));
            out += (i ? ", " : "") + groupSqls.back();
        }
    }
    // With aggregates, every column of this block outside an aggregate must be a GROUP BY
    // expression (or part of one written whole).
    auto checkGrouped = [&](const Expr& x) {
        if (!aggregate) return;
        Walk(x, [&](const Expr& y) {
            if (y.kind == Expr::Call && IsAggregateName(y.name)) return false;
            if (y.kind == Expr::Literal || y.kind == Expr::Null || y.kind == Expr::Bind)
                return false;
            bool column = y.kind == Expr::Ident && SourceIndexOf(y, scope) >= 0;
            // A subtree whose SQL equals a GROUP BY term is accepted whole and not entered. With
            // GROUP BY a + b, the select item (a + b) * 2 passes: the walk goes through the
            // product, meets a + b, finds its text and never sees a or b alone. Columns of an
            // enclosing query have no source here and pass, being constant within the group.
            if ((column || !groupSqls.empty()) && ContainsColumnOf(y, scope) &&
                std::find(groupSqls.begin(), groupSqls.end(), Emit(y, scope).sql) !=
                    groupSqls.end())
                return false;
            if (column)
                sql::SyntaxError(s.groupBy.empty() ? 937 : 979,
                                 s.groupBy.empty() ? "not a single-group group function"
                                                   : "not a GROUP BY expression",
                                 y.line, y.col);
            return true;
        });
    };
    for (auto& it : s.items)
        if (it.expr) checkGrouped(*it.expr);
    if (s.having) {
        checkGrouped(*s.having);
        out += " HAVING " + Emit(*s.having, scope).sql;
    }
    if (order && !order->empty()) {
        std::string terms;
        for (size_t i = 0; i < order->size(); ++i) {
            const auto& o = (*order)[i];
            std::string term;
            const Expr& x = *o.expr;
            // A constant other than a position (a text, a signed number) orders nothing.
            if ((x.kind == Expr::Literal && x.isString) || x.kind == Expr::Null ||
                (x.kind == Expr::Unary && x.args[0]->kind == Expr::Literal))
                continue;
            // An unsigned number is a position in the select list, counted from 1 after stars have
            // been expanded, because outs holds the expanded columns.
            if (x.kind == Expr::Literal && !x.isString) {
                int pos = std::atoi(x.text.c_str());
                if (pos < 1 || pos > static_cast<int>(outs.size()))
                    sql::SyntaxError(1785,
                                     "ORDER BY item must be the number of a SELECT-list expression",
                                     x.line, x.col);
                term = x.text;
            } else {
                // A bare name refers first to the select list's result columns (an alias,
                // or a plain column's own name), so `a.codigo_empresa` listed once sorts
                // by that item even when another table of the FROM list has the column.
                int aliasPos = -1;
                if (x.kind == Expr::Ident && x.name.parts.size() == 1)
                    for (size_t k = 0; k < outs.size(); ++k)
                        if (outs[k].name == x.name.parts[0]) {
                            if (aliasPos >= 0)
                                sql::SyntaxError(960, "ambiguous column naming in select list",
                                                 x.line, x.col);
                            aliasPos = static_cast<int>(k);
                        }
                if (aliasPos >= 0) {
                    // The position is written rather than the name: a match on the third column
                    // gives 3. The name itself could mean a table column in the backend, or differ
                    // from the SQL alias when positionalNames is set.
                    term = std::to_string(aliasPos + 1);
                } else {
                    checkGrouped(x);
                    term = Emit(x, scope).sql;
                    // After DISTINCT a result row may stand for several source rows, so a sort
                    // expression has a definite value only if it is itself selected. The
                    // comparison is by emitted SQL.
                    if (s.distinct &&
                        std::find(itemSqls.begin(), itemSqls.end(), term) == itemSqls.end())
                        sql::SyntaxError(1791, "not a SELECTed expression", x.line, x.col);
                }
            }
            // Oracle sorts nulls last when ascending and first when descending.
            bool nullsFirst = o.nulls == 1 || (o.nulls == 0 && o.desc);
            // The null order is written out in full because backends differ in their default;
            // SQLite puts nulls first when ascending. ORDER BY a DESC gets NULLS FIRST, and a
            // written NULLS clause overrides the rule.
            terms += (terms.empty() ? "" : ", ") + term + (o.desc ? " DESC" : "") +
                     (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        }
        // If all terms were constants, terms is empty and no ORDER BY may be written.
        if (!terms.empty()) out += " ORDER BY " + terms;
    }
    // Only an unwrapped block still has a limit here; wrapping has cleared it.
    if (!limit.empty()) out += " LIMIT " + dialect_.RownumLimitSql(limit.ops, limit.bounds);
    block_ = outerBlock;
    return out;
}

// SELECT max(count(*)) ... GROUP BY g: the inner aggregates per group in a derived table,
// the outer aggregates over its rows (one row in all).
std::string Translator::EmitNestedAggregates(const Select& s, const Scope* parent, Scope& scope,
                                             const std::string& from, const std::string& where,
                                             std::vector<OutCol>& outs, bool positionalNames) {
    // Collects the innermost aggregates in select-list order. An aggregate around another one is
    // entered, one without is recorded and not entered: max(count(*)) and sum(max(x)) leave
    // count(*) and max(x). A column met on the way stands outside an inner aggregate and has no
    // single value in the one result row. Three levels are refused.
    std::vector<const Expr*> inner;
    for (auto& it : s.items) {
        if (!it.expr)
            sql::SyntaxError(937, "not a single-group group function", s.line, s.col);
        Walk(*it.expr, [&](const Expr& y) {
            if (y.kind == Expr::Call && IsAggregateName(y.name)) {
                if (!y.args.empty() && ContainsAggregate(*y.args[0])) {
                    if (y.args[0]->kind == Expr::Call && IsAggregateName(y.args[0]->name) &&
                        !y.args[0]->args.empty() && ContainsAggregate(*y.args[0]->args[0]))
                        sql::SyntaxError(935, "group function is nested too deeply", y.line, y.col);
                    return true;
                }
                inner.push_back(&y);
                return false;
            }
            if (y.kind == Expr::Ident && SourceIndexOf(y, scope) >= 0)
                sql::SyntaxError(937, "not a single-group group function", y.line, y.col);
            return true;
        });
    }
    std::string cols;
    // Keyed by the address of the expression node, so the outer pass must walk the same tree. Two
    // identical count(*) are two nodes and get a column each.
    std::map<const Expr*, Emitted> subst;
    for (size_t k = 0; k < inner.size(); ++k) {
        Emitted v = Emit(*inner[k], scope);
        std::string name = "C" + std::to_string(k + 1);
        cols += (k ? ", " : "") + v.sql + " AS " + Quote(name);
        // The replacement keeps the info of the inner aggregate and changes only the text, so the
        // outer aggregate still sees the right type. It must follow the line that uses the
        // original SQL.
        v.sql = "\"ORA$G\"." + Quote(name);
        subst[inner[k]] = v;
    }
    std::string sql = "SELECT " + (cols.empty() ? std::string("1") : cols) + from +
                      (where.empty() ? "" : " WHERE " + where) + " GROUP BY ";
    for (size_t i = 0; i < s.groupBy.size(); ++i)
        sql += (i ? ", " : "") + GroupTerm(Emit(*s.groupBy[i], scope).sql);
    // HAVING filters groups and belongs to the inner query. It is emitted while substitute_ is
    // still empty, so its aggregates are written as real calls.
    if (s.having) sql += " HAVING " + Emit(*s.having, scope).sql;
    // The outer scope has no sources, since the tables of the block are out of reach outside the
    // derived table; an enclosing query stays visible through the parent.
    Scope outer;
    outer.parent = parent;
    // From here until it is cleared, the recorded aggregates are replaced by their columns, and
    // EmitCall accepts the nesting. Left filled, it would also switch off that check for later
    // blocks.
    substitute_ = subst;
    std::string items;
    for (auto& it : s.items) {
        Emitted v = Emit(*it.expr, outer);
        std::string name = it.hasAlias ? it.alias : it.expr->sourceText;
        db::ColumnInfo info = v.info;
        info.name = name;
        std::string as = positionalNames ? "C" + std::to_string(outs.size() + 1) : name;
        items += (items.empty() ? "" : ", ") + v.sql + " AS " + dialect_.ColumnAlias(as);
        outs.push_back({name, info, v.anyType});
    }
    substitute_.clear();
    // For SELECT max(count(*)) FROM t GROUP BY g, the inner query yields count(*) as C1 for each
    // group, and the outer one reads max of "ORA$G"."C1" over those rows. There is no outer GROUP
    // BY, hence one row.
    return "SELECT " + items + " FROM (" + sql + ") AS \"ORA$G\"";
}

// True if a column of this block occurs anywhere in the expression; the walk stops at the first
// one. Names that belong to an enclosing query do not count.
bool Translator::ContainsColumnOf(const Expr& e, const Scope& sc) const {
    bool found = false;
    Walk(e, [&](const Expr& y) {
        if (y.kind == Expr::Ident && SourceIndexOf(y, sc) >= 0) found = true;
        return !found;
    });
    return found;
}

std::string Translator::EmitSelect(const Select& s, const Scope* parent, std::vector<OutCol>& outs,
                                   bool positionalNames) {
    if (s.forUpdate) sql::SyntaxError(900, "FOR UPDATE is not supported", s.line, s.col);
    // Subqueries and views nest at most this deep (the parser bounds the text already).
    if (++selectDepth_ > kMaxQueryDepth)
        sql::SyntaxError(900,
                         "statement too complex: query blocks nested more than " +
                             std::to_string(kMaxQueryDepth) + " deep",
                         s.line, s.col);
    // NEXTVAL in a subquery or view is refused; the statement's row comes back after.
    bool savedNext = nextvalOk_;
    nextvalOk_ = false;
    std::string out;
    // A single block gets its ORDER BY inside EmitCore, where it can sort by expressions that are
    // not selected. After a set operator only the result columns exist, so sorting is done here by
    // position.
    if (s.compound.empty()) {
        out = EmitCore(s, parent, outs, positionalNames, &s.orderBy);
    } else {
        out = EmitCore(s, parent, outs, positionalNames, nullptr);
        for (auto& [op, sel] : s.compound) {
            std::vector<OutCol> o2;
            std::string part = EmitCore(*sel, parent, o2, positionalNames, nullptr);
            if (o2.size() != outs.size())
                sql::SyntaxError(1789, "query block has incorrect number of result columns",
                                 sel->line, sel->col);
            // The first block gives the names, and the types are matched column by column. A
            // column without a type, such as NULL, takes the type of the next part but keeps its
            // name, and later parts are held to it: NULL, then 1, then 'a' fails with 1790 at the
            // third part.
            for (size_t i = 0; i < outs.size(); ++i) {
                Emitted l, r;
                l.info = outs[i].info;
                l.anyType = outs[i].anyType;
                r.info = o2[i].info;
                r.anyType = o2[i].anyType;
                Family fl = FamilyOf(l), fr = FamilyOf(r);
                if (fl == Family::Any) {
                    outs[i].info = o2[i].info;
                    outs[i].info.name = outs[i].name;
                    outs[i].anyType = o2[i].anyType;
                } else if (fr != Family::Any && fl != fr) {
                    sql::SyntaxError(1790,
                                     "expression must have same datatype as corresponding "
                                     "expression",
                                     sel->line, sel->col);
                }
            }
            // Set operators bind alike and evaluate left to right, as in Oracle; a
            // server that binds INTERSECT tighter gets what came before as one query.
            if (op == "INTERSECT" && &sel != &s.compound.front().second)
                out = "SELECT * FROM (" + out + ") \"ORA$SET\"";
            // A UNION B INTERSECT C becomes SELECT * FROM (A UNION B) "ORA$SET" INTERSECT C. The
            // first operator needs no such wrapping, since a single block stands before it. MINUS
            // is EXCEPT in standard SQL.
            out += (op == "MINUS" ? " EXCEPT " : " " + op + " ") + part;
        }
        if (!s.orderBy.empty()) {
            out += " ORDER BY ";
            for (size_t i = 0; i < s.orderBy.size(); ++i) {
                const auto& o = s.orderBy[i];
                const Expr& x = *o.expr;
                std::string term;
                if (x.kind == Expr::Literal && !x.isString)
                    term = x.text;
                else if (x.kind == Expr::Ident && x.name.parts.size() == 1) {
                    for (size_t k = 0; k < outs.size(); ++k)
                        if (outs[k].name == x.name.parts[0]) term = std::to_string(k + 1);
                }
                if (term.empty())
                    sql::SyntaxError(1785,
                                     "ORDER BY item must be the number of a SELECT-list expression",
                                     x.line, x.col);
                bool nullsFirst = o.nulls == 1 || (o.nulls == 0 && o.desc);
                out += (i ? ", " : "") + term + (o.desc ? " DESC" : "") +
                       (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
            }
        }
    }
    // Restoring the flag lets the rest of the calling statement use NEXTVAL again if it was
    // allowed before this query.
    nextvalOk_ = savedNext;
    --selectDepth_;
    return out;
}
}  // namespace oracle::translate
