// The rule-set check: every mistake in a rule set that would make the ERP's workflow differ
// from what its administrator meant, with the row it is on and a plain Portuguese
// sentence, and the coverage of the rule set (family/group pairs and cost objects that no
// rule governs).
//
// The approvers checked are those in force: a rule's own levels when it is not split into
// value bands (or is split but has none), else the levels of each band. Pure computation
// over data already read; see rule_reader.h for reading it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rules/approval_rules.h"

namespace rules {

struct Employee {
    std::string name;
    std::string state;  // situacao: 'A' active
};
// Employees by user name.
using Employees = std::map<std::string, Employee>;

enum class Severity { Error, Warning };

struct Problem {
    Severity severity = Severity::Error;
    Kind kind = Kind::Stock;
    int64_t ruleId = 0;
    int64_t bandId = 0;  // 0 when the problem is on the rule's own row
    std::string row;     // DescribeRow of the rule or band
    std::string message;
};

struct FamilyGroup {
    int64_t family = 0, group = 0;
    std::string familyName, groupName;
};
struct CostObject {
    int64_t code = 0;
    std::string name;
};

struct CheckResult {
    std::vector<Problem> problems;  // in the order of the rule set's rows
    // What no rule governs, in the order given.
    std::vector<FamilyGroup> uncoveredPairs;
    std::vector<CostObject> uncoveredCostObjects;
    int Errors() const;
    int Warnings() const;
};

// Checks `set` against the employees named by it (missing names are unknown users) and
// against every family/group pair and cost object of the ERP.
CheckResult Check(const RuleSet& set, const Employees& employees,
                  const std::vector<FamilyGroup>& allPairs,
                  const std::vector<CostObject>& allCostObjects);

// "Erro" / "Aviso".
const char* SeverityText(Severity s);

}  // namespace rules
