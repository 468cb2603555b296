// The ERP database as the module meets it: logon with the demo users, the role, the
// session routines, permission flags, company access, and the effects and refusals of
// the rule generator and the rule-set copy, on fresh copies of the demo database.
#include <map>
#include <set>
#include <tuple>

#include "../db/pg_test_util.h"
#include "erp/schema.h"
#include "erp_fixture.h"
#include "platform/base/config_file.h"
#include "platform/base/datetime.h"
#include "platform/oracle/postgres/pg_names.h"
#include "support/child_process.h"

namespace erp_test {
namespace {

using sys::Variant;

using Routines = OnBothBackends<DemoDatabase>;
// The TEST_P cases below run against each backend, so an expected value or error code must hold on
// both. path_ names the test's own database in the form Session::Logon takes. Where a step makes
// sense on a server only, the test asks backend() or looks whether serverDatabase_ is empty.
INSTANTIATE_ON_BOTH_BACKENDS(Routines);

// ---- logon, role, privileges --------------------------------------------------------

TEST_P(Routines, DemoUsersLogOnAndReachTablesOnlyThroughTheRole) {
    const auto& s = TestSecrets();
    // Appending a letter to the right password gives one that is certainly wrong, whatever the
    // configured secret is.
    EXPECT_NE(ErrorOf([&] {
                  oracle::Session::Logon(path_, "ADM_COMPRAS", s.adm + "x");
              }).find("ORA-01017"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { oracle::Session::Logon(path_, "KORVA_GER", s.adm); }).find("ORA-01017"),
              std::string::npos)
        << "schemas have no password to log on with";

    // The name is given in lower case on purpose: logon accepts it and User() reports the
    // upper-case form.
    auto session = oracle::Session::Logon(path_, "analista_compras", s.analista);
    EXPECT_EQ(session->User(), "ANALISTA_COMPRAS");
    const std::string rules = "select count(*) from korva_ger.alcada_wf";
    // The same query runs before and after SET ROLE. It has to fail here and return rows below,
    // which shows that the access comes from the role and not from the logon.
    EXPECT_NE(ErrorOf([&] { session->Query(rules); }), "") << "no role enabled yet";
    EXPECT_NE(
        ErrorOf([&] {
            // The first five characters are replaced and the rest is kept, so the wrong password
            // has the length of the right one and differs in content alone.
            session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"WRONG" + s.role.substr(5) + "\"");
        }),
        "");
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + s.role + "\"");
    EXPECT_EQ(Count(*session, rules), 3);
    // The workflow sequences and the ERP's own tables are not the module's business.
    EXPECT_NE(ErrorOf([&] { session->Query("select korva_ger.sq_workflow.nextval from dual"); }),
              "");
    EXPECT_NE(ErrorOf([&] { session->Query("select * from korva.usuario_permissao"); }), "");
    EXPECT_NE(ErrorOf([&] { session->Execute("delete from korva_fis.empresa"); }), "");
}

// ---- session routines ---------------------------------------------------------------

TEST_P(Routines, CompanyAndLanguageAreKeptPerSession) {
    // Session a comes from Module with company 2, which also sets the date format. Session b is
    // logged on by hand with just the role enabled, so it shows what a session holds before
    // anything has been set in it.
    auto a = Module("ADM_COMPRAS", 2.0);
    auto b = oracle::Session::Logon(path_, "ANALISTA_COMPRAS", TestSecrets().analista);
    b->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + TestSecrets().role + "\"");
    const std::string get = "select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual";

    EXPECT_EQ(a->Query(get).rows.at(0).at(0).AsInteger(), 2);
    EXPECT_TRUE(b->Query(get).rows.at(0).at(0).IsNull()) << "never set in this session";
    EXPECT_EQ(a->GetPackageState(erp::kNlsDateFormatKey).AsString(), "DD/MM/YYYY");
    EXPECT_TRUE(b->GetPackageState(erp::kNlsDateFormatKey).IsNull());
    // Dates turned into text without a format follow the session's date format.
    const std::string text = "select to_char(sysdate) from dual";
    // With DD/MM/YYYY a date such as 05/03/2031 has ten characters: the slash after the day is at
    // index 2 and the year starts at index 6. Session b has no such setting and gives the eight
    // characters of 05/03/31.
    const std::string today = a->Query(text).rows.at(0).at(0).AsString();
    ASSERT_EQ(today.size(), 10u) << today;
    EXPECT_EQ(today[2], '/');
    EXPECT_EQ(today.substr(6), std::to_string(sys::DecodeDateTime(sys::Now()).year));
    EXPECT_EQ(b->Query(text).rows.at(0).at(0).AsString().size(), 8u) << "DD/MM/RR elsewhere";

    a->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;", {{"empresa", Variant(0.0)}});
    EXPECT_EQ(a->Query(get).rows.at(0).at(0).AsInteger(), 0) << "company 0 is accepted";
    // 1.5 is a number but not a whole one, so SET_EMPRESA refuses it with its own error. The
    // company read afterwards must still be the 0 set just before, not the 2 the session started
    // with.
    const std::string bad = ErrorOf([&] {
        a->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;",
                   {{"empresa", Variant(1.5)}});
    });
    EXPECT_NE(bad.find("ORA-20001"), std::string::npos) << bad;
    EXPECT_EQ(a->Query(get).rows.at(0).at(0).AsInteger(), 0) << "a refused call changes nothing";
}

TEST_P(Routines, PermissionFlagsFollowTheUser) {
    const std::string flags =
        "SELECT NVL(korva.pkg_korva.get_NO_INSERT,0) NO_INSERT, "
        "NVL(korva.pkg_korva.get_NO_UPDATE,0) NO_UPDATE, "
        "NVL(korva.pkg_korva.get_NO_DELETE,0) NO_DELETE from DUAL";
    // Reads the three flags as 0 or 1, in the order insert, update, delete. NVL turns a flag that
    // was never set into 0, so an unset flag and one set to 0 look the same here. The first
    // column's name is checked as well because the query gives it an alias.
    auto read = [&](oracle::Session& s) {
        const auto r = s.Query(flags);
        EXPECT_EQ(r.columns.at(0).name, "NO_INSERT");
        return std::make_tuple(r.rows[0][0].AsInteger(), r.rows[0][1].AsInteger(),
                               r.rows[0][2].AsInteger());
    };
    // The session Module returns is a temporary that lives until the end of the full expression,
    // so it is still open while read queries it and is closed before the next line.
    EXPECT_EQ(read(*Module("ADM_COMPRAS")), std::make_tuple(0, 0, 0));
    EXPECT_EQ(read(*Module("ANALISTA_COMPRAS")), std::make_tuple(1, 0, 1));

    auto admin = Admin();
    // The lower-case name reaches the same user as ADM_COMPRAS. The flags go from 0, 0, 0 to 0, 1,
    // 0, read in a session opened after the change; what a session already open would see is not
    // checked here.
    erp::SetPermissionFlags(*admin, "adm_compras", {false, true, false});
    EXPECT_EQ(read(*Module("ADM_COMPRAS")), std::make_tuple(0, 1, 0));
}

