// The recursive-descent parser of the Oracle dialect (syntax_tree.h): expressions here,
// with the statement dispatch and the entry point; queries and DML in parse_queries.cpp,
// PL/SQL blocks in parse_plsql.cpp, DDL and administration in parse_ddl.cpp.
#include <cctype>

#include "platform/base/exceptions.h"
#include "platform/oracle/syntax/parser.h"

namespace oracle::sql::parse {

// Parses by precedence: each expression level, from ParseOr down to ParsePrimary, asks the next
// tighter level for its operands and wraps them in a node of its own. All levels share the cursor
// p_: a method starts on its first token and leaves p_ on the first token it can't use, which its
// caller then judges. Parentheses, arguments and CASE parts climb back to the top through
// ParseExpr, and depth_ bounds that recursion. ParseStatement picks a statement method by the
// leading word and stamps the result with the place of that word. Errors go through Fail, which
// reports the token at p_ and does not return.
std::string Parser::Text(size_t fromTok, size_t toTok) const {
    // Normalised text: tokens joined without blanks, unquoted words upper case.
    std::string out;
    // The range is half-open: toTok itself is left out, and an end beyond the last token is
    // clipped.
    for (size_t i = fromTok; i < toTok && i < toks_.size(); ++i) {
        const Token& t = toks_[i];
        switch (t.kind) {
            case TokKind::Ident:
                out += t.text;
                break;
            case TokKind::QuotedIdent:
                // The quotes go back on so that a quoted name stays distinct from an unquoted one
                // with the same letters.
                out += "\"" + t.text + "\"";
                break;
            case TokKind::String: {
                // A quote inside the value is written doubled, so the token text it's comes out as
                // 'IT''S'. The cast to unsigned char is needed because toupper is undefined for
                // negative values, which bytes above 127 can be where char is signed.
                std::string v;
                // Oracle names a literal column by its text in upper case.
                for (char c : t.text)
                    v += (c == '\'' ? "''"
                                    : std::string(1, static_cast<char>(std::toupper(
                                                         static_cast<unsigned char>(c)))));
                out += "'" + v + "'";
                break;
            }
            case TokKind::Bind:
                out += ":" + t.text;
                break;
            default:
                out += t.text;
        }
    }
    return out;
}

// Builds a left-leaning tree: a OR b OR c becomes (a OR b) OR c, with the tree so far as the left
// operand of each new node. The loop does not recurse, so depth_ does not see a long chain; yet
// the tree grows one level per operator, which is why the chain has its own bound.
ExprP Parser::ParseOr() {
    size_t start = p_, chain = 0;
    ExprP l = ParseAnd();
    while (IsWord("OR")) {
        // The test comes before Next, so the error points at the operator that is one too many:
        // with a bound of 800, the 801st OR.
        if (++chain > kMaxChain) Fail(900, ChainTooLong());
        const Token& t = Next();
        ExprP e = Make(Expr::Binary, t);
        e->op = "OR";
        e->args = {l, ParseAnd()};
        l = Finish(e, start);
    }
    return l;
}

// Operands come from ParseNot, so AND binds tighter than OR: a OR b AND c becomes a OR (b AND c).
ExprP Parser::ParseAnd() {
    size_t start = p_, chain = 0;
    ExprP l = ParseNot();
    while (IsWord("AND")) {
        if (++chain > kMaxChain) Fail(900, ChainTooLong());
        const Token& t = Next();
        ExprP e = Make(Expr::Binary, t);
        e->op = "AND";
        e->args = {l, ParseNot()};
        l = Finish(e, start);
    }
    return l;
}

// NOT takes a whole comparison but stops before AND: NOT a = b AND c is read as (NOT (a = b)) AND
// c.
ExprP Parser::ParseNot() {
    size_t start = p_;
    if (IsWord("NOT")) {
        // NOT NOT NOT ... recurses here without passing ParseExpr, so it has to count its own
        // levels in the same depth_.
        if (++depth_ > kMaxDepth) Fail(900, "statement too complex: nested too deeply");
        const Token& t = Next();
        ExprP e = Make(Expr::Unary, t);
        e->op = "NOT";
        e->args = {ParseNot()};
        --depth_;
        return Finish(e, start);
    }
    return ParseComparison();
}

// Each turn of the loop takes one comparison or predicate and makes it the left operand of the
// next, so a = b = c becomes (a = b) = c. The loop ends at the first token that starts neither.
ExprP Parser::ParseComparison() {
    size_t start = p_;
    ExprP l = ParseConcat();
    while (true) {
        // t stays on the first token of the operator while p_ moves on, so for NOT IN the node
        // carries the position of NOT.
        const Token& t = Peek();
        if (t.kind == TokKind::Op && (t.text == "=" || t.text == "<>" || t.text == "<" ||
                                      t.text == ">" || t.text == "<=" || t.text == ">=")) {
            Next();
            ExprP e = Make(Expr::Binary, t);
            e->op = t.text;
            if (IsWord("ANY") || IsWord("SOME") || IsWord("ALL")) {
                // The node was made as a Binary and changes kind here; op keeps the comparison
                // sign. SOME is stored as ANY, so later passes meet two spellings only.
                e->kind = Expr::Quantified;
                e->text = Next().text == "ALL" ? "ALL" : "ANY";
                ExpectOp("(");
                e->args = {l};
                if (IsWord("SELECT") || IsWord("WITH")) {
                    e->sub = ParseQuery();
                } else {
                    do e->args.push_back(ParseExpr());
                    while (AcceptOp(","));
                }
                ExpectOp(")");
                l = Finish(e, start);
                continue;
            }
            e->args = {l, ParseConcat()};
            l = Finish(e, start);
            continue;
        }
        bool neg = false;
        size_t save = p_;
        // NOT is consumed only when LIKE, IN or BETWEEN follows, which ensures that one of the
        // branches below uses neg. IS has its NOT after the keyword and reads it there.
        if (IsWord("NOT") && (IsWord("LIKE", 1) || IsWord("IN", 1) || IsWord("BETWEEN", 1))) {
            neg = true;
            Next();
        }
        if (IsWord("IS")) {
            Next();
            ExprP e = Make(Expr::IsNull, t);
            e->negated = AcceptWord("NOT");
            ExpectWord("NULL", 908, "missing NULL keyword");
            e->args = {l};
            l = Finish(e, start);
            continue;
        }
        if (IsWord("LIKE")) {
            Next();
            ExprP e = Make(Expr::Like, t);
            e->negated = neg;
            e->args = {l, ParseConcat()};
            // The escape is a third argument, so a reader tells its presence from the size of
            // args.
            if (AcceptWord("ESCAPE")) e->args.push_back(ParseConcat());
            l = Finish(e, start);
            continue;
        }
        if (IsWord("BETWEEN")) {
            Next();
            ExprP e = Make(Expr::Between, t);
            e->negated = neg;
            // The bounds are read by ParseConcat, which stops at AND. In x BETWEEN 1 AND 2 AND y =
            // 3 the first AND therefore separates the bounds and the second is left for ParseAnd;
            // ParseExpr here would swallow both.
            ExprP lo = ParseConcat();
            ExpectWord("AND");
            e->args = {l, lo, ParseConcat()};
            l = Finish(e, start);
            continue;
        }
        if (IsWord("IN")) {
            Next();
            ExpectOp("(");
            if (IsWord("SELECT") || IsWord("WITH")) {
                ExprP e = Make(Expr::InSub, t);
                e->negated = neg;
                e->args = {l};
                e->sub = ParseQuery();
                ExpectOp(")");
                l = Finish(e, start);
            } else {
                ExprP e = Make(Expr::InList, t);
                e->negated = neg;
                e->args = {l};
                // At least one element is required: for IN () ParsePrimary meets the closing
                // parenthesis and raises 936.
                do e->args.push_back(ParseExpr());
                while (AcceptOp(","));
                ExpectOp(")");
                l = Finish(e, start);
            }
            continue;
        }
        p_ = save;
        return l;
    }
}

// The three operators share one level and group from the left: a - b - c is (a - b) - c, and a ||
// b + c is (a || b) + c.
ExprP Parser::ParseConcat() {
    size_t start = p_, chain = 0;
    ExprP l = ParseMul();
    while (IsOp("||") || IsOp("+") || IsOp("-")) {
        if (++chain > kMaxChain) Fail(900, ChainTooLong());
        const Token& t = Next();
        ExprP e = Make(Expr::Binary, t);
        e->op = t.text;
        e->args = {l, ParseMul()};
        l = Finish(e, start);
    }
    return l;
}

// Being one level below ParseConcat makes 2 + 3 * 4 come out as 2 + (3 * 4).
ExprP Parser::ParseMul() {
    size_t start = p_, chain = 0;
    ExprP l = ParseUnary();
    while (IsOp("*") || IsOp("/")) {
        if (++chain > kMaxChain) Fail(900, ChainTooLong());
        const Token& t = Next();
        ExprP e = Make(Expr::Binary, t);
        e->op = t.text;
        e->args = {l, ParseUnary()};
        l = Finish(e, start);
    }
    return l;
}

// A sign binds tighter than any binary operator, so -a * b is (-a) * b, and a * -b needs no
// parentheses. The sign is not folded into a number: -5 is a Unary node over the literal 5.
ExprP Parser::ParseUnary() {
    size_t start = p_;
    if (IsOp("-") || IsOp("+")) {
        if (++depth_ > kMaxDepth) Fail(900, "statement too complex: nested too deeply");
        const Token& t = Next();
        ExprP e = Make(Expr::Unary, t);
        e->op = t.text;
        e->args = {ParseUnary()};
        --depth_;
        return Finish(e, start);
    }
    return ParsePrimary();
}

ExprP Parser::ParsePrimary() {
    size_t start = p_;
    // t keeps referring to the first token after Next has moved p_, and gives the nodes below
    // their position.
    const Token& t = Peek();
    switch (t.kind) {
        case TokKind::Number: {
            Next();
            ExprP e = Make(Expr::Literal, t);
            e->text = t.text;
            return Finish(e, start);
        }
        case TokKind::String: {
            Next();
            ExprP e = Make(t.text.empty() ? Expr::Null : Expr::Literal, t);  // '' is NULL
            e->text = t.text;
            e->isString = true;
            return Finish(e, start);
        }
        case TokKind::Bind: {
            Next();
            ExprP e = Make(Expr::Bind, t);
            e->text = t.text;
            return Finish(e, start);
        }
        case TokKind::Op:
            // An opening parenthesis starts a scalar subquery, a row value or a plain grouping.
            // Grouping leaves no node: (a) returns the tree of a itself, since the nesting already
            // expresses the order.
            if (t.text == "(") {
                Next();
                if (IsWord("SELECT") || IsWord("WITH")) {
                    ExprP e = Make(Expr::Subquery, t);
                    e->sub = ParseQuery();
                    ExpectOp(")");
                    return Finish(e, start);
                }
                ExprP inner = ParseExpr();
                if (IsOp(",")) {
                    // A row value: (a, b) IN (SELECT x, y ...)
                    ExprP row = Make(Expr::Row, t);
                    row->args.push_back(inner);
                    while (AcceptOp(",")) row->args.push_back(ParseExpr());
                    ExpectOp(")");
                    return row;
                }
                ExpectOp(")");
                return inner;
            }
            if (t.text == "*") Fail(936, "missing expression");
            Fail(936, "missing expression");
        // The case above can't fall through to here, because Fail does not return.
        case TokKind::End:
            Fail(936, "missing expression");
        default:
            break;
    }
    // Only unquoted words are tested as keywords; a quoted "NULL" or "CASE" goes on to be read as
    // a name. NULL, CASE and EXISTS are themselves in Reserved, so they must be handled before
    // that check.
    if (t.kind == TokKind::Ident) {
        if (t.text == "NULL") {
            Next();
            return Finish(Make(Expr::Null, t), start);
        }
        if (t.text == "CASE") {
            Next();
            ExprP e = Make(Expr::Case, t);
            // args is a flat list that only the two flags make readable. CASE x WHEN 1 THEN 'a'
            // ELSE 'b' END gives x, 1, 'a', 'b' with both flags set, hence (4 - 1 - 1) / 2 = 1
            // pair.
            if (!IsWord("WHEN")) {
                e->hasOperand = true;
                e->args.push_back(ParseExpr());
            }
            if (!IsWord("WHEN")) Fail(905, "missing keyword");
            while (AcceptWord("WHEN")) {
                e->args.push_back(ParseExpr());
                ExpectWord("THEN", 905, "missing keyword");
                e->args.push_back(ParseExpr());
            }
            if (AcceptWord("ELSE")) {
                e->hasElse = true;
                e->args.push_back(ParseExpr());
            }
            ExpectWord("END", 905, "missing keyword");
            return Finish(e, start);
        }
        if (t.text == "EXISTS") {
            Next();
            ExprP e = Make(Expr::Exists, t);
            ExpectOp("(");
            e->sub = ParseQuery();
            ExpectOp(")");
            return Finish(e, start);
        }
        // Without a string after it, DATE is an ordinary name and is read further down.
        if (t.text == "DATE" && Peek(1).kind == TokKind::String) {
            // ANSI date literal: DATE 'YYYY-MM-DD'
            Next();
            const Token& lit = Next();
            // The literal is rewritten as a call, so later passes need no node kind for it: DATE
            // '2024-01-31' becomes TO_DATE('2024-01-31', 'YYYY-MM-DD'). The date itself is not
            // checked here.
            ExprP e = Make(Expr::Call, t);
            e->name.parts = {"TO_DATE"};
            e->hasParens = true;
            auto a = Make(Expr::Literal, lit);
            a->text = lit.text;
            a->isString = true;
            auto f = Make(Expr::Literal, lit);
            f->text = "YYYY-MM-DD";
            f->isString = true;
            e->args = {a, f};
            return Finish(e, start);
        }
        // A reserved word here means that an operand was left out, as in WHERE a = ORDER BY, where
        // the error points at ORDER.
        if (Reserved().count(t.text) && t.text != "USER") Fail(936, "missing expression");
    }
    if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent) Fail(936, "missing expression");
    Name n;
    n.parts.push_back(Next().text);
    // Parts after a dot are not checked against Reserved, since no clause can begin there.
    while (IsOp(".") && (Peek(1).kind == TokKind::Ident || Peek(1).kind == TokKind::QuotedIdent ||
                         (Peek(1).kind == TokKind::Op && Peek(1).text == "*"))) {
        if (Peek(1).kind == TokKind::Op) break;  // "q.*" is handled by the select list
        Next();
        n.parts.push_back(Next().text);
    }
    // Two more tokens are needed to tell an outer-join mark from a call: a(+) is a marked column,
    // while f(+1) is a call with a signed argument.
    if (IsOp("(") && !(IsOp("+", 1) && IsOp(")", 2))) {
        Next();
        ExprP e = Make(Expr::Call, t);
        e->name = n;
        e->hasParens = true;
        // f() and a bare f differ in kind: this one is a Call without arguments, the other an
        // Ident.
        if (AcceptOp(")")) return Finish(e, start);
        if (n.parts.size() == 1 && n.parts[0] == "TRIM") {
            // TRIM([LEADING|TRAILING|BOTH] [c] FROM s): arguments (s, c), the side as text.
            std::string side;
            if (IsWord("LEADING") || IsWord("TRAILING") || IsWord("BOTH")) side = Next().text;
            ExprP what;
            // After a side, FROM may follow at once, and what stays null. TRIM(LEADING FROM s)
            // then gets a blank as its character and ends up with the arguments s and ' '.
            if (!(side.size() && IsWord("FROM"))) what = ParseExpr();
            if (AcceptWord("FROM")) {
                ExprP from = ParseExpr();
                e->text = side.empty() ? "BOTH" : side;
                e->args = {from};
                if (what) {
                    e->args.push_back(what);
                } else {
                    auto blank = Make(Expr::Literal, t);
                    blank->text = " ";
                    blank->isString = true;
                    e->args.push_back(blank);
                }
                ExpectOp(")");
                return Finish(e, start);
            }
            // Without FROM only the plain TRIM(s) remains. It leaves text empty, whereas the FROM
            // form always names a side.
            if (!side.empty() || !what) Fail(905, "missing keyword");
            e->args.push_back(what);
            ExpectOp(")");
            return Finish(e, start);
        }
        // ALL is the default and is read without leaving a trace in the tree.
        if (AcceptWord("DISTINCT"))
            e->distinct = true;
        else
            AcceptWord("ALL");
        // The star must stand alone, as the closing parenthesis is expected right after it.
        if (IsOp("*")) {
            const Token& st = Next();
            e->args.push_back(Make(Expr::Star, st));
        } else {
            do {
                // Named notation (p => value) only makes sense in PL/SQL calls; accept it
                // here and let the resolver refuse it in SQL.
                if (IsIdentTok() && IsOp("=>", 1)) {
                    std::string pn = Next().text;
                    Next();
                    ExprP a = ParseExpr();
                    a->op = "=>" + pn;
                    e->args.push_back(a);
                } else {
                    e->args.push_back(ParseExpr());
                }
            } while (AcceptOp(","));
        }
        ExpectOp(")");
        return Finish(e, start);
    }
    ExprP e = Make(Expr::Ident, t);
    e->name = n;
    if (IsOp("(") && IsOp("+", 1) && IsOp(")", 2)) {
        // All three tokens were checked just above, so the jump can't pass the end of the list.
        p_ += 3;
        e->outerMark = true;
    }
    return Finish(e, start);
}


