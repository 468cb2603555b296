// The translator's own types, shared by its units: what a query block can see (its
// sources and the scopes around it), what an emitted expression is (its SQL, its type,
// how it converts), and the Translator, one walk over a statement whose concerns live in
// one file each (see translator.cpp for the list). Internal to the translation stage.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/oracle/translation/translation.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE != 2
#error "the translator's internals belong to the translation stage only"
#endif

namespace oracle::translate {

using sql::Expr;
using sql::ExprP;
using sql::Name;
using sql::Select;

// Query blocks (subqueries, inline views) nest at most this deep.
constexpr int kMaxQueryDepth = 40;

struct OutCol {
    std::string name;
    db::ColumnInfo info;
    bool anyType = false;
};

struct Source {
    std::string alias;  // how columns are qualified in SQL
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

struct Scope {
    std::vector<Source> sources;
    const Scope* parent = nullptr;
    std::string rownumSql;  // ROWNUM of this query block, once numbered
};

struct Emitted {
    std::string sql;
    db::ColumnInfo info;
    bool isChar = false;   // a CHAR(n) column: compared with literals blank-padded
    bool anyType = false;  // NULL, a bind or a PL/SQL variable: fits any data type
    bool intExact = false;  // a whole number by its type (NUMBER(p,0), integer literal)
};

// The data type families Oracle checks for CASE branches and set operators.
enum class Family { Any, Number, Text, Date, Other };


Family FamilyOf(const Emitted& e);
// The name Oracle gives a family in ORA-00932 ("NUMBER", "DATE", "CHAR", "BLOB").
const char* FamilyName(Family f);

// COUNT, SUM, AVG, MIN or MAX.
bool IsAggregateName(const Name& n);
// Visits an expression and its operands, not entering subqueries (they are query blocks
// of their own). The visitor returns false to skip an expression's operands.
void Walk(const Expr& e, const std::function<bool(const Expr&)>& visit);
bool ContainsAggregate(const Expr& e);
bool IsRownum(const Expr& e);
// The AND conjuncts of a condition, left to right, without recursion.
void SplitAnd(const ExprP& e, std::vector<ExprP>& out);
// WHERE ... AND ROWNUM = 1 (or <= 1, < 2) with literals: at most one row.
bool LimitsToOneRow(const Select& q);
bool ContainsRownum(const Expr& e);
// The operands of a chain of one operator, left to right, without recursion.
std::vector<const Expr*> ChainTerms(const Expr& e);

inline db::ColumnInfo Computed(db::DriverType t, int size = 0) {
    db::ColumnInfo c;
    c.type = t;
    c.size = size;
    return c;
}

inline bool IsDate(const Emitted& e) {
    return e.info.type == db::DriverType::DateTime;
}

inline std::string Quote(const std::string& id) {
    return QuoteIdentifier(id);
}

// A text literal in SQL: single quotes, inner ones doubled.
std::string Literal(const std::string& s);


// A date mask the server's to_char writes exactly as the engine does: the numeric elements
// YYYY, MM, DD, HH24, MI and SS (any case), each followed by the end or a separator, and
// the separators space / - : . , ; between them. Returns the mask in upper case, or
// nothing when it holds anything else (names of months and days, FM, quoted text, other
// elements), which only the engine's own formatter writes as Oracle does.
std::optional<std::string> NativeDateMask(const std::string& mask);
// SQLite reads a whole-number literal in GROUP BY as the position of a result column;
// Oracle groups by the constant itself. Such a term is emitted as an expression.
std::string GroupTerm(const std::string& sql);

// Views of the data dictionary, for administrators: their columns here, their query the
// dialect's (SqlDialect::DictionaryViewSql).
struct DictionaryView {
    const char* name;
    std::vector<std::pair<std::string, db::DriverType>> columns;
};

// The view a FROM entry names ("DBA_USERS" or "SYS.DBA_USERS"), or null.
const DictionaryView* FindDictionaryView(const Name& n);

class Translator {
  public:
    Translator(CatalogView& s, Translation& out, const PlScope* pl, bool definer)
        : s_(s), dialect_(s.Dialect()), out_(out), pl_(pl), definer_(definer) {}

    void Statement(const sql::Statement& st);

