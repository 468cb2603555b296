// Name resolution, the first concern of the translator: tables against the catalogue
// (schema-qualified, upper case; the dictionary views for administrators), columns against
// the FROM entries of the query block and of the blocks around it, pseudo-columns (SYSDATE,
// USER, ROWNUM), sequence values (seq.NEXTVAL, seq.CURRVAL), PL/SQL variables of an
// enclosing block and registered routines (with or without parentheses, positional or
// named arguments), with the privilege checks of every object named and Oracle's errors.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/oracle/translation/translator.h"

namespace oracle::translate {

const TableMeta* Translator::ResolveTable(const Name& n, int line, int col, const std::string& priv,
                                          bool* isDual) {
    *isDual = false;
    std::string owner, name;
    if (n.parts.size() == 1) {
        if (n.parts[0] == "DUAL") {
            *isDual = true;
            return nullptr;
        }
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
    const TableMeta* t = s_.FindTable(owner, name);
    if (!t) OraError(942, "table or view does not exist");
    if (!definer_)
        s_.CheckPrivilege(ObjKind::Table, owner, name, priv, owner + "." + name, line, col);
    return t;
}

bool Translator::FindColumn(const Source& src, const std::string& col, Emitted& out) const {
    if (src.dual) {
        if (col != "DUMMY") return false;
        out.sql = "'X'";
        out.info = Computed(db::DriverType::String, 1);
        return true;
    }
    if (src.table) {
        const ColumnMeta* c = src.table->Find(col);
        if (!c) return false;
        out.sql = src.wrapper.empty()
                      ? Quote(src.alias) + "." + dialect_.ColumnSql(c->name)
                      : Quote(src.wrapper) + "." + dialect_.ColumnAlias(src.alias + "." + c->name);
        out.info = InfoOf(*src.table, *c, c->name);
        out.isChar = c->type == "CHAR";
        out.intExact = out.info.type == db::DriverType::Decimal;
        return true;
    }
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
    out.info = found->info;
    out.info.name = found->name;
    return true;
}

int Translator::SourceIndexOf(const Expr& e, const Scope& sc) const {
    const auto& p = e.name.parts;
    for (size_t i = 0; i < sc.sources.size(); ++i) {
        const Source& src = sc.sources[i];
        Emitted dummy;
        if (p.size() == 1) {
            if (FindColumn(src, p[0], dummy)) return static_cast<int>(i);
        } else if (p.size() == 2) {
            if (src.alias == p[0]) return static_cast<int>(i);
        } else if (p.size() == 3 && src.table && src.table->owner == p[0] && src.alias == p[1]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Translator::CollectIdents(const Expr& e, std::vector<const Expr*>& out, bool underOr,
                               bool& markedUnderOr) const {
    if (e.kind == Expr::Ident) {
        out.push_back(&e);
        if (e.outerMark && underOr) markedUnderOr = true;
        return;
    }
    bool orHere = underOr || (e.kind == Expr::Binary && e.op == "OR") || e.kind == Expr::InList;
    for (auto& a : e.args)
        if (a) CollectIdents(*a, out, orHere, markedUnderOr);
    // Identifiers inside subqueries belong to their own scope; (+) may not appear there.
}

Emitted Translator::EmitIdent(const Expr& e, const Scope& sc) {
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
    if (e.outerMark)
        sql::SyntaxError(904, "\"" + e.name.Joined() + "\": invalid identifier", e.line, e.col);
    if (p.size() == 1) {
        if (p[0] == "SYSDATE") return {SysdateSql(), Computed(db::DriverType::DateTime)};
        if (p[0] == "USER") return {UserSql(), Computed(db::DriverType::String, 128)};
        if (p[0] == "ROWNUM" || p[0] == "ROWID" || p[0] == "LEVEL")
            sql::SyntaxError(904, "\"" + p[0] + "\": pseudo-column is not supported", e.line,
                             e.col);
    }
    // PL/SQL variables and loop records of an enclosing block.
    // Their values are bound at run time, like binds: typed where nothing around them
    // gives the server a type (IS NULL and the like).
    if (pl_) {
        if (p.size() == 1 && pl_->Has(p[0])) {
            Emitted v{VarSql(p[0]), Computed(db::DriverType::Unknown)};
            v.anyType = true;
            return v;
        }
        if (p.size() == 2) {
            auto it = pl_->records.find(p[0]);
            if (it != pl_->records.end()) {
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
        if (!s_.SequenceExists(owner, name)) OraError(2289, "sequence does not exist");
        if (!definer_)
            s_.CheckPrivilege(ObjKind::Sequence, owner, name, "SELECT", owner + "." + name, e.line,
                              e.col);
        std::string key = owner + "." + name;
        if (p.back() == "NEXTVAL" && !nextvalOk_)
            sql::SyntaxError(2287, "sequence number not allowed here", e.line, e.col);
        // NEXTVAL gives one value per row: the first reference of the row draws it, every
        // other reference to the sequence in that row (NEXTVAL or CURRVAL) reads it.
        bool draw = p.back() == "NEXTVAL";
        if (nextvalOk_ && rowSequences_.count(key)) draw = !drawnSequences_.count(key);
        if (draw) drawnSequences_.insert(key);
        return {dialect_.SequenceValueSql(owner, name, draw), Computed(db::DriverType::Float)};
    }
    // A function called without parentheses.
    return EmitRoutine(e, sc, e.name);
}

Emitted Translator::EmitRoutine(const Expr& e, const Scope& sc, const Name& n) {
    std::string full;
    const RoutineDef* r = s_.ResolveRoutine(n, &full);
    if (!r || !r->isFunction) {
        std::string shown;
        for (size_t i = 0; i < n.parts.size(); ++i)
            shown += (i ? "." : "") + ("\"" + n.parts[i] + "\"");
        sql::SyntaxError(904, shown + ": invalid identifier", e.line, e.col);
    }
    if (!definer_) {
        auto dot = full.find('.');
        std::string owner = full.substr(0, dot);
        std::string rest = full.substr(dot + 1);
        std::string first = rest.substr(0, rest.find('.'));
        s_.CheckPrivilege(ObjKind::Routine, owner, first, "EXECUTE", full, e.line, e.col);
    }
    db::ColumnInfo info = Computed(r->resultType);
    if (r->resultType == db::DriverType::String) info.size = 4000;
    // The name each argument is written with (`name => value`), empty for a positional one.
    std::vector<std::string> names;
    for (const auto& a : e.args) names.push_back(a->op.rfind("=>", 0) == 0 ? a->op.substr(2) : "");
    if (r->onServer && s_.RoutinesOnServer()) {
        // The server function, its arguments in the order of its parameters (a parameter
        // not given is NULL), each of the parameter's type. Wrong arguments are ORA-06553,
        // as a call from SQL reports them on a database file.
        const std::vector<size_t> at =
            ArgumentPositions(*r, full, names, e.args.size(), 0, 0);
        std::vector<std::string> params(r->params.size());
        for (size_t i = 0; i < params.size(); ++i)
            params[i] = ServerParamIsText(*r, i) ? "CAST(NULL AS text)" : "CAST(NULL AS numeric)";
        for (size_t i = 0; i < e.args.size(); ++i) {
            Emitted v = Emit(*e.args[i], sc);
            params[at[i]] =
                ServerParamIsText(*r, at[i]) ? "CAST(" + AsText(v) + " AS text)" : NumArg(v);
        }
        const size_t dot = full.find('.');
        std::string call = dialect_.RoutineSql(full.substr(0, dot), full.substr(dot + 1)) + "(";
        for (size_t i = 0; i < params.size(); ++i) call += (i ? ", " : "") + params[i];
        return {call + ")", info};
    }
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

}  // namespace oracle::translate
