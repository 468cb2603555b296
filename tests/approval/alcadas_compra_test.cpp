// The rule-set list window and its operations, driven through the module's exports with a
// scripted user; the database rows are checked after each operation.
#include <chrono>
#include <thread>

#include "approval/alcadas_compra_copia.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval_fixture.h"
#include "module/clock_check.h"

namespace {

using approval::TF_Alcadas_Compra;
using approval_test::ModuloCarregado;
using ui::TMsgDlgType;

// Expected dialog texts are given in full, so a change of wording in the window must be made here
// too. The apply tests share this question and differ in the answer they script for it.
constexpr const char* kConfirmaAplicacao =
    "Confirma a aplicação das regras de alçada para o registro selecionado?";
constexpr const char* kAplicadas = "As Regras de Alçada foram aplicadas com sucesso.";

// Fixture for the list-window tests. A test scripts the user's answers, opens the window through
// AbreLista and clicks in it, then checks what was stored with SQL of its own, so a list that
// shows the right thing without having saved it is still caught. Each script ends by clicking
// btnSair. The helpers take a rule set's id while SelecionaEmpresa takes a company code: in the
// demo, rule sets 1, 2 and 3 belong to companies 1, 2 and 4.
class ListaAlcadas : public erp_test::OnBothBackends<ModuloCarregado> {
  protected:
    // The list re-reads its query (no ORDER BY) and puts the cursor back on the same row
    // number; a PostgreSQL server returns a row it updated after the others, so there
    // the cursor lands on another rule set (skipped there until the list finds its row
    // by key).

