// PL/SQL anonymous blocks: DECLARE sections (variables, exceptions, PRAGMA
// EXCEPTION_INIT), statements (assignments, IF, numeric and query FOR loops, SELECT INTO,
// DML, routine calls, RAISE, RAISE_APPLICATION_ERROR, NULL, nested blocks) and exception
// handlers. Nesting of statements counts towards the parser's depth bound.
#include <cctype>

#include "platform/base/exceptions.h"
#include "platform/oracle/syntax/parser.h"

namespace oracle::sql::parse {

// Builds a tree of PlStmt nodes by recursive descent. ParseBlock takes a whole text and has
// ParseBlockBody fill in declarations, body and handlers; the bodies come from ParsePlStatements,
// which calls ParsePlStatement repeatedly, and that method calls back into the other two for
// branches, loops and nested blocks. A statement list stops in front of its end word, so the
// caller consumes END, ELSE or WHEN itself. The methods share the token position, depth_, which
// also tells a nested block from the outermost one, and intoAllowed_, which links SELECT INTO to
// the query parser.
PlStmtP Parser::ParsePlStatement() {
    if (++depth_ > kMaxDepth) Fail(900, "statement too complex: nested too deeply");
    // Lowers depth_ on each way out of the method, including an exception.
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{depth_};
    auto ps = std::make_shared<PlStmt>();
    const Token& t = Peek();
    ps->line = t.line;
    ps->col = t.col;
    if (IsWord("NULL") && IsOp(";", 1)) {
        Next();
        ps->kind = PlStmt::Null;
    } else if (IsWord("SELECT")) {
        ps->kind = PlStmt::Sql;
        ps->sql = std::make_shared<Statement>();
        ps->sql->kind = Statement::Query;
        // A one-shot permission: ParseSelectCore clears the flag when it meets INTO. If it is
        // still set after the query, no INTO was there and the statement is refused. Clearing it
        // afterwards keeps INTO out of later plain queries.
        intoAllowed_ = true;
        ps->sql->select = ParseQuery();
        bool missing = intoAllowed_;
        intoAllowed_ = false;
        if (missing)
            SyntaxError(6550, "PLS-00428: an INTO clause is expected in this SELECT statement",
                        t.line, t.col);
        ps->sql->line = t.line;
        ps->sql->col = t.col;
    } else if (IsWord("BEGIN") || IsWord("DECLARE")) {
        ps->kind = PlStmt::Block;
        ps->sql = std::make_shared<Statement>();
        ps->sql->kind = Statement::Block;
        // The DECLARE or BEGIN was only looked at, because ParseBlockBody expects to read it
        // itself.
        ParseBlockBody(*ps->sql);
    } else if (IsWord("RAISE") && !IsOp("(", 1)) {
        Next();
        ps->kind = PlStmt::RaiseName;
        // A bare RAISE; leaves the name empty, the form that raises the current exception again.
        if (!IsOp(";")) ps->name = DottedName();
    } else if (IsWord("INSERT") || IsWord("UPDATE") || IsWord("DELETE")) {
        ps->kind = PlStmt::Sql;
        // The DML parsers start after their keyword, so it is consumed here and kept to choose
        // among them.
        std::string w = Next().text;
        ps->sql = w == "INSERT" ? ParseInsert() : w == "UPDATE" ? ParseUpdate() : ParseDelete();
        ps->sql->line = t.line;
        ps->sql->col = t.col;
    } else if (IsWord("FOR")) {
        Next();
        ps->kind = PlStmt::ForLoop;
        ps->loopVar = Identifier();
        ExpectWord("IN");
        ps->reverse = AcceptWord("REVERSE");
        // Looking one token past "(" separates a query loop from a range whose low bound is in
        // parentheses, such as (a + 1) .. 10. REVERSE applies to ranges, so it rules the query
        // form out. A range leaves loopQuery unset and puts low and high in args, in written order
        // even with REVERSE.
        if (!ps->reverse && IsOp("(") && (IsWord("SELECT", 1) || IsWord("WITH", 1))) {
            Next();
            ps->loopQuery = ParseQuery();
            ExpectOp(")");
        } else {
            // FOR i IN [REVERSE] low .. high
            ps->args.push_back(ParseConcat());
            if (!AcceptOp("..")) Fail(6550, "PLS-00103: expected \"..\" in the FOR loop range");
            ps->args.push_back(ParseConcat());
        }
        ExpectWord("LOOP");
        ps->body = ParsePlStatements({"END"});
        ExpectWord("END");
        ExpectWord("LOOP");
    } else if (IsWord("IF")) {
        Next();
        ps->kind = PlStmt::If;
        ps->value = ParseExpr();
        ExpectWord("THEN");
        ps->body = ParsePlStatements({"ELSIF", "ELSE", "END"});
        while (AcceptWord("ELSIF")) {
            ExprP c = ParseExpr();
            ExpectWord("THEN");
            // Conditions and bodies are stored as pairs in source order, the order in which they
            // have to be tested.
            ps->elsifs.emplace_back(c, ParsePlStatements({"ELSIF", "ELSE", "END"}));
        }
        if (AcceptWord("ELSE")) ps->elseBody = ParsePlStatements({"END"});
        ExpectWord("END");
        ExpectWord("IF");
    } else if (IsWord("COMMIT") || IsWord("ROLLBACK")) {
        Fail(6550, "COMMIT and ROLLBACK inside a block are not supported");
    } else if (IsWord("RAISE_APPLICATION_ERROR")) {
        Next();
        ps->kind = PlStmt::Raise;
        ExpectOp("(");
        ps->args.push_back(ParseExpr());
        ExpectOp(",");
        ps->args.push_back(ParseExpr());
        ExpectOp(")");
    } else if (IsIdentTok()) {
        // An assignment and a call both begin with a name, so the name is read first and the next
        // token decides. A call may have no parentheses or empty ones; args is empty in both
        // cases.
        Name n = DottedName();
        if (IsOp(":=")) {
            Next();
            ps->kind = PlStmt::Assign;
            ps->name = n;
            ps->value = ParseExpr();
        } else {
            ps->kind = PlStmt::Call;
            ps->name = n;
            if (AcceptOp("(")) {
                if (!AcceptOp(")")) {
                    do {
                        if (IsIdentTok() && IsOp("=>", 1)) {
                            ps->argNames.push_back(Next().text);
                            Next();
                        } else {
                            // argNames runs parallel to args, with "" for a positional argument:
                            // p(1, b => 2) gives "" and then the name b. Checking the last entry
                            // is enough, since nothing positional can get in after a named one.
                            if (!ps->argNames.empty() && !ps->argNames.back().empty())
                                Fail(6550, "a positional parameter may not follow a named one");
                            ps->argNames.push_back("");
                        }
                        ps->args.push_back(ParseExpr());
                    } while (AcceptOp(","));
                    ExpectOp(")");
                }
            }
        }
    } else {
        Fail(6550, "unexpected " + (t.kind == TokKind::End ? std::string("end of text")
                                                           : "\"" + t.text + "\""));
    }
    // The closing ";" of all statement kinds is taken here, including that of a nested block,
    // which ParseBlockBody leaves unread.
    if (!AcceptOp(";")) Fail(6550, "missing \";\"");
    return ps;
}

std::vector<PlStmtP> Parser::ParsePlStatements(std::initializer_list<const char*> enders) {
    std::vector<PlStmtP> out;
    while (true) {
        // End words are tested before each statement and left unread, so the caller can see which
        // one stopped the list. An empty list is an error; an empty branch has to be written as
        // NULL;.
        for (auto* e : enders)
            if (IsWord(e)) {
                if (out.empty()) Fail(6550, "a block or branch needs at least one statement");
                return out;
            }
        if (Peek().kind == TokKind::End) Fail(6550, "missing END");
        out.push_back(ParsePlStatement());
    }
}

StatementP Parser::ParseBlock() {
    auto st = std::make_shared<Statement>();
    st->kind = Statement::Block;
    ParseBlockBody(*st);
    // A single "/" may follow the block, as in SQL*Plus scripts; anything after that is refused.
    if (Peek().kind == TokKind::Op && Peek().text == "/") Next();
    if (Peek().kind != TokKind::End) Fail(6550, "text after the end of the block");
    return st;
}

void Parser::ParseBlockBody(Statement& blk) {
    Statement* st = &blk;
    if (AcceptWord("DECLARE")) {
        while (!IsWord("BEGIN")) {
            if (Peek().kind == TokKind::End) Fail(6550, "missing BEGIN");
            if (AcceptWord("PRAGMA")) {
                // PRAGMA EXCEPTION_INIT(name, -20001): the error number of an exception.
                ExpectWord("EXCEPTION_INIT", 6550, "PLS-00127: pragma is not a supported pragma");
                ExpectOp("(");
                std::string name = Identifier();
                ExpectOp(",");
                bool neg = AcceptOp("-");
                if (Peek().kind != TokKind::Number) Fail(6550, "PLS-00701: illegal ORACLE error number");
                int code = std::atoi(Next().text.c_str());
                ExpectOp(")");
                if (!AcceptOp(";")) Fail(6550, "missing \";\"");
                bool found = false;
                // The exception must already be declared in this same section, as declares holds
                // just the entries read so far. Its number goes into size without the sign: -20001
                // is stored as 20001. A number without a minus, or zero, is refused below.
                for (auto& v : st->declares)
                    if (v.name == name && v.type == "EXCEPTION") {
                        v.size = code;
                        found = true;
                    }
                if (!found || !neg || code == 0)
                    Fail(6550, "PLS-00701: illegal ORACLE error number for PRAGMA EXCEPTION_INIT");
                continue;
            }
            PlVar v;
            v.name = Identifier();
            if (AcceptWord("EXCEPTION")) {
                v.type = "EXCEPTION";
                if (!AcceptOp(";")) Fail(6550, "missing \";\"");
                st->declares.push_back(v);
                continue;
            }
            if (IsWord("CONSTANT")) Next();
            if (!(Peek().kind == TokKind::Ident)) Fail(6550, "missing type");
            v.type = Next().text;
            if (v.type != "NUMBER" && v.type != "VARCHAR2" && v.type != "DATE" &&
                v.type != "INTEGER" && v.type != "PLS_INTEGER" && v.type != "CHAR")
                Fail(6550, "variable type " + v.type + " is not supported");
            if (AcceptOp("(")) {
                // VARCHAR2(n [CHAR|BYTE]), CHAR(n), NUMBER(p[, s])
                if (Peek().kind != TokKind::Number) Fail(6550, "missing size of the type");
                v.size = std::atoi(Next().text.c_str());
                if (AcceptOp(",")) {
                    if (Peek().kind != TokKind::Number) Fail(6550, "missing scale of the type");
                    v.scale = std::atoi(Next().text.c_str());
                }
                if (!AcceptWord("CHAR")) AcceptWord("BYTE");
                ExpectOp(")");
                // For NUMBER the size is a precision, hence the limit of 38: NUMBER(39) fails here
                // while VARCHAR2(39) passes.
                if (v.size < 1 || v.size > (v.type == "NUMBER" ? 38 : 32767))
                    Fail(6550, "PLS-00215: String length constraints must be in range (1 .. 32767)");
            }
            if (AcceptOp(":=") || AcceptWord("DEFAULT")) v.init = ParseExpr();
            if (!AcceptOp(";")) Fail(6550, "missing \";\"");
            st->declares.push_back(v);
        }
    }
    ExpectWord("BEGIN");
    st->body = ParsePlStatements({"END", "EXCEPTION"});
    if (AcceptWord("EXCEPTION")) {
        if (!IsWord("WHEN")) Fail(6550, "PLS-00103: expected WHEN");
        while (AcceptWord("WHEN")) {
            PlHandler h;
            // One handler can serve several exceptions: WHEN a OR b THEN collects both names for a
            // single body.
            do h.names.push_back(Identifier());
            while (AcceptWord("OR"));
            ExpectWord("THEN", 6550, "PLS-00103: expected THEN");
            h.body = ParsePlStatements({"WHEN", "END"});
            st->handlers.push_back(std::move(h));
        }
    }
    ExpectWord("END");
    // IF and LOOP are not skipped as labels, so an END IF or END LOOP in the place of the block's
    // END fails at the ";" test.
    if (Peek().kind == TokKind::Ident && !IsWord("IF") && !IsWord("LOOP")) Next();  // END label
    if (!IsOp(";")) Fail(6550, "missing \";\" after END");
    // A nested block's ";" is taken by the statement list; the outermost takes its own.
    if (IsOp(";") && depth_ == 0) Next();
}

}  // namespace oracle::sql::parse
