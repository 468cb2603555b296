// Offscreen pictures of the list window and the copy dialog on the demo database, opened
// through the module's export as the host opens them, each checked for what a user would
// see go wrong (pictures in <build>/screenshots/; scripts/screenshots refreshes docs/).
#include <QImage>
#include <QTableView>
#include <QWidget>

#include "approval/alcadas_compra_copia.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/alcadas_compra_simulacao.h"
#include "approval/alcadas_compra_substituicao.h"
#include "approval_fixture.h"
#include "platform/qt/renderer.h"
#include "qt/screenshot_support.h"

namespace {

class Telas : public approval_test::ModuloCarregado {
  protected:
    void SetUp() override {
        qttest::App();
        ModuloCarregado::SetUp();
        user.reset();  // the renderer presents the windows
    }
};

TEST_F(Telas, ListWindowAndCopyDialog) {
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    // Without modality the window stays after the call, for the picture.
    exFAlcadas(0, false);
    approval::TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    // Stand on the rule set with pending changes, so Aplicar is enabled.
    w->view_AlcadaCompra->SetFocusedRowIndex(1);
    QCoreApplication::processEvents();
    const QImage lista = renderer.Grab(*w);
    ASSERT_FALSE(lista.isNull());
    EXPECT_EQ(lista.width(), 888);
    auto cell = [&](int row, const char* column) {
        return qttest::CellRect(renderer, *w, w->grd_AlcadaCompra, row, column);
    };
    // Applied rule sets have their situation in red, the others in black; the current
    // row is highlighted, the others are not.
    EXPECT_PRED1(qttest::IsRed, qttest::Ink(lista, cell(0, "Situação")));
    EXPECT_PRED1(qttest::IsBlack, qttest::Ink(lista, cell(2, "Situação")));
    EXPECT_PRED1(qttest::IsBlue, qttest::Background(lista, cell(1, "Razão Social")));
    EXPECT_PRED1(qttest::IsWhite, qttest::Background(lista, cell(2, "Razão Social")));
    // Aplicar is enabled on a rule set with pending changes: a navy caption, not a grey one
    // (the lower half of the button holds the caption, the upper its glyph).
    const QRect aplicar = qttest::RectOf(renderer, *w, w->btnAplicar);
    EXPECT_PRED1(qttest::IsBlue,
                 qttest::Ink(lista, aplicar.adjusted(0, aplicar.height() / 2, 0, 0)));
    qttest::SavePicture(lista, "list_window.png");

    bool mostrado = false;
    renderer.OnModalShown = [&](ui::TCustomForm& f) {
        auto& d = static_cast<approval::TF_Alcadas_Compra_Copia&>(f);
        mostrado = true;
        if (d.Combo_Empresa->ListCount() > 0) d.Combo_Empresa->SelectListRow(0);
        QCoreApplication::processEvents();
        const QImage copia = renderer.Grab(d);
        // The chosen company shows in the box (left of its arrow), with its caption
        // beside it on the same line, and the group's caption above them.
        const QRect combo = qttest::RectOf(renderer, d, d.Combo_Empresa);
        const QRect label = qttest::RectOf(renderer, d, d.Label2);
        const QRect group = qttest::RectOf(renderer, d, d.GroupBox1);
        EXPECT_PRED1(qttest::IsBlack,
                     qttest::Ink(copia, combo.adjusted(0, 0, -combo.width() / 4, 0)));
        qttest::ExpectCaptionBeside(copia, label, combo);
        EXPECT_PRED1(qttest::IsBlack,
                     qttest::Ink(copia, QRect(group.topLeft(), QSize(group.width(), 16))));
        qttest::SavePicture(copia, "copy_dialog.png");
        ui::Application->UserAction([&] { d.B_Sair->Click(); });
    };
    ui::Application->UserAction([&] { w->btnCopiar->Click(); });
    EXPECT_TRUE(mostrado);

    // The editor as Altera opens it (kept beside the build, not among the documents).
    renderer.OnModalShown = [&](ui::TCustomForm& f) {
        QCoreApplication::processEvents();
        auto& ed = static_cast<approval::TF_Alcadas_Compra_Detalhe&>(f);
        QWidget* combo = renderer.WidgetOf(ed.Combo_Empresa);
        ASSERT_NE(combo, nullptr);
        // Altera opens an existing rule set: its company cannot be changed.
        EXPECT_FALSE(combo->isEnabled());
        qttest::SavePicture(renderer.Grab(f), "editor_window.png");
        ui::Application->UserAction([&] { f.Close(); });
    };
    ui::Application->UserAction([&] { w->btnAltera->Click(); });
    delete w;
}

TEST_F(Telas, EditorTabsWithBandsTintedColumnsAndChangedStamps) {
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    exFAlcadas(0, false);
    approval::TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    // Company 2: pending changes, some rows marked as changed.
    w->view_AlcadaCompra->SetFocusedRowIndex(1);
    bool mostrado = false;
    renderer.OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& ed = static_cast<approval::TF_Alcadas_Compra_Detalhe&>(f);
        auto* v = ed.view_Estoque;
        // Stand on a rule with value bands, so both grids show rows.
        for (int r = 0; r < v->RowCount(); ++r)
            if (v->CellValue(r, ed.view_EstoqueALCADA_VALOR).AsInteger() == 1) {
                ui::Application->UserAction([&] { v->CellClick(r, ed.view_EstoqueNIVEL_1); });
                break;
            }
        QCoreApplication::processEvents();
        const QImage estoque = renderer.Grab(f);
        ASSERT_FALSE(estoque.isNull());
        qttest::SavePicture(estoque, "editor_estoque.png");
        // An odd row that is not the focused one: its level cells are pale yellow, its
        // description grey; a changed row's "Alterado em" is written in red.
        const int foco = v->FocusedRowIndex();
        int impar = -1, mudada = -1;
        for (int r = 1; r < v->RowCount() && r < 12; r += 2)
            if (r != foco) {
                impar = r;
                break;
            }
        for (int r = 0; r < v->RowCount() && r < 12; ++r)
            if (r != foco && v->CellValue(r, ed.view_EstoqueALTERADO).AsInteger() == 1) mudada = r;
        ASSERT_GE(impar, 0);
        const QRect nivel = qttest::CellRect(renderer, f, ed.grd_Estoque, impar, "Nível 2");
        const QRect descricao = qttest::CellRect(renderer, f, ed.grd_Estoque, impar, "Descrição");
        EXPECT_PRED3(qttest::IsNear, qttest::Background(estoque, nivel), QColor(255, 255, 204), 0);
        EXPECT_PRED3(qttest::IsNear, qttest::Background(estoque, descricao), QColor(215, 215, 215),
                     0);
        ASSERT_GE(mudada, 0);
        EXPECT_PRED1(qttest::IsRed,
                     qttest::Ink(estoque, qttest::CellRect(renderer, f, ed.grd_Estoque, mudada,
                                                           "Alterado em")));
        // A row not marked as changed has its stamp in black.
        int intacta = -1;
        for (int r = 0; r < v->RowCount() && intacta < 0; ++r)
            if (r != foco && v->CellValue(r, ed.view_EstoqueALTERADO).AsInteger() == 0) intacta = r;
        ASSERT_GE(intacta, 0);
        EXPECT_PRED1(qttest::IsBlack,
                     qttest::Ink(estoque, qttest::CellRect(renderer, f, ed.grd_Estoque, intacta,
                                                           "Alterado em")));
        // The band grid is enabled with its amount header in the tint colour.
        EXPECT_GT(ed.view_EstoqueValor->RowCount(), 0);
        EXPECT_TRUE(ed.grd_EstoqueValor->Enabled());

        // The level cells of the focused row show their editor's button: search where the
        // level is empty, unlink where it names an employee.
        const QRect comNome = qttest::CellRect(renderer, f, ed.grd_Estoque, foco, "Nível 1");
        EXPECT_FALSE(v->CellText(foco, ed.view_EstoqueNIVEL_1).empty());
        qttest::SavePicture(estoque.copy(comNome.adjusted(-2, -2, 2, 2)), "nivel_desvincular.png");
        // A row with an empty level 4: that cell offers the search button instead.
        for (int r = 0; r < v->RowCount(); ++r)
            if (v->CellText(r, ed.view_EstoqueNIVEL_4).empty()) {
                ui::Application->UserAction([&] { v->CellClick(r, ed.view_EstoqueNIVEL_1); });
                break;
            }
        QCoreApplication::processEvents();
        const QImage vazio = renderer.Grab(f);
        const int linhaVazia = v->FocusedRowIndex();
        ASSERT_TRUE(v->CellText(linhaVazia, ed.view_EstoqueNIVEL_4).empty());
        const QRect semNome = qttest::CellRect(renderer, f, ed.grd_Estoque, linhaVazia, "Nível 4");
        qttest::SavePicture(vazio.copy(semNome.adjusted(-2, -2, 2, 2)), "nivel_localizar.png");
        // The two cells show different buttons (magnifier and unlink glyphs).
        const QImage b1 =
            estoque.copy(QRect(comNome.right() - 17, comNome.top() + 2, 16, comNome.height() - 4));
        const QImage b2 =
            vazio.copy(QRect(semNome.right() - 17, semNome.top() + 2, 16, semNome.height() - 4));
        EXPECT_NE(b1, b2);

        ui::Application->UserAction([&] { ed.pgPrincipal->SelectPage(ed.tsAplicacaoDireta); });
        auto* d = ed.view_AplicacaoDireta;
        for (int r = 0; r < d->RowCount(); ++r)
            if (d->CellValue(r, ed.view_AplicacaoDiretaALCADA_VALOR).AsInteger() == 1) {
                ui::Application->UserAction(
                    [&] { d->CellClick(r, ed.view_AplicacaoDiretaCODIGO_OBJETO_CUSTO); });
                break;
            }
        QCoreApplication::processEvents();
        const QImage direta = renderer.Grab(f);
        qttest::SavePicture(direta, "editor_aplicacao_direta.png");
        EXPECT_GT(ed.view_AplicacaoDiretaValor->RowCount(), 0);
        ui::Application->UserAction([&] { f.Close(); });
    };
    ui::Application->UserAction([&] { w->btnAltera->Click(); });
    EXPECT_TRUE(mostrado);
    delete w;
}

