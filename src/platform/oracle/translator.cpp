// From the Oracle syntax tree to the SQL of the session's backend (SQLite today; tables,
// columns and parameters are written by the session's SqlDialect).
//
// Passes, in the order they run over a query:
//  1. name resolution: tables against the catalogue (schema-qualified, upper case; on
//     SQLite the table is named "OWNER.TABLE"), columns against the FROM entries of the
//     query and of the queries around it, then pseudo-columns (SYSDATE, USER), sequence
//     values (seq.NEXTVAL) and routines (with or without parentheses), and PL/SQL
//     variables of an enclosing block;
//  2. privilege checks of every object named, with Oracle's errors;
//  3. outer joins: WHERE conjuncts carrying (+) become LEFT JOIN ... ON clauses;
//  4. star expansion and result names as Oracle gives them;
//  5. emission, where Oracle functions and operators become SQLite functions with
//     Oracle semantics (see functions.cpp) and written values are converted to the
//     declared column type.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/oracle/engine_internal.h"

namespace oracle {
namespace {

// A date mask the server's to_char writes exactly as the engine does: the numeric elements
// YYYY, MM, DD, HH24, MI and SS (any case), each followed by the end or a separator, and
// the separators space / - : . , ; between them. Returns the mask in upper case, or
// nothing when it holds anything else (names of months and days, FM, quoted text, other
// elements), which only the engine's own formatter writes as Oracle does.
std::optional<std::string> NativeDateMask(const std::string& mask) {
    // No element here is a prefix of another, so the first one that matches at a position is the
    // sole candidate and the order of the array has no effect. "dd/mm/yyyy hh24:mi" comes back as
    // "DD/MM/YYYY HH24:MI", while "YY" and "MON" match nothing and give no result.
    static const char* const kElements[] = {"YYYY", "HH24", "MM", "MI", "DD", "SS"};
    const std::string separators = " /-:.,;";
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can be. Just the written letter is folded, as the elements are in
    // upper case already.
    auto sameLetters = [](char element, char written) {
        return element == std::toupper(static_cast<unsigned char>(written));
    };
    std::string out;
    bool anyElement = false;
    // The loop header has no increment: each pass either moves i past a separator or a whole
    // element, or returns.
    for (size_t i = 0; i < mask.size();) {
        if (separators.find(mask[i]) != std::string::npos) {
            out += mask[i++];
            continue;
        }
        const char* found = nullptr;
        for (const char* el : kElements) {
            const size_t n = std::strlen(el);
            // The length test comes first so that std::equal does not read past the end of the
            // mask. The subtraction cannot wrap, since i is below mask.size() inside the loop.
            if (mask.size() - i >= n &&
                std::equal(el, el + n, mask.begin() + static_cast<std::ptrdiff_t>(i), sameLetters)) {
                found = el;
                break;
            }
        }
        if (!found) return std::nullopt;
        i += std::strlen(found);
        // Two elements written back to back are refused: "YYYYMMDD" stops here because the M after
        // YYYY is not a separator. The caller then falls back to the engine's formatter.
        if (i < mask.size() && separators.find(mask[i]) == std::string::npos) return std::nullopt;
        out += found;
        anyElement = true;
    }
    // An empty mask, or one made of separators alone, holds no element and gives no result either.
    if (!anyElement) return std::nullopt;
    return out;
}

// SQLite reads a whole-number literal in GROUP BY as the position of a result column;
// Oracle groups by the constant itself. Such a term is emitted as an expression.
std::string GroupTerm(const std::string& sql) {
    // The window [b, e) is narrowed past outer parentheses, blanks and one sign just to test what
    // is inside; the text returned keeps them. For "(-1)" the window ends up on "1", which is all
    // digits, so the result is "((-1))+0". "1.5" or a column name fails the digit test and comes
    // back unchanged.
    size_t b = 0, e = sql.size();
    while (b < e && (sql[b] == '(' || sql[b] == ' ')) ++b;
    while (e > b && (sql[e - 1] == ')' || sql[e - 1] == ' ')) --e;
    if (b < e && (sql[b] == '-' || sql[b] == '+')) ++b;
    const bool whole = b < e && std::all_of(sql.begin() + static_cast<std::ptrdiff_t>(b),
                                            sql.begin() + static_cast<std::ptrdiff_t>(e),
                                            [](char c) { return c >= '0' && c <= '9'; });
    return whole ? "(" + sql + ")+0" : sql;
}


using sql::Expr;
using sql::ExprP;
using sql::Name;
using sql::Select;

// Query blocks (subqueries, inline views) nest at most this deep.
constexpr int kMaxQueryDepth = 40;

// One result column of a query block. EmitCore appends one for each item it writes, after star
// expansion, so the size of the list is the true column count that set operators, INSERT and
// scalar subqueries check.
struct OutCol {
    std::string name;
    db::ColumnInfo info;
    // Carried from Emitted so that a column holding NULL, a bind or a variable can take its type
    // from a later block of a UNION.
    bool anyType = false;
};

// One entry of a FROM list. EmitFrom fills it as one of three kinds, and FindColumn tells them
// apart in this order: DUAL, a catalogue table, or a derived table whose columns are listed in
// cols.
struct Source {
    std::string alias;  // how columns are qualified in SQL
    // Null for DUAL, inline views and dictionary views, so code that reads it has to test it
    // first.
    const TableMeta* table = nullptr;
    bool derived = false;
    bool dual = false;
    std::vector<OutCol> cols;  // derived tables
    std::string fromSql;       // the FROM entry as emitted
    std::string joinType;      // ANSI join to the previous entry
    std::string joinOnSql;
    // Set once the FROM and WHERE of a ROWNUM query block are wrapped in a derived
    // table: columns are read from it as "<wrapper>"."<alias>.<column>".
    std::string wrapper;
};

// The names visible in one query block. Lookups go from this scope outward through parent. The
// scopes live in the stack frames of the methods that emit the blocks, so the parent pointer holds
// while the inner block is being emitted and must not be kept afterwards.
struct Scope {
    std::vector<Source> sources;
    const Scope* parent = nullptr;
    // Empty until EmitCore has wrapped the block in a numbered derived table; while it is empty,
    // EmitIdent refuses ROWNUM read as a value.
    std::string rownumSql;  // ROWNUM of this query block, once numbered
};

// What Emit returns: SQL text plus what is known of its type. Much of the code builds it with
// positional braces such as {sql, info}, so the first two members have to keep their order and the
// flags need their false defaults.
struct Emitted {
    std::string sql;
    db::ColumnInfo info;
    bool isChar = false;   // a CHAR(n) column: compared with literals blank-padded
    bool anyType = false;  // NULL, a bind or a PL/SQL variable: fits any data type
    // Lets EmitBinary use the backend's own +, - and * in place of the decimal functions. It must
    // stay false wherever the value could have a fraction.
    bool intExact = false;  // a whole number by its type (NUMBER(p,0), integer literal)
};

// The data type families Oracle checks for CASE branches and set operators.
enum class Family { Any, Number, Text, Date, Other };

// The flag is tested before the type because NULL and binds are emitted with a String type.
// Without that order they would count as text and clash with numbers or dates in CASE branches and
// set operators.
Family FamilyOf(const Emitted& e) {
    if (e.anyType) return Family::Any;
    switch (e.info.type) {
        case db::DriverType::Decimal:
        case db::DriverType::DecimalHigh:
        case db::DriverType::Float:
        case db::DriverType::Integer:
            return Family::Number;
        case db::DriverType::String:
        case db::DriverType::Memo:
            return Family::Text;
        case db::DriverType::DateTime:
            return Family::Date;
        case db::DriverType::Unknown:
            return Family::Any;
        default:
            return Family::Other;
    }
}

// Whatever is not a number, a date or text is shown as BLOB, and that would include Any. The CASE
// check, which builds its message from this, has ruled Any out on both sides before it calls.
const char* FamilyName(Family f) {
    return f == Family::Number ? "NUMBER" : f == Family::Date ? "DATE" : f == Family::Text ? "CHAR" : "BLOB";
}

// A qualified name such as PKG.COUNT has two parts, so it is not an aggregate and stays an
// ordinary routine call.
bool IsAggregateName(const Name& n) {
    if (n.parts.size() != 1) return false;
    const std::string& f = n.parts[0];
    return f == "COUNT" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX";
}

// Visits an expression and its operands, not entering subqueries (they are query blocks
// of their own). The visitor returns false to skip an expression's operands.
void Walk(const Expr& e, const std::function<bool(const Expr&)>& visit) {
    // An explicit stack replaces recursion, so a very long operator chain cannot exhaust the call
    // stack. A subquery hangs on the node's sub member and not in args, which is why the walk does
    // not enter it.
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (!visit(*x)) continue;
        // Operands are pushed in reverse so that they are popped left to right: for a + b the
        // order of visits is +, a, b. Null operands are skipped, so visitors receive a real node
        // each time.
        for (auto it = x->args.rbegin(); it != x->args.rend(); ++it)
            if (*it) todo.push_back(it->get());
    }
}

bool ContainsAggregate(const Expr& e) {
    bool found = false;
    // Returning false stops the descent below a node, but siblings already on the stack are still
    // visited; they too return false once found is set, so the walk drains quickly.
    Walk(e, [&](const Expr& x) {
        if (x.kind == Expr::Call && IsAggregateName(x.name)) found = true;
        return !found;
    });
    return found;
}

// A qualified name does not count, so a column written as T.ROWNUM would be looked up like any
// other column.
bool IsRownum(const Expr& e) {
    return e.kind == Expr::Ident && e.name.parts.size() == 1 && e.name.parts[0] == "ROWNUM";
}

void SplitAnd(const ExprP& e, std::vector<ExprP>& out);

// WHERE ... AND ROWNUM = 1 (or <= 1, < 2) with literals: at most one row.
bool LimitsToOneRow(const Select& q) {
    if (!q.where) return false;
    // The answer false means that the limit was not recognised, not that there are several rows. A
    // condition written the other way round, 1 = ROWNUM, gives false; the scalar subquery code
    // then guards the block with ora_single, so a missed case costs an extra wrapper and not a
    // wrong result.
    std::vector<ExprP> conj;
    SplitAnd(q.where, conj);
    for (auto& c : conj)
        if (c->kind == Expr::Binary && IsRownum(*c->args[0]) &&
            c->args[1]->kind == Expr::Literal && !c->args[1]->isString &&
            ((c->op == "=" && c->args[1]->text == "1") ||
             (c->op == "<=" && c->args[1]->text == "1") ||
             (c->op == "<" && c->args[1]->text == "2")))
            return true;
    return false;
}

// A ROWNUM inside a subquery is not seen, which is right because it numbers the rows of that inner
// block.
bool ContainsRownum(const Expr& e) {
    bool found = false;
    Walk(e, [&](const Expr& x) {
        if (IsRownum(x)) found = true;
        return !found;
    });
    return found;
}

// The base table and base column are left unset, which marks the value as an expression and not a
// stored column. EmitCore relies on that when it chooses result names.
db::ColumnInfo Computed(db::DriverType t, int size = 0) {
    db::ColumnInfo c;
    c.type = t;
    c.size = size;
    return c;
}

// Goes by the type alone, so a NULL or a bind, emitted as String, is not a date here. DateOperand
// and AsFamily deal with those separately.
bool IsDate(const Emitted& e) {
    return e.info.type == db::DriverType::DateTime;
}

std::string Quote(const std::string& id) {
    return QuoteIdentifier(id);
}

// Doubling the quotes keeps the whole value inside one SQL literal: O'Brien becomes 'O''Brien'.
// Callers pass the raw value, since text that was already escaped would be doubled again.
std::string Literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

// Views of the data dictionary, for administrators: their columns here, their query the
// dialect's (SqlDialect::DictionaryViewSql).
struct DictionaryView {
    const char* name;
    std::vector<std::pair<std::string, db::DriverType>> columns;
};

// EmitFrom asks here before it looks in the catalogue, so an unqualified DBA_USERS means the
// dictionary view even when the schema has a table of that name. A qualifier other than SYS leaves
// the name empty, which matches no view, and the normal table lookup follows.
const DictionaryView* FindDictionaryView(const Name& n) {
    using T = db::DriverType;
    // Static, so it is built on the first call and the pointers returned stay valid for the rest
    // of the program.
    static const std::vector<DictionaryView> views = {
        {"DBA_USERS", {{"USERNAME", T::String}, {"AUTHENTICATION_TYPE", T::String}}},
        {"DBA_ROLES", {{"ROLE", T::String}, {"PASSWORD_REQUIRED", T::String}}},
        {"DBA_ROLE_PRIVS", {{"GRANTEE", T::String}, {"GRANTED_ROLE", T::String}}},
        {"DBA_SYS_PRIVS", {{"GRANTEE", T::String}, {"PRIVILEGE", T::String}}},
        {"DBA_TAB_PRIVS",
         {{"GRANTEE", T::String},
          {"OWNER", T::String},
          {"TABLE_NAME", T::String},
          {"PRIVILEGE", T::String}}},
        {"DBA_SEQUENCES",
         {{"SEQUENCE_OWNER", T::String},
          {"SEQUENCE_NAME", T::String},
          {"INCREMENT_BY", T::Float},
          {"CACHE_SIZE", T::Float}}},
        {"DBA_TABLES", {{"OWNER", T::String}, {"TABLE_NAME", T::String}}},
    };
    std::string view;
    if (n.parts.size() == 1)
        view = n.parts[0];
    else if (n.parts.size() == 2 && n.parts[0] == "SYS")
        view = n.parts[1];
    for (auto& v : views)
        if (view == v.name) return &v;
    return nullptr;
}

void SplitAnd(const ExprP& e, std::vector<ExprP>& out) {
    // Without recursion: a long AND chain is a deep tree.
    std::vector<ExprP> todo{e};
    while (!todo.empty()) {
        // The pointer is copied, because the push_back calls below may reallocate the vector and a
        // reference to its last element would dangle.
        ExprP x = todo.back();
        todo.pop_back();
        if (x->kind == Expr::Binary && x->op == "AND") {
            // The right side goes on the stack first so that the left one is popped first: (a AND
            // b) AND c comes out as a, b, c. EmitFrom writes its WHERE and ON conditions in this
            // order.
            todo.push_back(x->args[1]);
            todo.push_back(x->args[0]);
        } else {
            out.push_back(x);
        }
    }
}

// Holds the state of translating one statement: the parameter slots handed out so far, the
// sequences drawn by the current row and a few markers for the block in progress. Emitting is not
// free of effects, since it can add slots and mark a sequence as drawn, so the order in which
// expressions are emitted matters.
class Translator {
  public:
    // The session, the output and the block's variables are kept by reference or pointer and have
    // to outlive the translator. The pointer pl may be null, when the statement is not inside a
    // PL/SQL block.
    Translator(SessionImpl& s, Translation& out, const PlScope* pl, bool definer)
        : s_(s), dialect_(s.Dialect()), out_(out), pl_(pl), definer_(definer) {}

