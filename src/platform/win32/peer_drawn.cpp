// Peers of the controls the renderer draws itself: form windows, panels, bevels, labels,
// speed and tool buttons, group boxes, page controls (tabs above the pages), toolbars,
// tab sheets and other containers; and the grids, whose window is the grid window's.
#include <algorithm>

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/stdctrls.h"
#include "platform/win32/renderer_impl.h"
#if __has_include("platform/win32/grid_window.h")
#include "platform/win32/grid_window.h"
// The define keeps TGridPeer and its branch in MakeDrawnPeer together: both are compiled when the
// grid window's header is present, and both drop out when it is not.
#define ALCADAS_W32_GRID 1
#endif

namespace w32r {

namespace {

// A control drawn by the renderer: painted through a memory bitmap, so nothing flickers;
// WM_PRINTCLIENT paints the same picture into any device context.
class TDrawnPeer : public TPeer {
  public:
    TDrawnPeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent, DWORD style = 0)
        : TPeer(r, c) {
        // WS_CLIPCHILDREN keeps child windows out of this window's painting. WM_PAINT copies a
        // bitmap over the whole client area, which would otherwise wipe the children until they
        // repaint.
        Create(kDrawnClass, style | WS_CLIPCHILDREN, 0, parent);
    }
    // For a peer that makes its window itself (the form's top-level window).
    TDrawnPeer(TWin32Renderer::Impl& r, ui::TControl& c) : TPeer(r, c) {}
    bool Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        switch (msg) {
            // A non-zero answer tells Windows the background is done. Erasing first would show as
            // a flash before the finished picture is copied.
            case WM_ERASEBKGND:
                result = 1;
                return true;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                // BeginPaint also marks the window as painted; without the BeginPaint and EndPaint
                // pair Windows would go on sending WM_PAINT.
                HDC dc = BeginPaint(hwnd_, &ps);
                RECT rc;
                GetClientRect(hwnd_, &rc);
                HDC mem = CreateCompatibleDC(dc);
                // The bitmap is made compatible with the window's context, since a fresh memory
                // context holds a monochrome bitmap and would pass that format on. The size is
                // raised to at least 1 by 1 for a window whose client area is empty.
                HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(rc.right, 1), std::max<LONG>(rc.bottom, 1));
                HGDIOBJ old = SelectObject(mem, bmp);
                Paint(mem, rc);
                BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
                // The old bitmap goes back first, because a bitmap still selected into a context
                // cannot be deleted.
                SelectObject(mem, old);
                DeleteObject(bmp);
                DeleteDC(mem);
                EndPaint(hwnd_, &ps);
                result = 0;
                return true;
            }
            case WM_PRINTCLIENT: {
                RECT rc;
                GetClientRect(hwnd_, &rc);
                // The caller owns this context, so there is no BeginPaint here and nothing to
                // release.
                Paint(reinterpret_cast<HDC>(wp), rc);
                result = 0;
                return true;
            }
            default:
                return TPeer::Message(msg, wp, lp, result);
        }
    }

  protected:
    // Overrides must cover all of `rc` before drawing details: nothing is painted into the memory
    // bitmap beforehand, and whatever it holds is copied to the screen.
    virtual void Paint(HDC dc, const RECT& rc) { Fill(dc, rc, OwnColor()); }
    COLORREF OwnColor() const { return ToColorRef(c_.Color(), Background()); }
    static void Fill(HDC dc, const RECT& rc, COLORREF color) {
        HBRUSH b = CreateSolidBrush(color);
        FillRect(dc, &rc, b);
        DeleteObject(b);
    }
    // LineTo leaves out the end point, so callers pass one past the last pixel: in a window 100
    // wide, a line from 0 to `rc.right` (100) colours pixels 0 to 99.
    static void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // Text in the control's font and colour (grey when disabled).
    void Text(HDC dc, const std::wstring& text, RECT r, UINT format, bool enabled = true) const {
        // `r` is a copy because DrawTextW takes a rectangle it may change. The old font is put
        // back at the end, so the context leaves as it came.
        HGDIOBJ old = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, enabled ? ToColorRef(c_.Font().Color, GetSysColor(COLOR_WINDOWTEXT))
                                 : GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), -1, &r, format);
        SelectObject(dc, old);
    }
};