// Queries, DML and COMMIT/ROLLBACK are closed here by EndOfStatement; the other branches leave the
// end of the statement to the method they call.
StatementP Parser::ParseStatement() {
    const Token& t = Peek();
    StatementP st;
    if (t.kind == TokKind::End) Fail(900, "invalid SQL statement");
    if (IsWord("SELECT") || IsWord("WITH") || IsOp("(")) {
        // WITH is let into this branch only to get an error of its own instead of the general one.
        if (IsWord("WITH")) Fail(900, "WITH clauses are not supported");
        st = std::make_shared<Statement>();
        st->kind = Statement::Query;
        st->select = ParseQuery();
        EndOfStatement();
    } else if (IsWord("INSERT")) {
        Next();
        st = ParseInsert();
        EndOfStatement();
    } else if (IsWord("UPDATE")) {
        Next();
        st = ParseUpdate();
        EndOfStatement();
    } else if (IsWord("DELETE")) {
        Next();
        st = ParseDelete();
        EndOfStatement();
    } else if (IsWord("BEGIN") || IsWord("DECLARE")) {
        // BEGIN or DECLARE is left unread, unlike the leading words of the other branches, so
        // ParseBlock starts on it.
        st = ParseBlock();
    } else if (IsWord("SET") && IsWord("ROLE", 1)) {
        // Both words were matched by the condition; SET followed by anything else ends in the
        // error below.
        p_ += 2;
        st = ParseSetRole();
    } else if (IsWord("COMMIT") || IsWord("ROLLBACK")) {
        st = std::make_shared<Statement>();
        st->kind = Next().text == "COMMIT" ? Statement::Commit : Statement::Rollback;
        AcceptWord("WORK");
        EndOfStatement();
    } else if (IsWord("CREATE")) {
        Next();
        st = ParseCreate();
    } else if (IsWord("DROP")) {
        Next();
        st = ParseDrop();
    } else if (IsWord("ALTER")) {
        Next();
        st = ParseAlter();
    } else if (IsWord("GRANT") || IsWord("REVOKE")) {
        // One method serves both statements, so the word has to be remembered before it is passed.
        bool revoke = Next().text == "REVOKE";
        st = ParseGrant(revoke);
    } else {
        Fail(900, "invalid SQL statement");
    }
    // Each branch has set st by now or has not returned, so the pointer is not null.
    st->line = t.line;
    st->col = t.col;
    return st;
}


}  // namespace oracle::sql::parse

namespace oracle::sql {

// The parser keeps a reference to sql, which is enough because it ends with this call. The tree
// holds its own strings and may outlive the text. Tokenize runs in the constructor, over the whole
// text, before any statement is recognised.
StatementP Parse(const std::string& sql) {
    parse::Parser p(sql);
    return p.ParseStatement();
}

}  // namespace oracle::sql