TEST_P(Routines, CompanyListsShowOnlyTheUsersCompanies) {
    // The editor's company list, as the module sends it.
    const std::string companies =
        "select * from(\n"
        "select codigo_empresa,\n"
        "       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social,\n"
        "       cgc cnpj\n"
        "from korva_fis.empresa\n"
        "where KORVA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1\n"
        ") emp order by razao_social";
    // Returns the companies a session may see as a set of codes. The set drops the order by name,
    // so the comparisons below are about access alone.
    auto codes = [&](oracle::Session& s) {
        std::set<int64_t> out;
        for (const auto& row : s.Query(companies).rows) out.insert(row[0].AsInteger());
        return out;
    };
    EXPECT_EQ(codes(*Module("ADM_COMPRAS")), (std::set<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    auto analista = Module("ANALISTA_COMPRAS");
    EXPECT_EQ(codes(*analista), (std::set<int64_t>{1, 2, 4}));
    const auto first = analista->Query(companies).rows.at(0);
    // The format '09' keeps a place for the sign, so to_char(1,'09') gives a blank and 01. The
    // first six characters are therefore the bracket, the blank, 01, the closing bracket and a
    // space. It also means that company 1 comes first by name among the analyst's companies.
    EXPECT_EQ(first[1].AsString().substr(0, 6), "( 01) ");
    // Fourteen digits plus two dots, a slash and a hyphen make 18 characters.
    EXPECT_EQ(first[2].AsString().size(), 18u) << "CNPJ written as 00.000.000/0000-00";

    auto admin = Admin();
    // Starting from 1, 2 and 4, granting 5 and revoking 1 must leave 2, 4 and 5. If the second
    // grant failed or added a second entry that mattered, this test would show it either here or
    // in the list read next.
    erp::GrantCompany(*admin, "ANALISTA_COMPRAS", 5);
    erp::GrantCompany(*admin, "ANALISTA_COMPRAS", 5);  // twice is harmless
    erp::RevokeCompany(*admin, "ANALISTA_COMPRAS", 1);
    EXPECT_EQ(codes(*Module("ANALISTA_COMPRAS")), (std::set<int64_t>{2, 4, 5}));
    // A grant needs both sides to exist: 99 is no company of the demo and NINGUEM is no user.
    EXPECT_NE(ErrorOf([&] { erp::GrantCompany(*admin, "ANALISTA_COMPRAS", 99); }), "");
    EXPECT_NE(ErrorOf([&] { erp::GrantCompany(*admin, "NINGUEM", 1); }), "");
}

// ---- gerar_regras -------------------------------------------------------------------

// What the rule set says the workflow configuration must hold: per (kind, key, upper
// amount or -1), the approvers by level.
using Expected =
    std::map<std::tuple<std::string, int64_t, int64_t, double>, std::map<int64_t, std::string>>;

// Works out from the rule tables, in C++ and without the generator, what the generator should have
// written. Family and group rules get kind E with both codes; cost object rules get kind D with 0
// as the second code. The amount is part of the key, so the bands of one rule need distinct
// amounts for this comparison; ties are covered by GenerateAndCopy instead.
Expected ExpectedWorkflows(oracle::Session& s, int64_t ruleSet) {
    Expected out;
    // Collects the four level columns starting at index first, leaving out the nulls but keeping
    // the level numbers: A, null, B, null becomes level 1 for A and level 3 for B. The offset
    // depends on the query: 1 for bands, 4 for family and group rules, 3 for cost object rules.
    auto levels = [](const std::vector<Variant>& row, size_t first) {
        std::map<int64_t, std::string> m;
        for (size_t i = 0; i < 4; ++i)
            if (!row[first + i].IsNull())
                m[static_cast<int64_t>(i + 1)] = row[first + i].AsString();
        return m;
    };
    const oracle::Binds id = {{"id", Variant(ruleSet)}};
    for (const auto& r : s.Query("select id_alcada_wf_grupo, codigo_familia, codigo_grupo, "
                                 "alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4 from "
                                 "korva_ger.alcada_wf_grupo where id_alcada_wf = :id",
                                 id)
                             .rows) {
        const auto bands = s.Query(
            "select alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4 from "
            "korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = :g",
            {{"g", r[0]}});
        // In the rule table alcada_valor is a flag that says whether the rule is split by amount;
        // in the band table the column of the same name is the amount. A rule gives one entry per
        // band only if the flag is 1 and bands exist. A flagged rule without bands, or bands under
        // a rule with flag 0, gives the single entry with -1 and the rule's own levels.
        if (r[3].AsInteger() == 1 && !bands.rows.empty())
            for (const auto& b : bands.rows)
                out[{"E", r[1].AsInteger(), r[2].AsInteger(), b[0].AsFloat()}] = levels(b, 1);
        else
            out[{"E", r[1].AsInteger(), r[2].AsInteger(), -1}] = levels(r, 4);
    }
    for (const auto& r : s.Query("select id_alcada_wf_custo, codigo_objeto_custo, alcada_valor, "
                                 "nivel_1, nivel_2, nivel_3, nivel_4 from "
                                 "korva_ger.alcada_wf_custo where id_alcada_wf = :id",
                                 id)
                             .rows) {
        const auto bands = s.Query(
            "select alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4 from "
            "korva_ger.alcada_wf_custo_valor where id_alcada_wf_custo = :c",
            {{"c", r[0]}});
        // The same choice as for family and group rules, with one column fewer in front: the flag
        // is at index 2 and the levels start at 3. The 0 in the key matches the nvl(codigo_grupo,
        // 0) that GeneratedWorkflows reads for these rows.
        if (r[2].AsInteger() == 1 && !bands.rows.empty())
            for (const auto& b : bands.rows)
                out[{"D", r[1].AsInteger(), 0, b[0].AsFloat()}] = levels(b, 1);
        else
            out[{"D", r[1].AsInteger(), 0, -1}] = levels(r, 3);
    }
    return out;
}

// The generated configuration of a rule set: its one active automatic group's workflows.
Expected GeneratedWorkflows(oracle::Session& s, int64_t ruleSet) {
    const auto groups = s.Query(
        "select id_grupo_workflow from korva_ger.grupo_workflow where id_alcada_wf = :id "
        "and id_tabela_base = 2 and origem = 'A' and ativo = 1",
        {{"id", Variant(ruleSet)}});
    // A non-fatal check is needed because the function returns a value, and Google Test's ASSERT
    // macros work only in functions returning void. The early return below then keeps rows[0] from
    // being read when there is no group; the empty result makes the caller's comparison fail too.
    EXPECT_EQ(groups.rows.size(), 1u);
    Expected out;
    if (groups.rows.size() != 1) return out;
    // The nvl calls bring both kinds of workflow into the key form of ExpectedWorkflows: the
    // family or else the cost object, 0 for a missing group, -1 for a missing upper amount. The 3
    // and 4 in the order clause are positions in the select list. Sorting by rule and then by
    // upper amount is what makes the range check in the loop possible.
    const auto wfs = s.Query(
        "select id_workflow, tipo_compra, nvl(codigo_familia, codigo_objeto_custo), "
        "nvl(codigo_grupo, 0), nvl(valor_final, -1), valor_inicial from korva_ger.workflow "
        "where id_grupo_workflow = :g order by tipo_compra, 3, 4, valor_final",
        {{"g", groups.rows[0][0]}});
    double lastUpper = 0;
    std::tuple<std::string, int64_t, int64_t> lastRule;
    for (const auto& w : wfs.rows) {
        std::map<int64_t, std::string> levels;
        for (const auto& i : s.Query("select nivel, username from korva_ger.workflow_item "
                                     "where id_workflow = :w",
                                     {{"w", w[0]}})
                                 .rows)
            levels[i[0].AsInteger()] = i[1].AsString();
        // The rule without its amount: bands of one rule compare equal here, and a change of this
        // value marks the start of the next rule.
        const std::tuple<std::string, int64_t, int64_t> rule{w[1].AsString(), w[2].AsInteger(),
                                                             w[3].AsInteger()};
        // Bands of one rule cover consecutive ranges starting at zero.
        if (!w[5].IsNull()) {
            // For bands up to 500 and up to 2000 of one rule, the first must start at 0 and the
            // second at 500. When the next rule begins, the expected start goes back to 0. A gap
            // or an overlap between two bands makes the start differ from the previous upper
            // amount. Workflows with a null valor_inicial are not checked.
            if (rule != lastRule) lastUpper = 0;
            EXPECT_DOUBLE_EQ(w[5].AsFloat(), lastUpper);
            lastUpper = w[4].AsFloat();
        }
        lastRule = rule;
        out[{w[1].AsString(), w[2].AsInteger(), w[3].AsInteger(), w[4].AsFloat()}] = levels;
    }
    return out;
}

TEST_P(Routines, GerarRegrasWritesTheRuleSetsWorkflowGroup) {
    auto admin = Admin();
    // The demo's applied rule set already has its group.
    EXPECT_EQ(GeneratedWorkflows(*admin, erp::kDemoAppliedRuleSet),
              ExpectedWorkflows(*admin, erp::kDemoAppliedRuleSet));

    // Apply the pending one as the module does it, with the analyst's role.
    auto session = Module("ANALISTA_COMPRAS", 2);
    // This counts active groups on base table 2 that were not generated; a null origem is counted
    // as not generated because nvl gives it 'M'.
    EXPECT_EQ(Count(*session,
                    "select count(*) from korva_ger.grupo_workflow w where w.id_tabela_base = 2 "
                    "and w.ativo  = 1 and nvl(w.origem,'M') <> 'A'"),
              0)
        << "the demo's manual groups do not block applying";
    const std::string apply =
        "begin\nkorva_ger.pkg_regras_workflow.gerar_regras(:id_alcada_wf);\nend;";
    // The literal 2 here and in the statements below has to be the rule set
    // erp::kDemoPendingRuleSet names, since the results are read back through that constant. The
    // session has opened no transaction, so what each call writes is visible to admin's separate
    // session right after it.
    session->Execute(apply, {{"id_alcada_wf", Variant(2.0)}});
    const Expected expected = ExpectedWorkflows(*admin, erp::kDemoPendingRuleSet);
    // Without this check two empty maps would compare equal and the test would pass on a rule set
    // without rules.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(GeneratedWorkflows(*admin, erp::kDemoPendingRuleSet), expected);
    // The former employee named by a level still becomes an approver item.
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.workflow_item where username = "
                    "'RSOUZA_ANTIGO'"),
              1);

    // Applying again replaces the group instead of adding one; other companies' groups stay.
    const int64_t groupsBefore = Count(*admin, "select count(*) from korva_ger.grupo_workflow");
    const int64_t itemsBefore = Count(*admin, "select count(*) from korva_ger.workflow_item");
    // Rules that are not split by amount, those with alcada_valor 0, are cut down to a single
    // level. The next run must then write fewer approver items while the number of groups stays
    // the same, which tells a replacement from an addition and from a call that does nothing.
    session->Execute(
        "update korva_ger.alcada_wf_grupo set nivel_1 = 'ADM_COMPRAS', nivel_2 = null, "
        "nivel_3 = null, nivel_4 = null where id_alcada_wf = 2 and alcada_valor = 0");
    session->Execute(apply, {{"id_alcada_wf", Variant(2.0)}});
    EXPECT_EQ(Count(*admin, "select count(*) from korva_ger.grupo_workflow"), groupsBefore);
    EXPECT_LT(Count(*admin, "select count(*) from korva_ger.workflow_item"), itemsBefore);
    EXPECT_EQ(GeneratedWorkflows(*admin, erp::kDemoPendingRuleSet),
              ExpectedWorkflows(*admin, erp::kDemoPendingRuleSet));
    // Rule set 2 was applied twice by now; the group of the other rule set must still match its
    // own rules.
    EXPECT_EQ(GeneratedWorkflows(*admin, erp::kDemoAppliedRuleSet),
              ExpectedWorkflows(*admin, erp::kDemoAppliedRuleSet));

    // The module's clearing of change marks and its deactivation run with the role.
    session->Execute(
        "begin\nupdate korva_ger.alcada_wf_grupo a\nset a.alterado = 0\nwhere a.alterado = 1\n"
        "and a.id_alcada_wf = :p_id_alcada_wf;\nupdate korva_ger.alcada_wf_custo a\n"
        "set a.alterado = 0\nwhere a.alterado = 1\nand a.id_alcada_wf = :p_id_alcada_wf;\nend;",
        {{"p_id_alcada_wf", Variant(2.0)}});
    // The group's key is read first because the block below sets ativo to 0, after which this
    // query would no longer find it.
    const auto group = session->Query(
        "select id_grupo_workflow from korva_ger.grupo_workflow where id_alcada_wf = 2 "
        "and ativo = 1 and origem = 'A'");
    // The items go first: they are found through their workflow rows, so deleting the workflows
    // earlier would leave the items behind. The group row itself stays and is marked inactive. The
    // bind name appears several times in the block but is given once and serves all its places.
    session->Execute(
        "begin\ndelete from korva_ger.workflow_item i\nwhere exists (select 1 from "
        "korva_ger.workflow w\nwhere w.id_workflow = i.id_workflow\nand w.id_grupo_workflow = "
        ":id_grupo_workflow);\ndelete korva_ger.workflow t where t.id_grupo_workflow = "
        ":id_grupo_workflow;\nupdate korva_ger.grupo_workflow w set ativo = 0 where "
        "id_grupo_workflow = :id_grupo_workflow;\nend;",
        {{"id_grupo_workflow", group.rows.at(0).at(0)}});
    EXPECT_EQ(Count(*admin, "select count(*) from korva_ger.workflow where id_grupo_workflow = :g",
                    {{"g", group.rows[0][0]}}),
              0);
}

