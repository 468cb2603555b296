// Data-bound controls and grids over an in-memory dataset.
#include <gtest/gtest.h>

#include "platform/db/datasource.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/scripted_user.h"
#include "ui_test_support.h"

using namespace ui;
using uitest::Def;
using uitest::ReportToGTest;
using uitest::TMemTable;
using V = sys::Variant;

namespace {

// Rules: id, family name, value flag, approver name, changed flag, amount.
std::unique_ptr<TMemTable> MakeRules() {
    // Dataset order is beta, Alfa, gama, which differs from both the name order and the ID order,
    // so a test can tell a view row from a record number. The approver is an empty string for beta
    // and null for gama; both display as empty text.
    return std::make_unique<TMemTable>(
        std::vector<db::TFieldDef>{Def("ID", db::ftFloat), Def("NOME", db::ftString),
                                   Def("ALCADA_VALOR", db::ftFloat), Def("NOME_N1", db::ftString),
                                   Def("ALTERADO", db::ftFloat), Def("VALOR", db::ftFloat)},
        std::vector<std::vector<V>>{{V(3.0), V("beta"), V(0.0), V(""), V(1.0), V(10.5)},
                                    {V(1.0), V("Alfa"), V(1.0), V("Ana"), V(0.0), V(1234.5)},
                                    {V(2.0), V("gama"), V(0.0), V(), V(0.0), V(-2.0)}});
}

// Form with one banded grid view over the rules table. The constructor builds styles, shared
// button editors, the grid and its columns, but attaches no data: the fixture sets the data source
// afterwards. The public pointers let tests address columns and editors directly, and the form
// owns the components behind them.
class TGridForm : public TForm {
  public:
    explicit TGridForm(TComponent* owner) : TForm(owner) {
        SetName("F_Grid");
        SetClientSize(600, 400);
        Styles = new TcxStyleRepository(this);
        // Used for rows with an odd index counted from 0, so view row 1 is grey and rows 0 and 2
        // keep the window colour.
        Odd = Styles->CreateStyle(this, "cxStyle4", RGB(215, 215, 215));
        Header = Styles->CreateStyle(this, "cxStyle1", RGB(255, 255, 128));
        Repo = new TcxEditRepository(this);
        Search = Repo->CreateButtonItem(this, "ButtonItem1");
        // Read-only blocks typing but not the button, so a name can be looked up and not entered
        // by hand. The Unlink editor stays editable.
        Search->Properties()->ReadOnly = true;
        Search->Properties()->Buttons[0].Hint = "Localizar Funcionário";
        Unlink = Repo->CreateButtonItem(this, "ButtonItem2");
        Unlink->Properties()->Buttons[0].Hint = "Denvincular Funcionário";
        grd = new TcxGrid(this);
        grd->SetParent(this);
        grd->SetAlign(TAlign::alClient);
        view = new TcxGridDBBandedTableView(this);
        view->SetName("view_Regras");
        // The level is the link between grid and view; without it the grid would have no view to
        // show.
        auto* lvl = new TcxGridLevel(this);
        lvl->SetGridView(view);
        grd->AddLevel(lvl);
        view->Styles.ContentOdd = Odd;
        view->OptionsData.CaseInsensitive = true;
        colId = Column("ID", "Regra #", 52);
        colId->Options.Editing = false;
        colNome = Column("NOME", "Descrição", 127);
        colNome->SetSortOrder(TcxDataSortOrder::soAscending);
        colNome->Options.Editing = false;
        colFlag = Column("ALCADA_VALOR", "Alçada Valor", 70);
        flag = colFlag->SetPropertiesClass<TcxCheckBoxProperties>();
        // The field is a float while these are integers, so checking depends on the two comparing
        // by value: 1.0 in the record has to match V(1).
        flag->ValueChecked = V(1);
        flag->ValueUnchecked = V(0);
        // Writes the new value into the record as soon as the box is toggled, so a change handler
        // already reads it from the field.
        flag->ImmediatePost = true;
        colNivel = Column("NOME_N1", "Nível 1", 102);
        colNivel->Styles.Header = Header;
        // Picks the editor for each row from the displayed text: an empty approver gets the Search
        // button, a filled one gets Unlink. Both editors are shared objects, so a handler set on
        // one serves all the rows that use it.
        colNivel->OnGetProperties = [this](TcxGridColumn* c, TcxCustomGridRecord* r,
                                           TcxCustomEditProperties*& p) {
            // Without a record there is no text to look at, so p keeps the properties it came
            // with.
            if (!r) return;
            p = r->DisplayTexts(c->Index()).empty() ? Search->Properties() : Unlink->Properties();
        };
        colAlterado = Column("ALTERADO", "", 10);
        // Hidden, yet its text can still be read through DisplayTexts; the drawing handlers use it
        // to find changed rows.
        colAlterado->SetVisible(false);
        colValor = Column("VALOR", "Alçada até R$", 110);
        colValor->SetPropertiesClass<TcxCurrencyEditProperties>();
    }
    // Creates a column bound to one field. The component name is built from the field name, so a
    // field can be added once per form without repeating a name.
    TcxGridDBBandedColumn* Column(const std::string& field, const std::string& caption, int w) {
        auto* c = view->CreateColumn<TcxGridDBBandedColumn>(this, "view_Regras" + field);
        c->DataBinding.FieldName = field;
        c->SetCaption(caption);
        c->SetWidth(w);
        return c;
    }
    TcxStyleRepository* Styles;
    TcxStyle *Odd, *Header;
    TcxEditRepository* Repo;
    TcxEditRepositoryButtonItem *Search, *Unlink;
    TcxGrid* grd;
    TcxGridDBBandedTableView* view;
    TcxGridDBBandedColumn *colId, *colNome, *colFlag, *colNivel, *colAlterado, *colValor;
    TcxCheckBoxProperties* flag;
};

// Opens the rules behind a fresh form for each test. Declaration order matters: rules must exist
// before ds takes its pointer, and since members are destroyed in reverse, the form goes before
// the data source and the dataset it reads.
class Grids : public ::testing::Test {
  protected:
    Grids() : rules(MakeRules()), ds(rules.get()) {
        rules->AfterScroll = [this](db::TDataSet&) { ++scrolls; };
        form.view->SetDataSource(&ds);
        rules->Open();
        // Opening may itself scroll to the first record, so the count starts again here and tests
        // see just their own moves.
        scrolls = 0;
    }
    void Run(const std::function<void()>& script) {
        // The script has to be registered before ShowModal, which does not return until the window
        // closes. Closing it after the script is what lets Run return, and the captured references
        // stay valid until then.
        user.WhenModal("F_Grid", [&](TCustomForm&) {
            script();
            user.CloseWindow(&form);
        });
        form.ShowModal();
    }
    // Collects the displayed text in view order, that is after sorting, not in dataset order.
    std::vector<std::string> Column(TcxGridColumn* c) {
        std::vector<std::string> out;
        for (int r = 0; r < form.view->RowCount(); ++r) out.push_back(form.view->CellText(r, c));
        return out;
    }
    TScriptedUser user{ReportToGTest()};
    std::unique_ptr<TMemTable> rules;
    db::TDataSource ds;
    TGridForm form{nullptr};
    int scrolls = 0;
};

}  // namespace

