// The simulation and check window, driven by a scripted user from the list window and from
// the editor on the demo database: routes of the rule set and of the applied workflow side
// by side, the amount refused in its field, problems that open the editor on their row, and
// the authority matrix written through the save dialog.
#include "approval/alcadas_compra_simulacao.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "approval/alcadas_compra_detalhe.h"
#include "approval_fixture.h"
#include "search/pesquisa_global_xe_report.h"
#include "search/search_dialogs.h"
#include "support/temp_dir.h"

namespace {

using approval::TF_Alcadas_Compra;
using approval::TF_Alcadas_Compra_Detalhe;
using approval::TF_Alcadas_Compra_Simulacao;

// Checks the reading of a typed purchase amount, and then the simulation window as a scripted user
// meets it. Most tests prepare rules in the database, open the list window, and register a handler
// for each dialog before the click that opens it, because the handler runs while that click is
// still being processed. Inside the handler the test picks a purchase, types an amount and
// compares captions and grid rows. The fixture's helpers supply the search choice, a banded rule
// to aim at, the route grid as text and a summary of the tables for before and after comparison.
TEST(ValorCompra, RefusesWhatIsNotAnAmount) {
    struct Case {
        const char* texto;
        int64_t centavos;  // -1: refused
        // Compared only for refused texts; for an accepted one the loop checks the amount and
        // prints the error only if the reading failed.
        const char* erro;
    };
    // With a comma present the dots are thousands separators, so "1.234.567,8" gives 123456780
    // centavos; a lone dot as in "1500.5" is read as the decimal mark and gives 150050. A third
    // decimal is refused, not rounded, and a number too large gets the same message as text that
    // is no number.
    const Case cases[] = {
        {"1500", 150000, ""},
        {" 1.500,50 ", 150050, ""},
        {"1.234.567,8", 123456780, ""},
        {"1500.5", 150050, ""},
        {"R$ 10,00", 1000, ""},
        {"0", 0, ""},
        {"", -1, "Informe o valor da compra."},
        {"   ", -1, "Informe o valor da compra."},
        {"abc", -1,
         "Valor inválido: digite um número, como 1.500,00 (vírgula antes dos centavos)."},
        {"1,2,3", -1,
         "Valor inválido: digite um número, como 1.500,00 (vírgula antes dos centavos)."},
        {"15.00.0", -1,
         "Valor inválido: digite um número, como 1.500,00 (vírgula antes dos centavos)."},
        {"1e5", -1,
         "Valor inválido: digite um número, como 1.500,00 (vírgula antes dos centavos)."},
        {"-5", -1, "O valor da compra não pode ser negativo."},
        {"-0,01", -1, "O valor da compra não pode ser negativo."},
        {"10,555", -1, "Informe o valor com no máximo duas casas decimais."},
        {"99999999999999", -1,
         "Valor inválido: digite um número, como 1.500,00 (vírgula antes dos centavos)."},
    };
    for (const Case& c : cases) {
        const approval::TValorCompra v = approval::LeValorCompra(c.texto);
        // Zero is an accepted amount, so only a negative value can stand for a refusal in the
        // table.
        if (c.centavos < 0) {
            EXPECT_FALSE(v.Centavos) << c.texto;
            EXPECT_EQ(v.Erro, c.erro) << c.texto;
        } else {
            // ASSERT and not EXPECT, because the next line dereferences the optional; the text in
            // the message tells which row of the table failed.
            ASSERT_TRUE(v.Centavos) << c.texto << ": " << v.Erro;
            EXPECT_EQ(*v.Centavos, c.centavos) << c.texto;
        }
    }
}

// Shared by the TEST_P cases below, with the backend as the parameter. The helpers only prepare or
// read; each test opens and closes its own windows.
class Simulacao : public erp_test::OnBothBackends<approval_test::ModuloCarregado> {
  protected:
    // The next search dialog: the user picks the row whose first column is `a` (and third
    // `b`, for family and group).
    void EscolheNaPesquisa(int64_t a, int64_t b = -1) {
        // This only registers the answer, so it must be called before the click that opens the
        // search. The parameters are captured by value because the handler runs after this
        // function has returned.
        user->WhenModal("F_PesquisaGlobalXEReport", [=, this](ui::TCustomForm&) {
            auto* d = search::F_PesquisaGlobalXEReport;
            auto* v = d->cxGrid1DBTableView1;
            for (int r = 0; r < v->RowCount(); ++r)
                if (v->CellValue(r, d->GridColumn(1)).AsInteger() == a &&
                    (b < 0 || v->CellValue(r, d->GridColumn(3)).AsInteger() == b)) {
                    // The row is focused first and confirmed with OK; returning here keeps the
                    // loop from going on over a dialog that was just confirmed.
                    user->ClickCell(v, r, d->GridColumn(1));
                    user->Click(d->B_OK);
                    return;
                }
            // A missing row is reported as a failure, and the dialog is still cancelled so that
            // the script does not stay stuck in a modal window.
            ADD_FAILURE() << "no search row " << a << "/" << b;
            user->Click(d->B_Cancela);
        });
    }

