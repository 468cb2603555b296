// The grid window's layout and painting: band captions over column captions, the rows in
// view with the colours, fonts and editors the model computes, the focus rectangle.
#include <algorithm>

#include "platform/win32/grid_state.h"

namespace w32r::grid {

namespace {

const COLORREF kHeaderFace = RGB(236, 238, 242);
const COLORREF kHeaderLine = RGB(190, 192, 198);
const COLORREF kCellLine = RGB(222, 224, 228);

void Fill(HDC dc, const RECT& r, COLORREF c) {
    SetDCBrushColor(dc, c);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// One-pixel lines are filled rectangles: no pen to make for each of them.
void HLine(HDC dc, int x1, int x2, int y, COLORREF c) {
    Fill(dc, RECT{x1, y, x2, y + 1}, c);
}
void VLine(HDC dc, int x, int y1, int y2, COLORREF c) {
    Fill(dc, RECT{x, y1, x + 1, y2}, c);
}

UINT AlignFlags(ui::TAlignment a) {
    if (a == ui::TAlignment::taCenter) return DT_CENTER;
    if (a == ui::TAlignment::taRightJustify) return DT_RIGHT;
    return DT_LEFT;
}

void Text(HDC dc, const std::string& text, RECT r, UINT align) {
    const std::wstring w = Wide(text);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r,
              align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// A header cell: face, caption, the lines at its right and bottom.
void HeaderCell(HDC dc, const RECT& r, COLORREF face, const std::string& caption, UINT align,
                int pad) {
    Fill(dc, r, face);
    RECT tr{r.left + pad, r.top, r.right - pad, r.bottom};
    SetTextColor(dc, RGB(0, 0, 0));
    Text(dc, caption, tr, align);
    HLine(dc, r.left, r.right, r.bottom - 1, kHeaderLine);
    VLine(dc, r.right - 1, r.top, r.bottom, kHeaderLine);
}

// A check box centred in the cell: a framed white box, ticked with a dark check mark.
void CheckBox(HDC dc, const RECT& cell, bool checked, int dpi) {
    const int s = Scale(13, dpi);
    const int x = (cell.left + cell.right - s) / 2, y = (cell.top + cell.bottom - s) / 2;
    const RECT box{x, y, x + s, y + s};
    Fill(dc, box, RGB(255, 255, 255));
    HBRUSH frame = CreateSolidBrush(RGB(112, 112, 112));
    FrameRect(dc, &box, frame);
    DeleteObject(frame);
    if (!checked) return;
    HPEN pen = CreatePen(PS_SOLID, std::max(2, Scale(2, dpi)), RGB(32, 32, 32));
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT mark[] = {{x + s * 3 / 13, y + s * 6 / 13},
                          {x + s * 5 / 13, y + s * 9 / 13},
                          {x + s * 10 / 13, y + s * 3 / 13}};
    Polyline(dc, mark, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A button of a button editor: a raised face with its glyph, or "…" without one.
void EditorButton(HDC dc, const RECT& r, const ui::TGlyph& glyph, int dpi) {
    Fill(dc, r, ToColorRef(ui::clBtnFace, RGB(240, 240, 240)));
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    const int g = std::min(Scale(12, dpi),
                           static_cast<int>(std::min(r.right - r.left, r.bottom - r.top)) - 4);
    const int x = (r.left + r.right - g) / 2, y = (r.top + r.bottom - g) / 2;
    if (!glyph.Stock.empty()) {
        DrawStockGlyph(dc, glyph.Stock, RECT{x, y, x + g, y + g}, true);
    } else {
        SetTextColor(dc, RGB(0, 0, 0));
        Text(dc, "\xE2\x80\xA6", r, DT_CENTER);
    }
}

}  // namespace

// ----------------------------------------------------------------------------- layout

int TLayout::RowsInView() const {
    return std::max(1, (ClientHeight - RowsTop()) / std::max(1, RowHeight));
}

namespace {

// The view's visible columns at the layout's DPI; automatic widths share out the client
// width (in model pixels), the last column taking what rounding leaves.
void ViewColumns(ui::TcxCustomGridTableView& v, TLayout& l) {
    const auto cols = v.VisibleColumns();
    const auto widths = v.ColumnDisplayWidths(MulDiv(l.ClientWidth, 96, l.Dpi));
    for (size_t i = 0; i < cols.size(); ++i) {
        TColumnPlace p;
        p.Cx = cols[i];
        p.Caption = cols[i]->Caption();
        p.HeaderAlignment = cols[i]->HeaderAlignmentHorz;
        if (ui::TcxStyle* s = cols[i]->Styles.Header.get()) p.HeaderColor = s->Color;
        if (auto* bc = dynamic_cast<ui::TcxGridDBBandedColumn*>(cols[i]))
            p.Band = bc->Position.BandIndex;
        p.Left = l.TotalWidth;
        p.Width = Scale(widths[i], l.Dpi);
        l.TotalWidth += p.Width;
        l.Columns.push_back(p);
    }
    // Rounding at a high DPI must neither cut the last column nor leave a gap.
    if (v.OptionsView.ColumnAutoWidth && !l.Columns.empty() && l.TotalWidth != l.ClientWidth) {
        TColumnPlace& last = l.Columns.back();
        last.Width =
            std::max(Scale(last.Cx->MinWidth, l.Dpi), last.Width + l.ClientWidth - l.TotalWidth);
        l.TotalWidth = last.Left + last.Width;
    }
}

// The band captions over runs of columns of one band; false when no band has a caption
// (an empty strip says nothing, so none is shown).
bool ViewBands(const ui::TcxGridDBBandedTableView& v, TLayout& l) {
    bool captions = false;
    for (size_t i = 0; i < l.Columns.size(); ++i) {
        const TColumnPlace& p = l.Columns[i];
        const auto band = static_cast<size_t>(p.Band);
        const std::string caption =
            p.Band >= 0 && band < v.Bands.size() ? v.Bands[band].Caption : std::string();
        if (!caption.empty()) captions = true;
        if (i > 0 && l.Columns[i - 1].Band == p.Band)
            l.Bands.back().Width += p.Width;
        else
            l.Bands.push_back(TBandPlace{p.Left, p.Width, caption});
    }
    if (!captions) l.Bands.clear();
    return captions;
}

void DBColumns(ui::TDBGrid& g, TLayout& l) {
    for (int i = 0; i < g.ColumnCount(); ++i) {
        ui::TColumn* c = g.Columns(i);
        if (!c->Visible) continue;
        TColumnPlace p;
        p.DB = i;
        p.Caption = c->Title.Caption;
        p.Left = l.TotalWidth;
        p.Width = Scale(c->Width, l.Dpi);
        l.TotalWidth += p.Width;
        l.Columns.push_back(p);
    }
}

}  // namespace

void TGridWindow::Relayout() {
    TLayout l;
    RECT client;
    GetClientRect(Window, &client);
    l.Dpi = DpiOf(Window);
    l.ClientWidth = client.right;
    l.ClientHeight = client.bottom;
    // The font's height is measured once for each font (fonts are cached, so is this).
    HFONT font = FontOf(Control.Font(), l.Dpi);
    if (font != MeasuredFont) {
        HDC dc = GetDC(Window);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(Window, dc);
        MeasuredFont = font;
        FontHeight = static_cast<int>(tm.tmHeight);
    }
    l.RowHeight = std::max(Scale(20, l.Dpi), FontHeight + Scale(6, l.Dpi));
    const int headerHeight = std::max(Scale(22, l.Dpi), FontHeight + Scale(8, l.Dpi));
    l.ButtonWidth = Scale(18, l.Dpi);
    bool header = true, bands = false;
    if (ui::TcxCustomGridTableView* v = View()) {
        header = v->OptionsView.Header;
        ViewColumns(*v, l);
        auto* banded = dynamic_cast<ui::TcxGridDBBandedTableView*>(v);
        if (banded && banded->OptionsView.BandHeaders && header) bands = ViewBands(*banded, l);
    } else if (ui::TDBGrid* g = DBGrid()) {
        header = (g->Options & ui::dgTitles) != 0;
        DBColumns(*g, l);
    }
    l.HeaderHeight = header ? headerHeight : 0;
    l.BandHeight = bands ? headerHeight : 0;
    Layout = std::move(l);
}

RECT TGridWindow::CellRect(int row, int column) const {
    const TColumnPlace& c = Layout.Columns.at(static_cast<size_t>(column));
    const int top = Layout.RowsTop() + (row - TopRow) * Layout.RowHeight;
    return RECT{c.Left - ScrollX, top, c.Left - ScrollX + c.Width, top + Layout.RowHeight};
}

// ------------------------------------------------------------------------ appearance

ui::TcxCellAppearance TGridWindow::Appearance(int row, int column, const RECT& r) {
    ui::TcxCellAppearance a;
    const TColumnPlace& c = Layout.Columns.at(static_cast<size_t>(column));
    if (ui::TcxCustomGridTableView* v = View())
        return v->CellAppearance(row, c.Cx, ui::TRect{r.left, r.top, r.right, r.bottom});
    if (ui::TDBGrid* g = DBGrid()) {
        a.Text = g->CellText(row, c.DB);
        a.Font = g->Font();
        a.Font.Color = ui::clBlack;
        a.Background = ui::clWhite;
        a.Alignment = g->Columns(c.DB)->Alignment;
        if (row == g->CurrentRow()) {
            const bool cell = c.DB == g->SelectedIndex() && g->Focused();
            a.Background = cell ? ui::ColorToRGB(ui::clHighlight)
                                : static_cast<ui::TColor>(RGB(220, 232, 248));
            a.Font.Color = cell ? ui::clWhite : ui::clBlack;
        }
    }
    return a;
}

// ---------------------------------------------------------------------------- painting

namespace {

// The header: band captions (centred) over column captions, scrolled with the columns.
void PaintHeader(TGridWindow& g, HDC dc) {
    const TLayout& l = g.Layout;
    SelectObject(dc, FontOf(g.Control.Font(), l.Dpi));
    const int pad = Scale(4, l.Dpi);
    for (const TBandPlace& b : l.Bands) {
        const RECT r{b.Left - g.ScrollX, 0, b.Left - g.ScrollX + b.Width, l.BandHeight};
        if (r.right > 0 && r.left < l.ClientWidth)
            HeaderCell(dc, r, kHeaderFace, b.Caption, DT_CENTER, pad);
    }
    if (l.HeaderHeight > 0) {
        for (const TColumnPlace& c : l.Columns) {
            const RECT r{c.Left - g.ScrollX, l.BandHeight, c.Left - g.ScrollX + c.Width,
                         l.BandHeight + l.HeaderHeight};
            if (r.right <= 0 || r.left >= l.ClientWidth) continue;
            HeaderCell(dc, r, ToColorRef(c.HeaderColor, kHeaderFace), ui::StripAccel(c.Caption),
                       AlignFlags(c.HeaderAlignment), pad);
        }
    }
    // Beyond the last column the header strip continues empty.
    const int end = l.TotalWidth - g.ScrollX;
    if (l.RowsTop() > 0 && end < l.ClientWidth) {
        const RECT rest{end, 0, l.ClientWidth, l.RowsTop()};
        Fill(dc, rest, kHeaderFace);
        HLine(dc, end, l.ClientWidth, l.RowsTop() - 1, kHeaderLine);
    }
}

void PaintCell(TGridWindow& g, HDC dc, int row, int column, const RECT& r, bool focusedRow) {
    ui::TcxCellAppearance a;
    bool ok = true;
    try {
        a = g.Appearance(row, column, r);
    } catch (...) {
        // A custom-draw handler that fails while painting leaves the cell plain.
        ok = false;
    }
    const int dpi = g.Layout.Dpi;
    Fill(dc, r, ok ? ToColorRef(a.Background, RGB(255, 255, 255)) : RGB(255, 255, 255));
    if (ok && !a.Done) {
        if (a.Editor == ui::TcxCellAppearance::Kind::CheckBox) {
            CheckBox(dc, r, a.Checked, dpi);
        } else {
            const int pad = Scale(4, dpi), bw = g.Layout.ButtonWidth;
            const bool buttons =
                a.Editor == ui::TcxCellAppearance::Kind::ButtonEdit && a.Buttons > 0 && focusedRow;
            RECT tr{r.left + pad, r.top, r.right - pad, r.bottom};
            if (buttons) tr.right -= bw * a.Buttons;
            // Selecting a font costs: only when it changes from the previous cell's.
            if (HFONT f = FontOf(a.Font, dpi); GetCurrentObject(dc, OBJ_FONT) != f)
                SelectObject(dc, f);
            SetTextColor(dc, ToColorRef(a.Font.Color, RGB(0, 0, 0)));
            Text(dc, a.Text, tr, AlignFlags(a.Alignment));
            // Button 0 sits at the right edge, the others to its left.
            for (int b = 0; buttons && b < a.Buttons; ++b) {
                const RECT br{r.right - bw * (b + 1), r.top + 1, r.right - bw * b - 1,
                              r.bottom - 1};
                EditorButton(dc, br, a.ButtonGlyphs[static_cast<size_t>(b)], dpi);
            }
        }
    }
    HLine(dc, r.left, r.right, r.bottom - 1, kCellLine);
    VLine(dc, r.right - 1, r.top, r.bottom, kCellLine);
}

// The rows in view, and the grid's own colour below the last row and right of the last
// column. Only these rows are read from the model.
void PaintRows(TGridWindow& g, HDC dc) {
    const TLayout& l = g.Layout;
    const COLORREF empty = ToColorRef(g.Control.Color(), RGB(255, 255, 255));
    const int rows = g.RowCount(), focused = g.FocusedRow();
    const int focusedColumn = g.FocusedColumn();
    const bool showFocus = GetFocus() == g.Window && g.ModelFocused();
    int y = l.RowsTop();
    for (int row = g.TopRow; row < rows && y < l.ClientHeight; ++row, y += l.RowHeight) {
        for (int c = 0; c < static_cast<int>(l.Columns.size()); ++c) {
            const RECT r = g.CellRect(row, c);
            if (r.right <= 0 || r.left >= l.ClientWidth) continue;
            PaintCell(g, dc, row, c, r, row == focused);
            if (showFocus && row == focused && c == focusedColumn) {
                RECT f{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2};
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkColor(dc, RGB(255, 255, 255));
                DrawFocusRect(dc, &f);
            }
        }
        const int end = l.TotalWidth - g.ScrollX;
        if (end < l.ClientWidth) Fill(dc, RECT{end, y, l.ClientWidth, y + l.RowHeight}, empty);
    }
    if (y < l.ClientHeight) Fill(dc, RECT{0, y, l.ClientWidth, l.ClientHeight}, empty);
}

}  // namespace

void TGridWindow::Paint(HDC target) {
    const int w = std::max(1, Layout.ClientWidth), h = std::max(1, Layout.ClientHeight);
    // Painted off screen first, so that scrolling does not flicker; the bitmap is kept for
    // the next paint while the size stays.
    if (!BackBuffer.Dc || BackBuffer.Width != w || BackBuffer.Height != h) {
        BackBuffer.Release();
        BackBuffer.Dc = CreateCompatibleDC(target);
        BackBuffer.Bitmap = CreateCompatibleBitmap(target, w, h);
        BackBuffer.Old = SelectObject(BackBuffer.Dc, BackBuffer.Bitmap);
        BackBuffer.Width = w;
        BackBuffer.Height = h;
        SetBkMode(BackBuffer.Dc, TRANSPARENT);
    }
    HDC dc = BackBuffer.Dc;
    try {
        PaintRows(*this, dc);
        PaintHeader(*this, dc);
    } catch (...) {
        // Rows that cannot be read (a dataset gone wrong) leave the grid blank, without a
        // message at every paint; the action that broke them has reported it.
        Fill(dc, RECT{0, 0, w, h}, RGB(255, 255, 255));
    }
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

void TBackBuffer::Release() {
    if (!Dc) return;
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
    Dc = nullptr;
}

}  // namespace w32r::grid
