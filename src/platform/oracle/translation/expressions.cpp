// Expressions, their types and Oracle's implicit conversions: literals, binds,
// operators (arithmetic exact on whole numbers, `||` reading NULL as '', comparisons that
// read text as a date or a number, blank-padded CHAR comparison), CASE, IN, EXISTS,
// ANY/ALL, LIKE, subqueries; chains of one operator without recursion.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/oracle/translation/translator.h"

namespace oracle::translate {

// Turns one expression node into SQL text together with its type information, calling itself for
// the operands. Callers use the returned info, intExact, anyType and isChar to decide which
// conversions to write around the text, so a new case has to set them correctly as well as the
// SQL.
Emitted Translator::Emit(const Expr& e, const Scope& sc) {
    if (!substitute_.empty()) {
        // Replacements are looked up by the address of the node, not by its content, so two equal
        // expressions at different places in the tree are separate keys. The lookup comes before
        // the switch so that a replaced node is not translated again.
        auto it = substitute_.find(&e);
        if (it != substitute_.end()) return it->second;
    }
    switch (e.kind) {
        case Expr::Literal:
            if (e.isString) {
                // The length is measured in bytes, so text with multi-byte characters reaches the
                // limit with fewer characters.
                if (e.text.size() > kMaxText)
                    sql::SyntaxError(1704, "string literal too long", e.line, e.col);
                return {Literal(e.text),
                        Computed(db::DriverType::String, static_cast<int>(e.text.size()))};
            } else {
                Emitted n{e.text, Computed(db::DriverType::Float)};
                // Only a literal without a point or exponent counts as a whole number: 42 does,
                // 4.0 and 1e3 do not. This flag later permits plain SQL arithmetic instead of the
                // decimal functions.
                n.intExact = e.text.find_first_of(".eE") == std::string::npos;
                return n;
            }
        case Expr::Null: {
            Emitted n{"NULL", Computed(db::DriverType::String)};
            // NULL is given the String type only because some type is needed; anyType records that
            // it does not really have one.
            n.anyType = true;
            return n;
        }
        case Expr::Bind: {
            // The type of a bound value is not known during translation, so it is described as
            // text of 4000 and marked anyType.
            Emitted b{ParamSql(e.text, e.line, e.col), Computed(db::DriverType::String, 4000)};
            b.anyType = true;
            return b;
        }
        case Expr::Ident:
            return EmitIdent(e, sc);
        case Expr::Star:
            sql::SyntaxError(936, "missing expression", e.line, e.col);
        case Expr::Call:
            return EmitCall(e, sc);
        case Expr::Unary: {
            Emitted a = Emit(*e.args[0], sc);
            if (e.op == "NOT") return {"(NOT " + a.sql + ")", Computed(db::DriverType::Integer)};
            // A sign needs a number, so an operand that is not one is wrapped first: -'5' becomes
            // (-ora_to_number('5')). The sign does not change whether the value is a whole number,
            // so intExact is carried over.
            Emitted r{"(" + e.op + (IsNumber(a) ? a.sql : "ora_to_number(" + a.sql + ")") + ")",
                      Computed(db::DriverType::Float)};
            r.intExact = a.intExact;
            return r;
        }
        case Expr::Binary:
            return EmitBinary(e, sc);
        case Expr::Case: {
            // The args hold the optional operand, then WHEN and THEN in pairs, then the optional
            // ELSE. For CASE x WHEN 1 THEN 'a' ELSE 'b' END there are four: i starts at 1 after
            // the operand, end is 3, and the loop runs once.
            std::string out = "(CASE";
            size_t i = 0;
            if (e.hasOperand) out += " " + Emit(*e.args[i++], sc).sql;
            size_t end = e.args.size() - (e.hasElse ? 1 : 0);
            db::ColumnInfo info = Computed(db::DriverType::Unknown);
            // Every result has the data type of the first one that is not NULL.
            Family fam = Family::Any;
            auto checkFamily = [&](const Emitted& r, const Expr& at) {
                Family f = FamilyOf(r);
                // A result without a family of its own, such as NULL, neither fixes the family nor
                // conflicts with it.
                if (f == Family::Any) return;
                if (fam == Family::Any)
                    fam = f;
                else if (f != fam)
                    sql::SyntaxError(932,
                                     std::string("inconsistent datatypes: expected ") +
                                         FamilyName(fam) + " got " + FamilyName(f),
                                     at.line, at.col);
            };
            // Conditions and results; the results are written once the type is known.
            std::vector<std::pair<std::string, Emitted>> arms;
            for (; i + 1 < end + 1 && i < end; i += 2) {
                Emitted w = Emit(*e.args[i], sc), t = Emit(*e.args[i + 1], sc);
                checkFamily(t, *e.args[i + 1]);
                // A literal NULL is passed over when choosing the result's type, so CASE WHEN a
                // THEN NULL WHEN b THEN 5 END is described as a number.
                if (info.type == db::DriverType::Unknown && e.args[i + 1]->kind != Expr::Null)
                    info = t.info;
                arms.emplace_back(" WHEN " + w.sql + " THEN ", t);
                if (info.type == db::DriverType::String)
                    info.size = std::max(info.size, t.info.size);
            }
            if (e.hasElse) {
                Emitted el = Emit(*e.args.back(), sc);
                checkFamily(el, *e.args.back());
                if (info.type == db::DriverType::Unknown) info = el.info;
                arms.emplace_back(" ELSE ", el);
            }
            // Writing the results has to wait until the loop is over: an early NULL can only be
            // given the family that a later result settles.
            for (auto& [head, result] : arms) out += head + AsFamily(result, fam);
            if (info.type == db::DriverType::Unknown) info = Computed(db::DriverType::String);
            // The type may come from a column, but a CASE result is a computed value and must not
            // be reported as that column.
            info.baseColumn.clear();
            info.baseTable.clear();
            return {out + " END)", info};
        }
        case Expr::Subquery: {
            // More than one row from a scalar subquery is ORA-01427 (SQLite would take the
            // first). A block that surely gives at most one row is left as it is; a plain
            // block gets its value through the ora_single aggregate; any other is wrapped.
            const Select& q = *e.sub;
            bool single = q.items.size() == 1 && q.items[0].expr && q.compound.empty();
            // These blocks cannot give a second row: an aggregate or HAVING without GROUP BY makes
            // one group of the whole input, and DUAL alone has a single row. LimitsToOneRow
            // decides the remaining case.
            bool oneRow = single && q.groupBy.empty() &&
                          (ContainsAggregate(*q.items[0].expr) || q.having ||
                           (q.from.size() == 1 && !q.from[0].sub && q.from[0].name.parts.size() == 1 &&
                            q.from[0].name.parts[0] == "DUAL") ||
                           LimitsToOneRow(q));
            // DISTINCT is kept out because an aggregate in the select list reads the rows before
            // duplicates are removed, so two equal values would count as two rows. Such blocks
            // take the wrapped form, where ora_single reads the finished result.
            bool plain = single && !oneRow && q.groupBy.empty() && !q.distinct &&
                         !(q.where && ContainsRownum(*q.where));
            // singleRow_ names the one block to be treated as plain. The outer value is put back
            // after EmitSelect, because scalar subqueries can be nested and the enclosing block
            // may still need its own.
            const Select* savedSingle = singleRow_;
            singleRow_ = plain ? &q : nullptr;
            std::vector<OutCol> outs;
            std::string sub = EmitSelect(q, &sc, outs, true);
            singleRow_ = savedSingle;
            if (outs.size() != 1) sql::SyntaxError(913, "too many values", e.line, e.col);
            db::ColumnInfo info = outs[0].info;
            info.baseColumn.clear();
            info.baseTable.clear();
            if (oneRow || plain) return {"(" + sub + ")", info};
            // The wrapper reads the value by the name C1, so the inner select has to give its
            // column that name.
            return {"(SELECT ora_single(\"C1\") FROM (" + sub + ")" +
                        (dialect_.DerivedTablesNeedAlias() ? " AS \"ORA$S\"" : "") + ")",
                    info};
        }
        case Expr::Exists: {
            // The column list is required by EmitSelect but not used: EXISTS asks only whether
            // there is a row, so the number of columns is not checked.
            std::vector<OutCol> outs;
            return {"EXISTS (" + EmitSelect(*e.sub, &sc, outs) + ")",
                    Computed(db::DriverType::Integer)};
        }
        case Expr::Row: {
            // Only as the left side of IN (handled there).
            sql::SyntaxError(920, "invalid relational operator", e.line, e.col);
        }
        case Expr::Quantified: {
            // x op ANY (...) is true when the comparison holds for some value; x op ALL
            // (...) when it holds for every value (and for none at all).
            bool all = e.text == "ALL";
            if (!e.sub) {
                std::string out;
                // Each listed value becomes a comparison of its own, built as a temporary node and
                // sent through EmitBinary so that it gets the usual date, number and CHAR
                // handling. X = ANY (1, 2) becomes ((X = 1) OR (X = 2)), and ALL joins with AND.
                // The left side is written out once per value.
                for (size_t i = 1; i < e.args.size(); ++i) {
                    Expr cmp;
                    cmp.kind = Expr::Binary;
                    cmp.op = e.op;
                    cmp.line = e.line;
                    cmp.col = e.col;
                    cmp.args = {e.args[0], e.args[i]};
                    out += (i > 1 ? (all ? " AND " : " OR ") : "") + EmitBinary(cmp, sc).sql;
                }
                return {"(" + out + ")", Computed(db::DriverType::Integer)};
            }
            Emitted a = Emit(*e.args[0], sc);
            std::vector<OutCol> outs;
            std::string sub = EmitSelect(*e.sub, &sc, outs, true);
            if (outs.size() != 1) sql::SyntaxError(913, "too many values", e.line, e.col);
            std::string l = a.sql, r = "\"ORA$Q\".\"C1\"";
            Emitted col;
            col.info = outs[0].info;
            // The subquery's column is known only by its type, so the conversion is written around
            // its name. A number on one side makes the text side a number; a bound value on the
            // left is converted too when the column is numeric.
            if (IsNumber(a) && FamilyOf(col) == Family::Text) r = "ora_to_number(" + r + ")";
            if (IsNumber(col) && (FamilyOf(a) == Family::Text || e.args[0]->kind == Expr::Bind))
                l = "ora_to_number(" + l + ")";
            std::string cmp = "(" + l + " " + e.op + " " + r + ")";
            std::string from = " FROM (" + sub + ") AS \"ORA$Q\" WHERE ";
            if (!all) return {"EXISTS (SELECT 1" + from + cmp + ")", Computed(db::DriverType::Integer)};
            // ALL is written as the absence of a counterexample, so an empty subquery gives true.
            // The NULL tests are needed because NOT of an unknown comparison is not true and the
            // row would be missed: for 5 > ALL (3, NULL) the NULL row is found by its IS NULL test
            // and the result is false.
            return {"NOT EXISTS (SELECT 1" + from + "NOT " + cmp + " OR " + r + " IS NULL OR " + l +
                        " IS NULL)",
                    Computed(db::DriverType::Integer)};
        }
        case Expr::InSub: {
            std::vector<OutCol> outs;
            std::string sub = EmitSelect(*e.sub, &sc, outs);
            if (e.args[0]->kind == Expr::Row) {
                const auto& row = e.args[0]->args;
                // The row and the subquery must have the same number of columns; too few and too
                // many raise different Oracle errors.
                if (outs.size() < row.size()) sql::SyntaxError(947, "not enough values", e.line, e.col);
                if (outs.size() > row.size()) sql::SyntaxError(913, "too many values", e.line, e.col);
                std::string l;
                for (size_t i = 0; i < row.size(); ++i) l += (i ? ", " : "") + Emit(*row[i], sc).sql;
                return {"((" + l + ")" + (e.negated ? " NOT IN (" : " IN (") + sub + "))",
                        Computed(db::DriverType::Integer)};
            }
            Emitted a = Emit(*e.args[0], sc);
            if (outs.size() != 1) sql::SyntaxError(913, "too many values", e.line, e.col);
            return {"(" + a.sql + (e.negated ? " NOT IN (" : " IN (") + sub + "))",
                    Computed(db::DriverType::Integer)};
        }
        case Expr::InList: {
            if (e.args[0]->kind == Expr::Row) {
                // (a, b) IN ((1, 2), (3, 4))
                const auto& row = e.args[0]->args;
                std::string l, values;
                for (size_t i = 0; i < row.size(); ++i) l += (i ? ", " : "") + Emit(*row[i], sc).sql;
                // Item 0 is the tested row, so the values start at 1. The result has the form ((A,
                // B) IN (VALUES (1, 2), (3, 4))). An item with too many values raises ORA-00913; a
                // shorter one, or one that is no row, raises ORA-00920.
                for (size_t k = 1; k < e.args.size(); ++k) {
                    const Expr& item = *e.args[k];
                    if (item.kind != Expr::Row || item.args.size() != row.size())
                        sql::SyntaxError(item.kind == Expr::Row && item.args.size() > row.size() ? 913 : 920,
                                         item.kind == Expr::Row && item.args.size() > row.size()
                                             ? "too many values"
                                             : "invalid relational operator",
                                         item.line, item.col);
                    std::string one;
                    for (size_t i = 0; i < row.size(); ++i)
                        one += (i ? ", " : "") + Emit(*item.args[i], sc).sql;
                    values += (k > 1 ? ", (" : "(") + one + ")";
                }
                return {"((" + l + ")" + (e.negated ? " NOT IN (VALUES " : " IN (VALUES ") + values + "))",
                        Computed(db::DriverType::Integer)};
            }
            Emitted a = Emit(*e.args[0], sc);
            // args[0] is the tested expression, so 1001 entries are exactly 1000 values. Lists of
            // rows have returned above and are not counted.
            if (e.args.size() > 1001)
                sql::SyntaxError(1795, "maximum number of expressions in a list is 1000", e.line,
                                 e.col);
            // A CHAR column compares as stored, so with its trailing blanks (the literals are
            // padded to its length below).
            std::string out =
                "(" + (a.isChar ? AsText(a) : a.sql) + (e.negated ? " NOT IN (" : " IN (");
            for (size_t i = 1; i < e.args.size(); ++i) {
                Emitted v = Emit(*e.args[i], sc);
                std::string item = v.sql;
                // The tested expression decides how each item is read. Padding acts only on text
                // literals against a CHAR column; for a number or a date the item is then replaced
                // by its converted form.
                PadForChar(a, *e.args[i], item);
                if (IsNumber(a)) item = NumberOperand(*e.args[i], v, item);
                if (IsDate(a)) item = DateOperand(*e.args[i], v);
                out += (i > 1 ? ", " : "") + item;
            }
            return {out + "))", Computed(db::DriverType::Integer)};
        }
        case Expr::Between: {
            Emitted a = Emit(*e.args[0], sc), lo = Emit(*e.args[1], sc), hi = Emit(*e.args[2], sc);
            // Only the type of the tested value decides the conversion, and both bounds are
            // converted alike, so that text bounds are not compared as text with a date or a
            // number.
            if (IsDate(a)) {
                lo.sql = DateOperand(*e.args[1], lo);
                hi.sql = DateOperand(*e.args[2], hi);
            }
            if (IsNumber(a)) {
                lo.sql = NumberOperand(*e.args[1], lo, lo.sql);
                hi.sql = NumberOperand(*e.args[2], hi, hi.sql);
            }
            return {"(" + a.sql + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + lo.sql + " AND " +
                        hi.sql + ")",
                    Computed(db::DriverType::Integer)};
        }
        case Expr::IsNull: {
            Emitted a = Emit(*e.args[0], sc);
            return {"(" + Typed(a) + (e.negated ? " IS NOT NULL)" : " IS NULL)"),
                    Computed(db::DriverType::Integer)};
        }
        case Expr::Like: {
            Emitted a = Emit(*e.args[0], sc), pat = Emit(*e.args[1], sc);
            // Both sides are made text, since LIKE works on characters. The dialect supplies the
            // escape part in both cases, with or without a written ESCAPE.
            std::string out = "(" + AsText(a) + (e.negated ? " NOT LIKE " : " LIKE ");
            if (e.args.size() > 2)
                out += dialect_.LikeWithEscape(AsText(pat),
                                               AsFamily(Emit(*e.args[2], sc), Family::Text));
            else
                out += AsText(pat) + dialect_.LikeWithoutEscape();
            return {out + ")", Computed(db::DriverType::Integer)};
        }
    }
    sql::SyntaxError(900, "invalid expression", e.line, e.col);
}

void Translator::PadForChar(const Emitted& col, const Expr& lit, std::string& side) {
    // A CHAR column compared with a text literal: Oracle pads the literal with blanks to
    // the column's length (blank-padded comparison).
    if (!col.isChar || lit.kind != Expr::Literal || !lit.isString) return;
    std::string v = lit.text;
    size_t chars = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). In a
    // CHAR(3) column, é takes two bytes but counts as one character and gets two blanks; counting
    // bytes would add only one.
    for (unsigned char ch : v) chars += (ch & 0xC0) != 0x80;
    // A literal as long as the column or longer stays unchanged. The test also keeps the
    // subtraction from going below zero, which would ask for a huge number of blanks.
    if (static_cast<int>(chars) < col.info.size) v.append(col.info.size - chars, ' ');
    side = Literal(v);
}