TEST_F(Grids, RowsAreSortedWithoutMovingTheDataset) {
    EXPECT_EQ(Column(form.colNome), (std::vector<std::string>{"Alfa", "beta", "gama"}));
    EXPECT_EQ(Column(form.colValor), (std::vector<std::string>{"1.234,50", "10,50", "-2,00"}));
    EXPECT_EQ(scrolls, 0) << "reading the rows fires no scroll event";
    EXPECT_EQ(rules->RecNo(), 1);
    // Record 1 is beta, and with Alfa sorted above it the focused view row is 1.
    EXPECT_EQ(form.view->FocusedRowIndex(), 1) << "the dataset's first record sorts second";
    // A new sort order takes effect at the next read, with no need to reopen the dataset.
    form.colNome->SetSortOrder(TcxDataSortOrder::soDescending);
    EXPECT_EQ(Column(form.colNome), (std::vector<std::string>{"gama", "beta", "Alfa"}));
}

TEST_F(Grids, ClickingACellMovesTheRecordAndRemembersTheView) {
    TcxCustomGridTableView* clicked = nullptr;
    form.view->OnCellClick = [&](TcxCustomGridTableView* v, TcxGridTableDataCellViewInfo* info, int,
                                 TShiftState, bool&) {
        clicked = v;
        EXPECT_EQ(info->Item, form.colNivel);
    };
    Run([&] {
        // View row 2 is gama, which is record 3, so the click moves the dataset from its first
        // record to its last.
        user.ClickCell(form.view, 2, form.colNivel);
        EXPECT_EQ(rules->FieldByName("NOME").AsString(), "gama");
        EXPECT_TRUE(form.grd->Focused());
        EXPECT_EQ(form.view->FocusedColumn(), form.colNivel);
        EXPECT_TRUE(form.view->FocusNextCell());
        EXPECT_EQ(form.view->FocusedColumn(), form.colValor) << "hidden columns are skipped";
    });
    EXPECT_EQ(clicked, form.view);
    // One click gives one scroll; stepping to the next cell stays on the same record and adds
    // none.
    EXPECT_EQ(scrolls, 1);
}