// A company has one generated configuration: applying another rule set of the same
// company replaces the one generated for the first.
// A process killed while it applies a rule set leaves the previous configuration or the
// whole new one, never part of one, and the values it drew are not drawn again.
// A child that applies rule set `ruleSet` again and again as ANALISTA_COMPRAS in company 2
// (args: database, the user's password, the role's password, rule set), writing a byte to
// the pipe after each completed run.
const testsupport::ChildBody kApplyRuleSet(
    "apply-rule-set", [](const testsupport::ChildArgs& args, testsupport::PipeWriter& out) {
        // The child is a process of its own, so it has to register the routines itself before it
        // opens a session.
        erp::RegisterRoutines();
        auto session = ModuleSession(args.at(0), "ANALISTA_COMPRAS", args.at(1), args.at(2), 2);
        // The loop has no end of its own; the parent kills the process somewhere inside it. The
        // byte is written after Execute has returned, so one byte read by the parent stands for
        // one completed run.
        for (;;) {
            session->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;",
                             {{"id", Variant(static_cast<int64_t>(std::stoll(args.at(3))))}});
            // A failed write means that nobody can read the pipe any more, so the child ends
            // instead of running on without a parent.
            if (!out.Write("x", 1)) return 3;
        }
    });

TEST_P(Routines, GerarRegrasKilledMidwayLeavesNoHalfAppliedRuleSet) {
    const int64_t ruleSet = erp::kDemoPendingRuleSet;
    Expected expected;
    {
        auto admin = Admin();
        // The child applies the same unchanged rules each time, so the configuration before a run
        // and the one after it are equal. One expected value thus serves for both permitted
        // outcomes, and a partly written configuration differs from it. The block around this
        // closes the admin session before any child starts.
        expected = ExpectedWorkflows(*admin, ruleSet);
    }
    // The different delays let the kill fall at different points of a run. Where exactly it falls
    // is up to chance, so the checks below must hold for any point, also between two runs.
    for (int delayMs : {0, 3, 11, 29}) {
        testsupport::Pipe pipe;
        testsupport::ChildProcess child =
            kApplyRuleSet.Start({path_, TestSecrets().analista, TestSecrets().role,
                                 std::to_string(ruleSet)},
                                &pipe);
        // The parent has to give up its own write end: while it is open, the read below would not
        // see the end of the pipe and would wait forever if the child died before its first byte.
        pipe.CloseWriteEnd();
        char done = 0;
        ASSERT_EQ(pipe.Read(&done, 1), 1u) << "the child applied the rule set once";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        child.Kill();
        EXPECT_TRUE(child.Wait().killed);
        // A server ends the killed client's transaction (and frees its locks) once it sees
        // the connection dropped, which may come a moment after the process is gone. Wine
        // may keep a killed process's socket open (its server holds it for a pending
        // receive): after five seconds the session is ended from the server's side, as a
        // dropped connection ends it.
        if (!serverDatabase_.empty()) {
            pgtest::Admin cluster;
            // A session with a transaction start time still has a transaction open, so the
            // condition matches the killed client's session for as long as the server has not
            // ended it.
            const std::string where =
                " from pg_stat_activity where datname = '" + serverDatabase_ +
                "' and xact_start is not null";
            // At most 250 rounds of 20 ms, which is the five seconds named above. The loop ends
            // early as soon as the count comes back as the single text value 0.
            for (int i = 0; i < 250 && cluster.Rows("select count(*)" + where) !=
                                           std::vector<std::string>{"0"};
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The function is called once per row that still matches, and waits up to 10,000 ms
            // for that session to end. If the loop above ended with a count of 0 there is no row
            // and nothing happens.
            cluster.Rows("select pg_terminate_backend(pid, 10000)" + where);
        }

        auto admin = Admin();
        EXPECT_EQ(GeneratedWorkflows(*admin, ruleSet), expected) << "killed after " << delayMs;
        // Every workflow item belongs to a workflow, and a new run draws fresh keys.
        EXPECT_EQ(Count(*admin,
                        "select count(*) from korva_ger.workflow_item i where not exists "
                        "(select 1 from korva_ger.workflow w where w.id_workflow = i.id_workflow)"),
                  0);
        // That this run completes shows two things: the killed run left no lock in its way, and no
        // key it draws collides with one already in the tables.
        auto session = Module("ANALISTA_COMPRAS", 2);
        session->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;",
                         {{"id", Variant(ruleSet)}});
        EXPECT_EQ(GeneratedWorkflows(*admin, ruleSet), expected);
    }
}

