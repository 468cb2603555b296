// What "Aplicar" writes against what the simulation and check window read: the rule-set
// check reports every band the rule generation refuses, and the route preview agrees with
// the workflow the generation wrote for every purchase of the demo and of a large
// database, also where a rule set holds two rules for one purchase. On a database file and
// on a PostgreSQL server (whose generation is its own PL/pgSQL function).
#include <algorithm>
#include <set>

#include "../db/pg_test_util.h"
#include "erp/demo_data.h"
#include "erp/schema.h"
#include "erp_fixture.h"
#include "rules/approval_rules.h"
#include "rules/rule_check.h"
#include "rules/rule_reader.h"

namespace erp_test {
namespace {

using sys::Variant;

using AplicarEVerificar = OnBothBackends<DemoDatabase>;
INSTANTIATE_ON_BOTH_BACKENDS(AplicarEVerificar);

rules::RunQuery QueryOn(oracle::Session& s) {
    return
        [&s](const std::string& sql, const rules::QueryBinds& b) { return s.Query(sql, b).rows; };
}

const std::string kGerar = "begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;";

// The rule-set check of rule set `id` as the simulation window runs it.
rules::CheckResult CheckOf(oracle::Session& s, int64_t id) {
    const rules::RunQuery q = QueryOn(s);
    const rules::RuleSet set = rules::ReadRuleSet(q, id);
    return rules::Check(set, rules::ReadEmployees(q, rules::UserNames(set)),
                        rules::ReadFamilyGroups(q), rules::ReadCostObjects(q));
}

TEST_P(AplicarEVerificar, TheCheckReportsEveryBandTheRuleGenerationRefuses) {
    auto admin = Admin();
    auto session = Module("ADM_COMPRAS");
    auto one = [&](const std::string& sql) { return admin->Query(sql).rows.at(0).at(0); };
    // Rules of rule set 1: one split into bands, one not split (of each kind).
    const Variant splitStock =
        one("select min(g.id_alcada_wf_grupo) from korva_ger.alcada_wf_grupo g where "
            "g.id_alcada_wf = 1 and g.alcada_valor = 1 and exists (select 1 from "
            "korva_ger.alcada_wf_grupo_valor v where v.id_alcada_wf_grupo = g.id_alcada_wf_grupo)");
    const Variant flatStock =
        one("select min(id_alcada_wf_grupo) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1 "
            "and nvl(alcada_valor, 0) = 0");
    const Variant flatDirect =
        one("select min(id_alcada_wf_custo) from korva_ger.alcada_wf_custo where id_alcada_wf = 1 "
            "and nvl(alcada_valor, 0) = 0");
    ASSERT_FALSE(splitStock.IsNull() || flatStock.IsNull() || flatDirect.IsNull());
    const Variant splitBand =
        one("select min(id_alcada_wf_grupo_valor) from korva_ger.alcada_wf_grupo_valor where "
            "id_alcada_wf_grupo = " +
            splitStock.AsString());

    // Each condition is made, checked against both, and undone.
    struct Caso {
        const char* nome;
        std::string faz, desfaz;
        int64_t faixa;
    };
    const std::string bandaSolta =
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, alcada_valor, nivel_1, alterado) values (9001, " +
        flatStock.AsString() + ", ";
    const Caso casos[] = {
        {"band without amount",
         "update korva_ger.alcada_wf_grupo_valor set alcada_valor = null where "
         "id_alcada_wf_grupo_valor = " +
             splitBand.AsString(),
         "update korva_ger.alcada_wf_grupo_valor set alcada_valor = 1000 where "
         "id_alcada_wf_grupo_valor = " +
             splitBand.AsString(),
         splitBand.AsInteger()},
        {"band of zero",
         "update korva_ger.alcada_wf_grupo_valor set alcada_valor = 0 where "
         "id_alcada_wf_grupo_valor = " +
             splitBand.AsString(),
         "update korva_ger.alcada_wf_grupo_valor set alcada_valor = 1000 where "
         "id_alcada_wf_grupo_valor = " +
             splitBand.AsString(),
         splitBand.AsInteger()},
        // Left over under rules without "Alçada Valor".
        {"stock band without amount, rule not split", bandaSolta + "null, 'ADM_COMPRAS', 1)",
         "delete from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo_valor = 9001", 9001},
        {"direct band of zero, rule not split",
         "insert into korva_ger.alcada_wf_custo_valor (id_alcada_wf_custo_valor, "
         "id_alcada_wf_custo, alcada_valor, nivel_1, alterado) values (9002, " +
             flatDirect.AsString() + ", 0, 'ADM_COMPRAS', 1)",
         "delete from korva_ger.alcada_wf_custo_valor where id_alcada_wf_custo_valor = 9002", 9002},
    };
    const std::string refusal = "sem valor de alçada maior que zero";
    const std::string problem =
        "A faixa não tem valor de alçada maior que zero; as regras não podem ser aplicadas "
        "assim.";
    auto bandErrors = [&](const rules::CheckResult& r) {
        std::set<int64_t> bands;
        for (const rules::Problem& p : r.problems)
            if (p.severity == rules::Severity::Error && p.message == problem)
                bands.insert(p.bandId);
        return bands;
    };
    // As the demo stands the generation goes through and the check names no band.
    ASSERT_EQ(ErrorOf([&] { session->Execute(kGerar, {{"id", Variant(1.0)}}); }), "");
    EXPECT_TRUE(bandErrors(CheckOf(*session, 1)).empty());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        admin->Execute(c.faz);
        const std::string e = ErrorOf([&] { session->Execute(kGerar, {{"id", Variant(1.0)}}); });
        EXPECT_NE(e.find("ORA-20005: Faixa de valor " + std::to_string(c.faixa) + " " + refusal),
                  std::string::npos)
            << e;
        EXPECT_EQ(bandErrors(CheckOf(*session, 1)), std::set<int64_t>{c.faixa});
        admin->Execute(c.desfaz);
        EXPECT_EQ(ErrorOf([&] { session->Execute(kGerar, {{"id", Variant(1.0)}}); }), "");
    }
}

// Every purchase of `company` at the amounts that matter (zero, each band's amount, one
// cent above it, far above them all): the routes of the rule set and of the workflow the
// generation wrote from it. Returns how many purchases have more than one rule.
int ExpectPreviewAgreesWithTheWorkflow(oracle::Session& s, int64_t company, int64_t ruleSet) {
    const rules::RunQuery q = QueryOn(s);
    const rules::RuleSet set = rules::ReadRuleSet(q, ruleSet);
    EXPECT_TRUE(rules::ReadAppliedWorkflow(q, company).applied);
    std::vector<rules::Cents> amounts = {0, 1, 99999999999};
    for (const rules::Rule& r : set.rules)
        for (const rules::Band& b : r.bands)
            if (rules::UsableAmount(b)) {
                amounts.push_back(rules::ToCents(*b.amount));
                amounts.push_back(rules::ToCents(*b.amount) + 1);
            }
    std::sort(amounts.begin(), amounts.end());
    amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
    std::vector<rules::Purchase> purchases;
    for (const rules::FamilyGroup& fg : rules::ReadFamilyGroups(q))
        purchases.push_back({rules::Kind::Stock, fg.family, fg.group, 0});
    for (const rules::CostObject& co : rules::ReadCostObjects(q))
        purchases.push_back({rules::Kind::Direct, 0, 0, co.code});
    int several = 0;
    for (const rules::Purchase& p : purchases) {
        const std::vector<rules::Stretch> applied = rules::ReadAppliedStretches(q, company, p);
        bool first = true;
        for (const rules::Cents amount : amounts) {
            const auto now = rules::FindRoutes(set, p, amount);
            const auto erp = rules::RoutesThrough(applied, amount);
            if (first && now.size() > 1) ++several;
            first = false;
            const std::string where = "company " + std::to_string(company) + " purchase " +
                                      std::to_string(p.family) + "/" + std::to_string(p.group) +
                                      "/" + std::to_string(p.costObject) + " amount " +
                                      rules::Reais(amount);
            if (now.size() != erp.size()) {
                ADD_FAILURE() << where << ": " << now.size() << " rules, " << erp.size()
                              << " in the workflow";
                return several;
            }
            for (size_t i = 0; i < now.size(); ++i) {
                if (now[i].outcome != erp[i].outcome ||
                    now[i].stretch.levels != erp[i].stretch.levels ||
                    now[i].stretch.bandId != erp[i].stretch.bandId ||
                    now[i].stretch.ruleId != erp[i].stretch.ruleId || now[i].to != erp[i].to) {
                    ADD_FAILURE() << where << ": rule " << i + 1 << " differs";
                    return several;
                }
            }
        }
    }
    return several;
}

TEST_P(AplicarEVerificar, PreviewAndAppliedWorkflowAgreeOnEveryPurchaseDuplicatesIncluded) {
    auto admin = Admin();
    // A database made before the unique keys, holding a second rule for a stock pair (split
    // into bands, with other approvers) and for a cost object of rule set 1.
    admin->Execute("drop index korva_ger.ux_alcada_wf_grupo_par");
    admin->Execute("drop index korva_ger.ux_alcada_wf_custo_objeto");
    admin->Execute(
        "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
        "codigo_familia, codigo_grupo, alcada_valor, nivel_1, alterado) select 9101, 1, "
        "codigo_familia, codigo_grupo, 1, 'ADM_COMPRAS', 1 from korva_ger.alcada_wf_grupo "
        "where id_alcada_wf_grupo = (select min(id_alcada_wf_grupo) from "
        "korva_ger.alcada_wf_grupo where id_alcada_wf = 1)");
    admin->Execute(
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, alcada_valor, nivel_1, nivel_2, alterado) values (9102, 9101, "
        "777.77, 'PRIBEIRO', 'ADM_COMPRAS', 1)");
    admin->Execute(
        "insert into korva_ger.alcada_wf_custo (id_alcada_wf_custo, id_alcada_wf, "
        "codigo_objeto_custo, alcada_valor, nivel_1, alterado) select 9103, 1, "
        "codigo_objeto_custo, 0, 'PRIBEIRO', 1 from korva_ger.alcada_wf_custo where "
        "id_alcada_wf_custo = (select max(id_alcada_wf_custo) from korva_ger.alcada_wf_custo "
        "where id_alcada_wf = 1)");
    auto session = Module("ADM_COMPRAS");
    for (const double id : {1.0, 2.0}) session->Execute(kGerar, {{"id", Variant(id)}});
    EXPECT_EQ(ExpectPreviewAgreesWithTheWorkflow(*session, 1, 1), 2);
    EXPECT_EQ(ExpectPreviewAgreesWithTheWorkflow(*session, 2, 2), 0);

    // The check names both rules of each pair.
    int duplicated = 0;
    for (const rules::Problem& p : CheckOf(*session, 1).problems)
        if (p.message.find("regras para") != std::string::npos) {
            EXPECT_EQ(p.severity, rules::Severity::Error);
            ++duplicated;
        }
    EXPECT_EQ(duplicated, 4);

    // The unique keys cannot be added while the duplicates are there; they are listed.
    const std::vector<erp::DuplicateRules> found = erp::AddRuleKeys(*admin);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].stock);
    EXPECT_EQ(found[0].ruleSet, 1);
    EXPECT_EQ(found[0].company, 1);
    EXPECT_EQ(found[0].ruleIds.back(), 9101);
    EXPECT_FALSE(found[1].stock);
    EXPECT_EQ(found[1].ruleIds.back(), 9103);
    // Resolved, they go in, and a second rule for a pair is refused by the database.
    admin->Execute("delete from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = 9101");
    admin->Execute("delete from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 9101");
    admin->Execute("delete from korva_ger.alcada_wf_custo where id_alcada_wf_custo = 9103");
    EXPECT_TRUE(erp::AddRuleKeys(*admin).empty());
    EXPECT_TRUE(erp::AddRuleKeys(*admin).empty()) << "adding them again is harmless";
    const std::string e = ErrorOf([&] {
        admin->Execute(
            "insert into korva_ger.alcada_wf_custo (id_alcada_wf_custo, id_alcada_wf, "
            "codigo_objeto_custo, alcada_valor) select 9104, 1, min(codigo_objeto_custo), 0 from "
            "korva_ger.alcada_wf_custo where id_alcada_wf = 1");
    });
    EXPECT_NE(e.find("ORA-00001"), std::string::npos) << e;
}

