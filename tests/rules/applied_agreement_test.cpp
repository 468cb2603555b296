// The route through the workflow that "Aplicar" generated agrees with the route through
// the rule set it was generated from: stock and direct-application rules, with and without
// value bands, at band limits, one cent above and above every band.
#include <gtest/gtest.h>

#include "erp/erp_fixture.h"
#include "rules/approval_rules.h"
#include "rules/rule_reader.h"

namespace {

using sys::Variant;

// Writes a rule set with four rules straight into the tables for company 3, has the database
// package turn it into the applied workflow, and checks that both give the same route. SetUp
// inserts through the admin session, then generates through the module session that Query later
// reads with, so the rows have to be there before GERAR_REGRAS is called. The tests read rule set
// 900 and the applied stretches separately and compare outcome, approvers, band id and upper
// limit.
class AppliedAgreement : public erp_test::DemoDatabase {
  protected:
    // Company 3 has no rule set in the demo: one is written here, then applied.
    void SetUp() override {
        DemoDatabase::SetUp();
        auto a = Admin();
        a->Execute(
            "INSERT INTO KORVA_GER.ALCADA_WF (ID_ALCADA_WF, CODIGO_EMPRESA, SITUACAO, ATIVO) "
            "VALUES (900, 3, 0, 1)");
        // Table, column and value lists are joined into the text, since identifiers cannot be
        // bound. In a rule table ALCADA_VALOR is a 0 or 1 flag telling whether the rule is split
        // into bands.
        auto rule = [&](const char* table, const char* key, int64_t id, const char* cols,
                        const char* vals, int split, const char* levels) {
            a->Execute(std::string("INSERT INTO KORVA_GER.") + table + " (" + key +
                       ", ID_ALCADA_WF, " + cols +
                       ", ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, "
                       "NIVEL_4, ALTERADO) VALUES (" +
                       std::to_string(id) + ", 900, " + vals + ", " + std::to_string(split) + ", " +
                       levels + ", 1)");
        };
        // Here ALCADA_VALOR is the band's upper limit in reais, unlike the flag of the same name
        // in the rule tables. The amount is passed as text, so 1500.5 reaches the statement
        // exactly as written.
        auto band = [&](const char* table, const char* key, const char* rule, int64_t id,
                        int64_t ruleId, const char* amount, const char* levels) {
            a->Execute(std::string("INSERT INTO KORVA_GER.") + table + " (" + key + ", " + rule +
                       ", ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4, ALTERADO) VALUES (" +
                       std::to_string(id) + ", " + std::to_string(ruleId) + ", " + amount + ", " +
                       levels + ", 1)");
        };
        rule("ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO", 901, "CODIGO_FAMILIA, CODIGO_GRUPO", "10, 1",
             0, "'ADM_COMPRAS', NULL, NULL, NULL");
        // A split rule gets no approvers of its own here, so an approver found for group 2 must
        // have come from a band.
        rule("ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO", 902, "CODIGO_FAMILIA, CODIGO_GRUPO", "10, 2",
             1, "NULL, NULL, NULL, NULL");
        // Given out of order: the routes follow the amounts.
        band("ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO", 912, 902,
             "25000", "'ADM_COMPRAS', 'ANALISTA_COMPRAS', NULL, NULL");
        band("ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO", 911, 902,
             "1500.5", "'ANALISTA_COMPRAS', NULL, NULL, NULL");
        // Level 2 stays empty between two filled levels, so that a generation which closed the gap
        // would be noticed.
        rule("ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO", 903, "CODIGO_OBJETO_CUSTO", "1001", 0,
             "'ANALISTA_COMPRAS', NULL, 'ADM_COMPRAS', NULL");
        rule("ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO", 904, "CODIGO_OBJETO_CUSTO", "1002", 1,
             "NULL, NULL, NULL, NULL");
        band("ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO", 921, 904,
             "10000", "'ANALISTA_COMPRAS', NULL, NULL, NULL");
        band("ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO", 922, 904,
             "80000", "'ANALISTA_COMPRAS', 'ADM_COMPRAS', NULL, NULL");
        session_ = Module("ADM_COMPRAS", 3);
        session_->Execute("BEGIN KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS(:id); END;",
                          {{"id", Variant(900.0)}});
    }