    void Statement(const sql::Statement& st);

  private:
    SessionImpl& s_;
    const SqlDialect& dialect_;
    Translation& out_;
    const PlScope* pl_;
    // When set, privilege checks on tables, sequences and routines are skipped. The checks that
    // they exist still run.
    bool definer_;
    std::map<int, int> paramSlot_;  // param index -> slot number
    // Zero means that no slot has been handed out yet, which works because slot numbers start at
    // 1.
    int sysdateSlot_ = 0, userSlot_ = 0;
    // Keyed by the variable's name, or by "RECORD.FIELD" for a field of a loop record.
    std::map<std::string, int> varSlot_;
    // NEXTVAL: allowed while emitting the values of one row (select list of the
    // statement's query, INSERT values, UPDATE SET); the sequences that row draws from
    // and those already drawn.
    bool nextvalOk_ = false;
    const Select* rowSelect_ = nullptr;  // the query block whose select list is a row
    // Both sets hold keys of the form "OWNER.SEQUENCE". BeginRow and EmitIdent build that key
    // separately and have to build it alike, or a draw would not be recognised.
    std::set<std::string> rowSequences_, drawnSequences_;
    const Select* block_ = nullptr;  // the query block being emitted
    // Compared by address in EmitCore, so blocks nested inside the scalar subquery are not
    // affected.
    const Select* singleRow_ = nullptr;  // a scalar subquery whose value ora_single takes
    // Nested aggregates: the inner aggregates, computed per group, read by the outer ones.
    std::map<const Expr*, Emitted> substitute_;
    std::string EmitNestedAggregates(const Select& s, const Scope* parent, Scope& scope,
                                     const std::string& from, const std::string& where,
                                     std::vector<OutCol>& outs, bool positionalNames);
    // The number of EmitSelect calls in progress, raised on entry and lowered on return.
    int selectDepth_ = 0;
    bool ContainsColumnOf(const Expr& e, const Scope& sc) const;
    // Starts a row of values: the sequences whose NEXTVAL appears in `exprs`.
    void BeginRow(const std::vector<const Expr*>& exprs) {
        // Has to run before the row's values are emitted, because EmitIdent decides from these
        // sets which reference draws. Clearing the drawn set is what lets a new row draw again
        // from the same sequence.
        rowSequences_.clear();
        drawnSequences_.clear();
        for (auto* x : exprs)
            Walk(*x, [&](const Expr& id) {
                // Just NEXTVAL is collected. A row that mentions CURRVAL alone draws nothing and
                // reads the current value. With two parts the owner is the current schema:
                // ORD_SEQ.NEXTVAL in schema HR gives "HR.ORD_SEQ".
                const auto& p = id.name.parts;
                if (id.kind == Expr::Ident && (p.size() == 2 || p.size() == 3) &&
                    p.back() == "NEXTVAL")
                    rowSequences_.insert((p.size() == 3 ? p[0] : s_.CurrentSchema()) + "." +
                                         p[p.size() - 2]);
                return true;
            });
    }

