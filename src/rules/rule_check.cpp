/*
 * Checks a rule set and collects Portuguese messages about its rules, bands and approvers, plus
 * the pairs and cost objects without a rule. Check first counts the rules per key, then sends each
 * rule through Checker::Rule, which looks at duplicates, refused bands and the order of bands, and
 * calls Levels for each list of approvers in force. Findings go through Add into the one
 * CheckResult that Check returns. Along the way Check notes which keys have a rule, and the
 * coverage lists come from that at the end.
 */
#include "rules/rule_check.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace rules {
namespace {

// Levels are indexed from 0 in the code and shown from 1 in messages.
std::string Nivel(size_t index) {
    return std::to_string(index + 1);
}

// "1 e 3", "1, 2 e 4".
std::string ListaNiveis(const std::vector<size_t>& levels) {
    std::string s;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) s += i + 1 == levels.size() ? " e " : ", ";
        s += Nivel(levels[i]);
    }
    return s;
}

std::string Aprovadores(int n) {
    return std::to_string(n) + (n == 1 ? " aprovador" : " aprovadores");
}

// Holds references to the employees and the result, so both must outlive it; Check declares the
// result before the checker.
class Checker {
  public:
    Checker(const Employees& employees, CheckResult& out) : employees_(employees), out_(out) {}

    // `refused` covers the whole set and is matched by the rule's address, so the rule passed in
    // must be the very object in the set given to GenerationRefusals, not a copy. `sameKey` counts
    // this rule too, so 1 is the normal value; with three rules on one key, each of the three gets
    // the error.
    void Rule(const rules::Rule& rule, const std::vector<Refusal>& refused, int sameKey) {
        const std::vector<const Band*> ordered = OrderedBands(rule);
        if (sameKey > 1)
            Add(Severity::Error, rule, nullptr,
                std::string("Esta alçada tem ") + std::to_string(sameKey) + " regras para " +
                    (rule.kind == Kind::Stock ? "esta família e grupo" : "este objeto de custo") +
                    "; o ERP exige a aprovação de todas. Exclua as regras a mais, deixando uma "
                    "só.");
        // Applying stays possible and every amount goes to the rule's own approvers.
        if (rule.split && rule.bands.empty()) {
            Add(Severity::Warning, rule, nullptr,
                "\"Alçada Valor\" está marcada, mas a regra não tem nenhuma faixa de valor; "
                "os aprovadores da regra aprovam qualquer valor.");
        }
        // The rule's own levels are also checked when it is split but OrderedBands returns
        // nothing, even if the rule has bands.
        if (!rule.split || ordered.empty()) {
            Levels(rule, nullptr, rule.levels);
        }
        // Every band the rule generation refuses, also under a rule without "Alçada Valor".
        for (const Refusal& r : refused)
            if (r.rule == &rule)
                Add(Severity::Error, rule, r.band,
                    "A faixa não tem valor de alçada maior que zero; as regras não podem ser "
                    "aplicadas assim.");
        // Without the split the bands are not in force, so their approvers and order are not
        // checked.
        if (!rule.split) return;
        // Bands in the order they take effect: repeated amounts, then fewer approvers
        // than a lower band.
        const Band* mostBelow = nullptr;
        // Starting at -1 lets the first band become the reference even when it has no approvers.
        int mostCount = -1;
        for (size_t i = 0; i < ordered.size(); ++i) {
            const Band& b = *ordered[i];
            Levels(rule, &b, b.levels);
            // The amount is read without a test, which relies on OrderedBands returning just bands
            // that have one.
            const Cents amount = ToCents(*b.amount);
            // Comparing with the neighbour is enough because equal amounts stand side by side in
            // the ordered list. Of three equal bands, the second and third are reported.
            if (i > 0 && ToCents(*ordered[i - 1]->amount) == amount) {
                Add(Severity::Error, rule, &b,
                    "Outra faixa desta regra tem o mesmo valor (R$ " + Reais(amount) +
                        "); esta faixa nunca é usada.");
                // A band that is never used must not become the reference for the bands above it.
                continue;
            }
            const int count = ApproverCount(b.levels);
            if (mostBelow != nullptr && count < mostCount)
                Add(Severity::Warning, rule, &b,
                    "A faixa exige " + Aprovadores(count) + ", menos que a faixa até R$ " +
                        Reais(ToCents(*mostBelow->amount)) + " (" + std::to_string(mostCount) +
                        "); uma compra maior não deveria ter menos aprovações.");
            // The reference is the highest count so far, not the band just below. With counts 2,
            // 3, 1, 2 the third and fourth bands are both warned against the second. An equal
            // count keeps the lower band as reference.
            if (count > mostCount) {
                mostCount = count;
                mostBelow = &b;
            }
        }
    }