    // The first stock rule of rule set 1 (company 1, applied) split into bands: family,
    // group, and its band amounts with their level-1 approvers, by amount.
    struct RegraComFaixas {
        int64_t familia = 0, grupo = 0, id = 0;
        // Ascending by amount, so the first entry is the lowest band and the last the highest; an
        // empty string stands for a band with no level-1 approver.
        std::vector<std::pair<double, std::string>> faixas;
    };
    RegraComFaixas PrimeiraRegraComFaixas() {
        RegraComFaixas r;
        // The ordering by family and group makes "first" mean the same rule on each run; a rule
        // with alcada_valor 0 has no bands and is left out.
        const auto regra = Linhas(
            "select codigo_familia, codigo_grupo, id_alcada_wf_grupo from "
            "korva_ger.alcada_wf_grupo "
            "where id_alcada_wf = 1 and alcada_valor = 1 order by codigo_familia, codigo_grupo");
        r.familia = regra.at(0).at(0).AsInteger();
        r.grupo = regra.at(0).at(1).AsInteger();
        r.id = regra.at(0).at(2).AsInteger();
        // The order by amount is what lets the tests use the first and last entries as the lowest
        // and highest limits. A null approver becomes an empty string here.
        for (const auto& f : Linhas("select alcada_valor, nivel_1 from "
                                    "korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = " +
                                    std::to_string(r.id) + " order by alcada_valor"))
            r.faixas.emplace_back(f.at(0).AsFloat(), f.at(1).IsNull() ? "" : f.at(1).AsString());
        return r;
    }

    // The rows of the route grid: level, current, applied, differs.
    static std::vector<std::vector<std::string>> Rota(TF_Alcadas_Compra_Simulacao& s) {
        // The cells are taken as displayed text, so the tests compare what the user reads. The
        // last column is empty when both sides agree and "Sim" when they differ.
        std::vector<std::vector<std::string>> out;
        auto* v = s.view_Rota;
        for (int r = 0; r < v->RowCount(); ++r)
            out.push_back({v->CellText(r, s.view_RotaNIVEL), v->CellText(r, s.view_RotaATUAL),
                           v->CellText(r, s.view_RotaAPLICADO),
                           v->CellText(r, s.view_RotaDIFERENTE)});
        return out;
    }

