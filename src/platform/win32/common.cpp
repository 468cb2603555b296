/*
 * Helpers for the Win32 side of the user interface: text conversion between UTF-8 and UTF-16,
 * colours, DPI scaling, cached fonts, window captions and small vector icons. An icon is drawn by
 * name: DrawStockGlyph builds a painter for the target rectangle and hands it to a group function,
 * which draws in fractions of a square, so one description serves all sizes. The painter owns its
 * current pen and brush and gives the device context its former ones back at the end. Fonts and
 * the looked-up DPI function are kept in static variables between calls.
 */
#include "platform/win32/common.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace w32r {

// --------------------------------------------------------------------------- text

std::wstring Wide(std::string_view s) {
    std::wstring out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    size_t i = 0;
    // Checks the bound before reading, so a sequence cut off at the end of the text fails here
    // instead of reading past it.
    auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The default stands for a byte that fits no branch. It consumes one byte, so decoding
        // picks up again at the next one.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
            cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
            // For E2 82 AC this gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            len = 3;
            // Overlong forms and encoded surrogates are replaced after the length is set, so the
            // whole sequence becomes a single U+FFFD.
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                 (s[i + 3] & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D
            // and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

// The reverse of Wide. A surrogate without its partner becomes U+FFFD, so the result is
// well-formed UTF-8 for any input.
std::string Utf8(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t cp = static_cast<char16_t>(w[i]);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size() &&
            static_cast<char16_t>(w[i + 1]) >= 0xDC00 && static_cast<char16_t>(w[i + 1]) < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(w[i + 1]) - 0xDC00);
            // The low surrogate was used with the high one; without this step it would be read
            // again as a lone one.
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// --------------------------------------------------------------------------- colours, DPI

COLORREF ToColorRef(ui::TColor c, COLORREF fallback) {
    // These two values name no actual colour, so the caller decides what they mean.
    if (c == ui::clNone || c == ui::clDefault) return fallback;
    // A COLORREF holds its colour in the low three bytes; the mask clears the top one.
    return static_cast<COLORREF>(ui::ColorToRGB(c)) & 0x00FFFFFF;
}

// Returns the DPI of the window, or that of the screen when the window is null, the function is
// absent or it reports 0. The result is always positive.
int DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once at run time, because older Windows versions do not export it and a direct
    // import would keep the program from starting there.
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr && window != nullptr) {
        const UINT dpi = getDpi(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

int Scale(int px, int dpi) {
    // MulDiv rounds to the nearest value: 23 pixels at 120 DPI are 28.75 and become 29.
    return MulDiv(px, dpi, 96);
}

// The returned handle belongs to the cache and is shared by later calls with the same key, so
// callers must not delete it. The map has no lock, so calls have to stay on one thread.
HFONT FontOf(const ui::TFont& font, int dpi) {
    using Key = std::tuple<std::string, int, unsigned, int>;
    static std::map<Key, HFONT> cache;
    const Key key{font.Name, font.Size, font.Style, dpi};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    LOGFONTW lf{};
    // A negative height asks for the character height without internal leading. Eight points at 96
    // DPI give 10.67, rounded to -11. Sizes of zero or less count as 8.
    lf.lfHeight = -MulDiv(font.Size > 0 ? font.Size : 8, dpi, 72);
    lf.lfWeight = font.Bold() ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style & ui::fsItalic) ? TRUE : FALSE;
    lf.lfUnderline = (font.Style & ui::fsUnderline) ? TRUE : FALSE;
    lf.lfStrikeOut = (font.Style & ui::fsStrikeOut) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // The classic bitmap dialog font does not scale: its outline successor stands in.
    std::wstring face = Wide(font.Name);
    if (face.empty() || face == L"MS Sans Serif" || face == L"MS Shell Dlg" ||
        face == L"Microsoft Sans Serif")
        face = L"Tahoma";
    // Copies at most 31 characters and always adds the terminator, so a long name is cut to fit
    // the field.
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    HFONT f = CreateFontIndirectW(&lf);
    cache.emplace(key, f);
    return f;
}

// --------------------------------------------------------------------------- glyphs

namespace {

// Draws in a square of side `s` at (x0, y0), in fractions of the side.
class TGlyphPainter {
  public:
    TGlyphPainter(HDC dc, const RECT& r, bool enabled) : dc_(dc), enabled_(enabled) {
        // The largest square that fits, centred: in a 20 x 16 rectangle the side is 16 and drawing
        // starts 2 pixels from the left.
        s_ = std::min(r.right - r.left, r.bottom - r.top);
        x0_ = r.left + (r.right - r.left - s_) / 2;
        y0_ = r.top + (r.bottom - r.top - s_) / 2;
    }
    int X(double f) const { return x0_ + static_cast<int>(std::lround(f * s_)); }
    int Y(double f) const { return y0_ + static_cast<int>(std::lround(f * s_)); }
    // Never less than one pixel, so thin strokes do not vanish in small icons.
    int W(double f) const { return std::max(1, static_cast<int>(std::lround(f * s_))); }

    // Greys a colour for the disabled state. Its brightness is squeezed into 170 to 221, which
    // keeps some contrast between parts: red 200, 40, 40 has brightness 88 and becomes 187.
    COLORREF Ink(COLORREF c) const {
        if (enabled_) return c;
        const int g = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
        const int v = 170 + g / 5;
        return RGB(v, v, v);
    }
    // Selects a pen (width as a fraction of the side; 0 = one pixel) and a brush (or none).
    void Use(COLORREF pen, double width, const COLORREF* brush) {
        // The previous pen and brush have to go first, or their handles would be overwritten and
        // lost.
        Release();
        pen_ = CreatePen(PS_SOLID, width <= 0 ? 1 : W(width), Ink(pen));
        oldPen_ = SelectObject(dc_, pen_);
        brush_ = brush ? CreateSolidBrush(Ink(*brush)) : nullptr;
        // The stock brush leaves shapes unfilled. It is not stored in brush_, so Release will not
        // delete it.
        oldBrush_ = SelectObject(dc_, brush_ ? brush_ : GetStockObject(NULL_BRUSH));
    }
    // LineTo leaves out the end pixel itself.
    void Line(double x1, double y1, double x2, double y2) const {
        MoveToEx(dc_, X(x1), Y(y1), nullptr);
        LineTo(dc_, X(x2), Y(y2));
    }
    void Rect(double l, double t, double w, double h) const {
        // The far edges are rounded from their own positions, not from a rounded width, so shapes
        // that share a coordinate meet on the same pixel.
        Rectangle(dc_, X(l), Y(t), X(l + w), Y(t + h));
    }
    // The extra pixel makes up for GDI leaving out the right and bottom edges of the bounding box.
    void Ellipse(double cx, double cy, double r) const {
        ::Ellipse(dc_, X(cx - r), Y(cy - r), X(cx + r) + 1, Y(cy + r) + 1);
    }
    // Closes the outline and fills it with the current brush, whereas Polyline stays open and uses
    // the pen alone.
    void Poly(std::initializer_list<std::pair<double, double>> pts) const {
        std::vector<POINT> p;
        for (auto [x, y] : pts) p.push_back({X(x), Y(y)});
        Polygon(dc_, p.data(), static_cast<int>(p.size()));
    }
    void Polyline(std::initializer_list<std::pair<double, double>> pts) const {
        std::vector<POINT> p;
        for (auto [x, y] : pts) p.push_back({X(x), Y(y)});
        ::Polyline(dc_, p.data(), static_cast<int>(p.size()));
    }
    // Puts the former objects back before deleting, since GDI objects must not be deleted while
    // selected. The handles are cleared, so a second call does nothing.
    void Release() {
        if (pen_) {
            SelectObject(dc_, oldPen_);
            DeleteObject(pen_);
            pen_ = nullptr;
        }
        if (oldBrush_) {
            SelectObject(dc_, oldBrush_);
            oldBrush_ = nullptr;
        }
        if (brush_) {
            DeleteObject(brush_);
            brush_ = nullptr;
        }
    }
    // Copying a painter would release the same handles twice, which is why the drawing functions
    // take it by reference.
    ~TGlyphPainter() { Release(); }

  private:
    HDC dc_;
    bool enabled_;
    int s_ = 0, x0_ = 0, y0_ = 0;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr;
};

const COLORREF kGreen = RGB(30, 140, 60), kRed = RGB(200, 40, 40), kBlue = RGB(40, 90, 170),
               kWhite = RGB(255, 255, 255), kOutline = RGB(90, 100, 120), kDark = RGB(60, 70, 90);

void Document(TGlyphPainter& p, double l, double t, double w, double h, COLORREF paper) {
    // The corner is cut by 0.6 of this: a page 0.6 wide loses 0.18 in each direction. The polygon
    // leaves the corner out and the open line draws the folded edges.
    const double fold = w * 0.5;
    p.Use(kOutline, 0, &paper);
    p.Poly({{l, t}, {l + w - fold * 0.6, t}, {l + w, t + fold * 0.6}, {l + w, t + h}, {l, t + h}});
    p.Polyline({{l + w - fold * 0.6, t}, {l + w - fold * 0.6, t + fold * 0.6}, {l + w, t + fold * 0.6}});
}

void Plus(TGlyphPainter& p, double cx, double cy, double r, COLORREF c) {
    // The stroke grows with the arm length, so a larger plus keeps its proportions.
    p.Use(c, r * 0.35, nullptr);
    p.Line(cx - r, cy, cx + r, cy);
    p.Line(cx, cy - r, cx, cy + r);
}

void Cross(TGlyphPainter& p, double cx, double cy, double r, COLORREF c) {
    p.Use(c, r * 0.4, nullptr);
    p.Line(cx - r, cy - r, cx + r, cy + r);
    p.Line(cx - r, cy + r, cx + r, cy - r);
}

void Check(TGlyphPainter& p, double l, double t, double w, double h, COLORREF c) {
    p.Use(c, w * 0.2, nullptr);
    p.Polyline({{l, t + h / 2}, {l + w * 0.38, t + h}, {l + w, t}});
}

// The page is drawn first and the mark over it. For a copy, the rear sheet comes first and the
// filled front one hides the overlap.
void DrawDocuments(TGlyphPainter& p, const std::string& name) {
    if (name == "new") {
        Document(p, 0.18, 0.08, 0.6, 0.84, kWhite);
        Plus(p, 0.72, 0.72, 0.2, kGreen);
    } else if (name == "edit") {
        Document(p, 0.18, 0.08, 0.6, 0.84, kWhite);
        p.Use(RGB(200, 140, 30), 0.16, nullptr);
        p.Line(0.42, 0.78, 0.9, 0.3);
    } else if (name == "delete") {
        Document(p, 0.18, 0.08, 0.6, 0.84, kWhite);
        Cross(p, 0.68, 0.68, 0.18, kRed);
    } else if (name == "copy") {
        Document(p, 0.08, 0.06, 0.52, 0.66, RGB(235, 240, 250));
        Document(p, 0.38, 0.28, 0.52, 0.66, kWhite);
    }
}

void DrawPeople(TGlyphPainter& p, const std::string& name) {
    const COLORREF blue = kBlue, green = kGreen, grey = RGB(150, 155, 165);
    if (name == "route") {
        p.Use(kDark, 0.1, nullptr);
        // The line goes before the circles, whose filling then covers its ends and its middle.
        p.Line(0.2, 0.78, 0.8, 0.22);
        p.Use(RGB(30, 50, 90), 0, &blue);
        p.Ellipse(0.2, 0.78, 0.14);
        p.Ellipse(0.5, 0.5, 0.14);
        p.Use(RGB(30, 50, 90), 0, &green);
        p.Ellipse(0.8, 0.22, 0.14);
    } else {  // replace
        p.Use(RGB(30, 50, 90), 0, &grey);
        p.Ellipse(0.2, 0.5, 0.15);
        p.Use(RGB(30, 50, 90), 0, &green);
        p.Ellipse(0.8, 0.5, 0.15);
        p.Use(kBlue, 0.09, nullptr);
        p.Polyline({{0.38, 0.5}, {0.6, 0.5}});
        p.Polyline({{0.5, 0.38}, {0.6, 0.5}, {0.5, 0.62}});
    }
}

void DrawObjects(TGlyphPainter& p, const std::string& name) {
    const COLORREF white = kWhite, yellow = RGB(240, 200, 60), grey = RGB(170, 175, 185),
                   wood = RGB(170, 110, 60), lens = RGB(200, 225, 250), blue = kBlue,
                   light = RGB(200, 205, 215);
    if (name == "find" || name == "search") {
        p.Use(kDark, 0.09, &lens);
        p.Ellipse(0.35, 0.35, 0.25);
        p.Use(RGB(120, 80, 40), 0.14, nullptr);
        p.Line(0.55, 0.55, 0.88, 0.88);
    } else if (name == "filter") {
        p.Use(kDark, 0, &yellow);
        p.Poly({{0.1, 0.15}, {0.9, 0.15}, {0.58, 0.52}, {0.58, 0.88}, {0.42, 0.78}, {0.42, 0.52}});
    } else if (name == "print") {
        p.Use(RGB(70, 70, 80), 0, &white);
        // The order makes the stacking: the body covers the lower edge of this sheet, and the last
        // sheet covers the lower part of the body.
        p.Rect(0.28, 0.08, 0.44, 0.35);
        p.Use(RGB(70, 70, 80), 0, &grey);
        p.Rect(0.08, 0.38, 0.84, 0.34);
        p.Use(RGB(70, 70, 80), 0, &white);
        p.Rect(0.28, 0.6, 0.44, 0.32);
    } else if (name == "exit") {
        p.Use(RGB(110, 70, 40), 0, &wood);
        p.Rect(0.12, 0.08, 0.45, 0.84);
        p.Use(kRed, 0.14, nullptr);
        p.Line(0.45, 0.5, 0.92, 0.5);
        p.Polyline({{0.75, 0.33}, {0.92, 0.5}, {0.75, 0.67}});
    } else if (name == "save") {
        p.Use(RGB(30, 50, 90), 0, &blue);
        p.Rect(0.1, 0.1, 0.8, 0.8);
        p.Use(RGB(30, 50, 90), 0, &white);
        p.Rect(0.25, 0.12, 0.5, 0.3);
        p.Use(RGB(30, 50, 90), 0, &light);
        p.Rect(0.25, 0.58, 0.5, 0.3);
    }
}

void DrawMarks(TGlyphPainter& p, const std::string& name) {
    const COLORREF white = kWhite;
    if (name == "remove") {
        p.Use(kRed, 0.18, nullptr);
        p.Line(0.2, 0.5, 0.8, 0.5);
    } else if (name == "cancel") {
        Cross(p, 0.5, 0.5, 0.28, kRed);
    } else if (name == "apply" || name == "ok") {
        Check(p, 0.15, 0.2, 0.7, 0.6, kGreen);
    } else if (name == "activate") {
        p.Use(kGreen, 0.13, nullptr);
        // An open curve from nine points, with its gap at the top where the upright line passes
        // through.
        p.Polyline({{0.3, 0.28}, {0.17, 0.45}, {0.17, 0.62}, {0.3, 0.8}, {0.5, 0.87}, {0.7, 0.8},
                    {0.83, 0.62}, {0.83, 0.45}, {0.7, 0.28}});
        p.Line(0.5, 0.08, 0.5, 0.5);
    } else if (name == "add") {
        Plus(p, 0.5, 0.5, 0.32, kGreen);
    } else if (name == "unlink") {
        p.Use(RGB(90, 90, 100), 0.12, nullptr);
        p.Rect(0.06, 0.36, 0.38, 0.28);
        p.Rect(0.56, 0.36, 0.38, 0.28);
        Cross(p, 0.5, 0.5, 0.1, kRed);
    } else if (name == "check-all" || name == "uncheck-all" || name == "invert") {
        for (int i = 0; i < 2; ++i) {
            const double o = 0.1 + i * 0.3;
            // Selected anew in each round, because Check replaces the pen and drops the brush. The
            // white filling lets the second box cover the corner of the first.
            p.Use(RGB(70, 80, 100), 0, &white);
            p.Rect(o, o, 0.5, 0.5);
            // For "invert" just the rear box gets a tick, so the two boxes show opposite states.
            const bool ticked = name == "check-all" || (name == "invert" && i == 0);
            if (ticked) Check(p, o + 0.08, o + 0.1, 0.34, 0.3, kGreen);
        }
    }
}

}  // namespace

// A new icon name has to be added both here and in its group function: known only there it gets
// the dot drawn below, known only here it draws nothing. Rectangles under 4 pixels in either
// direction are skipped.
void DrawStockGlyph(HDC dc, const std::string& name, const RECT& r, bool enabled) {
    if (r.right - r.left < 4 || r.bottom - r.top < 4) return;
    TGlyphPainter p(dc, r, enabled);
    if (name == "new" || name == "edit" || name == "delete" || name == "copy") {
        DrawDocuments(p, name);
    } else if (name == "route" || name == "replace") {
        DrawPeople(p, name);
    } else if (name == "find" || name == "search" || name == "filter" || name == "print" ||
               name == "exit" || name == "save") {
        DrawObjects(p, name);
    } else if (name == "remove" || name == "cancel" || name == "apply" || name == "ok" ||
               name == "activate" || name == "add" || name == "unlink" || name == "check-all" ||
               name == "uncheck-all" || name == "invert") {
        DrawMarks(p, name);
    } else {
        const COLORREF dot = RGB(120, 130, 150);
        p.Use(dot, 0, &dot);
        p.Ellipse(0.5, 0.5, 0.2);
    }
}

std::wstring WindowText(HWND window) {
    const int n = GetWindowTextLengthW(window);
    // One extra place for the terminator, which GetWindowTextW counts in the buffer size but not
    // in its result. The reported length can exceed the real one, so the text is cut afterwards to
    // what was copied.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

}  // namespace w32r