    int64_t Campo(const std::string& coluna, int idAlcada) {
        // The column is pasted into the statement and read as an integer, so this suits numeric
        // columns only. at(0) throws when the rule set no longer exists, which fails the test
        // instead of reading as 0.
        return Linhas("select " + coluna +
                      " from korva_ger.alcada_wf where id_alcada_wf = " + std::to_string(idAlcada))
            .at(0)
            .at(0)
            .AsInteger();
    }
    // Counts the rules and bands still marked as changed. Bands carry no rule-set id of their own,
    // so the two band queries reach it through their parent rule; a query on the band table alone
    // would count every company's bands.
    int64_t MarcasAlteradas(int idAlcada) {
        const std::string id = std::to_string(idAlcada);
        return Conta(
                   "select count(*) from korva_ger.alcada_wf_grupo where alterado = 1 and "
                   "id_alcada_wf = " +
                   id) +
               Conta(
                   "select count(*) from korva_ger.alcada_wf_custo where alterado = 1 and "
                   "id_alcada_wf = " +
                   id) +
               Conta(
                   "select count(*) from korva_ger.alcada_wf_grupo_valor v, "
                   "korva_ger.alcada_wf_grupo g where v.alterado = 1 and "
                   "v.id_alcada_wf_grupo = g.id_alcada_wf_grupo and g.id_alcada_wf = " +
                   id) +
               Conta(
                   "select count(*) from korva_ger.alcada_wf_custo_valor v, "
                   "korva_ger.alcada_wf_custo c where v.alterado = 1 and "
                   "v.id_alcada_wf_custo = c.id_alcada_wf_custo and c.id_alcada_wf = " +
                   id);
    }
    // What "Aplicar" and "Desativar" write, read as one text: the rule sets' rows, the change
    // marks of rules and bands, and the ERP's workflow groups, workflows and their items.
    std::string EstadoGravado() {
        // Two snapshots are compared as plain strings, so each query is ordered by its key: a
        // server may return an updated row after the others, and the texts would then differ
        // although the data is the same. Dates are left out of the columns.
        std::string texto;
        for (const char* sql :
             {"select id_alcada_wf, situacao, ativo, usuario_alteracao from korva_ger.alcada_wf "
              "order by 1",
              "select id_alcada_wf_grupo, alterado from korva_ger.alcada_wf_grupo order by 1",
              "select id_alcada_wf_custo, alterado from korva_ger.alcada_wf_custo order by 1",
              "select id_alcada_wf_grupo_valor, alterado from korva_ger.alcada_wf_grupo_valor "
              "order by 1",
              "select id_alcada_wf_custo_valor, alterado from korva_ger.alcada_wf_custo_valor "
              "order by 1",
              "select id_grupo_workflow, ativo, origem, id_alcada_wf from korva_ger.grupo_workflow "
              "order by 1",
              "select id_workflow, id_grupo_workflow, id_regra, id_faixa, valor_final from "
              "korva_ger.workflow order by 1",
              "select id_workflow_item, id_workflow, nivel, username from korva_ger.workflow_item "
              "order by 1"}) {
            for (const auto& linha : Linhas(sql)) {
                // A null is written as "-", so a column that goes from null to a value, such as
                // the user of the last change, alters the text.
                for (const auto& v : linha) texto += (v.IsNull() ? "-" : v.AsString()) + " ";
                texto += "\n";
            }
            // The separator marks where one table ends, so a row missing from one query cannot be
            // made up for by a row of the next.
            texto += "--\n";
        }
        return texto;
    }
    // Counts over all companies: 1 with the demo data, where only company 1 is applied, and 2 once
    // company 2 is applied as well. The origin 'A' tells generated groups from manual ones, whose
    // origin is null in these tests.
    int64_t GruposAutomaticosAtivos() {
        return Conta(
            "select count(*) from korva_ger.grupo_workflow where id_tabela_base = 2 "
            "and ativo = 1 and origem = 'A'");
    }
};

// ---------------------------------------------------------------- the window itself

struct EstadoLinha {
    // The row is looked up by this company code, not by the rule set's id: company 4 stands for
    // rule set 3.
    int empresa;
    const char* situacao;
    bool aplicar;
    // Caption of the one button that both deactivates and activates; "&" marks the accelerator
    // letter, which is "r" in both captions.
    const char* desativar;
    const char* hint;
    ui::TColor corSituacao;  // font colour of the editor's situation label
};

// Walks the cursor over the rule sets and checks that buttons, captions, hints and colours follow
// the current row, then that closing the window clears the module's references to the list and its
// editor.
TEST_P(ListaAlcadas, ListsEveryRuleSetAndFollowsTheCurrentRow) {
    AbreLista([&](TF_Alcadas_Compra& w) {
        EXPECT_EQ(w.Caption(), "Alçadas de Compras Suprimentos");
        EXPECT_EQ(approval::F_Alcadas_Compra, &w);
        ASSERT_NE(approval::F_Alcadas_Compra_Detalhe, nullptr);
        auto* v = w.view_AlcadaCompra;
        ASSERT_EQ(v->RowCount(), 3);
        std::vector<std::string> cabecalhos;
        // The captions are compared as an ordered list, so a moved, added or hidden column fails
        // the test as well as a renamed one.
        for (auto* c : v->VisibleColumns()) cabecalhos.push_back(c->Caption());
        EXPECT_EQ(cabecalhos,
                  (std::vector<std::string>{"Empresa", "Razão Social", "Última Atualização",
                                            "Usuário", "Situação"}));
        for (const char* b : {"btnPesquisa", "btnFiltro", "btnImprime", "ToolButton1"})
            EXPECT_FALSE(static_cast<ui::TControl*>(w.FindComponent(b))->Visible()) << b;
        // Company 1 comes twice, first and last: returning to it after an inactive rule set shows
        // that the button states are worked out again for each row and do not stick from the row
        // before.
        const std::vector<EstadoLinha> casos = {
            {1, "Regras aplicadas", false, "Desativa&r", "Desativar as regras de Alçada",
             ui::clNavy},
            {2, "Possui alterações pendentes", true, "Desativa&r", "Desativar as regras de Alçada",
             ui::clRed},
            {4, "Não aplicado", false, "Ativa&r", "Ativar as regras de Alçada", ui::clRed},
            {1, "Regras aplicadas", false, "Desativa&r", "Desativar as regras de Alçada",
             ui::clNavy},
        };
        for (const EstadoLinha& c : casos) {
            SCOPED_TRACE(c.empresa);
            SelecionaEmpresa(w, c.empresa);
            // Read after the selection, so the cell checks below look at the same row that the
            // buttons and the editor's label describe.
            const int r = v->FocusedRowIndex();
            EXPECT_EQ(v->CellText(r, w.view_AlcadaCompraSituacao_Descricao), c.situacao);
            EXPECT_EQ(w.btnAplicar->Enabled(), c.aplicar);
            EXPECT_TRUE(w.btnAltera->Enabled() && w.btnExclui->Enabled() &&
                        w.btnCopiar->Enabled() && w.btnDesativar->Enabled());
            EXPECT_EQ(w.btnDesativar->Caption(), c.desativar);
            EXPECT_EQ(w.btnDesativar->Hint(), c.hint);
            // The editor is not on screen here, yet its label must already follow the list's
            // cursor. Its colours run opposite to the grid's: the label is navy for an applied
            // rule set and red otherwise, while the grid uses red for the applied one.
            EXPECT_EQ(w.Detalhe()->txtDescSituacao->Font().Color, c.corSituacao);
            // Only the situation of an applied rule set is drawn in red (on the current row,
            // a darker red that can be read on the selection).
            const bool aplicada = std::string(c.situacao) == "Regras aplicadas";
            // Accepts a range of reds, since the current row uses a darker one: (255, 0, 0) and
            // (128, 0, 0) both pass, while black fails on its red part and white on its green and
            // blue parts.
            auto vermelho = [](ui::TColor cor) {
                return ui::GetRValue(cor) >= 128 && ui::GetGValue(cor) == 0 &&
                       ui::GetBValue(cor) == 0;
            };
            EXPECT_EQ(
                vermelho(v->CellAppearance(r, w.view_AlcadaCompraSituacao_Descricao).Font.Color),
                aplicada);
            // Another cell of the same row must keep its normal colour, so the red belongs to the
            // situation cell and not to the row.
            EXPECT_FALSE(vermelho(v->CellAppearance(r, w.view_AlcadaCompraRazaoSocial).Font.Color));
        }
        user->Click(w.btnSair);
    });
    // A modal window is destroyed before the call returns.
    EXPECT_EQ(approval::F_Alcadas_Compra, nullptr);
    EXPECT_EQ(approval::F_Alcadas_Compra_Detalhe, nullptr);
}

TEST_P(ListaAlcadas, EmptyListLeavesOnlyNewFindAndClose) {
    // Emptied before the window opens, so its very first read finds no rows and the button states
    // come from an empty dataset rather than from a row that went away.
    Executa("delete from korva_ger.alcada_wf");
    AbreLista([&](TF_Alcadas_Compra& w) {
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 0);
        EXPECT_TRUE(w.btnNovo->Enabled() && w.btnLocaliza->Enabled() && w.btnSair->Enabled());
        for (ui::TSpeedButton* b :
             {w.btnAltera, w.btnExclui, w.btnCopiar, w.btnAplicar, w.btnDesativar})
            EXPECT_FALSE(b->Enabled()) << b->Name();
        // With no current row the button reads as it does for an inactive rule set, although it is
        // disabled.
        EXPECT_EQ(w.btnDesativar->Caption(), "Ativa&r");
        // Another user adds a rule set: Localiza re-reads the list.
        Executa(
            "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa, situacao, "
            "ativo, data_criacao, usuario_criacao) values (90, 3, 0, 1, sysdate, 'X')");
        user->Click(w.btnLocaliza);
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 1);
        // The inserted row has situacao 0 and ativo 1, which is active but not applied, so it can
        // be applied at once. The demo's company 4 is also not applied, but it is inactive and its
        // button stays disabled.
        EXPECT_TRUE(w.btnAplicar->Enabled());
        user->Click(w.btnSair);
    });
}

// ---------------------------------------------------------------- modal and non-modal