    // The returned function captures this and uses session_ when it is called, so it must not
    // outlive the fixture or run before SetUp has opened the session.
    rules::RunQuery Query() {
        return [this](const std::string& sql, const rules::QueryBinds& b) {
            return session_->Query(sql, b).rows;
        };
    }

    std::unique_ptr<oracle::Session> session_;
};

TEST_F(AppliedAgreement, AppliedRouteMatchesTheRuleSetAtEveryBoundary) {
    const rules::RuleSet set = rules::ReadRuleSet(Query(), 900);
    ASSERT_EQ(set.rules.size(), 4u);
    ASSERT_TRUE(rules::ReadAppliedWorkflow(Query(), 3).applied);
    // Group 10/3 has no rule, so for it both sides must agree on finding nothing.
    const rules::Purchase purchases[] = {{rules::Kind::Stock, 10, 1, 0},
                                         {rules::Kind::Stock, 10, 2, 0},
                                         {rules::Kind::Direct, 0, 0, 1001},
                                         {rules::Kind::Direct, 0, 0, 1002},
                                         {rules::Kind::Stock, 10, 3, 0}};
    // In cents: zero, one cent, and the four band limits with one cent more, such as 1500.5 reais
    // as 150050 and 150051. They are tried on the unsplit rules too, where no limit applies.
    const rules::Cents amounts[] = {0,       1,       150050,  150051,  2500000,
                                    2500001, 1000000, 1000001, 8000000, 8000001};
    for (const rules::Purchase& p : purchases) {
        const std::vector<rules::Stretch> applied = rules::ReadAppliedStretches(Query(), 3, p);
        for (rules::Cents amount : amounts) {
            SCOPED_TRACE("purchase " + std::to_string(p.family) + "/" + std::to_string(p.group) +
                         "/" + std::to_string(p.costObject) + " amount " + rules::Reais(amount));
            const rules::Route now = rules::FindRoute(set, p, amount);
            const rules::Route erp = rules::RouteThrough(applied, amount);
            ASSERT_EQ(now.outcome, erp.outcome);
            EXPECT_EQ(now.stretch.levels, erp.stretch.levels);
            EXPECT_EQ(now.stretch.bandId, erp.stretch.bandId);
            EXPECT_EQ(now.to, erp.to);
        }
    }
}

TEST_F(AppliedAgreement, BandLimitsAsWritten) {
    const rules::Purchase stock{rules::Kind::Stock, 10, 2, 0};
    const auto applied = rules::ReadAppliedStretches(Query(), 3, stock);
    struct Case {
        rules::Cents amount;
        rules::Outcome outcome;
        int64_t band;
    };
    // Limits belong to the band below them: 1500.50 is still band 911, one cent more is 912, and
    // one cent above 25000.00 leaves no band and the id at 0.
    for (const Case& c :
         {Case{150050, rules::Outcome::Found, 911}, Case{150051, rules::Outcome::Found, 912},
          Case{2500000, rules::Outcome::Found, 912}, Case{2500001, rules::Outcome::NoBand, 0}}) {
        const rules::Route r = rules::RouteThrough(applied, c.amount);
        EXPECT_EQ(r.outcome, c.outcome) << c.amount;
        EXPECT_EQ(r.stretch.bandId, c.band) << c.amount;
    }
    // An unsplit rule becomes a single stretch without an upper limit.
    const auto flat = rules::ReadAppliedStretches(Query(), 3, {rules::Kind::Direct, 0, 0, 1001});
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].levels, (rules::Approvers{"ANALISTA_COMPRAS", "", "ADM_COMPRAS", ""}));
    EXPECT_FALSE(flat[0].to);
    // Another company's workflow is not this company's.
    EXPECT_TRUE(rules::ReadAppliedStretches(Query(), 2, stock).empty());
}

}  // namespace
