// Matching a purchase to its approvers, the rule-set check and the authority matrix, on
// rule sets built in memory.
#include "rules/approval_rules.h"

#include <gtest/gtest.h>

#include "rules/authority_matrix.h"
#include "rules/rule_check.h"

namespace {

using rules::Band;
using rules::Kind;
using rules::Rule;
using rules::RuleSet;

// Builds rule sets in memory and checks which approvers a purchase amount leads to, what the rule
// check reports and in what order, and how the authority matrix comes out as CSV. Stock, Direct
// and MakeBand make the rows, and Sample joins them into a set that route, check and CSV tests
// share. It is returned by value, so a test can change its copy freely. Bands hold reais while
// routes take cents, so a band of 1000.0 ends at amount 100000.
Rule Stock(int64_t id, int64_t family, int64_t group, rules::Approvers levels) {
    Rule r;
    r.kind = Kind::Stock;
    r.id = id;
    r.family = family;
    r.group = group;
    r.familyName = "Embalagens";
    r.groupName = "Paletes";
    r.levels = std::move(levels);
    return r;
}

Rule Direct(int64_t id, int64_t costObject, rules::Approvers levels) {
    Rule r;
    r.kind = Kind::Direct;
    r.id = id;
    r.costObject = costObject;
    r.costObjectName = "Manutenção predial";
    r.levels = std::move(levels);
    return r;
}

// The amount is in reais and may be missing: nullopt makes a band that never comes into force,
// which is not the same input as 0.0.
Band MakeBand(int64_t id, std::optional<double> amount, rules::Approvers levels) {
    return Band{id, amount, std::move(levels)};
}

// A stock rule split into bands given out of order, one of them repeating an amount and
// one without amount; a direct-application rule not split, with bands left over.
RuleSet Sample() {
    RuleSet set;
    set.id = 7;
    set.company = 3;
    // Names an approver that must not surface while bands are in force; a test below empties the
    // bands and then expects it.
    Rule banded = Stock(1, 20, 3, {"IGNORED", "", "", ""});
    banded.split = true;
    // By amount the order is 11, 12, 14. Band 12 takes everything above 1000.00 up to 5000.00, so
    // band 14 with the same limit is left with an empty stretch.
    banded.bands = {MakeBand(12, 5000.0, {"ANA", "JOAO", "", ""}),
                    MakeBand(11, 1000.0, {"ANA", "", "", ""}),
                    MakeBand(14, 5000.0, {"MARIA", "", "", ""}),
                    MakeBand(15, std::nullopt, {"PAULO", "", "", ""})};
    set.rules.push_back(banded);
    Rule flat = Direct(2, 1005, {"CARLOS", "", "", ""});
    // This rule is not split, so the leftover limit of 10.00 must not stop a purchase of 999999.99
    // from reaching CARLOS.
    flat.bands = {MakeBand(21, 10.0, {"X", "", "", ""})};
    set.rules.push_back(flat);
    return set;
}

struct RouteCase {
    const char* id;
    rules::Purchase purchase;
    rules::Cents amount;
    rules::Outcome outcome;
    // Compared, like the approver, when the outcome is Found; the other cases hold 0 and an empty
    // name as fillers.
    int64_t band;
    const char* firstApprover;
};

class RouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTable, MatchesTheStretchThatCoversTheAmount) {
    const RouteCase& c = GetParam();
    const rules::Route r = rules::FindRoute(Sample(), c.purchase, c.amount);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome != rules::Outcome::Found) return;
    EXPECT_EQ(r.stretch.bandId, c.band);
    EXPECT_EQ(r.stretch.levels[0], c.firstApprover);
}

const rules::Purchase kBanded{Kind::Stock, 20, 3, 0};
const rules::Purchase kFlat{Kind::Direct, 0, 0, 1005};