// Waits for the start of the next second of the local clock, so that the server's
// reading of its clock and the module's reading of the local one fall in the same second.
void AguardaInicioDeSegundo() {
    const auto agora = std::chrono::system_clock::now();
    // Rounds up to the next whole second and adds 20 ms to be clearly past it. Called at
    // 10:00:00.400 it wakes at about 10:00:01.020, which leaves some 980 ms for both clock
    // readings; called exactly on a second it waits just the 20 ms.
    const auto proximo = std::chrono::ceil<std::chrono::seconds>(agora);
    std::this_thread::sleep_until(proximo + std::chrono::milliseconds(20));
}

// Tests the limit of the clock check from both sides, then shows that windows opened without
// modality skip it and lead independent lives.
TEST_P(ListaAlcadas, ClockCheckGuardsOnlyTheModalWindow) {
    // Exactly three hours either way: shown. One second more: refused with the warning,
    // no window left.
    for (const int64_t sinal : {1, -1}) {
        SCOPED_TRACE(sinal);
        // 3 * 3600 is 10800 seconds, the largest difference still accepted; the second half of the
        // round uses 10801. With one second between pass and refusal, a tick between the two clock
        // readings could flip the result, hence the wait before each call.
        Admin()->SetServerClockOffset(sinal * 3 * 3600);
        AguardaInicioDeSegundo();
        AbreLista([&](TF_Alcadas_Compra& w) { user->Click(w.btnSair); });
        Admin()->SetServerClockOffset(sinal * (3 * 3600 + 1));
        // Answers are queued before the action that needs them, because the message box opens and
        // is answered inside the call.
        user->ExpectMessage(TMsgDlgType::mtWarning, module::kMsgRelogioDivergente);
        AguardaInicioDeSegundo();
        // Called directly and not through AbreLista, since the call is refused before there is a
        // window for a script to work in.
        exFAlcadas(0, true);
        EXPECT_EQ(approval::F_Alcadas_Compra, nullptr);
    }

    // Without modality the window is shown whatever the clocks say, outlives the call,
    // and every call makes a new one.
    exFAlcadas(0, false);
    // The server's clock is still 10801 seconds behind from the last round, a difference the modal
    // call has just refused, so a window here shows that this path does not depend on the clocks.
    TF_Alcadas_Compra* primeira = approval::F_Alcadas_Compra;
    ASSERT_NE(primeira, nullptr);
    EXPECT_TRUE(primeira->Visible());
    exFAlcadas(0, false);
    TF_Alcadas_Compra* segunda = approval::F_Alcadas_Compra;
    EXPECT_NE(segunda, primeira);
    // Each window drives its own editor; the module-wide reference names the newest.
    EXPECT_NE(primeira->Detalhe(), segunda->Detalhe());
    // The first window's editor is still alive at this point, so code that needs the editor of a
    // given window has to go through Detalhe() and not through this reference.
    EXPECT_EQ(approval::F_Alcadas_Compra_Detalhe, segunda->Detalhe());
    EXPECT_TRUE(primeira->Visible() && segunda->Visible());
    // Closing hides it; the window stays until the module releases it.
    user->Click(primeira->btnSair);
    EXPECT_FALSE(primeira->Visible());
    // Nothing destroys a window without modality when its call returns, so the test deletes both
    // itself. The module's reference is checked once both are gone.
    delete primeira;
    delete segunda;
    EXPECT_EQ(approval::F_Alcadas_Compra, nullptr);
}

// Opens the window in a process with no display at all and expects an exception with a readable
// message. The environment is changed for the whole process, so it has to be put back before
// anything can end the test.
TEST_P(ListaAlcadas, HeadlessWithoutAUserInterfaceFailsWithAClearError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has its window system";
#else
    // Once the process has a QApplication, its platform was chosen and clearing the variables
    // would no longer have an effect, so this can only be tested while none exists.
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "a QApplication exists";
    user.reset();  // nobody attached
    std::string salvas[3];
    const char* vars[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    for (int i = 0; i < 3; ++i) {
        // The value is copied before the variable is removed, since the pointer getenv returns may
        // not stay valid after the environment changes.
        if (const char* v = std::getenv(vars[i])) salvas[i] = v;
        ::unsetenv(vars[i]);
    }
    std::string erro;
    // The error is kept in a string and checked only after the variables are restored; a variable
    // that was not set before stays unset.
    try {
        exFAlcadas(0, true);
    } catch (const std::exception& e) {
        erro = e.what();
    }
    for (int i = 0; i < 3; ++i)
        if (!salvas[i].empty()) ::setenv(vars[i], salvas[i].c_str(), 1);
    EXPECT_NE(erro.find("Não há tela disponível"), std::string::npos) << erro;
    EXPECT_EQ(approval::F_Alcadas_Compra, nullptr);
#endif
}

// ---------------------------------------------------------------- apply

TEST_P(ListaAlcadas, ApplyGeneratesTheWorkflowClearsTheMarksAndKeepsTheCursor) {
    // Makes sure there are marks to clear. Without it, the later check that none are left would
    // also pass on a rule set that never had one.
    ASSERT_GT(MarcasAlteradas(2), 0);
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 2);
        // Declined: nothing happens.
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrNo);
        user->Click(w.btnAplicar);
        // Still 2, pending changes, so the refusal was taken before anything was written. The next
        // click therefore starts from the same state and can use the same question.
        EXPECT_EQ(Campo("situacao", 2), 2);

        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtInformation, kAplicadas);
        user->Click(w.btnAplicar);
        EXPECT_EQ(Campo("situacao", 2), 1);
        EXPECT_EQ(Campo("ativo", 2), 1);
        EXPECT_EQ(MarcasAlteradas(2), 0);
        // The routine generated company 2's workflow group with its workflows.
        EXPECT_GT(Conta("select count(*) from korva_ger.workflow f, korva_ger.grupo_workflow g "
                        "where f.id_grupo_workflow = g.id_grupo_workflow and g.ativo = 1 and "
                        "g.origem = 'A' and g.id_alcada_wf = 2"),
                  0);
        // The re-read list stands on the same rule set, now applied.
        EXPECT_EQ(w.MainTable.FieldByName("id_alcada_wf").AsInteger(), 2);
        EXPECT_EQ(w.MainTable.FieldByName("situacao_descricao").AsString(), "Regras aplicadas");
        // Nothing is left to apply: the situation went from 2 to 1, and the button must follow the
        // re-read row without the user moving the cursor.
        EXPECT_FALSE(w.btnAplicar->Enabled());
        EXPECT_FALSE(w.view_AlcadaCompra->IsUpdateLocked());
        user->Click(w.btnSair);
    });
}