TEST_P(AplicarEVerificar, PreviewAndAppliedWorkflowAgreeOnALargeDatabase) {
    // Its own large database (about 100 family/group pairs and 40 cost objects), every
    // rule set applied.
    std::string path;
    std::string serverName;
    if (GetParam() == Backend::SQLite) {
        path = files_ + "-large.db";
    } else {
        serverName = ServerDatabaseName("large" + std::to_string(counter_));
        DropServerDatabase(serverName);
        path = ServerLocator(serverName);
    }
    struct Drop {
        std::string name;
        ~Drop() {
            if (!name.empty()) DropServerDatabase(name);
        }
    } drop{serverName};
    erp::CreateLargeDatabase(path, TestSecrets().role, TestSecrets().users(), 2000);
    const auto& s = TestSecrets();
    auto session = oracle::Session::Logon(path, "ADM_COMPRAS", s.adm);
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + s.role + "\"");
    session->Execute("BEGIN KORVA.SET_NLS_PARAMETERS; END;");
    auto admin = oracle::Session::OpenAdministrative(path);
    int checked = 0;
    for (const auto& row : admin
                               ->Query("select id_alcada_wf, codigo_empresa from "
                                       "korva_ger.alcada_wf order by 1")
                               .rows) {
        session->Execute(kGerar, {{"id", row[0]}});
        ExpectPreviewAgreesWithTheWorkflow(*session, row[1].AsInteger(), row[0].AsInteger());
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

}  // namespace
}  // namespace erp_test
