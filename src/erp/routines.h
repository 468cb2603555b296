// The ERP's stored routines, registered with the Oracle-dialect engine.
//
//   KORVA.SET_NLS_PARAMETERS                  sets the session's language and formats
//                                             (Brazilian Portuguese, dd/mm/yyyy, ',' decimal)
//   KORVA.PKG_KORVA.SET_EMPRESA(EMPRESA)      sets the session's company
//   KORVA.PKG_KORVA.GET_EMPRESA               the session's company, null when never set
//   KORVA.PKG_KORVA.GET_NO_INSERT / GET_NO_UPDATE / GET_NO_DELETE
//                                             the session user's permission flags (1 = may
//                                             not), null when the user has no flags row
//   KORVA.PERMISSAO_EMPRESA(CODIGO_EMPRESA)   1 when the session user may work with the
//                                             company, else 0
//   KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS(P_ID_ALCADA_WF)
//       writes the workflow configuration of purchases of supplies for a rule set: one
//       active group (ID_TABELA_BASE 2, ORIGEM 'A'), one workflow per rule without value
//       bands and one per value band of a rule split into bands, and one item per
//       approver level holding a user name. It replaces what was generated before for
//       the rule set or for its company. Refuses an unknown rule set (ORA-20001) and a
//       value band without a positive amount, under any rule, split or not (ORA-20005,
//       the first of rules::GenerationRefusals, which the rule-set check reports too).
//   KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS(P_ID_ALCADA_WF, P_EMPRESA_DESTINO)
//       creates the destination company's rule set (not applied, with the source's
//       activity) with copies of every rule and value band, all marked as changed.
//       Refuses an unknown source (ORA-20001), a destination that is not a company
//       (ORA-20002), one that already has a rule set (ORA-20003) and one the session
//       user may not work with (ORA-20004).
//
// Every routine runs with its owner's rights; a failure undoes the calling statement.
#pragma once

#include <string>

namespace erp {

// Registers every routine above with the engine (idempotent; process-wide).
void RegisterRoutines();

// Package-state key under which SET_EMPRESA keeps the session's company.
inline constexpr const char* kEmpresaStateKey = "KORVA.PKG_KORVA.EMPRESA";
// Package-state keys set by SET_NLS_PARAMETERS.
inline constexpr const char* kNlsLanguageKey = "NLS_LANGUAGE";
inline constexpr const char* kNlsTerritoryKey = "NLS_TERRITORY";
inline constexpr const char* kNlsDateFormatKey = "NLS_DATE_FORMAT";
inline constexpr const char* kNlsNumericCharactersKey = "NLS_NUMERIC_CHARACTERS";

}  // namespace erp
