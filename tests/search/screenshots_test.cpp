// Offscreen pictures of both search dialogs with rows, for people to look at
// (docs/screenshots/search_*.png).
#include <QImage>

#include "module/module_fixture.h"
#include "platform/qt/renderer.h"
#include "qt/qt_test_support.h"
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
    EXPECT_TRUE(image.save(qttest::ScreenshotPath("search_multi_choice.png")));

    // Single selection as the editor picks an approver.
    dlg->Word_Search->SetText("silva");
    dlg->parametrosPesquisa.Sql =
        "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from "
        "korva_rh.funcionario where situacao = 'A' and username is not null order by 2";
    image = QImage();
    EXPECT_EQ(dlg->Open(), nullptr);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(qttest::ScreenshotPath("search_multi_choice_single_selection.png")));
}

TEST_F(SearchScreenshots, SingleChoiceDialogWithRows) {
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    auto* dlg = search::F_PesquisaGlobalXE;
    QImage image;
    renderer.OnModalShown = [&](ui::TCustomForm& form) {
        dlg->Word_Search->SetText("manut");
        image = renderer.Grab(form);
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
    EXPECT_TRUE(image.save(qttest::ScreenshotPath("search_single_choice.png")));
}

}  // namespace