    // What the rule tables and workflow tables hold, to show that nothing was written.
    std::string Retrato() {
        // Counts and sums are enough to show added or removed rows and changed flags or band
        // limits; an approver name replaced in place leaves this string as it was.
        std::string s;
        for (const char* sql :
             {"select count(*), sum(situacao), sum(ativo) from korva_ger.alcada_wf",
              "select count(*), sum(alterado) from korva_ger.alcada_wf_grupo",
              "select count(*), sum(alterado) from korva_ger.alcada_wf_custo",
              "select count(*), sum(alcada_valor) from korva_ger.alcada_wf_grupo_valor",
              "select count(*) from korva_ger.workflow_item"}) {
            const auto linhas = Linhas(sql);
            // The separator keeps neighbouring numbers apart: without it 1 and 23 would read the
            // same as 12 and 3.
            for (const auto& v : linhas.at(0)) s += v.AsString() + ";";
        }
        return s;
    }
};

// Opens the window twice: first with the rules as they were applied, where both sides must agree,
// then after a direct change to the rules, where only the current side may move.
TEST_P(Simulacao, RoutesAtBandLimitsAgreeUntilARuleChangesAfterApplying) {
    const RegraComFaixas regra = PrimeiraRegraComFaixas();
    // With a single band, the first limit would also be the highest, and the test could not tell
    // an inclusive limit from a jump to the next band.
    ASSERT_GE(regra.faixas.size(), 2u);
    // Taken before any window opens and compared at the very end.
    const std::string antes = Retrato();
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        ASSERT_TRUE(w.btnSimular->Enabled());
        // Registered now, run by the click on btnSimular further down; capturing by reference
        // works because the locals of the test outlive that click.
        user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& f) {
            auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(f);
            // The answer for the search has to be in place before the next line opens it.
            EscolheNaPesquisa(regra.familia, regra.grupo);
            user->Click(s.btnFamiliaGrupo);
            // Makes sure there is a chosen purchase before the next line reads its group.
            ASSERT_TRUE(s.Compra());
            EXPECT_EQ(s.Compra()->group, regra.grupo);

            // Exactly the first band's amount: the first band on both sides.
            std::ostringstream limite;
            // Fixed notation with two decimals guarantees a dot for the replacement below to find:
            // a limit of 5000 becomes "5000.00" and then "5000,00", as a user would type it.
            limite << std::fixed << std::setprecision(2) << regra.faixas[0].first;
            std::string texto = limite.str();
            texto[texto.find('.')] = ',';
            user->Type(s.edtValor, texto);
            user->Click(s.btnSimular);
            EXPECT_EQ(s.lblErroValor->Caption(), "");
            // A limit belongs to its own band: were it exclusive, this exact amount would fall
            // into the second band and the caption would name another limit.
            const std::string faixa1 =
                "faixa \"Até R$ " + rules::Reais(rules::ToCents(regra.faixas[0].first)) + "\"";
            EXPECT_NE(s.lblAtual->Caption().find(faixa1), std::string::npos)
                << s.lblAtual->Caption();
            EXPECT_NE(s.lblAplicado->Caption().find(faixa1), std::string::npos)
                << s.lblAplicado->Caption();
            const auto rota = Rota(s);
            ASSERT_FALSE(rota.empty());
            // Nothing changed since the rules were applied, so at each level both texts must be
            // equal and the difference mark empty.
            for (const auto& linha : rota) {
                EXPECT_EQ(linha[1], linha[2]);
                EXPECT_EQ(linha[3], "");
            }
            // The first band may have no level-1 approver, and then there is no name to look for.
            // The parentheses keep one user name from matching inside a longer one.
            if (!regra.faixas[0].second.empty()) {
                EXPECT_EQ(rota[0][0], "1");
                EXPECT_NE(rota[0][1].find("(" + regra.faixas[0].second + ")"), std::string::npos);
            }

            // Above every band: said plainly on both sides, no approvers.
            user->Type(s.edtValor, "999.999.999,99");
            user->Click(s.btnSimular);
            EXPECT_NE(s.lblAtual->Caption().find("nenhuma faixa de valor cobre esta compra"),
                      std::string::npos);
            EXPECT_NE(s.lblAplicado->Caption().find("nenhuma faixa de valor cobre esta compra"),
                      std::string::npos);
            // The rows of the previous simulation must be gone, not left standing under a caption
            // that says no band applies.
            EXPECT_TRUE(Rota(s).empty());

            // A refused amount says why in the field and clears the route.
            user->Type(s.edtValor, "-10");
            user->Click(s.btnSimular);
            EXPECT_EQ(s.lblErroValor->Caption(), "O valor da compra não pode ser negativo.");
            EXPECT_EQ(s.lblAtual->Caption(), "");
            // Focus goes back to the amount, so the user can correct it at once.
            EXPECT_EQ(s.ActiveControl(), s.edtValor);
            // Closing the window lets the click that opened it return, and only then does the
            // update below run.
            user->Click(s.B_Sair);
        });
        user->Click(w.btnSimular);

        // Level 1 of the first band changes after the rule set was applied (written, not
        // applied): that level differs, and is marked.
        Executa(
            "update korva_ger.alcada_wf_grupo_valor set nivel_1 = 'ANALISTA_COMPRAS' "
            "where id_alcada_wf_grupo = " +
            std::to_string(regra.id) +
            " and alcada_valor = (select min(alcada_valor) from korva_ger.alcada_wf_grupo_valor "
            "where id_alcada_wf_grupo = " +
            std::to_string(regra.id) + ")");
        // A second window is opened after the update; it reads the changed rules, while the
        // applied workflow still holds the old approver.
        user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& f) {
            auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(f);
            EscolheNaPesquisa(regra.familia, regra.grupo);
            user->Click(s.btnFamiliaGrupo);
            // One real is meant to fall into the lowest band, the one the update changed.
            user->Type(s.edtValor, "1");
            user->PressKey(ui::VK_RETURN);  // Enter in the amount simulates
            const auto rota = Rota(s);
            ASSERT_FALSE(rota.empty());
            EXPECT_EQ(rota[0][0], "1");
            EXPECT_EQ(rota[0][1], "Otávio Brandão Lima (ANALISTA_COMPRAS)");
            // The band may have had this same approver before the update; then nothing differs and
            // no mark is expected.
            EXPECT_EQ(rota[0][3], regra.faixas[0].second == "ANALISTA_COMPRAS" ? "" : "Sim");
            user->Click(s.B_Sair);
        });
        user->Click(w.btnSimular);
        user->Click(w.btnSair);
    });
    // The update above changed no count or amount: nothing in the window wrote to the
    // database.
    EXPECT_EQ(Retrato(), antes);
}

