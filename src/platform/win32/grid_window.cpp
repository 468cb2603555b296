// The grid window's messages: scroll bars and the wheel, clicks and double clicks as the
// model's events, the in-place editor and its keys, the model's change notices.
#include "platform/win32/grid_window.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/grid_state.h"

namespace w32r {

namespace grid {

namespace {

#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

constexpr wchar_t kClassName[] = L"AlcadasGridWindow";

// The cast to short keeps the sign, so a point left of the client area, sent as 0xFFFF, comes out
// as -1 and not 65535.
int XOf(LPARAM lp) {
    return static_cast<short>(LOWORD(lp));
}
int YOf(LPARAM lp) {
    return static_cast<short>(HIWORD(lp));
}

}  // namespace

// GetKeyState sets the top bit of its 16-bit result while a key is down, which makes the result
// negative.
ui::TShiftState ShiftNow() {
    ui::TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ui::ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ui::ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ui::ssAlt;
    return s;
}

TGridWindow::TGridWindow(ui::TControl& control, HWND window, ActFn act)
    : Control(control), Window(window), Act(std::move(act)) {}

namespace {
// Zero until RegisterClassOnce has run; GridOf then takes no window for a grid.
ATOM gridClass = 0;
}  // namespace

TGridWindow* GridOf(HWND hwnd) {
    // Only windows of the grid's own class carry a grid in their user data.
    if (hwnd == nullptr || gridClass == 0 ||
        static_cast<ATOM>(GetClassLongPtrW(hwnd, GCW_ATOM)) != gridClass)
        return nullptr;
    // Zero before WM_NCCREATE stores the object and again once WM_NCDESTROY has cleared it, so a
    // window of this class can still give null.
    return reinterpret_cast<TGridWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool TGridWindow::Run(const std::function<void()>& fn) {
    // The action may destroy this window (and this object with it): nothing of it is
    // touched after the action unless it is still there.
    HWND w = Window;
    // A copy, because the member would be destroyed along with this object while the callable is
    // still running.
    ActFn act = Act;
    act(fn);
    // Compares the pointer's value without reading through it, so the test holds even after the
    // object was deleted. GridProc clears the user data before it deletes, which is what makes
    // GridOf give null here.
    return IsWindow(w) && GridOf(w) == this;
}

// Null for a TDBGrid. The other methods use this to tell which of the two grid models they have in
// hand.
ui::TcxCustomGridTableView* TGridWindow::View() const {
    auto* g = dynamic_cast<ui::TcxGrid*>(&Control);
    return g ? g->ActiveView() : nullptr;
}

bool TGridWindow::ModelFocused() const {
    auto* wc = dynamic_cast<ui::TWinControl*>(&Control);
    return wc != nullptr && wc->Focused();
}

ui::TDBGrid* TGridWindow::DBGrid() const {
    return dynamic_cast<ui::TDBGrid*>(&Control);
}

int TGridWindow::RowCount() {
    if (ui::TcxCustomGridTableView* v = View()) return v->RowCount();
    if (ui::TDBGrid* g = DBGrid()) return g->RowCount();
    return 0;
}

int TGridWindow::FocusedRow() {
    if (ui::TcxCustomGridTableView* v = View()) return v->FocusedRowIndex();
    if (ui::TDBGrid* g = DBGrid()) return g->CurrentRow();
    return -1;
}

// Gives an index into Layout.Columns, not the model's own column number, so a focused column that
// is not laid out yields -1.
int TGridWindow::FocusedColumn() {
    for (size_t i = 0; i < Layout.Columns.size(); ++i) {
        const TColumnPlace& c = Layout.Columns[i];
        if (ui::TcxCustomGridTableView* v = View()) {
            if (c.Cx == v->FocusedColumn()) return static_cast<int>(i);
        } else if (ui::TDBGrid* g = DBGrid()) {
            if (c.DB == g->SelectedIndex()) return static_cast<int>(i);
        }
    }
    return -1;
}

// Column positions are counted from the first column's left edge, so ScrollX is added to x before
// comparing. With ScrollX 50, x 30 means 80 and falls in a column with Left 60 and Width 40, which
// covers 60 to 99. A point beside the columns or below the last row gives Kind::None.
THit TGridWindow::HitTest(int x, int y) {
    THit hit;
    int column = -1;
    for (size_t i = 0; i < Layout.Columns.size(); ++i) {
        const TColumnPlace& c = Layout.Columns[i];
        if (x + ScrollX >= c.Left && x + ScrollX < c.Left + c.Width) column = static_cast<int>(i);
    }
    if (y < 0 || column < 0) return hit;
    hit.Column = column;
    if (y < Layout.BandHeight) {
        hit.What = THit::Kind::Band;
        return hit;
    }
    if (y < Layout.RowsTop()) {
        hit.What = THit::Kind::Header;
        return hit;
    }
    // With a 22 pixel header, no bands, rows of 20 and TopRow 5, y 63 gives 5 + 41 / 20 = row 7.
    // Below the last row a fresh THit is returned, so the column already found does not leak out.
    const int row = TopRow + (y - Layout.RowsTop()) / Layout.RowHeight;
    if (row >= RowCount()) return THit{};
    hit.Row = row;
    hit.What = THit::Kind::Cell;
    // Editor buttons show on the focused row only; button 0 at the right edge.
    if (ui::TcxButtonEditProperties* p = ButtonEditor(row, column); p && row == FocusedRow()) {
        const RECT r = CellRect(row, column);
        int visible = 0;
        for (const ui::TcxEditButton& b : p->Buttons) visible += b.Visible ? 1 : 0;
        // Counts buttons leftwards from the cell's right edge, which is itself outside the cell.
        // With r.right 200 and buttons 18 wide, x 199 to 182 is button 0 and x 181 is button 1.
        const int b = (r.right - 1 - x) / Layout.ButtonWidth;
        if (b >= 0 && b < visible) {
            // Back from the visible button to its index among all buttons.
            int seen = -1;
            // The && advances `seen` for visible buttons alone. With buttons visible, hidden,
            // visible and b 1, `seen` reaches 1 at index 2, and that is the index the model is
            // given.
            for (size_t i = 0; i < p->Buttons.size(); ++i)
                if (p->Buttons[i].Visible && ++seen == b) hit.Button = static_cast<int>(i);
            hit.What = THit::Kind::Button;
        }
    }
    return hit;
}

// Null for a TDBGrid, for a column out of range and for other kinds of editor. The row is not
// checked here: callers pass one that exists, as HitTest does after comparing it with RowCount.
// The properties are asked for by row because cells of one column may have different editors.
ui::TcxButtonEditProperties* TGridWindow::ButtonEditor(int row, int column) {
    ui::TcxCustomGridTableView* v = View();
    if (!v || column < 0 || column >= static_cast<int>(Layout.Columns.size())) return nullptr;
    ui::TcxGridColumn* c = Layout.Columns[static_cast<size_t>(column)].Cx;
    return dynamic_cast<ui::TcxButtonEditProperties*>(c->PropertiesFor(v->Rows(row)));
}

// ---------------------------------------------------------------------------- tooltips

std::string TGridWindow::TipAt(int x, int y) {
    const THit hit = HitTest(x, y);
    if (hit.What == THit::Kind::Header) {
        const TColumnPlace& c = Layout.Columns[static_cast<size_t>(hit.Column)];
        const std::wstring caption = Wide(ui::StripAccel(c.Caption));
        HDC dc = GetDC(Window);
        // The cut is judged by measuring the caption in the control's font at the window's DPI.
        // The old font goes back into the DC before it is released.
        HGDIOBJ old = SelectObject(dc, FontOf(Control.Font(), Layout.Dpi));
        SIZE size{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(Window, dc);
        // The caption has the column's width less a margin on both sides. With a margin of 4, a
        // column 100 wide has room for 92 pixels of text, and a caption of 93 gets a tooltip.
        const bool cut = size.cx > c.Width - 2 * Scale(4, Layout.Dpi);
        return cut ? ui::StripAccel(c.Caption) : std::string();
    }
    if (hit.What == THit::Kind::Button) {
        ui::TcxButtonEditProperties* p = ButtonEditor(hit.Row, hit.Column);
        return p ? p->Buttons[static_cast<size_t>(hit.Button)].Hint : std::string();
    }
    return {};
}

// Comparing texts rather than places means that moving within one caption or button leaves the
// shown tip alone. Where there is nothing to tell, the text becomes empty and the tip is taken
// away.
void TGridWindow::MouseMoved(int x, int y) {
    if (!Tip) return;
    std::wstring text = Wide(TipAt(x, y));
    if (text == TipText) return;
    // Another caption or button: the shown tip goes, the new one comes after the delay.
    TipText = std::move(text);
    SendMessageW(Tip, TTM_POP, 0, 0);
}

namespace {

// Registers one tool over the whole client area instead of one for each caption. With TTF_SUBCLASS
// the tooltip watches the grid's mouse messages itself, and with LPSTR_TEXTCALLBACKW it asks for
// its text by WM_NOTIFY, which HandleInput answers from TipText. If creation fails, Tip stays null
// and the grid works without tips.
void CreateTip(TGridWindow& g) {
    g.Tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, g.Window, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (!g.Tip) return;
    TTTOOLINFOW tool{};
    // The size every version of the common controls knows.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = g.Window;
    tool.uId = 1;
    GetClientRect(g.Window, &tool.rect);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(g.Tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The tool is found again by the same window and uId that CreateTip gave it. WM_SIZE already
// arrives while the window is being created, before there is a tooltip, hence the null test.
void ResizeTip(TGridWindow& g) {
    if (!g.Tip) return;
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = g.Window;
    tool.uId = 1;
    GetClientRect(g.Window, &tool.rect);
    SendMessageW(g.Tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

// --------------------------------------------------------------------------- scrolling

namespace {

// Sets a scroll bar when it changed: setting one redraws it, which costs more than the grid.
void SetBar(HWND w, int bar, SCROLLINFO& last, int max, int page, int pos) {
    // A cbSize of zero marks a bar that was not set yet, so the first call goes through whatever
    // the values are.
    if (last.cbSize != 0 && last.nMax == max && static_cast<int>(last.nPage) == page &&
        last.nPos == pos)
        return;
    last.cbSize = sizeof(last);
    last.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    last.nMin = 0;
    last.nMax = max;
    last.nPage = static_cast<UINT>(page);
    last.nPos = pos;
    SetScrollInfo(w, bar, &last, TRUE);
}

}  // namespace

void TGridWindow::UpdateScrollBars() {
    // Showing or hiding a bar resizes the client area, which lays the grid out again.
    if (InScrollUpdate) return;
    // SetScrollInfo can send WM_SIZE from inside this loop, and its handler calls this method
    // again; the flag makes that inner call return at once.
    InScrollUpdate = true;
    // Showing one bar takes room from the other direction and may call for the second bar. Each
    // pass ends when the client area matches the layout, otherwise the grid is laid out anew; the
    // limit stops bars that keep switching each other on and off.
    for (int pass = 0; pass < 3; ++pass) {
        const int rows = RowCount(), page = Layout.RowsInView();
        // With 30 rows and 12 in view, TopRow may run from 0 to 18. The inner max matters when all
        // rows fit: std::clamp needs an upper bound that is not below the lower one.
        TopRow = std::clamp(TopRow, 0, std::max(0, rows - page));
        ScrollX = std::clamp(ScrollX, 0, std::max(0, Layout.TotalWidth - Layout.ClientWidth));
        // The range ends at the last row's index and the page is the rows in view; Windows hides
        // the bar when the page covers the range. Ten rows with a page of 10 give a range of 0 to
        // 9 and no bar, an eleventh row brings it up.
        SetBar(Window, SB_VERT, Vertical, std::max(0, rows - 1), page, TopRow);
        SetBar(Window, SB_HORZ, Horizontal, std::max(0, Layout.TotalWidth - 1),
               std::max(1, Layout.ClientWidth), ScrollX);
        RECT client;
        GetClientRect(Window, &client);
        if (client.right == Layout.ClientWidth && client.bottom == Layout.ClientHeight) break;
        Relayout();
    }
    InScrollUpdate = false;
}

// Callers may pass positions beyond either end, since UpdateScrollBars clamps them. The comparison
// comes after the clamping, so scrolling on at the end neither moves the editor nor repaints.
void TGridWindow::ScrollTo(int topRow, int scrollX) {
    const int oldTop = TopRow, oldX = ScrollX;
    TopRow = topRow;
    ScrollX = scrollX;
    UpdateScrollBars();
    if (TopRow != oldTop || ScrollX != oldX) {
        PlaceEditor();
        InvalidateRect(Window, nullptr, FALSE);
    }
}

// Scrolls by the least that brings the cell into view. With 10 rows in view from row 0, row 12
// gives top 12 - 10 + 1 = 3, so it becomes the last row shown. A row or column of -1 leaves that
// direction as it is.
void TGridWindow::EnsureVisible(int row, int column) {
    int top = TopRow, x = ScrollX;
    const int page = Layout.RowsInView();
    if (row >= 0 && row < top) top = row;
    if (row >= top + page) top = row - page + 1;
    if (column >= 0 && column < static_cast<int>(Layout.Columns.size())) {
        const TColumnPlace& c = Layout.Columns[static_cast<size_t>(column)];
        // The right edge is dealt with first and the left edge second, so a column wider than the
        // window ends up showing its beginning.
        if (c.Left + c.Width > x + Layout.ClientWidth) x = c.Left + c.Width - Layout.ClientWidth;
        if (c.Left < x) x = c.Left;
    }
    ScrollTo(top, x);
}

namespace {

// Turns a scroll bar code into a new position. The result may lie out of range, as ScrollTo clamps
// it; codes not listed, such as SB_ENDSCROLL, keep the current position.
int ScrollPosition(HWND w, int bar, int code, int current, int line, int page, int last) {
    switch (code) {
        case SB_LINEUP:
            return current - line;
        case SB_LINEDOWN:
            return current + line;
        case SB_PAGEUP:
            return current - page;
        case SB_PAGEDOWN:
            return current + page;
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return last;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 32-bit position: the message carries only 16 bits.
            SCROLLINFO si{};
            si.cbSize = sizeof(si);
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(w, bar, &si);
            return si.nTrackPos;
        }
        default:
            return current;
    }
}

// Fine wheels send less than a full notch at a time, so the remainder is kept in WheelRest. Three
// deltas of 50 add up to 150: one notch of 120 is scrolled and 30 stays. Division rounds towards
// zero, so turning the other way works alike.
void Wheel(TGridWindow& g, int delta) {
    g.WheelRest += delta;
    // The value that stays if the system setting cannot be read.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int notches = g.WheelRest / WHEEL_DELTA;
    if (notches == 0) return;
    g.WheelRest -= notches * WHEEL_DELTA;
    // WHEEL_PAGESCROLL is the largest UINT and would turn into -1 as an int, so it is handled
    // before the cast. A positive delta means the wheel was turned away from the person, which
    // moves towards row 0.
    const int step = lines == WHEEL_PAGESCROLL ? g.Layout.RowsInView() : static_cast<int>(lines);
    g.ScrollTo(g.TopRow - notches * step, g.ScrollX);
}

}  // namespace

// ---------------------------------------------------------------------------- clicking

namespace {

// Does nothing when the form already has this control active. That also ends the round trip in
// which the model's focus change sets the window's focus, which posts kFocusLater and leads back
// here.
void FocusInModel(TGridWindow& g) {
    auto* wc = dynamic_cast<ui::TWinControl*>(&g.Control);
    ui::TCustomForm* form = ui::GetParentForm(&g.Control);
    if (!wc || !form || form->ActiveControl() == wc || !wc->CanFocus()) return;
    g.Run([form, wc] { form->FocusControl(wc); });
}

void LeftDown(TGridWindow& g, int x, int y) {
    // The open editor is committed before the hit test, because the commit runs model code that
    // may change the rows or destroy this window.
    if (!g.CommitEdit()) return;
    SetFocus(g.Window);
    const THit hit = g.HitTest(x, y);
    ui::TDBGrid* dbg = g.DBGrid();
    if (hit.What == THit::Kind::Header && dbg) {
        const int c = g.Layout.Columns[static_cast<size_t>(hit.Column)].DB;
        g.Run([dbg, c] { dbg->TitleClick(c); });
        return;
    }
    // Header clicks on a TcxGrid end here too, as do bands and empty space: they give the grid the
    // focus and nothing more.
    if (hit.What != THit::Kind::Cell && hit.What != THit::Kind::Button) {
        FocusInModel(g);
        return;
    }
    const int row = hit.Row;
    if (dbg) {
        const int c = g.Layout.Columns[static_cast<size_t>(hit.Column)].DB;
        g.Run([dbg, row, c] {
            if (dbg->CanFocus()) dbg->SetFocus();
            dbg->CellClick(row, c);
        });
        return;
    }
    ui::TcxCustomGridTableView* v = g.View();
    ui::TcxGridColumn* c = g.Layout.Columns[static_cast<size_t>(hit.Column)].Cx;
    // Must be read before CellClick, which can move the focus to this cell; read afterwards, a
    // first click would pass for a second one.
    const bool wasFocused = v->FocusedRowIndex() == row && v->FocusedColumn() == c;
    if (hit.What == THit::Kind::Button) {
        const int b = hit.Button;
        // The click on the cell comes first, then the button's own click as a separate action, and
        // that one is skipped if the first closed the window.
        if (g.Run([v, c, row] { v->CellClick(row, c); }))
            g.Run([v, c, row, b] { v->ClickEditorButton(row, c, b); });
        return;
    }
    if (!g.Run([v, c, row] { v->CellClick(row, c); })) return;
    // Asked for only after Run reported the window still there, since the click may have closed
    // the form. A check box reacts to the very first click, while text waits until the cell was
    // focused beforehand.
    ui::TcxCustomEditProperties* props = c->PropertiesFor(v->Rows(row));
    if (dynamic_cast<ui::TcxCheckBoxProperties*>(props)) {
        if (v->CanEditCell(row, c)) g.Run([v, c, row] { v->ToggleCheckBox(row, c); });
    } else if (wasFocused && g.CanTypeInto(row, hit.Column)) {
        // A second click on the focused cell edits it.
        g.OpenEditor(row, hit.Column);
    }
}

// Windows has already sent the first click as WM_LBUTTONDOWN, so LeftDown has selected the cell by
// now. For this reason DblClick of a TDBGrid can go without a row or column.
void DoubleClick(TGridWindow& g, int x, int y) {
    const THit hit = g.HitTest(x, y);
    if (hit.What == THit::Kind::Button) {
        // A quick second click on an editor button is another click of the button.
        LeftDown(g, x, y);
        return;
    }
    if (hit.What != THit::Kind::Cell) return;
    const int row = hit.Row;
    if (ui::TcxCustomGridTableView* v = g.View()) {
        ui::TcxGridColumn* c = g.Layout.Columns[static_cast<size_t>(hit.Column)].Cx;
        g.Run([v, c, row] { v->CellDblClick(row, c); });
    } else if (ui::TDBGrid* dbg = g.DBGrid()) {
        g.Run([dbg] { dbg->DblClick(); });
    }
}

}  // namespace

// ------------------------------------------------------------------------ the window

namespace {

// The common path for each notice from the model: lay out, follow the focused cell, set the scroll
// bars, place the editor, repaint. The editor comes after the bars because they may still change
// the scroll position it depends on. PendingEdit leaves early, as the commit may have destroyed
// `g`.
void Changed(TGridWindow& g, ui::TProp p) {
    if (p == ui::TProp::PendingEdit) {
        g.CommitEdit();
        return;
    }
    if (p == ui::TProp::Focus && g.ModelFocused() && IsWindowVisible(g.Window)) {
        const HWND f = GetFocus();
        // Focus inside the open editor counts as the grid's own and is left there. The test for
        // null is needed because with no focused window and no editor both handles are null and
        // would compare equal.
        if (f != g.Window && (f == nullptr || f != g.Editor)) SetFocus(g.Window);
    }
    if (p == ui::TProp::Font && g.Editor) {
        // A new font or DPI: the open editor's text follows the cells'.
        g.Relayout();
        SendMessageW(g.Editor, WM_SETFONT,
                     reinterpret_cast<WPARAM>(FontOf(g.Control.Font(), g.Layout.Dpi)), TRUE);
    }
    g.Relayout();
    if (!g.Editor) {
        // Follow the focused cell when it moved (keys, the dataset's own moves).
        const int row = g.FocusedRow(), column = g.FocusedColumn();
        // Scrolls just when the focused cell moved, so a person who scrolled away from it is not
        // pulled back by each data change. Both fields start at -2, below the -1 for no column, so
        // the first call counts as a move.
        if (row != g.LastFocusedRow || column != g.LastFocusedColumn) {
            g.LastFocusedRow = row;
            g.LastFocusedColumn = column;
            g.EnsureVisible(row, column);
        }
    }
    g.UpdateScrollBars();
    g.PlaceEditor();
    InvalidateRect(g.Window, nullptr, FALSE);
}

// The mouse, the wheel and the keys the model left alone.
LRESULT HandleInput(TGridWindow& g, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND w = g.Window;
    switch (msg) {
        case WM_MOUSEMOVE:
            g.MouseMoved(XOf(lp), YOf(lp));
            return 0;
        case WM_NOTIFY: {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lp);
            if (g.Tip && info->hdr.hwndFrom == g.Tip && info->hdr.code == TTN_GETDISPINFOW) {
                // Lends the tooltip a pointer into TipText, which stays good until MouseMoved
                // replaces the text and pops the tip.
                info->lpszText = g.TipText.data();
                return 0;
            }
            return DefWindowProcW(w, msg, wp, lp);
        }
        case WM_MOUSEWHEEL:
            Wheel(g, GET_WHEEL_DELTA_WPARAM(wp));
            return 0;
        // No remainder is kept here, as the steps are in pixels. In a window 800 wide, half a
        // notch of 60 moves 60 * 80 / 120 = 40 pixels.
        case WM_MOUSEHWHEEL:
            // Sideways: a tenth of the window's width for each notch, to the right when positive.
            g.ScrollTo(g.TopRow,
                       g.ScrollX + MulDiv(GET_WHEEL_DELTA_WPARAM(wp),
                                          std::max(1, g.Layout.ClientWidth / 10), WHEEL_DELTA));
            return 0;
        case WM_LBUTTONDOWN:
            LeftDown(g, XOf(lp), YOf(lp));
            return 0;
        case WM_LBUTTONDBLCLK:
            DoubleClick(g, XOf(lp), YOf(lp));
            return 0;
        // Asks a dialog's keyboard handling to leave the arrows, Tab and Enter to the grid instead
        // of moving between controls with them.
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN:
            // Keys the model left alone: F2 edits the focused cell.
            if (wp == VK_F2) g.OpenEditor(g.FocusedRow(), g.FocusedColumn());
            return 0;
        // Codes below 32 are control characters such as Backspace, Enter and Esc, and must not
        // open an editor.
        case WM_CHAR:
            // A character the model left alone starts editing the focused cell with it.
            if (wp >= 32 && !(ShiftNow() & (ui::ssCtrl | ui::ssAlt))) {
                const std::wstring typed(1, static_cast<wchar_t>(wp));
                g.OpenEditor(g.FocusedRow(), g.FocusedColumn(), &typed);
            }
            return 0;
        default:
            return DefWindowProcW(w, msg, wp, lp);
    }
}

LRESULT Handle(TGridWindow& g, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND w = g.Window;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            g.Paint(dc);
            EndPaint(w, &ps);
            return 0;
        }
        // The caller brings its own DC in wp, so there is no BeginPaint here.
        case WM_PRINTCLIENT:
            g.Paint(reinterpret_cast<HDC>(wp));
            return 0;
        // Claims the background as erased: Paint covers the whole client area, and erasing first
        // would flicker.
        case WM_ERASEBKGND:
            return 1;
        // The layout must take in the new size before the scroll bars are worked out from it. This
        // also runs inside UpdateScrollBars when a bar appears or goes.
        case WM_SIZE:
            ResizeTip(g);
            g.Relayout();
            g.UpdateScrollBars();
            g.PlaceEditor();
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case WM_VSCROLL: {
            const int last = std::max(0, g.RowCount() - g.Layout.RowsInView());
            g.ScrollTo(
                ScrollPosition(w, SB_VERT, LOWORD(wp), g.TopRow, 1, g.Layout.RowsInView(), last),
                g.ScrollX);
            return 0;
        }
        case WM_HSCROLL: {
            const int last = std::max(0, g.Layout.TotalWidth - g.Layout.ClientWidth);
            g.ScrollTo(g.TopRow,
                       ScrollPosition(w, SB_HORZ, LOWORD(wp), g.ScrollX, Scale(20, g.Layout.Dpi),
                                      g.Layout.ClientWidth, last));
            return 0;
        }
        case WM_DESTROY:
            // The tooltip belongs to the top-level window, not to the grid: it goes now.
            if (g.Tip) DestroyWindow(g.Tip);
            // The object lives on until WM_NCDESTROY, and the code that uses the tooltip tests
            // this handle.
            g.Tip = nullptr;
            return 0;
        case WM_SETFOCUS:
            PostMessageW(w, kFocusLater, 0, 0);
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case kFocusLater:
            // The focus may have moved on between posting and arrival; then the model is not told.
            if (GetFocus() == w) FocusInModel(g);
            return 0;
        case kCommitLater:
            // The editor lost the focus to something other than itself: its text counts.
            if (g.Editor && GetFocus() != g.Editor) g.CommitEdit();
            return 0;
        // Handled like a new font, since Relayout picks up the window's DPI and text sizes depend
        // on it.
        case WM_DPICHANGED_AFTERPARENT:
            Changed(g, ui::TProp::Font);
            return 0;
        default:
            return HandleInput(g, msg, wp, lp);
    }
}

LRESULT CALLBACK GridProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // CreateWindowExW has not returned yet, so the handle is stored in the object here; the
    // messages that follow during creation already need it.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<TGridWindow*>(cs->lpCreateParams)->Window = w;
    }
    TGridWindow* g = GridOf(w);
    // The last message a window gets, and where the object ends. The user data is cleared before
    // the delete so that GridOf finds no dead object.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        delete g;
        return DefWindowProcW(w, msg, wp, lp);
    }
    if (!g) return DefWindowProcW(w, msg, wp, lp);
    // Nothing may leave a window procedure as a C++ exception (it would unwind through
    // Windows): the model's errors are shown as in any action.
    try {
        // The action behind a message may delete `*g`, so nothing after this call uses it, in the
        // handlers below either.
        return Handle(*g, msg, wp, lp);
    } catch (...) {
        // Showing the error can itself throw, and that must not get out into Windows either.
        try {
            ui::Application->HandleException(nullptr);
        } catch (...) {
        }
        return 0;
    }
}

void RegisterClassOnce() {
    // A static local is initialised once, so a failed registration is not tried again; creating a
    // grid window then fails and CreateGridWindow returns null.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};  // tooltips
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // Without CS_DBLCLKS Windows would send a second WM_LBUTTONDOWN in place of
        // WM_LBUTTONDBLCLK.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = GridProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // The atom must be set before the first window is created, because GridProc finds its
        // object through GridOf, which compares against it.
        gridClass = RegisterClassExW(&wc);
        return gridClass != 0;
    }();
    (void)registered;
}

}  // namespace

}  // namespace grid