TEST_P(Routines, GerarRegrasKeepsOneGeneratedGroupPerCompany) {
    auto admin = Admin();
    // A second rule set for company 1, whose configuration in the demo was generated from rule set
    // 1. Its single cost object rule, inserted next, has flag 0 and one level, so the new
    // configuration is one workflow with one approver, clearly different from the old one.
    admin->Execute(
        "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa, situacao, ativo) "
        "values (50, 1, 2, 1)");
    admin->Execute(
        "insert into korva_ger.alcada_wf_custo (id_alcada_wf_custo, id_alcada_wf, "
        "codigo_objeto_custo, alcada_valor, nivel_1, alterado) values (500, 50, 1001, 0, "
        "'ANALISTA_COMPRAS', 1)");
    auto session = Module("ADM_COMPRAS");
    session->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;",
                     {{"id", Variant(50.0)}});
    // The query goes by company and not by rule set: if the group of rule set 1 were still there,
    // it would appear as a second row.
    const auto groups = admin->Query(
        "select id_alcada_wf from korva_ger.grupo_workflow where codigo_empresa = 1 and "
        "origem = 'A'");
    ASSERT_EQ(groups.rows.size(), 1u);
    EXPECT_EQ(groups.rows[0][0].AsInteger(), 50);
    EXPECT_EQ(GeneratedWorkflows(*admin, 50), ExpectedWorkflows(*admin, 50));
    // The old group's workflows and items went with it.
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.workflow w where not exists (select 1 "
                    "from korva_ger.grupo_workflow g where g.id_grupo_workflow = "
                    "w.id_grupo_workflow)"),
              0);
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.workflow_item i where not exists "
                    "(select 1 from korva_ger.workflow w where w.id_workflow = "
                    "i.id_workflow)"),
              0);
}

TEST_P(Routines, GerarRegrasRefusesAndLeavesNothingBehind) {
    auto session = Module("ADM_COMPRAS");
    auto admin = Admin();
    // Counts the rows of the three tables a run writes, through the admin session and so apart
    // from the session making the failing calls. It compares numbers of rows, not their contents.
    auto snapshot = [&] {
        return std::make_tuple(Count(*admin, "select count(*) from korva_ger.grupo_workflow"),
                               Count(*admin, "select count(*) from korva_ger.workflow"),
                               Count(*admin, "select count(*) from korva_ger.workflow_item"));
    };
    const auto before = snapshot();
    const std::string apply = "begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;";

    std::string e = ErrorOf([&] { session->Execute(apply, {{"id", Variant(999.0)}}); });
    EXPECT_NE(e.find("ORA-20001"), std::string::npos) << e;

    // A band without an amount: refused after the old configuration was already removed
    // and part of the new one written; the failed call must undo all of it.
    admin->Execute(
        "update korva_ger.alcada_wf_custo_valor set alcada_valor = null where "
        "id_alcada_wf_custo_valor = (select max(v.id_alcada_wf_custo_valor) from "
        "korva_ger.alcada_wf_custo_valor v, korva_ger.alcada_wf_custo c where "
        "v.id_alcada_wf_custo = c.id_alcada_wf_custo and c.id_alcada_wf = 1)");
    // Rule set 1 already has its generated group, so this run has something to remove before it
    // reaches the band without an amount. That makes the counts below a check that the removal was
    // undone, not just that nothing new was added.
    e = ErrorOf([&] { session->Execute(apply, {{"id", Variant(1.0)}}); });
    EXPECT_NE(e.find("ORA-20005"), std::string::npos) << e;
    EXPECT_EQ(snapshot(), before);
}

// ---- copiar_regras ------------------------------------------------------------------

// Rules and bands of a rule set, without identifiers or stamps, to compare copies.
using RuleRows = std::multiset<std::vector<std::string>>;

// Returns the rules and bands as rows of text, each tagged with its kind: E and D for rules, EV
// and DV for their bands. A band carries the codes of its rule in place of the rule's key, so it
// stays tied to its rule and still compares equal in a copy with new keys. The multiset ignores
// the order but keeps duplicates, so a row copied twice is noticed.
RuleRows RuleContents(oracle::Session& s, int64_t ruleSet) {
    RuleRows out;
    const oracle::Binds id = {{"id", Variant(ruleSet)}};
    auto add = [&](const std::string& sql) {
        for (const auto& r : s.Query(sql, id).rows) {
            std::vector<std::string> v;
            // Nulls become a marker text, so a level that is missing in one rule set and filled in
            // the other makes the rows differ.
            for (const auto& x : r) v.push_back(x.IsNull() ? "<null>" : x.AsString());
            out.insert(v);
        }
    };
    add("select 'E', codigo_familia, codigo_grupo, alcada_valor, nivel_1, nivel_2, nivel_3, "
        "nivel_4 from korva_ger.alcada_wf_grupo where id_alcada_wf = :id");
    add("select 'EV', g.codigo_familia, g.codigo_grupo, v.alcada_valor, v.nivel_1, v.nivel_2, "
        "v.nivel_3, v.nivel_4 from korva_ger.alcada_wf_grupo g, korva_ger.alcada_wf_grupo_valor v "
        "where v.id_alcada_wf_grupo = g.id_alcada_wf_grupo and g.id_alcada_wf = :id");
    add("select 'D', codigo_objeto_custo, alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4 "
        "from korva_ger.alcada_wf_custo where id_alcada_wf = :id");
    add("select 'DV', c.codigo_objeto_custo, v.alcada_valor, v.nivel_1, v.nivel_2, v.nivel_3, "
        "v.nivel_4 from korva_ger.alcada_wf_custo c, korva_ger.alcada_wf_custo_valor v "
        "where v.id_alcada_wf_custo = c.id_alcada_wf_custo and c.id_alcada_wf = :id");
    return out;
}

TEST_P(Routines, CopiarRegrasCopiesRulesAndBands) {
    auto session = Module("ADM_COMPRAS");
    // The copy belongs to the package regras_workflow, not to pkg_regras_workflow, which holds
    // gerar_regras. The two names are easily confused.
    session->Execute(
        "begin\nkorva_ger.regras_workflow.copiar_regras(:p_id_alcada_wf,:p_empresa_destino);\n"
        "end;",
        {{"p_id_alcada_wf", Variant(1.0)}, {"p_empresa_destino", Variant(3.0)}});
    auto admin = Admin();
    // Company 3 has no rule set before the call, so the one row found here is the copy and its new
    // key can be taken from it.
    const auto copy = admin->Query(
        "select id_alcada_wf, situacao, ativo, usuario_criacao, data_criacao from "
        "korva_ger.alcada_wf where codigo_empresa = 3");
    ASSERT_EQ(copy.rows.size(), 1u);
    const auto& row = copy.rows[0];
    EXPECT_GT(row[0].AsInteger(), erp::kDemoInactiveRuleSet) << "drawn from the sequence";
    EXPECT_EQ(row[1].AsInteger(), 0) << "not applied for the new company";
    EXPECT_EQ(row[2].AsInteger(), 1) << "as active as its source";
    EXPECT_EQ(row[3].AsString(), "ADM_COMPRAS");
    // Date values count in days, so 60.0 / 86400 allows one minute between the database's clock
    // and the test's.
    EXPECT_NEAR(row[4].AsDateTime(), sys::Now(), 60.0 / 86400);

    const int64_t id = row[0].AsInteger();
    const RuleRows source = RuleContents(*admin, 1);
    // Makes sure that the comparison below has real content and cannot succeed on two nearly empty
    // rule sets.
    ASSERT_GT(source.size(), 10u);
    EXPECT_EQ(RuleContents(*admin, id), source);
    // Every copied row is marked as changed, and new identifiers never collide.
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = :id "
                    "and nvl(alterado, 0) <> 1",
                    {{"id", Variant(id)}}),
              0);
    // The difference is 0 only if no key occurs twice: 12 rows with 11 distinct keys would give 1.
    EXPECT_EQ(Count(*admin,
                    "select count(*) - count(distinct id_alcada_wf_grupo_valor) from "
                    "korva_ger.alcada_wf_grupo_valor"),
              0);
    // The source is untouched.
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.alcada_wf_grupo where "
                    "id_alcada_wf = 1 and nvl(alterado,0) = 1"),
              0);
}

