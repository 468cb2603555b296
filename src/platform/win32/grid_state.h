// The state a grid window keeps between messages, shared by its message handling
// (grid_window.cpp) and its painting (grid_paint.cpp). Private to the grid window.
//
// Everything shown is read from the model when needed: the window keeps only its layout
// (device pixels at its DPI), the first row in view, the horizontal scroll offset and the
// in-place editor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/win32/common.h"

namespace w32r::grid {

// A visible column where the window shows it.
struct TColumnPlace {
    int Left = 0, Width = 0;  // device pixels from the first column's left edge
    std::string Caption;
    ui::TAlignment HeaderAlignment = ui::TAlignment::taLeftJustify;
    ui::TColor HeaderColor = ui::clNone;
    int Band = 0;
    ui::TcxGridColumn* Cx = nullptr;  // the view's column (TcxGrid)
    int DB = -1;                      // the column's index (TDBGrid)
};

// A band caption over the run of columns that belong to the band.
struct TBandPlace {
    int Left = 0, Width = 0;
    std::string Caption;
};

struct TLayout {
    int Dpi = 96;
    int ClientWidth = 0, ClientHeight = 0;
    int RowHeight = 20, HeaderHeight = 0, BandHeight = 0;  // 0: not shown
    int ButtonWidth = 18;
    std::vector<TColumnPlace> Columns;
    std::vector<TBandPlace> Bands;
    int TotalWidth = 0;
    // Where the first row starts.
    int RowsTop() const { return BandHeight + HeaderHeight; }
    // Rows that fit whole below the header (at least one).
    int RowsInView() const;
};

// What lies under a point of the window.
struct THit {
    enum class Kind { None, Band, Header, Cell, Button } What = Kind::None;
    int Row = -1, Column = -1, Button = -1;
};

// The memory bitmap a grid paints into before it shows the result at once.
struct TBackBuffer {
    HDC Dc = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    int Width = 0, Height = 0;
    void Release();
};

class TGridWindow {
  public:
    TGridWindow(ui::TControl& control, HWND window, ActFn act);
    ~TGridWindow() { BackBuffer.Release(); }
    TGridWindow(const TGridWindow&) = delete;
    TGridWindow& operator=(const TGridWindow&) = delete;

    ui::TControl& Control;
    HWND Window;
    ActFn Act;
    // Runs a person's action on the model; false when the window went away meanwhile (the
    // action closed the form that holds the grid, say): then nothing of it may be touched.
    bool Run(const std::function<void()>& fn);

    ui::TcxCustomGridTableView* View() const;
    ui::TDBGrid* DBGrid() const;
    // Whether the grid has the focus in the model (the selection shows as focused).
    bool ModelFocused() const;
    int RowCount();
    int FocusedRow();
    // The display index of the focused column among the visible ones, or -1.
    int FocusedColumn();

    // Reads columns, bands and sizes from the model at the window's DPI and size.
    void Relayout();
    // The cell's rectangle in client coordinates (it may lie outside the client area).
    RECT CellRect(int row, int column) const;
    THit HitTest(int x, int y);
    // The appearance of a cell as the model computes it (also for a TDBGrid).
    ui::TcxCellAppearance Appearance(int row, int column, const RECT& r);
    // The editor of a view's cell when it is a button editor, or null.
    ui::TcxButtonEditProperties* ButtonEditor(int row, int column);

    // The tooltip at a point: a column caption the column is too narrow to show whole, or
    // the hint of an editor button on the focused row; empty elsewhere.
    std::string TipAt(int x, int y);
    HWND Tip = nullptr;    // the tooltip window, one tool over the whole grid
    std::wstring TipText;  // what it shows (it asks for the text when it appears)
    void MouseMoved(int x, int y);

    // Scrolling, in rows and pixels; kept within the rows and the columns' width.
    int TopRow = 0, ScrollX = 0;
    void UpdateScrollBars();
    void ScrollTo(int topRow, int scrollX);
    void EnsureVisible(int row, int column);

    // Paints the whole client area into `dc`.
    void Paint(HDC dc);
    TBackBuffer BackBuffer;

    // The in-place editor (an EDIT child) of one cell.
    HWND Editor = nullptr;
    int EditRow = -1, EditColumn = -1;
    std::wstring EditOriginal;
    // Whether the person may type into the cell (a text or unlocked button editor).
    bool CanTypeInto(int row, int column);
    void OpenEditor(int row, int column, const std::wstring* typed = nullptr);
    void PlaceEditor();
    // Hands the editor's text to the model (when it changed) and closes the editor; false
    // when the window went away meanwhile.
    bool CommitEdit();
    // Closes the editor, dropping its text.
    void CancelEdit();

    TLayout Layout;
    HFONT MeasuredFont = nullptr;
    int FontHeight = 0;
    // The scroll bars as last set (set again only when they change).
    SCROLLINFO Vertical{}, Horizontal{};
    int LastFocusedRow = -2, LastFocusedColumn = -2;
    int WheelRest = 0;
    bool InScrollUpdate = false;
};

// The grid window of `hwnd`, or null.
TGridWindow* GridOf(HWND hwnd);

// Posted by a grid to itself: the editor lost the focus (commit it once the focus change
// is over); the window got the focus (tell the model once the focus change is over).
constexpr UINT kCommitLater = WM_APP + 1;
constexpr UINT kFocusLater = WM_APP + 2;

// The Shift, Ctrl and Alt keys held now.
ui::TShiftState ShiftNow();

}  // namespace w32r::grid
