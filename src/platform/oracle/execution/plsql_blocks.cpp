// PL/SQL anonymous blocks: a block runs under a savepoint of its own (atomic: a failing
// statement undoes the whole block unless a handler takes the error), its statements
// compiled once per block with the block's variables as parameter slots; declared
// variables checked as they are assigned, numeric and query FOR loops, SELECT INTO,
// exception handlers (NO_DATA_FOUND, TOO_MANY_ROWS, declared exceptions, OTHERS),
// RAISE_APPLICATION_ERROR, SQLCODE and SQLERRM, and calls of registered routines.
#include <algorithm>
#include <cmath>

#include "platform/oracle/execution/session.h"

namespace oracle {

using sql::PlStmt;
using sql::Statement;

// Interprets one anonymous block by walking its statement tree, with one runner per execution.
// Control flow, assignments and handlers are carried out here in C++. SQL statements and
// non-trivial expressions are translated once, cached under the address of their tree node, and
// run through the session with the current variable values bound. The tree must therefore stay
// alive and unmoved while the runner exists. Errors travel as C++ exceptions, which RunBlock
// matches against the block's handlers.
class BlockRunner {
  public:
    BlockRunner(SessionImpl& s, const std::vector<std::string>& names,
                const std::vector<sys::Variant>& params)
        : s_(s), names_(names), params_(params) {}

    void Run(const Statement& st) {
        // SQLCODE and SQLERRM read as variables: the error being handled, else success.
        scope_.scalars.insert("SQLCODE");
        scope_.scalars.insert("SQLERRM");
        vars_["SQLCODE"] = sys::Variant(int64_t(0));
        vars_["SQLERRM"] = sys::Variant("ORA-0000: normal, successful completion");
        RunBlock(st);
    }

  private:
    SessionImpl& s_;
    // Held by reference, like the session and the values below: the caller's vectors must outlive
    // the runner. The two vectors run in parallel, so names_[i] belongs to params_[i].
    const std::vector<std::string>& names_;
    const std::vector<sys::Variant>& params_;
    // Current values by name for the whole tree of nested blocks. A field of a query loop's record
    // is stored under the joined name, for example "R.ID" for loop variable R.
    std::map<std::string, sys::Variant> vars_;
    std::map<std::string, const sql::PlVar*> decls_;
    // Zero stands for an exception without a number, which is raised as ORA-06510 and recognised
    // by its name.
    std::map<std::string, int> exceptions_;  // declared exceptions and their error numbers
    std::string raisedName_;                 // the user exception last raised by name
    std::exception_ptr handling_;            // the error a handler is running for

    // A declared variable that a statement assigns (loop indexes and SQLCODE are read-only).
    const sql::PlVar& Target(const PlStmt& ps, const std::string& name) {
        // The search is in decls_ rather than in the scope because a loop index is only in the
        // scope; finding it there would let a block overwrite its own loop counter.
        auto it = decls_.find(name);
        if (it == decls_.end())
            Pls(ps, "PLS-00363: expression '" + name + "' cannot be used as an assignment target");
        return *it->second;
    }

    // Error numbers of Oracle's predefined exceptions.
    static int PredefinedCode(const std::string& n) {
        static const std::map<std::string, int> codes = {
            {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422},  {"ZERO_DIVIDE", 1476},
            {"VALUE_ERROR", 6502},   {"INVALID_NUMBER", 1722}, {"DUP_VAL_ON_INDEX", 1},
            {"CASE_NOT_FOUND", 6592}};
        auto it = codes.find(n);
        // Zero means the name is not predefined. FindHandler must not take that zero for a match,
        // hence its extra test on the code.
        return it == codes.end() ? 0 : it->second;
    }

