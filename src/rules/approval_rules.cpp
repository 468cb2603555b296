/*
 * Turns approval rules into amount ranges in whole cents and finds the range, and so the
 * approvers, for a purchase. Stretches builds the ranges from the usable bands in sorted order,
 * RouteThrough looks an amount up in them, and FindRoute and FindRoutes do both for rules that
 * Governs accepts. RoutesThrough instead takes ranges gathered beforehand and separates them by
 * rule. The functions share no state.
 */
#include "rules/approval_rules.h"

#include <algorithm>
#include <cmath>

namespace rules {

// 0.29 * 100.0 comes out just below 29, so a plain cast would give 28 cents; llround gives 29.
Cents ToCents(double reais) {
    return static_cast<Cents>(std::llround(reais * 100.0));
}

std::string Reais(Cents cents) {
    const Cents a = cents < 0 ? -cents : cents;
    std::string whole = std::to_string(a / 100);
    // Steps left three digits at a time, and i > 0 keeps a point off the front: 1250000 cents
    // gives "12500", a point at index 2, then "12.500,00".
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ".");
    const Cents c = a % 100;
    return (cents < 0 ? "-" : "") + whole + "," + (c < 10 ? "0" : "") + std::to_string(c);
}

int ApproverCount(const Approvers& levels) {
    return static_cast<int>(std::count_if(levels.begin(), levels.end(),
                                          [](const std::string& u) { return !u.empty(); }));
}

bool Covers(const Stretch& s, Cents amount) {
    // Neighbouring stretches share a limit, which belongs to the lower one: 500000 falls in 0 to
    // 500000, not in 500000 to 1000000.
    const bool above = amount > s.from || (s.from == 0 && amount == 0);
    return above && (!s.to || amount <= *s.to);
}

bool Empty(const Stretch& s) {
    return s.to && *s.to <= s.from && !(s.from == 0 && *s.to == 0);
}

const Stretch* MatchStretch(const std::vector<Stretch>& stretches, Cents amount) {
    for (const Stretch& s : stretches)
        if (Covers(s, amount)) return &s;
    return nullptr;
}

bool UsableAmount(const Band& band) {
    // 0.004 is above zero but rounds to 0 cents, hence the last test; the first keeps the
    // dereference off an empty optional.
    return band.amount && *band.amount > 0 && ToCents(*band.amount) > 0;
}

std::vector<Refusal> GenerationRefusals(const RuleSet& set) {
    std::vector<Refusal> out;
    for (const Rule& rule : set.rules)
        for (const Band& band : rule.bands)
            if (!UsableAmount(band)) out.push_back(Refusal{&rule, &band});
    return out;
}

std::vector<const Band*> OrderedBands(const Rule& rule) {
    std::vector<const Band*> out;
    for (const Band& b : rule.bands)
        if (UsableAmount(b)) out.push_back(&b);
    std::stable_sort(out.begin(), out.end(), [](const Band* a, const Band* b) {
        // Compares cents, so two amounts that round to the same cent tie and the id decides.
        const Cents ca = ToCents(*a->amount), cb = ToCents(*b->amount);
        return ca != cb ? ca < cb : a->id < b->id;
    });
    return out;
}

std::vector<Stretch> Stretches(const Rule& rule) {
    const std::vector<const Band*> bands = OrderedBands(rule);
    // A split rule whose bands are all unusable also ends here, with its own approvers for every
    // amount.
    if (!rule.split || bands.empty()) return {Stretch{0, std::nullopt, 0, rule.levels, rule.id}};
    std::vector<Stretch> out;
    Cents from = 0;
    for (const Band* b : bands) {
        const Cents to = ToCents(*b->amount);
        out.push_back(Stretch{from, to, b->id, b->levels, rule.id});
        // Bands of 5.000,00 and 10.000,00 give 0 to 500000 and 500000 to 1000000; a repeated
        // amount gives a stretch that Empty reports.
        from = to;
    }
    return out;
}

bool Governs(const Rule& rule, const Purchase& p) {
    if (rule.kind != p.kind) return false;
    return p.kind == Kind::Stock ? rule.family == p.family && rule.group == p.group
                                 : rule.costObject == p.costObject;
}

Route RouteThrough(const std::vector<Stretch>& stretches, Cents amount) {
    Route r;
    if (stretches.empty()) return r;
    if (const Stretch* s = MatchStretch(stretches, amount)) {
        r.outcome = Outcome::Found;
        r.stretch = *s;
        return r;
    }
    r.outcome = Outcome::NoBand;
    // Takes the maximum, so the stretches need not come ordered.
    for (const Stretch& s : stretches)
        if (s.to && (!r.to || *s.to > *r.to)) r.to = s.to;
    return r;
}

Route FindRoute(const RuleSet& set, const Purchase& p, Cents amount) {
    // The first governing rule decides, even when its bands do not cover the amount; later rules
    // are not tried.
    for (const Rule& rule : set.rules)
        if (Governs(rule, p)) return RouteThrough(Stretches(rule), amount);
    return {};
}

std::vector<Route> FindRoutes(const RuleSet& set, const Purchase& p, Cents amount) {
    std::vector<Route> out;
    for (const Rule& rule : set.rules)
        if (Governs(rule, p)) out.push_back(RouteThrough(Stretches(rule), amount));
    return out;
}

std::vector<Route> RoutesThrough(const std::vector<Stretch>& stretches, Cents amount) {
    std::vector<int64_t> order;
    for (const Stretch& s : stretches)
        if (std::find(order.begin(), order.end(), s.ruleId) == order.end())
            order.push_back(s.ruleId);
    std::vector<Route> out;
    // Each rule is routed alone, so a match in one cannot hide another's; stretches with ruleId 0
    // form one group.
    for (const int64_t rule : order) {
        std::vector<Stretch> own;
        for (const Stretch& s : stretches)
            if (s.ruleId == rule) own.push_back(s);
        out.push_back(RouteThrough(own, amount));
    }
    return out;
}

std::string DescribeStretch(const Stretch& s) {
    if (!s.to) return s.from == 0 ? "Qualquer valor" : "Acima de R$ " + Reais(s.from);
    if (s.from == 0) return "Até R$ " + Reais(*s.to);
    return "Acima de R$ " + Reais(s.from) + " até R$ " + Reais(*s.to);
}

std::string DescribeRow(const Rule& rule, const Band* band) {
    std::string row;
    if (rule.kind == Kind::Stock) {
        row = "Estoque " + std::to_string(rule.family) + "/" + std::to_string(rule.group);
        if (!rule.familyName.empty() || !rule.groupName.empty())
            row += " (" + rule.familyName + " / " + rule.groupName + ")";
    } else {
        row = "Aplicação direta " + std::to_string(rule.costObject);
        if (!rule.costObjectName.empty()) row += " (" + rule.costObjectName + ")";
    }
    if (band != nullptr)
        row += band->amount ? " - faixa até R$ " + Reais(ToCents(*band->amount))
                            : " - faixa sem valor";
    return row;
}

}  // namespace rules