  private:
    void Add(Severity s, const rules::Rule& rule, const Band* band, std::string message) {
        out_.problems.push_back(Problem{s, rule.kind, rule.id, band ? band->id : 0,
                                        DescribeRow(rule, band), std::move(message)});
    }

    // Works on one list of approvers; `band` is null when the list is the rule's own.
    void Levels(const rules::Rule& rule, const Band* band, const Approvers& levels) {
        for (size_t i = 0; i < levels.size(); ++i) {
            const std::string& user = levels[i];
            if (user.empty()) {
                // Each gap is reported once, against the next filled level. With just level 3
                // filled, levels 1 and 2 each get an error naming level 3; a list with no approver
                // at all gets none here.
                for (size_t j = i + 1; j < levels.size(); ++j)
                    if (!levels[j].empty()) {
                        Add(Severity::Error, rule, band,
                            "O nível " + Nivel(i) + " está vazio, mas o nível " + Nivel(j) +
                                " tem aprovador.");
                        break;
                    }
                continue;
            }
            const auto e = employees_.find(user);
            if (e == employees_.end())
                Add(Severity::Error, rule, band,
                    "Nível " + Nivel(i) + ": o usuário " + user +
                        " não corresponde a nenhum funcionário.");
            else if (e->second.state != "A")
                Add(Severity::Error, rule, band,
                    "Nível " + Nivel(i) + ": o funcionário " + e->second.name + " (" + user +
                        ") não está ativo (situação '" + e->second.state + "').");
            // Collects this level and the later ones with the same user; an earlier match clears
            // `first`, so a repeated user is reported once. For ana, bia, ana the first pass gives
            // "1 e 3" and the third stays silent.
            std::vector<size_t> same{i};
            bool first = true;
            for (size_t j = 0; j < levels.size(); ++j) {
                if (j < i && levels[j] == user) first = false;
                if (j > i && levels[j] == user) same.push_back(j);
            }
            if (first && same.size() > 1)
                Add(Severity::Error, rule, band,
                    "O aprovador " + user + " aparece nos níveis " + ListaNiveis(same) + ".");
        }
    }

    const Employees& employees_;
    CheckResult& out_;
};

}  // namespace

int CheckResult::Errors() const {
    int n = 0;
    // The comparison adds 1 or 0.
    for (const Problem& p : problems) n += p.severity == Severity::Error;
    return n;
}

int CheckResult::Warnings() const {
    // Counts whatever is not an error, so a third severity would be taken for a warning.
    return static_cast<int>(problems.size()) - Errors();
}

const char* SeverityText(Severity s) {
    return s == Severity::Error ? "Erro" : "Aviso";
}

CheckResult Check(const RuleSet& set, const Employees& employees,
                  const std::vector<FamilyGroup>& allPairs,
                  const std::vector<CostObject>& allCostObjects) {
    CheckResult out;
    Checker checker(employees, out);
    const std::vector<Refusal> refused = GenerationRefusals(set);
    // How many rules each family and group, or cost object, has.
    std::map<std::tuple<bool, int64_t, int64_t>, int> rulesOf;
    // The leading flag keeps the kinds apart: family 10 with group 0 and cost object 10 would
    // otherwise share a key.
    auto key = [](const Rule& r) {
        return r.kind == Kind::Stock ? std::tuple<bool, int64_t, int64_t>{true, r.family, r.group}
                                     : std::tuple<bool, int64_t, int64_t>{false, r.costObject, 0};
    };
    // Counting needs a pass of its own, since the first of two duplicates must already be told
    // about the second.
    for (const Rule& rule : set.rules) ++rulesOf[key(rule)];
    std::set<std::pair<int64_t, int64_t>> pairs;
    std::set<int64_t> costObjects;
    for (const Rule& rule : set.rules) {
        checker.Rule(rule, refused, rulesOf[key(rule)]);
        if (rule.kind == Kind::Stock)
            pairs.insert({rule.family, rule.group});
        else
            costObjects.insert(rule.costObject);
    }
    // A pair counts as covered once a rule names it, whatever problems that rule has.
    for (const FamilyGroup& fg : allPairs)
        if (!pairs.count({fg.family, fg.group})) out.uncoveredPairs.push_back(fg);
    for (const CostObject& co : allCostObjects)
        if (!costObjects.count(co.code)) out.uncoveredCostObjects.push_back(co);
    return out;
}

}  // namespace rules