// Size travels both ways here. Sync(Bounds) turns the model's client size into an outer window
// size, and WM_SIZE turns a size dragged by the user back into model pixels; `syncing_` stops one
// from setting off the other.
class TFormPeer : public TDrawnPeer {
  public:
    // The base constructor without a parent makes no window, so `form_` is already set when
    // Style() and ExStyle() read it. The 100 by 100 size is provisional; Sync(Bounds) works out
    // the real one.
    TFormPeer(TWin32Renderer::Impl& r, ui::TCustomForm& f) : TDrawnPeer(r, f), form_(f) {
        // A top-level window of the form class.
        Adopt(CreateWindowExW(ExStyle(), kFormClass, L"", Style(), CW_USEDEFAULT, CW_USEDEFAULT, 100,
                              100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    }
    bool Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        // FormWindowMessage gets each message first. Once it returns true the message is finished,
        // and none of the cases below see it.
        if (FormWindowMessage(r_, form_, msg)) {
            result = 0;
            return true;
        }
        switch (msg) {
            case WM_CLOSE: {
                // The close box asks the form, which decides through its close events.
                ui::TCustomForm* f = &form_;
                r_.Act([f] { f->Close(); });
                // The message counts as handled, because the default answer to WM_CLOSE is to
                // destroy the window, whatever the form decided.
                result = 0;
                return true;
            }
            case WM_SIZE:
                // A minimized window reports an empty client area, which must not become the
                // form's size. Sizes that arrive while `syncing_` is set come from the program
                // itself and are skipped.
                if (!syncing_ && wp != SIZE_MINIMIZED) {
                    // WM_SIZE carries physical pixels and the model counts at 96 DPI: at 144 DPI a
                    // client width of 1200 becomes 1200 * 96 / 144 = 800.
                    const int w = MulDiv(LOWORD(lp), 96, Dpi()), h = MulDiv(HIWORD(lp), 96, Dpi());
                    if (w != form_.ClientWidth() || h != form_.ClientHeight()) {
                        // While the flag is set, a WM_SIZE caused by SetClientSize itself is
                        // ignored, so the two sides cannot call each other in a loop.
                        syncing_ = true;
                        form_.SetClientSize(w, h);
                        syncing_ = false;
                    }
                }
                return false;
            case WM_DPICHANGED: {
                // The new DPI is stored before any peer is told, so that sizes worked out in the
                // loop below already use it.
                r_.dpi = HIWORD(wp);
                const auto* suggested = reinterpret_cast<const RECT*>(lp);
                for (const auto& [control, peer] : r_.byControl) {
                    peer->Changed(ui::TProp::Font);
                    // The form's own bounds wait until the window has been moved; the other peers
                    // take theirs at once.
                    if (peer != this) peer->Changed(ui::TProp::Bounds);
                }
                // Only the position of the suggested rectangle is used. The size comes from the
                // Changed(Bounds) that follows, which scales the model's client size anew.
                SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                Changed(ui::TProp::Bounds);
                result = 0;
                return true;
            }
            default:
                return TDrawnPeer::Message(msg, wp, lp, result);
        }
    }

  protected:
    void Paint(HDC dc, const RECT& rc) override {
        Fill(dc, rc, ToColorRef(form_.Color(), GetSysColor(COLOR_BTNFACE)));
        if (LPCWSTR icon = MessageFormIcon(form_)) {
            // The place and size are model pixels scaled by S(). An icon loaded with a null module
            // is a shared system icon, so it is not destroyed after drawing.
            DrawIconEx(dc, S(16), S(16), LoadIconW(nullptr, icon), S(32), S(32), 0, nullptr, DI_NORMAL);
        }
    }
    void Sync(ui::TProp p) override {
        switch (p) {
            case ui::TProp::Bounds: {
                // AdjustWindowRectEx grows the client rectangle by the frame and caption, which
                // makes `left` and `top` negative; the outer size is therefore a difference and
                // not simply `right` and `bottom`. FALSE says the window has no menu.
                RECT r{0, 0, S(form_.ClientWidth()), S(form_.ClientHeight())};
                AdjustWindowRectEx(&r, Style(), FALSE, ExStyle());
                SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
            case ui::TProp::Caption:
                SetWindowTextW(hwnd_, Wide(form_.Caption()).c_str());
                break;
            case ui::TProp::Visible:
                // Showing is the renderer's business (modal or not); hiding follows the model.
                if (!form_.Visible()) ShowWindow(hwnd_, SW_HIDE);
                break;
            case ui::TProp::Style:
                // SetWindowLongW replaces the whole style and Style() does not contain WS_VISIBLE,
                // so the bit is carried over from the window; otherwise a form on screen would be
                // marked hidden.
                SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG>(Style() | (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE)));
                SetWindowLongW(hwnd_, GWL_EXSTYLE, static_cast<LONG>(ExStyle()));
                // Windows keeps the old frame until SWP_FRAMECHANGED makes it work the frame out
                // again.
                SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
                // Another border leaves another client area inside the same outer size, so the
                // outer size is set again to keep the client size the model asks for.
                Sync(ui::TProp::Bounds);
                break;
            case ui::TProp::Font:
            case ui::TProp::Enabled:
                InvalidateRect(hwnd_, nullptr, TRUE);
                break;
            default:
                TDrawnPeer::Sync(p);
                break;
        }
    }

  private:
    // The frame from the model's border style and icons. bsNone returns early, so such a form gets
    // neither caption nor boxes, whatever its icons say. A sizeable form with all three icons gets
    // the thick frame, the system menu and both size boxes.
    DWORD Style() const {
        DWORD s = WS_CLIPCHILDREN | WS_CAPTION;
        switch (form_.BorderStyle()) {
            case ui::TFormBorderStyle::bsNone:
                return WS_POPUP | WS_CLIPCHILDREN;
            case ui::TFormBorderStyle::bsSizeable:
                s |= WS_THICKFRAME;
                break;
            default:
                break;
        }
        const ui::TBorderIcons icons = form_.BorderIcons();
        // Windows shows the minimize and maximize boxes only together with WS_SYSMENU, so without
        // biSystemMenu the two flags below have no visible effect.
        if (icons & ui::biSystemMenu) s |= WS_SYSMENU;
        if (form_.BorderStyle() != ui::TFormBorderStyle::bsDialog) {
            if (icons & ui::biMinimize) s |= WS_MINIMIZEBOX;
            if (icons & ui::biMaximize) s |= WS_MAXIMIZEBOX;
        }
        return s;
    }
    DWORD ExStyle() const {
        // WS_EX_CONTROLPARENT lets the dialog manager's Tab navigation step into the children of
        // this window.
        DWORD s = WS_EX_CONTROLPARENT;
        if (form_.BorderStyle() == ui::TFormBorderStyle::bsDialog) s |= WS_EX_DLGMODALFRAME;
        if (form_.BorderStyle() == ui::TFormBorderStyle::bsToolWindow) s |= WS_EX_TOOLWINDOW;
        return s;
    }
    ui::TCustomForm& form_;
};

// Draws one edge a single pixel wide. Besides bvNone, which draws nothing, each value other than
// bvRaised comes out sunken. `r` is a copy, so the caller's rectangle stays as it was.
void Bevel(HDC dc, RECT r, ui::TBevelCut cut) {
    if (cut == ui::TBevelCut::bvNone) return;
    DrawEdge(dc, &r, cut == ui::TBevelCut::bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
}

class TPanelPeer : public TDrawnPeer {
  public:
    TPanelPeer(TWin32Renderer::Impl& r, ui::TPanel& p, HWND parent) : TDrawnPeer(r, p, parent), panel_(p) {}

  protected:
    void Paint(HDC dc, const RECT& rc) override {
        Fill(dc, rc, OwnColor());
        RECT r = rc;
        Bevel(dc, r, panel_.BevelOuter());
        // The inner edge moves in by one pixel only when an outer edge was drawn; with bvNone
        // outside, the inner edge lies on the panel's border itself.
        if (panel_.BevelOuter() != ui::TBevelCut::bvNone) InflateRect(&r, -1, -1);
        Bevel(dc, r, panel_.BevelInner());
        if (!panel_.Caption().empty())
            Text(dc, Wide(panel_.Caption()), rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE, panel_.EnabledInTree());
    }

  private:
    ui::TPanel& panel_;
};

class TBevelPeer : public TDrawnPeer {
  public:
    TBevelPeer(TWin32Renderer::Impl& r, ui::TBevel& b, HWND parent) : TDrawnPeer(r, b, parent), bevel_(b) {}

  protected:
    // A line shape is two neighbouring lines, one dark and one light. Lowered puts the dark one
    // first, which looks like a groove; raised swaps them and looks like a ridge.
    void Paint(HDC dc, const RECT& rc) override {
        Fill(dc, rc, Background());
        const bool lowered = bevel_.Style() == ui::TBevelStyle::bsLowered;
        const COLORREF first = lowered ? RGB(128, 128, 128) : RGB(255, 255, 255);
        const COLORREF second = lowered ? RGB(255, 255, 255) : RGB(128, 128, 128);
        // The last pixel column and row inside the window: at a height of 50, `b` is 49 and
        // bsBottomLine uses rows 48 and 49.
        const int r = rc.right - 1, b = rc.bottom - 1;
        switch (bevel_.Shape()) {
            case ui::TBevelShape::bsTopLine:
                Line(dc, 0, 0, rc.right, 0, first);
                Line(dc, 0, 1, rc.right, 1, second);
                break;
            case ui::TBevelShape::bsBottomLine:
                Line(dc, 0, b - 1, rc.right, b - 1, first);
                Line(dc, 0, b, rc.right, b, second);
                break;
            case ui::TBevelShape::bsLeftLine:
                Line(dc, 0, 0, 0, rc.bottom, first);
                Line(dc, 1, 0, 1, rc.bottom, second);
                break;
            case ui::TBevelShape::bsRightLine:
                Line(dc, r - 1, 0, r - 1, rc.bottom, first);
                Line(dc, r, 0, r, rc.bottom, second);
                break;
            // A spacer shows nothing but the background filled in above.
            case ui::TBevelShape::bsSpacer:
                break;
            case ui::TBevelShape::bsBox:
            case ui::TBevelShape::bsFrame: {
                RECT box = rc;
                DrawEdge(dc, &box, lowered ? EDGE_ETCHED : EDGE_BUMP, BF_RECT);
                break;
            }
        }
    }

  private:
    ui::TBevel& bevel_;
};

// Labels and data-bound labels: the caption on the parent's colour, the accelerator
// letter underlined; an auto-sized label fits its text (in the model's pixels).
class TLabelPeer : public TDrawnPeer {
  public:
    TLabelPeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent) : TDrawnPeer(r, c, parent) {}

  protected:
    void Paint(HDC dc, const RECT& rc) override {
        // `label` is null for a data-bound label, which is then painted on the background colour
        // like a transparent label.
        auto* label = dynamic_cast<ui::TLabel*>(&c_);
        Fill(dc, rc, label && !label->Transparent ? OwnColor() : Background());
        Text(dc, Wide(c_.Caption()), rc, Format(), c_.EnabledInTree());
    }
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Caption || p == ui::TProp::Font) {
            // The size is adjusted before the repaint is requested, so the new text is painted
            // into a window that already fits it.
            AutoSize();
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        if (p == ui::TProp::Font || p == ui::TProp::Caption || p == ui::TProp::Color) return;
        TDrawnPeer::Sync(p);
    }