    // A block: its declarations, its statements and its exception handlers.
    void RunBlock(const Statement& st) {
        // Only the names this block brings into scope. A name that was visible before stays
        // visible when the block ends.
        std::vector<std::string> added;
        for (auto& v : st.declares) {
            if (v.type == "EXCEPTION") {
                // For an exception the parsed size field carries its error number, not a length.
                exceptions_[v.name] = v.size;
                continue;
            }
            if (!scope_.scalars.count(v.name)) added.push_back(v.name);
            scope_.scalars.insert(v.name);
            decls_[v.name] = &v;
        }
        // Takes the block's names out of scope however the block is left. It is set up before the
        // initialisers run, so a failing initialiser also cleans up.
        struct Leave {
            BlockRunner& r;
            std::vector<std::string>& names;
            ~Leave() {
                for (auto& n : names) r.scope_.scalars.erase(n);
            }
        } leave{*this, added};
        // Initialisers run in the order written, so a later one can read an earlier variable. They
        // run outside the try below: an error in a declaration goes to the enclosing block's
        // handlers, not to this block's own. A variable without an initialiser starts as NULL.
        for (auto& v : st.declares)
            if (v.type != "EXCEPTION")
                vars_[v.name] = v.init ? Fit(v, Eval(v.init)) : sys::Variant();
        if (st.handlers.empty()) return RunList(st.body);
        // A handler that takes the error does not undo what the body did before it: nested blocks
        // set no savepoint here. Only an error that leaves the outermost block rolls the work
        // back.
        try {
            RunList(st.body);
        } catch (const sys::EDatabaseError& e) {
            // Without a matching handler the same exception carries on outwards, so an enclosing
            // block sees the original code and text.
            const sql::PlHandler* h = FindHandler(st, e.ErrorCode());
            if (!h) throw;
            std::exception_ptr saved = handling_;
            handling_ = std::current_exception();
            sys::Variant code = vars_["SQLCODE"], msg = vars_["SQLERRM"];
            // ORA-06510 marks an exception raised by name without a number, shown to the handler
            // as SQLCODE 1. Other codes are negated: ORA-01422 reads as -1422.
            bool user = e.ErrorCode() == 6510;
            vars_["SQLCODE"] = sys::Variant(int64_t(user ? 1 : -e.ErrorCode()));
            vars_["SQLERRM"] =
                sys::Variant(std::string(user ? "User-Defined Exception" : e.what()));
            // Puts back the outer error state when the handler ends, normally or by another error.
            // After a block nested in a handler has dealt with its own error, SQLCODE and a bare
            // RAISE refer to the outer error again.
            struct Restore {
                BlockRunner& r;
                std::exception_ptr saved;
                sys::Variant code, msg;
                ~Restore() {
                    r.handling_ = saved;
                    r.vars_["SQLCODE"] = code;
                    r.vars_["SQLERRM"] = msg;
                }
            } restore{*this, saved, code, msg};
            // The handler body runs outside the try, so an error raised in it, including a bare
            // RAISE, goes to the enclosing block and cannot re-enter these handlers.
            RunList(h->body);
        }
    }

    // Takes the first match in written order, so nothing listed after OTHERS is reached. Returns
    // null when the block does not handle the code.
    const sql::PlHandler* FindHandler(const Statement& st, int code) {
        for (auto& h : st.handlers)
            for (auto& n : h.names) {
                if (n == "OTHERS") return &h;
                auto ex = exceptions_.find(n);
                if (ex != exceptions_.end()) {
                    // A numbered exception matches by code, whatever statement raised it.
                    // Unnumbered ones all share ORA-06510, so the name last raised tells them
                    // apart.
                    if (ex->second ? ex->second == code : (code == 6510 && raisedName_ == n))
                        return &h;
                    // A declared exception hides a predefined one of the same name, so the
                    // predefined code is not tried after a mismatch.
                    continue;
                }
                if (PredefinedCode(n) == code && code != 0) return &h;
            }
        return nullptr;
    }