TEST_P(ListaAlcadas, ApplyRefusedWhileAManualWorkflowOfPurchasesIsActive) {
    // An active group for the same id_tabela_base as the generated ones but with a null origin,
    // which makes it a manual one. Applying must refuse to work beside it.
    Executa(
        "insert into korva_ger.grupo_workflow (id_grupo_workflow, id_tabela_base, ativo, "
        "origem) values (900, 2, 1, null)");
    // Counted after the insert, so the manual group is included: an equal count at the end means
    // that no group was added or removed.
    const int64_t grupos = Conta("select count(*) from korva_ger.grupo_workflow");
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 2);
        // The question comes before the refusal: the manual workflow is reported only after the
        // user has confirmed.
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtWarning,
                            "Existem configurações de workflow feitas para compra de "
                            "suprimentos. É necessário que elas sejam eliminadas para que as "
                            "novas regras sejam aplicadas.");
        user->Click(w.btnAplicar);
        user->Click(w.btnSair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.grupo_workflow"), grupos);
    EXPECT_EQ(Campo("situacao", 2), 2);
    EXPECT_GT(MarcasAlteradas(2), 0);
}

TEST_P(ListaAlcadas, ApplyErrorOfTheRoutineIsShownAndLeavesTheRowAsItWas) {
    // A value band without a positive amount makes the generation fail.
    Executa(
        "update korva_ger.alcada_wf_grupo_valor set alcada_valor = 0 where "
        "id_alcada_wf_grupo in (select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo "
        "where id_alcada_wf = 2)");
    // If rule set 2 had no stock bands, the update above would have changed nothing and applying
    // would succeed, so the test is skipped instead of failing for want of data.
    if (Conta("select count(*) from korva_ger.alcada_wf_grupo_valor v, "
              "korva_ger.alcada_wf_grupo g where v.id_alcada_wf_grupo = g.id_alcada_wf_grupo "
              "and g.id_alcada_wf = 2") == 0)
        GTEST_SKIP() << "demo rule set 2 has no stock value bands";
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 2);
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrYes);
        // The text names band 14, so this expectation depends on how the demo data numbers its
        // bands.
        user->ExpectError(
            "ORA-20005: Faixa de valor 14 sem valor de alçada maior que zero; "
            "corrija-a antes de aplicar as regras.");
        user->Click(w.btnAplicar);
        user->Click(w.btnSair);
    });
    EXPECT_EQ(Campo("situacao", 2), 2);
    EXPECT_GT(MarcasAlteradas(2), 0);
}

TEST_P(ListaAlcadas, ApplyOrDeactivateInterruptedAtAnyStepLeavesRuleSetAndWorkflowAsTheyWere) {
    // Each operation writes in three steps (workflow, change marks, the rule set's row);
    // a failure is injected into a later step by taking a right away from the module's
    // role. The whole operation is undone, the error shown, and it goes through once
    // the right is back.
    struct Caso {
        const char* nome;
        // Used both as the company code and as the rule set's id in the checks below, which works
        // because the two are equal for companies 1 and 2. A case for company 4, whose rule set is
        // 3, would need a separate id.
        int empresa;
        bool aplicar;
        const char* tabela;  // the module loses UPDATE on it
    };
    // The cases share one window and run in order. Deactivation comes last because it leaves
    // nothing behind that a later case would need restored, while the two apply cases both use
    // rule set 2 and depend on the reset between them.
    const Caso casos[] = {
        // The change-mark block fails after clearing the stock rules' marks.
        {"Aplicar, marks", 2, true, "KORVA_GER.ALCADA_WF_CUSTO"},
        // The rule set's row cannot be written after workflow and marks.
        {"Aplicar, row", 2, true, "KORVA_GER.ALCADA_WF"},
        // The rule set's row cannot be written after the workflow was removed.
        {"Desativar, row", 1, false, "KORVA_GER.ALCADA_WF"},
    };
    AbreLista([&](TF_Alcadas_Compra& w) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.nome);
            // Taken anew for each case. In the second one it already holds the workflow generated
            // by the first, so the undo has to bring back an existing workflow and not merely
            // remove a new one.
            const std::string antes = EstadoGravado();
            Executa(std::string("revoke update on ") + c.tabela + " from korva_user");
            SelecionaEmpresa(w, c.empresa);
            const std::string pergunta =
                c.aplicar ? kConfirmaAplicacao
                          : "Confirma a desativação das regras de alçada para o registro "
                            "selecionado?";
            user->ExpectMessage(TMsgDlgType::mtConfirmation, pergunta, ui::mrYes);
            user->ExpectError("ORA-01031: insufficient privileges");
            user->Click(c.aplicar ? w.btnAplicar : w.btnDesativar);
            EXPECT_EQ(EstadoGravado(), antes);
            // A failed operation must also leave the window usable: the cursor on the same company
            // and the grid not locked, since the retry below goes on in the same window.
            EXPECT_EQ(w.MainTable.FieldByName("codigo_empresa").AsInteger(), c.empresa);
            EXPECT_FALSE(w.view_AlcadaCompra->IsUpdateLocked());

            Executa(std::string("grant update on ") + c.tabela + " to korva_user");
            SelecionaEmpresa(w, c.empresa);
            user->ExpectMessage(TMsgDlgType::mtConfirmation, pergunta, ui::mrYes);
            user->ExpectMessage(TMsgDlgType::mtInformation,
                                c.aplicar ? kAplicadas : "As Regras de Alçada foram desativadas.");
            user->Click(c.aplicar ? w.btnAplicar : w.btnDesativar);
            // The counterpart of the equality above: the same snapshot does change when the
            // operation succeeds, so it is able to notice a partial write.
            EXPECT_NE(EstadoGravado(), antes);
            if (c.aplicar) {
                EXPECT_EQ(Campo("situacao", c.empresa), 1);
                EXPECT_EQ(MarcasAlteradas(c.empresa), 0);
                // Back to pending for the next case.
                Executa("update korva_ger.alcada_wf set situacao = 2 where id_alcada_wf = 2");
                // Applying has cleared the marks, so at least the stock rules are marked again to
                // give the next case something to clear. The window learns of both updates only by
                // the re-read that follows, which enables its button again.
                Executa("update korva_ger.alcada_wf_grupo set alterado = 1 where id_alcada_wf = 2");
                user->Click(w.btnLocaliza);
            } else {
                EXPECT_EQ(Campo("ativo", 1), 0);
            }
        }
        user->Click(w.btnSair);
    });
}

