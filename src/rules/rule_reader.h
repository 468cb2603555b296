// Reading rule sets, the employees they name, the ERP's family/group pairs and cost
// objects, and the workflow the ERP holds for a company, through any way of running a
// query: the module's connection, an engine session of `erpdb`, or a stored routine's
// context. Every value typed by someone is bound, never written into the text. Reads only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/variant.h"
#include "rules/approval_rules.h"
#include "rules/rule_check.h"

namespace rules {

using QueryRows = std::vector<std::vector<sys::Variant>>;
using QueryBinds = std::vector<std::pair<std::string, sys::Variant>>;
// Runs a SELECT with named binds (names without the colon) and returns its rows.
using RunQuery = std::function<QueryRows(const std::string& sql, const QueryBinds& binds)>;

// The rule set `id` with its rules and value bands (company 0 and no rules when the rule
// set does not exist). Family, group and cost-object names are read by outer joins, so a
// rule whose family, group or cost object was removed is kept with empty names.
RuleSet ReadRuleSet(const RunQuery& query, int64_t id);
// The id of the company's rule set (the lowest when there are several), if any.
std::optional<int64_t> RuleSetOfCompany(const RunQuery& query, int64_t company);

// Every user name the rule set names at any level of a rule or band.
std::set<std::string> UserNames(const RuleSet& set);
// The employees whose user names are among `users` (others are simply absent).
Employees ReadEmployees(const RunQuery& query, const std::set<std::string>& users);
// Every family/group pair, by family and group; every cost object, by code.
std::vector<FamilyGroup> ReadFamilyGroups(const RunQuery& query);
std::vector<CostObject> ReadCostObjects(const RunQuery& query);

// The workflow that the ERP enforces today for a company: what the last application
// generated (its active workflow group of purchases of supplies with origin 'A').
struct AppliedWorkflow {
    bool applied = false;  // the company has such a group
    int64_t ruleSetId = 0;
};
AppliedWorkflow ReadAppliedWorkflow(const RunQuery& query, int64_t company);
// The stretches of the workflows of that group for one purchase, in the order they were
// written, each with the rule it was generated from (none when the purchase has no
// workflow or the company none at all).
std::vector<Stretch> ReadAppliedStretches(const RunQuery& query, int64_t company,
                                          const Purchase& p);

}  // namespace rules