TEST_P(Routines, CopiarRegrasRefusals) {
    struct Case {
        const char* id;
        const char* user;
        double source;
        double destination;
        const char* error;
    };
    // Each case has its own reason for refusal, told apart by the error code. Copying company 1 to
    // itself gives the same code as company 2, since in both the destination already has a rule
    // set. In the last case the company exists, but the analyst has access to 1, 2 and 4 and not
    // to 5.
    const Case cases[] = {
        {"unknown-source", "ADM_COMPRAS", 999, 3, "ORA-20001"},
        {"not-a-company", "ADM_COMPRAS", 1, 99, "ORA-20002"},
        {"has-rule-set", "ADM_COMPRAS", 1, 2, "ORA-20003"},
        {"same-company", "ADM_COMPRAS", 1, 1, "ORA-20003"},
        {"no-access", "ANALISTA_COMPRAS", 1, 5, "ORA-20004"},
    };
    auto admin = Admin();
    const int64_t sets = Count(*admin, "select count(*) from korva_ger.alcada_wf");
    const int64_t rules = Count(*admin, "select count(*) from korva_ger.alcada_wf_grupo");
    for (const Case& c : cases) {
        auto session = Module(c.user);
        const std::string e = ErrorOf([&] {
            session->Execute(
                "begin korva_ger.regras_workflow.copiar_regras(:p_id_alcada_wf,"
                ":p_empresa_destino); end;",
                {{"p_id_alcada_wf", Variant(c.source)},
                 {"p_empresa_destino", Variant(c.destination)}});
        });
        EXPECT_NE(e.find(c.error), std::string::npos) << c.id << ": " << e;
    }
    // The totals are taken after all the cases, so a refused copy that left a rule set or a family
    // and group rule behind in any of them is noticed here.
    EXPECT_EQ(Count(*admin, "select count(*) from korva_ger.alcada_wf"), sets);
    EXPECT_EQ(Count(*admin, "select count(*) from korva_ger.alcada_wf_grupo"), rules);
}

// ---- sequences, clock, users ------------------------------------------------------------

TEST_P(Routines, SequencesContinueAfterTheDemoRows) {
    auto session = Module("ADM_COMPRAS");
    auto admin = Admin();
    const std::pair<const char*, const char*> seqs[] = {
        {"KORVA_GER.SQ_ALCADA_WF", "select max(id_alcada_wf) from korva_ger.alcada_wf"},
        {"KORVA_GER.SQ_ALCADA_WF_GRUPO",
         "select max(id_alcada_wf_grupo) from korva_ger.alcada_wf_grupo"},
        {"KORVA_GER.SQ_ALCADA_WF_GRUPO_VALOR",
         "select max(id_alcada_wf_grupo_valor) from korva_ger.alcada_wf_grupo_valor"},
        {"KORVA_GER.SQ_ALCADA_WF_CUSTO",
         "select max(id_alcada_wf_custo) from korva_ger.alcada_wf_custo"},
        {"KORVA_GER.SQ_ALCADA_WF_CUSTO_VALOR",
         "select max(id_alcada_wf_custo_valor) from korva_ger.alcada_wf_custo_valor"},
    };
    for (const auto& [seq, max] : seqs) {
        const auto r =
            session->Query(std::string("SELECT ") + seq + ".NEXTVAL SEQUENCIAL FROM DUAL");
        EXPECT_EQ(r.columns.at(0).name, "SEQUENCIAL");
        // On a fresh copy of the demo nothing has been drawn yet, so the first value must be the
        // highest existing key plus one. A lower value would collide with a demo row at the first
        // insert; the exact match also rules out a gap.
        EXPECT_EQ(r.rows.at(0).at(0).AsInteger(), Count(*admin, max) + 1) << seq;
    }
}

// Declared types reach the data-access layer with precision and scale, and the change
// mark has no default: a band inserted without it reads as unchanged.
TEST_P(Routines, RuleTablesDeclareTheTypesTheModuleMaps) {
    auto session = Module("ADM_COMPRAS");
    // The insert leaves out alterado, and the unusual amount 1234.5 is what the query below finds
    // the row by.
    session->Execute(
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, data_criacao, usuario_criacao, alcada_valor, nivel_1) values "
        "(korva_ger.sq_alcada_wf_grupo_valor.nextval, 1, sysdate, user, 1234.5, 'ADM_COMPRAS')");
    const auto r = session->Query(
        "select a.id_alcada_wf_grupo_valor, a.alcada_valor, a.nivel_1, a.data_criacao, "
        "a.alterado, nvl(a.alterado,0) alterado_nvl from korva_ger.alcada_wf_grupo_valor a "
        "where a.alcada_valor = 1234.5");
    ASSERT_EQ(r.rows.size(), 1u);
    // What a column must report. A negative precision means that precision and scale are not
    // compared, and a size of 0 means that the size is not compared.
    struct Col {
        db::DriverType type;
        int precision, scale, size;
    };
    // In the order of the select list. The sixth column, the nvl expression, has no entry here; it
    // is there for its value, checked after the loop.
    const Col expected[] = {{db::DriverType::Decimal, 10, 0, 0},
                            {db::DriverType::DecimalHigh, 15, 2, 0},
                            {db::DriverType::String, -1, -1, 30},
                            {db::DriverType::DateTime, -1, -1, 0},
                            {db::DriverType::Decimal, 1, 0, 0}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& c = r.columns.at(i);
        EXPECT_EQ(c.type, expected[i].type) << c.name;
        if (expected[i].precision >= 0) {
            EXPECT_EQ(c.precision, expected[i].precision) << c.name;
            EXPECT_EQ(c.scale, expected[i].scale) << c.name;
        }
        if (expected[i].size > 0) {
            EXPECT_EQ(c.size, expected[i].size) << c.name;
        }
    }
    EXPECT_TRUE(r.rows[0][4].IsNull());
    EXPECT_EQ(r.rows[0][5].AsInteger(), 0);
    EXPECT_DOUBLE_EQ(r.rows[0][1].AsFloat(), 1234.5);
}

TEST_P(Routines, ServerClockOffsetMovesSysdate) {
    // The offset is 10,801 seconds. The admin session is a temporary that is closed at the end of
    // this statement, and the clock is read in a session opened later, so the offset must outlast
    // the session that set it.
    Admin()->SetServerClockOffset(3 * 3600 + 1);
    auto session = Module("ANALISTA_COMPRAS");
    const double server =
        session->Query("SELECT SYSDATE \"Data\" FROM DUAL").rows.at(0).at(0).AsDateTime();
    // Both values are in days: 10,801 / 86,400 is about 0.125. The five seconds allowed cover the
    // time between reading the server's clock and the local one.
    EXPECT_NEAR(server - sys::Now(), (3 * 3600 + 1) / 86400.0, 5.0 / 86400);
}