  private:
    // The order of the tests matters: the word-wrap case replaces the flags gathered so far, and
    // the alignment flags are added after it so that they hold in both cases.
    UINT Format() const {
        UINT f = DT_SINGLELINE | DT_VCENTER;
        // Text from a data field may contain an ampersand of its own; it is shown as it stands
        // instead of underlining the next letter.
        if (dynamic_cast<ui::TDBText*>(&c_)) f |= DT_NOPREFIX;
        auto* label = dynamic_cast<ui::TLabel*>(&c_);
        // DT_VCENTER works only with DT_SINGLELINE, so a label of fixed size drops both, wraps its
        // text and starts at the top.
        if (label && !label->AutoSize) f = DT_WORDBREAK;
        if (label && label->Alignment() == ui::TAlignment::taRightJustify) f |= DT_RIGHT;
        if (label && label->Alignment() == ui::TAlignment::taCenter) f |= DT_CENTER;
        return f;
    }
    // Fits the model's bounds to the text for the two label kinds when their AutoSize is on;
    // otherwise the bounds stay. MeasureText must be given the same prefix rule as Format(), or an
    // ampersand would be counted differently from how it is drawn.
    void AutoSize() {
        auto* label = dynamic_cast<ui::TLabel*>(&c_);
        auto* dbt = dynamic_cast<ui::TDBText*>(&c_);
        if (!(label && label->AutoSize) && !(dbt && dbt->AutoSize)) return;
        SIZE size = MeasureText(c_.Font(), Wide(c_.Caption()), DT_SINGLELINE | (dbt ? DT_NOPREFIX : 0));
        // A pixel for the last glyph's overhang (smoothed edges), which the advance widths
        // leave out: without it the text's last column is clipped.
        if (size.cx > 0) size.cx += 1;
        int left = c_.Left();
        // Right-aligned labels keep their right edge: with Left 100, Width 80 and a new width of
        // 51, Left becomes 100 + 80 - 51 = 129 and the edge stays at 180.
        if (label && label->Alignment() == ui::TAlignment::taRightJustify)
            left = c_.Left() + c_.Width() - size.cx;
        // The width follows the text both ways, but the height only grows: a label higher than its
        // text keeps its height.
        c_.SetBounds(left, c_.Top(), size.cx, std::max<int>(c_.Height(), size.cy));
        Place();
    }
};

