// The grid window's in-place editor: an EDIT child over one cell, which keeps its own keys
// (Enter commits, Ctrl+Enter on a button editor commits and clicks its default button,
// Escape drops the typing, Tab commits and moves on) and hands its text to the model.
#include <algorithm>

#include "platform/win32/grid_state.h"

namespace w32r::grid {

namespace {
constexpr wchar_t kEditorProp[] = L"AlcadasGridEditor";
}  // namespace

bool TGridWindow::CanTypeInto(int row, int column) {
    ui::TcxCustomGridTableView* v = View();
    if (!v || row < 0 || column < 0 || column >= static_cast<int>(Layout.Columns.size()))
        return false;
    ui::TcxGridColumn* c = Layout.Columns[static_cast<size_t>(column)].Cx;
    ui::TcxCustomEditProperties* p = c->PropertiesFor(v->Rows(row));
    // A button editor takes typed text unless it is read-only (its buttons stay
    // clickable beside the text).
    auto* buttons = dynamic_cast<ui::TcxButtonEditProperties*>(p);
    const bool text =
        p && !dynamic_cast<ui::TcxCheckBoxProperties*>(p) && (!buttons || !buttons->ReadOnly);
    return text && v->CanEditCell(row, c);
}

namespace {

LRESULT CALLBACK EditorProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// The keys the editor keeps: Enter commits, Ctrl+Enter on a button editor commits and
// clicks its default button, Escape drops the typing, Tab commits and moves on.
bool EditorKey(TGridWindow& g, WPARAM key) {
    const ui::TShiftState shift = ShiftNow();
    if (key == VK_ESCAPE) {
        g.CancelEdit();
        return true;
    }
    if (key != VK_RETURN && key != VK_TAB) return false;
    const bool buttons = g.ButtonEditor(g.EditRow, g.EditColumn) != nullptr;
    if (!g.CommitEdit()) return true;
    ui::TcxCustomGridTableView* v = g.View();
    if (!v) return true;
    if (key == VK_RETURN && !(buttons && (shift & ui::ssCtrl))) return true;
    // The model moves to the next cell (or control) and clicks editor buttons as for a key
    // pressed on the grid itself.
    const int row = v->FocusedRowIndex();
    ui::TcxGridColumn* column = v->FocusedColumn();
    ui::TCustomForm* form = ui::GetParentForm(&g.Control);
    // The model's key codes are the Windows ones.
    const auto vk = static_cast<ui::WORD>(key);
    if (!form || !g.Run([form, vk, shift] { form->DispatchKeyDown(vk, shift, true); })) return true;
    // Tab onto another cell of the grid edits that one too.
    if (key == VK_TAB && g.ModelFocused() &&
        (v->FocusedRowIndex() != row || v->FocusedColumn() != column)) {
        g.Relayout();
        const int next = g.FocusedColumn();
        if (g.CanTypeInto(v->FocusedRowIndex(), next)) {
            g.EnsureVisible(v->FocusedRowIndex(), next);
            g.OpenEditor(v->FocusedRowIndex(), next);
        }
    }
    return true;
}

LRESULT CALLBACK EditorProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* original = reinterpret_cast<WNDPROC>(GetPropW(w, kEditorProp));
    TGridWindow* g = GridOf(GetParent(w));
    switch (msg) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | CallWindowProcW(original, w, msg, wp, lp);
        case WM_KEYDOWN:
            if (g && g->Editor == w && EditorKey(*g, wp)) return 0;
            break;
        case WM_CHAR:
            // Enter, Tab and Escape were handled as keys: no beep.
            if (wp == L'\r' || wp == L'\t' || wp == 27 || wp == L'\n') return 0;
            break;
        case WM_KILLFOCUS:
            if (g && g->Editor == w) PostMessageW(g->Window, kCommitLater, 0, 0);
            break;
        case WM_NCDESTROY:
            RemovePropW(w, kEditorProp);
            SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
            return CallWindowProcW(original, w, msg, wp, lp);
        default:
            break;
    }
    return CallWindowProcW(original, w, msg, wp, lp);
}

}  // namespace

