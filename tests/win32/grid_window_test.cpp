// The grid window under Wine, at the run's DPI: what it paints (band captions over column
// captions, check marks, editor buttons with their glyph, the selection, red text that stays
// readable on it), and clicks, the wheel, scroll bars and in-place edits reaching the model.
#include "platform/win32/grid_window.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/forms.h"
#include "platform/win32/grid_state.h"
#include "ui/ui_test_support.h"
#include "win32/grid_peer.h"

namespace {

using V = sys::Variant;
using w32r::grid::TGridWindow;

ui::TColor Rgb(int r, int g, int b) {
    return static_cast<ui::TColor>(RGB(r, g, b));
}

// Rows: id, name, split flag, approver, changed flag, amount. Rows 1 and 3 are changed.
std::unique_ptr<uitest::TMemTable> MakeRules(int count) {
    std::vector<std::vector<V>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({V(static_cast<double>(i + 1)), V("Regra " + std::to_string(i + 1)),
                        V(static_cast<double>(i % 2)), V(i % 3 == 0 ? "" : "Ana"),
                        V(i == 1 || i == 3 ? 1.0 : 0.0), V(1000.0 * i + 0.5)});
    return std::make_unique<uitest::TMemTable>(
        std::vector<db::TFieldDef>{
            uitest::Def("ID", db::ftFloat), uitest::Def("NOME", db::ftString),
            uitest::Def("ALCADA_VALOR", db::ftFloat), uitest::Def("NOME_N1", db::ftString),
            uitest::Def("ALTERADO", db::ftFloat), uitest::Def("VALOR", db::ftFloat)},
        rows);
}

// A rule grid as the editor has them: two bands, a check-box column, a button editor that
// takes typed text, a currency column, a hidden change mark drawn as red names.
class TRulesForm : public ui::TForm {
  public:
    explicit TRulesForm(ui::TComponent* owner) : ui::TForm(owner) {
        SetName("F_Grade");
        SetClientSize(560, 260);
        Styles = new ui::TcxStyleRepository(this);
        Yellow = Styles->CreateStyle(this, "cxStyle1", Rgb(255, 255, 128));
        grd = new ui::TcxGrid(this);
        grd->SetParent(this);
        grd->SetBounds(8, 8, 540, 200);
        view = new ui::TcxGridDBBandedTableView(this);
        auto* level = new ui::TcxGridLevel(this);
        level->SetGridView(view);
        grd->AddLevel(level);
        view->Bands = {{"Regra", 0}, {"Aprovação", 0}};
        view->OptionsBehavior.FocusCellOnTab = true;
        colId = Column("ID", "Regra #", 60, 0);
        colId->Options.Editing = false;
        colNome = Column("NOME", "Descrição", 150, 0);
        colNome->Styles.Header = Yellow;
        colFlag = Column("ALCADA_VALOR", "Alçada Valor", 70, 1);
        auto* flag = colFlag->SetPropertiesClass<ui::TcxCheckBoxProperties>();
        flag->ValueChecked = V(1);
        flag->ValueUnchecked = V(0);
        colNivel = Column("NOME_N1", "Nível 1", 130, 1);
        Nivel = colNivel->SetPropertiesClass<ui::TcxButtonEditProperties>();
        Nivel->Buttons[0].Glyph.Stock = "search";
        Nivel->OnButtonClick = [this](ui::TObject*, int b) { buttonClicks.push_back(b); };
        colAlterado = Column("ALTERADO", "", 10, 1);
        colAlterado->SetVisible(false);
        colValor = Column("VALOR", "Alçada até R$", 110, 1);
        colValor->SetPropertiesClass<ui::TcxCurrencyEditProperties>();
        view->OnCustomDrawCell = [this](ui::TcxCustomGridTableView*, ui::TcxCanvas* canvas,
                                        ui::TcxGridTableDataCellViewInfo* info, bool&) {
            ++cellsDrawn;
            if (info->Item == colNome &&
                info->GridRecord->DisplayTexts(colAlterado->Index()) == "1")
                canvas->Font.Color = ui::clRed;
        };
        view->OnDblClick = [this](ui::TObject*) { ++doubleClicks; };
    }
    ui::TcxGridDBBandedColumn* Column(const std::string& field, const std::string& caption,
                                      int width, int band) {
        auto* c = view->CreateColumn<ui::TcxGridDBBandedColumn>(this, "view_" + field);
        c->DataBinding.FieldName = field;
        c->SetCaption(caption);
        c->SetWidth(width);
        c->Position.BandIndex = band;
        return c;
    }
    ui::TcxStyleRepository* Styles;
    ui::TcxStyle* Yellow;
    ui::TcxGrid* grd;
    ui::TcxGridDBBandedTableView* view;
    ui::TcxGridDBBandedColumn *colId, *colNome, *colFlag, *colNivel, *colAlterado, *colValor;
    ui::TcxButtonEditProperties* Nivel;
    std::vector<int> buttonClicks;
    int cellsDrawn = 0, doubleClicks = 0;
};

class GridWindow : public ::testing::Test {
  protected:
    explicit GridWindow(int rowCount = 5) : rows(MakeRules(rowCount)), ds(rows.get()) {
        // The renderer's windows are per-monitor DPI aware, so the DPI is the run's.
        using SetContextFn = void*(WINAPI*)(void*);
        if (auto set = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext"))))
            set(reinterpret_cast<void*>(-4));  // per monitor v2
        form.view->SetDataSource(&ds);
        rows->Open();
        form.Show();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GridWindowTestTop";
        RegisterClassW(&wc);
        const int dpi = w32r::DpiOf(nullptr);
        top = CreateWindowExW(0, L"GridWindowTestTop", L"Grade", WS_POPUP | WS_VISIBLE, 0, 0,
                              w32r::Scale(560, dpi), w32r::Scale(260, dpi), nullptr, nullptr,
                              nullptr, nullptr);
        grid = w32r::CreateGridWindow(*form.grd, top, [this](const std::function<void()>& fn) {
            ++actions;
            try {
                fn();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "action failed: " << e.what();
            }
        });
        form.grd->SetPeer(std::make_unique<w32test::TGridPeer>(grid));
    }
    ~GridWindow() override {
        DestroyWindow(top);
        form.grd->SetPeer(nullptr);
    }

    TGridWindow& Grid() { return *w32r::grid::GridOf(grid); }
    RECT Cell(int row, ui::TcxGridColumn* c) {
        const auto& cols = Grid().Layout.Columns;
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].Cx == c) return Grid().CellRect(row, static_cast<int>(i));
        ADD_FAILURE() << "column not shown";
        return RECT{};
    }
    void Click(int x, int y, UINT msg = WM_LBUTTONDOWN) {
        SendMessageW(grid, msg, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(grid, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void ClickCell(int row, ui::TcxGridColumn* c) {
        const RECT r = Cell(row, c);
        Click(r.left + 4, (r.top + r.bottom) / 2);
    }
    // A key pressed in the in-place editor, with Ctrl or Shift held as asked.
    void EditorKey(WPARAM key, bool ctrl = false, bool shift = false) {
        BYTE keys[256]{};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(Grid().Editor, WM_KEYDOWN, key, 0);
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }
    std::wstring EditorText() {
        wchar_t buf[200]{};
        GetWindowTextW(Grid().Editor, buf, 200);
        return buf;
    }

    std::unique_ptr<uitest::TMemTable> rows;
    db::TDataSource ds;
    TRulesForm form{nullptr};
    HWND top = nullptr, grid = nullptr;
    int actions = 0;
};

// Channels of a model colour (0x00BBGGRR).
int R(ui::TColor c) {
    return c & 0xFF;
}
int G(ui::TColor c) {
    return (c >> 8) & 0xFF;
}
int B(ui::TColor c) {
    return (c >> 16) & 0xFF;
}
bool IsDark(ui::TColor c) {
    return R(c) + G(c) + B(c) < 300;
}
bool IsRedInk(ui::TColor c) {
    return R(c) > 110 && G(c) < 70 && B(c) < 70;
}

// Pixels of `r` that satisfy `pred`.
template <class Pred>
int Count(const w32r::TPicture& p, const RECT& r, Pred pred) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += pred(p.At(x, y)) ? 1 : 0;
    return n;
}

RECT Inset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

}  // namespace

TEST_F(GridWindow, PaintsBandsCellsEditorsAndTheSelectionAtTheRunsDpi) {
    ClickCell(1, form.colNivel);  // row 2 is changed: its name is red on the selection
    ASSERT_EQ(rows->RecNo(), 2);
    ASSERT_TRUE(form.grd->Focused());
    const TGridWindow& g = Grid();
    const int dpi = g.Layout.Dpi;
    if (const char* run = std::getenv("ALCADAS_WINE_DPI")) {
        EXPECT_EQ(dpi, std::atoi(run));
    }
    // Sizes follow the DPI: columns, rows and the header grow with it.
    EXPECT_EQ(g.Layout.Columns.at(1).Width, w32r::Scale(150, dpi));
    EXPECT_GE(g.Layout.RowHeight, w32r::Scale(20, dpi));
    EXPECT_GE(g.Layout.HeaderHeight, w32r::Scale(22, dpi));
    ASSERT_EQ(g.Layout.Bands.size(), 2u);
    EXPECT_EQ(g.Layout.Bands[0].Width, g.Layout.Columns[0].Width + g.Layout.Columns[1].Width);

    const w32r::TPicture pic = w32r::CaptureWindow(grid);
    CreateDirectoryW(w32r::Wide(std::string(BUILD_DIR) + "/screenshots").c_str(), nullptr);
    EXPECT_TRUE(w32r::SavePng(pic, w32r::Wide(std::string(BUILD_DIR) + "/screenshots/grid_window_" +
                                              std::to_string(dpi) + "dpi.png")));
    ASSERT_GT(pic.Width, 0);
    const ui::TColor line = Rgb(190, 192, 198);
    const ui::TColor face = Rgb(236, 238, 242);

    // Bands over columns: the band strip divides only between bands, the captions below it
    // between every column; each band and column shows its caption.
    const int yBand = g.Layout.BandHeight / 2,
              yHead = g.Layout.BandHeight + g.Layout.HeaderHeight / 2;
    const int insideBand = g.Layout.Columns[1].Left - 1, betweenBands = g.Layout.Bands[1].Left - 1;
    EXPECT_EQ(pic.At(insideBand, yHead), line);
    EXPECT_EQ(pic.At(insideBand, yBand), face);
    EXPECT_EQ(pic.At(betweenBands, yBand), line);
    for (const auto& b : g.Layout.Bands)
        EXPECT_GT(Count(pic, RECT{b.Left, 0, b.Left + b.Width, g.Layout.BandHeight}, IsDark), 10)
            << b.Caption;
    const RECT nomeHeader{g.Layout.Columns[1].Left + 2, g.Layout.BandHeight + 2,
                          g.Layout.Columns[1].Left + 8, g.Layout.BandHeight + 6};
    EXPECT_EQ(Count(pic, nomeHeader, [](ui::TColor c) { return c == Rgb(255, 255, 128); }), 24)
        << "the header style's colour";

    // Check boxes: row 2 ticked, row 1 not.
    const int s = w32r::Scale(4, dpi);
    auto boxInside = [&](int row) {
        const RECT r = Cell(row, form.colFlag);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        return RECT{cx - s, cy - s, cx + s, cy + s};
    };
    EXPECT_GT(Count(pic, boxInside(1), IsDark), s) << "a check mark";
    EXPECT_EQ(Count(pic, boxInside(0), IsDark), 0) << "an empty box";

    // The editor button with its glyph shows on the focused row only.
    const int bw = g.Layout.ButtonWidth;
    auto buttonArea = [&](int row) {
        const RECT r = Cell(row, form.colNivel);
        return RECT{r.right - bw + 2, r.top + 2, r.right - 3, r.bottom - 3};
    };
    const ui::TColor btnFace = Rgb(240, 240, 240);
    const RECT focusedButton = buttonArea(1);
    const int area =
        (focusedButton.right - focusedButton.left) * (focusedButton.bottom - focusedButton.top);
    const int faces = Count(pic, focusedButton, [&](ui::TColor c) { return c == btnFace; });
    EXPECT_GT(faces, area / 3) << "the button's face";
    EXPECT_GT(area - faces, w32r::Scale(10, dpi)) << "the glyph on it";
    EXPECT_EQ(Count(pic, buttonArea(2), [&](ui::TColor c) { return c == btnFace; }), 0);

    // The selection: the focused row is blue; its red name takes the inactive selection
    // colour and a red dark enough to be read there; another changed row keeps pure red.
    const RECT id = Cell(1, form.colId);
    EXPECT_EQ(pic.At(id.left + 2, id.top + 3), ui::ColorToRGB(ui::clHighlight));
    const RECT nome = Inset(Cell(1, form.colNome), 2, 2);
    EXPECT_EQ(pic.At(nome.right - 3, nome.top + 1), ui::ColorToRGB(ui::clBtnFace));
    std::map<ui::TColor, int> inks;  // the text's colour is its most frequent red
    for (int y = nome.top; y < nome.bottom; ++y)
        for (int x = nome.left; x < nome.right; ++x)
            if (IsRedInk(pic.At(x, y))) ++inks[pic.At(x, y)];
    ASSERT_FALSE(inks.empty()) << "red text on the selected row";
    const ui::TColor ink = std::max_element(inks.begin(), inks.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                           })->first;
    EXPECT_GE(ui::ContrastRatio(ink, ui::ColorToRGB(ui::clBtnFace)), ui::kMinTextContrast);
    EXPECT_GT(Count(pic, Inset(Cell(3, form.colNome), 2, 2),
                    [](ui::TColor c) { return R(c) > 200 && G(c) < 60 && B(c) < 60; }),
              5);
    EXPECT_EQ(Count(pic, Inset(Cell(2, form.colNome), 2, 2), IsRedInk), 0);

