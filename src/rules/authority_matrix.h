// The authority matrix of a rule set as CSV for spreadsheets set up for Brazil: UTF-8
// (with a byte-order mark, so spreadsheets do not take it for another character set),
// ';' between fields, ',' as decimal separator, lines ending in CR LF, a header line.
// One line per rule or value band in force and approver level; a rule or band without any
// approver still gets one line, with the level columns empty. A band whose amount repeats
// the band below it covers no amount and is left out.
//
// A field is quoted when it holds ';', '"', CR or LF (quotes doubled). A text that a
// spreadsheet would run as a formula (starting with '=', '+', '-', '@', tab or CR) gets a
// leading apostrophe, so it is shown as text.
#pragma once

#include <string>

#include "rules/approval_rules.h"
#include "rules/rule_check.h"

namespace rules {

// One field, quoted and guarded as described above.
std::string CsvField(const std::string& value);

// The matrix of `set`; `companyName` fills the company column, `employees` the approvers'
// names (a user name without an employee leaves the name empty).
std::string AuthorityMatrixCsv(const RuleSet& set, const std::string& companyName,
                               const Employees& employees);

}  // namespace rules