TEST_P(Routines, UserAdministration) {
    auto admin = Admin();
    erp::CreateUser(*admin, "comprador2", "Senha-de-teste-1");
    // The name was created in lower case, so the refusal of the upper-case form shows that both
    // stand for one user.
    EXPECT_NE(ErrorOf([&] { erp::CreateUser(*admin, "COMPRADOR2", "x"); }).find("already exists"),
              std::string::npos);
    auto s = oracle::Session::Logon(path_, "COMPRADOR2", "Senha-de-teste-1");
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + TestSecrets().role + "\"");
    // A new user has no flags set and no company.
    EXPECT_EQ(Count(*s, "select nvl(korva.pkg_korva.get_NO_DELETE,0) from dual"), 0);
    EXPECT_EQ(Count(*s,
                    "select count(*) from korva_fis.empresa where "
                    "korva.permissao_empresa(codigo_empresa) = 1"),
              0);

    erp::SetUserPassword(*admin, "COMPRADOR2", "Outra-senha-2");
    EXPECT_NE(ErrorOf([&] { oracle::Session::Logon(path_, "COMPRADOR2", "Senha-de-teste-1"); }),
              "");
    // The logon itself is the check: it throws on a wrong password and that fails the test. The
    // returned session is not kept, so it is closed at once and does not stand in the way of
    // DropUser.
    oracle::Session::Logon(path_, "COMPRADOR2", "Outra-senha-2");

    s.reset();  // a user still logged on cannot be dropped
    erp::DropUser(*admin, "COMPRADOR2");
    EXPECT_NE(ErrorOf([&] { oracle::Session::Logon(path_, "COMPRADOR2", "Outra-senha-2"); }), "");
    const auto users = erp::ListUsers(*admin);
    // With COMPRADOR2 dropped only the two demo users are left, and the analyst comes second in
    // the list.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].name, "ANALISTA_COMPRAS");
    EXPECT_EQ(users[1].companies, (std::vector<int64_t>{1, 2, 4}));

    // Names that could change the DDL, and passwords that cannot be quoted, are refused
    // before any SQL is built.
    for (const char* name : {"x; drop user adm_compras", "a\"b", "", "1ABC", "KORVA_GER",
                             "NOME_COM_MAIS_DE_TRINTA_CARACTERES"})
        EXPECT_NE(ErrorOf([&] { erp::CreateUser(*admin, name, "Senha-1"); }), "") << name;
    const std::string e = ErrorOf([&] { erp::CreateUser(*admin, "NOVO", "abc\"def"); });
    EXPECT_NE(e, "");
    EXPECT_EQ(e.find("abc"), std::string::npos) << "the password is never shown";
}

// ---- calls, grants and failures on either backend ---------------------------------------

TEST_P(Routines, FunctionsCalledFromSql) {
    auto s = Module("ANALISTA_COMPRAS");  // companies 1, 2 and 4; company 1 set
    // The argument may be given by position, by name, as text or as an expression; null and 1.5
    // give 0 and not an error. With company 1 set, GET_EMPRESA + 1 is 2, to which the analyst has
    // access. In the count, companies 1, 2 and 4 without the current one leave two.
    const std::pair<const char*, int64_t> cases[] = {
        {"SELECT KORVA.PERMISSAO_EMPRESA(1) FROM DUAL", 1},
        {"SELECT korva.permissao_empresa(5) FROM DUAL", 0},
        {"SELECT KORVA.PERMISSAO_EMPRESA(CODIGO_EMPRESA => 2) FROM DUAL", 1},
        {"SELECT KORVA.PERMISSAO_EMPRESA('4') FROM DUAL", 1},
        {"SELECT KORVA.PERMISSAO_EMPRESA(NULL) FROM DUAL", 0},
        {"SELECT KORVA.PERMISSAO_EMPRESA(1.5) FROM DUAL", 0},
        {"SELECT KORVA.PERMISSAO_EMPRESA(KORVA.PKG_KORVA.GET_EMPRESA + 1) FROM DUAL", 1},
        {"SELECT COUNT(*) FROM KORVA_FIS.EMPRESA E WHERE KORVA.PERMISSAO_EMPRESA("
         "E.CODIGO_EMPRESA) = 1 AND E.CODIGO_EMPRESA <> KORVA.PKG_KORVA.GET_EMPRESA",
         2},
    };
    for (const auto& [sql, expected] : cases) EXPECT_EQ(Count(*s, sql), expected) << sql;
    EXPECT_EQ(Count(*s, "SELECT KORVA.PERMISSAO_EMPRESA(:e) FROM DUAL", {{"e", Variant(2.0)}}), 1);
    // The function's parameter is CODIGO_EMPRESA, as used above; a call naming it EMPRESA must
    // fail instead of being taken by position.
    const std::string wrong =
        ErrorOf([&] { s->Query("SELECT KORVA.PERMISSAO_EMPRESA(EMPRESA => 1) FROM DUAL"); });
    EXPECT_NE(wrong.find("PLS-00306"), std::string::npos) << wrong;
}

