// Lexer and recursive-descent parser of the Oracle dialect (see sql_ast.h).
#include <cctype>
#include <set>

#include "platform/base/exceptions.h"
#include "platform/oracle/syntax/syntax_tree.h"

namespace oracle::sql {

void SyntaxError(int code, const std::string& text, int line, int col) {
    char buf[16];
    snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    throw sys::EDatabaseError(code, std::string(buf) + text + " (line " + std::to_string(line) +
                                        ", column " + std::to_string(col) + ")");
}

std::string Name::Joined() const {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? "." : "") + parts[i];
    return s;
}

namespace {

std::string UpperAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

}  // namespace

std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    size_t lineStart = 0;
    auto colOf = [&](size_t pos) { return static_cast<int>(pos - lineStart) + 1; };
    auto advanceTo = [&](size_t to) {
        for (; i < to; ++i)
            if (s[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
    };
    while (i < s.size()) {
        unsigned char c = s[i];
        if (c == 0) SyntaxError(911, "invalid character (NUL) in the statement text", line, colOf(i));
        if (std::isspace(c)) {
            advanceTo(i + 1);
            continue;
        }
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t e = s.find('\n', i);
            advanceTo(e == std::string::npos ? s.size() : e);
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t e = s.find("*/", i + 2);
            if (e == std::string::npos)
                SyntaxError(1742, "comment not terminated properly", line, colOf(i));
            advanceTo(e + 2);
            continue;
        }
        Token t;
        t.line = line;
        t.col = colOf(i);
        t.begin = i;
        if (IsIdentStart(c)) {
            size_t j = i;
            while (j < s.size() && IsIdentChar(static_cast<unsigned char>(s[j]))) ++j;
            t.kind = TokKind::Ident;
            t.text = UpperAscii(s.substr(i, j - i));
            advanceTo(j);
        } else if (c == '"') {
            size_t j = i + 1;
            std::string v;
            while (true) {
                if (j >= s.size())
                    SyntaxError(1740, "missing double quote in identifier", t.line, t.col);
                if (s[j] == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') {
                        v += '"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (s[j] == 0)
                    SyntaxError(911, "invalid character (NUL) in an identifier", t.line, t.col);
                v += s[j++];
            }
            if (v.empty()) SyntaxError(1741, "illegal zero-length identifier", t.line, t.col);
            t.kind = TokKind::QuotedIdent;
            t.text = v;
            advanceTo(j + 1);
        } else if (c == '\'') {
            size_t j = i + 1;
            std::string v;
            while (true) {
                if (j >= s.size())
                    SyntaxError(1756, "quoted string not properly terminated", t.line, t.col);
                if (s[j] == '\'') {
                    if (j + 1 < s.size() && s[j + 1] == '\'') {
                        v += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (s[j] == 0)
                    SyntaxError(911, "invalid character (NUL) in a text literal", t.line, t.col);
                v += s[j++];
            }
            t.kind = TokKind::String;
            t.text = v;
            advanceTo(j + 1);
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() &&
                                       std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            t.kind = TokKind::Number;
            t.text = s.substr(i, j - i);
            advanceTo(j);
        } else if (c == ':' && i + 1 < s.size() &&
                   (IsIdentChar(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '"')) {
            size_t j = i + 1;
            std::string v;
            if (s[j] == '"') {
                size_t e = s.find('"', j + 1);
                if (e == std::string::npos)
                    SyntaxError(1740, "missing double quote in identifier", t.line, t.col);
                v = s.substr(j + 1, e - j - 1);
                j = e + 1;
            } else {
                while (j < s.size() && IsIdentChar(static_cast<unsigned char>(s[j]))) v += s[j++];
            }
            t.kind = TokKind::Bind;
            t.text = v;
            advanceTo(j);
        } else {
            static const char* two[] = {"||", "<>", "!=", "^=", "<=", ">=", ":=", "=>", ".."};
            t.kind = TokKind::Op;
            size_t len = 1;
            for (auto* op : two)
                if (s.compare(i, 2, op) == 0) len = 2;
            t.text = s.substr(i, len);
            if (t.text == "!=" || t.text == "^=") t.text = "<>";
            static const std::string singles = "(),.;+-*/=<>%@";
            if (len == 1 && singles.find(static_cast<char>(c)) == std::string::npos)
                SyntaxError(911, "invalid character", t.line, t.col);
            advanceTo(i + len);
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    Token e;
    e.kind = TokKind::End;
    e.line = line;
    e.col = colOf(i);
    e.begin = e.end = s.size();
    out.push_back(e);
    return out;
}

namespace {

// Words that end an expression or a list and so never serve as an alias.
const std::set<std::string>& Reserved() {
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

std::string ChainTooLong() {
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

std::string Parser::Text(size_t fromTok, size_t toTok) const {
    // Normalised text: tokens joined without blanks, unquoted words upper case.
    std::string out;
    for (size_t i = fromTok; i < toTok && i < toks_.size(); ++i) {
        const Token& t = toks_[i];
        switch (t.kind) {
            case TokKind::Ident:
                out += t.text;
                break;
            case TokKind::QuotedIdent:
                out += "\"" + t.text + "\"";
                break;
            case TokKind::String: {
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

ExprP Parser::ParseOr() {
    size_t start = p_, chain = 0;
    ExprP l = ParseAnd();
    while (IsWord("OR")) {
        if (++chain > kMaxChain) Fail(900, ChainTooLong());
        const Token& t = Next();
        ExprP e = Make(Expr::Binary, t);
        e->op = "OR";
        e->args = {l, ParseAnd()};
        l = Finish(e, start);
    }
    return l;
}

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

ExprP Parser::ParseNot() {
    size_t start = p_;
    if (IsWord("NOT")) {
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

ExprP Parser::ParseComparison() {
    size_t start = p_;
    ExprP l = ParseConcat();
    while (true) {
        const Token& t = Peek();
        if (t.kind == TokKind::Op && (t.text == "=" || t.text == "<>" || t.text == "<" ||
                                      t.text == ">" || t.text == "<=" || t.text == ">=")) {
            Next();
            ExprP e = Make(Expr::Binary, t);
            e->op = t.text;
            if (IsWord("ANY") || IsWord("SOME") || IsWord("ALL")) {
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
            if (AcceptWord("ESCAPE")) e->args.push_back(ParseConcat());
            l = Finish(e, start);
            continue;
        }
        if (IsWord("BETWEEN")) {
            Next();
            ExprP e = Make(Expr::Between, t);
            e->negated = neg;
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
        case TokKind::End:
            Fail(936, "missing expression");
        default:
            break;
    }
    if (t.kind == TokKind::Ident) {
        if (t.text == "NULL") {
            Next();
            return Finish(Make(Expr::Null, t), start);
        }
        if (t.text == "CASE") {
            Next();
            ExprP e = Make(Expr::Case, t);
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
        if (t.text == "DATE" && Peek(1).kind == TokKind::String) {
            // ANSI date literal: DATE 'YYYY-MM-DD'
            Next();
            const Token& lit = Next();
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
        if (Reserved().count(t.text) && t.text != "USER") Fail(936, "missing expression");
    }
    if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent) Fail(936, "missing expression");
    Name n;
    n.parts.push_back(Next().text);
    while (IsOp(".") && (Peek(1).kind == TokKind::Ident || Peek(1).kind == TokKind::QuotedIdent ||
                         (Peek(1).kind == TokKind::Op && Peek(1).text == "*"))) {
        if (Peek(1).kind == TokKind::Op) break;  // "q.*" is handled by the select list
        Next();
        n.parts.push_back(Next().text);
    }
    if (IsOp("(") && !(IsOp("+", 1) && IsOp(")", 2))) {
        Next();
        ExprP e = Make(Expr::Call, t);
        e->name = n;
        e->hasParens = true;
        if (AcceptOp(")")) return Finish(e, start);
        if (n.parts.size() == 1 && n.parts[0] == "TRIM") {
            // TRIM([LEADING|TRAILING|BOTH] [c] FROM s): arguments (s, c), the side as text.
            std::string side;
            if (IsWord("LEADING") || IsWord("TRAILING") || IsWord("BOTH")) side = Next().text;
            ExprP what;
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
            if (!side.empty() || !what) Fail(905, "missing keyword");
            e->args.push_back(what);
            ExpectOp(")");
            return Finish(e, start);
        }
        if (AcceptWord("DISTINCT"))
            e->distinct = true;
        else
            AcceptWord("ALL");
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
        p_ += 3;
        e->outerMark = true;
    }
    return Finish(e, start);
}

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
        if (s->compound.size() >= kMaxCompound)
            Fail(900, "statement too complex: more than " + std::to_string(kMaxCompound) +
                          " query blocks joined by set operators");
    }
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
            it.expr->sourceText = Text(from, p_);
            if (AcceptWord("AS")) {
                it.alias = Identifier(923, "FROM keyword not found where expected");
                it.hasAlias = true;
            } else if (Peek().kind == TokKind::QuotedIdent ||
                       (Peek().kind == TokKind::Ident && !Reserved().count(Peek().text))) {
                it.alias = Next().text;
                it.hasAlias = true;
            }
        }
        s->items.push_back(it);
    } while (AcceptOp(","));
    if (IsWord("INTO")) {
        if (!intoAllowed_) Fail(905, "missing keyword (INTO is only valid in PL/SQL)");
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
    if (IsWord("AS")) Fail(933, "SQL command not properly ended");
    if (IsIdentTok()) r.alias = Next().text;
    return r;
}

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
    if (Peek().kind == TokKind::Op && Peek().text == "/" && Peek(1).kind == TokKind::End) Next();
    if (Peek().kind != TokKind::End) Fail(933, "SQL command not properly ended");
}

std::vector<std::string> Parser::ParseColumnList() {
    std::vector<std::string> cols;
    ExpectOp("(");
    do {
        Name n = DottedName();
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
    if (IsIdentTok() && !IsWord("VALUES")) st->alias = Next().text;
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
        st->values.push_back(ParseExpr());
    } while (AcceptOp(","));
    if (AcceptWord("WHERE")) st->where = ParseExpr();
    if (IsWord("RETURNING")) Fail(900, "RETURNING is not supported");
    return st;
}

StatementP Parser::ParseDelete() {
    auto st = std::make_shared<Statement>();
    st->kind = Statement::Delete;
    AcceptWord("FROM");
    st->table = DottedName();
    if (IsIdentTok()) st->alias = Next().text;
    if (AcceptWord("WHERE")) st->where = ParseExpr();
    return st;
}

PlStmtP Parser::ParsePlStatement() {
    if (++depth_ > kMaxDepth) Fail(900, "statement too complex: nested too deeply");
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
        ParseBlockBody(*ps->sql);
    } else if (IsWord("RAISE") && !IsOp("(", 1)) {
        Next();
        ps->kind = PlStmt::RaiseName;
        if (!IsOp(";")) ps->name = DottedName();
    } else if (IsWord("INSERT") || IsWord("UPDATE") || IsWord("DELETE")) {
        ps->kind = PlStmt::Sql;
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
    if (!AcceptOp(";")) Fail(6550, "missing \";\"");
    return ps;
}

std::vector<PlStmtP> Parser::ParsePlStatements(std::initializer_list<const char*> enders) {
    std::vector<PlStmtP> out;
    while (true) {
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
            do h.names.push_back(Identifier());
            while (AcceptWord("OR"));
            ExpectWord("THEN", 6550, "PLS-00103: expected THEN");
            h.body = ParsePlStatements({"WHEN", "END"});
            st->handlers.push_back(std::move(h));
        }
    }
    ExpectWord("END");
    if (Peek().kind == TokKind::Ident && !IsWord("IF") && !IsWord("LOOP")) Next();  // END label
    if (!IsOp(";")) Fail(6550, "missing \";\" after END");
    // A nested block's ";" is taken by the statement list; the outermost takes its own.
    if (IsOp(";") && depth_ == 0) Next();
}

StatementP Parser::ParseSetRole() {
    auto st = std::make_shared<Statement>();
    st->kind = Statement::SetRole;
    if (AcceptWord("NONE"))
        st->roleNone = true;
    else if (AcceptWord("ALL"))
        st->roleAll = true;
    else {
        do {
            std::string r = Identifier(1919, "role does not exist");
            std::string pw;
            bool given = false;
            if (AcceptWord("IDENTIFIED")) {
                ExpectWord("BY");
                const Token& t = Next();
                if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent &&
                    t.kind != TokKind::Number)
                    SyntaxError(988, "missing or invalid password(s)", t.line, t.col);
                pw = RawText(t);
                given = true;
            }
            st->roles.emplace_back(r, pw);
            st->rolePasswordGiven.push_back(given);
        } while (AcceptOp(","));
    }
    EndOfStatement();
    return st;
}

int64_t Parser::SignedInteger() {
    bool neg = AcceptOp("-");
    const Token& t = Next();
    if (t.kind != TokKind::Number || t.text.find_first_not_of("0123456789") != std::string::npos)
        SyntaxError(2019, "invalid number", t.line, t.col);
    if (t.text.size() > 18) SyntaxError(1426, "numeric overflow", t.line, t.col);
    int64_t v = std::stoll(t.text);
    return neg ? -v : v;
}

void Parser::ParseColumnType(ColumnDef& c) {
    const Token& t = Next();
    if (t.kind != TokKind::Ident) SyntaxError(902, "invalid datatype", t.line, t.col);
    std::string ty = t.text;
    if (ty == "VARCHAR") ty = "VARCHAR2";
    if (ty == "NUMERIC" || ty == "DECIMAL") ty = "NUMBER";
    if (ty == "INT" || ty == "SMALLINT") ty = "INTEGER";
    static const std::set<std::string> known = {"NUMBER", "VARCHAR2", "CHAR",      "DATE", "CLOB",
                                                "BLOB",   "INTEGER",  "NVARCHAR2", "FLOAT"};
    if (!known.count(ty)) SyntaxError(902, "invalid datatype", t.line, t.col);
    if (ty == "NVARCHAR2") ty = "VARCHAR2";
    c.type = ty;
    if (ty == "INTEGER") {
        c.type = "NUMBER";
        c.precision = 38;
        c.scale = 0;
    }
    if (AcceptOp("(")) {
        if (ty == "NUMBER" || ty == "FLOAT") {
            if (AcceptOp("*"))
                c.precision = 38;
            else
                c.precision = static_cast<int>(SignedInteger());
            c.scale = 0;
            if (AcceptOp(",")) c.scale = static_cast<int>(SignedInteger());
            if (c.precision < 1 || c.precision > 38)
                Fail(1727, "numeric precision specifier is out of range (1 to 38)");
        } else if (ty == "VARCHAR2" || ty == "CHAR") {
            c.size = static_cast<int>(SignedInteger());
            AcceptWord("BYTE") || AcceptWord("CHAR");
            if (c.size < 1 || c.size > 32767)
                Fail(910, "specified length too long for its datatype");
        } else {
            Fail(907, "missing right parenthesis");
        }
        ExpectOp(")");
    } else if (ty == "VARCHAR2") {
        Fail(906, "missing left parenthesis");
    } else if (ty == "CHAR") {
        c.size = 1;
    }
    if (ty == "FLOAT") {
        c.type = "NUMBER";
        c.precision = -1;
        c.scale = -1;
    }
}

StatementP Parser::ParseCreate() {
    auto st = std::make_shared<Statement>();
    if (AcceptWord("USER")) {
        st->kind = Statement::CreateUser;
        st->objectName = Identifier();
        if (AcceptWord("NO")) {
            // A schema-only owner: it holds objects but nobody can log on as it.
            ExpectWord("AUTHENTICATION", 922, "missing or invalid option");
            st->noAuthentication = true;
            EndOfStatement();
            return st;
        }
        ExpectWord("IDENTIFIED", 922, "missing or invalid option");
    } else if (AcceptWord("ROLE")) {
        st->kind = Statement::CreateRole;
        st->objectName = Identifier();
        if (AcceptWord("NOT")) {
            ExpectWord("IDENTIFIED");
            EndOfStatement();
            return st;
        }
        if (!AcceptWord("IDENTIFIED")) {
            EndOfStatement();
            return st;
        }
    } else if (IsWord("TABLE")) {
        Next();
        st->kind = Statement::CreateTable;
        st->table = DottedName();
        ExpectOp("(");
        do {
            if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || IsWord("UNIQUE")) {
                ConstraintDef k;
                if (AcceptWord("CONSTRAINT")) k.name = Identifier();
                if (AcceptWord("PRIMARY")) {
                    ExpectWord("KEY");
                    k.kind = "PRIMARY";
                } else if (AcceptWord("UNIQUE")) {
                    k.kind = "UNIQUE";
                } else {
                    Fail(900, "only PRIMARY KEY and UNIQUE constraints are supported");
                }
                k.columns = ParseColumnList();
                st->constraints.push_back(k);
                continue;
            }
            ColumnDef c;
            c.name = Identifier();
            ParseColumnType(c);
            while (true) {
                if (AcceptWord("DEFAULT")) {
                    size_t from = p_;
                    c.defaultExpr = ParseConcat();
                    c.defaultText =
                        src_.substr(toks_[from].begin, toks_[p_ - 1].end - toks_[from].begin);
                } else if (IsWord("NOT") && IsWord("NULL", 1)) {
                    p_ += 2;
                    c.notNull = true;
                } else if (AcceptWord("NULL")) {
                } else if (IsWord("PRIMARY")) {
                    Next();
                    ExpectWord("KEY");
                    c.primaryKey = true;
                    c.notNull = true;
                } else if (AcceptWord("UNIQUE")) {
                    c.unique = true;
                } else if (IsWord("CONSTRAINT")) {
                    Fail(900,
                         "named column constraints are not supported; declare them at table level");
                } else if (IsWord("CHECK") || IsWord("REFERENCES")) {
                    Fail(900, Peek().text + " constraints are not supported");
                } else {
                    break;
                }
            }
            st->columnDefs.push_back(c);
        } while (AcceptOp(","));
        ExpectOp(")");
        EndOfStatement();
        return st;
    } else if (IsWord("INDEX") || (IsWord("UNIQUE") && IsWord("INDEX", 1))) {
        st->kind = Statement::CreateIndex;
        st->unique = AcceptWord("UNIQUE");
        ExpectWord("INDEX");
        st->objectName = DottedName().Joined();
        ExpectWord("ON");
        st->table = DottedName();
        st->columns = ParseColumnList();
        EndOfStatement();
        return st;
    } else if (AcceptWord("SEQUENCE")) {
        st->kind = Statement::CreateSequence;
        st->table = DottedName();
        while (Peek().kind == TokKind::Ident) {
            if (AcceptWord("START")) {
                ExpectWord("WITH");
                st->startWith = SignedInteger();
            } else if (AcceptWord("INCREMENT")) {
                ExpectWord("BY");
                st->incrementBy = SignedInteger();
                if (st->incrementBy == 0) Fail(4002, "INCREMENT must be a nonzero integer");
            } else if (AcceptWord("NOCACHE")) {
                st->cacheSize = 1;
            } else if (AcceptWord("NOCYCLE") || AcceptWord("NOORDER") || AcceptWord("ORDER") ||
                       AcceptWord("NOMAXVALUE") || AcceptWord("NOMINVALUE")) {
                // Values never wrap and have no bounds; within a session they come in order.
            } else if (AcceptWord("CACHE")) {
                st->cacheSize = SignedInteger();
                if (st->cacheSize < 2)
                    Fail(4010, "the number of values to CACHE must be greater than 1");
            } else if (IsWord("MAXVALUE") || IsWord("MINVALUE") || IsWord("CYCLE")) {
                Fail(900, "sequence bounds and CYCLE are not supported");
            } else {
                Fail(933, "SQL command not properly ended");
            }
        }
        EndOfStatement();
        return st;
    } else {
        Fail(901, "invalid CREATE command");
    }
    // IDENTIFIED BY password for users and roles
    if (st->kind == Statement::CreateUser && IsWord("EXTERNALLY"))
        Fail(900, "external users are not supported");
    ExpectWord("BY", 922, "missing or invalid option");
    const Token& t = Next();
    if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent && t.kind != TokKind::Number)
        SyntaxError(988, "missing or invalid password(s)", t.line, t.col);
    st->password = RawText(t);
    st->passwordGiven = true;
    EndOfStatement();
    return st;
}

StatementP Parser::ParseGrant(bool revoke) {
    auto st = std::make_shared<Statement>();
    // Privileges or roles, up to ON / TO / FROM.
    std::vector<std::string> items;
    do {
        if (Peek().kind != TokKind::Ident && Peek().kind != TokKind::QuotedIdent)
            Fail(990, "missing or invalid privilege");
        std::string w = Next().text;
        while (Peek().kind == TokKind::Ident && !IsWord("ON") && !IsWord("TO") && !IsWord("FROM"))
            w += " " + Next().text;  // CREATE SESSION, CREATE ANY TABLE ...
        if (w == "ALL PRIVILEGES") w = "ALL";
        items.push_back(w);
    } while (AcceptOp(","));
    if (AcceptWord("ON")) {
        st->kind = revoke ? Statement::RevokeObj : Statement::GrantObj;
        st->object = DottedName();
        static const std::set<std::string> objPrivs = {"SELECT", "INSERT",  "UPDATE",
                                                       "DELETE", "EXECUTE", "ALL"};
        for (auto& i : items)
            if (!objPrivs.count(i)) Fail(990, "missing or invalid privilege");
    } else {
        static const std::set<std::string> sysPrivs = {"CREATE SESSION", "DBA"};
        bool allSys = true, anySys = false;
        for (auto& i : items) {
            bool s = sysPrivs.count(i) || i.find(' ') != std::string::npos;
            allSys = allSys && s;
            anySys = anySys || s;
        }
        if (anySys && !allSys) Fail(990, "mixing system privileges and roles is not supported");
        st->kind = revoke ? (allSys ? Statement::RevokeSys : Statement::RevokeRole)
                          : (allSys ? Statement::GrantSys : Statement::GrantRole);
        if (allSys)
            for (auto& i : items)
                if (i != "CREATE SESSION") Fail(990, "missing or invalid privilege");
    }
    st->privileges = items;
    ExpectWord(revoke ? "FROM" : "TO", revoke ? 905 : 905, "missing keyword");
    do {
        if (AcceptWord("PUBLIC"))
            st->grantees.push_back("PUBLIC");
        else
            st->grantees.push_back(Identifier(987, "missing or invalid username(s)"));
    } while (AcceptOp(","));
    if (IsWord("WITH")) Fail(900, "WITH ADMIN/GRANT OPTION is not supported");
    EndOfStatement();
    return st;
}

StatementP Parser::ParseDrop() {
    auto st = std::make_shared<Statement>();
    if (AcceptWord("TABLE")) {
        st->kind = Statement::DropTable;
        st->table = DottedName();
        if (AcceptWord("CASCADE")) ExpectWord("CONSTRAINTS");
        AcceptWord("PURGE");
    } else if (AcceptWord("INDEX")) {
        st->kind = Statement::DropIndex;
        st->objectName = DottedName().Joined();
    } else if (AcceptWord("SEQUENCE")) {
        st->kind = Statement::DropSequence;
        st->table = DottedName();
    } else if (AcceptWord("USER")) {
        st->kind = Statement::DropUser;
        st->objectName = Identifier();
        st->unique = AcceptWord("CASCADE");
    } else if (AcceptWord("ROLE")) {
        st->kind = Statement::DropRole;
        st->objectName = Identifier();
    } else {
        Fail(950, "invalid DROP option");
    }
    EndOfStatement();
    return st;
}

StatementP Parser::ParseAlter() {
    auto st = std::make_shared<Statement>();
    if (AcceptWord("USER")) {
        st->kind = Statement::AlterUser;
        st->objectName = Identifier();
        ExpectWord("IDENTIFIED", 922, "missing or invalid option");
        ExpectWord("BY", 922, "missing or invalid option");
        const Token& t = Next();
        if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent && t.kind != TokKind::Number)
            SyntaxError(988, "missing or invalid password(s)", t.line, t.col);
        st->password = RawText(t);
        st->passwordGiven = true;
    } else if (AcceptWord("TABLE")) {
        st->kind = Statement::AlterTableAdd;
        st->table = DottedName();
        ExpectWord("ADD", 900, "only ALTER TABLE ... ADD (column) is supported");
        bool paren = AcceptOp("(");
        do {
            ColumnDef c;
            c.name = Identifier();
            ParseColumnType(c);
            if (AcceptWord("DEFAULT")) {
                size_t from = p_;
                c.defaultExpr = ParseConcat();
                c.defaultText =
                    src_.substr(toks_[from].begin, toks_[p_ - 1].end - toks_[from].begin);
            }
            if (IsWord("NOT")) Fail(900, "adding a NOT NULL column is not supported");
            st->columnDefs.push_back(c);
        } while (paren && AcceptOp(","));
        if (paren) ExpectOp(")");
    } else if (AcceptWord("SESSION")) {
        st->kind = Statement::AlterSession;
        ExpectWord("SET", 922, "missing or invalid option");
        st->objectName = Identifier(2248, "invalid option for ALTER SESSION");
        if (!AcceptOp("=")) Fail(922, "missing or invalid option");
        const Token& v = Next();
        if (v.kind != TokKind::String && v.kind != TokKind::Ident && v.kind != TokKind::QuotedIdent)
            SyntaxError(922, "missing or invalid option", v.line, v.col);
        st->password = v.text;
    } else {
        Fail(940, "invalid ALTER command");
    }
    EndOfStatement();
    return st;
}

StatementP Parser::ParseStatement() {
    const Token& t = Peek();
    StatementP st;
    if (t.kind == TokKind::End) Fail(900, "invalid SQL statement");
    if (IsWord("SELECT") || IsWord("WITH") || IsOp("(")) {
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
        st = ParseBlock();
    } else if (IsWord("SET") && IsWord("ROLE", 1)) {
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
        bool revoke = Next().text == "REVOKE";
        st = ParseGrant(revoke);
    } else {
        Fail(900, "invalid SQL statement");
    }
    st->line = t.line;
    st->col = t.col;
    return st;
}

}  // namespace

StatementP Parse(const std::string& sql) {
    Parser p(sql);
    return p.ParseStatement();
}

}  // namespace oracle::sql
