// The recursive-descent parser's own declarations, shared by its units: one Parser per
// statement text, reading the lexer's tokens with one token of look-ahead (two where a
// construct needs them) and building the tree of syntax_tree.h. Internal to the syntax
// stage; everything else calls sql::Parse.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/oracle/syntax/syntax_tree.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE != 1
#error "the parser's internals belong to the syntax stage only"
#endif

namespace oracle::sql::parse {

// Words that end an expression or a list and so never serve as an alias.
inline const std::set<std::string>& Reserved() {
    static const std::set<std::string> r = {
        "SELECT",    "FROM",    "WHERE",     "GROUP", "ORDER",  "HAVING", "UNION",  "MINUS",
        "INTERSECT", "CONNECT", "START",     "INTO",  "ON",     "JOIN",   "LEFT",   "RIGHT",
        "INNER",     "FULL",    "CROSS",     "AND",   "OR",     "NOT",    "FOR",    "WHEN",
        "THEN",      "ELSE",    "END",       "LOOP",  "AS",     "IS",     "IN",     "LIKE",
        "BETWEEN",   "ESCAPE",  "NULL",      "BY",    "SET",    "VALUES", "USING",  "WITH",
        "DISTINCT",  "ALL",     "ASC",       "DESC",  "NULLS",  "CASE",   "EXISTS", "PRIOR",
        "OUTER",     "NATURAL", "RETURNING", "BEGIN", "DECLARE"};
    return r;
}

// Bounds that keep any text within the parser's and SQLite's limits: nesting of
// parentheses, subqueries and blocks; operators in one chain (SQLite's expression depth
// is 1000); query blocks joined by UNION/MINUS/INTERSECT (SQLite allows 500).
constexpr int kMaxDepth = 100;
constexpr size_t kMaxChain = 800;
constexpr size_t kMaxCompound = 400;

inline std::string ChainTooLong() {
    return "statement too complex: more than " + std::to_string(kMaxChain) +
           " operators in one chain";
}

class Parser {
  public:
    Parser(const std::string& src) : src_(src), toks_(Tokenize(src)) {}

    StatementP ParseStatement();

  private:
    const std::string& src_;
    std::vector<Token> toks_;
    size_t p_ = 0;

    const Token& Peek(size_t ahead = 0) const {
        return toks_[std::min(p_ + ahead, toks_.size() - 1)];
    }
    const Token& Next() { return toks_[p_ < toks_.size() - 1 ? p_++ : p_]; }
    bool IsWord(const char* w, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == TokKind::Ident && t.text == w;
    }
    bool IsOp(const char* o, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == TokKind::Op && t.text == o;
    }
    bool AcceptWord(const char* w) {
        if (!IsWord(w)) return false;
        ++p_;
        return true;
    }
    bool AcceptOp(const char* o) {
        if (!IsOp(o)) return false;
        ++p_;
        return true;
    }
    [[noreturn]] void Fail(int code, const std::string& text) {
        const Token& t = Peek();
        SyntaxError(code, text, t.line, t.col);
    }
    void ExpectWord(const char* w, int code = 900, const char* text = nullptr) {
        if (!AcceptWord(w)) Fail(code, text ? text : (std::string("missing keyword ") + w).c_str());
    }
    void ExpectOp(const char* o) {
        if (AcceptOp(o)) return;
        if (std::string(o) == ")") Fail(907, "missing right parenthesis");
        if (std::string(o) == "(") Fail(906, "missing left parenthesis");
        if (std::string(o) == ",") Fail(917, "missing comma");
        Fail(900, std::string("'") + o + "' expected");
    }
    bool IsIdentTok(size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == TokKind::QuotedIdent ||
               (t.kind == TokKind::Ident && !Reserved().count(t.text));
    }
    std::string Identifier(int code = 904, const char* what = "invalid identifier") {
        const Token& t = Peek();
        if (t.kind == TokKind::QuotedIdent || t.kind == TokKind::Ident) {
            if (t.kind == TokKind::Ident && Reserved().count(t.text) && t.text != "USER")
                Fail(code, what);
            ++p_;
            return t.text;
        }
        Fail(code, what);
    }
    Name DottedName() {
        Name n;
        n.parts.push_back(Identifier());
        while (IsOp(".") &&
               (Peek(1).kind == TokKind::Ident || Peek(1).kind == TokKind::QuotedIdent)) {
            ++p_;
            n.parts.push_back(Identifier());
        }
        return n;
    }
    std::string Text(size_t fromTok, size_t toTok) const;
    // Passwords are case-sensitive: an unquoted one keeps the case it was written in.
    std::string RawText(const Token& t) const {
        return t.kind == TokKind::Ident ? src_.substr(t.begin, t.end - t.begin) : t.text;
    }

    // Expressions. Nesting is bounded so that no text can exhaust the stack.
    int depth_ = 0;
    ExprP ParseExpr() {
        if (++depth_ > kMaxDepth) Fail(900, "statement too complex: nested too deeply");
        ExprP e = ParseOr();
        --depth_;
        return e;
    }
    ExprP ParseOr();
    ExprP ParseAnd();
    ExprP ParseNot();
    ExprP ParseComparison();
    ExprP ParseConcat();
    ExprP ParseMul();
    ExprP ParseUnary();
    ExprP ParsePrimary();
    ExprP Make(Expr::Kind k, const Token& at) {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        e->line = at.line;
        e->col = at.col;
        return e;
    }
    // The text of an expression is kept only where it names a result column (select
    // items), so that a long operator chain costs memory in proportion to its length.
    ExprP Finish(ExprP e, size_t) { return e; }

    // Queries and statements
    std::shared_ptr<Select> ParseQuery();  // select with compounds and order by
    std::shared_ptr<Select> ParseSelectCore();
    void ParseFrom(Select& s);
    TableRef ParseTableRef();
    StatementP ParseInsert();
    StatementP ParseUpdate();
    StatementP ParseDelete();
    StatementP ParseBlock();
    std::vector<PlStmtP> ParsePlStatements(std::initializer_list<const char*> enders);
    void ParseBlockBody(Statement& st);
    bool intoAllowed_ = false;  // the next select list may have INTO (a PL/SQL SELECT)
    PlStmtP ParsePlStatement();
    StatementP ParseSetRole();
    StatementP ParseCreate();
    StatementP ParseDrop();
    StatementP ParseAlter();
    StatementP ParseGrant(bool revoke);
    void ParseColumnType(ColumnDef& c);
    std::vector<std::string> ParseColumnList();
    void EndOfStatement();
    int64_t SignedInteger();
};

}  // namespace oracle::sql::parse