// Upper limits are inclusive, so 100000 cents stays in band 11 and 100001 moves to band 12. NoBand
// means that a rule governs the purchase but its bands end below the amount, while NoRule means
// that none governs it. The last case uses 20, a family code in Sample, as a cost object: the
// kinds must not be mixed.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTable,
    ::testing::Values(
        RouteCase{"zero", kBanded, 0, rules::Outcome::Found, 11, "ANA"},
        RouteCase{"first_limit", kBanded, 100000, rules::Outcome::Found, 11, "ANA"},
        RouteCase{"one_cent_above_first", kBanded, 100001, rules::Outcome::Found, 12, "ANA"},
        RouteCase{"second_limit", kBanded, 500000, rules::Outcome::Found, 12, "ANA"},
        RouteCase{"above_every_band", kBanded, 500001, rules::Outcome::NoBand, 0, ""},
        RouteCase{"unsplit_ignores_bands", kFlat, 99999999, rules::Outcome::Found, 0, "CARLOS"},
        RouteCase{"other_group", {Kind::Stock, 20, 4, 0}, 100, rules::Outcome::NoRule, 0, ""},
        RouteCase{"cost_object_is_not_a_family",
                  {Kind::Direct, 0, 0, 20},
                  100,
                  rules::Outcome::NoRule,
                  0,
                  ""}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(Route, AboveEveryBandNamesTheHighestBandAndSplitWithoutBandsUsesTheRule) {
    RuleSet set = Sample();
    // When no band reaches the amount, the route still carries the highest limit, 5000.00, as its
    // upper end.
    EXPECT_EQ(rules::FindRoute(set, kBanded, 999999999).to, 500000);
    set.rules[0].bands.clear();
    const rules::Route r = rules::FindRoute(set, kBanded, 999999999);
    ASSERT_EQ(r.outcome, rules::Outcome::Found);
    EXPECT_EQ(r.stretch.levels[0], "IGNORED");
    EXPECT_FALSE(r.stretch.to);
}

TEST(Route, EveryRuleForOnePurchaseHasItsRouteAsTheWorkflowsHave) {
    // A second rule for the banded pair, as a database without the unique key may hold.
    RuleSet set = Sample();
    // Not split, so this rule answers for any amount, including 500001, where the banded rule has
    // no band.
    set.rules.push_back(Stock(9, 20, 3, {"PRIBEIRO", "", "", ""}));
    std::vector<rules::Stretch> workflows;
    // Puts the stretches of both rules in one list, three from the banded rule and one from the
    // other; RoutesThrough has to split them by rule again to return two routes.
    for (const Rule& r : set.rules)
        if (rules::Governs(r, kBanded))
            for (const rules::Stretch& st : rules::Stretches(r)) workflows.push_back(st);
    for (const rules::Cents amount :
         {rules::Cents{0}, rules::Cents{500000}, rules::Cents{500001}}) {
        const auto now = rules::FindRoutes(set, kBanded, amount);
        const auto erp = rules::RoutesThrough(workflows, amount);
        ASSERT_EQ(now.size(), 2u);
        ASSERT_EQ(erp.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(now[i].outcome, erp[i].outcome) << amount;
            EXPECT_EQ(now[i].stretch.levels, erp[i].stretch.levels) << amount;
            EXPECT_EQ(now[i].stretch.ruleId, erp[i].stretch.ruleId) << amount;
        }
        EXPECT_EQ(now[1].stretch.levels[0], "PRIBEIRO");
    }
    EXPECT_EQ(rules::FindRoutes(set, kBanded, 500001)[0].outcome, rules::Outcome::NoBand);
    EXPECT_TRUE(rules::FindRoutes(set, {Kind::Stock, 20, 4, 0}, 1).empty());
    EXPECT_TRUE(rules::RoutesThrough({}, 1).empty());
}

TEST(Route, StretchesAndAmountsInCents) {
    const auto s = rules::Stretches(Sample().rules[0]);
    ASSERT_EQ(s.size(), 3u);  // the band without amount is not in force
    EXPECT_EQ(rules::DescribeStretch(s[0]), "Até R$ 1.000,00");
    EXPECT_EQ(rules::DescribeStretch(s[1]), "Acima de R$ 1.000,00 até R$ 5.000,00");
    EXPECT_EQ(s[2].bandId, 14);  // the repeated amount covers nothing
    // Its lower end equals its upper end at 500000, and the lower end is excluded, so not even the
    // limit itself is covered.
    EXPECT_FALSE(rules::Covers(s[2], 500000));
    EXPECT_TRUE(rules::Empty(s[2]));
    EXPECT_FALSE(rules::Empty(s[0]) || rules::Empty(s[1]));
    EXPECT_EQ(rules::ToCents(0.1 + 0.2), 30);
    EXPECT_EQ(rules::Reais(123456789), "1.234.567,89");
}

TEST(Check, FindsEveryKindOfProblemOnItsRow) {
    RuleSet set = Sample();
    set.rules[0].bands.pop_back();  // the band without amount: its own case below
    // Breaks two things at once: level 2 is empty below a filled level 3, and SEM_FUNC is missing
    // from the employees. Rule 7 later repeats its family and group.
    set.rules.push_back(Stock(3, 30, 1, {"ANA", "", "SEM_FUNC", ""}));
    set.rules.push_back(Direct(4, 1006, {"DEMITIDO", "ANA", "DEMITIDO", "ANA"}));
    Rule empty = Direct(5, 1007, {"ANA", "", "", ""});
    empty.split = true;
    set.rules.push_back(empty);
    // Bands left over under a rule without "Alçada Valor": one without amount still stops
    // the rule generation.
    Rule leftOver = Direct(6, 1009, {"ANA", "", "", ""});
    // Band 62 has no approvers and, under an unsplit rule, is expected to raise nothing; the
    // amount of band 61 is what gets reported.
    leftOver.bands = {MakeBand(61, 0.0, {"ANA", "", "", ""}), MakeBand(62, 9.0, {})};
    set.rules.push_back(leftOver);
    // A second rule for family and group 30/1.
    set.rules.push_back(Stock(7, 30, 1, {"ANA", "", "", ""}));
    const rules::Employees employees = {{"ANA", {"Ana Silva", "A"}},
                                        {"JOAO", {"João Lima", "A"}},
                                        {"MARIA", {"Maria Souza", "A"}},
                                        {"CARLOS", {"Carlos Melo", "A"}},
                                        {"DEMITIDO", {"Pedro Alves", "D"}}};
    const rules::CheckResult r = rules::Check(
        set, employees, {{20, 3, "Embalagens", "Paletes"}, {20, 4, "Embalagens", "Etiquetas"}},
        {{1005, "a"}, {1006, "b"}, {1007, "c"}, {1008, "Frota"}});

    // Severity, row and message are flattened to text so that one comparison covers the content
    // and the order of the problems.
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& p : r.problems)
        got.emplace_back(std::string(rules::SeverityText(p.severity)) + " " + p.row, p.message);
    // Problems follow the order of the rules, and within rule 4 the order of the levels: a
    // repeated approver is reported once, at the first level it holds, so DEMITIDO in 1 and 3
    // comes before the level 3 message.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Erro Estoque 20/3 (Embalagens / Paletes) - faixa até R$ 5.000,00",
         "Outra faixa desta regra tem o mesmo valor (R$ 5.000,00); esta faixa nunca é usada."},
        {"Erro Estoque 30/1 (Embalagens / Paletes)",
         "Esta alçada tem 2 regras para esta família e grupo; o ERP exige a aprovação de todas. "
         "Exclua as regras a mais, deixando uma só."},
        {"Erro Estoque 30/1 (Embalagens / Paletes)",
         "O nível 2 está vazio, mas o nível 3 tem aprovador."},
        {"Erro Estoque 30/1 (Embalagens / Paletes)",
         "Nível 3: o usuário SEM_FUNC não corresponde a nenhum funcionário."},
        {"Erro Aplicação direta 1006 (Manutenção predial)",
         "Nível 1: o funcionário Pedro Alves (DEMITIDO) não está ativo (situação 'D')."},
        {"Erro Aplicação direta 1006 (Manutenção predial)",
         "O aprovador DEMITIDO aparece nos níveis 1 e 3."},
        {"Erro Aplicação direta 1006 (Manutenção predial)",
         "O aprovador ANA aparece nos níveis 2 e 4."},
        {"Erro Aplicação direta 1006 (Manutenção predial)",
         "Nível 3: o funcionário Pedro Alves (DEMITIDO) não está ativo (situação 'D')."},
        {"Aviso Aplicação direta 1007 (Manutenção predial)",
         "\"Alçada Valor\" está marcada, mas a regra não tem nenhuma faixa de valor; os "
         "aprovadores da regra aprovam qualquer valor."},
        {"Erro Aplicação direta 1009 (Manutenção predial) - faixa até R$ 0,00",
         "A faixa não tem valor de alçada maior que zero; as regras não podem ser aplicadas "
         "assim."},
        {"Erro Estoque 30/1 (Embalagens / Paletes)",
         "Esta alçada tem 2 regras para esta família e grupo; o ERP exige a aprovação de todas. "
         "Exclua as regras a mais, deixando uma só."},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.problems[0].bandId, 14);
    EXPECT_EQ(r.problems[1].ruleId, 3);
    EXPECT_EQ(r.problems.back().ruleId, 7);
    EXPECT_EQ(r.problems[r.problems.size() - 2].bandId, 61);
    // 20/3 and 1005 to 1007 have rules; 20/4 and 1008 do not and are listed apart from the
    // problems.
    ASSERT_EQ(r.uncoveredPairs.size(), 1u);
    EXPECT_EQ(r.uncoveredPairs[0].group, 4);
    ASSERT_EQ(r.uncoveredCostObjects.size(), 1u);
    EXPECT_EQ(r.uncoveredCostObjects[0].code, 1008);
}

