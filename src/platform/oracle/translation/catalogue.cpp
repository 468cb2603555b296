// The catalogue as the translator reads it (catalogue.h): a column's Oracle declaration
// written and read back, its metadata as a result column, names split into owner and
// object, and CREATE TABLE checked into the columns, constraints and defaults it defines.
#include "platform/oracle/translation/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/oracle/values/values.h"

namespace oracle {

using sql::Statement;

namespace {

// Writes s as a SQL string literal, doubling each single quote inside it: O'Brien becomes
// 'O''Brien'. Without the doubling the inner quote would end the literal early.
std::string SqlQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the step through unsigned char.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string DeclaredType(const ColumnMeta& c) {
    if (c.type == "NUMBER") {
        // A negative precision stands for NUMBER declared without one. Otherwise the scale is
        // written too, so precision 9 with scale 0 gives NUMBER(9,0).
        if (c.precision < 0) return "NUMBER";
        return "NUMBER(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    }
    if (c.type == "VARCHAR2" || c.type == "CHAR")
        return c.type + "(" + std::to_string(c.size) + ")";
    return c.type;
}

void ParseDeclaredType(const std::string& decl, ColumnMeta& c) {
    std::string d = Upper(decl);
    auto paren = d.find('(');
    c.type = d.substr(0, paren);
    // A type without parentheses leaves precision, scale and size as the caller had them, so a
    // reused ColumnMeta would keep its old values.
    if (paren == std::string::npos) return;
    int a = -1, b = 0;
    // n tells the two forms apart: NUMBER(9) fills only a, so n is 1 and the scale becomes 0;
    // NUMBER(9,2) gives n = 2 and scale 2.
    int n = sscanf(d.c_str() + paren, "(%d,%d)", &a, &b);
    if (c.type == "NUMBER") {
        c.precision = a;
        c.scale = n == 2 ? b : 0;
    } else {
        c.size = a;
    }
}

db::ColumnInfo InfoOf(const TableMeta& t, const ColumnMeta& c, const std::string& resultName) {
    db::ColumnInfo i;
    i.name = resultName;
    i.baseTable = t.owner + "." + t.name;
    i.baseColumn = c.name;
    i.nullable = !c.notNull;
    if (c.type == "NUMBER") {
        // Only a NUMBER with a stated precision and no decimals is Decimal: NUMBER(9,0) qualifies,
        // while NUMBER(9,2) and a bare NUMBER (precision -1) become DecimalHigh.
        i.type = (c.precision > 0 && c.scale == 0) ? db::DriverType::Decimal
                                                   : db::DriverType::DecimalHigh;
        i.precision = c.precision;
        i.scale = c.scale;
    } else if (c.type == "VARCHAR2" || c.type == "CHAR") {
        i.type = db::DriverType::String;
        i.size = c.size;
    } else if (c.type == "DATE") {
        i.type = db::DriverType::DateTime;
    } else if (c.type == "CLOB") {
        i.type = db::DriverType::Memo;
    } else if (c.type == "BLOB") {
        i.type = db::DriverType::Blob;
    }
    return i;
}

std::pair<std::string, std::string> OwnerAndName(const sql::Name& n, const std::string& schema) {
    if (n.parts.size() == 1) return {schema, n.parts[0]};
    if (n.parts.size() == 2) return {n.parts[0], n.parts[1]};
    OraError(903, "invalid table name");
}

std::pair<std::string, std::string> IndexOwnerAndName(const std::string& written,
                                                      const std::string& defaultOwner) {
    // The split is at the first dot, so a further dot stays in the name part.
    const size_t dot = written.find('.');
    if (dot == std::string::npos) return {defaultOwner, written};
    return {written.substr(0, dot), written.substr(dot + 1)};
}

ColumnMeta ColumnOf(const sql::ColumnDef& c) {
    ColumnMeta m;
    m.name = c.name;
    m.type = c.type;
    m.precision = c.precision;
    m.scale = c.scale;
    m.size = c.size;
    return m;
}

std::string AddedColumnDefault(const sql::ColumnDef& c) {
    if (!c.defaultExpr) return "";
    const sql::Expr& d = *c.defaultExpr;
    // A number is returned as it was written and a string is quoted again. DEFAULT NULL ends in
    // the same empty result as no default at all.
    if (d.kind == sql::Expr::Literal) return d.isString ? SqlQuote(d.text) : d.text;
    if (d.kind != sql::Expr::Null)
        OraError(900, "invalid SQL statement: default of an added column must be a constant");
    return "";
}

// Works in two passes over the columns. The first gathers the names and turns constraints written
// on columns into table constraints; these are then checked, and the second pass builds the
// columns. NOT NULL needs this order, because a primary key declared after the columns still makes
// its columns NOT NULL.
TableDefinition DefineTable(const Statement& st) {
    TableDefinition out;
    std::vector<std::string> colNames;
    // A reference into the result, so the constraints pushed below are returned without a copy at
    // the end.
    std::vector<sql::ConstraintDef>& cons = out.constraints;
    cons = st.constraints;
    for (auto& c : st.columnDefs) {
        if (std::find(colNames.begin(), colNames.end(), c.name) != colNames.end())
            OraError(957, "duplicate column name");
        colNames.push_back(c.name);
        // The constraint name stays empty here. These entries follow the table-level constraints,
        // in column order.
        if (c.primaryKey) cons.push_back({"", "PRIMARY", {c.name}});
        if (c.unique) cons.push_back({"", "UNIQUE", {c.name}});
    }
    int pkCount = 0;
    std::set<std::string> pkCols;
    for (auto& k : cons) {
        if (k.kind == "PRIMARY") {
            // Both ways of writing the key count: ID NUMBER PRIMARY KEY together with PRIMARY KEY
            // (ID) gives 2 and raises ORA-02260, even though the column is the same.
            ++pkCount;
            pkCols.insert(k.columns.begin(), k.columns.end());
        }
        for (auto& col : k.columns)
            if (std::find(colNames.begin(), colNames.end(), col) == colNames.end())
                OraError(904, "\"" + col + "\": invalid identifier");
    }
    if (pkCount > 1) OraError(2260, "table can have only one primary key");
    for (auto& c : st.columnDefs) {
        TableDefinition::Column col;
        col.meta = ColumnOf(c);
        std::string& def = col.defaultSql;
        if (c.defaultExpr) {
            // The order of the tests matters: numeric literals are taken first, so the later
            // Literal branch sees only strings and can quote them. SYSDATE and USER are no
            // constants; they go to pseudoDefaults and leave defaultSql empty.
            const sql::Expr& d = *c.defaultExpr;
            if (d.kind == sql::Expr::Literal && !d.isString)
                def = d.text;
            else if (d.kind == sql::Expr::Unary && d.op == "-" &&
                     d.args[0]->kind == sql::Expr::Literal && !d.args[0]->isString)
                def = "-" + d.args[0]->text;
            else if (d.kind == sql::Expr::Literal)
                def = SqlQuote(d.text);
            else if (d.kind == sql::Expr::Null)
                def = "";
            else if (d.kind == sql::Expr::Ident && d.name.parts.size() == 1 &&
                     (d.name.parts[0] == "SYSDATE" || d.name.parts[0] == "USER"))
                out.pseudoDefaults.emplace_back(c.name, d.name.parts[0]);
            else
                OraError(900, "invalid SQL statement: default of column " + c.name +
                                  " must be a constant, SYSDATE or USER");
        }
        // The result goes into Column::notNull; the notNull inside meta is not set here.
        col.notNull = c.notNull || pkCols.count(c.name);
        out.columns.push_back(std::move(col));
    }
    return out;
}

// The parameter each written argument (positional, then named) goes to.
std::vector<size_t> ArgumentPositions(const RoutineDef& def, const std::string& full,
                                      const std::vector<std::string>& names, size_t count, int line,
                                      int col) {
    std::vector<size_t> out;
    std::vector<bool> set(def.params.size(), false);
    auto wrong = [&] {
        // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is shown;
        // HR.PKG.RUN is shown as RUN.
        std::string msg = "PLS-00306: wrong number or types of arguments in call to '" +
                          full.substr(full.rfind('.') + 1) + "'";
        if (line > 0)
            OraError(6550, "line " + std::to_string(line) + ", column " + std::to_string(col) +
                               ":\n" + msg);
        OraError(6553, msg);
    };
    for (size_t i = 0; i < count; ++i) {
        // names may be shorter than count; arguments beyond its end are positional. With
        // parameters A, B, C and names {"", "c"}, two arguments map to positions 0 and 2.
        std::string n = i < names.size() ? names[i] : "";
        size_t idx = i;
        if (!n.empty()) {
            auto it = std::find(def.params.begin(), def.params.end(), Upper(n));
            if (it == def.params.end()) wrong();
            idx = static_cast<size_t>(it - def.params.begin());
        }
        // The range test must come before set[idx]. The set test catches a parameter given both by
        // position and by name. Parameters left without an argument are not reported here.
        if (idx >= def.params.size() || set[idx]) wrong();
        out.push_back(idx);
        set[idx] = true;
    }
    return out;
}


}  // namespace oracle