// Two flags carry the state: `hover_` for the pointer being inside and `pressed_` for a press that
// began here. A click needs both a press and a release inside the button, and Paint shows it as
// down only while both flags are set.
class TSpeedButtonPeer : public TDrawnPeer {
  public:
    TSpeedButtonPeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent) : TDrawnPeer(r, c, parent) {}
    bool Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        switch (msg) {
            case WM_MOUSEMOVE:
                // A leave request is used up by the one WM_MOUSELEAVE it brings, so it is made
                // again whenever the pointer comes back.
                if (!hover_) {
                    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd_, 0};
                    TrackMouseEvent(&t);
                }
                // While the mouse is captured, moves outside the window arrive too. Dragging out
                // clears the hover state but keeps the press, so dragging back in shows the button
                // down again.
                SetState(Inside(lp) || (!pressed_ && hover_ && Inside(lp)), pressed_);
                return false;
            case WM_MOUSELEAVE:
                SetState(false, pressed_);
                return false;
            case WM_LBUTTONDOWN:
            // In a window class that takes double clicks, the second of two quick presses arrives
            // as this message; treating it as a press makes both count.
            case WM_LBUTTONDBLCLK:
                if (c_.EnabledInTree()) {
                    // The capture brings the button-up message here even when the pointer has left
                    // the button by then.
                    SetCapture(hwnd_);
                    SetState(true, true);
                }
                result = 0;
                return true;
            case WM_LBUTTONUP: {
                // The answer is worked out before ReleaseCapture, which sends WM_CAPTURECHANGED at
                // once; that case clears `pressed_`, and the click would be lost.
                const bool click = pressed_ && Inside(lp) && c_.EnabledInTree();
                if (GetCapture() == hwnd_) ReleaseCapture();
                SetState(Inside(lp), false);
                if (click) {
                    ui::TControl* c = &c_;
                    r_.Act([c] { c->Click(); });
                }
                result = 0;
                return true;
            }
            // When another window takes the mouse, the press is given up, so a later button-up
            // does not count as a click.
            case WM_CAPTURECHANGED:
                SetState(hover_, false);
                return false;
            case WM_SHOWWINDOW:
                // A hidden button gets no leave message: it must not show as hovered when
                // its window opens again.
                if (!wp) hover_ = pressed_ = false;
                return false;
            default:
                return TDrawnPeer::Message(msg, wp, lp, result);
        }
    }

  protected:
    void Paint(HDC dc, const RECT& rc) override;

  private:
    bool Inside(LPARAM lp) const {
        RECT r;
        GetClientRect(hwnd_, &r);
        // The coordinates are signed. Five pixels left of the window, the low word is 65531, which
        // the cast to short turns back into -5.
        POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        return PtInRect(&r, pt) != FALSE;
    }
    void SetState(bool hover, bool pressed) {
        // Mouse moves come in a steady stream; leaving when nothing changed avoids a repaint for
        // each of them.
        if (hover == hover_ && pressed == pressed_) return;
        hover_ = hover;
        pressed_ = pressed;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    bool hover_ = false, pressed_ = false;
};