    // The focus rectangle marks the focused cell while the window has the focus.
    const RECT nivel = Cell(1, form.colNivel);
    EXPECT_GT(Count(pic, RECT{nivel.left + 2, nivel.top + 1, nivel.right - bw - 2, nivel.top + 2},
                    [](ui::TColor c) { return c != ui::ColorToRGB(ui::clHighlight); }),
              3);
}

TEST_F(GridWindow, ClicksDoubleClicksCheckBoxesAndButtonsReachTheModel) {
    ClickCell(2, form.colNome);
    EXPECT_EQ(rows->RecNo(), 3);
    EXPECT_EQ(form.view->FocusedColumn(), form.colNome);
    EXPECT_TRUE(form.grd->Focused());
    EXPECT_EQ(GetFocus(), grid);
    // A check box toggles with one click, on any row.
    ClickCell(4, form.colFlag);
    EXPECT_EQ(rows->RecNo(), 5);
    EXPECT_EQ(rows->FieldByName("ALCADA_VALOR").AsFloat(), 1.0);
    // The button of the focused row's editor, not another row's.
    const RECT r = Cell(4, form.colNivel);
    Click(r.right - 4, (r.top + r.bottom) / 2);
    EXPECT_EQ(form.buttonClicks, std::vector<int>{0});
    const RECT other = Cell(0, form.colNivel);
    Click(other.right - 4, (other.top + other.bottom) / 2);
    EXPECT_EQ(form.buttonClicks, std::vector<int>{0});
    EXPECT_EQ(rows->RecNo(), 1);
    const RECT v = Cell(0, form.colValor);
    Click(v.left + 4, v.top + 4, WM_LBUTTONDBLCLK);
    EXPECT_EQ(form.doubleClicks, 1);
    // Header and empty space below the rows are no cells.
    Click(5, 2);
    Click(5, Grid().Layout.ClientHeight - 2);
    EXPECT_EQ(rows->RecNo(), 1);
    EXPECT_EQ(form.doubleClicks, 1);
}

