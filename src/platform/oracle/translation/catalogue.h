// The catalogue as the translator reads it: tables and their columns with the Oracle
// declaration of each (NUMBER(p,s), VARCHAR2(n), CHAR(n), DATE, CLOB, BLOB), the kinds of
// objects privileges are checked on, routine calls' arguments, and CREATE TABLE checked
// into what it defines. Translation stage; the execution stage fills these from the
// database file or the server.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/db/driver.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/syntax/syntax_tree.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 2
#error "a translation header included below the translation stage"
#endif

namespace oracle {

// A column of a catalogue table, from its declared Oracle type.
struct ColumnMeta {
    std::string name;
    std::string type;  // NUMBER, VARCHAR2, CHAR, DATE, CLOB, BLOB
    int precision = -1, scale = -1, size = 0;
    bool notNull = false;
    std::string defaultPseudo;  // "SYSDATE" / "USER" when the default is one of those
    std::string defaultSql;     // a constant default as the server holds it (PostgreSQL)
};

struct TableMeta {
    std::string owner, name;  // upper case as stored
    std::vector<ColumnMeta> columns;
    std::string SqliteName() const { return owner + "." + name; }
    const ColumnMeta* Find(const std::string& col) const {
        for (auto& c : columns)
            if (c.name == col) return &c;
        return nullptr;
    }
};

// The Oracle declared type in SQLite's column declaration ("NUMBER(9,2)").
std::string DeclaredType(const ColumnMeta& c);
// Parses a declaration written by DeclaredType back into the column.
void ParseDeclaredType(const std::string& decl, ColumnMeta& c);
// A CREATE TABLE checked: its columns (with NOT NULL from the primary key and the SQL of a
// constant default), its constraints (those written on columns too) and its SYSDATE/USER
// defaults. Raises ORA-00957, ORA-00904, ORA-02260 or ORA-00900 for a faulty definition.
struct TableDefinition {
    struct Column {
        ColumnMeta meta;
        bool notNull = false;
        std::string defaultSql;  // empty: no constant default
    };
    std::vector<Column> columns;
    std::vector<sql::ConstraintDef> constraints;
    std::vector<std::pair<std::string, std::string>> pseudoDefaults;  // column, SYSDATE/USER
};
TableDefinition DefineTable(const sql::Statement& st);
// The column a column definition declares (its type; no constraints or default).
ColumnMeta ColumnOf(const sql::ColumnDef& c);
// The SQL of the constant default of a column added by ALTER TABLE (empty for none);
// ORA-00900 for anything else than a constant.
std::string AddedColumnDefault(const sql::ColumnDef& c);
// Splits a table name written as one or two parts; one part names `schema`. ORA-00903
// for more parts.
std::pair<std::string, std::string> OwnerAndName(const sql::Name& n, const std::string& schema);
// Splits an index name written as "OWNER.NAME" or "NAME" (owned by `defaultOwner`).
std::pair<std::string, std::string> IndexOwnerAndName(const std::string& written,
                                                      const std::string& defaultOwner);
// Column metadata of a catalogue column as a result column.
db::ColumnInfo InfoOf(const TableMeta& t, const ColumnMeta& c, const std::string& resultName);

// Catalogue object kinds for privilege checks.
enum class ObjKind { Table, Sequence, Routine };

// The parameter (index in def.params) each of `count` written arguments goes to: the
// positional ones first, then those named in `names` (empty for a positional one). Raises
// PLS-00306 (ORA-06550 at `line`, or ORA-06553 without one) for an unknown name, too many
// arguments or a parameter given twice.
std::vector<size_t> ArgumentPositions(const RoutineDef& def, const std::string& full,
                                      const std::vector<std::string>& names, size_t count, int line,
                                      int col);
// Whether parameter `i` of a routine's server function is text (else numeric).
inline bool ServerParamIsText(const RoutineDef& def, size_t i) {
    return i < def.paramTypes.size() && (def.paramTypes[i] == db::DriverType::String ||
                                         def.paramTypes[i] == db::DriverType::Memo);
}

}  // namespace oracle