void TSpeedButtonPeer::Paint(HDC dc, const RECT& rc) {
    Fill(dc, rc, Background());
    auto* tool = dynamic_cast<ui::TToolButton*>(&c_);
    // Separators end here, without frame, glyph or caption. Only the divider style draws
    // something: a dark line with a light one beside it.
    if (tool && tool->IsSeparator()) {
        if (tool->Style() == ui::TToolButtonStyle::tbsDivider) {
            const int x = (rc.left + rc.right) / 2;
            Line(dc, x, rc.top + S(3), x, rc.bottom - S(3), RGB(160, 160, 160));
            Line(dc, x + 1, rc.top + S(3), x + 1, rc.bottom - S(3), RGB(255, 255, 255));
        }
        return;
    }
    auto* speed = dynamic_cast<ui::TSpeedButton*>(&c_);
    const bool enabled = c_.EnabledInTree();
    // Tool buttons count as flat, so they get a frame only while hovered or down, and not at all
    // when disabled.
    const bool flat = speed ? speed->Flat() : true;
    const bool down = (speed && speed->Down()) || (pressed_ && hover_);
    if (enabled && (down || hover_ || !flat)) {
        HBRUSH fill = CreateSolidBrush(down ? RGB(204, 220, 240) : RGB(232, 240, 250));
        HPEN pen = CreatePen(PS_SOLID, 1, down ? RGB(110, 130, 170) : RGB(160, 175, 205));
        HGDIOBJ ob = SelectObject(dc, fill), op = SelectObject(dc, pen);
        RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, S(5), S(5));
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(fill);
        DeleteObject(pen);
    }
    ui::TGlyph glyph = speed ? speed->Glyph() : ui::TGlyph{};
    if (tool) {
        // Tool buttons take their image from the toolbar's image list.
        if (auto* bar = dynamic_cast<ui::TToolBar*>(tool->Parent()); bar && bar->Images)
            glyph = bar->Images->Get(tool->ImageIndex);
    }
    const bool glyphTop = !speed || speed->Layout() == ui::TButtonLayout::blGlyphTop;
    const int height = rc.bottom - rc.top, width = rc.right - rc.left;
    // With the glyph on top, 18 pixels are kept for the caption and the result is held between 12
    // and 20: at 96 DPI a height of 44 gives 20, and a height of 22 gives 12. Beside the caption
    // it is at most 16. Zero means no glyph and selects the cases below.
    const int gs = glyph.Stock.empty() ? 0
                   : glyphTop ? std::min(S(20), std::max(S(12), height - S(18)))
                              : std::min(S(16), height - S(6));
    const std::wstring caption = Wide(c_.Caption());
    const int shift = down ? 1 : 0;
    HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    RECT measure{0, 0, 10000, 0};
    // DT_CALCRECT only measures and draws nothing. It leaves the ampersand of an accelerator out
    // of the width, just as the drawing at the end does.
    DrawTextW(dc, caption.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, old);
    const int th = tm.tmHeight, tw = caption.empty() ? 0 : measure.right;
    RECT text{};
    if (gs && !caption.empty() && glyphTop) {
        // Glyph, one pixel of gap and caption are centred as one block: for a height of 44, a
        // glyph of 20 and a text height of 15, the block starts at (44 - 36) / 2 = 4 and the text
        // at 25.
        const int top = (height - (gs + 1 + th)) / 2 + shift;
        const int left = (width - gs) / 2 + shift;
        DrawStockGlyph(dc, glyph.Stock, RECT{left, top, left + gs, top + gs}, enabled);
        text = RECT{shift, top + gs + 1, width + shift, top + gs + 1 + th};
    } else if (gs && !caption.empty()) {
        const int left = (width - gs - S(4) - tw) / 2 + shift;
        const int top = (height - gs) / 2 + shift;
        DrawStockGlyph(dc, glyph.Stock, RECT{left, top, left + gs, top + gs}, enabled);
        // The rectangle is two pixels wider than the measured text, which gives the glyph edges
        // some room.
        text = RECT{left + gs + S(4), shift, left + gs + S(4) + tw + 2, height + shift};
    } else if (gs) {
        const int left = (width - gs) / 2 + shift, top = (height - gs) / 2 + shift;
        DrawStockGlyph(dc, glyph.Stock, RECT{left, top, left + gs, top + gs}, enabled);
    } else {
        text = RECT{shift, shift, width + shift, height + shift};
    }
    if (!caption.empty()) Text(dc, caption, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
}

