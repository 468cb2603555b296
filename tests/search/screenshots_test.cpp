// Offscreen pictures of both search dialogs with rows, each checked for what a user would
// see go wrong (pictures in <build>/screenshots/; scripts/screenshots refreshes docs/).
#include <QImage>

#include "module/module_fixture.h"
#include "platform/qt/renderer.h"
#include "qt/screenshot_support.h"
#include "search/search_dialogs.h"

namespace {

class SearchScreenshots : public module_test::ModuleDatabase {
  protected:
    void SetUp() override {
        ModuleDatabase::SetUp();
        qttest::App();
        Library().DBXConnection.Open();
        search::CriaDialogosPesquisa(ui::Application);
    }
    void TearDown() override {
        search::DestroiDialogosPesquisa();
        ModuleDatabase::TearDown();
    }
};

TEST_F(SearchScreenshots, MultiChoiceDialogWithRows) {
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    auto* dlg = search::F_PesquisaGlobalXEReport;
    QImage image;
    renderer.OnModalShown = [&](ui::TCustomForm& form) {
        if (dlg->pnlAtivo->Visible()) {
            // Inactive rows too: the search keeps several rows and ends quietly.
            try {
                dlg->chkInativos->SetChecked(true);
            } catch (const sys::EAbort&) {
            }
        }
        dlg->cxGrid1DBTableView1->SetFocusedRowIndex(2);
        image = renderer.Grab(form);
        if (dlg->pnlAtivo->Visible()) {
            // The current row in dark blue with white text; inactive rows (every fifth
            // code) in red, active ones in black; odd rows grey, even rows white.
            auto cell = [&](int row) {
                return qttest::CellRect(renderer, form, dlg->cxGrid1, row, "Descrição");
            };
            EXPECT_PRED3(qttest::IsNear, qttest::Background(image, cell(2)), QColor(10, 36, 106),
                         12);
            EXPECT_PRED1(qttest::IsWhite, qttest::Ink(image, cell(2)));
            EXPECT_PRED1(qttest::IsRed, qttest::Ink(image, cell(4)));
            EXPECT_PRED1(qttest::IsBlack, qttest::Ink(image, cell(3)));
            EXPECT_PRED3(qttest::IsNear, qttest::Background(image, cell(1)), QColor(215, 215, 215),
                         12);
            EXPECT_PRED1(qttest::IsWhite, qttest::Background(image, cell(0)));
        } else {
            // The word typed shows in its box, and the rows are written.
            EXPECT_PRED1(qttest::IsBlack,
                         qttest::Ink(image, qttest::RectOf(renderer, form, dlg->Word_Search)));
            EXPECT_PRED1(
                qttest::IsBlack,
                qttest::Ink(image, qttest::CellRect(renderer, form, dlg->cxGrid1, 1, "Nome")));
        }
        form.SetModalResult(ui::mrCancel);
    };
    // Multiple selection over cost objects with an active flag: a few rows ticked,
    // inactive rows in red.
    dlg->parametrosPesquisa.Sql =
        "select case when mod(codigo_objeto_custo, 4) = 1 then 1 else 0 end SEL,\n"
        "       codigo_objeto_custo \"Código\", descricao \"Descrição\",\n"
        "       case when mod(codigo_objeto_custo, 5) = 0 then 0 else 1 end ATIVO\n"
        "  from korva_ger.objeto_custo order by 2";
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    EXPECT_EQ(dlg->Open(), nullptr);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(584, 419));
    qttest::SavePicture(image, "search_multi_choice.png");

    // Single selection as the editor picks an approver.
    dlg->Word_Search->SetText("silva");
    dlg->parametrosPesquisa.Sql =
        "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from "
        "korva_rh.funcionario where situacao = 'A' and username is not null order by 2";
    image = QImage();
    EXPECT_EQ(dlg->Open(), nullptr);
    ASSERT_FALSE(image.isNull());
    qttest::SavePicture(image, "search_multi_choice_single_selection.png");
}

TEST_F(SearchScreenshots, SingleChoiceDialogWithRows) {
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    auto* dlg = search::F_PesquisaGlobalXE;
    QImage image;
    renderer.OnModalShown = [&](ui::TCustomForm& form) {
        dlg->Word_Search->SetText("manut");
        image = renderer.Grab(form);
        // The word typed shows in its box; the rows are written in black on white.
        EXPECT_PRED1(qttest::IsBlack,
                     qttest::Ink(image, qttest::RectOf(renderer, form, dlg->Word_Search)));
        for (const char* column : {"Família", "Descrição Família"}) {
            const QRect cell = qttest::CellRect(renderer, form, dlg->DBGrid1, 2, column);
            EXPECT_PRED1(qttest::IsBlack, qttest::Ink(image, cell)) << column;
            EXPECT_PRED1(qttest::IsWhite, qttest::Background(image, cell)) << column;
        }
        form.SetModalResult(ui::mrCancel);
    };
    EXPECT_TRUE(dlg->Open("select f.codigo_familia \"Família\", f.nome \"Descrição Família\",\n"
                          "       g.codigo_grupo \"Grupo\", g.nome \"Descrição Grupo\"\n"
                          "  from korva_mat.familia f, korva_mat.grupo g\n"
                          " where g.codigo_familia = f.codigo_familia",
                          1, 2, 3, search::pgWordSearch, "Descrição Grupo")
                    .IsNull());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(506, 360));
    qttest::SavePicture(image, "search_single_choice.png");
}

}  // namespace
