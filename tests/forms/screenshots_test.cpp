// Offscreen pictures of a sample list window and a sample detail window built on the
// framework, on the demo database, each checked for what a user would see go wrong
// (pictures in <build>/screenshots/; scripts/screenshots refreshes docs/).
#include <QImage>

#include "forms/detail_grid_xe.h"
#include "forms/entry_grid_xe.h"
#include "module/module_fixture.h"
#include "platform/qt/renderer.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "qt/screenshot_support.h"

namespace {

// A list of the companies' rule sets in the component pack's grid.
class TSampleList : public forms::TCF_EntryGridXE {
  public:
    // The window is put together in code. Its data comes from the inherited MainTable through
    // dsMainTable, so the caller has only to open the query.
    explicit TSampleList(ui::TComponent* owner) : TCF_EntryGridXE(owner) {
        SetName("F_SampleList");
        SetCaption("Regras de exemplo");
        grid = new ui::TcxGrid(this);
        grid->SetName("grd_Exemplo");
        grid->SetParent(this);
        grid->SetAlign(ui::TAlign::alClient);
        view = new ui::TcxGridDBTableView(this);
        view->SetName("view_Exemplo");
        // With ColumnAutoWidth the widths given below are fitted to the width of the view and so
        // work as proportions.
        view->OptionsView.GroupByBox = false;
        view->OptionsView.ColumnAutoWidth = true;
        view->OptionsData.Editing = false;
        // The grid does not hold the view directly: a level links the two, and without it the grid
        // would have nothing to show.
        auto* level = new ui::TcxGridLevel(this);
        level->SetGridView(view);
        grid->AddLevel(level);
        view->SetDataSource(&dsMainTable);
        // The component's name is made from the field, for example col_SITUACAO.. for a status
        // column, so the names stay distinct as long as no field is used twice.
        auto column = [&](const char* field, const char* caption, int width) {
            auto* c = view->CreateColumn(this, std::string("col_") + field);
            c->DataBinding.FieldName = field;
            c->SetCaption(caption);
            c->SetWidth(width);
        };
        column("CODIGO_EMPRESA", "Empresa", 70);
        column("RAZAO_SOCIAL", "Razão Social", 330);
        column("SITUACAO_DESCRICAO", "Situação", 220);
        column("ULTIMA_ALTERACAO", "Última alteração", 200);
        // A rule set that was never changed has no change date or user, so both nvl calls fall
        // back on its creation.
        MainTable.SQL.SetText(
            "select a.codigo_empresa, e.razao_social,\n"
            "       case a.situacao when 0 then 'Não aplicado' when 1 then 'Regras aplicadas'\n"
            "            else 'Possui alterações pendentes' end situacao_descricao,\n"
            "       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' "
            "||\n"
            "       nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao\n"
            "  from korva_ger.alcada_wf a, korva_fis.empresa e\n"
            " where e.codigo_empresa = a.codigo_empresa\n"
            " order by a.codigo_empresa");
    }
    ui::TcxGrid* grid;
    ui::TcxGridDBTableView* view;
};

// A detail window editing one rule set: its company and the companies list.
class TSampleDetail : public forms::TCF_DetailGridXE {
  public:
    // Both data sources belong to the caller and must outlive the window. The first leads to the
    // record being edited, the second to the list of companies.
    TSampleDetail(ui::TComponent* owner, db::TDataSource* source, db::TDataSource* companies)
        : TCF_DetailGridXE(owner) {
        SetName("F_SampleDetail");
        SetCaption("Regra de exemplo");
        label = new ui::TLabel(this);
        label->SetParent(this);
        label->SetCaption("&Empresa");
        label->SetBounds(12, 56, 60, 16);
        combo = new ui::TDBLookupComboBox(this);
        combo->SetName("Combo_Empresa");
        combo->SetParent(this);
        combo->SetBounds(80, 52, 380, 22);
        // The rows offered come from the companies, matched by KeyField and shown by ListField,
        // while the chosen code goes into the CODIGO_EMPRESA of the edited record.
        combo->SetListSource(companies);
        combo->KeyField = "CODIGO_EMPRESA";
        combo->ListField = "RAZAO_SOCIAL";
        combo->SetDataSource(source);
        combo->SetDataField("CODIGO_EMPRESA");
        // The & in the caption marks the access key, and this tells the label which control
        // receives the focus.
        label->SetFocusControl(combo);
        grid = new ui::TDBGrid(this);
        grid->SetName("DBGrid1");
        grid->SetParent(this);
        grid->SetBounds(12, 88, 600, 280);
        grid->SetDataSource(companies);
        grid->AddColumn("CODIGO_EMPRESA", "Código", 60);
        grid->AddColumn("RAZAO_SOCIAL", "Razão social", 330);
        grid->AddColumn("UF", "UF", 40);
    }
    ui::TLabel* label;
    ui::TDBLookupComboBox* combo;
    ui::TDBGrid* grid;
};

// Adds nothing to the module's database; it only gives the tests a suite name.
class Screenshots : public module_test::ModuleDatabase {};

TEST_F(Screenshots, EntryAndDetailWindowsRenderOffscreen) {
    // Qt needs its application object before any widget, so this comes ahead of the renderer.
    qttest::App();
    Library().DBXConnection.Open();
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);