void TGridWindow::OpenEditor(int row, int column, const std::wstring* typed) {
    if (Editor || !CanTypeInto(row, column)) return;
    ui::TcxCustomGridTableView* v = View();
    ui::TcxGridColumn* c = Layout.Columns[static_cast<size_t>(column)].Cx;
    EditRow = row;
    EditColumn = column;
    EditOriginal = Wide(v->CellText(row, c));
    ui::TcxCustomEditProperties* p = c->PropertiesFor(v->Rows(row));
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    if (p && p->Alignment == ui::TAlignment::taRightJustify) style |= ES_RIGHT;
    if (p && p->Alignment == ui::TAlignment::taCenter) style |= ES_CENTER;
    const std::wstring& text = typed ? *typed : EditOriginal;
    Editor = CreateWindowExW(0, L"EDIT", text.c_str(), style, 0, 0, 0, 0, Window, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!Editor) return;
    SendMessageW(Editor, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(Control.Font(), Layout.Dpi)),
                 FALSE);
    SetPropW(Editor, kEditorProp,
             reinterpret_cast<HANDLE>(GetWindowLongPtrW(Editor, GWLP_WNDPROC)));
    SetWindowLongPtrW(Editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc));
    PlaceEditor();
    ShowWindow(Editor, SW_SHOW);
    SetFocus(Editor);
    // Typing replaces the text and goes on after it; a click selects it all.
    if (typed)
        SendMessageW(Editor, EM_SETSEL, text.size(), text.size());
    else
        SendMessageW(Editor, EM_SETSEL, 0, -1);
}

void TGridWindow::PlaceEditor() {
    if (!Editor) return;
    const int visible = Layout.RowsInView();
    if (EditRow < TopRow || EditRow > TopRow + visible ||
        EditColumn >= static_cast<int>(Layout.Columns.size())) {
        MoveWindow(Editor, 0, 0, 0, 0, TRUE);
        return;
    }
    RECT r = CellRect(EditRow, EditColumn);
    // A button editor's text box leaves room for its buttons.
    if (ui::TcxButtonEditProperties* p = ButtonEditor(EditRow, EditColumn)) {
        int buttons = 0;
        for (const ui::TcxEditButton& b : p->Buttons) buttons += b.Visible ? 1 : 0;
        r.right -= Layout.ButtonWidth * buttons;
    }
    const int pad = Scale(3, Layout.Dpi);
    MoveWindow(Editor, r.left + pad, r.top + 1,
               std::max(1, static_cast<int>(r.right - r.left) - pad - 1),
               std::max(1, static_cast<int>(r.bottom - r.top) - 2), TRUE);
}

bool TGridWindow::CommitEdit() {
    if (!Editor) return true;
    const int length = GetWindowTextLengthW(Editor);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(Editor, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    const int row = EditRow, column = EditColumn;
    const bool changed = text != EditOriginal;
    CancelEdit();
    ui::TcxCustomGridTableView* v = View();
    if (!v || !changed || column >= static_cast<int>(Layout.Columns.size())) return true;
    // Text left as it was is no edit: the record stays as it is.
    ui::TcxGridColumn* c = Layout.Columns[static_cast<size_t>(column)].Cx;
    const std::string value = Utf8(text);
    return Run([v, c, row, value] { v->SetCellText(row, c, value); });
}

void TGridWindow::CancelEdit() {
    if (!Editor) return;
    HWND e = Editor;
    Editor = nullptr;
    const bool hadFocus = GetFocus() == e;
    if (hadFocus) SetFocus(Window);
    DestroyWindow(e);
    InvalidateRect(Window, nullptr, FALSE);
}

}  // namespace w32r::grid