class TGroupPeer : public TDrawnPeer {
  public:
    using TDrawnPeer::TDrawnPeer;

  protected:
    void Paint(HDC dc, const RECT& rc) override {
        Fill(dc, rc, OwnColor());
        HGDIOBJ old = SelectObject(dc, Font());
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        const std::wstring caption = Wide(ui::StripAccel(c_.Caption()));
        RECT measure{0, 0, 10000, 0};
        DrawTextW(dc, caption.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
        SelectObject(dc, old);
        // The frame's top edge runs through the middle of the caption line: with a text height of
        // 16 it starts at 8.
        RECT frame{rc.left, rc.top + tm.tmHeight / 2, rc.right, rc.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!caption.empty()) {
            RECT tr{S(8), 0, S(8) + measure.right + S(4), tm.tmHeight};
            // Wipes the frame line behind the caption, so it must come after DrawEdge. For a text
            // 60 wide at 96 DPI the gap runs from 8 to 72 and the text starts at 10.
            Fill(dc, tr, OwnColor());
            tr.left += S(2);
            // The caption with its ampersand is drawn here, so the accelerator letter is
            // underlined; the stripped one served only for measuring.
            Text(dc, Wide(c_.Caption()), tr, DT_SINGLELINE | DT_LEFT, c_.EnabledInTree());
        }
    }
};

// The page control draws its row of tabs; the pages are its children below them.
class TPagesPeer : public TDrawnPeer {
  public:
    TPagesPeer(TWin32Renderer::Impl& r, ui::TPageControl& p, HWND parent)
        : TDrawnPeer(r, p, parent, WS_TABSTOP), pages_(p) {}
    bool Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        if (msg == WM_LBUTTONDOWN) {
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            // Clicks are tested against the same Tabs() rectangles that Paint uses, so what is
            // seen is what is hit. A click on the active tab changes nothing.
            for (const auto& [page, rect] : Tabs()) {
                if (PtInRect(&rect, pt) && page != pages_.ActivePage()) {
                    ui::TPageControl* pc = &pages_;
                    // A plain copy, because `page` is a structured binding, which a lambda could
                    // not capture before C++20.
                    ui::TTabSheet* sheet = page;
                    r_.Act([pc, sheet] { pc->SelectPage(sheet); });
                    InvalidateRect(hwnd_, nullptr, FALSE);
                    break;
                }
            }
            result = 0;
            return true;
        }
        return TDrawnPeer::Message(msg, wp, lp, result);
    }