TEST_F(Grids, StylesAndCustomDraw) {
    form.view->OnCustomDrawCell = [&](TcxCustomGridTableView*, TcxCanvas* canvas,
                                      TcxGridTableDataCellViewInfo* info, bool&) {
        // The canvas arrives with the row's own colours already set, so the handler changes what
        // it needs and can test the brush to recognise a grey row.
        canvas->Font.Color = clWindowText;
        if (info->Item == form.colNome &&
            info->GridRecord->DisplayTexts(form.colAlterado->Index()) == "1")
            canvas->Font.Color = clRed;
        // colNivel is the one column with a header style, so the tint lands there and just on odd
        // rows.
        if (info->Item->Styles.Header && canvas->Brush.Color == form.Odd->Color)
            canvas->Brush.Color = RGB(255, 255, 0xCC);
    };
    Run([&] {
        // The dataset starts on beta, so row 1 would be the highlighted one. Moving the focus to
        // row 0 lets row 1 show its striping.
        user.ClickCell(form.view, 0, form.colId);  // the focused row is highlighted
        const auto even = form.view->CellAppearance(2, form.colNome);
        EXPECT_EQ(even.Background, clWhite);
        const auto odd = form.view->CellAppearance(1, form.colNome);
        EXPECT_EQ(odd.Background, RGB(215, 215, 215));
        EXPECT_EQ(odd.Font.Color, clRed) << "row beta is marked as changed";
        EXPECT_EQ(form.view->CellAppearance(1, form.colNivel).Background, RGB(255, 255, 0xCC));
        EXPECT_EQ(form.view->CellAppearance(0, form.colNome).Background, ColorToRGB(clHighlight));
        EXPECT_EQ(form.view->CellAppearance(1, form.colValor).Alignment,
                  TAlignment::taRightJustify);
    });
}

TEST_F(Grids, RedTextOnTheSelectionStaysReadable) {
    form.view->OnCustomDrawCell = [&](TcxCustomGridTableView*, TcxCanvas* canvas,
                                      TcxGridTableDataCellViewInfo* info, bool&) {
        if (info->Item == form.colNome &&
            info->GridRecord->DisplayTexts(form.colAlterado->Index()) == "1")
            canvas->Font.Color = clRed;
    };
    // Accepts darker reds as well as clRed, since the text may be darkened until it can be read.
    auto isRed = [](TColor c) { return GetRValue(c) > 120 && GetGValue(c) == 0; };
    Run([&] {
        user.ClickCell(form.view, 1, form.colId);  // row beta, marked as changed
        const auto changed = form.view->CellAppearance(1, form.colNome);
        EXPECT_TRUE(isRed(changed.Font.Color)) << std::hex << changed.Font.Color;
        EXPECT_GE(ContrastRatio(changed.Font.Color, changed.Background), kMinTextContrast);
        // Red on the highlight colour has a contrast of about 1.12, so this one cell takes the
        // button face as its background and the red is adjusted against that.
        EXPECT_EQ(changed.Background, ColorToRGB(clBtnFace));
        // The rest of the row keeps the selection's own colours; other rows keep theirs.
        const auto id = form.view->CellAppearance(1, form.colId);
        EXPECT_EQ(id.Background, ColorToRGB(clHighlight));
        EXPECT_EQ(id.Font.Color, ColorToRGB(clHighlightText));
        // Points the hidden marker at another field: it is 1 for Alfa and 0 for beta. Row 0 is not
        // selected, so the handler's red and the white background come through unchanged.
        form.colAlterado->DataBinding.FieldName = "ALCADA_VALOR";  // now row Alfa is red
        const auto other = form.view->CellAppearance(0, form.colNome);
        EXPECT_EQ(other.Font.Color, clRed);
        EXPECT_EQ(other.Background, clWhite);
    });
}

