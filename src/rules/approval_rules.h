// A company's purchase approval rules as plain data, and the one place where a purchase is
// matched to the approvers who must approve it.
//
// A rule set holds stock rules (one per material family and group) and direct-application
// rules (one per cost object). A rule names up to four approvers by user name, or, with
// "Alçada Valor" set, is split into value bands, each with an upper amount and its own
// approvers. What a rule enforces is a list of stretches, each an amount range with its
// approvers:
//   - a rule that is not split, or is split but has no bands: one stretch, every amount,
//     the rule's own approvers;
//   - a rule split into bands: one stretch per band, ordered by amount (then band id),
//     each covering the amounts above the previous band's amount up to its own (the first
//     from zero, zero included). Amounts above the last band are covered by no stretch.
// The ERP's rule generation writes one workflow per stretch (`Stretches`), the route
// preview matches a purchase against the stretches of a rule set (`FindRoute`) or against
// the workflows the ERP holds (`MatchStretch` over stretches read back from them), so the
// three agree by construction. Amounts are compared in whole cents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rules {

using Cents = int64_t;

// Reais to whole cents, rounded to the nearest cent.
Cents ToCents(double reais);
// An amount as Brazilians write it: "12.500,00".
std::string Reais(Cents cents);

enum class Kind { Stock, Direct };

// Approver levels 1 to 4 (index 0 to 3); an empty string is a level without approver.
using Approvers = std::array<std::string, 4>;
// The number of levels that name an approver.
int ApproverCount(const Approvers& levels);

struct Band {
    int64_t id = 0;
    std::optional<double> amount;  // upper amount in reais; null when never typed
    Approvers levels;
};

struct Rule {
    Kind kind = Kind::Stock;
    int64_t id = 0;
    int64_t family = 0, group = 0;  // stock rules
    int64_t costObject = 0;         // direct-application rules
    std::string familyName, groupName, costObjectName;
    bool split = false;  // "Alçada Valor"
    Approvers levels;
    std::vector<Band> bands;
};

struct RuleSet {
    int64_t id = 0;
    int64_t company = 0;
    std::vector<Rule> rules;  // stock rules first, then direct-application rules
};

// What is being bought: a family and group for stock, or a cost object.
struct Purchase {
    Kind kind = Kind::Stock;
    int64_t family = 0, group = 0;
    int64_t costObject = 0;
};

// An amount range and the approvers in force within it: from < amount <= to, where a
// range starting at zero includes zero and a range without `to` has no upper limit.
struct Stretch {
    Cents from = 0;
    std::optional<Cents> to;
    int64_t bandId = 0;  // 0 for a rule's own approvers
    Approvers levels;
    int64_t ruleId = 0;  // the rule it comes from (0 when not known)
};

// True when no amount can fall into the stretch: a band whose amount repeats the band
// below it covers "above X up to X".
bool Empty(const Stretch& s);

// True when the stretch covers `amount`.
bool Covers(const Stretch& s, Cents amount);
// The first stretch (in order) that covers `amount`, or null.
const Stretch* MatchStretch(const std::vector<Stretch>& stretches, Cents amount);

// A band's amount is usable when present and greater than zero.
bool UsableAmount(const Band& band);

// A band that makes the ERP's rule generation refuse the whole rule set, with its rule.
struct Refusal {
    const Rule* rule = nullptr;
    const Band* band = nullptr;
};
// Every band the rule generation refuses, in the order of the rule set's rows: a band
// without a usable amount, whether or not its rule has "Alçada Valor" ticked (the
// generation and the rule-set check both read this list).
std::vector<Refusal> GenerationRefusals(const RuleSet& set);
// The rule's bands ordered as they take effect: by amount, then by id.
std::vector<const Band*> OrderedBands(const Rule& rule);
// What the rule enforces (see the header comment). Bands without a usable amount are left
// out; the rule generation refuses them before asking.
std::vector<Stretch> Stretches(const Rule& rule);

// True when the rule governs the purchase (same kind and key).
bool Governs(const Rule& rule, const Purchase& p);

enum class Outcome {
    Found,   // `stretch` holds the approvers
    NoRule,  // no rule for this family and group or cost object
    NoBand,  // a rule, but no band covers the amount
};

struct Route {
    Outcome outcome = Outcome::NoRule;
    Stretch stretch;          // when Found
    std::optional<Cents> to;  // for NoBand: the highest band's amount
};

// The route of a purchase of `amount` through the first rule of `set` that governs it.
Route FindRoute(const RuleSet& set, const Purchase& p, Cents amount);
// The route through stretches already gathered for one purchase (the workflows the ERP
// holds for it); no stretches at all means no rule.
Route RouteThrough(const std::vector<Stretch>& stretches, Cents amount);

// Every route of a purchase: one per rule of `set` that governs it, in the order of the
// rule set (none when no rule does). A rule set should hold one rule per purchase, but a
// database may hold more, and the ERP enforces the workflows of every one of them.
std::vector<Route> FindRoutes(const RuleSet& set, const Purchase& p, Cents amount);
// The same through stretches gathered for one purchase from the ERP's workflows: one
// route per rule they came from (by `ruleId`, in the order each rule first appears).
std::vector<Route> RoutesThrough(const std::vector<Stretch>& stretches, Cents amount);

// "Até R$ 5.000,00", "Acima de R$ 5.000,00 até R$ 10.000,00", "Qualquer valor".
std::string DescribeStretch(const Stretch& s);
// The row a rule or band is on, for people: "Estoque 10/2 (Família / Grupo)",
// "Aplicação direta 300 (Descrição)", plus " - faixa até R$ 5.000,00" for a band.
std::string DescribeRow(const Rule& rule, const Band* band = nullptr);

}  // namespace rules
