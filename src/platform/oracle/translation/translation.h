// The translation stage's contract: what the translator reads of a session (CatalogView:
// the catalogue, privileges, routines and the backend's SqlDialect) and what it makes of a
// statement (Translation: the emitted SQL, where each parameter slot's value comes from,
// the result columns). The execution stage implements CatalogView and runs Translations;
// nothing here knows how.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/oracle/translation/catalogue.h"
#include "platform/oracle/translation/sql_dialect.h"
#include "platform/oracle/values/values.h"

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 2
#error "a translation header included below the translation stage"
#endif

namespace oracle {

// Where the value of a SQLite parameter slot comes from at execution.
struct Slot {
    enum Kind { Param, Sysdate, User, PlVar } kind = Param;
    int param = -1;   // index into Translation::paramNames
    std::string var;  // PL/SQL variable ("R_GRUPO.ID_ALCADA_WF_GRUPO", "V")
};


// A statement translated for the session's backend, cached per session by its text.
struct Translation {
    sql::StatementP ast;
    std::string emittedSql;                  // queries and DML, in the session's dialect
    std::vector<std::string> paramNames;     // as written, in order of first appearance
    std::vector<Slot> slots;                 // slot i is the dialect's parameter i+1
    std::vector<db::ColumnInfo> columns;     // result columns of a query
    uint64_t generation = 0;                 // catalogue/role generation it was made under
};

// Names of PL/SQL variables visible to a statement inside a block.
struct PlScope {
    std::set<std::string> scalars;                            // declared variables
    std::map<std::string, std::vector<std::string>> records;  // loop records and fields
    bool Has(const std::string& v) const { return scalars.count(v) != 0; }
};

// What the translator reads of the session it translates for. The session resolves names
// against its catalogue and raises Oracle's errors for missing objects and privileges.
class CatalogView {
  public:
    virtual ~CatalogView() = default;
    // How the session's backend writes names, parameters and its few own forms.
    virtual const SqlDialect& Dialect() const = 0;
    // An administrative session: every privilege, the data dictionary views.
    virtual bool Admin() const = 0;
    // The owner of names written without one (the definer's schema inside a routine).
    virtual const std::string& CurrentSchema() const = 0;
    // The table `owner`.`name` (catalogue names), or null when there is none.
    virtual const TableMeta* FindTable(const std::string& owner, const std::string& name) = 0;
    virtual bool SequenceExists(const std::string& owner, const std::string& name) = 0;
    // Throws the Oracle error for a missing object or privilege unless allowed.
    virtual void CheckPrivilege(ObjKind kind, const std::string& owner, const std::string& object,
                                const std::string& priv, const std::string& displayName, int line,
                                int col) = 0;
    // The registered routine a written name resolves to (its full name in `fullName`), or
    // null.
    virtual const RoutineDef* ResolveRoutine(const sql::Name& n, std::string* fullName) = 0;
    // The SQL of a column's declared default (NULL when it has none), unchecked.
    virtual std::string ColumnDefaultSql(const TableMeta& t, const ColumnMeta& c) = 0;
    // Whether routines marked onServer run as the server's functions (a server backend).
    virtual bool RoutinesOnServer() const = 0;
};

// Translates a parsed statement (query or DML) into the SQL of the session's dialect,
// resolving names against the catalogue and checking the session's privileges (unless
// `definerRights`).
void TranslateStatement(CatalogView& s, const sql::Statement& st, Translation& out,
                        const PlScope* pl, bool definerRights);

// The binds of a text, in order of first appearance (case-insensitive unique).
std::vector<std::string> BindNamesOf(const std::string& sql);

}  // namespace oracle