TEST_F(GridWindow, AHandlerThatFailsIsReportedNotThrownThroughWindows) {
    std::vector<std::string> shown;
    ui::Application->OnException = [&](ui::TObject*, const std::exception& e) {
        shown.push_back(e.what());
    };
    form.colNivel->OnGetProperties = [](ui::TcxGridColumn*, ui::TcxCustomGridRecord*,
                                        ui::TcxCustomEditProperties*&) {
        throw sys::Exception("Editor indisponível");
    };
    ClickCell(1, form.colNivel);
    EXPECT_EQ(shown, std::vector<std::string>{"Editor indisponível"});
    EXPECT_EQ(rows->RecNo(), 1) << "the click did not happen";
    // Its cells are painted plain; the others as ever (the first row is the current one).
    const w32r::TPicture pic = w32r::CaptureWindow(grid);
    const RECT nivel = Cell(0, form.colNivel), id = Cell(0, form.colId);
    EXPECT_EQ(pic.At(nivel.left + 3, nivel.top + 3), ui::clWhite);
    EXPECT_EQ(pic.At(id.left + 3, id.top + 3), ui::ColorToRGB(ui::clHighlight));
    ui::Application->OnException = nullptr;
}

TEST_F(GridWindow, TooltipsShowCutCaptionsAndButtonHints) {
    form.Nivel->Buttons[0].Hint = "Localizar Funcionário";
    ClickCell(1, form.colNivel);
    TGridWindow& g = Grid();
    ASSERT_NE(g.Tip, nullptr);
    EXPECT_EQ(SendMessageW(g.Tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    const int yHead = g.Layout.BandHeight + g.Layout.HeaderHeight / 2;
    auto headerOf = [&](ui::TcxGridColumn* c) {
        const RECT r = Cell(0, c);
        return (r.left + r.right) / 2;
    };
    const RECT button = Cell(1, form.colNivel), other = Cell(2, form.colNivel);
    const struct {
        const char* id;
        int x, y;
        std::string tip;
    } cases[] = {
        {"cut caption", headerOf(form.colFlag), yHead, "Alçada Valor"},
        {"caption that fits", headerOf(form.colId), yHead, ""},
        {"button of the focused row", button.right - 4, (button.top + button.bottom) / 2,
         "Localizar Funcionário"},
        {"another row's cell", other.right - 4, (other.top + other.bottom) / 2, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.TipAt(c.x, c.y), c.tip) << c.id;
        // The tooltip asks the grid for the text under the mouse when it appears.
        SendMessageW(grid, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        NMTTDISPINFOW info{};
        info.hdr.hwndFrom = g.Tip;
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(grid, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        ASSERT_NE(info.lpszText, nullptr) << c.id;
        EXPECT_EQ(w32r::Utf8(info.lpszText), c.tip) << c.id;
    }
}

TEST_F(GridWindow, InPlaceEditingCommitsCancelsAndMovesOn) {
    // A second click on the focused cell edits it; Enter hands the text to the field.
    ClickCell(1, form.colNome);
    EXPECT_EQ(Grid().Editor, nullptr) << "the first click only focuses the cell";
    ClickCell(1, form.colNome);
    ASSERT_NE(Grid().Editor, nullptr);
    EXPECT_TRUE(w32r::IsGridEditor(Grid().Editor));
    EXPECT_FALSE(w32r::IsGridEditor(grid));
    EXPECT_EQ(EditorText(), L"Regra 2");
    SetWindowTextW(Grid().Editor, L"Compras à vista");
    EditorKey(VK_RETURN);
    EXPECT_EQ(Grid().Editor, nullptr);
    EXPECT_EQ(rows->FieldByName("NOME").AsString(), "Compras à vista");
    EXPECT_EQ(rows->State(), db::dsEdit);
    EXPECT_EQ(GetFocus(), grid);
    rows->Post();

    // Escape drops the typing.
    ClickCell(1, form.colNome);
    SetWindowTextW(Grid().Editor, L"descartado");
    EditorKey(VK_ESCAPE);
    EXPECT_EQ(Grid().Editor, nullptr);
    EXPECT_EQ(rows->FieldByName("NOME").AsString(), "Compras à vista");
    EXPECT_EQ(rows->State(), db::dsBrowse) << "nothing typed, nothing edited";

    // Tab commits and edits the next cell that takes text (the check box is skipped).
    ClickCell(1, form.colNome);
    SetWindowTextW(Grid().Editor, L"Outra");
    EditorKey(VK_TAB);
    EXPECT_EQ(rows->FieldByName("NOME").AsString(), "Outra");
    EXPECT_EQ(form.view->FocusedColumn(), form.colFlag);
    EXPECT_EQ(Grid().Editor, nullptr) << "a check box has no text editor";

    // Typing into a button editor that is not read-only opens it with the character; Ctrl+Enter
    // commits and clicks its default button.
    ClickCell(1, form.colNivel);
    SendMessageW(grid, WM_CHAR, L'B', 0);
    ASSERT_NE(Grid().Editor, nullptr);
    EXPECT_EQ(EditorText(), L"B");
    SendMessageW(Grid().Editor, WM_CHAR, L'e', 0);
    EditorKey(VK_RETURN, true);
    EXPECT_EQ(rows->FieldByName("NOME_N1").AsString(), "Be");
    EXPECT_EQ(form.buttonClicks, std::vector<int>{0});
    // A read-only one takes no typing.
    form.Nivel->ReadOnly = true;
    SendMessageW(grid, WM_CHAR, L'x', 0);
    EXPECT_EQ(Grid().Editor, nullptr);
    form.Nivel->ReadOnly = false;

    // Posting the record (a button elsewhere saves) takes the open editor's text first.
    const RECT v = Cell(1, form.colValor);
    ClickCell(1, form.colValor);
    Click(v.left + 4, v.top + 4);
    ASSERT_NE(Grid().Editor, nullptr);
    SetWindowTextW(Grid().Editor, L"12,5");
    rows->Post();
    EXPECT_EQ(Grid().Editor, nullptr);
    EXPECT_DOUBLE_EQ(rows->FieldByName("VALOR").AsFloat(), 12.5);
    // And the renderer's explicit commit does the same.
    ClickCell(1, form.colNome);
    ClickCell(1, form.colNome);
    SetWindowTextW(Grid().Editor, L"Última");
    w32r::CommitGridEdit(grid);
    EXPECT_EQ(rows->FieldByName("NOME").AsString(), "Última");
}

class ManyRows : public GridWindow {
  protected:
    ManyRows() : GridWindow(1000) {}
};

TEST_F(ManyRows, ScrollsByBarWheelAndFocusPaintingOnlyTheRowsInView) {
    TGridWindow& g = Grid();
    const int page = g.Layout.RowsInView();
    ASSERT_GT(page, 3);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(grid, SB_VERT, &si);
    EXPECT_EQ(si.nMax, 999);
    EXPECT_EQ(static_cast<int>(si.nPage), page);

    SendMessageW(grid, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(g.TopRow, page);
    SendMessageW(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(g.TopRow, page + 3);
    SendMessageW(grid, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(g.TopRow, 1000 - page);
    GetScrollInfo(grid, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 1000 - page);
    SendMessageW(grid, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(g.TopRow, 1000 - page) << "not past the last row";

    // A paint reads only the rows in view (five visible columns each).
    UpdateWindow(grid);
    form.cellsDrawn = 0;
    w32r::CaptureWindow(grid);
    EXPECT_GT(form.cellsDrawn, 0);
    EXPECT_LE(form.cellsDrawn, (page + 1) * 5);

    // The model moving the focused row brings it into view; a click on the last row in view
    // is a click on the row shown there.
    form.view->SetFocusedRowIndex(10);
    EXPECT_EQ(g.TopRow, 10);
    ClickCell(10 + page - 1, form.colId);
    EXPECT_EQ(rows->RecNo(), 10 + page);

    // Columns wider than the window scroll sideways to the focused column.
    SetWindowPos(grid, nullptr, 0, 0, w32r::Scale(200, g.Layout.Dpi),
                 w32r::Scale(150, g.Layout.Dpi), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(g.ScrollX, 0);
    form.view->SetFocusedColumn(form.colValor);
    EXPECT_GT(g.ScrollX, 0);
    const RECT v = Cell(g.LastFocusedRow, form.colValor);
    EXPECT_LE(v.right, g.Layout.ClientWidth);
    SendMessageW(grid, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(g.ScrollX, 0);
    SendMessageW(grid, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_GT(g.ScrollX, 0);
}

// The plain data grid of the search dialogs: titles, the current row, clicks and titles
// as its events.
TEST(GridWindowDB, PaintsTitlesAndTheCurrentRowAndTakesClicks) {
    auto rules = MakeRules(4);
    db::TDataSource ds(rules.get());
    ui::TForm form(nullptr);
    auto* dbg = new ui::TDBGrid(&form);
    dbg->SetParent(&form);
    dbg->SetBounds(0, 0, 400, 150);
    dbg->SetDataSource(&ds);
    rules->Open();
    form.Show();
    std::vector<std::string> titles;
    dbg->OnTitleClick = [&](ui::TColumn* c) { titles.push_back(c->FieldName); };
    int doubleClicks = 0;
    dbg->OnDblClick = [&](ui::TObject*) { ++doubleClicks; };
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 300, nullptr,
                               nullptr, nullptr, nullptr);
    HWND w = w32r::CreateGridWindow(*dbg, top, [](const std::function<void()>& fn) { fn(); });
    dbg->SetPeer(std::make_unique<w32test::TGridPeer>(w));
    TGridWindow& g = *w32r::grid::GridOf(w);
    ASSERT_EQ(g.Layout.Columns.size(), 6u);
    EXPECT_EQ(g.Layout.Columns[1].Caption, "NOME");
    EXPECT_GT(g.Layout.HeaderHeight, 0);

    const RECT nome = g.CellRect(2, 1);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(nome.left + 4, nome.top + 4));
    EXPECT_EQ(rules->RecNo(), 3);
    EXPECT_TRUE(dbg->Focused());
    SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(nome.left + 4, nome.top + 4));
    EXPECT_EQ(doubleClicks, 1);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(nome.left + 4, g.Layout.HeaderHeight / 2));
    EXPECT_EQ(titles, std::vector<std::string>{"NOME"});

    // The current row is tinted, its selected cell highlighted while the grid has the focus.
    const w32r::TPicture pic = w32r::CaptureWindow(w);
    const RECT id = g.CellRect(2, 0), other = g.CellRect(1, 1);
    EXPECT_EQ(pic.At(nome.left + 2, nome.top + 3), ui::ColorToRGB(ui::clHighlight));
    EXPECT_EQ(pic.At(id.left + 2, id.top + 3), Rgb(220, 232, 248));
    EXPECT_EQ(pic.At(other.left + 2, other.top + 3), ui::clWhite);
    DestroyWindow(top);
    dbg->SetPeer(nullptr);
}