    // The number returned is the list's size after the push, so the first slot is 1. Slots are
    // appended and not removed, which keeps numbers already written into the SQL text valid.
    int NewSlot(Slot sl) {
        out_.slots.push_back(sl);
        return static_cast<int>(out_.slots.size());
    }
    // Bind names match without regard to case, so :id and :ID share one parameter and one slot.
    // The names in out_.paramNames have to be filled in before translation starts; a bind that is
    // not among them is ORA-01008.
    std::string ParamSql(const std::string& written, int line, int col) {
        std::string up = written;
        for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int idx = -1;
        for (size_t i = 0; i < out_.paramNames.size(); ++i) {
            std::string p = out_.paramNames[i];
            for (auto& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (p == up) idx = static_cast<int>(i);
        }
        if (idx < 0) sql::SyntaxError(1008, "not all variables bound", line, col);
        // Slots follow first use and not the caller's order. If :b is the second parameter but the
        // first one emitted, it gets slot 1 with param = 1, and the slot list is what maps one
        // numbering to the other. Reusing the slot also gives equal SQL text for equal binds,
        // which the GROUP BY check compares.
        auto it = paramSlot_.find(idx);
        if (it == paramSlot_.end()) {
            Slot sl;
            sl.kind = Slot::Param;
            sl.param = idx;
            it = paramSlot_.emplace(idx, NewSlot(sl)).first;
        }
        return dialect_.Placeholder(it->second);
    }
    // One slot serves the whole statement, so all references to SYSDATE read the same bound
    // moment, column defaults included.
    std::string SysdateSql() {
        if (!sysdateSlot_) {
            Slot sl;
            sl.kind = Slot::Sysdate;
            sysdateSlot_ = NewSlot(sl);
        }
        return dialect_.DatePlaceholder(sysdateSlot_);
    }
    // Shares one slot in the same way as SYSDATE, but uses the plain placeholder because the value
    // is text.
    std::string UserSql() {
        if (!userSlot_) {
            Slot sl;
            sl.kind = Slot::User;
            userSlot_ = NewSlot(sl);
        }
        return dialect_.Placeholder(userSlot_);
    }
    std::string VarSql(const std::string& var) {
        // As with binds, a second mention of a variable reads the slot made for the first, so its
        // value is bound once.
        auto it = varSlot_.find(var);
        if (it == varSlot_.end()) {
            Slot sl;
            sl.kind = Slot::PlVar;
            sl.var = var;
            it = varSlot_.emplace(var, NewSlot(sl)).first;
        }
        return dialect_.Placeholder(it->second);
    }

    // Tables
    const TableMeta* ResolveTable(const Name& n, int line, int col, const std::string& priv,
                                  bool* isDual);
    std::string EmitSelect(const Select& s, const Scope* parent, std::vector<OutCol>& outs,
                           bool positionalNames = false);
    std::string EmitCore(const Select& s, const Scope* parent, std::vector<OutCol>& outs,
                         bool positionalNames, const std::vector<sql::OrderItem>* order);
    // The ROWNUM conditions of a query block that limit its rows: operators and bounds.
    struct RownumLimit {
        // Two parallel lists: ops[i] applies to bounds[i], so they have to grow together. A
        // BETWEEN adds two entries, ">=" and "<=".
        std::vector<std::string> ops, bounds;
        bool empty() const { return ops.empty(); }
        void clear() { ops.clear(), bounds.clear(); }
    };
    std::string EmitFrom(const Select& s, Scope& scope, std::string& where, RownumLimit& limit);

    // Expressions
    Emitted Emit(const Expr& e, const Scope& sc);
    Emitted EmitIdent(const Expr& e, const Scope& sc);
    Emitted EmitCall(const Expr& e, const Scope& sc);
    Emitted EmitRoutine(const Expr& e, const Scope& sc, const Name& n);
    // The other side of a comparison with a date: text (a literal or a bound value) is
    // converted to a date as Oracle does (the stored form, else the session's format).
    std::string DateOperand(const Expr& x, const Emitted& v) {
        // Decided by how the operand was written, since a bind carries a text type whatever will
        // be bound. Other operands, such as columns and function results, pass through unchanged.
        bool text = (x.kind == Expr::Literal && x.isString) || x.kind == Expr::Bind;
        return text ? "ora_to_date(" + v.sql + ", NULL)" : v.sql;
    }
    // The other side of a comparison with a number: text is converted to a number
    // (ORA-01722 when it is not one), as Oracle does.
    static bool IsNumber(const Emitted& e) {
        // Integer is left out on purpose of the list, unlike in FamilyOf: it is the type Emit
        // gives to conditions such as comparisons and EXISTS, not to numeric columns or literals.
        auto t = e.info.type;
        return t == db::DriverType::Decimal || t == db::DriverType::DecimalHigh ||
               t == db::DriverType::Float;
    }
    std::string NumberOperand(const Expr& x, const Emitted& v, const std::string& sqlText) {
        // The SQL text is a separate argument because the caller may already have adapted it, as
        // the comparison code does. For a NUMBER column compared with '12' the result is
        // ora_to_number('12'); a numeric operand is returned as it came.
        bool text = (x.kind == Expr::Literal && x.isString) || x.kind == Expr::Bind ||
                    (FamilyOf(v) == Family::Text && !v.anyType);
        return text ? "ora_to_number(" + sqlText + ")" : sqlText;
    }
    // An operand of the engine's arithmetic functions. SQLite's read text themselves; on a
    // backend with typed calls whatever is not a number (text, binds, NULL) is read by
    // ora_to_number, with the engine's rules and error.
    std::string NumArg(const Emitted& e) {
        // Binds and NULL belong to the family Any, which is not Number, so they are converted too.
        return dialect_.TypedCalls() && FamilyOf(e) != Family::Number
                   ? "ora_to_number(" + e.sql + ")"
                   : e.sql;
    }
    void PadForChar(const Emitted& col, const Expr& lit, std::string& side);
    // The first term of whole-number arithmetic done by the backend's own operators:
    // SQLite's 64-bit integers turn into floating point beyond their range, PostgreSQL's
    // integer literals fail there, so on PostgreSQL the sum is computed as numeric.
    std::string ExactTerm(const Emitted& e) {
        // Casting the first term is enough. The operators apply left to right, and in PostgreSQL
        // numeric combined with an integer gives numeric, so the rest of the chain follows.
        return dialect_.TypedCalls() ? "CAST(" + e.sql + " AS numeric)" : e.sql;
    }
    Emitted EmitBinary(const Expr& e, const Scope& sc);
    std::string AsText(const Emitted& e) {
        // Dates are written as text on both kinds of backend, with NULL standing for the default
        // format. The numeric and CHAR cases below apply to typed backends; elsewhere the value is
        // passed on and the called function reads it.
        if (IsDate(e)) return "ora_to_char_date(" + e.sql + ", NULL)";
        if (dialect_.TypedCalls() && FamilyOf(e) == Family::Number)
            return "ora_text(" + e.sql + ")";
        // A CHAR value keeps its trailing blanks as text (PostgreSQL's char(n) drops them
        // when it becomes text).
        if (dialect_.TypedCalls() && e.isChar && e.info.size > 0)
            return "rpad(" + e.sql + ", " + std::to_string(e.info.size) + ")";
        return e.sql;
    }
    // `v` converted to family `fam` where calls are typed, as Oracle converts the other
    // values of NVL, COALESCE, DECODE, CASE and GREATEST to the type of the first: text
    // read as a number or a date, numbers and dates written as text. As it is elsewhere
    // (SQLite's values carry no type to convert).
    std::string AsFamily(const Emitted& v, Family fam) {
        // The target family matters on typed backends alone. A target of Any or Other falls
        // through all the tests and leaves the value as it is.
        if (!dialect_.TypedCalls()) return v.sql;
        Family f = FamilyOf(v);
        if (fam == Family::Number) return NumArg(v);
        // A NULL or a bind is not converted for a text target, whereas for a number or a date it
        // is, since those need a call that reads the text.
        if (fam == Family::Text && (f == Family::Number || f == Family::Date || v.isChar))
            return AsText(v);
        if (fam == Family::Date && (f == Family::Text || f == Family::Any))
            return "ora_to_date(" + v.sql + ", NULL)";
        return v.sql;
    }
    // The family the other values of NVL, COALESCE, NVL2 and DECODE take from the first
    // one, `v` emitted from `x`: a bound value is text.
    static Family LeadFamily(const Expr& x, const Emitted& v) {
        // FamilyOf would answer Any for a bind and leave the other values unconverted. Taking it
        // as text makes NVL(:b, 5) emit ora_text(5) on a typed backend, so that both arguments of
        // coalesce have one type.
        return x.kind == Expr::Bind ? Family::Text : FamilyOf(v);
    }
    // A bound value or NULL where nothing around it gives it a type (IS NULL, an
    // aggregate, DECODE against NULL): text where calls are typed, as PostgreSQL cannot
    // tell the type of a parameter there.
    std::string Typed(const Emitted& v) {
        // Values whose type is known are left alone, so a date or number column is not turned into
        // text here.
        return dialect_.TypedCalls() && v.anyType ? "CAST(" + v.sql + " AS text)" : v.sql;
    }
    bool FindColumn(const Source& src, const std::string& col, Emitted& out) const;
    int SourceIndexOf(const Expr& ident, const Scope& sc) const;
    void CollectIdents(const Expr& e, std::vector<const Expr*>& out, bool underOr,
                       bool& markedUnderOr) const;

    // DML
    std::string Wrap(const TableMeta& t, const ColumnMeta& c, const std::string& valueSql);
    // The column's default (DEFAULT in VALUES or SET): a constant, SYSDATE, USER or NULL.
    std::string DefaultSql(const TableMeta& t, const ColumnMeta& c) {
        // Defaults of SYSDATE and USER are tested first because they become slots, not SQL text
        // from the catalogue.
        if (!c.defaultPseudo.empty())
            return Wrap(t, c, c.defaultPseudo == "SYSDATE" ? SysdateSql() : UserSql());
        std::string d = s_.ColumnDefaultSql(t, c);
        // A NULL default is written bare, and other defaults go through the same conversion as a
        // written value. The parentheses keep a default that is an expression together as one
        // argument.
        return d == "NULL" ? d : Wrap(t, c, "(" + d + ")");
    }
};

const TableMeta* Translator::ResolveTable(const Name& n, int line, int col, const std::string& priv,
                                          bool* isDual) {
    *isDual = false;
    // Returns null for DUAL alone, with *isDual set; a table that is not found raises an error.
    // Callers therefore test the flag before they use the pointer.
    std::string owner, name;
    if (n.parts.size() == 1) {
        if (n.parts[0] == "DUAL") {
            *isDual = true;
            return nullptr;
        }
        // An unqualified table belongs to the session's current schema.
        owner = s_.CurrentSchema();
        name = n.parts[0];
    } else if (n.parts.size() == 2) {
        if (n.parts[0] == "SYS" && n.parts[1] == "DUAL") {
            *isDual = true;
            return nullptr;
        }
        owner = n.parts[0];
        name = n.parts[1];
    } else {
        OraError(942, "table or view does not exist");
    }
    // Existence is checked before privileges, so a name that is not in the catalogue gives
    // ORA-00942 whatever rights the session has.
    const TableMeta* t = s_.FindTable(owner, name);
    if (!t) OraError(942, "table or view does not exist");
    if (!definer_)
        s_.CheckPrivilege(ObjKind::Table, owner, name, priv, owner + "." + name, line, col);
    return t;
}

bool Translator::FindColumn(const Source& src, const std::string& col, Emitted& out) const {
    // Looks in a single source and answers false when the column is not there, leaving it to the
    // caller to try the next source or to report the error. DUAL is answered with a constant, so
    // its column needs no FROM entry.
    if (src.dual) {
        if (col != "DUMMY") return false;
        out.sql = "'X'";
        out.info = Computed(db::DriverType::String, 1);
        return true;
    }
    if (src.table) {
        const ColumnMeta* c = src.table->Find(col);
        if (!c) return false;
        // A table column is normally "E"."ENAME". Once the block is wrapped for ROWNUM the table
        // is out of reach, and the same column is read as "ORA$RN"."E.ENAME". EmitCore builds
        // those aliases with the same concatenation, so the two places have to change together.
        out.sql = src.wrapper.empty()
                      ? Quote(src.alias) + "." + dialect_.ColumnSql(c->name)
                      : Quote(src.wrapper) + "." + dialect_.ColumnAlias(src.alias + "." + c->name);
        out.info = InfoOf(*src.table, *c, c->name);
        out.isChar = c->type == "CHAR";
        // Of the numeric driver types just Decimal counts as whole; DecimalHigh and Float columns
        // go through the decimal functions.
        out.intExact = out.info.type == db::DriverType::Decimal;
        return true;
    }
    // The scan goes on after the first hit in order to notice a second column of the same name. A
    // view may hold such duplicates without harm until one of them is named.
    const OutCol* found = nullptr;
    for (auto& oc : src.cols)
        if (oc.name == col) {
            // An inline view with two columns of this name cannot tell them apart.
            if (found) OraError(918, "column ambiguously defined");
            found = &oc;
        }
    if (!found) return false;
    if (!src.wrapper.empty())
        out.sql = Quote(src.wrapper) + "." + dialect_.ColumnAlias(src.alias + "." + found->name);
    else
        out.sql =
            (src.alias.empty() ? "" : Quote(src.alias) + ".") + dialect_.ColumnAlias(found->name);
    // The type is passed on from the view's column, while the name is set again from the list so
    // that it is the one the view exposes.
    out.info = found->info;
    out.info.name = found->name;
    return true;
}

// Tells which source of this block a name belongs to, or -1 when it is a column of an outer query,
// a variable, a function or unknown. Outer scopes are not searched and ambiguity between sources
// is not reported: the first match wins, and EmitIdent raises the errors.
int Translator::SourceIndexOf(const Expr& e, const Scope& sc) const {
    const auto& p = e.name.parts;
    for (size_t i = 0; i < sc.sources.size(); ++i) {
        const Source& src = sc.sources[i];
        Emitted dummy;
        if (p.size() == 1) {
            if (FindColumn(src, p[0], dummy)) return static_cast<int>(i);
        } else if (p.size() == 2) {
            // A qualified name is matched by its alias without checking that the column exists, so
            // a misspelt column is still assigned to its table and then fails with a precise
            // message when it is emitted.
            if (src.alias == p[0]) return static_cast<int>(i);
        } else if (p.size() == 3 && src.table && src.table->owner == p[0] && src.alias == p[1]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Translator::CollectIdents(const Expr& e, std::vector<const Expr*>& out, bool underOr,
                               bool& markedUnderOr) const {
    // Gathers the identifiers of one WHERE condition, so that EmitFrom can see which tables it
    // reads and whether it carries (+).
    if (e.kind == Expr::Ident) {
        out.push_back(&e);
        if (e.outerMark && underOr) markedUnderOr = true;
        return;
    }
    // An IN list counts as an OR because x IN (a, b) means x = a OR x = b. The flag is passed down
    // and not up: with a = b(+) OR c = 1 the mark lies under the OR, while an OR in a neighbouring
    // conjunct does not affect it.
    bool orHere = underOr || (e.kind == Expr::Binary && e.op == "OR") || e.kind == Expr::InList;
    for (auto& a : e.args)
        if (a) CollectIdents(*a, out, orHere, markedUnderOr);
    // Identifiers inside subqueries belong to their own scope; (+) may not appear there.
}

Emitted Translator::EmitIdent(const Expr& e, const Scope& sc) {
    // Names are tried in a fixed order: ROWNUM, columns from the innermost query outward, SYSDATE
    // and USER, PL/SQL variables and record fields, sequences, and last routines. A column
    // therefore hides a variable or a function of the same name, as in Oracle, and moving a step
    // would change what existing statements mean.
    const auto& p = e.name.parts;
    // ROWNUM belongs to the innermost query block.
    if (IsRownum(e)) {
        if (sc.rownumSql.empty())
            sql::SyntaxError(904,
                             "\"ROWNUM\": only comparisons of ROWNUM with a value in the WHERE "
                             "conditions joined by AND, or ROWNUM in the select list, are supported",
                             e.line, e.col);
        return {sc.rownumSql, Computed(db::DriverType::Float)};
    }
    // Columns of this query and of the queries around it.
    for (const Scope* s = &sc; s; s = s->parent) {
        // All sources of one level are searched before moving outward. Two hits in the same level
        // are ambiguous, but a hit here hides a column of that name in an outer query without an
        // error.
        if (p.size() == 1) {
            int found = 0;
            Emitted r;
            for (auto& src : s->sources) {
                Emitted cand;
                if (FindColumn(src, p[0], cand)) {
                    if (++found > 1)
                        sql::SyntaxError(918, "column ambiguously defined", e.line, e.col);
                    r = cand;
                }
            }
            if (found) return r;
        } else if (p.size() == 2 || p.size() == 3) {
            // The first source whose alias matches settles the matter. If it lacks the column, the
            // name is an error and outer queries are not tried, even if one of them has the same
            // alias.
            for (auto& src : s->sources) {
                bool match = p.size() == 2
                                 ? src.alias == p[0]
                                 : (src.table && src.table->owner == p[0] && src.alias == p[1]);
                if (!match) continue;
                Emitted r;
                if (!FindColumn(src, p.back(), r))
                    sql::SyntaxError(
                        904, "\"" + p[p.size() - 2] + "\".\"" + p.back() + "\": invalid identifier",
                        e.line, e.col);
                return r;
            }
        }
    }
    // A name marked with (+) has to be a column of some table, so it must not go on to be read as
    // a variable, a sequence or a function.
    if (e.outerMark)
        sql::SyntaxError(904, "\"" + e.name.Joined() + "\": invalid identifier", e.line, e.col);
    if (p.size() == 1) {
        if (p[0] == "SYSDATE") return {SysdateSql(), Computed(db::DriverType::DateTime)};
        if (p[0] == "USER") return {UserSql(), Computed(db::DriverType::String, 128)};
        // Reached after the column lookup, so a table column that happens to be called LEVEL still
        // resolves above.
        if (p[0] == "ROWNUM" || p[0] == "ROWID" || p[0] == "LEVEL")
            sql::SyntaxError(904, "\"" + p[0] + "\": pseudo-column is not supported", e.line,
                             e.col);
    }
    // PL/SQL variables and loop records of an enclosing block.
    // Their values are bound at run time, like binds: typed where nothing around them
    // gives the server a type (IS NULL and the like).
    if (pl_) {
        // The type is unknown while translating, so the value is marked as fitting any family and
        // the result column is later reported as text.
        if (p.size() == 1 && pl_->Has(p[0])) {
            Emitted v{VarSql(p[0]), Computed(db::DriverType::Unknown)};
            v.anyType = true;
            return v;
        }
        if (p.size() == 2) {
            // Just a known record name is taken here. Otherwise a two-part name goes on, as it may
            // still be a sequence value or a function in a package.
            auto it = pl_->records.find(p[0]);
            if (it != pl_->records.end()) {
                // For a known record a missing field is final and is reported with PL/SQL's own
                // message inside ORA-06550.
                if (std::find(it->second.begin(), it->second.end(), p[1]) == it->second.end())
                    sql::SyntaxError(6550, "PLS-00302: component '" + p[1] + "' must be declared",
                                     e.line, e.col);
                Emitted v{VarSql(p[0] + "." + p[1]), Computed(db::DriverType::Unknown)};
                v.anyType = true;
                return v;
            }
        }
    }
    // Sequence values.
    if ((p.size() == 2 || p.size() == 3) && (p.back() == "NEXTVAL" || p.back() == "CURRVAL")) {
        std::string owner = p.size() == 3 ? p[0] : s_.CurrentSchema();
        std::string name = p[p.size() - 2];
        // As with tables, a missing sequence is reported before any question of privileges.
        if (!s_.SequenceExists(owner, name)) OraError(2289, "sequence does not exist");
        if (!definer_)
            s_.CheckPrivilege(ObjKind::Sequence, owner, name, "SELECT", owner + "." + name, e.line,
                              e.col);
        std::string key = owner + "." + name;
        // The refusal is for NEXTVAL alone. CURRVAL changes nothing and is accepted in WHERE or in
        // a subquery as well.
        if (p.back() == "NEXTVAL" && !nextvalOk_)
            sql::SyntaxError(2287, "sequence number not allowed here", e.line, e.col);
        // NEXTVAL gives one value per row: the first reference of the row draws it, every
        // other reference to the sequence in that row (NEXTVAL or CURRVAL) reads it.
        bool draw = p.back() == "NEXTVAL";
        // In VALUES (S.CURRVAL, S.NEXTVAL), with the columns in table order, the row is known to
        // draw from S. The CURRVAL is emitted first and does the drawing, and the NEXTVAL after it
        // reads the same number. This holds as long as the backend evaluates the values in the
        // order they were emitted.
        if (nextvalOk_ && rowSequences_.count(key)) draw = !drawnSequences_.count(key);
        if (draw) drawnSequences_.insert(key);
        return {dialect_.SequenceValueSql(owner, name, draw), Computed(db::DriverType::Float)};
    }
    // A function called without parentheses.
    return EmitRoutine(e, sc, e.name);
}

Emitted Translator::EmitRoutine(const Expr& e, const Scope& sc, const Name& n) {
    std::string full;
    // The lookup also fills in the full name, from which the privilege check and the runtime call
    // are built.
    const RoutineDef* r = s_.ResolveRoutine(n, &full);
    // A procedure has no value to use in an expression, so it is reported like an unknown name.
    // The message quotes each part separately, as in "PKG"."F".
    if (!r || !r->isFunction) {
        std::string shown;
        for (size_t i = 0; i < n.parts.size(); ++i)
            shown += (i ? "." : "") + ("\"" + n.parts[i] + "\"");
        sql::SyntaxError(904, shown + ": invalid identifier", e.line, e.col);
    }
    if (!definer_) {
        // EXECUTE is granted on a package as a whole, not on its members. For HR.PKG.F the owner
        // is HR and the object checked is PKG; for the standalone HR.F it is F, because the second
        // find hits no dot and substr then takes all that is left.
        auto dot = full.find('.');
        std::string owner = full.substr(0, dot);
        std::string rest = full.substr(dot + 1);
        std::string first = rest.substr(0, rest.find('.'));
        s_.CheckPrivilege(ObjKind::Routine, owner, first, "EXECUTE", full, e.line, e.col);
    }
    db::ColumnInfo info = Computed(r->resultType);
    // The definition gives a type but no length, so the widest VARCHAR2 of SQL is assumed.
    if (r->resultType == db::DriverType::String) info.size = 4000;
    // The name each argument is written with (`name => value`), empty for a positional one.
    std::vector<std::string> names;
    // The parser leaves the name of a named argument in the node's op as "=>NAME". The rfind with
    // position 0 tests for that prefix, and substr(2) cuts it off.
    for (const auto& a : e.args) names.push_back(a->op.rfind("=>", 0) == 0 ? a->op.substr(2) : "");
    if (r->onServer && s_.Pg()) {
        // The server function, its arguments in the order of its parameters (a parameter
        // not given is NULL), each of the parameter's type. Wrong arguments are ORA-06553,
        // as a call from SQL reports them on a database file.
        const std::vector<size_t> at =
            ArgumentPositions(*r, full, names, e.args.size(), 0, 0);
        // Each parameter starts as a typed NULL, since PostgreSQL picks the function by the types
        // of its arguments and an untyped NULL would not tell it enough.
        std::vector<std::string> params(r->params.size());
        for (size_t i = 0; i < params.size(); ++i)
            params[i] = ServerParamIsText(*r, i) ? "CAST(NULL AS text)" : "CAST(NULL AS numeric)";
        // at[i] is the parameter position of the i-th written argument. For a function with
        // parameters (A, B) called as F(B => 1), at[0] is 1, so A keeps its NULL and B receives
        // the value.
        for (size_t i = 0; i < e.args.size(); ++i) {
            Emitted v = Emit(*e.args[i], sc);
            params[at[i]] =
                ServerParamIsText(*r, at[i]) ? "CAST(" + AsText(v) + " AS text)" : NumArg(v);
        }
        std::string call = PgRoutineName(full) + "(";
        for (size_t i = 0; i < params.size(); ++i) call += (i ? ", " : "") + params[i];
        return {call + ")", info};
    }
    // The runtime call finds the routine by a text key, to which the argument names are added if
    // any argument is named. F(1, P_B => 2) in schema HR gives "HR.F|,P_B": the empty piece before
    // the comma stands for the positional argument. With positional arguments alone the key is
    // just "HR.F".
    std::string written;
    std::string args;
    bool anyNamed = false;
    for (size_t i = 0; i < e.args.size(); ++i) {
        anyNamed = anyNamed || !names[i].empty();
        written += (i ? "," : "") + names[i];
        args += ", " + Emit(*e.args[i], sc).sql;
    }
    std::string key = full + (anyNamed ? "|" + written : "");
    return {"ora_call(" + Literal(key) + args + ")", info};
}

Emitted Translator::EmitCall(const Expr& e, const Scope& sc) {
    // The function name is left empty for a qualified call, so none of the built-ins below match
    // it and it ends as a routine call. An unqualified built-in name is taken as the built-in even
    // if the schema has a routine called the same.
    const auto& n = e.name;
    std::string f = n.parts.size() == 1 ? n.parts[0] : "";
    // Each use emits the argument again, which repeats its SQL text but reuses its slots. The
    // number of arguments has to be checked before an index is used.
    auto arg = [&](size_t i) { return Emit(*e.args.at(i), sc); };
    auto argc = e.args.size();
    // Both ends of the range are allowed, and the error points at the call and not at an argument.
    auto need = [&](size_t lo, size_t hi) {
        if (argc < lo || argc > hi)
            sql::SyntaxError(909, "invalid number of arguments", e.line, e.col);
    };
    for (auto& a : e.args)
        if (!f.empty() && a->op.rfind("=>", 0) == 0 && a->kind != Expr::Star)
            sql::SyntaxError(907, "named arguments are only valid in routine calls", a->line,
                             a->col);
    if (f == "COUNT" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX") {
        // COUNT(*) also arrives with one argument, a star node, which is handled before anything
        // is emitted because a star has no SQL of its own.
        need(1, 1);
        if (e.args[0]->kind == Expr::Star) {
            if (f != "COUNT") sql::SyntaxError(936, "missing expression", e.line, e.col);
            return {"count(*)", Computed(db::DriverType::Float)};
        }
        // An aggregate inside another is accepted while substitute_ is filled. The inner one has
        // then already been computed in a derived table and is replaced by a column of it, so no
        // nested call reaches the backend.
        if (ContainsAggregate(*e.args[0]) && substitute_.empty())
            sql::SyntaxError(978, "nested group function without GROUP BY", e.line, e.col);
        Emitted a = arg(0);
        // SUM and AVG add decimals exactly (see functions.cpp).
        std::string sqlf = f == "COUNT" ? "count"
                           : f == "SUM" ? "ora_sum"
                           : f == "AVG" ? "ora_avg"
                           : f == "MIN" ? "min"
                                        : "max";
        // MIN and MAX return one of the values they read and so keep its type; the others produce
        // a number. The link to the base column is cleared, or the result would be taken for the
        // column itself and named after it.
        db::ColumnInfo info = (f == "MIN" || f == "MAX") ? a.info : Computed(db::DriverType::Float);
        info.baseColumn.clear();
        info.baseTable.clear();
        // SUM and AVG need numbers, so text is read as a number. The rest accept any type but
        // still need some type for a bind or a NULL on a typed backend.
        std::string value = f == "SUM" || f == "AVG" ? NumArg(a) : Typed(a);
        return {sqlf + "(" + (e.distinct ? "DISTINCT " : "") + value + ")", info};
    }
    if (e.distinct)
        sql::SyntaxError(936, "DISTINCT is only valid in aggregate functions", e.line, e.col);
    // With COUNT(*) dealt with above, a leading star has no meaning in any other call.
    if (!f.empty() && argc && e.args[0]->kind == Expr::Star)
        sql::SyntaxError(936, "missing expression", e.line, e.col);
    if (f == "NVL") {
        need(2, 2);
        Emitted a = arg(0), b = arg(1);
        // A PL/SQL variable as first argument has an unknown type, so the second argument
        // describes the result.
        db::ColumnInfo info = a.info.type == db::DriverType::Unknown ? b.info : a.info;
        info.baseColumn.clear();
        info.baseTable.clear();
        // On a typed backend NVL(SAL, '0') becomes coalesce of SAL and ora_to_number('0'). Without
        // the conversion the server would see a number and a text in one call.
        return {"coalesce(" + a.sql + ", " + AsFamily(b, LeadFamily(*e.args[0], a)) + ")", info};
    }
    if (f == "COALESCE") {
        if (argc < 2) sql::SyntaxError(938, "not enough arguments for function", e.line, e.col);
        std::string out = "coalesce(";
        db::ColumnInfo info;
        Family fam = Family::Any;
        for (size_t i = 0; i < argc; ++i) {
            Emitted a = arg(i);
            // The first argument fixes both the described type and the family that the later ones
            // are converted to.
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
        // The first argument is tested for NULL and nothing more, so the result takes its type
        // from the second, and the third is converted to match it.
        Emitted a = arg(0), b = arg(1), c = arg(2);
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
        // Emits the first search value ahead of the loop just to learn its family; the loop emits
        // it again for the text.
        Family fam = FamilyOf(arg(1));
        // Unlike AsFamily, this converts numbers and text on every backend, because the outcome of
        // the comparison depends on it: with a numeric search value, '01' has to equal 1.
        auto asFamily = [&](const Emitted& v) {
            if (fam == Family::Number && FamilyOf(v) != Family::Number)
                return "ora_to_number(" + v.sql + ")";
            if (fam == Family::Text && FamilyOf(v) == Family::Number) return "ora_text(" + v.sql + ")";
            if (fam == Family::Text && FamilyOf(v) == Family::Date) return AsText(v);
            // Against NULL first: as the type of the expression, text if it has none.
            Family as = fam != Family::Any ? fam : FamilyOf(x);
            // When the first search value is NULL the expression's own type decides, and if that
            // is open as well both sides are cast to text on a typed backend.
            return as == Family::Any ? Typed(v) : AsFamily(v, as);
        };
        std::string xs = asFamily(x);
        std::string out = "(CASE";
        db::ColumnInfo info;
        // Every result is converted to the type of the first one.
        Family result = Family::Any;
        size_t i = 1;
        // Search and result come in pairs from index 1, and a single argument left over is the
        // default. DECODE(x, 1, 'a', 2, 'b', 'c') has six arguments: the pairs start at 1 and 3,
        // and index 5 becomes the ELSE. With five arguments nothing is left and an unmatched value
        // gives NULL.
        for (; i + 1 < argc; i += 2) {
            Emitted k = arg(i), v = arg(i + 1);
            if (i == 1) {
                info = v.info;
                result = LeadFamily(*e.args[i + 1], v);
            }
            // DECODE treats two NULLs as equal, which the plain = of SQL does not, hence the
            // dialect's own operator. The converted expression is repeated in each WHEN, since a
            // simple CASE would compare with =.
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
        // Dates are settled first because the second argument means something different for them:
        // a date mask here, a number format further down.
        if (IsDate(a)) {
            // A written mask of numeric elements only is formatted by the server's own
            // to_char, which writes those exactly as the engine does, at a fraction of the
            // cost of the general formatter.
            if (dialect_.TypedCalls() && argc > 1 && e.args[1]->kind == Expr::Literal &&
                e.args[1]->isString)
                if (auto native = NativeDateMask(e.args[1]->text))
                    return {"to_char(" + a.sql + ", '" + *native + "')",
                            Computed(db::DriverType::String, 75)};
            return {"ora_to_char_date(" + a.sql + ", " + fmt + ")",
                    Computed(db::DriverType::String, 75)};
        }
        // A bind is emitted as String, so its type alone would mislead; the kind of node is tested
        // too. Literals, columns and function results have a type that can be relied on.
        bool typeKnown = e.args[0]->kind != Expr::Bind && a.info.type != db::DriverType::Unknown;
        if (!typeKnown) {
            // A bound value or variable: its type shows only at run time.
            return {"ora_to_char_any(" + a.sql + ", " + fmt + ")",
                    Computed(db::DriverType::String, 75)};
        }
        // A format given with text means a number format, so the text is read as a number first.
        // Without a format the text is already the answer.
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
        // The argument is turned into text first, so a value that is already a date is written in
        // the default format and read back through the given mask.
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
        // The second argument is a format for a date but a number of digits for a number, so it is
        // converted to a number in the second case alone. NULL tells the function that it was left
        // out.
        std::string second = argc > 1 ? arg(1).sql : "NULL";
        if (!IsDate(a) && argc > 1) second = NumArg(arg(1));
        if (IsDate(a)) {
            // Refused when translating, so the statement fails before anything runs.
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
        // A missing length shortens the call and is not replaced by NULL, since a NULL length
        // would be a value given by the caller.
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
        // The short form uses the backend's own function. NULLIF against NULL gives its first
        // argument back, so the wrapper does not alter the position found. The longer form passes
        // 1 as the occurrence when that is not written.
        Emitted a = arg(0), b = arg(1);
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
        // LAST_DAY takes exactly one argument, the other two exactly two.
        need(f == "LAST_DAY" ? 1 : 2, f == "LAST_DAY" ? 1 : 2);
        // A date expression is used as it is, while a written text or a bind is read as a date
        // first.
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
        // Trimming a given character with TRIM needs the FROM syntax, which leaves its side in the
        // call's text. A plain TRIM(s, c) has none, and Oracle rejects that form; LTRIM and RTRIM
        // do take a second argument directly.
        if (f == "TRIM" && argc > 1 && e.text.empty())
            sql::SyntaxError(907, "missing right parenthesis", e.line, e.col);
        // Characters are counted, not bytes: in UTF-8 a continuation byte has the form 10xxxxxx,
        // and the test skips those. The two bytes of é (C3 A9) count as one. Just a literal can be
        // checked here, as other values are known when the statement runs.
        if (f == "TRIM" && argc > 1 && e.args[1]->kind == Expr::Literal) {
            size_t chars = 0;
            for (unsigned char ch : e.args[1]->text) chars += (ch & 0xC0) != 0x80;
            if (chars != 1)
                sql::SyntaxError(30001, "trim set should have only one character", e.line, e.col);
        }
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
        // NULL stands for a missing replacement, and in Oracle both mean that the matches are
        // removed.
        return {"ora_replace(" + AsText(arg(0)) + ", " + AsText(arg(1)) + ", " +
                    (argc > 2 ? AsText(arg(2)) : "NULL") + ")",
                Computed(db::DriverType::String, 4000)};
    }
    if (f == "ABS" || f == "CEIL" || f == "FLOOR" || f == "SIGN" || f == "SQRT") {
        need(1, 1);
        // The lower-case name is handed to the dialect, which knows what the backend calls the
        // function.
        std::string fn = f;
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
                // The later values are compared as the type of the first, so on a typed backend
                // GREATEST(10, '9') compares numbers and not text.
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
        // Oracle does not accept the literal NULL as first argument, because the result would have
        // no type.
        if (e.args[0]->kind == Expr::Null)
            sql::SyntaxError(932, "inconsistent datatypes: expected - got CHAR", e.line, e.col);
        db::ColumnInfo info = a.info;
        info.baseColumn.clear();
        info.baseTable.clear();
        std::string r = b.sql;
        // The second value is converted by the rules of a comparison, since NULLIF is an equality
        // test. The first is left alone because it is what comes back.
        if (FamilyOf(a) == Family::Number) r = NumberOperand(*e.args[1], b, r);
        if (IsDate(a)) r = DateOperand(*e.args[1], b);
        return {"nullif(" + a.sql + ", " + r + ")", info};
    }
    if (f == "CONCAT") {
        need(2, 2);
        Emitted a = arg(0), b = arg(1);
        // The length is the sum of both, up to 4000: sizes 10 and 20 give 30.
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
    // Whatever is not a built-in, including all qualified names, is looked up as a stored
    // function; an unknown name fails there with ORA-00904.
    return EmitRoutine(e, sc, n);
}

// The central dispatch: one expression in, SQL with its type out. Operators and conditions come
// back in their own parentheses, so a caller can join pieces without thinking about precedence.
// Conditions carry the type Integer.
Emitted Translator::Emit(const Expr& e, const Scope& sc) {
    // Nodes are recognised by address, so the syntax tree must not be copied between collecting
    // the inner aggregates and emitting the outer ones. The test comes before the switch because a
    // replaced aggregate must not be emitted as a call again.
    if (!substitute_.empty()) {
        auto it = substitute_.find(&e);
        if (it != substitute_.end()) return it->second;
    }
    switch (e.kind) {
        case Expr::Literal:
            if (e.isString) {
                // The limit applies to the size in bytes, and so does the size reported for the
                // literal.
                if (e.text.size() > kMaxText)
                    sql::SyntaxError(1704, "string literal too long", e.line, e.col);
                return {Literal(e.text),
                        Computed(db::DriverType::String, static_cast<int>(e.text.size()))};
            } else {
                Emitted n{e.text, Computed(db::DriverType::Float)};
                // A number without a point or an exponent is whole: 100 qualifies, 1.5 and 1E3 do
                // not, and arithmetic on those goes through the decimal functions.
                n.intExact = e.text.find_first_of(".eE") == std::string::npos;
                return n;
            }
        case Expr::Null: {
            // Described as a string, so that a column holding just NULL still has a usable type,
            // while the flag lets it fit a number or a date.
            Emitted n{"NULL", Computed(db::DriverType::String)};
            n.anyType = true;
            return n;
        }
        case Expr::Bind: {
            // The value is not known yet, so the widest text is assumed for the description.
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
            // A sign in front of text reads the text as a number first. The sign does not affect
            // whether a value is whole, so -5 still counts as such.
            Emitted r{"(" + e.op + (IsNumber(a) ? a.sql : "ora_to_number(" + a.sql + ")") + ")",
                      Computed(db::DriverType::Float)};
            r.intExact = a.intExact;
            return r;
        }
        case Expr::Binary:
            return EmitBinary(e, sc);
        case Expr::Case: {
            std::string out = "(CASE";
            size_t i = 0;
            // The operands are stored flat: the optional operand, then condition and result in
            // turn, then the optional ELSE. Taking the operand moves i to the first condition.
            if (e.hasOperand) out += " " + Emit(*e.args[i++], sc).sql;
            // Leaves the ELSE out of the pairs. CASE x WHEN 1 THEN 'a' ELSE 'b' END has four
            // operands, so end is 3 and the loop handles the pair at 1 and 2.
            size_t end = e.args.size() - (e.hasElse ? 1 : 0);
            db::ColumnInfo info = Computed(db::DriverType::Unknown);
            // Every result has the data type of the first one that is not NULL.
            Family fam = Family::Any;
            auto checkFamily = [&](const Emitted& r, const Expr& at) {
                // NULLs, binds and variables fit everywhere and do not set the family either. The
                // first result with a known family sets it, and a later one that differs is
                // ORA-00932.
                Family f = FamilyOf(r);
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
                // A leading NULL does not decide the description, since it would announce a string
                // for what may be a number.
                if (info.type == db::DriverType::Unknown && e.args[i + 1]->kind != Expr::Null)
                    info = t.info;
                arms.emplace_back(" WHEN " + w.sql + " THEN ", t);
                // A text result is announced with the length of the longest branch: 'a' and 'abc'
                // give 3.
                if (info.type == db::DriverType::String)
                    info.size = std::max(info.size, t.info.size);
            }
            if (e.hasElse) {
                Emitted el = Emit(*e.args.back(), sc);
                checkFamily(el, *e.args.back());
                if (info.type == db::DriverType::Unknown) info = el.info;
                arms.emplace_back(" ELSE ", el);
            }
            // Converting waits until here because the family may be set by a later branch. In CASE
            // WHEN p THEN :b WHEN q THEN 5 END the bind has to be read as a number, which is known
            // after the second arm.
            for (auto& [head, result] : arms) out += head + AsFamily(result, fam);
            if (info.type == db::DriverType::Unknown) info = Computed(db::DriverType::String);
            info.baseColumn.clear();
            info.baseTable.clear();
            return {out + " END)", info};
        }
        case Expr::Subquery: {
            // More than one row from a scalar subquery is ORA-01427 (SQLite would take the
            // first). A block that surely gives at most one row is left as it is; a plain
            // block gets its value through the ora_single aggregate; any other is wrapped.
            const Select& q = *e.sub;
            // The shortcuts below need a block with one expression in its select list. A star
            // could expand to several columns, and a set operator brings in further blocks.
            bool single = q.items.size() == 1 && q.items[0].expr && q.compound.empty();
            // At most one row is certain for an aggregate or HAVING without GROUP BY, for DUAL
            // alone and for a recognised ROWNUM limit.
            bool oneRow = single && q.groupBy.empty() &&
                          (ContainsAggregate(*q.items[0].expr) || q.having ||
                           (q.from.size() == 1 && !q.from[0].sub && q.from[0].name.parts.size() == 1 &&
                            q.from[0].name.parts[0] == "DUAL") ||
                           LimitsToOneRow(q));
            // Putting ora_single around the item makes the block an aggregate. That is not
            // possible with GROUP BY or DISTINCT, where it would change what is computed, nor with
            // ROWNUM in the WHERE, so those blocks are wrapped from outside.
            bool plain = single && !oneRow && q.groupBy.empty() && !q.distinct &&
                         !(q.where && ContainsRownum(*q.where));
            // Saved and put back because subqueries nest: emitting this one may meet others that
            // set the marker for themselves.
            const Select* savedSingle = singleRow_;
            singleRow_ = plain ? &q : nullptr;
            std::vector<OutCol> outs;
            // Positional names are asked for so that the wrapper can read the value as "C1"
            // whatever the query calls it.
            std::string sub = EmitSelect(q, &sc, outs, true);
            singleRow_ = savedSingle;
            // Checked after emitting, when a star has been expanded and the real number of columns
            // is known.
            if (outs.size() != 1) sql::SyntaxError(913, "too many values", e.line, e.col);
            db::ColumnInfo info = outs[0].info;
            info.baseColumn.clear();
            info.baseTable.clear();
            if (oneRow || plain) return {"(" + sub + ")", info};
            return {"(SELECT ora_single(\"C1\") FROM (" + sub + ")" +
                        (dialect_.DerivedTablesNeedAlias() ? " AS \"ORA$S\"" : "") + ")",
                    info};
        }
        case Expr::Exists: {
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
            // With a written list the comparison is spelled out: x = ANY (1, 2) becomes (x = 1 OR
            // x = 2), and ALL joins with AND. Each pair goes through EmitBinary as a temporary
            // node, so it gets the same conversions as a comparison written by hand.
            if (!e.sub) {
                std::string out;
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
            // With a subquery the comparison moves into the WHERE of an EXISTS over its rows, read
            // through the alias ORA$Q.
            Emitted a = Emit(*e.args[0], sc);
            std::vector<OutCol> outs;
            std::string sub = EmitSelect(*e.sub, &sc, outs, true);
            if (outs.size() != 1) sql::SyntaxError(913, "too many values", e.line, e.col);
            std::string l = a.sql, r = "\"ORA$Q\".\"C1\"";
            Emitted col;
            col.info = outs[0].info;
            // The same rule as in ordinary comparisons: when one side is a number, text on the
            // other side is read as a number.
            if (IsNumber(a) && FamilyOf(col) == Family::Text) r = "ora_to_number(" + r + ")";
            if (IsNumber(col) && (FamilyOf(a) == Family::Text || e.args[0]->kind == Expr::Bind))
                l = "ora_to_number(" + l + ")";
            std::string cmp = "(" + l + " " + e.op + " " + r + ")";
            std::string from = " FROM (" + sub + ") AS \"ORA$Q\" WHERE ";
            if (!all) return {"EXISTS (SELECT 1" + from + cmp + ")", Computed(db::DriverType::Integer)};
            // ALL looks for a counterexample: a row for which the comparison fails, or one where
            // either side is NULL. The NULL tests are needed because NOT of an unknown result is
            // unknown and would let such a row slip by. For 5 > ALL (1, NULL) the NULL row is
            // found and the condition is false; an empty subquery has no row to find and gives
            // true.
            return {"NOT EXISTS (SELECT 1" + from + "NOT " + cmp + " OR " + r + " IS NULL OR " + l +
                        " IS NULL)",
                    Computed(db::DriverType::Integer)};
        }
        case Expr::InSub: {
            std::vector<OutCol> outs;
            std::string sub = EmitSelect(*e.sub, &sc, outs);
            if (e.args[0]->kind == Expr::Row) {
                const auto& row = e.args[0]->args;
                // Too few and too many columns have different Oracle errors, so they are tested
                // one at a time.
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
                // Index 0 is the row on the left and the candidates start at 1. They are written
                // as a VALUES list: ((A, B) IN (VALUES (1, 2), (3, 4))).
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
            // The tested value takes one place among the operands, so 1001 of them means exactly
            // 1000 list items.
            if (e.args.size() > 1001)
                sql::SyntaxError(1795, "maximum number of expressions in a list is 1000", e.line,
                                 e.col);
            // A CHAR column compares as stored, so with its trailing blanks (the literals are
            // padded to its length below).
            std::string out =
                "(" + (a.isChar ? AsText(a) : a.sql) + (e.negated ? " NOT IN (" : " IN (");
            for (size_t i = 1; i < e.args.size(); ++i) {
                Emitted v = Emit(*e.args[i], sc);
                // Each item is adapted to the type of the tested value separately, since one list
                // can mix literals, binds and columns.
                std::string item = v.sql;
                PadForChar(a, *e.args[i], item);
                if (IsNumber(a)) item = NumberOperand(*e.args[i], v, item);
                if (IsDate(a)) item = DateOperand(*e.args[i], v);
                out += (i > 1 ? ", " : "") + item;
            }
            return {out + "))", Computed(db::DriverType::Integer)};
        }
        case Expr::Between: {
            Emitted a = Emit(*e.args[0], sc), lo = Emit(*e.args[1], sc), hi = Emit(*e.args[2], sc);
            // Both bounds are converted to the type of the tested value, as two separate
            // comparisons would be.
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
            // LIKE works on text, so numbers and dates on either side are written out first. A
            // third operand, when there is one, is the ESCAPE character.
            Emitted a = Emit(*e.args[0], sc), pat = Emit(*e.args[1], sc);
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
    // For a CHAR(5) column the literal 'ab' becomes 'ab   '. The length is counted in characters,
    // skipping UTF-8 continuation bytes, so accented letters do not lead to too few blanks. A
    // literal longer than the column is left whole and simply does not match. The text is rebuilt
    // from the node, which replaces what side held before.
    std::string v = lit.text;
    size_t chars = 0;
    for (unsigned char ch : v) chars += (ch & 0xC0) != 0x80;
    if (static_cast<int>(chars) < col.info.size) v.append(col.info.size - chars, ' ');
    side = Literal(v);
}

// The operands of a chain of one operator, left to right, without recursion.
std::vector<const Expr*> ChainTerms(const Expr& e) {
    // Nodes with the same operator are opened up wherever they stand, so the original grouping is
    // lost. That suits AND, OR and ||, where grouping does not change the result, but not
    // subtraction. (a OR b) AND c AND d gives three terms, the first being the whole OR.
    std::vector<const Expr*> terms;
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (x->kind == Expr::Binary && x->op == e.op) {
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
        // One pair of parentheses around the chain is enough, because a nested condition with
        // another operator brings its own.
        std::string out = "(";
        for (size_t i = 0; i < terms.size(); ++i)
            out += (i ? " " + op + " " : "") + Emit(*terms[i], sc).sql;
        return {out + ")", Computed(db::DriverType::Integer)};
    }
    if (op == "||") {
        std::vector<const Expr*> terms = ChainTerms(e);
        // SQLite takes at most 127 arguments per call: longer chains nest calls.
        std::vector<std::string> parts;
        // Turns to -1 as soon as one term has no known length and stays there, and the result is
        // then described as 4000. Otherwise the lengths add up: 10, 1 and 20 give 31.
        int size = 0;
        for (auto* t : terms) {
            Emitted v = Emit(*t, sc);
            parts.push_back(AsText(v));
            size = (size < 0 || v.info.size <= 0) ? -1 : size + v.info.size;
        }
        // Each round joins groups of up to 100 parts into one call, until a single part is left.
        // With 250 parts the first round makes three calls and the second joins those three. The
        // order is kept, which matters for concatenation.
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
        // The spine is the run of same-level operators down the left side, outermost first. For a
        // + b - c it holds the minus and then the plus. A right operand that is itself a sum, as
        // in a - (b - c), is not part of it and is emitted as one term with its own parentheses.
        std::vector<const Expr*> spine;
        for (const Expr* x = &e; sameLevel(*x); x = x->args[0].get()) spine.push_back(x);
        if (spine.size() > 1) {
            std::vector<Emitted> terms{Emit(*spine.back()->args[0], sc)};
            std::vector<std::string> ops;
            // Going backwards gives the written order: the first term is the left operand of the
            // innermost node, and each node then adds its operator and its right operand. The
            // result for a + b - c is the terms a, b, c and the operators +, -.
            for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
                terms.push_back(Emit(*(*it)->args[1], sc));
                ops.push_back((*it)->op);
            }
            bool dates = false, exact = true, division = false;
            for (auto& t : terms) {
                dates = dates || IsDate(t);
                exact = exact && t.intExact;
            }
            for (auto& o : ops) division = division || o == "/";
            // Once a date is involved the meaning of + and - depends on each pair, so the chain is
            // left to the two-operand code below, which works inward from the last operator.
            if (!dates) {
                // Whole numbers can use the backend's operators, but not with a division among
                // them, because 1 / 2 would be cut to 0.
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
                    // The operators are quoted into a text array with one element fewer than the
                    // values: A + 1.5 - B sends three values with '+' and '-'.
                    for (size_t i = 0; i < ops.size(); ++i)
                        opList += (i ? ", '" : "'") + ops[i] + "'";
                    return {"ora_arith(ARRAY[" + vals + "]::numeric[], ARRAY[" + opList + "])",
                            Computed(db::DriverType::Float)};
                }
                // ora_arith(a, op, b, op, c ...): at most 63 operators per call.
                std::string acc = terms[0].sql;
                // A call holds one value plus 63 pairs of operator and value, which is 127
                // arguments, the most SQLite is given here. With 100 operators the first call
                // takes 63 and becomes the first value of a second call with the other 37, which
                // keeps the left-to-right order.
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
    // Reached for a single arithmetic operator, for chains with dates and for all comparisons.
    Emitted a = Emit(*e.args[0], sc);
    Emitted b = Emit(*e.args[1], sc);
    if (op == "+" || op == "-") {
        // The difference of two dates is a number of days, so the result is numeric and no longer
        // a date.
        if (IsDate(a) && IsDate(b)) {
            if (op == "+") sql::SyntaxError(975, "date + date not allowed", e.line, e.col);
            return {"ora_date_diff(" + a.sql + ", " + b.sql + ")", Computed(db::DriverType::Float)};
        }
        // Subtracting days is adding their negative. The parentheses keep an operand that starts
        // with its own sign from running into the minus.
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
            // The result stays marked as whole, so a larger expression built on it can use plain
            // operators too.
            Emitted r{"(" + ExactTerm(a) + " " + op + " " + b.sql + ")",
                      Computed(db::DriverType::Float)};
            r.intExact = true;
            return r;
        }
        std::string fn = op == "+" ? "ora_add(" : op == "-" ? "ora_sub(" : "ora_mul(";
        return {fn + NumArg(a) + ", " + NumArg(b) + ")", Computed(db::DriverType::Float)};
    }
    // Division goes through the function even for two whole numbers, since integer division would
    // lose the fraction: 1 / 2 is 0.5 in Oracle.
    if (op == "/")
        return {"ora_div(" + NumArg(a) + ", " + NumArg(b) + ")", Computed(db::DriverType::Float)};
    // Comparison.
    std::string l = a.sql, r = b.sql;
    // The original nodes are kept at hand because the rules below depend on how an operand was
    // written, as a literal or a bind, and not just on its type.
    const Expr& x = *e.args[0];
    const Expr& y = *e.args[1];
    if (x.kind == Expr::Literal && x.isString && y.kind == Expr::Literal && y.isString) {
        // Two text literals compare with blank-padded semantics: trailing blanks do not count.
        auto trimmed = [](std::string t) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return Literal(t);
        };
        // 'a ' = 'a' is true in Oracle when both sides are literals, so the blanks at the end are
        // cut from each.
        l = trimmed(x.text);
        r = trimmed(y.text);
    } else if (a.isChar && b.isChar) {
        // Two CHAR columns of different lengths hold different numbers of trailing blanks, so
        // those are removed on both sides before comparing.
        l = "rtrim(" + l + ", ' ')";
        r = "rtrim(" + r + ", ' ')";
    }
    // Has no effect unless one side is a CHAR column and the other a text literal, so at most one
    // of the two calls changes anything.
    PadForChar(a, y, r);
    PadForChar(b, x, l);
    // PostgreSQL compares char(n) without trailing blanks, also with a bound value; the
    // engine compares a CHAR column with anything but a literal as it is stored.
    if (dialect_.TypedCalls() && a.isChar != b.isChar) {
        if (a.isChar && !(y.kind == Expr::Literal && y.isString)) l = AsText(a);
        if (b.isChar && !(x.kind == Expr::Literal && x.isString)) r = AsText(b);
    }
    // The conversions for numbers come after the padding and take the current text of a side, so
    // earlier changes are kept. SAL > '100' ends as a comparison with ora_to_number('100').
    if (IsDate(a)) r = DateOperand(y, b);
    if (IsDate(b)) l = DateOperand(x, a);
    if (IsNumber(a)) r = NumberOperand(y, b, r);
    if (IsNumber(b)) l = NumberOperand(x, a, l);
    return {"(" + l + " " + op + " " + r + ")", Computed(db::DriverType::Integer)};
}

std::string Translator::EmitFrom(const Select& s, Scope& scope, std::string& whereSql,
                                 RownumLimit& limit) {
    // Sources first, so that every condition can resolve its columns.
    bool ansi = false;
    // Fills the scope with the sources, sorts the WHERE conditions into row limits, outer-join
    // conditions and the rest, and returns the FROM clause with a leading blank. The rest comes
    // back through whereSql without the word WHERE, and the limits through the last argument.
    for (auto& ref : s.from) {
        Source src;
        src.joinType = ref.joinType;
        ansi = ansi || !ref.joinType.empty();
        if (ref.sub) {
            std::vector<OutCol> outs;
            // The view is given the parent scope and not this one, so it cannot refer to the other
            // entries of the same FROM list, though it does see the queries around it.
            std::string sub = EmitSelect(*ref.sub, scope.parent, outs);
            src.derived = true;
            src.cols = outs;
            src.alias = ref.alias;
            src.fromSql = "(" + sub + ")";
            if (!ref.alias.empty())
                src.fromSql += " AS " + Quote(ref.alias);
            else if (dialect_.DerivedTablesNeedAlias())
                src.fromSql +=
                    " AS " + Quote("ORA$FROM" + std::to_string(scope.sources.size() + 1));
        } else if (const DictionaryView* v = FindDictionaryView(ref.name)) {
            // The data dictionary is read by administrative sessions only.
            if (!s_.Admin()) OraError(942, "table or view does not exist");
            // Treated as a derived table from here on, so its columns are found by the same code
            // as those of an inline view.
            src.derived = true;
            for (auto& c : v->columns) {
                OutCol oc;
                oc.name = c.first;
                // Text columns are described with 128 characters; for other types no length is
                // given.
                oc.info = Computed(c.second, c.second == db::DriverType::String ? 128 : 0);
                oc.info.name = c.first;
                src.cols.push_back(oc);
            }
            src.alias = ref.alias.empty() ? ref.name.parts.back() : ref.alias;
            src.fromSql = "(" + dialect_.DictionaryViewSql(v->name) + ") AS " + Quote(src.alias);
        } else {
            bool dual = false;
            // Reading needs SELECT on each table, also when the query is part of an INSERT. A DUAL
            // entry comes back as null with the flag set.
            const TableMeta* t = ResolveTable(ref.name, ref.line, ref.col, "SELECT", &dual);
            src.dual = dual;
            src.table = t;
            src.alias = ref.alias.empty() ? ref.name.parts.back() : ref.alias;
            if (dual)
                src.fromSql = "(SELECT 'X' AS \"DUMMY\") AS " + Quote(src.alias);
            else
                src.fromSql = dialect_.TableSql(t->owner, t->name) + " AS " + Quote(src.alias);
        }
        // Two entries with one alias would make qualified names ambiguous, so this is refused even
        // if no column is named. Inline views without an alias are exempt, as nothing can refer to
        // them by name.
        for (auto& other : scope.sources)
            if (!src.alias.empty() && other.alias == src.alias)
                sql::SyntaxError(918, "column ambiguously defined", ref.line, ref.col);
        // The source is moved into the scope, so the local one must not be read after this line.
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
        // Just one side may be ROWNUM. A comparison of ROWNUM with itself is not a limit and stays
        // among the ordinary conditions.
        if (cmp && (IsRownum(*c->args[0]) || IsRownum(*c->args[1])) &&
            !(IsRownum(*c->args[0]) && IsRownum(*c->args[1]))) {
            bool left = IsRownum(*c->args[0]);
            std::string op = c->op;
            // The limit is stored as if ROWNUM stood on the left, so the operator is mirrored: 5
            // >= ROWNUM becomes ROWNUM <= 5. Equality and inequality read the same both ways and
            // are kept.
            if (!left)
                op = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
            const Expr& bound = *c->args[left ? 1 : 0];
            // The bound is emitted against an empty scope, because the limit is applied to the
            // block as a whole and cannot vary from row to row. A column in it is therefore
            // reported as an invalid identifier.
            Scope none;
            limit.ops.push_back(op);
            limit.bounds.push_back(NumArg(Emit(bound, none)));
            continue;
        }
        if (c->kind == Expr::Between && !c->negated && IsRownum(*c->args[0])) {
            Scope none;
            // Two operators are added here, so exactly two bounds have to follow, the lower one
            // first.
            limit.ops.insert(limit.ops.end(), {">=", "<="});
            limit.bounds.push_back(NumArg(Emit(*c->args[1], none)));
            limit.bounds.push_back(NumArg(Emit(*c->args[2], none)));
            continue;
        }
        conj.push_back(c);
    }
    // Both lists are indexed like scope.sources. outerOn holds the ON conditions of a table that
    // is outer-joined, and deps the other tables those conditions read. An empty outerOn entry is
    // what marks a table as inner.
    std::vector<std::vector<std::string>> outerOn(scope.sources.size());
    std::vector<std::set<int>> deps(scope.sources.size());
    std::vector<std::string> plain;
    for (auto& c : conj) {
        std::vector<const Expr*> ids;
        bool markedUnderOr = false;
        CollectIdents(*c, ids, false, markedUnderOr);
        std::set<int> marked, others;
        for (auto* id : ids) {
            // Without a mark, an index of -1 is fine: the name may be a column of an outer query
            // or a variable, which puts no demand on the join order. A marked name has to belong
            // to this block.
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
        // For A.ID = B.ID(+) with A first in the list, marked is {1} and others is {0}: the
        // condition becomes part of the ON clause of B, and B depends on A. The table itself is
        // taken out of its own dependencies, or it could not be placed. B.KIND(+) = 'X' adds a
        // condition without any dependency.
        int t = *marked.begin();
        others.erase(t);
        outerOn[t].push_back(Emit(*c, scope).sql);
        deps[t].insert(others.begin(), others.end());
    }
    // Conditions without (+) stay in WHERE, so they filter after the joins. For the same reason a
    // condition on an outer-joined table written without the mark removes the rows that found no
    // partner.
    whereSql.clear();
    for (size_t i = 0; i < plain.size(); ++i) whereSql += (i ? " AND " : "") + plain[i];

    if (dualOnly) {
        // An outer join on DUAL alone keeps its single row whatever the condition says.
        return "";
    }
    if (ansi) {
        // ANSI joins are written in the order given, since each ON clause refers to what stands
        // before it. Entries separated by commas may be mixed in.
        std::string out;
        for (size_t i = 0; i < s.from.size(); ++i) {
            const auto& ref = s.from[i];
            if (i == 0)
                out = scope.sources[i].fromSql;
            else if (ref.joinType.empty())
                out += ", " + scope.sources[i].fromSql;
            else {
                // Join types other than LEFT and CROSS are written as an inner JOIN.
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
    // The inner tables go first, in their written order, so that an outer-joined table has
    // something to its left.
    std::vector<bool> placed(scope.sources.size(), false);
    for (size_t i = 0; i < scope.sources.size(); ++i)
        if (outerOn[i].empty()) {
            order.push_back(static_cast<int>(i));
            placed[i] = true;
        }
    // If all tables carry (+) conditions there is none to start from.
    if (order.empty())
        sql::SyntaxError(1416, "two tables cannot be outer-joined to each other", s.line, s.col);
    // Passes are repeated while they still place something. With FROM C, B, A, where C depends on
    // B and B on A, A is placed up front, the first pass skips C and places B, and the second
    // places C. A pass that places nothing means that the rest depend on each other, which ends
    // the loop.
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
    for (size_t k = 0; k < order.size(); ++k) {
        int i = order[k];
        // The first table in the order is an inner one, as the lines above make sure, so the text
        // does not begin with LEFT JOIN.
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

std::string Translator::EmitCore(const Select& s, const Scope* parent, std::vector<OutCol>& outs,
                                 bool positionalNames, const std::vector<sql::OrderItem>* order) {
    // Emits one query block without regard to set operators. FROM and WHERE are emitted first
    // because they fill the scope that the select list, GROUP BY, HAVING and ORDER BY are resolved
    // against. A null order means that the block is an operand of a set operator, whose sorting is
    // done by EmitSelect.
    Scope scope;
    scope.parent = parent;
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
    if (s.having) {
        rownumRead = rownumRead || ContainsRownum(*s.having);
        // HAVING alone makes the block an aggregate of one group, even if no aggregate function is
        // written.
        aggregate = true;
    }
    for (auto& g : s.groupBy) rownumRead = rownumRead || ContainsRownum(*g);
    if (order)
        for (auto& o : *order) rownumRead = rownumRead || ContainsRownum(*o.expr);
    // A LIMIT at the end of the text is applied after grouping, DISTINCT and sorting, and in a set
    // operation to the combined rows. In those cases the limit has to go inside a derived table;
    // in the others it can simply be appended at the end.
    bool afterLimit = aggregate || s.distinct || !order || !order->empty();
    if (rownumRead || (!limit.empty() && afterLimit)) {
        std::string cols;
        auto col = [&](const std::string& sqlText, const std::string& as) {
            cols += (cols.empty() ? "" : ", ") + sqlText + " AS " + dialect_.ColumnAlias(as);
        };
        // All columns of all tables are carried through, since anything may be read later. The
        // alias contains the table's own, as in "E.ID" and "D.ID", so equal column names do not
        // collide. DUAL is left out because its column is a constant.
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
        // Numbers the rows that have passed WHERE. The window has no order, as Oracle numbers them
        // before any sorting.
        if (rownumRead) col("row_number() OVER ()", "ORA$ROWNUM");
        // With DUAL alone there would be no column to select, so a constant keeps the derived
        // table valid.
        if (cols.empty()) col("1", "ORA$ONE");
        // WHERE and the limit go inside the wrapper, in that order, and both are cleared
        // afterwards so that they are not applied a second time outside.
        std::string inner = "SELECT " + cols + from + (where.empty() ? "" : " WHERE " + where);
        if (!limit.empty()) inner += " LIMIT " + dialect_.RownumLimitSql(limit.ops, limit.bounds);
        from = " FROM (" + inner + ") AS \"ORA$RN\"";
        // From here on each column reference has to go through the wrapper. The conditions emitted
        // earlier name the tables directly, which is right because they stay inside it.
        for (auto& src : scope.sources) src.wrapper = "ORA$RN";
        if (rownumRead) scope.rownumSql = "\"ORA$RN\".\"ORA$ROWNUM\"";
        where.clear();
        limit.clear();
    }

    // Looks for an aggregate whose argument contains another one, as in MAX(COUNT(*)).
    bool nested = false;
    for (auto& it : s.items)
        if (it.expr)
            Walk(*it.expr, [&](const Expr& y) {
                if (y.kind == Expr::Call && IsAggregateName(y.name) && !y.args.empty() &&
                    ContainsAggregate(*y.args[0]))
                    nested = true;
                return !nested;
            });
    // Without GROUP BY the nesting is an error, which EmitCall reports when the item is emitted.
    // Any row limit has already gone into the wrapper, because a grouped block takes that path.
    if (nested && !s.groupBy.empty()) {
        std::string out = EmitNestedAggregates(s, parent, scope, from, where, outs, positionalNames);
        block_ = outerBlock;
        return out;
    }

    std::string items;
    std::vector<std::string> itemSqls;
    // Appends one result column and keeps three things in step: the text of the select list, the
    // list of each item's SQL and the column descriptions. The name for the caller is the Oracle
    // one, even when the SQL uses C1, C2 and so on.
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
    // All items are examined together before the first is emitted, as a CURRVAL in an early column
    // must know that a NEXTVAL follows in a later one.
    if (rowBlock) {
        std::vector<const Expr*> exprs;
        for (auto& it : s.items)
            if (it.expr) exprs.push_back(it.expr.get());
        BeginRow(exprs);
    }
    for (auto& it : s.items) {
        if (!it.expr) {
            // A star stands for columns that are not grouped, so it is refused outright in an
            // aggregate block. The error depends on whether there is a GROUP BY.
            if (aggregate)
                sql::SyntaxError(s.groupBy.empty() ? 937 : 979,
                                 s.groupBy.empty() ? "not a single-group group function"
                                                   : "not a GROUP BY expression",
                                 s.line, s.col);
            // Remembers whether some source matched, since a qualifier as in X.* that fits no
            // alias would otherwise expand to nothing.
            bool any = false;
            for (auto& src : scope.sources) {
                if (!it.starQualifier.empty() && src.alias != it.starQualifier) continue;
                any = true;
                if (src.dual) {
                    add("'X'", "DUMMY", Computed(db::DriverType::String, 1), false);
                } else if (src.table) {
                    for (auto& c : src.table->columns) {
                        Emitted one;
                        // The columns go through FindColumn so that they are read from the ROWNUM
                        // wrapper when there is one.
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
        // Open for the item alone and closed right after, so that GROUP BY, HAVING and ORDER BY
        // cannot draw from a sequence.
        nextvalOk_ = rowBlock;
        Emitted v = Emit(*it.expr, scope);
        nextvalOk_ = false;
        if (&s == singleRow_) v.sql = "ora_single(" + v.sql + ")";
        std::string name;
        // An alias wins; a column gives its own name without the qualifier; SYSDATE, variables and
        // the like give theirs; any other expression is named by its source text, such as SAL*2.
        // Columns of inline views may lack base column information, so they are recognised by
        // their SQL starting with a quoted identifier, which FindColumn has to keep producing.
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
    // The emitted GROUP BY terms are kept for the check below, which compares expressions by their
    // SQL text.
    std::vector<std::string> groupSqls;
    if (!s.groupBy.empty()) {
        out += " GROUP BY ";
        for (size_t i = 0; i < s.groupBy.size(); ++i) {
            groupSqls.push_back(GroupTerm(Emit(*s.groupBy[i], scope).sql));
            out += (i ? ", " : "") + groupSqls.back();
        }
    }
    // With aggregates, every column of this block outside an aggregate must be a GROUP BY
    // expression (or part of one written whole).
    auto checkGrouped = [&](const Expr& x) {
        if (!aggregate) return;
        // The walk stops at an aggregate, because columns inside it are allowed. With GROUP BY
        // TRUNC(D), the item TRUNC(D) + 1 passes: the sum is not a grouped term, so the walk goes
        // down, finds TRUNC(D) among the terms and does not look at D itself.
        Walk(x, [&](const Expr& y) {
            if (y.kind == Expr::Call && IsAggregateName(y.name)) return false;
            if (y.kind == Expr::Literal || y.kind == Expr::Null || y.kind == Expr::Bind)
                return false;
            // Columns of outer queries give -1 here and are accepted, since they are constant for
            // this block.
            bool column = y.kind == Expr::Ident && SourceIndexOf(y, scope) >= 0;
            // The tests that need no emitting come first. A node without a column of this block
            // needs no comparison, and emitting it would be wasted work.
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
        // Checked before it is emitted, so an ungrouped column gives Oracle's error and not the
        // backend's.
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
            if (x.kind == Expr::Literal && !x.isString) {
                // The position counts the columns after star expansion, so ORDER BY 3 is valid for
                // a star over three columns. A number outside the list is ORA-01785.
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
                            // Two result columns with this name leave it open which one is meant,
                            // so the loop goes through the whole list and does not stop at the
                            // first.
                            if (aliasPos >= 0)
                                sql::SyntaxError(960, "ambiguous column naming in select list",
                                                 x.line, x.col);
                            aliasPos = static_cast<int>(k);
                        }
                if (aliasPos >= 0) {
                    // The position is written instead of the name, so the backend has no chance to
                    // resolve the name differently.
                    term = std::to_string(aliasPos + 1);
                } else {
                    checkGrouped(x);
                    term = Emit(x, scope).sql;
                    // After DISTINCT the rows hold just the selected values, so a sort term has to
                    // be one of them. They are compared as SQL text.
                    if (s.distinct &&
                        std::find(itemSqls.begin(), itemSqls.end(), term) == itemSqls.end())
                        sql::SyntaxError(1791, "not a SELECTed expression", x.line, x.col);
                }
            }
            // Oracle sorts nulls last when ascending and first when descending.
            bool nullsFirst = o.nulls == 1 || (o.nulls == 0 && o.desc);
            terms += (terms.empty() ? "" : ", ") + term + (o.desc ? " DESC" : "") +
                     (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        }
        // If all terms were constants that order nothing, the clause is left out, as ORDER BY
        // without terms is not valid.
        if (!terms.empty()) out += " ORDER BY " + terms;
    }
    // A limit still present here was not moved into a wrapper, which means that nothing after
    // WHERE changes the rows.
    if (!limit.empty()) out += " LIMIT " + dialect_.RownumLimitSql(limit.ops, limit.bounds);
    block_ = outerBlock;
    return out;
}

// SELECT max(count(*)) ... GROUP BY g: the inner aggregates per group in a derived table,
// the outer aggregates over its rows (one row in all).
std::string Translator::EmitNestedAggregates(const Select& s, const Scope* parent, Scope& scope,
                                             const std::string& from, const std::string& where,
                                             std::vector<OutCol>& outs, bool positionalNames) {
    // For SELECT MAX(COUNT(*)), AVG(SUM(SAL)) the inner list is COUNT(*) and SUM(SAL). They become
    // "C1" and "C2" of a grouped query, and the outer query then reads max("ORA$G"."C1") and
    // ora_avg("ORA$G"."C2").
    std::vector<const Expr*> inner;
    for (auto& it : s.items) {
        if (!it.expr)
            sql::SyntaxError(937, "not a single-group group function", s.line, s.col);
        Walk(*it.expr, [&](const Expr& y) {
            if (y.kind == Expr::Call && IsAggregateName(y.name)) {
                // An aggregate that contains another is an outer one, so the walk continues into
                // it. One that contains none is an inner one: it is recorded, and its operands are
                // left for when it is emitted.
                if (!y.args.empty() && ContainsAggregate(*y.args[0])) {
                    if (y.args[0]->kind == Expr::Call && IsAggregateName(y.args[0]->name) &&
                        !y.args[0]->args.empty() && ContainsAggregate(*y.args[0]->args[0]))
                        sql::SyntaxError(935, "group function is nested too deeply", y.line, y.col);
                    return true;
                }
                inner.push_back(&y);
                return false;
            }
            // A column found outside the inner aggregates has no single value in the one row that
            // results, even if it is a GROUP BY column.
            if (y.kind == Expr::Ident && SourceIndexOf(y, scope) >= 0)
                sql::SyntaxError(937, "not a single-group group function", y.line, y.col);
            return true;
        });
    }
    std::string cols;
    std::map<const Expr*, Emitted> subst;
    for (size_t k = 0; k < inner.size(); ++k) {
        // The type of the aggregate is kept while its SQL is replaced by the reference to the
        // derived column, so the outer functions still know what they are working on.
        Emitted v = Emit(*inner[k], scope);
        std::string name = "C" + std::to_string(k + 1);
        cols += (k ? ", " : "") + v.sql + " AS " + Quote(name);
        v.sql = "\"ORA$G\"." + Quote(name);
        subst[inner[k]] = v;
    }
    std::string sql = "SELECT " + (cols.empty() ? std::string("1") : cols) + from +
                      (where.empty() ? "" : " WHERE " + where) + " GROUP BY ";
    for (size_t i = 0; i < s.groupBy.size(); ++i)
        sql += (i ? ", " : "") + GroupTerm(Emit(*s.groupBy[i], scope).sql);
    // HAVING filters the groups, so it belongs in the inner query and is emitted while the
    // aggregates are still computed there.
    if (s.having) sql += " HAVING " + Emit(*s.having, scope).sql;
    // The outer scope has no sources: the tables are hidden behind the derived table, and just the
    // replaced aggregates and columns of enclosing queries can be read.
    Scope outer;
    outer.parent = parent;
    // Set this late on purpose. Had it been filled before HAVING was emitted, nodes shared with
    // the select list could be replaced by columns that do not exist inside the derived table.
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
    // Must be emptied before other blocks are emitted, because an empty map is what makes EmitCall
    // reject nested aggregates elsewhere.
    substitute_.clear();
    return "SELECT " + items + " FROM (" + sql + ") AS \"ORA$G\"";
}

bool Translator::ContainsColumnOf(const Expr& e, const Scope& sc) const {
    // Asks about columns of this one scope. Those of outer queries do not count, and subqueries
    // are not entered.
    bool found = false;
    Walk(e, [&](const Expr& y) {
        if (y.kind == Expr::Ident && SourceIndexOf(y, sc) >= 0) found = true;
        return !found;
    });
    return found;
}

std::string Translator::EmitSelect(const Select& s, const Scope* parent, std::vector<OutCol>& outs,
                                   bool positionalNames) {
    // Emits a whole query: one block, or several joined by set operators with a common ORDER BY.
    // The result columns are added to outs, and their number, names and types are what callers
    // check against.
    if (s.forUpdate) sql::SyntaxError(900, "FOR UPDATE is not supported", s.line, s.col);
    // Subqueries and views nest at most this deep (the parser bounds the text already).
    if (++selectDepth_ > kMaxQueryDepth)
        sql::SyntaxError(900,
                         "statement too complex: query blocks nested more than " +
                             std::to_string(kMaxQueryDepth) + " deep",
                         s.line, s.col);
    // NEXTVAL in a subquery or view is refused; the statement's row comes back after.
    bool savedNext = nextvalOk_;
    // EmitCore opens it again for the select list of the statement's own query. The old value is
    // put back at the end, since a subquery can stand in the middle of a row of values that is
    // still being emitted.
    nextvalOk_ = false;
    std::string out;
    if (s.compound.empty()) {
        out = EmitCore(s, parent, outs, positionalNames, &s.orderBy);
    } else {
        // The null order tells EmitCore that more text follows, so that it keeps a ROWNUM limit
        // inside the operand. The names of the result come from this first block.
        out = EmitCore(s, parent, outs, positionalNames, nullptr);
        for (auto& [op, sel] : s.compound) {
            std::vector<OutCol> o2;
            std::string part = EmitCore(*sel, parent, o2, positionalNames, nullptr);
            if (o2.size() != outs.size())
                sql::SyntaxError(1789, "query block has incorrect number of result columns",
                                 sel->line, sel->col);
            // Each column is compared with the type found so far and not just with the first
            // block. In SELECT NULL ... UNION SELECT 5 ... the column is open after the first
            // block and becomes a number with the second; a text in a third block is then
            // ORA-01790. The column keeps the first block's name.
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
            // MINUS is Oracle's word for the standard EXCEPT; the other operators are written as
            // they came.
            out += (op == "MINUS" ? " EXCEPT " : " " + op + " ") + part;
        }
        if (!s.orderBy.empty()) {
            out += " ORDER BY ";
            for (size_t i = 0; i < s.orderBy.size(); ++i) {
                const auto& o = s.orderBy[i];
                const Expr& x = *o.expr;
                std::string term;
                // The rows of a set operation belong to no single table, so they can be sorted by
                // a position or by a result column's name, which is turned into its position. Any
                // other expression leaves the term empty and is refused.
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
    nextvalOk_ = savedNext;
    --selectDepth_;
    return out;
}

std::string Translator::Wrap(const TableMeta& t, const ColumnMeta& c, const std::string& v) {
    // The quoted column name, as in "HR"."EMP"."SAL", travels along as a text argument so that the
    // function can name the column when a value does not fit.
    std::string full = Literal("\"" + t.owner + "\".\"" + t.name + "\".\"" + c.name + "\"");
    if (c.type == "NUMBER")
        return "ora_num(" + v + ", " + std::to_string(c.precision) + ", " +
               std::to_string(c.scale) + ", " + full + ")";
    // One function serves the three text types: the second argument is the declared length, with 0
    // passed for CLOB, and the third is 1 for CHAR alone.
    if (c.type == "VARCHAR2" || c.type == "CHAR" || c.type == "CLOB")
        return "ora_str(" + v + ", " + std::to_string(c.type == "CLOB" ? 0 : c.size) + ", " +
               (c.type == "CHAR" ? "1" : "0") + ", " + full + ")";
    if (c.type == "DATE") return "ora_date(" + v + ", " + full + ")";
    // Columns of other types take the value as it is, without conversion.
    return v;
}

void Translator::Statement(const sql::Statement& st) {
    using K = sql::Statement::Kind;
    // Writes the SQL text into out_, along with the slots it needs and, for a query, its result
    // columns. An instance handles one statement, since the slots and the sequence state are not
    // reset.
    if (st.kind == K::Query) {
        // Marks the one block whose select list may use NEXTVAL. It is recognised by address, so
        // views and subqueries inside it do not qualify.
        rowSelect_ = st.select.get();
        std::vector<OutCol> outs;
        out_.emittedSql = EmitSelect(*st.select, nullptr, outs);
        for (auto& o : outs) {
            db::ColumnInfo c = o.info;
            c.name = o.name;
            // A column whose type is still open, such as a PL/SQL variable, is announced as text.
            if (c.type == db::DriverType::Unknown) c.type = db::DriverType::String;
            out_.columns.push_back(c);
        }
        return;
    }
    std::string priv = st.kind == K::Insert ? "INSERT" : st.kind == K::Update ? "UPDATE" : "DELETE";
    // Aggregates belong to queries only.
    std::vector<ExprP> dmlExprs = st.values;
    // The WHERE is checked together with the values, and before the table is looked up, so a
    // misplaced aggregate is reported first.
    if (st.where) dmlExprs.push_back(st.where);
    for (auto& x : dmlExprs)
        if (ContainsAggregate(*x))
            sql::SyntaxError(934, "group function is not allowed here", x->line, x->col);
    bool dual = false;
    const TableMeta* t = ResolveTable(st.table, st.line, st.col, priv, &dual);
    // DUAL has no table behind it, so the pointer is null. This line has to stay ahead of its
    // first use.
    if (dual) sql::SyntaxError(1031, "insufficient privileges", st.line, st.col);
    Scope scope;
    // The target table is the single source in scope. Without an alias its bare name is used, so
    // both COL and EMP.COL resolve in SET and WHERE.
    Source src;
    src.table = t;
    src.alias = st.alias.empty() ? st.table.parts.back() : st.alias;
    scope.sources.push_back(src);
    std::string target = dialect_.TableSql(t->owner, t->name);
    if (st.kind == K::Insert) {
        std::vector<const ColumnMeta*> cols;
        // Without a column list the values are for all columns in the order of the table.
        if (st.columns.empty())
            for (auto& c : t->columns) cols.push_back(&c);
        for (auto& name : st.columns) {
            const ColumnMeta* c = t->Find(name);
            if (!c) sql::SyntaxError(904, "\"" + name + "\": invalid identifier", st.line, st.col);
            // Find gives pointers into the table's column list, so equal pointers mean the same
            // column.
            for (auto* prev : cols)
                if (prev == c) sql::SyntaxError(957, "duplicate column name", st.line, st.col);
            cols.push_back(c);
        }
        std::string colSql, valSql;
        for (size_t i = 0; i < cols.size(); ++i) colSql += (i ? ", " : "") + dialect_.ColumnSql(cols[i]->name);
        // Defaults that are not constants (SYSDATE, USER) are supplied here.
        std::vector<const ColumnMeta*> pseudo;
        // Just columns that the statement does not mention are added. A column written with an
        // explicit NULL is listed and keeps its NULL.
        for (auto& c : t->columns)
            if (!c.defaultPseudo.empty() && std::find(cols.begin(), cols.end(), &c) == cols.end()) {
                pseudo.push_back(&c);
                colSql += (colSql.empty() ? "" : ", ") + dialect_.ColumnSql(c.name);
            }
        auto pseudoSql = [&](const ColumnMeta* c) {
            return Wrap(*t, *c, c->defaultPseudo == "SYSDATE" ? SysdateSql() : UserSql());
        };
        if (st.select) {
            // The rows come from this query, so NEXTVAL is allowed in its select list just as in a
            // plain query.
            rowSelect_ = st.select.get();
            std::vector<OutCol> outs;
            // Positional names are needed because the outer SELECT reads "S"."C1", "S"."C2" and so
            // on, whatever the query calls its columns and even if two share a name.
            std::string sub = EmitSelect(*st.select, nullptr, outs, true);
            // Compared after emitting, when a star has been expanded. The columns supplied from
            // defaults are not counted, as the statement did not name them.
            if (outs.size() > cols.size())
                sql::SyntaxError(913, "too many values", st.line, st.col);
            if (outs.size() < cols.size())
                sql::SyntaxError(947, "not enough values", st.line, st.col);
            for (size_t i = 0; i < cols.size(); ++i)
                valSql += (i ? ", " : "") +
                          Wrap(*t, *cols[i], "\"S\".\"C" + std::to_string(i + 1) + "\"");
            // Added in the order in which their names were appended to the column list, so names
            // and values stay aligned.
            for (auto* c : pseudo) valSql += (valSql.empty() ? "" : ", ") + pseudoSql(c);
            out_.emittedSql = "INSERT INTO " + target + " (" + colSql + ") SELECT " + valSql +
                             " FROM (" + sub + ") AS \"S\"";
        } else {
            if (st.values.size() > cols.size())
                sql::SyntaxError(913, "too many values", st.line, st.col);
            if (st.values.size() < cols.size())
                sql::SyntaxError(947, "not enough values", st.line, st.col);
            // VALUES sees no table, so a column name in it is reported as an invalid identifier.
            Scope empty;
            // SQLite computes the values in the table's column order: the row's NEXTVAL
            // is drawn by the first of them in that order.
            std::vector<size_t> byTable(cols.size());
            // Holds indexes into cols, sorted by the address of the column. The columns lie in one
            // array, so address order is table order. For INSERT (B, A) VALUES (S.NEXTVAL,
            // S.CURRVAL) into a table (A, B) this gives {1, 0}: the CURRVAL for A is emitted first
            // and draws, and the NEXTVAL for B reads the same number.
            for (size_t i = 0; i < cols.size(); ++i) byTable[i] = i;
            std::sort(byTable.begin(), byTable.end(),
                      [&](size_t x, size_t y) { return cols[x] < cols[y]; });
            std::vector<const Expr*> exprs;
            for (auto i : byTable) exprs.push_back(st.values[i].get());
            BeginRow(exprs);
            std::vector<std::string> vals(cols.size());
            nextvalOk_ = true;
            for (auto i : byTable) {
                // DEFAULT is not a reserved node but arrives as a plain identifier, so it has to
                // be caught before Emit tries to resolve it as a name.
                if (st.values[i]->kind == Expr::Ident && st.values[i]->name.parts.size() == 1 &&
                    st.values[i]->name.parts[0] == "DEFAULT")
                    vals[i] = DefaultSql(*t, *cols[i]);
                else
                    vals[i] = Wrap(*t, *cols[i], Emit(*st.values[i], empty).sql);
            }
            nextvalOk_ = false;
            // The values were emitted in table order but are put together in the written order, to
            // match the column list.
            for (size_t i = 0; i < cols.size(); ++i) valSql += (i ? ", " : "") + vals[i];
            for (auto* c : pseudo) valSql += (valSql.empty() ? "" : ", ") + pseudoSql(c);
            out_.emittedSql = "INSERT INTO " + target + " (" + colSql + ") VALUES (" + valSql + ")";
        }
        return;
    }
    std::string head =
        (st.kind == K::Update ? "UPDATE " : "DELETE FROM ") + target + " AS " + Quote(src.alias);
    if (st.kind == K::Update) {
        // SET values are emitted in the table's column order, the order SQLite computes
        // them in, so that the row's NEXTVAL is drawn by the first.
        std::vector<std::pair<const ColumnMeta*, size_t>> targets;
        // Column names are resolved first, since the sorting needs their place in the table. Each
        // keeps the index of its value.
        for (size_t i = 0; i < st.columns.size(); ++i) {
            const ColumnMeta* c = t->Find(st.columns[i]);
            if (!c)
                sql::SyntaxError(904, "\"" + st.columns[i] + "\": invalid identifier", st.line,
                                 st.col);
            targets.emplace_back(c, i);
        }
        // Pairs compare by their first member, the address of the column, and so end up in table
        // order. For SET B = ..., A = ... on a table (A, B) the value for A is emitted first.
        std::sort(targets.begin(), targets.end());
        std::vector<const Expr*> exprs;
        for (auto& [c, i] : targets) exprs.push_back(st.values[i].get());
        BeginRow(exprs);
        std::string sets;
        nextvalOk_ = true;
        for (auto& [c, i] : targets) {
            // The same test as for VALUES: a lone identifier DEFAULT stands for the column's
            // default.
            bool isDefault = st.values[i]->kind == Expr::Ident &&
                             st.values[i]->name.parts.size() == 1 &&
                             st.values[i]->name.parts[0] == "DEFAULT";
            // Here the values may read the row being changed, so they are emitted with the table
            // in scope.
            sets += (sets.empty() ? "" : ", ") + dialect_.ColumnSql(c->name) + " = " +
                    (isDefault ? DefaultSql(*t, *c) : Wrap(*t, *c, Emit(*st.values[i], scope).sql));
        }
        nextvalOk_ = false;
        head += " SET " + sets;
    }
    // Emitted after NEXTVAL has been closed again, so a sequence draw in the WHERE of an UPDATE is
    // refused; for a DELETE it was not open at all. Without a WHERE the statement applies to all
    // rows.
    if (st.where) head += " WHERE " + Emit(*st.where, scope).sql;
    out_.emittedSql = head;
}

}  // namespace

void TranslateStatement(SessionImpl& s, const sql::Statement& st, Translation& out,
                        const PlScope* pl, bool definerRights) {
    // A new translator for each statement gives it fresh slots and sequence state. The names in
    // out.paramNames have to be set before the call, because binds are looked up there.
    Translator t(s, out, pl, definerRights);
    t.Statement(st);
}

std::vector<std::string> BindNamesOf(const std::string& text) {
    // Two lists side by side: the upper-case forms are for finding repeats, the names as written
    // are what is returned. The text ":Id = :b OR :ID = 1" gives Id and b, in order of first
    // appearance, which agrees with ParamSql treating :Id and :ID as one parameter.
    std::vector<std::string> names, upper;
    for (auto& tok : sql::Tokenize(text)) {
        if (tok.kind != sql::TokKind::Bind) continue;
        std::string u = tok.text;
        for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::find(upper.begin(), upper.end(), u) != upper.end()) continue;
        upper.push_back(u);
        names.push_back(tok.text);
    }
    return names;
}

}  // namespace oracle
