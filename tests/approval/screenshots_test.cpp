// Offscreen pictures of the list window and the copy dialog on the demo database, opened
// through the module's export as the host opens them (docs/screenshots/).
#include <QImage>
#include <QWidget>

#include "approval/alcadas_compra_copia.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval_fixture.h"
#include "platform/qt/renderer.h"
#include "qt/qt_test_support.h"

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
    EXPECT_TRUE(lista.save(qttest::ScreenshotPath("list_window.png")));

    bool mostrado = false;
    renderer.OnModalShown = [&](ui::TCustomForm& f) {
        auto& d = static_cast<approval::TF_Alcadas_Compra_Copia&>(f);
        mostrado = true;
        if (d.Combo_Empresa->ListCount() > 0) d.Combo_Empresa->SelectListRow(0);
        QCoreApplication::processEvents();
        const QImage copia = renderer.Grab(d);
        EXPECT_FALSE(copia.isNull());
        EXPECT_TRUE(copia.save(qttest::ScreenshotPath("copy_dialog.png")));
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
        EXPECT_TRUE(renderer.Grab(f).save(QString(BUILD_DIR) + "/editor_window.png"));
        ui::Application->UserAction([&] { f.Close(); });
    };
    ui::Application->UserAction([&] { w->btnAltera->Click(); });
    delete w;
}

}  // namespace