TEST(Check, BandsNeedingFewerApproversAndBandsWithoutAmount) {
    Rule r = Stock(1, 10, 1, {});
    r.split = true;
    // In order of amount the approver counts are 1, 2, 3, 1. The drop from 3 to 1 at band 3 gives
    // the warning, and band 4 is reported for its zero amount, first although it is written last.
    r.bands = {MakeBand(1, 1000.0, {"A", "B", "", ""}), MakeBand(2, 5000.0, {"A", "B", "C", ""}),
               MakeBand(3, 9000.0, {"A", "", "", ""}), MakeBand(4, 0.0, {"A", "", "", ""})};
    RuleSet set;
    set.rules.push_back(r);
    const rules::Employees employees = {{"A", {"a", "A"}}, {"B", {"b", "A"}}, {"C", {"c", "A"}}};
    const auto result = rules::Check(set, employees, {}, {});
    ASSERT_EQ(result.problems.size(), 2u);
    EXPECT_EQ(result.problems[0].message,
              "A faixa não tem valor de alçada maior que zero; as regras não podem ser aplicadas "
              "assim.");
    EXPECT_EQ(result.problems[1].severity, rules::Severity::Warning);
    EXPECT_EQ(result.problems[1].bandId, 3);
    EXPECT_EQ(result.problems[1].message,
              "A faixa exige 1 aprovador, menos que a faixa até R$ 5.000,00 (3); uma compra maior "
              "não deveria ter menos aprovações.");
    EXPECT_EQ(result.Errors(), 1);
    EXPECT_EQ(result.Warnings(), 1);
}