bool IsGridControl(const ui::TControl& c) {
    return dynamic_cast<const ui::TcxGrid*>(&c) != nullptr ||
           dynamic_cast<const ui::TDBGrid*>(&c) != nullptr;
}

// Returns null on failure. Once created, the window owns its TGridWindow and deletes it in
// WM_NCDESTROY, so callers keep just the handle. The model's bounds are scaled by the parent's
// DPI.
HWND CreateGridWindow(ui::TControl& control, HWND parent, ActFn act) {
    grid::RegisterClassOnce();
    auto* g = new grid::TGridWindow(control, nullptr, std::move(act));
    const int dpi = DpiOf(parent);
    const ui::TRect b = control.BoundsRect();
    HWND w = CreateWindowExW(WS_EX_CLIENTEDGE, grid::kClassName, L"",
                             WS_CHILD | WS_TABSTOP | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                             Scale(b.Left, dpi), Scale(b.Top, dpi), Scale(b.Width(), dpi),
                             Scale(b.Height(), dpi), parent, nullptr, GetModuleHandleW(nullptr), g);
    if (!w) {
        delete g;
        return nullptr;
    }
    grid::CreateTip(*g);
    // The window is created hidden, so the first layout, the scroll to the focused cell and the
    // bars are done before it is seen. SW_SHOWNA then shows it without activating it.
    grid::Changed(*g, ui::TProp::Data);
    if (control.Visible()) ShowWindow(w, SW_SHOWNA);
    return w;
}

