// The editor's guard against a second rule for one purchase: a rule set holds at most one
// stock rule per material family and group and one direct-application rule per cost
// object. The ERP enforces every workflow it is given, so two rules for one pair would
// make two workflows apply to the same purchase.
#pragma once

#include <string>

#include "platform/db/query.h"

namespace approval {

// Called inside the transaction that writes the pending rows of `regras` (the editor's
// stock or direct-application rule query; for any other query it does nothing), before
// they are written. For each new rule, and each rule whose family and group or cost object
// changed, it looks for another rule of the same rule set for the same pair and raises
// sys::Exception with a Portuguese message naming the pair when there is one (also when two
// pending rows name the same pair). First it writes the rule set's own row without
// changing it, which holds that row until the transaction ends: two workstations adding
// the same pair at once are taken one after the other, and the second finds the rule the
// first wrote.
void RecusaRegraDuplicada(db::TQuery& regras);

// The message for a pair that already has a rule: stock (`estoque`) names family
// `codigo1` and group `codigo2` with their names; direct application names cost object
// `codigo1` with its description.
std::string MensagemRegraDuplicada(bool estoque, int64_t codigo1, const std::string& nome1,
                                   int64_t codigo2, const std::string& nome2);

}  // namespace approval
