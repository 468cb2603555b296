// How the translator writes the SQL of one backend: the names of tables and columns, the
// form of parameters, and the few forms the backends read differently (typed function
// calls, LIKE escapes, NULL-safe equality, ROWNUM limits, long aliases, sequences). The
// engine's `ora_*` functions keep their names and arguments on every backend.
//
// Backends (each implements its dialect in its own folder: sqlite/sqlite_dialect.cpp,
// postgres/pg_dialect.cpp):
// - SQLite: every schema lives in one file, so table KORVA_GER.ALCADA_WF is the SQLite
//   table "KORVA_GER.ALCADA_WF"; columns keep their Oracle names; parameters are `?N`.
// - PostgreSQL: each Oracle owner is a schema of its own. A name in upper case (what
//   Oracle makes of an unquoted name) is written in lower case (what PostgreSQL makes of
//   one), so the tables read naturally from any PostgreSQL client; a name with a lower
//   case letter keeps its exact case. So Oracle's ALCADA_WF and "alcada_wf" are one name
//   on PostgreSQL: the second one created is refused as a name already used.
//   Parameters are `$N`.
// Every name is quoted, so no name is read as a keyword.
#pragma once

#include <string>
#include <vector>

#if defined(ORACLE_STAGE) && ORACLE_STAGE < 2
#error "a translation header included below the translation stage"
#endif

namespace oracle {

class SqlDialect {
  public:
    virtual ~SqlDialect() = default;
    // The table `owner`.`table` (catalogue names, as stored) in a FROM clause or as the
    // target of DML.
    virtual std::string TableSql(const std::string& owner, const std::string& table) const = 0;
    // A column of a stored table (catalogue name, as stored).
    virtual std::string ColumnSql(const std::string& column) const = 0;
    // The function a routine marked onServer runs as on a server backend: routine `name`
    // ("PKG.MEMBER" or "PROC") of `owner` (catalogue names).
    virtual std::string RoutineSql(const std::string& owner, const std::string& name) const = 0;
    // Parameter slot `n` (1-based).
    virtual std::string Placeholder(int n) const = 0;
    // Whether functions are chosen by the types of their arguments, with no implicit
    // conversion of a number to text (PostgreSQL): a number passed where the engine's
    // functions take text is then converted in the SQL, by the engine's own rule
    // (ora_text). SQLite's functions take any value and convert it themselves.
    virtual bool TypedCalls() const = 0;
    // Parameter slot `n` holding a date (SYSDATE), typed as one where calls are typed.
    virtual std::string DatePlaceholder(int n) const = 0;
    // The operator that compares two values with NULL equal to NULL (DECODE).
    virtual std::string NullSafeEquals() const = 0;
    // The function that computes what SQLite's built-in `name` computes for the engine
    // (max and min of several values, char, pow, sqrt, instr), under this backend's name.
    virtual std::string Builtin(const std::string& name) const = 0;
    // What follows `a LIKE b` when the statement gives no escape character: none is used.
    virtual std::string LikeWithoutEscape() const = 0;
    // `a LIKE pattern ESCAPE esc` with Oracle's rules for the escape character.
    virtual std::string LikeWithEscape(const std::string& pattern,
                                       const std::string& esc) const = 0;
    // The next value of sequence `owner`.`name` (`next`), or its current value in the
    // session (ORA-08002 before the first next value).
    virtual std::string SequenceValueSql(const std::string& owner, const std::string& name,
                                         bool next) const = 0;
    // The alias of a result column or of a column of a derived table, `name` being the
    // engine's name for it (the Oracle expression text or "ALIAS.COLUMN"): the same name
    // gives the same alias, different names different ones.
    virtual std::string ColumnAlias(const std::string& name) const = 0;
    // Whether a derived table (a subquery in FROM) must be given a name.
    virtual bool DerivedTablesNeedAlias() const = 0;
    // What joins the inner tables of a FROM list whose outer-joined tables follow as LEFT
    // JOINs with conditions that may read any table before them.
    virtual std::string InnerJoinSeparator() const = 0;
    // The row limit of a query block's ROWNUM conditions: operators and the SQL of their
    // bounds, at the same places.
    virtual std::string RownumLimitSql(const std::vector<std::string>& ops,
                                       const std::vector<std::string>& bounds) const = 0;
    // The query of the data dictionary view `view` (DBA_USERS, DBA_ROLES, DBA_ROLE_PRIVS,
    // DBA_SYS_PRIVS, DBA_TAB_PRIVS, DBA_SEQUENCES, DBA_TABLES) over what this backend keeps
    // of users, grants and objects, its columns named as the translator lists them; the
    // same rows on every backend for the same statements run before.
    virtual std::string DictionaryViewSql(const std::string& view) const = 0;
};

// `id` in double quotes, inner double quotes doubled.
std::string QuoteIdentifier(const std::string& id);

}  // namespace oracle
