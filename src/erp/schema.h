// The ERP database: schemas, tables, indexes, sequences, the role KORVA_USER and its
// grants, written in the Oracle dialect and run on an administrative session.
//
// Layout:
//   KORVA       package routines (see routines.h) and the ERP's own per-user tables:
//               USUARIO_PERMISSAO (application users and their no-insert / no-update /
//               no-delete flags), USUARIO_EMPRESA (companies each user may work with).
//   KORVA_FIS   EMPRESA (companies).
//   KORVA_MAT   FAMILIA, GRUPO (material families and groups).
//   KORVA_RH    FUNCIONARIO (employees; USERNAME is the employee's database user).
//   KORVA_GER   OBJETO_CUSTO (cost objects); the approval-rule tables ALCADA_WF,
//               ALCADA_WF_GRUPO, ALCADA_WF_GRUPO_VALOR, ALCADA_WF_CUSTO,
//               ALCADA_WF_CUSTO_VALOR with their sequences SQ_*; the workflow tables
//               GRUPO_WORKFLOW, WORKFLOW, WORKFLOW_ITEM with theirs.
// The schemas are users without authentication: nobody logs on as them. Application
// users reach the tables only through the role KORVA_USER, which carries the object
// privileges and EXECUTE on the routines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/oracle/engine.h"

namespace erp {

// Next values of the sequences, by sequence name ("KORVA_GER.SQ_ALCADA_WF"); a sequence
// not named starts at 1.
using SequenceStarts = std::map<std::string, int64_t>;

// The schemas (users without authentication), upper case.
const std::vector<std::string>& SchemaNames();
// The sequences of the database, schema-qualified, upper case.
const std::vector<std::string>& SequenceNames();

// Creates the tables and their indexes in schemas that exist already.
void CreateTables(oracle::Session& admin);
// Creates the schemas, tables, indexes and the role KORVA_USER (identified by
// `rolePassword`); no sequences, no grants and no rows. Registers the ERP routines.
void CreateSchemaObjects(oracle::Session& admin, const std::string& rolePassword);
// Creates every sequence, each starting at its value in `starts` (default 1).
void CreateSequences(oracle::Session& admin, const SequenceStarts& starts = {});
// Grants the role KORVA_USER its object privileges and EXECUTE on the routines (after
// the sequences exist). Granting again is harmless.
void GrantRolePrivileges(oracle::Session& admin);

// A rule set holds one stock rule per family and group and one direct-application rule per
// cost object: the unique indexes KORVA_GER.UX_ALCADA_WF_GRUPO_PAR (ID_ALCADA_WF,
// CODIGO_FAMILIA, CODIGO_GRUPO) and KORVA_GER.UX_ALCADA_WF_CUSTO_OBJETO (ID_ALCADA_WF,
// CODIGO_OBJETO_CUSTO), made with the tables. A database made before them gets them from
// AddRuleKeys.
struct DuplicateRules {
    bool stock = true;
    int64_t ruleSet = 0, company = 0;
    int64_t code = 0;   // family, or cost object
    int64_t group = 0;  // stock only
    std::vector<int64_t> ruleIds;
};
// Every family and group, and every cost object, with more than one rule in one rule set,
// by rule set and code.
std::vector<DuplicateRules> FindDuplicateRules(oracle::Session& session);
// Creates the unique indexes above where missing. When the database holds duplicates it
// creates none and returns them: each must be resolved first (keep one rule of each,
// delete the others) and AddRuleKeys run again.
std::vector<DuplicateRules> AddRuleKeys(oracle::Session& admin);

// Creates a new database file with the full, empty schema (fails if the file exists).
// On failure no file is left behind.
void CreateEmptyDatabase(const std::string& path, const std::string& rolePassword);

// Removes a database file with its companion files: journals and the engine's sequence
// store (path + ".seq"). No error when they do not exist.
void RemoveDatabaseFiles(const std::string& path);

// Undoing a create that failed after oracle::CreateDatabase succeeded. Made before the
// create, it notes whether a PostgreSQL locator's database was there already; `Run`
// then removes only what the create made: a database file with its companion files; on a
// server the database when the create made it, else the engine's objects in it (what its
// database roles own) and those roles, so that the database is as it was.
class CreateUndo {
  public:
    explicit CreateUndo(std::string path);
    // Never raises: a failure to clean up is written on standard error.
    void Run() const noexcept;

  private:
    std::string path_;
    bool server_ = false;
    std::string previousOwner_;  // of a database that was on the server before the create
};

}  // namespace erp