TEST_F(Grids, EditorChosenPerRowAndItsButtonClicked) {
    std::vector<std::string> clicks;
    form.Search->Properties()->OnButtonClick = [&](TObject*, int) { clicks.push_back("search"); };
    form.Unlink->Properties()->OnButtonClick = [&](TObject*, int) { clicks.push_back("unlink"); };
    EXPECT_EQ(form.view->CellAppearance(0, form.colNivel).Editor,
              TcxCellAppearance::Kind::ButtonEdit);
    Run([&] {
        // Row 0 has an approver, so its button belongs to Unlink; row 2 holds null, which counts
        // as empty and leads to Search.
        user.ClickCellButton(form.view, 0, form.colNivel);  // Ana
        user.ClickCellButton(form.view, 2, form.colNivel);  // empty
        // The search editor is read-only: the name cannot be typed.
        EXPECT_FALSE(form.view->CanEditCell(2, form.colNivel));
        EXPECT_TRUE(form.view->CanEditCell(0, form.colNivel));
    });
    EXPECT_EQ(clicks, (std::vector<std::string>{"unlink", "search"}));
}

TEST_F(Grids, CheckBoxPostsItsValueBeforeTheChangeEvent) {
    std::vector<double> seen;
    form.flag->OnEditValueChanged = [&](TObject*) {
        // Reads the field, not the editor, which proves that the value was written before the
        // event fired.
        seen.push_back(rules->FieldByName("ALCADA_VALOR").AsFloat());
    };
    Run([&] {
        user.ToggleCheck(form.view, 1, form.colFlag);  // beta: 0 -> 1
        // The value sits in the record being edited; the record itself is not posted, and the
        // second toggle continues the same edit.
        EXPECT_EQ(rules->State(), db::dsEdit);
        user.ToggleCheck(form.view, 1, form.colFlag);  // 1 -> 0
    });
    EXPECT_EQ(seen, (std::vector<double>{1, 0}));
    EXPECT_FALSE(form.view->CellAppearance(1, form.colFlag).Checked);
}

TEST_F(Grids, TypingIntoCellsEditsTheRecord) {
    std::vector<std::string> failures;
    Run([&] {
        // The text is read with a comma for decimals, so "1.500,25" becomes 1500.25 and not
        // 1.50025.
        user.TypeCell(form.view, 2, form.colValor, "1.500,25");
        EXPECT_EQ(rules->State(), db::dsEdit);
        EXPECT_DOUBLE_EQ(rules->FieldByName("VALOR").AsFloat(), 1500.25);
        EXPECT_EQ(form.view->CellText(2, form.colValor), "1.500,25") << "shows the live record";
        // The expected error must be announced before the action that raises it.
        user.ExpectError("'abc' is not a valid number");
        user.TypeCell(form.view, 2, form.colValor, "abc");
        // colNome has editing switched off, so setting its text throws instead of changing the
        // record.
        EXPECT_THROW(form.view->SetCellText(0, form.colNome, "x"), EInvalidOperation);
    });
    EXPECT_EQ(rules->ChangeCount(), 1) << "closing the window posted nothing by itself";
}

TEST_F(Grids, ARecordBeingInsertedShowsAtTheEnd) {
    // A record being inserted is left out of the sort: by name, delta would fall between beta and
    // gama, yet it takes row 3 until Cancel removes it.
    rules->Append();
    rules->FieldByName("NOME").SetAsString("delta");
    ASSERT_EQ(form.view->RowCount(), 4);
    EXPECT_EQ(form.view->CellText(3, form.colNome), "delta");
    EXPECT_EQ(form.view->FocusedRowIndex(), 3);
    rules->Cancel();
    EXPECT_EQ(form.view->RowCount(), 3);
}

TEST_F(Grids, ColumnWidthsShareTheViewWithAutomaticWidth) {
    form.view->OptionsView.ColumnAutoWidth = true;
    const auto w = form.view->ColumnDisplayWidths(942);
    // Five of the six columns are visible. Checked with ASSERT because w[0] is read below.
    ASSERT_EQ(w.size(), 5u);
    int sum = 0;
    for (int x : w) sum += x;
    EXPECT_EQ(sum, 942);
    // The visible widths add up to 52 + 127 + 70 + 102 + 110 = 461, so the first column gets 48984
    // / 461 = 106. Truncating all five gives 940, so the 2 pixels left over must go to other
    // columns for the sum to reach 942.
    EXPECT_EQ(w[0], 52 * 942 / 461) << "in proportion to the designed widths";
}