    // A value assigned to a variable, checked against its declared type (ORA-06502).
    static sys::Variant Fit(const sql::PlVar& d, sys::Variant v) {
        // NULL fits every declared type and skips the length and range checks.
        if (v.IsNull()) return v;
        if (d.type == "VARCHAR2" || d.type == "CHAR") {
            std::string t = v.AsString();
            // Numbers become text through OraNumberText, so that the length check and the stored
            // value use the same Oracle form of the number.
            if (v.type() == sys::Variant::Type::Integer) t = OraNumberText(v.AsInteger());
            if (v.type() == sys::Variant::Type::Float) t = OraNumberText(v.AsFloat());
            size_t chars = 0;
            // Counts UTF-8 characters, not bytes, by skipping continuation bytes (binary
            // 10xxxxxx). An "é" stored as C3 A9 counts once, so it fits a CHAR(1).
            for (unsigned char ch : t) chars += (ch & 0xC0) != 0x80;
            // Without a declared length CHAR holds one character and VARCHAR2 the PL/SQL maximum
            // of 32767.
            size_t max = d.size > 0 ? static_cast<size_t>(d.size) : (d.type == "CHAR" ? 1 : 32767);
            if (chars > max)
                OraError(6502, "PL/SQL: numeric or value error: character string buffer too small");
            // CHAR values are blank-padded to their full length in characters: 'ab' in a CHAR(5)
            // gets three spaces.
            if (d.type == "CHAR" && chars < max) t.append(max - chars, ' ');
            return sys::Variant(t);
        }
        if (d.type == "NUMBER" || d.type == "INTEGER" || d.type == "PLS_INTEGER") {
            double x = 0;
            if (v.type() == sys::Variant::Type::Integer || v.type() == sys::Variant::Type::Float)
                x = v.AsFloat();
            else if (v.type() != sys::Variant::Type::String || !sys::TryStrToFloat(v.AsString(), x))
                OraError(6502,
                         "PL/SQL: numeric or value error: character to number conversion error");
            int scale = d.type == "NUMBER" ? d.scale : 0;
            // A NUMBER declared without precision keeps its decimals; the integer types round to a
            // whole number, halves away from zero, so 2.5 becomes 3.
            if (d.type != "NUMBER" || d.size > 0) {
                double m = std::pow(10.0, scale);
                x = std::round(x * m) / m;
            }
            // The range is checked after rounding. For NUMBER(5,2) the limit is 10^(5-2) = 1000:
            // 123.456 is stored as 123.46, while 999.999 rounds to 1000 and is refused.
            if (d.size > 0 && std::fabs(x) >= std::pow(10.0, d.size - scale))
                OraError(6502, "PL/SQL: numeric or value error: number precision too large");
            // An integer is handed back as it came, because a double cannot hold every 64-bit
            // value beyond 2^53; x served only for the checks.
            if (v.type() == sys::Variant::Type::Integer && scale == 0) return v;
            return sys::Variant(x);
        }
        return v;
    }
    PlScope scope_;
    // Translations by address of the tree node they came from. They hold no variable values, which
    // are bound afresh on each run.
    std::map<const void*, std::shared_ptr<CompiledStatement>> compiled_;

    [[noreturn]] void Pls(const PlStmt& ps, const std::string& msg) {
        OraError(6550, "line " + std::to_string(ps.line) + ", column " + std::to_string(ps.col) +
                           ":\n" + msg);
    }

    // The key must identify one syntax tree for the runner's whole life, since a hit returns the
    // earlier translation without looking at the tree passed in.
    std::shared_ptr<CompiledStatement> Compile(const void* key, const sql::StatementP& ast) {
        auto it = compiled_.find(key);
        if (it != compiled_.end()) return it->second;
        auto t = std::make_shared<CompiledStatement>();
        t->ast = ast;
        t->paramNames = names_;
        TranslateStatement(s_, *ast, *t, &scope_, s_.routineDepth > 0);
        // Stored only after translation succeeded, so a statement that fails to translate leaves
        // no half-built entry behind.
        compiled_[key] = t;
        return t;
    }