TEST_P(ListaAlcadas, ApplyMeetingALockHeldByAnotherSessionChangesNothing) {
    // Another session holds rule set 2's row in an open transaction for longer than the
    // module waits: on a server "Aplicar" has generated the workflow and cleared the marks
    // when it meets the lock; on a file it cannot begin writing at all.
    const std::string antes = EstadoGravado();
    auto outra = Admin();
    outra->StartTransaction();
    // Setting the column to its own value takes the row lock without changing any data, so the
    // snapshot taken before stays valid.
    outra->Execute(
        "update korva_ger.alcada_wf set usuario_alteracao = usuario_alteracao where "
        "id_alcada_wf = 2");
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 2);
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrYes);
        user->ExpectError(
            "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
        user->Click(w.btnAplicar);
        // Has to come before the second click, which would otherwise meet the same lock. The
        // rollback leaves nothing of the other session in the comparison that follows.
        outra->Rollback();
        EXPECT_EQ(EstadoGravado(), antes);
        // The lock gone, the same click applies.
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtInformation, kAplicadas);
        user->Click(w.btnAplicar);
        EXPECT_EQ(Campo("situacao", 2), 1);
        user->Click(w.btnSair);
    });
}

// ---------------------------------------------------------------- deactivate, activate

TEST_P(ListaAlcadas, DeactivateRemovesTheGeneratedWorkflowAndActivateEnablesApply) {
    ASSERT_EQ(GruposAutomaticosAtivos(), 1);
    // The id is remembered now because the group can no longer be found as an active one after the
    // deactivation. The assertion above guarantees there is exactly one row to read.
    const auto grupo = Linhas(
                           "select id_grupo_workflow from korva_ger.grupo_workflow where "
                           "id_tabela_base = 2 and ativo = 1 and origem = 'A'")
                           .at(0)
                           .at(0)
                           .AsString();
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->ExpectMessage(TMsgDlgType::mtConfirmation,
                            "Confirma a desativação das regras de alçada para o registro "
                            "selecionado?",
                            ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtInformation, "As Regras de Alçada foram desativadas.");
        user->Click(w.btnDesativar);
        EXPECT_EQ(Campo("situacao", 1), 0);
        EXPECT_EQ(Campo("ativo", 1), 0);
        EXPECT_EQ(GruposAutomaticosAtivos(), 0);
        EXPECT_EQ(
            Conta("select count(*) from korva_ger.workflow where id_grupo_workflow = " + grupo), 0);
        // Looks for items whose workflow is gone. Counting workflows alone would miss items left
        // behind when their parents were deleted.
        EXPECT_EQ(Conta("select count(*) from korva_ger.workflow_item i where not exists "
                        "(select 1 from korva_ger.workflow w where w.id_workflow = i.id_workflow)"),
                  0);
        EXPECT_EQ(w.MainTable.FieldByName("id_alcada_wf").AsInteger(), 1);
        EXPECT_EQ(w.btnDesativar->Caption(), "Ativa&r");
        // Not applied and inactive: applying needs the rule set to be active first, which is what
        // the next click provides.
        EXPECT_FALSE(w.btnAplicar->Enabled());

        // Deactivating again finds no automatic group and still saves the row.
        user->ExpectMessage(TMsgDlgType::mtConfirmation,
                            "Confirma a ativação das regras de alçada para o registro "
                            "selecionado?",
                            ui::mrYes);
        // The blank before the full stop belongs to the window's text and must stay in the
        // expectation.
        user->ExpectMessage(TMsgDlgType::mtInformation,
                            "As Regras de Alçada estão ativas, mas ainda não foram aplicadas .");
        user->Click(w.btnDesativar);
        // Activating sets only ativo and generates no workflow, so the situation stays 0 until the
        // user applies the rules. That is also why the deactivation below meets no generated
        // group.
        EXPECT_EQ(Campo("situacao", 1), 0);
        EXPECT_EQ(Campo("ativo", 1), 1);
        EXPECT_EQ(w.btnDesativar->Caption(), "Desativa&r");
        EXPECT_TRUE(w.btnAplicar->Enabled());

        user->ExpectMessage(TMsgDlgType::mtConfirmation,
                            "Confirma a desativação das regras de alçada para o registro "
                            "selecionado?",
                            ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtInformation, "As Regras de Alçada foram desativadas.");
        user->Click(w.btnDesativar);
        EXPECT_EQ(Campo("ativo", 1), 0);
        user->Click(w.btnSair);
    });
}

