// Offscreen pictures of the list window and the copy dialog on the demo database, opened
// through the module's export as the host opens them, each checked for what a user would
// see go wrong (pictures in <build>/screenshots/; scripts/screenshots refreshes docs/).
#include <QImage>
#include <QWidget>

#include "approval/alcadas_compra_copia.h"
#include "approval/alcadas_compra_detalhe.h"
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

}  // namespace
