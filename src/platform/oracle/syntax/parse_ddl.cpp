// Statements that define or administer: CREATE/ALTER/DROP of users, roles, tables,
// indexes and sequences, column types and constraints, GRANT and REVOKE, SET ROLE, ALTER
// SESSION.
#include <cctype>

#include "platform/base/exceptions.h"
#include "platform/oracle/syntax/parser.h"

namespace oracle::sql::parse {

// Turns the tokens after SET ROLE, CREATE, GRANT, REVOKE, DROP or ALTER into a Statement whose
// kind tells which of its shared fields carry meaning. The entry methods start with the leading
// keyword already consumed, advance the shared token position p_ and finish with EndOfStatement,
// which refuses trailing text. ParseColumnType serves both CREATE TABLE and ALTER TABLE, and
// SignedInteger supplies its sizes as well as the sequence numbers. Names and passwords are
// recorded, not acted on here. Code after a Fail or SyntaxError call relies on that call not
// returning.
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
                // A password may be a bare word, a quoted name or a number; a string literal is a
                // different token kind and ends in error 988.
                if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent &&
                    t.kind != TokKind::Number)
                    SyntaxError(988, "missing or invalid password(s)", t.line, t.col);
                pw = RawText(t);
                given = true;
            }
            // roles and rolePasswordGiven grow in step, so index i of both describes the same
            // role. SET ROLE a, b IDENTIFIED BY x gives a an empty password with false, and b its
            // password with true.
            st->roles.emplace_back(r, pw);
            st->rolePasswordGiven.push_back(given);
        } while (AcceptOp(","));
    }
    EndOfStatement();
    return st;
}

// Reads an optional minus and then a token of digits alone. The sign is a separate token, and
// forms such as 1.5 or 1e3 fail with 2019.
int64_t Parser::SignedInteger() {
    bool neg = AcceptOp("-");
    const Token& t = Next();
    if (t.kind != TokKind::Number || t.text.find_first_not_of("0123456789") != std::string::npos)
        SyntaxError(2019, "invalid number", t.line, t.col);
    // The largest int64_t has 19 digits, so 18 digits fit whatever they are, and neither stoll nor
    // the negation below can overflow. Leading zeros count towards the 18.
    if (t.text.size() > 18) SyntaxError(1426, "numeric overflow", t.line, t.col);
    int64_t v = std::stoll(t.text);
    return neg ? -v : v;
}

// Reduces the accepted type names to the few that c.type can hold, and fills precision and scale
// or size. Synonyms are folded first, so the later tests on ty see one spelling per type:
// DECIMAL(5,2) is handled as NUMBER with precision 5 and scale 2.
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
    // INT, SMALLINT and INTEGER become NUMBER(38,0). ty itself stays INTEGER, so a following "("
    // reaches the 907 branch instead of being read as a precision.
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
            // Giving a precision without a scale means scale 0: NUMBER(5) holds whole numbers.
            // NUMBER(*,2) gives precision 38 and scale 2, while a bare NUMBER leaves both fields
            // at their ColumnDef defaults.
            c.scale = 0;
            if (AcceptOp(",")) c.scale = static_cast<int>(SignedInteger());
            if (c.precision < 1 || c.precision > 38)
                Fail(1727, "numeric precision specifier is out of range (1 to 38)");
        } else if (ty == "VARCHAR2" || ty == "CHAR") {
            c.size = static_cast<int>(SignedInteger());
            // The || stops at the first match, so at most one unit word is taken. The unit is not
            // recorded: VARCHAR2(10 BYTE) and VARCHAR2(10 CHAR) both give size 10.
            AcceptWord("BYTE") || AcceptWord("CHAR");
            if (c.size < 1 || c.size > 32767)
                Fail(910, "specified length too long for its datatype");
        } else {
            Fail(907, "missing right parenthesis");
        }
        ExpectOp(")");
    } else if (ty == "VARCHAR2") {
        // VARCHAR2 has no default length, unlike CHAR, which gets length 1 below.
        Fail(906, "missing left parenthesis");
    } else if (ty == "CHAR") {
        c.size = 1;
    }
    // Must come after the parentheses are read, because it overwrites their result: FLOAT(10) and
    // FLOAT both end as NUMBER with -1 in precision and scale.
    if (ty == "FLOAT") {
        c.type = "NUMBER";
        c.precision = -1;
        c.scale = -1;
    }
}