  protected:
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::ActivePage || p == ui::TProp::Layout) {
            // A repaint is enough, because no tab positions are kept: Tabs() works them out again
            // each time.
            InvalidateRect(hwnd_, nullptr, FALSE);
            return;
        }
        TDrawnPeer::Sync(p);
    }
    void Paint(HDC dc, const RECT& rc) override {
        Fill(dc, rc, Background());
        const int th = S(ui::TPageControl::kTabHeight);
        // The frame starts one pixel above the lower end of the tabs, so that tabs and page area
        // join without a gap.
        RECT frame{rc.left, rc.top + th - 1, rc.right, rc.bottom};
        Fill(dc, frame, GetSysColor(COLOR_BTNFACE));
        DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
        for (const auto& [page, rect] : Tabs()) {
            RECT r = rect;
            const bool active = page == pages_.ActivePage();
            // The active tab grows on both sides and upwards. The extra pixel at the bottom lets
            // it cover both rows of the frame's raised edge, so tab and page look like one
            // surface.
            if (active) InflateRect(&r, S(2), 0), r.top -= S(2), r.bottom += 1;
            Fill(dc, r, GetSysColor(COLOR_BTNFACE));
            DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
            Text(dc, Wide(page->Caption()), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, c_.EnabledInTree());
        }
    }

  private:
    // Lays the tabs out from left to right in window pixels, skipping pages whose tab is hidden.
    // At 96 DPI a first text 40 wide gives a tab from 2 to 58, and the next one starts at 58.
    std::vector<std::pair<ui::TTabSheet*, RECT>> Tabs() const {
        std::vector<std::pair<ui::TTabSheet*, RECT>> tabs;
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, Font());
        int x = S(2);
        for (int i = 0; i < pages_.PageCount(); ++i) {
            ui::TTabSheet* page = pages_.Pages(i);
            if (!page->TabVisible) continue;
            // GetTextExtentPoint32W would count the ampersand as a character, so it is taken out
            // first.
            const std::wstring text = Wide(ui::StripAccel(page->Caption()));
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            const int w = size.cx + S(16);
            tabs.emplace_back(page, RECT{x, S(2), x + w, S(ui::TPageControl::kTabHeight)});
            x += w;
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        return tabs;
    }
    ui::TPageControl& pages_;
};