// At an amount above each band, the first rule covers nothing while the second, which has no
// bands, covers any amount. The window must therefore report both instead of stopping at the first
// match.
TEST_P(Simulacao, TwoRulesForOnePurchaseAreBothShownAndBothEnforced) {
    // A database made before the unique keys, where a second workstation added a rule
    // without bands for the first banded pair of rule set 1; the rule set was applied so.
    const RegraComFaixas regra = PrimeiraRegraComFaixas();
    // With the unique index in place, the insert below would be rejected for repeating the family
    // and group.
    Executa("drop index korva_ger.ux_alcada_wf_grupo_par");
    // Being without bands (alcada_valor 0), this rule shows up as "Qualquer valor" in the expected
    // text.
    Executa(
        "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
        "codigo_familia, codigo_grupo, alcada_valor, nivel_1, alterado) values (9101, 1, " +
        std::to_string(regra.familia) + ", " + std::to_string(regra.grupo) + ", 0, 'PRIBEIRO', 1)");
    // Must follow the insert: the applied workflow is generated from the rule tables, and the test
    // expects the second rule on that side too.
    Executa("begin korva_ger.pkg_regras_workflow.gerar_regras(1); end;");
    // Read from the employee table rather than written out, so the expected route follows the demo
    // data.
    const std::string nome =
        Linhas("select nome from korva_rh.funcionario where username = 'PRIBEIRO'")
            .at(0)
            .at(0)
            .AsString();
    // The last band has the highest limit because the helper sorted them; it goes through centavos
    // to get the same formatting as the window.
    const std::string maior = rules::Reais(rules::ToCents(regra.faixas.back().first));
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& f) {
            auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(f);
            EscolheNaPesquisa(regra.familia, regra.grupo);
            user->Click(s.btnFamiliaGrupo);
            // Above every band of the first rule: the second still asks for its approver.
            user->Type(s.edtValor, "999.999.999,99");
            user->Click(s.btnSimular);
            // One text serves both captions: apart from the prefix, the two sides must say exactly
            // the same.
            const std::string rotas =
                "2 regras cobrem esta compra; o ERP exige todas: regra 1, nenhuma faixa cobre o "
                "valor (a maior vai até R$ " +
                maior + "); regra 2, faixa \"Qualquer valor\".";
            EXPECT_EQ(s.lblAtual->Caption(), "Regras atuais: " + rotas);
            EXPECT_EQ(s.lblAplicado->Caption(), "Workflow aplicado no ERP: " + rotas);
            // Both rules share one cell per level, and the dash marks the rule that has no
            // approver for this amount.
            const std::string nivel1 = "regra 1: -; regra 2: " + nome + " (PRIBEIRO)";
            // Comparing the whole grid also proves that there is no second level and no difference
            // mark.
            EXPECT_EQ(Rota(s), (std::vector<std::vector<std::string>>{{"1", nivel1, nivel1, ""}}));
            // The check names both rules of the pair as errors.
            int duplicadas = 0;
            auto* p = s.view_Problemas;
            for (int r = 0; r < p->RowCount(); ++r)
                if (p->CellText(r, s.view_ProblemasPROBLEMA).find("2 regras para") !=
                    std::string::npos) {
                    EXPECT_EQ(p->CellText(r, s.view_ProblemasGRAVIDADE), "Erro");
                    ++duplicadas;
                }
            // One problem for each rule of the pair, not one for the pair, so that each row can be
            // found from the list.
            EXPECT_EQ(duplicadas, 2);
            user->Click(s.B_Sair);
        });
        user->Click(w.btnSimular);
        user->Click(w.btnSair);
    });
}