// TABLE, INDEX and SEQUENCE return from inside their own branch. USER and ROLE leave theirs early
// when there is no password, and otherwise run on to the password code at the end, which they
// share.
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
                // In a do-while loop, continue jumps to the AcceptOp(",") test, so the comma after
                // a table-level constraint is still consumed.
                continue;
            }
            ColumnDef c;
            c.name = Identifier();
            ParseColumnType(c);
            // Column options may come in any order and may repeat, the last DEFAULT winning. A
            // plain NULL is accepted without effect and does not undo an earlier NOT NULL. The
            // first token that is no option ends the loop and must be "," or ")".
            while (true) {
                if (AcceptWord("DEFAULT")) {
                    size_t from = p_;
                    c.defaultExpr = ParseConcat();
                    // Keeps the default as it was written, beside the parsed expression: the slice
                    // runs from the start of its first token to the end of its last, p_ already
                    // being one past it. DEFAULT 1 + 2 NOT NULL gives "1 + 2".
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
                    // A primary key column cannot hold nulls, so the flag is set without the words
                    // NOT NULL.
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
        // Takes column names alone; an index on UPPER(x), or a column followed by DESC, fails at
        // the closing parenthesis.
        st->columns = ParseColumnList();
        EndOfStatement();
        return st;
    } else if (AcceptWord("SEQUENCE")) {
        st->kind = Statement::CreateSequence;
        st->table = DottedName();
        // Options are read in any order while the next token is a plain word; an unknown word
        // fails with 933 instead of being skipped. A negative INCREMENT BY is accepted, zero is
        // not.
        while (Peek().kind == TokKind::Ident) {
            if (AcceptWord("START")) {
                ExpectWord("WITH");
                st->startWith = SignedInteger();
            } else if (AcceptWord("INCREMENT")) {
                ExpectWord("BY");
                st->incrementBy = SignedInteger();
                if (st->incrementBy == 0) Fail(4002, "INCREMENT must be a nonzero integer");
            } else if (AcceptWord("NOCACHE")) {
                // NOCACHE is stored as a cache of one value. CACHE cannot yield that number, since
                // it must be at least 2.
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
    // Reached by CREATE USER and CREATE ROLE with IDENTIFIED already consumed.
    ExpectWord("BY", 922, "missing or invalid option");
    const Token& t = Next();
    if (t.kind != TokKind::Ident && t.kind != TokKind::QuotedIdent && t.kind != TokKind::Number)
        SyntaxError(988, "missing or invalid password(s)", t.line, t.col);
    st->password = RawText(t);
    st->passwordGiven = true;
    EndOfStatement();
    return st;
}

// Handles GRANT and REVOKE alike, with revoke choosing the statement kind and the word FROM or TO.
// The presence of ON decides whether the items are object privileges; without it they are either
// all system privileges or all roles.
StatementP Parser::ParseGrant(bool revoke) {
    auto st = std::make_shared<Statement>();
    // Privileges or roles, up to ON / TO / FROM.
    std::vector<std::string> items;
    do {
        if (Peek().kind != TokKind::Ident && Peek().kind != TokKind::QuotedIdent)
            Fail(990, "missing or invalid privilege");
        std::string w = Next().text;
        // Joins the words of one privilege with single spaces until ON, TO, FROM or a token that
        // is no plain word, so CREATE SESSION becomes one item.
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
            // An item counts as a system privilege if it is listed or contains a space; a single
            // unlisted word is taken for a role name. CREATE SESSION, APP_ROLE therefore sets
            // anySys but not allSys and is refused as a mixture.
            bool s = sysPrivs.count(i) || i.find(' ') != std::string::npos;
            allSys = allSys && s;
            anySys = anySys || s;
        }
        if (anySys && !allSys) Fail(990, "mixing system privileges and roles is not supported");
        st->kind = revoke ? (allSys ? Statement::RevokeSys : Statement::RevokeRole)
                          : (allSys ? Statement::GrantSys : Statement::GrantRole);
        // CREATE SESSION is the one system privilege that gets through. DBA is listed above so
        // that it is refused here and not taken for a role.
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
        // CASCADE CONSTRAINTS and PURGE are accepted but leave no trace in the Statement.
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
        // For DropUser the unique field carries CASCADE, so read it only together with kind.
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
        // Several columns need the parentheses: without them the comma is left unread, and
        // EndOfStatement rejects it.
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
        // The setting's value travels in the password field and its name in objectName;
        // passwordGiven is not set, which keeps this apart from ALTER USER.
        st->password = v.text;
    } else {
        Fail(940, "invalid ALTER command");
    }
    EndOfStatement();
    return st;
}
}  // namespace oracle::sql::parse