#ifdef ALCADAS_W32_GRID
// Derived from TPeer and not from TDrawnPeer, because the grid window does its own painting and
// input. This peer only passes the model's changes on to it.
class TGridPeer : public TPeer {
  public:
    TGridPeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent) : TPeer(r, c) {
        Adopt(CreateGridWindow(c, parent, r.Actor()));
    }
    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        CompareGrid(hwnd_, Who(), out);
    }

  protected:
    void Sync(ui::TProp p) override {
        switch (p) {
            case ui::TProp::PendingEdit:
                CommitGridEdit(hwnd_);
                break;
            case ui::TProp::Bounds:
            case ui::TProp::Visible:
            case ui::TProp::Enabled:
                // The general handling goes first, so the grid reads its window only after the
                // change has reached it.
                TPeer::Sync(p);
                GridChanged(hwnd_, p);
                break;
            case ui::TProp::Focus:
                TPeer::Sync(p);
                GridChanged(hwnd_, p);
                break;
            default:
                // Everything else goes to the grid window alone; TPeer::Sync is not asked.
                GridChanged(hwnd_, p);
                break;
        }
    }
};
#endif

}  // namespace

// The first match wins, and dynamic_cast also matches derived classes, so a special type must be
// tested before a type it derives from. A form ignores `parent`, since its window is top-level.
// The result is not null: what matches nothing gets the plain TDrawnPeer.
std::unique_ptr<TPeer> MakeDrawnPeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent) {
    if (auto* f = dynamic_cast<ui::TCustomForm*>(&c)) return std::make_unique<TFormPeer>(r, *f);
    if (dynamic_cast<ui::TLabel*>(&c) || dynamic_cast<ui::TDBText*>(&c))
        return std::make_unique<TLabelPeer>(r, c, parent);
    if (auto* b = dynamic_cast<ui::TBevel*>(&c)) return std::make_unique<TBevelPeer>(r, *b, parent);
    if (dynamic_cast<ui::TSpeedButton*>(&c) || dynamic_cast<ui::TToolButton*>(&c))
        return std::make_unique<TSpeedButtonPeer>(r, c, parent);
    if (dynamic_cast<ui::TGroupBox*>(&c)) return std::make_unique<TGroupPeer>(r, c, parent);
    if (auto* pc = dynamic_cast<ui::TPageControl*>(&c)) return std::make_unique<TPagesPeer>(r, *pc, parent);
#ifdef ALCADAS_W32_GRID
    if (IsGridControl(c)) return std::make_unique<TGridPeer>(r, c, parent);
#endif
    if (auto* p = dynamic_cast<ui::TPanel*>(&c)) return std::make_unique<TPanelPeer>(r, *p, parent);
    // Toolbars, tab sheets, grids without their window yet and other containers: their colour.
    return std::make_unique<TDrawnPeer>(r, c, parent);
}

}  // namespace w32r