    // Runs a compiled query or DML; returns rows for a query.
    std::vector<std::vector<sys::Variant>> RunCompiled(CompiledStatement& t,
                                                       int64_t* affected = nullptr,
                                                       size_t maxRows = SIZE_MAX) {
        // Rows are collected in memory before the backend statement is given back, so the caller
        // can run other statements, even this same one again, while working through the result.
        std::vector<std::vector<sys::Variant>> rows;
        std::unique_ptr<BackendStatement> st = s_.Acquire(t);
        try {
            s_.BindSlots(*st, t, params_, &vars_, s_.SysdateText());
            s_.lastDmlKind = t.ast->kind;
            // The row limit is tested before stepping, so no row beyond it is fetched.
            while (rows.size() < maxRows && st->Step()) {
                std::vector<sys::Variant> row;
                for (size_t i = 0; i < t.columns.size(); ++i)
                    row.push_back(st->Value(static_cast<int>(i), t.columns[i]));
                rows.push_back(std::move(row));
            }
            if (affected) *affected = st->Changes();
        } catch (...) {
            // The statement goes back to the session on failure as well as on success; both paths
            // must release what Acquire handed out.
            s_.Release(t, std::move(st));
            throw;
        }
        s_.Release(t, std::move(st));
        return rows;
    }

    // NULL, literals and bind parameters are answered directly. Any other expression is run as
    // SELECT expression FROM DUAL, so the SQL engine supplies operators, functions and variable
    // lookups.
    sys::Variant Eval(const sql::ExprP& e) {
        switch (e->kind) {
            case sql::Expr::Null:
                return {};
            case sql::Expr::Literal: {
                if (e->isString) return sys::Variant(e->text);
                double v = 0;
                sys::TryStrToFloat(e->text, v);
                return sys::Variant(v);
            }
            case sql::Expr::Bind:
                for (size_t i = 0; i < names_.size(); ++i)
                    if (Upper(names_[i]) == Upper(e->text)) {
                        // An empty string parameter counts as NULL, as in Oracle.
                        const sys::Variant& v = params_[i];
                        if (v.type() == sys::Variant::Type::String && v.RawText().empty())
                            return {};
                        return v;
                    }
                OraError(1008, "not all variables bound (" + e->text + ")");
            default:
                break;
        }
        // Looked up before the query is built, so an expression inside a loop gets its SELECT tree
        // only on the first pass.
        auto it = compiled_.find(e.get());
        std::shared_ptr<CompiledStatement> t;
        if (it != compiled_.end()) {
            t = it->second;
        } else {
            auto sel = std::make_shared<sql::Select>();
            sql::SelectItem item;
            item.expr = e;
            // A name of its own: the expression has no text to name the column after.
            item.alias = "V";
            item.hasAlias = true;
            sel->items.push_back(item);
            sql::TableRef dual;
            dual.name.parts = {"DUAL"};
            sel->from.push_back(dual);
            auto ast = std::make_shared<Statement>();
            ast->kind = Statement::Query;
            ast->select = sel;
            t = Compile(e.get(), ast);
        }
        auto rows = RunCompiled(*t);
        return rows.empty() ? sys::Variant() : rows[0][0];
    }

    // Evaluates the condition as CASE WHEN condition THEN 1 ELSE 0 END. A condition that is NULL,
    // such as n > 5 with n NULL, falls to the ELSE and counts as false.
    bool Cond(const sql::ExprP& e) {
        auto c = std::make_shared<sql::Expr>();
        c->kind = sql::Expr::Case;
        c->line = e->line;
        c->col = e->col;
        auto one = std::make_shared<sql::Expr>();
        one->text = "1";
        auto zero = std::make_shared<sql::Expr>();
        zero->text = "0";
        c->args = {e, one, zero};
        c->hasElse = true;
        // The first CASE built for a condition is kept and reused. Its address is the cache key in
        // Eval, so a fresh one on each loop pass would be translated again every time.
        auto it = conds_.find(e.get());
        if (it == conds_.end()) it = conds_.emplace(e.get(), c).first;
        return Eval(it->second).AsInteger() == 1;
    }
    std::map<const void*, sql::ExprP> conds_;