TEST_P(Routines, ExecuteIsRefusedWithoutTheGrant) {
    // Logged on, the role not enabled: the routines are out of reach.
    auto s = oracle::Session::Logon(path_, "ANALISTA_COMPRAS", TestSecrets().analista);
    // The same missing right is reported in two ways: a query does not know the name and gives
    // ORA-00904, while a block gives PLS-00201.
    const std::string fromSql =
        ErrorOf([&] { s->Query("SELECT KORVA.PERMISSAO_EMPRESA(1) FROM DUAL"); });
    EXPECT_NE(fromSql.find("ORA-00904"), std::string::npos) << fromSql;
    const std::string fromBlock =
        ErrorOf([&] { s->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(1); END;"); });
    EXPECT_NE(fromBlock.find("PLS-00201"), std::string::npos) << fromBlock;
    // The rest needs a server with logins of its own, which a SQLite file does not have.
    if (backend() == Backend::SQLite) return;
    // The server itself refuses the function to the user's login, whatever the client.
    const std::string role = oracle::PgRoleName("ANALISTA_COMPRAS", oracle::PgDatabaseName(path_));
    // libpq takes the keys and values as two parallel arrays, each ended by a null pointer. The
    // final argument 1 of the connect call lets the dbname entry hold a whole connection string,
    // as path_ does. A later entry replaces an earlier one, so user and password must come after
    // dbname to take effect over anything in that string.
    const char* keys[] = {"dbname", "user", "password", nullptr};
    const char* values[] = {path_.c_str(), role.c_str(), TestSecrets().analista.c_str(), nullptr};
    // The deleter closes the connection on each way out, including the early return of the ASSERT
    // below.
    std::unique_ptr<PGconn, decltype(&PQfinish)> raw(PQconnectdbParams(keys, values, 1), &PQfinish);
    ASSERT_EQ(PQstatus(raw.get()), CONNECTION_OK) << PQerrorMessage(raw.get());
    for (const char* call : {"select korva.permissao_empresa(1)",
                             "select korva_ger.\"pkg_regras_workflow.gerar_regras\"(2)"}) {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(raw.get(), call), &PQclear);
        // The field is null when the statement succeeded. It is replaced by an empty text so that
        // a call that wrongly works fails the comparison instead of handing on a null pointer.
        // 42501 is the SQLSTATE for insufficient privilege.
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        EXPECT_STREQ(state ? state : "", "42501") << call;
    }
}

TEST_P(Routines, AFailingRoutineUndoesOnlyItsStatement) {
    auto s = Module("ADM_COMPRAS");
    auto admin = Admin();
    const std::string changed =
        "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 2 and nivel_4 = "
        "'ADM_COMPRAS'";
    const std::string generated =
        "select count(*) from korva_ger.workflow w, korva_ger.grupo_workflow g where "
        "w.id_grupo_workflow = g.id_grupo_workflow and g.id_alcada_wf = 1";
    const int64_t workflows = Count(*admin, generated);
    ASSERT_GT(workflows, 0);
    // One band of a family and group rule of rule set 1, the lowest by key. Its number also
    // appears in the error message expected below.
    const int64_t band = Count(*admin,
                               "select min(v.id_alcada_wf_grupo_valor) from "
                               "korva_ger.alcada_wf_grupo_valor v, korva_ger.alcada_wf_grupo r "
                               "where v.id_alcada_wf_grupo = r.id_alcada_wf_grupo and "
                               "r.id_alcada_wf = 1");
    const std::string apply = "begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;";

    // A single transaction spans two successful updates, two failing calls and a commit.
    // PostgreSQL by itself refuses all further statements in a transaction once one has failed, so
    // the statements after each failure also show that just the failing call was undone and the
    // transaction can go on.
    s->StartTransaction();
    s->Execute(
        "update korva_ger.alcada_wf_grupo set nivel_4 = 'ADM_COMPRAS' where id_alcada_wf = 2");
    std::string e = ErrorOf([&] { s->Execute(apply, {{"id", Variant(999.0)}}); });
    EXPECT_EQ(e, "ORA-20001: Regras de alçada 999 não encontradas.");
    // Refused after the old configuration was removed and part of the new one written.
    s->Execute(
        "update korva_ger.alcada_wf_grupo_valor set alcada_valor = null where "
        "id_alcada_wf_grupo_valor = :b",
        {{"b", Variant(band)}});
    e = ErrorOf([&] { s->Execute(apply, {{"id", Variant(1.0)}}); });
    EXPECT_EQ(e, "ORA-20005: Faixa de valor " + std::to_string(band) +
                     " sem valor de alçada maior que zero; corrija-a antes de aplicar as regras.");
    // Read through the session itself, inside the open transaction: the workflows the failed run
    // had removed must be back before the commit, not only for other sessions.
    EXPECT_EQ(Count(*s, generated), workflows);
    s->Execute(
        "update korva_ger.alcada_wf_grupo_valor set alcada_valor = 1 where "
        "id_alcada_wf_grupo_valor = :b and alcada_valor is null",
        {{"b", Variant(band)}});
    s->Commit();
    // The first update came before both failures, so finding it from another session after the
    // commit shows that neither failure took it along.
    EXPECT_GT(Count(*admin, changed), 0) << "the statements before the failures stay";
    EXPECT_EQ(Count(*admin, generated), workflows);
}

// Package state is not transactional, and it belongs to the session, not to the role.
TEST_P(Routines, TheCompanyOutlivesRollbackFailureAndSetRole) {
    auto admin = Admin();
    erp::CreateUser(*admin, "COMPRADOR9", "Senha-de-teste-9");
    // The grant goes directly to the user, so SET_EMPRESA can be called before the role is
    // enabled. That is needed to show that a company set without the role is still there after SET
    // ROLE.
    admin->Execute("GRANT EXECUTE ON KORVA.PKG_KORVA TO COMPRADOR9");
    auto s = oracle::Session::Logon(path_, "COMPRADOR9", "Senha-de-teste-9");
    const std::string get = "select korva.pkg_korva.get_empresa from dual";
    const std::string set = "BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:e); END;";
    s->Execute(set, {{"e", Variant(3.0)}});
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + TestSecrets().role + "\"");
    EXPECT_EQ(Count(*s, get), 3) << "set before the role was enabled";

    s->StartTransaction();
    s->Execute(set, {{"e", Variant(5.0)}});
    s->Rollback();
    EXPECT_EQ(Count(*s, get), 5) << "a rolled-back transaction keeps the company";

    // The block's first call sets company 6 and its second fails, because there is no rule set
    // 999. The company must be 6 afterwards and not the 5 from before, although the block as a
    // whole has failed.
    const std::string e = ErrorOf([&] {
        s->Execute(
            "BEGIN KORVA.PKG_KORVA.SET_EMPRESA(6); "
            "KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS(999); END;");
    });
    EXPECT_NE(e.find("ORA-20001"), std::string::npos) << e;
    EXPECT_EQ(Count(*s, get), 6) << "a failed block keeps what it set";
    s->StartTransaction();
    EXPECT_NE(ErrorOf([&] { s->Execute(set, {{"e", Variant(-1.0)}}); }), "");
    s->Commit();
    EXPECT_EQ(Count(*s, get), 6) << "a refused call changes nothing";
    s.reset();
    erp::DropUser(*admin, "COMPRADOR9");
}

// What the rule generation and the copy write for one rule set, row for row in the order
// the keys were drawn (keys themselves left out: sequences hand out values in blocks).
std::vector<std::string> GenerateAndCopy(const std::string& path, const Secrets& secrets) {
    // The database is given by its locator, so the same steps run on a file and on a server
    // database, and the caller can compare the two results directly.
    auto admin = oracle::Session::OpenAdministrative(path);
    // Company 7: a rule with bands it does not use, bands out of order with a tie, a split
    // rule without bands, the smallest and a large amount, levels with gaps and none.
    const char* rows[] = {
        "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa, situacao, ativo) "
        "values (70, 7, 1, 1)",
        "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
        "codigo_familia, codigo_grupo, alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4) values "
        "(7001, 70, 20, 1, 0, 'ADM_COMPRAS', null, 'ANALISTA_COMPRAS', null)",
        "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
        "codigo_familia, codigo_grupo, alcada_valor, nivel_1) values "
        "(7002, 70, 10, 3, 1, 'NINGUEM')",
        "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
        "codigo_familia, codigo_grupo, alcada_valor, nivel_2) values "
        "(7003, 70, 10, 1, 1, 'ANALISTA_COMPRAS')",
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, alcada_valor, nivel_1) values (7101, 7001, 50, 'ADM_COMPRAS')",
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, alcada_valor, nivel_1, nivel_4) values "
        "(7102, 7002, 1234567.89, 'ADM_COMPRAS', 'RSOUZA_ANTIGO')",
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, alcada_valor, nivel_1) values (7104, 7002, 500, 'B')",
        "insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
        "id_alcada_wf_grupo, alcada_valor, nivel_1) values (7103, 7002, 500, 'A')",
        "insert into korva_ger.alcada_wf_custo (id_alcada_wf_custo, id_alcada_wf, "
        "codigo_objeto_custo, alcada_valor, nivel_3) values (7201, 70, 1001, 1, 'C')",
        "insert into korva_ger.alcada_wf_custo (id_alcada_wf_custo, id_alcada_wf, "
        "codigo_objeto_custo, alcada_valor) values (7202, 70, 1002, 0)",
        "insert into korva_ger.alcada_wf_custo_valor (id_alcada_wf_custo_valor, "
        "id_alcada_wf_custo, alcada_valor, nivel_1, nivel_2) values (7302, 7201, 999.99, 'D', "
        "'E')",
        "insert into korva_ger.alcada_wf_custo_valor (id_alcada_wf_custo_valor, "
        "id_alcada_wf_custo, alcada_valor, nivel_1) values (7301, 7201, 0.01, 'F')",
    };
    // The keys are fixed numbers far above those of the demo and are not drawn from the sequences,
    // so the source rows are the same on both backends.
    for (const char* sql : rows) admin->Execute(sql);
    auto s = oracle::Session::Logon(path, "ADM_COMPRAS", secrets.adm);
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + secrets.role + "\"");
    // The rule set is generated for company 7 and then copied to company 8, which must have no
    // rule set of its own yet or the copy would be refused. The results are told apart below by
    // rule set 70 and by company 8.
    s->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(70); end;");
    s->Execute("begin korva_ger.regras_workflow.copiar_regras(70, 8); end;");

    std::vector<std::string> out;
    // Each key by its rank among the keys read, so that rows refer to each other.
    std::map<std::string, std::string> rank;
    // Turns each row of a query into one line of text. The first column is the row's own key: it
    // is given a rank but not printed. The next keys columns refer to other rows and are printed
    // as ranks; the rest is printed as it is. The prefixes such as G# and W# keep equal numbers
    // from different tables apart.
    auto read = [&](const std::string& what, const std::string& sql, size_t keys) {
        for (const auto& row : admin->Query(sql).rows) {
            std::string line = what;
            // The rank is the number of keys already known, so the first group gets 0. A key is
            // entered before its row is printed, and the rows referred to must be read first:
            // groups before workflows, workflows before items, rules before their bands.
            rank.emplace(row[0].AsString(), std::to_string(rank.size()));
            for (size_t i = 1; i < row.size(); ++i) {
                const std::string v = row[i].IsNull() ? "<null>" : row[i].AsString();
                // A reference to a known key becomes its rank, so the workflows of the first group
                // start with W|0| whatever number the sequence gave. An unknown reference is
                // printed with a question mark and its raw value, which makes a row pointing to
                // the wrong place stand out.
                line += "|" + (i <= keys ? rank.count(v) ? rank[v] : "?" + v : v);
            }
            out.push_back(line);
        }
    };
    // Read first and with no references of its own, so the generated group always gets rank 0; the
    // caller's cutting of the workflow lines counts on that single digit.
    read("G",
         "select 'G#' || id_grupo_workflow, descricao, codigo_empresa, ativo, origem, "
         "id_alcada_wf, usuario_criacao from korva_ger.grupo_workflow where id_alcada_wf = 70",
         0);
    read("W",
         "select 'W#' || w.id_workflow, 'G#' || w.id_grupo_workflow, w.descricao, "
         "w.tipo_compra, w.codigo_familia, w.codigo_grupo, w.codigo_objeto_custo, "
         "w.valor_inicial, w.valor_final, w.id_regra, w.id_faixa from korva_ger.workflow w, "
         "korva_ger.grupo_workflow g where w.id_grupo_workflow = g.id_grupo_workflow and "
         "g.id_alcada_wf = 70 order by w.id_workflow",
         1);
    read("I",
         "select i.id_workflow_item, 'W#' || i.id_workflow, i.nivel, i.username from "
         "korva_ger.workflow_item i, korva_ger.workflow w, korva_ger.grupo_workflow g where "
         "i.id_workflow = w.id_workflow and w.id_grupo_workflow = g.id_grupo_workflow and "
         "g.id_alcada_wf = 70 order by i.id_workflow_item",
         1);
    read("S",
         "select 'S#' || id_alcada_wf, codigo_empresa, situacao, ativo, usuario_criacao from "
         "korva_ger.alcada_wf where codigo_empresa = 8",
         0);
    read("R",
         "select 'R#' || r.id_alcada_wf_grupo, 'S#' || r.id_alcada_wf, r.codigo_familia, "
         "r.codigo_grupo, r.alcada_valor, r.nivel_1, r.nivel_2, r.nivel_3, r.nivel_4, r.alterado, "
         "r.usuario_criacao from korva_ger.alcada_wf_grupo r, korva_ger.alcada_wf a where "
         "r.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 8 order by r.id_alcada_wf_grupo",
         1);
    read("RV",
         "select v.id_alcada_wf_grupo_valor, 'R#' || v.id_alcada_wf_grupo, v.alcada_valor, "
         "v.nivel_1, v.nivel_4, v.alterado from korva_ger.alcada_wf_grupo_valor v, "
         "korva_ger.alcada_wf_grupo r, korva_ger.alcada_wf a where v.id_alcada_wf_grupo = "
         "r.id_alcada_wf_grupo and r.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 8 "
         "order by v.id_alcada_wf_grupo_valor",
         1);
    read("C",
         "select 'C#' || r.id_alcada_wf_custo, 'S#' || r.id_alcada_wf, r.codigo_objeto_custo, "
         "r.alcada_valor, r.nivel_1, r.nivel_3, r.alterado from korva_ger.alcada_wf_custo r, "
         "korva_ger.alcada_wf a where r.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 8 "
         "order by r.id_alcada_wf_custo",
         1);
    read("CV",
         "select v.id_alcada_wf_custo_valor, 'C#' || v.id_alcada_wf_custo, v.alcada_valor, "
         "v.nivel_1, v.nivel_2, v.alterado from korva_ger.alcada_wf_custo_valor v, "
         "korva_ger.alcada_wf_custo r, korva_ger.alcada_wf a where v.id_alcada_wf_custo = "
         "r.id_alcada_wf_custo and r.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 8 "
         "order by v.id_alcada_wf_custo_valor",
         1);
    return out;
}