// A grid given no columns of its own makes one per field when the dataset opens, titled with the
// field name, and keeps the dataset's order.
TEST(DBGrid, DefaultColumnsSelectionAndTitleClicks) {
    TScriptedUser user(ReportToGTest());
    auto rules = MakeRules();
    db::TDataSource ds(rules.get());
    TForm form(nullptr);
    form.SetName("F_DB");
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetDataSource(&ds);
    grid->SetReadOnly(true);
    rules->Open();
    ASSERT_EQ(grid->ColumnCount(), 6);
    EXPECT_EQ(grid->Columns(1)->Title.Caption, "NOME");
    EXPECT_EQ(grid->CellText(0, 1), "beta") << "the dataset's own order";
    std::vector<std::string> titles;
    grid->OnTitleClick = [&](TColumn* c) { titles.push_back(c->FieldName); };
    // Without key preview the key would go to the grid and the form's handler below would not see
    // it.
    form.SetKeyPreview(true);
    // The Enter rule for this grid: the selected column moves right, wrapping to the first.
    form.OnKeyPress = [&](TObject*, wchar_t& key) {
        if (key == 13 && form.ActiveControl() == grid)
            grid->SetSelectedIndex(
                grid->SelectedIndex() < grid->ColumnCount() - 1 ? grid->SelectedIndex() + 1 : 0);
    };
    user.WhenModal("F_DB", [&](TCustomForm&) {
        // Column 5 is the last of six, so the Enter that follows takes the wrap branch: 5 < 5 is
        // false and the index becomes 0.
        user.ClickCell(grid, 2, 5);
        EXPECT_EQ(rules->RecNo(), 3);
        user.PressKey(VK_RETURN);
        EXPECT_EQ(grid->SelectedIndex(), 0);
        user.PressKey(VK_DOWN);
        user.ClickTitle(grid, 1);
        user.ExpectError("The cell cannot be edited");
        user.TypeCell(grid, 0, 1, "x");
        user.CloseWindow(&form);
    });
    form.ShowModal();
    EXPECT_EQ(titles, (std::vector<std::string>{"NOME"}));
    // Reopening makes the generated columns again (hiding one lasts until then).
    grid->Columns(0)->Visible = false;
    rules->Close();
    rules->Open();
    EXPECT_TRUE(grid->Columns(0)->Visible);
}

// Two datasets meet in the combo: the list source supplies keys and names, the data source holds
// the key being edited. Choosing a name writes its key to the rule, and any change of that field
// is shown again by both controls.
TEST(DBControls, LookupComboWritesTheKeyAndMovesTheList) {
    TScriptedUser user(ReportToGTest());
    TMemTable companies({Def("CODIGO_EMPRESA", db::ftFloat), Def("RAZAO_SOCIAL", db::ftString)},
                        {{V(1.0), V("(01) Matriz")}, {V(2.0), V("(02) Filial")}});
    TMemTable rule({Def("ID", db::ftFloat), Def("CODIGO_EMPRESA", db::ftFloat)},
                   {{V(10.0), V(2.0)}});
    db::TDataSource dsCompanies(&companies), dsRule(&rule);
    TForm form(nullptr);
    form.SetName("F_Lookup");
    auto* combo = new TDBLookupComboBox(&form);
    combo->SetParent(&form);
    combo->SetListSource(&dsCompanies);
    combo->KeyField = "CODIGO_EMPRESA";
    combo->ListField = "RAZAO_SOCIAL";
    combo->SetDataSource(&dsRule);
    combo->SetDataField("CODIGO_EMPRESA");
    auto* text = new TDBText(&form);
    text->SetParent(&form);
    text->SetDataSource(&dsRule);
    text->SetDataField("CODIGO_EMPRESA");
    companies.Open();
    rule.Open();
    // The rule holds key 2, which is looked up in the list and shown as the company's name; the
    // plain text control shows the key itself.
    EXPECT_EQ(combo->Text(), "(02) Filial");
    EXPECT_EQ(text->Caption(), "2");
    user.WhenModal("F_Lookup", [&](TCustomForm&) {
        user.SelectLookup(combo, "(01) Matriz");
        user.CloseWindow(&form);
    });
    form.ShowModal();
    EXPECT_EQ(rule.State(), db::dsEdit);
    EXPECT_EQ(rule.FieldByName("CODIGO_EMPRESA").AsFloat(), 1.0);
    EXPECT_EQ(companies.RecNo(), 1) << "the list dataset stands on the chosen company";
    EXPECT_EQ(text->Caption(), "1");
    // Cancel discards the edit, so the field is 2 again and the combo has to look the name up
    // anew.
    rule.Cancel();
    EXPECT_EQ(combo->Text(), "(02) Filial") << "follows the field again";
}