TEST_P(ListaAlcadas, DeactivateRemovesOnlyTheWorkflowOfItsOwnRuleSet) {
    AbreLista([&](TF_Alcadas_Compra& w) {
        // Company 2 applied as well: two generated groups, one per company.
        SelecionaEmpresa(w, 2);
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kConfirmaAplicacao, ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtInformation, kAplicadas);
        user->Click(w.btnAplicar);
        // Confirms that both companies have a generated group; with only one, the test could not
        // show that deactivating spares the other.
        ASSERT_EQ(GruposAutomaticosAtivos(), 2);
        SelecionaEmpresa(w, 2);
        user->ExpectMessage(TMsgDlgType::mtConfirmation,
                            "Confirma a desativação das regras de alçada para o registro "
                            "selecionado?",
                            ui::mrYes);
        user->ExpectMessage(TMsgDlgType::mtInformation, "As Regras de Alçada foram desativadas.");
        user->Click(w.btnDesativar);
        user->Click(w.btnSair);
    });
    // Ends in an open comparison to which the rule set's id is appended, so both counts use the
    // same conditions.
    const std::string grupos =
        "select count(*) from korva_ger.grupo_workflow g where "
        "g.id_tabela_base = 2 and g.origem = 'A' and g.ativo = 1 and "
        "g.id_alcada_wf = ";
    EXPECT_EQ(Conta(grupos + "1"), 1);  // company 1 keeps its workflow
    EXPECT_EQ(Conta(grupos + "2"), 0);
    EXPECT_GT(Conta("select count(*) from korva_ger.workflow f, korva_ger.grupo_workflow g "
                    "where f.id_grupo_workflow = g.id_grupo_workflow and g.id_alcada_wf = 1"),
              0);
    // Does not filter on ativo, so it also proves that no workflows remain under a group that was
    // merely switched off.
    EXPECT_EQ(Conta("select count(*) from korva_ger.workflow f, korva_ger.grupo_workflow g "
                    "where f.id_grupo_workflow = g.id_grupo_workflow and g.id_alcada_wf = 2"),
              0);
    EXPECT_EQ(Campo("ativo", 2), 0);
    EXPECT_EQ(Campo("situacao", 2), 0);
}

TEST_P(ListaAlcadas, ARowTheDatabaseRefusesIsAnErrorNotASuccess) {
    AbreLista([&](TF_Alcadas_Compra& w) {
        // Company 4 owns rule set 3, the row deleted below. The window keeps its copy of the row,
        // so the click still asks its question and the loss shows only when saving.
        SelecionaEmpresa(w, 4);
        // Another user deletes the rule set meanwhile: saving the row finds nothing.
        Executa("delete from korva_ger.alcada_wf where id_alcada_wf = 3");
        user->ExpectMessage(TMsgDlgType::mtConfirmation,
                            "Confirma a ativação das regras de alçada para o registro "
                            "selecionado?",
                            ui::mrYes);
        user->ExpectError("Record not found or changed by another user");
        user->Click(w.btnDesativar);
        // The list was re-read: it shows what the database holds.
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 2);
        EXPECT_FALSE(w.view_AlcadaCompra->IsUpdateLocked());
        user->Click(w.btnSair);
    });
}

// ---------------------------------------------------------------- copy

TEST_P(ListaAlcadas, CopyToACompanyWithoutRuleSet) {
    const int64_t regras = Conta(
        "select count(*) from korva_ger.alcada_wf_grupo where "
        "id_alcada_wf = 1");
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        const int posicao = w.MainTable.RecNo();
        // Registers what to do when the dialog appears. The script runs inside the click on
        // btnCopiar further down, so the checks after that click see the dialog already gone.
        user->WhenModal("F_Alcadas_Compra_Copia", [&](ui::TCustomForm& f) {
            auto& d = static_cast<approval::TF_Alcadas_Compra_Copia&>(f);
            EXPECT_EQ(approval::F_Alcadas_Compra_Copia, &d);
            EXPECT_EQ(d.Caption(), "Alçadas de Compras Suprimentos - Cópia ");
            // The current rule set's own company is never offered.
            std::vector<std::string> lista;
            for (int i = 0; i < d.Combo_Empresa->ListCount(); ++i)
                lista.push_back(d.Combo_Empresa->ListText(i));
            EXPECT_EQ(lista.size(), 7u);
            for (const std::string& s : lista) EXPECT_EQ(s.find("( 01)"), std::string::npos);
            // Nothing is preselected, which is why the first click on the copy button only brings
            // the warning and the dialog stays open for a choice.
            EXPECT_EQ(d.Combo_Empresa->Text(), "");
            user->ExpectMessage(
                TMsgDlgType::mtWarning,
                "É necessário selecionar uma Empresa destino para realizar a cópia.");
            user->Click(d.b_Copiar);
            EXPECT_TRUE(d.Visible());
            // rfind with start 0 matches only at the beginning of the text, so the company is
            // found by its code and not by the same characters within a name.
            const std::string destino = *std::find_if(
                lista.begin(), lista.end(), [](auto& s) { return s.rfind("( 03)", 0) == 0; });
            user->SelectLookup(d.Combo_Empresa, destino);
            user->ExpectMessage(TMsgDlgType::mtInformation, "Cópia realizada com sucesso.");
            user->Click(d.b_Copiar);
        });
        user->Click(w.btnCopiar);
        EXPECT_EQ(approval::F_Alcadas_Compra_Copia, nullptr);
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 4);
        // The copy adds a row to the list, yet the cursor has to stay on the row the user copied
        // from.
        EXPECT_EQ(w.MainTable.RecNo(), posicao);
        EXPECT_FALSE(w.view_AlcadaCompra->IsUpdateLocked());
        user->Click(w.btnSair);
    });
    const auto copia = Linhas(
        "select id_alcada_wf, situacao from korva_ger.alcada_wf where "
        "codigo_empresa = 3");
    ASSERT_EQ(copia.size(), 1u);
    // The copy starts as not applied, although its source is applied: the new company has no
    // workflow of its own yet.
    EXPECT_EQ(copia[0][1].AsInteger(), 0);
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = " +
                    copia[0][0].AsString()),
              regras);
}

