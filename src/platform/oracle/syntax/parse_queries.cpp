// Queries and DML: SELECT with its compounds (UNION [ALL], MINUS, INTERSECT) and ORDER BY,
// select lists (aliases, INTO inside PL/SQL), FROM lists with inline views and ANSI joins,
// WHERE, GROUP BY, HAVING; INSERT (VALUES or a query), UPDATE and DELETE.
#include <cctype>

#include "platform/base/exceptions.h"
#include "platform/oracle/syntax/parser.h"

namespace oracle::sql::parse {

// Builds Select and Statement trees by recursive descent over the shared token position.
// ParseQuery handles what spans query blocks, namely parentheses, set operators, ORDER BY and FOR
// UPDATE, while ParseSelectCore reads one block and passes its FROM list to ParseFrom and
// ParseTableRef; an inline view leads back to ParseQuery. The INSERT, UPDATE and DELETE parsers
// start after their keyword and leave the terminator to the caller, so PL/SQL blocks can use them
// too.
std::shared_ptr<Select> Parser::ParseQuery() {
    // Query blocks count towards the nesting bound as expressions do.
    if (++depth_ > kMaxDepth) Fail(900, "statement too complex: nested too deeply");
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{depth_};
    std::shared_ptr<Select> s;
    if (IsOp("(")) {
        Next();
        s = ParseQuery();
        ExpectOp(")");
    } else {
        s = ParseSelectCore();
    }
    // The set operators have equal rank and are collected left to right on the first block: A
    // UNION B MINUS C gives the pairs (UNION, B) and (MINUS, C). Parentheses on the right keep
    // their own list, so A MINUS (B UNION C) gives one pair whose query has a compound of its own.
    while (IsWord("UNION") || IsWord("MINUS") || IsWord("INTERSECT")) {
        std::string op = Next().text;
        if (op == "UNION" && AcceptWord("ALL")) op = "UNION ALL";
        std::shared_ptr<Select> r;
        if (IsOp("(")) {
            Next();
            r = ParseQuery();
            ExpectOp(")");
        } else {
            r = ParseSelectCore();
        }
        s->compound.emplace_back(op, r);
        // The list leaves out the first block, hence >=: with a bound of 3, the third pair would
        // mean four blocks.
        if (s->compound.size() >= kMaxCompound)
            Fail(900, "statement too complex: more than " + std::to_string(kMaxCompound) +
                          " query blocks joined by set operators");
    }
    // Read after all set operators, so the ordering is stored on the first block and stands for
    // the whole compound.
    if (IsWord("ORDER")) {
        Next();
        ExpectWord("BY");
        do {
            OrderItem o;
            o.expr = ParseExpr();
            if (AcceptWord("DESC"))
                o.desc = true;
            else
                AcceptWord("ASC");
            // nulls is 1 for FIRST and 2 for LAST; without the clause it keeps its OrderItem
            // default.
            if (AcceptWord("NULLS")) {
                if (AcceptWord("FIRST"))
                    o.nulls = 1;
                else {
                    ExpectWord("LAST");
                    o.nulls = 2;
                }
            }
            s->orderBy.push_back(o);
        } while (AcceptOp(","));
    }
    if (IsWord("FOR") && IsWord("UPDATE", 1)) {
        p_ += 2;
        s->forUpdate = true;
    }
    return s;
}

std::shared_ptr<Select> Parser::ParseSelectCore() {
    auto s = std::make_shared<Select>();
    s->line = Peek().line;
    s->col = Peek().col;
    ExpectWord("SELECT", 928, "missing SELECT keyword");
    if (AcceptWord("DISTINCT") || AcceptWord("UNIQUE"))
        s->distinct = true;
    else
        AcceptWord("ALL");
    do {
        SelectItem it;
        if (IsOp("*")) {
            Next();
        } else if (IsIdentTok() && IsOp(".", 1) && IsOp("*", 2)) {
            it.starQualifier = Next().text;
            p_ += 2;
        } else {
            size_t from = p_;
            it.expr = ParseExpr();
            // Taken before the alias is read, while p_ still marks the end of the expression.
            it.expr->sourceText = Text(from, p_);
            if (AcceptWord("AS")) {
                it.alias = Identifier(923, "FROM keyword not found where expected");
                it.hasAlias = true;
            } else if (Peek().kind == TokKind::QuotedIdent ||
                       (Peek().kind == TokKind::Ident && !Reserved().count(Peek().text))) {
                // An alias without AS must be quoted or not reserved; otherwise the FROM in SELECT
                // a FROM t would become the alias of a.
                it.alias = Next().text;
                it.hasAlias = true;
            }
        }
        s->items.push_back(it);
    } while (AcceptOp(","));
    if (IsWord("INTO")) {
        if (!intoAllowed_) Fail(905, "missing keyword (INTO is only valid in PL/SQL)");
        // Uses up the permission granted by ParsePlStatement, so a second INTO in the same
        // statement, for instance after UNION, fails with 905.
        intoAllowed_ = false;
        Next();
        do s->into.push_back(DottedName());
        while (AcceptOp(","));
    }
    ExpectWord("FROM", 923, "FROM keyword not found where expected");
    ParseFrom(*s);
    if (AcceptWord("WHERE")) s->where = ParseExpr();
    if (IsWord("START") || IsWord("CONNECT")) Fail(900, "hierarchical queries are not supported");
    if (IsWord("GROUP")) {
        Next();
        ExpectWord("BY");
        do s->groupBy.push_back(ParseExpr());
        while (AcceptOp(","));
    }
    if (AcceptWord("HAVING")) s->having = ParseExpr();
    return s;
}

TableRef Parser::ParseTableRef() {
    TableRef r;
    r.line = Peek().line;
    r.col = Peek().col;
    if (IsOp("(")) {
        Next();
        r.sub = ParseQuery();
        ExpectOp(")");
    } else {
        r.name = DottedName();
    }
    // Oracle allows AS before a column alias but not before a table alias.
    if (IsWord("AS")) Fail(933, "SQL command not properly ended");
    // Depends on IsIdentTok rejecting clause words that may follow, such as WHERE or LEFT; a word
    // it accepts becomes the alias.
    if (IsIdentTok()) r.alias = Next().text;
    return r;
}

// Produces a flat list in source order. Joins are not nested: a joined table carries its own
// joinType and joinOn, while the first table and those after a comma have neither. CROSS has a
// type but no condition, and the others require ON.
void Parser::ParseFrom(Select& s) {
    s.from.push_back(ParseTableRef());
    while (true) {
        if (AcceptOp(",")) {
            s.from.push_back(ParseTableRef());
            continue;
        }
        std::string jt;
        if (IsWord("JOIN")) {
            jt = "INNER";
        } else if (IsWord("INNER") && IsWord("JOIN", 1)) {
            Next();
            jt = "INNER";
        } else if (IsWord("LEFT")) {
            Next();
            AcceptWord("OUTER");
            jt = "LEFT";
        } else if (IsWord("CROSS")) {
            Next();
            jt = "CROSS";
        } else if (IsWord("RIGHT") || IsWord("FULL") || IsWord("NATURAL")) {
            Fail(900, Peek().text + " joins are not supported");
        } else {
            break;
        }
        ExpectWord("JOIN", 905, "missing keyword");
        TableRef r = ParseTableRef();
        r.joinType = jt;
        if (jt != "CROSS") {
            ExpectWord("ON", 905, "missing keyword");
            r.joinOn = ParseExpr();
        }
        s.from.push_back(r);
    }
}

void Parser::EndOfStatement() {
    AcceptOp(";");
    // "/" is also the division operator, so it counts as a terminator only as the very last token.
    if (Peek().kind == TokKind::Op && Peek().text == "/" && Peek(1).kind == TokKind::End) Next();
    if (Peek().kind != TokKind::End) Fail(933, "SQL command not properly ended");
}

std::vector<std::string> Parser::ParseColumnList() {
    std::vector<std::string> cols;
    ExpectOp("(");
    do {
        Name n = DottedName();
        // Keeps the last part of a dotted name: (t.a, b) gives a and b.
        cols.push_back(n.parts.back());
    } while (AcceptOp(","));
    ExpectOp(")");
    return cols;
}

StatementP Parser::ParseInsert() {
    auto st = std::make_shared<Statement>();
    st->kind = Statement::Insert;
    ExpectWord("INTO", 925, "missing INTO keyword");
    st->table = DottedName();
    // VALUES has to be excluded by name, or INSERT INTO t VALUES (1) would take it as the alias.
    if (IsIdentTok() && !IsWord("VALUES")) st->alias = Next().text;
    // A parenthesis followed by SELECT or WITH opens the source query, not a column list. Without
    // a list, columns stays empty.
    if (IsOp("(") && !(IsWord("SELECT", 1) || IsWord("WITH", 1))) st->columns = ParseColumnList();
    if (AcceptWord("VALUES")) {
        ExpectOp("(");
        do st->values.push_back(ParseExpr());
        while (AcceptOp(","));
        ExpectOp(")");
    } else if (IsWord("SELECT") || IsOp("(")) {
        st->select = ParseQuery();
    } else {
        Fail(926, "missing VALUES keyword");
    }
    if (IsWord("RETURNING")) Fail(900, "RETURNING is not supported");
    return st;
}

StatementP Parser::ParseUpdate() {
    auto st = std::make_shared<Statement>();
    st->kind = Statement::Update;
    st->table = DottedName();
    if (IsIdentTok()) st->alias = Next().text;
    ExpectWord("SET", 971, "missing SET keyword");
    do {
        if (IsOp("(")) Fail(900, "multi-column SET is not supported");
        Name n = DottedName();
        if (n.parts.size() > 1 && n.parts.size() - 1 > 0) {
            // "alias.col" or "schema.table.col": the qualifier must name the target
            std::string q = n.parts[n.parts.size() - 2];
            if (q != st->alias && q != st->table.parts.back())
                Fail(904, "\"" + q + "\".\"" + n.parts.back() + "\": invalid identifier");
        }
        st->columns.push_back(n.parts.back());
        if (!IsOp("=")) Fail(927, "missing equal sign");
        Next();
        // values[i] is the new value for columns[i]; both get one entry per round.
        st->values.push_back(ParseExpr());
    } while (AcceptOp(","));
    if (AcceptWord("WHERE")) st->where = ParseExpr();
    if (IsWord("RETURNING")) Fail(900, "RETURNING is not supported");
    return st;
}

StatementP Parser::ParseDelete() {
    auto st = std::make_shared<Statement>();
    st->kind = Statement::Delete;
    // FROM is optional after DELETE, so its absence is no error.
    AcceptWord("FROM");
    st->table = DottedName();
    if (IsIdentTok()) st->alias = Next().text;
    if (AcceptWord("WHERE")) st->where = ParseExpr();
    return st;
}

}  // namespace oracle::sql::parse