    void RunList(const std::vector<sql::PlStmtP>& body) {
        for (auto& ps : body) RunOne(*ps);
    }

    // Runs one statement. The cases that raise errors have no return or break: they rely on the
    // calls that end them never coming back.
    void RunOne(const PlStmt& ps) {
        switch (ps.kind) {
            case PlStmt::Null:
                return;
            case PlStmt::Sql: {
                auto t = Compile(&ps, ps.sql);
                if (ps.sql->kind != Statement::Query) {
                    RunCompiled(*t);
                    return;
                }
                // SELECT ... INTO: exactly one row.
                const auto& into = ps.sql->select->into;
                // The number of targets and their names are checked before the query runs, so a
                // badly written INTO list fails whatever the data.
                if (into.size() != t->columns.size())
                    Pls(ps, into.size() < t->columns.size()
                                ? "PLS-00494: too many values in the INTO list"
                                : "PLS-00497: not enough values in the INTO list");
                for (auto& n : into)
                    if (n.parts.size() != 1 || !scope_.Has(n.parts[0]))
                        Pls(ps, "PLS-00201: identifier '" + n.Joined() + "' must be declared");
                // Two rows are enough to tell "exactly one" from "too many", however large the
                // result is.
                auto rows = RunCompiled(*t, nullptr, 2);
                if (rows.empty()) OraError(1403, "no data found");
                if (rows.size() > 1)
                    OraError(1422, "exact fetch returns more than requested number of rows");
                // Reached only with exactly one row: NO_DATA_FOUND and TOO_MANY_ROWS leave the
                // variables as they were.
                for (size_t i = 0; i < into.size(); ++i)
                    vars_[into[i].parts[0]] = Fit(Target(ps, into[i].parts[0]), rows[0][i]);
                return;
            }
            case PlStmt::Block:
                return RunBlock(*ps.sql);
            case PlStmt::RaiseName: {
                if (ps.name.parts.empty()) {
                    if (!handling_)
                        Pls(ps,
                            "PLS-00367: a RAISE statement with no exception name must be "
                            "inside an exception handler");
                    // Throws the saved exception itself, so its code and message arrive unchanged
                    // in the enclosing block.
                    std::rethrow_exception(handling_);
                }
                std::string n = ps.name.Joined();
                auto ex = exceptions_.find(n);
                if (ex != exceptions_.end()) {
                    if (ex->second) OraError(ex->second, "");
                    // Must be set before the throw, because FindHandler compares this name to
                    // choose among unnumbered exceptions.
                    raisedName_ = n;
                    OraError(6510, "PL/SQL: unhandled user-defined exception");
                }
                // The names here must also be in PredefinedCode, or the RAISE below would use
                // error number 0.
                static const std::map<std::string, std::string> texts = {
                    {"NO_DATA_FOUND", "no data found"},
                    {"TOO_MANY_ROWS", "exact fetch returns more than requested number of rows"},
                    {"ZERO_DIVIDE", "divisor is equal to zero"},
                    {"VALUE_ERROR", "PL/SQL: numeric or value error"},
                    {"INVALID_NUMBER", "invalid number"},
                    {"DUP_VAL_ON_INDEX", "unique constraint violated"},
                    {"CASE_NOT_FOUND", "case not found while executing CASE statement"}};
                auto it = texts.find(n);
                if (it == texts.end())
                    Pls(ps, "PLS-00201: identifier '" + n + "' must be declared");
                OraError(PredefinedCode(n), it->second);
            }
            case PlStmt::Assign: {
                // An unknown name gives PLS-00201 here; a name that is visible but read-only, such
                // as a loop index, passes this test and gets PLS-00363 from Target.
                if (ps.name.parts.size() != 1 || !scope_.Has(ps.name.parts[0]))
                    Pls(ps, "PLS-00201: identifier '" + ps.name.Joined() + "' must be declared");
                vars_[ps.name.parts[0]] = Fit(Target(ps, ps.name.parts[0]), Eval(ps.value));
                return;
            }
            case PlStmt::If: {
                // Conditions are tried in order and the first true one ends the statement, so
                // later ones are not evaluated.
                if (Cond(ps.value)) return RunList(ps.body);
                for (auto& [c, b] : ps.elsifs)
                    if (Cond(c)) return RunList(b);
                RunList(ps.elseBody);
                return;
            }
            case PlStmt::ForLoop: {
                if (!ps.loopQuery) {
                    // FOR i IN [REVERSE] low .. high: the bounds are rounded once.
                    sys::Variant lo = Eval(ps.args[0]), hi = Eval(ps.args[1]);
                    if (lo.IsNull() || hi.IsNull())
                        OraError(6502, "PL/SQL: numeric or value error: NULL in a FOR loop range");
                    // Halves round away from zero: 1 .. 2.5 runs for 1, 2 and 3.
                    int64_t a = static_cast<int64_t>(std::llround(lo.AsFloat()));
                    int64_t b = static_cast<int64_t>(std::llround(hi.AsFloat()));
                    // An index may reuse a visible variable's name. That variable's value is set
                    // aside and returned after the last pass; otherwise the index name leaves the
                    // scope there.
                    bool had = scope_.scalars.count(ps.loopVar) != 0;
                    sys::Variant saved = had ? vars_[ps.loopVar] : sys::Variant();
                    scope_.scalars.insert(ps.loopVar);
                    // REVERSE swaps the starting end, not the bounds: REVERSE 1 .. 3 gives 3, 2,
                    // 1. With low above high, as in 5 .. 1, neither direction runs the body.
                    for (int64_t i = ps.reverse ? b : a; ps.reverse ? i >= a : i <= b;
                         ps.reverse ? --i : ++i) {
                        vars_[ps.loopVar] = sys::Variant(i);
                        RunList(ps.body);
                    }
                    if (had)
                        vars_[ps.loopVar] = saved;
                    else
                        scope_.scalars.erase(ps.loopVar);
                    return;
                }
                auto ast = std::make_shared<Statement>();
                ast->kind = Statement::Query;
                ast->select = ps.loopQuery;
                auto it = loopAsts_.find(&ps);
                if (it == loopAsts_.end()) it = loopAsts_.emplace(&ps, ast).first;
                // The query is translated before the loop's record enters the scope; the body is
                // translated after it, since it needs the column names to resolve the record's
                // fields.
                auto t = Compile(ps.loopQuery.get(), it->second);
                std::vector<std::string> fields;
                for (auto& c : t->columns) fields.push_back(c.name);
                bool had = scope_.records.count(ps.loopVar) != 0;
                scope_.records[ps.loopVar] = fields;
                // The whole result is read before the first pass, so changes the body makes to the
                // queried tables do not alter the rows it loops over. A large result is held in
                // memory throughout.
                auto rows = RunCompiled(*t);
                for (auto& row : rows) {
                    for (size_t i = 0; i < fields.size(); ++i)
                        vars_[ps.loopVar + "." + fields[i]] = row[i];
                    RunList(ps.body);
                }
                if (!had) scope_.records.erase(ps.loopVar);
                return;
            }
            case PlStmt::Raise: {
                sys::Variant code = Eval(ps.args[0]);
                sys::Variant msg = Eval(ps.args[1]);
                RaiseApplicationError(static_cast<int>(code.AsInteger()), msg.AsString());
            }
            case PlStmt::Call: {
                std::string full;
                const RoutineDef* def = s_.ResolveRoutine(ps.name, &full);
                std::string shown = ps.name.Joined();
                if (!def) Pls(ps, "PLS-00201: identifier '" + shown + "' must be declared");
                // The privilege is checked only for calls made outside a routine. From a full name
                // HR.PAY.RAISE the owner is HR and the object PAY, so EXECUTE is looked up on the
                // part after the owner; for HR.BONUS it is BONUS. A refusal gives the same message
                // as an unknown name, so it does not reveal that the routine exists.
                if (s_.routineDepth == 0) {
                    std::string owner = full.substr(0, full.find('.'));
                    std::string rest = full.substr(full.find('.') + 1);
                    std::string object = rest.substr(0, rest.find('.'));
                    if (!s_.HasPrivilege(owner, object, "EXECUTE"))
                        Pls(ps, "PLS-00201: identifier '" + shown + "' must be declared");
                }
                if (def->isFunction)
                    Pls(ps, "PLS-00221: '" + ps.name.parts.back() +
                                "' is not a procedure or is undefined");
                std::vector<sys::Variant> values;
                // Arguments are evaluated in the order written; MapArguments then pairs them with
                // the parameters, using the names given in the call.
                for (auto& a : ps.args) values.push_back(Eval(a));
                auto args = s_.MapArguments(*def, full, ps.argNames, values, ps.line, ps.col);
                s_.InvokeRoutine(*def, full, std::move(args));
                return;
            }
        }
    }
    std::map<const void*, sql::StatementP> loopAsts_;
};

namespace {
// True when a block's statements (at any depth) include INSERT, UPDATE or DELETE.
bool WritesData(const std::vector<sql::PlStmtP>& body) {
    // Judges by the statements written, not by what will run: an INSERT in an IF branch counts
    // even if its condition turns out false.
    for (auto& ps : body) {
        if (ps->kind == PlStmt::Sql && ps->sql && ps->sql->kind != Statement::Query) return true;
        if (WritesData(ps->body) || WritesData(ps->elseBody)) return true;
        for (auto& [c, b] : ps->elsifs)
            if (WritesData(b)) return true;
    }
    return false;
}
}  // namespace

// Runs a block inside a savepoint and, when it opened the transaction itself, commits or rolls
// that back at the end. Inside a caller's transaction a failure undoes only the block's work, and
// the earlier work stays pending. savepointDepth_ numbers the savepoints, so a block started
// within another gets ORA_BLOCK_1 under ORA_BLOCK_0; each path out must lower it again.
void SessionImpl::RunBlock(const Statement& st, const std::vector<std::string>& paramNames,
                           const std::vector<sys::Variant>& params) {
    // A block that writes, run outside a transaction, takes the write lock as it starts
    // (waiting for another writer up to the busy timeout, then ORA-00054), so that what it
    // reads first is still current when it writes.
    // On a server, the block's savepoint needs a transaction around it in any case.
    bool own =
        savepointDepth_ == 0 && !backend_->InTransaction() && (WritesData(st.body) || server_);
    if (own) backend_->Begin();
    // A block is atomic: a failing statement undoes the work of the whole block.
    std::string sp = "ORA_BLOCK_" + std::to_string(savepointDepth_++);
    try {
        Exec("SAVEPOINT " + sp);
    } catch (...) {
        // No savepoint was set, so there is none to roll back to; only the depth and a transaction
        // opened above are undone.
        --savepointDepth_;
        if (own) backend_->Rollback();
        throw;
    }
    try {
        BlockRunner r(*this, paramNames, params);
        r.Run(st);
    } catch (...) {
        --savepointDepth_;
        backend_->RollbackToSavepoint(sp);
        if (own) backend_->Rollback();
        throw;
    }
    --savepointDepth_;
    try {
        // The savepoint is released before the commit. If either step fails, a transaction opened
        // here is rolled back as a whole, and the error reaches the caller.
        Exec("RELEASE " + sp);
        if (own) Commit();
    } catch (...) {
        if (own) backend_->Rollback();
        throw;
    }
}

}  // namespace oracle