void GridChanged(HWND w, ui::TProp p) {
    if (grid::TGridWindow* g = grid::GridOf(w)) grid::Changed(*g, p);
}

void CommitGridEdit(HWND w) {
    if (grid::TGridWindow* g = grid::GridOf(w)) g->CommitEdit();
}

// Adds one line to `out` for each mismatch between window and model, and none when they agree or
// `w` is not a grid.
void CompareGrid(HWND w, const std::string& name, std::vector<std::string>& out) {
    grid::TGridWindow* g = grid::GridOf(w);
    if (g == nullptr) return;
    // The columns as the model has them now, against those the window shows.
    std::vector<std::string> shown;
    // Copied first, because Relayout replaces Layout.Columns with the model's present columns.
    // Captions and their order are compared, so a difference is reported even when both counts are
    // equal.
    for (const auto& c : g->Layout.Columns) shown.push_back(c.Caption);
    g->Relayout();
    std::vector<std::string> model;
    for (const auto& c : g->Layout.Columns) model.push_back(c.Caption);
    if (shown != model)
        out.push_back(name + " shows " + std::to_string(shown.size()) + " columns, the model has " +
                      std::to_string(model.size()) + " visible");
    const int rows = g->RowCount(), inView = g->Layout.RowsInView();
    const int row = g->FocusedRow();
    if (row >= 0 && row < rows && (row < g->TopRow || row >= g->TopRow + inView))
        out.push_back(name + " has its focused row " + std::to_string(row) + " out of view (rows " +
                      std::to_string(g->TopRow) + " to " + std::to_string(g->TopRow + inView - 1) +
                      ")");
    // With 30 rows and 12 in view the last valid top row is 18. The test for TopRow above 0 spares
    // short grids: 5 rows give 5 - 12 = -7, and row 0 is right there.
    if (g->TopRow > 0 && g->TopRow > rows - inView)
        out.push_back(name + " is scrolled to row " + std::to_string(g->TopRow) + " of " +
                      std::to_string(rows) + ", past its last row");
    if (g->Editor != nullptr && g->EditRow != row)
        out.push_back(name + " has an editor open on row " + std::to_string(g->EditRow) +
                      ", the model's focused row is " + std::to_string(row));
}

// The test for null keeps a null handle from matching the null Editor of a grid that has no editor
// open.
bool IsGridEditor(HWND window) {
    grid::TGridWindow* g = grid::GridOf(GetParent(window));
    return g != nullptr && g->Editor == window && window != nullptr;
}

}  // namespace w32r
