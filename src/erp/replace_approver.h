// `erpdb replace-approver`: replaces one approver by another in a company's rule sets or in
// those of every company the user may work with, as the list window's "Substituir
// aprovador..." does (src/rules/approver_replacement.h), on a session of the user.
//
// The preview goes to `out` as CSV (one line per cell, the authority matrix's conventions),
// then, unless it is a dry run, the selected cells are written in one transaction; a
// summary goes to `err`. Cells with a warning are left unchanged: a duplicate in its row
// unless `includeDuplicates`, a rule set the user may not change always.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/oracle/engine.h"

namespace erp {

struct ReplaceApproverOptions {
    std::string from, to;  // user names (taken in upper case)
    int64_t company = 0;   // 0: every company the user may work with
    bool dryRun = false;
    bool includeDuplicates = false;
};

// Exit status: 0 when every cell found was (or, in a dry run, would be) replaced, also when
// none was found; 2 when cells with a warning were left unchanged; 1 when the request was
// refused or the replacement failed and was rolled back (the reason on `err`).
int ReplaceApprover(oracle::Session& session, const ReplaceApproverOptions& options,
                    std::ostream& out, std::ostream& err);

}  // namespace erp