  private:
    CatalogView& s_;
    const SqlDialect& dialect_;
    Translation& out_;
    const PlScope* pl_;
    bool definer_;
    std::map<int, int> paramSlot_;  // param index -> slot number
    int sysdateSlot_ = 0, userSlot_ = 0;
    std::map<std::string, int> varSlot_;
    // NEXTVAL: allowed while emitting the values of one row (select list of the
    // statement's query, INSERT values, UPDATE SET); the sequences that row draws from
    // and those already drawn.
    bool nextvalOk_ = false;
    const Select* rowSelect_ = nullptr;  // the query block whose select list is a row
    std::set<std::string> rowSequences_, drawnSequences_;
    const Select* block_ = nullptr;  // the query block being emitted
    const Select* singleRow_ = nullptr;  // a scalar subquery whose value ora_single takes
    // Nested aggregates: the inner aggregates, computed per group, read by the outer ones.
    std::map<const Expr*, Emitted> substitute_;
    std::string EmitNestedAggregates(const Select& s, const Scope* parent, Scope& scope,
                                     const std::string& from, const std::string& where,
                                     std::vector<OutCol>& outs, bool positionalNames);
    int selectDepth_ = 0;
    bool ContainsColumnOf(const Expr& e, const Scope& sc) const;
    // Starts a row of values: the sequences whose NEXTVAL appears in `exprs`.
    void BeginRow(const std::vector<const Expr*>& exprs) {
        rowSequences_.clear();
        drawnSequences_.clear();
        for (auto* x : exprs)
            Walk(*x, [&](const Expr& id) {
                const auto& p = id.name.parts;
                if (id.kind == Expr::Ident && (p.size() == 2 || p.size() == 3) &&
                    p.back() == "NEXTVAL")
                    rowSequences_.insert((p.size() == 3 ? p[0] : s_.CurrentSchema()) + "." +
                                         p[p.size() - 2]);
                return true;
            });
    }

    int NewSlot(Slot sl) {
        out_.slots.push_back(sl);
        return static_cast<int>(out_.slots.size());
    }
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
        auto it = paramSlot_.find(idx);
        if (it == paramSlot_.end()) {
            Slot sl;
            sl.kind = Slot::Param;
            sl.param = idx;
            it = paramSlot_.emplace(idx, NewSlot(sl)).first;
        }
        return dialect_.Placeholder(it->second);
    }
    std::string SysdateSql() {
        if (!sysdateSlot_) {
            Slot sl;
            sl.kind = Slot::Sysdate;
            sysdateSlot_ = NewSlot(sl);
        }
        return dialect_.DatePlaceholder(sysdateSlot_);
    }
    std::string UserSql() {
        if (!userSlot_) {
            Slot sl;
            sl.kind = Slot::User;
            userSlot_ = NewSlot(sl);
        }
        return dialect_.Placeholder(userSlot_);
    }
    std::string VarSql(const std::string& var) {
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
        bool text = (x.kind == Expr::Literal && x.isString) || x.kind == Expr::Bind;
        return text ? "ora_to_date(" + v.sql + ", NULL)" : v.sql;
    }
    // The other side of a comparison with a number: text is converted to a number
    // (ORA-01722 when it is not one), as Oracle does.
    static bool IsNumber(const Emitted& e) {
        auto t = e.info.type;
        return t == db::DriverType::Decimal || t == db::DriverType::DecimalHigh ||
               t == db::DriverType::Float;
    }
    std::string NumberOperand(const Expr& x, const Emitted& v, const std::string& sqlText) {
        bool text = (x.kind == Expr::Literal && x.isString) || x.kind == Expr::Bind ||
                    (FamilyOf(v) == Family::Text && !v.anyType);
        return text ? "ora_to_number(" + sqlText + ")" : sqlText;
    }
    // An operand of the engine's arithmetic functions. SQLite's read text themselves; on a
    // backend with typed calls whatever is not a number (text, binds, NULL) is read by
    // ora_to_number, with the engine's rules and error.
    std::string NumArg(const Emitted& e) {
        return dialect_.TypedCalls() && FamilyOf(e) != Family::Number
                   ? "ora_to_number(" + e.sql + ")"
                   : e.sql;
    }
    void PadForChar(const Emitted& col, const Expr& lit, std::string& side);
    // The first term of whole-number arithmetic done by the backend's own operators:
    // SQLite's 64-bit integers turn into floating point beyond their range, PostgreSQL's
    // integer literals fail there, so on PostgreSQL the sum is computed as numeric.
    std::string ExactTerm(const Emitted& e) {
        return dialect_.TypedCalls() ? "CAST(" + e.sql + " AS numeric)" : e.sql;
    }
    Emitted EmitBinary(const Expr& e, const Scope& sc);
    std::string AsText(const Emitted& e) {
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
        if (!dialect_.TypedCalls()) return v.sql;
        Family f = FamilyOf(v);
        if (fam == Family::Number) return NumArg(v);
        if (fam == Family::Text && (f == Family::Number || f == Family::Date || v.isChar))
            return AsText(v);
        if (fam == Family::Date && (f == Family::Text || f == Family::Any))
            return "ora_to_date(" + v.sql + ", NULL)";
        return v.sql;
    }
    // The family the other values of NVL, COALESCE, NVL2 and DECODE take from the first
    // one, `v` emitted from `x`: a bound value is text.
    static Family LeadFamily(const Expr& x, const Emitted& v) {
        return x.kind == Expr::Bind ? Family::Text : FamilyOf(v);
    }
    // A bound value or NULL where nothing around it gives it a type (IS NULL, an
    // aggregate, DECODE against NULL): text where calls are typed, as PostgreSQL cannot
    // tell the type of a parameter there.
    std::string Typed(const Emitted& v) {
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
        if (!c.defaultPseudo.empty())
            return Wrap(t, c, c.defaultPseudo == "SYSDATE" ? SysdateSql() : UserSql());
        std::string d = s_.ColumnDefaultSql(t, c);
        return d == "NULL" ? d : Wrap(t, c, "(" + d + ")");
    }
};

}  // namespace oracle::translate