TEST_F(Telas, SimulationAndCheckTabs) {
    // Company 1's first banded stock rule: after applying, its first band gets a second
    // approver, and a direct-application rule an approver who is no employee.
    const auto regra = Linhas(
        "select codigo_familia, codigo_grupo, id_alcada_wf_grupo from korva_ger.alcada_wf_grupo "
        "where id_alcada_wf = 1 and alcada_valor = 1 order by codigo_familia, codigo_grupo");
    const std::string id = regra.at(0).at(2).AsString();
    Executa(
        "update korva_ger.alcada_wf_grupo_valor set nivel_1 = 'ADM_COMPRAS', nivel_2 = "
        "'ANALISTA_COMPRAS', nivel_3 = null, nivel_4 = null where id_alcada_wf_grupo = " +
        id +
        " and alcada_valor = (select min(alcada_valor) from "
        "korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = " +
        id + ")");
    Executa(
        "update korva_ger.alcada_wf_custo set nivel_2 = 'NINGUEM' where id_alcada_wf = 1 "
        "and nvl(alcada_valor, 0) = 0 and nivel_1 is not null");

    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    exFAlcadas(0, false);
    approval::TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    w->view_AlcadaCompra->SetFocusedRowIndex(0);
    ASSERT_EQ(w->MainTable.FieldByName("codigo_empresa").AsInteger(), 1);
    bool mostrado = false;
    renderer.OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& s = static_cast<approval::TF_Alcadas_Compra_Simulacao&>(f);
        rules::Purchase compra;
        compra.family = regra.at(0).at(0).AsInteger();
        compra.group = regra.at(0).at(1).AsInteger();
        ui::Application->UserAction([&] {
            s.EscolheCompra(compra, "Estoque: família " + std::to_string(compra.family) +
                                        ", grupo " + std::to_string(compra.group));
            s.edtValor->SetText("1,00");
            s.btnSimular->Click();
        });
        QCoreApplication::processEvents();
        const QImage simulacao = renderer.Grab(f);
        ASSERT_FALSE(simulacao.isNull());
        qttest::SavePicture(simulacao, "simulation_tab.png");
        ASSERT_GE(s.view_Rota->RowCount(), 2);
        // Level 2 differs: tinted red with dark red writing; level 1 agrees: plain.
        const QRect difere =
            qttest::CellRect(renderer, f, s.grd_Rota, 1, "Regras atuais (com alterações)");
        const QRect igual =
            qttest::CellRect(renderer, f, s.grd_Rota, 0, "Regras atuais (com alterações)");
        EXPECT_PRED3(qttest::IsNear, qttest::Background(simulacao, difere), QColor(255, 214, 214),
                     8);
        EXPECT_PRED1(qttest::IsRed, qttest::Ink(simulacao, difere));
        EXPECT_PRED1(qttest::IsBlack, qttest::Ink(simulacao, igual));
        // The amount's caption beside its field; the two route lines written in black.
        qttest::ExpectCaptionBeside(simulacao, qttest::RectOf(renderer, f, s.lblValor),
                                    qttest::RectOf(renderer, f, s.edtValor));
        EXPECT_PRED1(qttest::IsBlack,
                     qttest::Ink(simulacao, qttest::RectOf(renderer, f, s.lblAtual)));

        ui::Application->UserAction([&] { s.pgPrincipal->SelectPage(s.tsVerificacao); });
        ui::Application->UserAction([&] { s.btnListaCobertura->Click(); });
        QCoreApplication::processEvents();
        const QImage verificacao = renderer.Grab(f);
        qttest::SavePicture(verificacao, "check_tab.png");
        int erro = -1;
        for (int r = 0; r < s.view_Problemas->RowCount() && erro < 0; ++r)
            if (r != s.view_Problemas->FocusedRowIndex() &&
                s.view_Problemas->CellText(r, s.view_ProblemasGRAVIDADE) == "Erro")
                erro = r;
        ASSERT_GE(erro, 0);
        EXPECT_PRED1(qttest::IsRed,
                     qttest::Ink(verificacao,
                                 qttest::CellRect(renderer, f, s.grd_Problemas, erro, "Problema")));
        EXPECT_PRED1(qttest::IsRed,
                     qttest::Ink(verificacao, qttest::RectOf(renderer, f, s.lblResumo)));
        EXPECT_FALSE(qttest::RectOf(renderer, f, s.grd_Cobertura).isEmpty());
        ui::Application->UserAction([&] { s.B_Sair->Click(); });
    };
    ui::Application->UserAction([&] { w->btnSimular->Click(); });
    EXPECT_TRUE(mostrado);
    delete w;
}