// Tells apart two kinds of nothing: no current rule covers the purchase, and the company has no
// applied workflow at all. Each has its own sentence, and neither leaves rows in the route.
TEST_P(Simulacao, NoRuleAndNoAppliedWorkflowAreSaidPlainly) {
    // Company 2's rule set was never applied; cost object 1030 has no rule there.
    const bool semRegra = Conta(
                              "select count(*) from korva_ger.alcada_wf_custo c, "
                              "korva_ger.alcada_wf a where a.id_alcada_wf = c.id_alcada_wf and "
                              "a.codigo_empresa = 2 and c.codigo_objeto_custo = 1030") == 0;
    // If the demo data gains such a rule, the test stops here and shows the cause, instead of
    // failing later on a caption.
    ASSERT_TRUE(semRegra);
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 2);
        user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& f) {
            auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(f);
            // Without a purchase there is nothing to simulate: the choice is asked for.
            user->Type(s.edtValor, "100");
            // The amount is valid at this point, so the message can only come from the missing
            // purchase.
            user->Click(s.btnSimular);
            EXPECT_EQ(s.lblCompra->Caption(),
                      "Escolha a família e o grupo ou o objeto de custo da compra.");
            EXPECT_EQ(s.lblAtual->Caption(), "");
            // With no second argument, the third column of the search is not looked at; a cost
            // object is found by its first column alone.
            EscolheNaPesquisa(1030);
            user->Click(s.btnObjetoCusto);
            // The 100 typed earlier is not typed again: choosing a purchase must leave the amount
            // in place.
            user->Click(s.btnSimular);
            EXPECT_EQ(s.lblAtual->Caption(), "Regras atuais: nenhuma regra cobre esta compra.");
            EXPECT_EQ(s.lblAplicado->Caption(),
                      "Workflow aplicado no ERP: nenhum workflow de alçadas aplicado para esta "
                      "empresa.");
            EXPECT_TRUE(Rota(s).empty());
            user->Click(s.B_Sair);
        });
        user->Click(w.btnSimular);
        user->Click(w.btnSair);
    });
}