TEST(Csv, FieldsAreQuotedAndNeverRunAsFormulas) {
    // Two steps show here: a leading =, +, -, @ or tab gets an apostrophe, then a field holding a
    // semicolon, a quote or a line break is quoted with inner quotes doubled. The HYPERLINK case
    // needs both.
    const std::pair<const char*, const char*> cases[] = {
        {"Paletes", "Paletes"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"diz \"oi\"", "\"diz \"\"oi\"\"\""},
        {"linha\nnova", "\"linha\nnova\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"São João", "São João"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(rules::CsvField(in), out) << in;
}

TEST(Csv, OneLinePerRuleOrBandAndLevel) {
    // Band 14 repeats the amount of band 12: it covers no amount and has no line.
    RuleSet set = Sample();
    // Level 2 stays empty, so the output goes from level 1 to level 3 without renumbering, and the
    // name beginning with = gets its apostrophe.
    set.rules[1].levels = {"CARLOS", "", "=cmd", ""};
    const std::string csv =
        rules::AuthorityMatrixCsv(set, "Distribuidora; Litoral", {{"ANA", {"Ana Silva", "A"}}});
    // Starts with the UTF-8 byte order mark and ends lines with CRLF. Limits in their own column
    // have no thousands separator, 1000,00 against 1.000,00 in the text, and JOAO has an empty
    // name because the employee list lacks that user.
    const std::string want =
        "\xEF\xBB\xBF"
        "Empresa;Razão Social;Tipo;Código Família;Família;Código Grupo;Grupo;Código Objeto de "
        "Custo;Objeto de Custo;Faixa;Valor Até (R$);Nível;Usuário;Aprovador\r\n"
        "3;\"Distribuidora; Litoral\";Estoque;20;Embalagens;3;Paletes;;;Até R$ "
        "1.000,00;1000,00;1;ANA;Ana Silva\r\n"
        "3;\"Distribuidora; Litoral\";Estoque;20;Embalagens;3;Paletes;;;Acima de R$ 1.000,00 até "
        "R$ 5.000,00;5000,00;1;ANA;Ana Silva\r\n"
        "3;\"Distribuidora; Litoral\";Estoque;20;Embalagens;3;Paletes;;;Acima de R$ 1.000,00 até "
        "R$ 5.000,00;5000,00;2;JOAO;\r\n"
        "3;\"Distribuidora; Litoral\";Aplicação Direta;;;;;1005;Manutenção predial;Qualquer "
        "valor;;1;CARLOS;\r\n"
        "3;\"Distribuidora; Litoral\";Aplicação Direta;;;;;1005;Manutenção predial;Qualquer "
        "valor;;3;'=cmd;\r\n";
    EXPECT_EQ(csv, want);
}

TEST(Csv, ARuleWithoutApproversKeepsOneLine) {
    RuleSet set;
    set.company = 1;
    set.rules.push_back(Direct(1, 1001, {}));
    const std::string csv = rules::AuthorityMatrixCsv(set, "X", {});
    // Level, user and name are blank, but the rule stays visible; the leading line break in the
    // pattern makes it match a whole line.
    EXPECT_NE(
        csv.find("\r\n1;X;Aplicação Direta;;;;;1001;Manutenção predial;Qualquer valor;;;;\r\n"),
        std::string::npos)
        << csv;
}

}  // namespace