TEST_F(Telas, ApproverReplacementPreview) {
    // In company 1's rule set the analyst will replace the administrator: a rule already
    // names the analyst at level 2 (a duplicate, unticked, in brown), a band at level 3.
    Executa(
        "update korva_ger.alcada_wf_grupo set nivel_1 = 'ADM_COMPRAS', nivel_2 = "
        "'ANALISTA_COMPRAS' where id_alcada_wf_grupo = (select min(id_alcada_wf_grupo) from "
        "korva_ger.alcada_wf_grupo where id_alcada_wf = 1)");
    Executa(
        "update korva_ger.alcada_wf_grupo_valor set nivel_3 = 'ADM_COMPRAS' where "
        "id_alcada_wf_grupo_valor = (select min(v.id_alcada_wf_grupo_valor) from "
        "korva_ger.alcada_wf_grupo_valor v, korva_ger.alcada_wf_grupo g where "
        "g.id_alcada_wf_grupo = v.id_alcada_wf_grupo and g.id_alcada_wf = 1)");
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    exFAlcadas(0, false);
    approval::TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    w->view_AlcadaCompra->SetFocusedRowIndex(0);
    ASSERT_EQ(w->MainTable.FieldByName("codigo_empresa").AsInteger(), 1);
    QCoreApplication::processEvents();
    qttest::SavePicture(renderer.Grab(*w), "list_window_replace_button.png");
    bool mostrado = false;
    renderer.OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& s = static_cast<approval::TF_Alcadas_Compra_Substituicao&>(f);
        ui::Application->UserAction(
            [&] { s.EscolheAprovadores("ADM_COMPRAS", "ANALISTA_COMPRAS"); });
        ASSERT_GE(s.view_Previa->RowCount(), 2);
        s.view_Previa->SetFocusedRowIndex(s.view_Previa->RowCount() - 1);
        QCoreApplication::processEvents();
        const QImage previa = renderer.Grab(f);
        ASSERT_FALSE(previa.isNull());
        qttest::SavePicture(previa, "approver_replacement.png");
        int duplicada = -1, normal = -1;
        for (int r = 0; r < s.view_Previa->RowCount(); ++r) {
            if (r == s.view_Previa->FocusedRowIndex()) continue;
            const bool aviso = !s.view_Previa->CellText(r, s.view_PreviaAVISO).empty();
            if (aviso && duplicada < 0) duplicada = r;
            if (!aviso && normal < 0) normal = r;
        }
        ASSERT_GE(duplicada, 0);
        ASSERT_GE(normal, 0);
        // The duplicate reads in brown, a plain row in black; the summary in navy.
        EXPECT_PRED3(qttest::IsNear,
                     qttest::Ink(previa, qttest::CellRect(renderer, f, s.grd_Previa, duplicada,
                                                          "Aviso")),
                     QColor(140, 80, 0), 40);
        EXPECT_PRED1(qttest::IsBlack, qttest::Ink(previa, qttest::CellRect(renderer, f,
                                                                          s.grd_Previa, normal,
                                                                          "Antes")));
        EXPECT_PRED1(qttest::IsBlue,
                     qttest::Ink(previa, qttest::RectOf(renderer, f, s.lblResumo)));
        // Both approvers are named beside their buttons, in black.
        for (ui::TLabel* l : {s.lblAprovadorAtual, s.lblNovoAprovador})
            EXPECT_PRED1(qttest::IsBlack, qttest::Ink(previa, qttest::RectOf(renderer, f, l)));
        ui::Application->UserAction([&] { s.B_Sair->Click(); });
    };
    ui::Application->UserAction([&] { w->btnSubstituir->Click(); });
    EXPECT_TRUE(mostrado);
    delete w;
}

}  // namespace
