// Oracle's built-in functions as the engine's `ora_*` functions and the backend's own
// (NVL, DECODE, TO_CHAR, TRUNC, SUBSTR, INSTR, aggregates...): their argument counts and
// errors, the type of each result, and the conversions Oracle applies to their arguments.
// A name that is no built-in function is a registered routine (resolve_names.cpp).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/oracle/translation/translator.h"

namespace oracle::translate {

// Turns one call expression into SQL text and the column info of its result. The name is tested
// against the built-in functions one branch after another; the matching branch checks the argument
// count, emits the arguments through Emit, converts them with helpers such as NumArg, AsText or
// AsFamily, and returns. Aggregates come first, because the refusals of DISTINCT and of a star
// argument after them apply to the names that remain. A name that matches no branch falls through
// to EmitRoutine. Where the result takes its info from an argument, the base column and table are
// cleared, since a computed value is no longer that stored column.
Emitted Translator::EmitCall(const Expr& e, const Scope& sc) {
    const auto& n = e.name;
    // A name of several parts leaves f empty, so no branch below can match and a call such as
    // PKG.NVL(x) reaches EmitRoutine even though its last part is a built-in name.
    std::string f = n.parts.size() == 1 ? n.parts[0] : "";
    // Each use emits the argument again, so a branch that needs the text more than once keeps the
    // Emitted. The access is bounds-checked, which makes the count check come first: without it a
    // short call would end in a C++ range exception instead of an Oracle error.
    auto arg = [&](size_t i) { return Emit(*e.args.at(i), sc); };
    auto argc = e.args.size();
    // Both bounds are inclusive: need(2, 3) takes two or three arguments. The branches index their
    // arguments right after it and rely on the error not returning.
    auto need = [&](size_t lo, size_t hi) {
        if (argc < lo || argc > hi)
            sql::SyntaxError(909, "invalid number of arguments", e.line, e.col);
    };
    for (auto& a : e.args)
        if (!f.empty() && a->op.rfind("=>", 0) == 0 && a->kind != Expr::Star)
            sql::SyntaxError(907, "named arguments are only valid in routine calls", a->line,
                             a->col);
    if (f == "COUNT" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX") {
        need(1, 1);
        if (e.args[0]->kind == Expr::Star) {
            if (f != "COUNT") sql::SyntaxError(936, "missing expression", e.line, e.col);
            return {"count(*)", Computed(db::DriverType::Float)};
        }
        // EmitNestedAggregates fills substitute_ before it emits the outer select list. In that
        // pass max(count(*)) is legitimate, because count(*) is already a column of the derived
        // table, so the check has to stand aside.
        if (ContainsAggregate(*e.args[0]) && substitute_.empty())
            sql::SyntaxError(978, "nested group function without GROUP BY", e.line, e.col);
        Emitted a = arg(0);
        // SUM and AVG add decimals exactly (see functions.cpp).
        std::string sqlf = f == "COUNT" ? "count"
                           : f == "SUM" ? "ora_sum"
                           : f == "AVG" ? "ora_avg"
                           : f == "MIN" ? "min"
                                        : "max";
        // MIN and MAX return one of the values they read and so keep the argument's type: MIN of a
        // date stays a date for the branches and comparisons around it. COUNT, SUM and AVG are
        // numbers whatever they read.
        db::ColumnInfo info = (f == "MIN" || f == "MAX") ? a.info : Computed(db::DriverType::Float);
        info.baseColumn.clear();
        info.baseTable.clear();
        std::string value = f == "SUM" || f == "AVG" ? NumArg(a) : Typed(a);
        return {sqlf + "(" + (e.distinct ? "DISTINCT " : "") + value + ")", info};
    }
    if (e.distinct)
        sql::SyntaxError(936, "DISTINCT is only valid in aggregate functions", e.line, e.col);
    if (!f.empty() && argc && e.args[0]->kind == Expr::Star)
        sql::SyntaxError(936, "missing expression", e.line, e.col);
    if (f == "NVL") {
        need(2, 2);
        Emitted a = arg(0), b = arg(1);
        // The first argument decides the type, and the second is converted to its family. When the
        // first has no known type, the info comes from the second, so NVL of an untyped value and
        // 5 is described as a number.
        db::ColumnInfo info = a.info.type == db::DriverType::Unknown ? b.info : a.info;
        info.baseColumn.clear();
        info.baseTable.clear();
        return {"coalesce(" + a.sql + ", " + AsFamily(b, LeadFamily(*e.args[0], a)) + ")", info};
    }
    if (f == "COALESCE") {
        if (argc < 2) sql::SyntaxError(938, "not enough arguments for function", e.line, e.col);
        std::string out = "coalesce(";
        db::ColumnInfo info;
        Family fam = Family::Any;
        // The first argument fixes both the result info and the family, and it must do so before
        // AsFamily runs, since the first argument goes through the same conversion as the ones
        // after it.
        for (size_t i = 0; i < argc; ++i) {
            Emitted a = arg(i);
            if (i == 0) {
                info = a.info;
                fam = LeadFamily(*e.args[0], a);
            }
            out += (i ? ", " : "") + AsFamily(a, fam);
        }
        info.baseColumn.clear();
        info.baseTable.clear();
        return {out + ")", info};
    }
    if (f == "NVL2") {
        need(3, 3);
        Emitted a = arg(0), b = arg(1), c = arg(2);
        // The result is typed by the second argument, not by the first, which is only tested for
        // NULL. The third is converted to the second's family so that both CASE branches yield the
        // same kind of value.
        db::ColumnInfo info = b.info;
        info.baseColumn.clear();
        info.baseTable.clear();
        return {"(CASE WHEN " + Typed(a) + " IS NOT NULL THEN " + b.sql + " ELSE " +
                    AsFamily(c, LeadFamily(*e.args[1], b)) + " END)",
                info};
    }
    if (f == "DECODE") {
        if (argc < 3) sql::SyntaxError(938, "not enough arguments for function", e.line, e.col);
        // The expression and every search value are compared as the type of the first
        // search value: numbers as numbers (ORA-01722 for text that is not one), text as
        // text (a number reads as its text form).
        Emitted x = arg(0);
        Family fam = FamilyOf(arg(1));
        // Applied to the expression and to each search value, so that both sides of a comparison
        // have one type. With a numeric first search value, DECODE(t, 1, 'a', 'b') on a text
        // column t compares ora_to_number(t) with 1; with a text one, a number or a date is turned
        // into text instead.
        auto asFamily = [&](const Emitted& v) {
            if (fam == Family::Number && FamilyOf(v) != Family::Number)
                return "ora_to_number(" + v.sql + ")";
            if (fam == Family::Text && FamilyOf(v) == Family::Number) return "ora_text(" + v.sql + ")";
            if (fam == Family::Text && FamilyOf(v) == Family::Date) return AsText(v);
            // Against NULL first: as the type of the expression, text if it has none.
            Family as = fam != Family::Any ? fam : FamilyOf(x);
            return as == Family::Any ? Typed(v) : AsFamily(v, as);
        };
        std::string xs = asFamily(x);
        std::string out = "(CASE";
        db::ColumnInfo info;
        // Every result is converted to the type of the first one.
        Family result = Family::Any;
        size_t i = 1;
        // Takes search and result in pairs from argument 1 and stops when no full pair is left.
        // With four arguments, the pair (1, 2) is used and i ends at 3, which is the default; with
        // five, the pairs (1, 2) and (3, 4) are used, i ends at 5 and no ELSE is written, so an
        // unmatched value gives NULL.
        for (; i + 1 < argc; i += 2) {
            Emitted k = arg(i), v = arg(i + 1);
            if (i == 1) {
                info = v.info;
                result = LeadFamily(*e.args[i + 1], v);
            }
            // The comparison is null-safe because DECODE treats two NULLs as equal; a plain equals
            // sign would never match a NULL search value.
            out += " WHEN " + xs + dialect_.NullSafeEquals() + asFamily(k) + " THEN " +
                   AsFamily(v, result);
        }
        if (i < argc) out += " ELSE " + AsFamily(arg(i), result);
        info.baseColumn.clear();
        info.baseTable.clear();
        return {out + " END)", info};
    }
    if (f == "UPPER" || f == "LOWER") {
        need(1, 1);
        Emitted a = arg(0);
        return {std::string(f == "UPPER" ? "ora_upper(" : "ora_lower(") + AsText(a) + ")",
                Computed(db::DriverType::String, a.info.size)};
    }
    if (f == "TO_CHAR") {
        need(1, 2);
        Emitted a = arg(0);
        std::string fmt = argc > 1 ? arg(1).sql : "NULL";
        if (IsDate(a)) {
            // A written mask of numeric elements only is formatted by the server's own
            // to_char, which writes those exactly as the engine does, at a fraction of the
            // cost of the general formatter.
            if (dialect_.TypedCalls() && argc > 1 && e.args[1]->kind == Expr::Literal &&
                e.args[1]->isString)
                if (auto native = NativeDateMask(e.args[1]->text))
                    return {"to_char(" + a.sql + ", '" + *native + "')",
                            Computed(db::DriverType::String, 75)};
            // Reached for dates whose mask is absent, not a literal, or not one that
            // NativeDateMask accepts. Without a mask fmt is the SQL word NULL, so the function
            // still gets two arguments.
            return {"ora_to_char_date(" + a.sql + ", " + fmt + ")",
                    Computed(db::DriverType::String, 75)};
        }
        // A bind is treated as untyped even if its info names a type, so the choice between date
        // and number formatting is left to the running statement.
        bool typeKnown = e.args[0]->kind != Expr::Bind && a.info.type != db::DriverType::Unknown;
        if (!typeKnown) {
            // A bound value or variable: its type shows only at run time.
            return {"ora_to_char_any(" + a.sql + ", " + fmt + ")",
                    Computed(db::DriverType::String, 75)};
        }
        // Text with a mask is read as a number first: TO_CHAR('12', '999') becomes
        // ora_to_char_num(ora_to_number('12'), '999'). Text without a mask is already the answer
        // and passes through with its own size.
        if (a.info.type == db::DriverType::String || a.info.type == db::DriverType::Memo) {
            if (argc > 1)
                return {"ora_to_char_num(ora_to_number(" + a.sql + "), " + fmt + ")",
                        Computed(db::DriverType::String, 64)};
            return {a.sql, Computed(db::DriverType::String, a.info.size)};
        }
        return {"ora_to_char_num(" + a.sql + ", " + fmt + ")",
                Computed(db::DriverType::String, 64)};
    }
    if (f == "TO_DATE") {
        need(1, 2);
        return {"ora_to_date(" + AsText(arg(0)) + ", " + (argc > 1 ? arg(1).sql : "NULL") + ")",
                Computed(db::DriverType::DateTime)};
    }
    if (f == "TO_NUMBER") {
        need(1, 1);
        return {"ora_to_number(" + arg(0).sql + ")", Computed(db::DriverType::Float)};
    }
    if (f == "TRUNC" || f == "ROUND") {
        need(1, 2);
        Emitted a = arg(0);
        std::string second = argc > 1 ? arg(1).sql : "NULL";
        // For a number the second argument is a count of digits and must be numeric. For a date it
        // is a format such as 'MM', which a numeric conversion would break, so it stays as
        // emitted.
        if (!IsDate(a) && argc > 1) second = NumArg(arg(1));
        if (IsDate(a)) {
            if (f == "ROUND")
                sql::SyntaxError(932, "ROUND of a date is not supported", e.line, e.col);
            return {"ora_trunc_date(" + a.sql + ", " + second + ")",
                    Computed(db::DriverType::DateTime)};
        }
        return {std::string(f == "TRUNC" ? "ora_trunc_num(" : "ora_round_num(") + NumArg(a) + ", " +
                    second + ")",
                Computed(db::DriverType::Float)};
    }
    if (f == "SUBSTR") {
        need(2, 3);
        return {"ora_substr(" + AsText(arg(0)) + ", " + NumArg(arg(1)) +
                    (argc > 2 ? ", " + NumArg(arg(2)) : "") + ")",
                Computed(db::DriverType::String, 4000)};
    }
    if (f == "LENGTH") {
        need(1, 1);
        return {"ora_length(" + AsText(arg(0)) + ")", Computed(db::DriverType::Float)};
    }
    if (f == "INSTR") {
        need(2, 4);
        Emitted a = arg(0), b = arg(1);
        // The common two-argument form uses the backend's own function. Nothing compares equal to
        // NULL, so the nullif around it hands the position through unchanged. A start position or
        // an occurrence needs ora_instr, where a missing occurrence counts as 1.
        if (argc == 2)
            return {"nullif(" + dialect_.Builtin("instr") + "(" + AsText(a) + ", " + AsText(b) +
                        "), NULL)",
                    Computed(db::DriverType::Float)};
        return {"ora_instr(" + AsText(a) + ", " + AsText(b) + ", " + NumArg(arg(2)) + ", " +
                    (argc > 3 ? NumArg(arg(3)) : "1") + ")",
                Computed(db::DriverType::Float)};
    }
    if (f == "INITCAP" || f == "ASCII") {
        need(1, 1);
        Emitted a = arg(0);
        if (f == "ASCII") return {"ora_ascii(" + AsText(a) + ")", Computed(db::DriverType::Float)};
        return {"ora_initcap(" + AsText(a) + ")", Computed(db::DriverType::String, a.info.size)};
    }
    if (f == "TRANSLATE") {
        need(3, 3);
        Emitted a = arg(0);
        return {"ora_translate(" + AsText(a) + ", " + AsText(arg(1)) + ", " + AsText(arg(2)) + ")",
                Computed(db::DriverType::String, a.info.size)};
    }
    if (f == "LAST_DAY" || f == "NEXT_DAY" || f == "MONTHS_BETWEEN") {
        need(f == "LAST_DAY" ? 1 : 2, f == "LAST_DAY" ? 1 : 2);
        // An argument not known to be a date goes to DateOperand together with its expression,
        // which lets the conversion depend on how the argument was written as well as on its
        // emitted form.
        auto date = [&](size_t i) {
            Emitted a = arg(i);
            return IsDate(a) ? a.sql : DateOperand(*e.args[i], a);
        };
        if (f == "LAST_DAY")
            return {"ora_last_day(" + date(0) + ")", Computed(db::DriverType::DateTime)};
        if (f == "NEXT_DAY")
            return {"ora_next_day(" + date(0) + ", " + AsText(arg(1)) + ")",
                    Computed(db::DriverType::DateTime)};
        return {"ora_months_between(" + date(0) + ", " + date(1) + ")",
                Computed(db::DriverType::Float)};
    }
    if (f == "TRIM" || f == "LTRIM" || f == "RTRIM") {
        need(1, 2);
        // TRIM([LEADING|TRAILING|BOTH] [c] FROM s) arrives as TRIM(s, c) with the side in
        // the call's text; the trim character is a single one.
        std::string fn = f == "TRIM" ? (e.text == "LEADING"    ? "ltrim"
                                         : e.text == "TRAILING" ? "rtrim"
                                                                : "trim")
                         : f == "LTRIM" ? "ltrim"
                                        : "rtrim";
        // An empty side text tells a comma-separated TRIM(s, c) from the FROM form, and Oracle
        // accepts two arguments in the FROM form only. LTRIM and RTRIM do take the comma.
        if (f == "TRIM" && argc > 1 && e.text.empty())
            sql::SyntaxError(907, "missing right parenthesis", e.line, e.col);
        if (f == "TRIM" && argc > 1 && e.args[1]->kind == Expr::Literal) {
            size_t chars = 0;
            // Counts UTF-8 characters rather than bytes by skipping continuation bytes, whose top
            // bits are 10. The letter é is the bytes C3 A9: the first counts, the second does not,
            // so it passes as one character. The check needs the text, so it covers literals; a
            // column or a bind as trim character is not counted.
            for (unsigned char ch : e.args[1]->text) chars += (ch & 0xC0) != 0x80;
            if (chars != 1)
                sql::SyntaxError(30001, "trim set should have only one character", e.line, e.col);
        }
        // Oracle has no empty string apart from NULL, so a value trimmed away completely must come
        // out as NULL: trimming three blanks gives '', which nullif turns into NULL.
        return {"nullif(" + fn + "(ora_text(" + AsText(arg(0)) + ")" +
                    (argc > 1 ? ", " + AsFamily(arg(1), Family::Text) : "") + "), '')",
                Computed(db::DriverType::String, 4000)};
    }
    if (f == "LPAD" || f == "RPAD") {
        need(2, 3);
        return {std::string(f == "LPAD" ? "ora_lpad(" : "ora_rpad(") + AsText(arg(0)) + ", " +
                    NumArg(arg(1)) + ", " + (argc > 2 ? AsText(arg(2)) : "' '") + ")",
                Computed(db::DriverType::String, 4000)};
    }
    if (f == "REPLACE") {
        need(2, 3);
        return {"ora_replace(" + AsText(arg(0)) + ", " + AsText(arg(1)) + ", " +
                    (argc > 2 ? AsText(arg(2)) : "NULL") + ")",
                Computed(db::DriverType::String, 4000)};
    }
    if (f == "ABS" || f == "CEIL" || f == "FLOOR" || f == "SIGN" || f == "SQRT") {
        need(1, 1);
        std::string fn = f;
        // The cast to unsigned char comes first because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        for (auto& c : fn) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return {dialect_.Builtin(fn) + "(" + NumArg(arg(0)) + ")", Computed(db::DriverType::Float)};
    }
    if (f == "MOD") {
        need(2, 2);
        return {"ora_mod(" + NumArg(arg(0)) + ", " + NumArg(arg(1)) + ")",
                Computed(db::DriverType::Float)};
    }
    if (f == "POWER") {
        need(2, 2);
        return {dialect_.Builtin("pow") + "(" + NumArg(arg(0)) + ", " + NumArg(arg(1)) + ")",
                Computed(db::DriverType::Float)};
    }
    if (f == "GREATEST" || f == "LEAST") {
        if (argc < 1) sql::SyntaxError(938, "not enough arguments for function", e.line, e.col);
        std::string out = dialect_.Builtin(f == "GREATEST" ? "max" : "min") + "(";
        db::ColumnInfo info;
        Family fam = Family::Any;
        for (size_t i = 0; i < argc; ++i) {
            Emitted a = arg(i);
            if (!i) {
                info = a.info;
                // The first argument's family rules the comparison and the others are converted to
                // it, so GREATEST(n, '10') on a numeric n compares numbers and not text, where '9'
                // would beat '10'.
                fam = FamilyOf(a);
            }
            out += (i ? ", " : "") + AsFamily(a, fam);
        }
        if (argc == 1) out += ", " + arg(0).sql;  // SQLite's one-argument max is the aggregate
        info.baseColumn.clear();
        info.baseTable.clear();
        return {out + ")", info};
    }
    if (f == "NULLIF") {
        need(2, 2);
        Emitted a = arg(0), b = arg(1);
        if (e.args[0]->kind == Expr::Null)
            sql::SyntaxError(932, "inconsistent datatypes: expected - got CHAR", e.line, e.col);
        db::ColumnInfo info = a.info;
        info.baseColumn.clear();
        info.baseTable.clear();
        // The second argument is converted towards the first, never the reverse, because the first
        // is the value returned: converting it would change the result's type. NULLIF(n, '5')
        // therefore compares as numbers when n is one.
        std::string r = b.sql;
        if (FamilyOf(a) == Family::Number) r = NumberOperand(*e.args[1], b, r);
        if (IsDate(a)) r = DateOperand(*e.args[1], b);
        return {"nullif(" + a.sql + ", " + r + ")", info};
    }
    if (f == "CONCAT") {
        need(2, 2);
        Emitted a = arg(0), b = arg(1);
        // The size is the sum of both sizes, held at 4000: 10 and 20 give 30, while 3000 and 2000
        // give 4000.
        return {"ora_concat(" + AsText(a) + ", " + AsText(b) + ")",
                Computed(db::DriverType::String, std::min(4000, a.info.size + b.info.size))};
    }
    if (f == "ADD_MONTHS") {
        need(2, 2);
        return {"ora_add_months(" + arg(0).sql + ", " + NumArg(arg(1)) + ")",
                Computed(db::DriverType::DateTime)};
    }
    if (f == "CHR") {
        need(1, 1);
        return {dialect_.Builtin("char") + "(" + NumArg(arg(0)) + ")",
                Computed(db::DriverType::String, 1)};
    }
    return EmitRoutine(e, sc, n);
}

}  // namespace oracle::translate
