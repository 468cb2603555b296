// Replacing one approver by another at every approver level where the first one stands, in
// one rule set, in every rule set of one company, or in every rule set of the companies the
// user may work with: first a preview of every cell that would change, then, in one
// transaction, the change itself.
//
// A cell is one approver level (1 to 4) of one stock or direct-application rule, or of one
// of its value bands, that names the approver being replaced. The preview lists every such
// cell with what the level holds before and after; cells that would need a second look
// carry a warning and are not selected:
//   - Duplicate: the new approver already stands at another level of the same row, which
//     would then name the same person twice; the user may still select it.
//   - NoPermission: the user may not change the rule set (the user may not update records,
//     KORVA.USUARIO_PERMISSAO, or may not work with its company, KORVA.USUARIO_EMPRESA);
//     such a cell is never applied, whatever its selection.
// Applying writes the selected cells as the rule-set editor writes a row (the level, the
// change mark `alterado` 1 and the row's stamp: the session's user and the server's time in
// `usuario_criacao` and `data_criacao`) and marks each touched rule set as having pending
// changes (situacao 2, with its change stamp). Nothing reaches the ERP's workflow until the
// rule set is applied, as after any change in the editor. Any failure (a cell changed by
// someone else since the preview, a right lost meanwhile, a database error) rolls the whole
// replacement back.
//
// The list window's "Substituir aprovador..." window and `erpdb replace-approver` both run
// on these functions, so the command line's dry run shows what the window previews.
// Every value that a person typed is bound, never written into a statement's text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rules/approval_rules.h"
#include "rules/rule_check.h"
#include "rules/rule_reader.h"

namespace rules {

// What the replacement needs of a database session: reading, writing (returns the rows
// affected) and one transaction of its own.
struct ReplacementDatabase {
    RunQuery query;
    std::function<int64_t(const std::string& sql, const QueryBinds& binds)> execute;
    std::function<void()> begin, commit, rollback;
};

enum class ReplacementScope {
    RuleSet,       // the rule set `ruleSet`
    Company,       // every rule set of `company`
    AllCompanies,  // every rule set of the companies the user may work with
};

struct ReplacementRequest {
    std::string from;  // user name of the approver being replaced
    std::string to;    // user name of the new approver
    ReplacementScope scope = ReplacementScope::RuleSet;
    int64_t ruleSet = 0;
    int64_t company = 0;
};

enum class CellWarning { None, Duplicate, NoPermission };

struct ReplacementCell {
    int64_t company = 0;
    std::string companyName;
    int64_t ruleSet = 0;
    Kind kind = Kind::Stock;
    int64_t ruleId = 0;
    int64_t bandId = 0;  // 0: the rule's own levels
    std::optional<double> bandAmount;
    int64_t family = 0, group = 0;  // stock rules
    int64_t costObject = 0;         // direct-application rules
    std::string familyName, groupName, costObjectName;
    int level = 0;  // 1 to 4
    CellWarning warning = CellWarning::None;
    int otherLevel = 0;      // Duplicate: the level where the new approver already stands
    std::string noRightWhy;  // NoPermission: why, in words
    bool selected = false;   // true for cells without warning
};

struct ReplacementPreview {
    ReplacementRequest request;
    Employee fromEmployee, toEmployee;   // name empty when the user name has no employee
    std::vector<ReplacementCell> cells;  // by company, rule set, tab, row, band, level
    // Cells that applying would write: selected and not NoPermission.
    size_t ToApply() const;
    // Rule sets with at least one cell to write.
    std::set<int64_t> RuleSetsToApply() const;
};

// Refusals of a request, as the user reads them: raised as sys::Exception by Preview.
inline constexpr const char* kMsgEscolhaAtual = "Escolha o aprovador a substituir.";
inline constexpr const char* kMsgEscolhaNovo = "Escolha o novo aprovador.";
inline constexpr const char* kMsgMesmoAprovador =
    "O novo aprovador é o mesmo que o aprovador a substituir.";

// Every cell of the request's scope that names `from`. Raises sys::Exception when the
// request cannot be previewed: an approver missing, the same approver twice, a new approver
// that is not an active employee with a user name, a rule set that does not exist, a
// company the user may not work with (Company scope).
ReplacementPreview PreviewReplacement(const RunQuery& query, const ReplacementRequest& request);

// What was written.
struct ReplacementResult {
    size_t cells = 0;             // approver levels changed
    size_t rows = 0;              // rules and value bands changed
    std::set<int64_t> ruleSets;   // rule sets marked as having pending changes
    std::set<int64_t> companies;  // their companies
};

// Writes the cells of `preview` to apply, in one transaction opened and ended here (the
// database must have none open). Before writing it checks again the user's rights and the
// new approver; each cell is written only when it still names `from`. Any failure rolls
// everything back and raises sys::Exception saying that nothing was changed, and why.
ReplacementResult ApplyReplacement(const ReplacementDatabase& db,
                                   const ReplacementPreview& preview);

// ---- texts, shared by the window and the command line

// "Nome (USUARIO)", or "USUARIO (usuário sem funcionário)".
std::string ApproverText(const std::string& user, const Employee& employee);
// "Estoque" or "Aplicação Direta".
std::string CellTab(const ReplacementCell& cell);
// "10/2 - Família / Grupo" or "300 - Descrição".
std::string CellRow(const ReplacementCell& cell);
// "Qualquer valor" for a rule's own levels, else "Até R$ 5.000,00" (a band without an
// amount: "Faixa sem valor").
std::string CellBand(const ReplacementCell& cell);
// The warning in words, empty when there is none.
std::string CellWarningText(const ReplacementCell& cell);
// What happens to the cell: "Substituir" or "Ignorar".
std::string CellAction(const ReplacementCell& cell);
// The preview as CSV with the authority matrix's conventions (see authority_matrix.h):
// one line per cell.
std::string ReplacementCsv(const ReplacementPreview& preview);
// "Aprovador substituído em 12 níveis de 9 regras em 2 alçadas (empresas 1 e 2)." and the
// reminder that each rule set must be applied.
std::string DescribeResult(const ReplacementResult& result);

}  // namespace rules