TEST_P(ListaAlcadas, CopyRefusalsAndCancelChangeNothing) {
    const int64_t antes = Conta("select count(*) from korva_ger.alcada_wf");
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 4);
        const int posicao = w.MainTable.RecNo();
        // A destination that already has a rule set.
        user->WhenModal("F_Alcadas_Compra_Copia", [&](ui::TCustomForm& f) {
            auto& d = static_cast<approval::TF_Alcadas_Compra_Copia&>(f);
            // Company 2 is on offer although it already has a rule set, so the conflict is found
            // when copying and not by leaving it out of the list.
            for (int i = 0; i < d.Combo_Empresa->ListCount(); ++i)
                if (d.Combo_Empresa->ListText(i).rfind("( 02)", 0) == 0)
                    user->SelectLookup(d.Combo_Empresa, d.Combo_Empresa->ListText(i));
            user->ExpectMessage(TMsgDlgType::mtWarning,
                                "Empresa destino possui parametrizações feitas. Elimine as "
                                "configurações antes de efetuar a cópia.");
            user->Click(d.b_Copiar);
        });
        user->Click(w.btnCopiar);
        EXPECT_EQ(w.MainTable.RecNo(), posicao);
        // Sair and the close box: nothing copied, the cursor stays.
        user->WhenModal("F_Alcadas_Compra_Copia",
                        [&](ui::TCustomForm& f) {
                            user->Click(static_cast<approval::TF_Alcadas_Compra_Copia&>(f).B_Sair);
                        })
            .WhenModal("F_Alcadas_Compra_Copia",
                       [&](ui::TCustomForm& f) { user->CloseWindow(&f); });
        // Each click opens one dialog and uses up one of the two scripts in the order given: the
        // first leaves by Sair, the second by the close box.
        user->Click(w.btnCopiar);
        user->Click(w.btnCopiar);
        EXPECT_EQ(w.MainTable.RecNo(), posicao);
        EXPECT_EQ(w.MainTable.FieldByName("codigo_empresa").AsInteger(), 4);
        user->Click(w.btnSair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf"), antes);
}

TEST_P(ListaAlcadas, CopyDialogWithoutDestinationAndCopyRoutineErrors) {
    // The user may work with company 1 only: no destination to offer.
    Executa(
        "delete from korva.usuario_empresa where username = 'ADM_COMPRAS' and "
        "codigo_empresa <> 1");
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->WhenModal("F_Alcadas_Compra_Copia", [&](ui::TCustomForm& f) {
            auto& d = static_cast<approval::TF_Alcadas_Compra_Copia&>(f);
            EXPECT_EQ(d.Combo_Empresa->ListCount(), 0);
            user->ExpectMessage(TMsgDlgType::mtWarning,
                                "Não há uma Empresa destino disponível para realizar a cópia.");
            user->Click(d.b_Copiar);
            EXPECT_TRUE(d.Visible());
            user->Click(d.B_Sair);
        });
        user->Click(w.btnCopiar);
        user->Click(w.btnSair);
    });
    // Company 5 has no rule set and becomes the only possible destination. The list is opened anew
    // below, and its dialog must now offer exactly this one.
    Executa(
        "insert into korva.usuario_empresa (username, codigo_empresa) values "
        "('ADM_COMPRAS', 5)");
    AbreLista([&](TF_Alcadas_Compra& w) {
        SelecionaEmpresa(w, 1);
        user->WhenModal("F_Alcadas_Compra_Copia", [&](ui::TCustomForm& f) {
            auto& d = static_cast<approval::TF_Alcadas_Compra_Copia&>(f);
            ASSERT_EQ(d.Combo_Empresa->ListCount(), 1);
            user->SelectLookup(d.Combo_Empresa, d.Combo_Empresa->ListText(0));
            // The source disappears meanwhile: the routine's error in a warning box.
            Executa("delete from korva_ger.alcada_wf where id_alcada_wf = 1");
            // Shown as a warning box, unlike the apply errors, which are expected through
            // ExpectError; the routine's own text reaches the user either way.
            user->ExpectMessage(TMsgDlgType::mtWarning,
                                "ORA-20001: Regras de alçada de origem 1 não encontradas.");
            user->Click(d.b_Copiar);
        });
        user->Click(w.btnCopiar);
        // Re-read: the other companies' two rule sets; on a server only those of the user's
        // companies (1 and 5, none left) are there for her.
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(),
                  GetParam() == erp_test::Backend::PostgreSQL ? 0 : 2);
        user->Click(w.btnSair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where codigo_empresa = 5"), 0);
}

// ---------------------------------------------------------------- record operations

TEST_P(ListaAlcadas, NewRuleSetGetsItsDefaultsAndAnAbandonedOneLeavesNoRow) {
    const int64_t antes = Conta("select count(*) from korva_ger.alcada_wf");
    setEmpresa(5);  // the host changed the company: a new rule set starts with it
    AbreLista([&](TF_Alcadas_Compra& w) {
        auto* editor = w.Detalhe();
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm&) {
            EXPECT_TRUE(editor->Combo_Empresa->Enabled());
            EXPECT_EQ(w.MainTable.State(), db::dsInsert);
            // The id is given when the record is begun, not when it is saved. Being above 3 keeps
            // it clear of the demo's rule sets.
            EXPECT_GT(w.MainTable.FieldByName("id_alcada_wf").AsInteger(), 3);
            EXPECT_EQ(w.MainTable.FieldByName("codigo_empresa").AsInteger(), 5);
            EXPECT_EQ(w.MainTable.FieldByName("usuario_criacao").AsString(), "ADM_COMPRAS");
            EXPECT_FALSE(w.MainTable.FieldByName("data_criacao").IsNull());
            EXPECT_EQ(w.MainTable.FieldByName("situacao").AsInteger(), 0);
            EXPECT_EQ(w.MainTable.FieldByName("ativo").AsInteger(), 0);
            user->Click(editor->B_Sair);
        });
        user->Click(w.btnNovo);
        // The record existed only in the dataset, so leaving the editor discards it and the list
        // is back to the three demo rows.
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 3);

        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm&) {
            // Replaces the default company 5 with 6, so the row found at the end was saved with
            // the user's choice and not with the default.
            for (int i = 0; i < editor->Combo_Empresa->ListCount(); ++i)
                if (editor->Combo_Empresa->ListText(i).rfind("( 06)", 0) == 0)
                    user->SelectLookup(editor->Combo_Empresa, editor->Combo_Empresa->ListText(i));
            user->Click(editor->B_Grava);
        });
        user->Click(w.btnNovo);
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 4);
        user->Click(w.btnSair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf"), antes + 1);
    const auto nova = Linhas(
        "select situacao, ativo, usuario_criacao, usuario_alteracao from "
        "korva_ger.alcada_wf where codigo_empresa = 6");
    ASSERT_EQ(nova.size(), 1u);
    // Saving in the editor marks the rule set as having pending changes.
    EXPECT_EQ(nova[0][0].AsInteger(), 2);
    // Saving changes the situation to pending but does not activate the rule set; ativo keeps its
    // default of 0.
    EXPECT_EQ(nova[0][1].AsInteger(), 0);
    EXPECT_EQ(nova[0][2].AsString(), "ADM_COMPRAS");
    EXPECT_EQ(nova[0][3].AsString(), "ADM_COMPRAS");
}

