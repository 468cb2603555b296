// Syntax tree of the Oracle dialect the engine accepts, and its parser.
//
// The lexer turns text into tokens with line and column; the parser builds the tree for
// one statement (a query, DML, DDL, SET ROLE, COMMIT/ROLLBACK, or a PL/SQL anonymous
// block). Syntax outside what the engine supports raises
// "ORA-00900"-family errors naming the line and column; nothing is skipped silently.
#pragma once

#include <memory>
#include <string>
#include <vector>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 1
#error "a syntax header included below the syntax stage"
#endif

namespace oracle::sql {

enum class TokKind { Ident, QuotedIdent, Number, String, Bind, Op, End };

struct Token {
    TokKind kind = TokKind::End;
    std::string text;  // identifiers: upper case (unquoted) or as written (quoted)
    int line = 1, col = 1;
    size_t begin = 0, end = 0;  // byte offsets in the source
};

std::vector<Token> Tokenize(const std::string& sql);

// A name as written: its parts already normalised (unquoted parts upper case).
struct Name {
    std::vector<std::string> parts;
    std::string Joined() const;
};

struct Select;

struct Expr;
using ExprP = std::shared_ptr<Expr>;

struct Expr {
    enum Kind {
        Literal,  // text: the value; isString tells text from number
        Null,
        Bind,      // text: the name as written (without colon)
        Ident,     // name: a column, a pseudo-column, a sequence value or a routine
        Star,      // COUNT(*) argument
        Unary,     // op: "-", "+", "NOT"; args[0]
        Binary,    // op: arithmetic, "||", comparison, "AND", "OR"; args[0], args[1]
        Call,      // name(args); distinct for aggregates
        Case,      // hasOperand: args[0] is the operand; then WHEN/THEN pairs; hasElse: last
        Subquery,  // scalar subquery
        Exists,    // EXISTS (sub)
        InList,    // args[0] IN (args[1..])
        InSub,     // args[0] IN (sub)
        Between,   // args[0] BETWEEN args[1] AND args[2]
        IsNull,    // args[0] IS [NOT] NULL
        Like,      // args[0] LIKE args[1] [ESCAPE args[2]]
        Row,       // (args[0], args[1], ...): a row value, left of IN
        Quantified,  // args[0] op ANY|ALL (sub) or (args[1..]); text: "ANY" or "ALL"
    };
    Kind kind = Literal;
    int line = 0, col = 0;
    std::string text;
    bool isString = false;
    std::string op;
    Name name;
    bool outerMark = false;  // column followed by (+)
    bool distinct = false;
    bool negated = false;
    bool hasOperand = false, hasElse = false;
    bool hasParens = false;  // a Call written with parentheses
    std::vector<ExprP> args;
    std::shared_ptr<Select> sub;
    std::string sourceText;  // normalised text of the expression, for result column names
};

struct TableRef {
    Name name;                    // a table (or DUAL) ...
    std::shared_ptr<Select> sub;  // ... or a derived table
    std::string alias;
    int line = 0, col = 0;
    // ANSI join to the previous entry: "" (comma), "INNER", "LEFT", "CROSS"
    std::string joinType;
    ExprP joinOn;
};

struct SelectItem {
    ExprP expr;  // null for "*" / "q.*"
    std::string starQualifier;
    std::string alias;
    bool hasAlias = false;
};

struct OrderItem {
    ExprP expr;
    bool desc = false;
    int nulls = 0;  // 0 default, 1 first, 2 last
};

struct Select {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprP where;
    std::vector<ExprP> groupBy;
    ExprP having;
    // Compound queries: this select followed by (op, select) pairs.
    std::vector<std::pair<std::string, std::shared_ptr<Select>>> compound;
    std::vector<OrderItem> orderBy;
    bool forUpdate = false;
    std::vector<Name> into;  // SELECT ... INTO targets (PL/SQL)
    int line = 0, col = 0;
};

struct ColumnDef {
    std::string name;
    std::string type;  // NUMBER, VARCHAR2, CHAR, DATE, CLOB, BLOB, INTEGER
    int precision = -1, scale = -1, size = 0;
    bool notNull = false;
    bool primaryKey = false, unique = false;
    ExprP defaultExpr;
    std::string defaultText;  // the default as written (catalogue)
};

struct ConstraintDef {
    std::string name;
    std::string kind;  // PRIMARY, UNIQUE
    std::vector<std::string> columns;
};

struct PlStmt;
using PlStmtP = std::shared_ptr<PlStmt>;

struct Statement;
using StatementP = std::shared_ptr<Statement>;

struct PlVar {
    std::string name;
    std::string type;
    int size = 0;   // VARCHAR2/CHAR length or NUMBER precision; 0 when not given
    int scale = 0;  // NUMBER scale
    ExprP init;
};

// An exception handler: WHEN name [OR name ...] THEN statements ("OTHERS" for any).
struct PlHandler {
    std::vector<std::string> names;
    std::vector<PlStmtP> body;
};

struct PlStmt {
    // Raise: RAISE_APPLICATION_ERROR(args); RaiseName: RAISE name (RAISE alone: name
    // empty); Block: a nested block (sql); ForLoop: over loopQuery, or from args[0] to
    // args[1] (REVERSE when `reverse`).
    enum Kind { Sql, Call, Assign, ForLoop, If, Null, Raise, RaiseName, Block } kind = Null;
    bool reverse = false;
    int line = 0, col = 0;
    StatementP sql;                     // Sql
    Name name;                          // Call: routine; Assign: variable
    std::vector<ExprP> args;            // Call: arguments
    std::vector<std::string> argNames;  // Call: "" for positional
    ExprP value;                        // Assign
    std::string loopVar;                // ForLoop
    std::shared_ptr<Select> loopQuery;
    std::vector<PlStmtP> body;  // ForLoop body / If then-branch
    std::vector<std::pair<ExprP, std::vector<PlStmtP>>> elsifs;
    std::vector<PlStmtP> elseBody;
};

struct Statement {
    enum Kind {
        Query,
        Insert,
        Update,
        Delete,
        Block,
        SetRole,
        Commit,
        Rollback,
        CreateUser,
        AlterUser,
        DropUser,
        CreateRole,
        DropRole,
        GrantSys,
        GrantRole,
        GrantObj,
        RevokeObj,
        RevokeRole,
        RevokeSys,
        CreateTable,
        DropTable,
        CreateIndex,
        DropIndex,
        CreateSequence,
        DropSequence,
        AlterTableAdd,
        AlterSession
    } kind = Query;
    int line = 0, col = 0;
    // Query / INSERT ... SELECT
    std::shared_ptr<Select> select;
    // DML
    Name table;
    std::string alias;
    std::vector<std::string> columns;  // INSERT column list / UPDATE SET columns
    std::vector<ExprP> values;         // INSERT VALUES / UPDATE SET values
    ExprP where;
    // PL/SQL block; declared exceptions are variables of type EXCEPTION whose `size`
    // is the error number given by PRAGMA EXCEPTION_INIT (0 for none)
    std::vector<PlVar> declares;
    std::vector<PlStmtP> body;
    std::vector<PlHandler> handlers;
    // SET ROLE: roles with passwords; all/none flags
    std::vector<std::pair<std::string, std::string>> roles;  // (role, password or "")
    std::vector<bool> rolePasswordGiven;
    bool roleAll = false, roleNone = false;
    // Users, roles, grants
    std::string objectName;  // user / role name, or index/sequence name (qualified)
    std::string password;
    bool passwordGiven = false, noAuthentication = false;
    std::vector<std::string> privileges;  // GRANT SELECT, INSERT ... / CREATE SESSION
    std::vector<std::string> grantees;
    Name object;  // GRANT ... ON object
    // DDL
    std::vector<ColumnDef> columnDefs;
    std::vector<ConstraintDef> constraints;
    bool unique = false;
    bool ifExists = false;
    int64_t startWith = 1, incrementBy = 1;
    int64_t cacheSize = 20;  // values a session reserves at once; 1 for NOCACHE
};

// Parses one statement (a trailing ";" is accepted for SQL, required after END of a block).
StatementP Parse(const std::string& sql);

// Raises the syntax error "ORA-00900"-style with a place; shared by the passes.
[[noreturn]] void SyntaxError(int code, const std::string& text, int line, int col);

}  // namespace oracle::sql