// The operands of a chain of one operator, left to right, without recursion.
std::vector<const Expr*> ChainTerms(const Expr& e) {
    std::vector<const Expr*> terms;
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (x->kind == Expr::Binary && x->op == e.op) {
            // The right operand is pushed first so that the left one is popped first. For (a || b)
            // || c the stack yields a, b, c. Chains nested on the right are flattened too, so this
            // suits only operators whose grouping does not matter, such as AND, OR and ||.
            todo.push_back(x->args[1].get());
            todo.push_back(x->args[0].get());
        } else {
            terms.push_back(x);
        }
    }
    return terms;
}

Emitted Translator::EmitBinary(const Expr& e, const Scope& sc) {
    const std::string& op = e.op;
    if (op == "AND" || op == "OR") {
        // A chain of one operator is emitted without recursion, however long.
        std::vector<const Expr*> terms = ChainTerms(e);
        std::string out = "(";
        for (size_t i = 0; i < terms.size(); ++i)
            out += (i ? " " + op + " " : "") + Emit(*terms[i], sc).sql;
        return {out + ")", Computed(db::DriverType::Integer)};
    }
    if (op == "||") {
        std::vector<const Expr*> terms = ChainTerms(e);
        // SQLite takes at most 127 arguments per call: longer chains nest calls.
        std::vector<std::string> parts;
        int size = 0;
        for (auto* t : terms) {
            Emitted v = Emit(*t, sc);
            parts.push_back(AsText(v));
            // Once one part has no known positive size, the total becomes -1 and stays there, and
            // the result is described as 4000 below. Parts of size 10 and 20 give 30.
            size = (size < 0 || v.info.size <= 0) ? -1 : size + v.info.size;
        }
        // Each round joins groups of 100 into one call, which keeps below the limit of 127. With
        // 250 parts the first round leaves 3 calls and the second leaves one.
        while (parts.size() > 1) {
            std::vector<std::string> next;
            for (size_t i = 0; i < parts.size(); i += 100) {
                std::string call = "ora_concat(";
                for (size_t j = i; j < std::min(parts.size(), i + 100); ++j)
                    call += (j > i ? ", " : "") + parts[j];
                next.push_back(call + ")");
            }
            parts.swap(next);
        }
        return {parts[0], Computed(db::DriverType::String,
                                   size < 0 ? 4000 : std::min(size, static_cast<int>(kMaxText)))};
    }
    if (op == "+" || op == "-" || op == "*" || op == "/") {
        // A chain of one precedence level (a + b - c, a * b / c) is folded left to right
        // in one pass, emitted flat: no recursion, no nesting for SQLite's parser.
        bool additive = op == "+" || op == "-";
        auto sameLevel = [&](const Expr& x) {
            return x.kind == Expr::Binary &&
                   (additive ? (x.op == "+" || x.op == "-") : (x.op == "*" || x.op == "/"));
        };
        std::vector<const Expr*> spine;
        // Only left operands are followed. In a - (b - c) the right side stays one term, since
        // taking it apart would change the value.
        for (const Expr* x = &e; sameLevel(*x); x = x->args[0].get()) spine.push_back(x);
        if (spine.size() > 1) {
            // The spine runs from the outermost operator inwards, so its last entry holds the
            // leftmost operand and the loop reads it backwards. For a + b - c the terms become a,
            // b, c and the operators +, -.
            std::vector<Emitted> terms{Emit(*spine.back()->args[0], sc)};
            std::vector<std::string> ops;
            for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
                terms.push_back(Emit(*(*it)->args[1], sc));
                ops.push_back((*it)->op);
            }
            // One date among the terms rules out the flat form, because each step may then change
            // between date and number. The terms gathered here are dropped, and the code below
            // translates the node one operator at a time.
            bool dates = false, exact = true, division = false;
            for (auto& t : terms) {
                dates = dates || IsDate(t);
                exact = exact && t.intExact;
            }
            for (auto& o : ops) division = division || o == "/";
            if (!dates) {
                // Division is excluded even for whole numbers, because SQL integer division drops
                // the fraction: 7 / 2 would give 3.
                if (exact && !division) {
                    Emitted r{"(" + ExactTerm(terms[0]), Computed(db::DriverType::Float)};
                    for (size_t i = 0; i < ops.size(); ++i)
                        r.sql += " " + ops[i] + " " + terms[i + 1].sql;
                    r.sql += ")";
                    r.intExact = true;
                    return r;
                }
                if (dialect_.TypedCalls()) {
                    // ora_arith(array[a, b, c ...], array[op, op ...]): typed arrays, one
                    // call for the whole chain.
                    std::string vals, opList;
                    for (size_t i = 0; i < terms.size(); ++i)
                        vals += (i ? ", " : "") + NumArg(terms[i]);
                    for (size_t i = 0; i < ops.size(); ++i)
                        opList += (i ? ", '" : "'") + ops[i] + "'";
                    return {"ora_arith(ARRAY[" + vals + "]::numeric[], ARRAY[" + opList + "])",
                            Computed(db::DriverType::Float)};
                }
                // ora_arith(a, op, b, op, c ...): at most 63 operators per call.
                std::string acc = terms[0].sql;
                // The value so far takes one argument and each operator adds two, so 63 operators
                // make 127, SQLite's limit. With 100 operators the first call takes 63, and its
                // result starts a second call with the other 37.
                for (size_t i = 0; i < ops.size();) {
                    std::string call = "ora_arith(" + acc;
                    for (size_t n = 0; n < 63 && i < ops.size(); ++n, ++i)
                        call += ", '" + ops[i] + "', " + terms[i + 1].sql;
                    acc = call + ")";
                }
                return {acc, Computed(db::DriverType::Float)};
            }
        }
    }
    // Reached by a single arithmetic operator, by chains that contain a date, and by comparisons.
    Emitted a = Emit(*e.args[0], sc);
    Emitted b = Emit(*e.args[1], sc);
    if (op == "+" || op == "-") {
        if (IsDate(a) && IsDate(b)) {
            if (op == "+") sql::SyntaxError(975, "date + date not allowed", e.line, e.col);
            return {"ora_date_diff(" + a.sql + ", " + b.sql + ")", Computed(db::DriverType::Float)};
        }
        // Subtraction is written as adding the negated number: D - 7 becomes ora_date_add(D,
        // -(7)). The parentheses keep a negative operand from forming two minus signs in a row,
        // which SQL reads as the start of a comment.
        if (IsDate(a))
            return {"ora_date_add(" + a.sql + ", " +
                        (op == "-" ? "-(" + NumArg(b) + ")" : NumArg(b)) + ")",
                    Computed(db::DriverType::DateTime)};
        if (IsDate(b) && op == "+")
            return {"ora_date_add(" + b.sql + ", " + NumArg(a) + ")",
                    Computed(db::DriverType::DateTime)};
    }
    if (op == "+" || op == "-" || op == "*") {
        // Whole numbers on both sides: SQLite's 64-bit integer arithmetic is exact.
        // Anything else goes through the decimal functions, which also refuse text that
        // is not a number (ORA-01722).
        if (a.intExact && b.intExact) {
            Emitted r{"(" + ExactTerm(a) + " " + op + " " + b.sql + ")",
                      Computed(db::DriverType::Float)};
            r.intExact = true;
            return r;
        }
        std::string fn = op == "+" ? "ora_add(" : op == "-" ? "ora_sub(" : "ora_mul(";
        return {fn + NumArg(a) + ", " + NumArg(b) + ")", Computed(db::DriverType::Float)};
    }
    // Whole numbers go through ora_div as well, and the result is not marked intExact, since a
    // quotient of whole numbers need not be whole.
    if (op == "/")
        return {"ora_div(" + NumArg(a) + ", " + NumArg(b) + ")", Computed(db::DriverType::Float)};
    // Comparison.
    std::string l = a.sql, r = b.sql;
    const Expr& x = *e.args[0];
    const Expr& y = *e.args[1];
    if (x.kind == Expr::Literal && x.isString && y.kind == Expr::Literal && y.isString) {
        // Two text literals compare with blank-padded semantics: trailing blanks do not count.
        auto trimmed = [](std::string t) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return Literal(t);
        };
        l = trimmed(x.text);
        r = trimmed(y.text);
    } else if (a.isChar && b.isChar) {
        // Two CHAR columns may differ in length and so carry different numbers of trailing blanks;
        // trimming both lets equal values match.
        l = "rtrim(" + l + ", ' ')";
        r = "rtrim(" + r + ", ' ')";
    }
    // Called once for each direction, so the literal may stand on either side: with a CHAR(5)
    // column, 'AB' is written with three blanks after it.
    PadForChar(a, y, r);
    PadForChar(b, x, l);
    // PostgreSQL compares char(n) without trailing blanks, also with a bound value; the
    // engine compares a CHAR column with anything but a literal as it is stored.
    if (dialect_.TypedCalls() && a.isChar != b.isChar) {
        // A text literal is left out here because PadForChar has already brought it up to the
        // column's length.
        if (a.isChar && !(y.kind == Expr::Literal && y.isString)) l = AsText(a);
        if (b.isChar && !(x.kind == Expr::Literal && x.isString)) r = AsText(b);
    }
    if (IsDate(a)) r = DateOperand(y, b);
    if (IsDate(b)) l = DateOperand(x, a);
    // NumberOperand receives the side as rewritten so far, whereas DateOperand starts again from
    // the translated operand.
    if (IsNumber(a)) r = NumberOperand(y, b, r);
    if (IsNumber(b)) l = NumberOperand(x, a, l);
    return {"(" + l + " " + op + " " + r + ")", Computed(db::DriverType::Integer)};
}

}  // namespace oracle::translate