TEST_P(Simulacao, DoubleClickingAProblemOpensTheEditorOnItsRow) {
    // A direct-application rule of company 1 names a user that is no employee.
    const auto alvo = Linhas(
        "select id_alcada_wf_custo, codigo_objeto_custo from korva_ger.alcada_wf_custo "
        "where id_alcada_wf = 1 and nvl(alcada_valor, 0) = 0 order by codigo_objeto_custo");
    // The second rule by cost object, so an editor that merely stopped at the first one would not
    // pass by chance.
    const int64_t id = alvo.at(1).at(0).AsInteger();
    // Written before the window opens, so that its check finds the unknown user.
    Executa("update korva_ger.alcada_wf_custo set nivel_1 = 'NINGUEM' where id_alcada_wf_custo = " +
            std::to_string(id));
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& f) {
            auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(f);
            user->SelectTab(s.pgPrincipal, s.tsVerificacao);
            const auto& problemas = s.Verificacao().problems;
            int linha = -1;
            // Looked up by rule and exact message, since the check may list other problems, for
            // this rule or for others.
            for (size_t i = 0; i < problemas.size(); ++i)
                if (problemas[i].ruleId == id &&
                    problemas[i].message ==
                        "Nível 1: o usuário NINGUEM não corresponde a nenhum funcionário.")
                    linha = static_cast<int>(i);
            ASSERT_GE(linha, 0);
            // The position in the problem list is used as the grid row, so this also checks that
            // the grid keeps the order of the list; the double click below depends on it.
            EXPECT_EQ(s.view_Problemas->CellText(linha, s.view_ProblemasLINHA),
                      problemas[static_cast<size_t>(linha)].row);
            // Coverage: a count, the list on demand.
            EXPECT_FALSE(s.pnlCobertura->Visible());
            user->Click(s.btnListaCobertura);
            EXPECT_TRUE(s.pnlCobertura->Visible());
            // The list holds one row for each uncovered family and group and one for each
            // uncovered cost object: 3 pairs and 2 objects would give 5 rows.
            EXPECT_EQ(static_cast<size_t>(s.view_Cobertura->RowCount()),
                      s.Verificacao().uncoveredPairs.size() +
                          s.Verificacao().uncoveredCostObjects.size());
            // No click on B_Sair follows, unlike in the other handlers: the double click leads on
            // to the editor, which the next handler answers.
            user->DoubleClickCell(s.view_Problemas, linha, s.view_ProblemasPROBLEMA);
        });
        // Registered before the list's btnSimular is clicked, as the editor appears in the course
        // of that same click.
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
            auto& ed = static_cast<TF_Alcadas_Compra_Detalhe&>(f);
            EXPECT_EQ(ed.pgPrincipal->ActivePage(), ed.tsAplicacaoDireta);
            // The right tab is not enough: the current record must be the rule the problem was
            // about.
            EXPECT_EQ(ed.Q_AplicacaoDireta.FieldByName("id_alcada_wf_custo").AsInteger(), id);
            user->Click(ed.B_Sair);
        });
        user->Click(w.btnSimular);
        user->Click(w.btnSair);
    });
}

// The simulation is opened from inside the editor while a row is being edited. It must see the
// pending value, yet neither post it nor end the edit.
TEST_P(Simulacao, FromTheEditorUnsavedChangesCountAndNothingIsWritten) {
    const auto semFaixas = Linhas(
        "select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where id_alcada_wf = 1 and "
        "nvl(alcada_valor, 0) = 0 order by codigo_familia, codigo_grupo");
    const int64_t id = semFaixas.at(0).at(0).AsInteger();
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
            auto& ed = static_cast<TF_Alcadas_Compra_Detalhe&>(f);
            auto* v = ed.view_Estoque;
            int linha = -1;
            // The row is searched by id because the order of the grid need not be that of the
            // query above.
            for (int r = 0; r < v->RowCount(); ++r)
                if (v->CellValue(r, ed.view_EstoqueID_ALCADA_WF_GRUPO).AsInteger() == id) linha = r;
            ASSERT_GE(linha, 0);
            // "Alçada Valor" ticked and not posted: a split rule without bands.
            user->ToggleCheck(v, linha, ed.view_EstoqueALCADA_VALOR);
            // Without this state the test would prove nothing: a row already posted would reach
            // the simulation through the database.
            ASSERT_EQ(ed.Q_Estoque.State(), db::dsEdit);
            // Nested in the editor's handler because this window opens on top of the editor, from
            // its popup menu.
            user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& sf) {
                auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(sf);
                bool achou = false;
                // Rule, severity and text must all match: a rule marked as split but without bands
                // is a warning, not an error, since its own approvers still apply.
                for (const auto& p : s.Verificacao().problems)
                    achou = achou || (p.ruleId == id && p.severity == rules::Severity::Warning &&
                                      p.message ==
                                          "\"Alçada Valor\" está marcada, mas a regra não tem "
                                          "nenhuma faixa de valor; os aprovadores da regra "
                                          "aprovam qualquer valor.");
                EXPECT_TRUE(achou);
                user->Click(s.B_Sair);
            });
            // The handler chooses a menu item by returning it, and has to be registered before the
            // menu pops up on the next line.
            user->WhenPopup([&](ui::TPopupMenu&) { return ed.Simular1; });
            user->Do([&] { ed.Detail_PopupMenu->Popup(10, 10); });
            // The row is still being edited, and nothing reached the database.
            EXPECT_EQ(ed.Q_Estoque.State(), db::dsEdit);
            // The stored flag is still 0 although the editor shows it ticked.
            EXPECT_EQ(Conta("select nvl(alcada_valor, 0) from korva_ger.alcada_wf_grupo where "
                            "id_alcada_wf_grupo = " +
                            std::to_string(id)),
                      0);
            // Drops the pending tick, so the editor closes with no edit left to post.
            ed.Q_Estoque.Cancel();
            user->Click(ed.B_Sair);
        });
        user->Click(w.btnAltera);
        user->Click(w.btnSair);
    });
}