    std::unique_ptr<TSampleList> list(ui::CreateForm<TSampleList>(ui::Application));
    // Both queries are opened before the windows are realized, so the pictures show rows. The
    // second one feeds the detail window further down.
    list->MainTable.Open();
    list->qryEmpresa.Open();
    renderer.Realize(*list);
    QImage listImage = renderer.Grab(*list);
    EXPECT_EQ(listImage.size(), QSize(852, 466));
    // The rule sets' rows are written in black on white, below a white toolbar whose
    // captions are navy.
    for (int row : {0, 2})
        for (const char* column : {"Razão Social", "Situação"}) {
            // The cell is looked up by row and column caption, so the check does not depend on
            // fixed pixel positions.
            const QRect cell = qttest::CellRect(renderer, *list, list->grid, row, column);
            EXPECT_PRED1(qttest::IsBlack, qttest::Ink(listImage, cell)) << row << column;
        }
    EXPECT_PRED1(qttest::IsWhite,
                 qttest::Background(
                     listImage, qttest::CellRect(renderer, *list, list->grid, 2, "Razão Social")));
    EXPECT_PRED1(
        qttest::IsWhite,
        qttest::Background(listImage, qttest::RectOf(renderer, *list, list->Panel_ToolBar)));
    // Only the lower half of the button is examined, where the caption is: for a height of 40 the
    // top edge moves down by 20. Anything drawn in the upper half would otherwise affect the
    // colour found.
    const QRect novo = qttest::RectOf(renderer, *list, list->btnNovo);
    EXPECT_PRED1(qttest::IsBlue, qttest::Ink(listImage, novo.adjusted(0, novo.height() / 2, 0, 0)));
    qttest::SavePicture(listImage, "forms_entry_grid.png");

    // Works on the list's own data sources. It is declared after the list and therefore destroyed
    // before it, so the sources are still there when it goes.
    std::unique_ptr<TSampleDetail> detail(
        ui::CreateForm<TSampleDetail>(ui::Application, &list->dsMainTable, &list->dsEmpresa));
    renderer.Realize(*detail);
    QImage detailImage = renderer.Grab(*detail);
    EXPECT_EQ(detailImage.size(), QSize(624, 379));
    // The rule set's company shows in the box (left of its arrow) with its caption beside
    // it on the same line; the companies' rows are written in the grid.
    const QRect combo = qttest::RectOf(renderer, *detail, detail->combo);
    const QRect label = qttest::RectOf(renderer, *detail, detail->label);
    // Cuts a quarter off the right side to leave out the arrow: of a box 380 wide, 95 are dropped
    // and 285 examined.
    EXPECT_PRED1(qttest::IsBlack,
                 qttest::Ink(detailImage, combo.adjusted(0, 0, -combo.width() / 4, 0)));
    qttest::ExpectCaptionBeside(detailImage, label, combo);
    // Rows count from 0, so row 7 needs at least eight companies in the grid and also shows that
    // rows further down are drawn.
    for (const char* column : {"Razão social", "UF"})
        EXPECT_PRED1(
            qttest::IsBlack,
            qttest::Ink(detailImage, qttest::CellRect(renderer, *detail, detail->grid, 7, column)))
            << column;
    qttest::SavePicture(detailImage, "forms_detail_grid.png");
}

}  // namespace