TEST(RoutinesOnBothBackends, GerarRegrasAndCopiarRegrasWriteTheSame) {
    // This test uses no fixture and needs both backends at once, so it asks for the server cluster
    // itself and registers the routines itself.
    REQUIRE_PG_CLUSTER();
    erp::RegisterRoutines();
    const std::string file = (TempRoot() / "same-rows.db").string();
    oracle::CopyDatabase(DemoTemplate().string(), file);
    // Copies the server's demo template when created and drops the copy when the test ends, also
    // when an ASSERT leaves early. The name is a member initializer, so it is set before the
    // constructor's body uses it.
    const struct ServerCopy {
        std::string name = ServerDatabaseName("same_rows");
        ServerCopy() {
            oracle::CopyDatabase(ServerLocator(ServerDemoTemplate()), ServerLocator(name));
        }
        ~ServerCopy() { DropServerDatabase(name); }
    } server;
    const std::vector<std::string> expected = GenerateAndCopy(file, TestSecrets());
    // The file's result is the yardstick for the server. A minimum size keeps two almost empty
    // lists from passing as equal.
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(GenerateAndCopy(ServerLocator(server.name), TestSecrets()), expected);
    // The stretches as written: a tie of amounts by band, thousands in the description.
    std::string descriptions;
    // rfind with position 0 tests whether the line starts with W|. A workflow line looks like
    // W|0|Estoque..., so the description starts at index 4, and the first bar from index 6 on is
    // the one that ends it. The lines are cut there and joined for one search.
    for (const std::string& row : expected)
        if (row.rfind("W|", 0) == 0) descriptions += row.substr(0, row.find('|', 6)) + "\n";
    EXPECT_NE(descriptions.find("Estoque - família 10, grupo 3 até R$ 1.234.567,89"),
              std::string::npos)
        << descriptions;
}

TEST(ErpSchema, EmptyDatabaseAndNoFileLeftOnFailure) {
    erp::RegisterRoutines();
    const std::string path = (TempRoot() / "empty.db").string();
    // An empty database still has the tables and sequences: the company table can be queried and
    // holds no row, and the first key drawn is 1 because no demo rows came before it.
    erp::CreateEmptyDatabase(path, erp::GenerateRolePassword());
    auto admin = oracle::Session::OpenAdministrative(path);
    EXPECT_EQ(admin->Query("select count(*) from korva_fis.empresa").rows.at(0).at(0).AsInteger(),
              0);
    EXPECT_EQ(admin->Query("select korva_ger.sq_alcada_wf.nextval from dual")
                  .rows.at(0)
                  .at(0)
                  .AsInteger(),
              1);

    // A demo without the analyst's password is refused before anything is written.
    const std::string demo = (TempRoot() / "incomplete.db").string();
    // Just one of the two demo users gets a password. Besides the error, the test checks that the
    // refused creation left no file at the path.
    EXPECT_NE(ErrorOf([&] {
                  erp::CreateDemoDatabase(demo, erp::GenerateRolePassword(),
                                          {{"ADM_COMPRAS", "Senha-1"}});
              }),
              "");
    EXPECT_FALSE(fs::exists(demo));
}

TEST(ErpPasswords, GeneratedRolePasswords) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string p = erp::GenerateRolePassword();
        // Generated passwords must pass the same check the configuration file applies, or a new
        // database could have a role password its configuration refuses. They also start with a
        // capital letter.
        EXPECT_TRUE(sys::ConfigFile::IsValidRolePassword(p)) << p;
        EXPECT_TRUE(p[0] >= 'A' && p[0] <= 'Z') << p;
        seen.insert(p);
    }
    // The set drops repeats, so a size of 200 means that all 200 passwords were different.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(ErpPasswords, ParsePasswordsLines) {
    // The comment line and the empty line are skipped. A line is split at its first equals sign,
    // so the first password keeps its second one. The carriage return goes, but the blank before
    // it stays as part of the password. Names lose the blanks around them and are turned into
    // upper case.
    std::istringstream in("# demo\n\nadm_compras=a=b c \r\n  ANALISTA_COMPRAS =x\n");
    const erp::Passwords p = erp::ParsePasswords(in);
    EXPECT_EQ(p.at("ADM_COMPRAS"), "a=b c ");
    EXPECT_EQ(p.at("ANALISTA_COMPRAS"), "x");
    std::istringstream bad("ADM_COMPRAS=x\nsecret-without-equals\n");
    // The faulty line has no equals sign and might be a password typed alone, so the message gives
    // its number, 2, and none of its text.
    const std::string e = ErrorOf([&] { erp::ParsePasswords(bad); });
    EXPECT_NE(e.find("line 2"), std::string::npos);
    EXPECT_EQ(e.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace erp_test