// Goes through three outcomes in one window: a cancelled dialog, a written file and a folder that
// does not exist. The content is read back only after the windows are closed.
TEST_P(Simulacao, ExportWritesTheMatrixWhereTheUserChose) {
    const testsupport::TempDir dir("simulacao-csv");
    // Given without an extension on purpose: the window must add ".csv" and name the completed
    // path in its message.
    const std::string arquivo = (dir.path() / "matriz").string();
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->WhenModal("F_Alcadas_Compra_Simulacao", [&](ui::TCustomForm& f) {
            auto& s = static_cast<TF_Alcadas_Compra_Simulacao&>(f);
            user->WhenSaveDialog("");  // cancelled: nothing written, nothing said
            user->Click(s.btnExporta);
            user->WhenSaveDialog(arquivo);
            user->ExpectMessage(ui::TMsgDlgType::mtInformation,
                                "Matriz de alçadas exportada para " + arquivo + ".csv.");
            user->Click(s.btnExporta);
            // This path already ends in ".csv", and the expected error repeats it unchanged, so no
            // second extension is added.
            user->WhenSaveDialog((dir.path() / "nao-existe" / "x.csv").string());
            // The message ends with the system's own reason, and the window stays usable after it,
            // as the click on B_Sair shows.
            user->ExpectError("Não foi possível gravar o arquivo " +
                              (dir.path() / "nao-existe" / "x.csv").string() +
                              ": No such file or directory");
            user->Click(s.btnExporta);
            user->Click(s.B_Sair);
        });
        user->Click(w.btnSimular);
        user->Click(w.btnSair);
    });
    // Binary mode keeps the bytes as written; the checks below look for the byte order mark and
    // for CR LF line ends.
    std::ifstream in(arquivo + ".csv", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string csv = ss.str();
    // Searching backwards from position 0 can match only at the start, so this means "begins
    // with". The literal is split after the mark because the E of "Empresa" is a hexadecimal digit
    // and would be taken into the escape.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF"
                        "Empresa;Razão Social;Tipo;",
                        0),
              0u);
    // The leading CR LF shows that the row starts a line of its own, with the company's number and
    // name repeated in it.
    EXPECT_NE(csv.find("\r\n1;Metalúrgica Serra Azul Ltda;Estoque;10;"), std::string::npos);
    // Both kinds of rule end up in the same file, told apart by the type column.
    EXPECT_NE(csv.find(";Aplicação Direta;"), std::string::npos);
    // Only the name with the extension may exist; a file under the bare name would mean that the
    // extension was added too late.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "matriz"), false);
}

// Supplies the backends to the TEST_P cases; without it they would have no parameter to run with.
// The amount test at the top is a plain TEST and does not depend on it.
INSTANTIATE_ON_BOTH_BACKENDS(Simulacao);

}  // namespace