TEST_P(ListaAlcadas, ChangeByButtonOrDoubleClickKeepsTheCursorAndDeleteAsks) {
    AbreLista([&](TF_Alcadas_Compra& w) {
        auto* editor = w.Detalhe();
        SelecionaEmpresa(w, 4);
        const int posicao = w.MainTable.RecNo();
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm&) {
            // The company can be chosen for a new rule set only; when changing an existing one the
            // field is locked.
            EXPECT_FALSE(editor->Combo_Empresa->Enabled());
            EXPECT_EQ(w.MainTable.State(), db::dsEdit);
            EXPECT_EQ(editor->txtDescSituacao->Caption(), "Não aplicado");
            user->Click(editor->B_Grava);
        });
        user->Click(w.btnAltera);
        EXPECT_EQ(w.MainTable.RecNo(), posicao);
        // Saving without touching any field is enough to turn "Não aplicado" into pending changes.
        EXPECT_EQ(w.MainTable.FieldByName("situacao_descricao").AsString(),
                  "Possui alterações pendentes");
        EXPECT_EQ(Campo("situacao", 3), 2);

        // A double click on any cell opens the current rule set as Altera does.
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm&) {
            EXPECT_FALSE(editor->Combo_Empresa->Enabled());
            EXPECT_EQ(w.MainTable.FieldByName("codigo_empresa").AsInteger(), 2);
            user->Click(editor->B_Sair);
        });
        // Finds the row by company, since re-reading may have changed the order. The cursor is
        // deliberately not moved there first: it stands on company 4, and the double click itself
        // has to bring it to company 2 before the editor opens.
        const int linha2 = [&] {
            for (int r = 0; r < w.view_AlcadaCompra->RowCount(); ++r)
                if (w.view_AlcadaCompra->CellValue(r, w.view_AlcadaCompraEmpresa).AsInteger() == 2)
                    return r;
            return -1;
        }();
        user->DoubleClickCell(w.view_AlcadaCompra, linha2, w.view_AlcadaCompraSituacao_Descricao);
        EXPECT_EQ(w.MainTable.FieldByName("codigo_empresa").AsInteger(), 2);
        EXPECT_EQ(Campo("situacao", 2), 2);

        user->ExpectMessage(TMsgDlgType::mtConfirmation, "Deseja excluir registro?", ui::mrNo);
        user->Click(w.btnExclui);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where id_alcada_wf = 2"), 1);
        // The list was re-read all the same: the cursor is back on the first row.
        EXPECT_EQ(w.MainTable.RecNo(), 1);
        // Needed because the declined deletion left the cursor on the first row; without selecting
        // again, the confirmed one would delete that row's rule set.
        SelecionaEmpresa(w, 2);
        user->ExpectMessage(TMsgDlgType::mtConfirmation, "Deseja excluir registro?", ui::mrYes);
        user->Click(w.btnExclui);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where id_alcada_wf = 2"), 0);
        EXPECT_EQ(w.view_AlcadaCompra->RowCount(), 2);
        user->Click(w.btnSair);
    });
}

// ---------------------------------------------------------------- release

TEST_P(ListaAlcadas, LibExitReleasesAWindowLeftOpenAndTheSession) {
    // Opened without modality so that the window is still there when the module is released; a
    // modal one would be gone by the time the call returns.
    exFAlcadas(0, false);
    ASSERT_NE(approval::F_Alcadas_Compra, nullptr);
    libExit();
    EXPECT_EQ(approval::F_Alcadas_Compra, nullptr);
    EXPECT_EQ(approval::F_Alcadas_Compra_Detalhe, nullptr);
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
    EXPECT_EQ(module::Global_Library, nullptr);
    // Calls after the release fail with a clear error.
    std::string erro;
    // A call after the release must end in a readable error and not run on without the session
    // object, which is null by now.
    try {
        exFAlcadas(0, true);
    } catch (const std::exception& e) {
        erro = e.what();
    }
    EXPECT_EQ(erro, "O módulo já foi liberado (LibExit): carregue-o novamente.");
#ifndef _WIN32
    // The library stays loaded in this program: give it its session object back, as
    // loading it again would.
    module::Global_Library = new module::TGlobal_Library();
#endif
}

// Tests written with TEST_P run only through an instantiation; this one gives each of them a run
// per backend, which GetParam() tells apart where expectations differ.
INSTANTIATE_ON_BOTH_BACKENDS(ListaAlcadas);

}  // namespace
