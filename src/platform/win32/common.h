// What the Win32 renderer's parts share: text conversion between the model's UTF-8 and the
// wide Win32 calls, colours, DPI scaling, fonts, the stock glyphs drawn with GDI, and
// pictures of a window's client area (for picture tests and the headless run).
//
// The component model's headers come before <windows.h>: Windows defines macros (RGB,
// MessageBox, MB_*, VK_*, IDOK) that would rewrite the model's own names. After this header
// the Win32 names are the macros; `MessageBox` is undefined so that the model's and the
// renderer's MessageBox members keep their names (call MessageBoxW for the system's).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "platform/ui/graphics.h"

#include <windows.h>
#undef MessageBox

namespace w32r {

// A person's action: runs it as a user action of the model (errors to the default error
// display), then lets the innermost modal form end its loop.
using ActFn = std::function<void(const std::function<void()>&)>;

// UTF-8 to UTF-16 and back; invalid input bytes become U+FFFD one at a time.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view text);
// The text of a window.
std::wstring WindowText(HWND window);

// A model colour as a GDI colour; clNone and clDefault give `fallback`, system colours the
// model's classic palette (the same colours the Qt renderer shows).
COLORREF ToColorRef(ui::TColor c, COLORREF fallback);

// The DPI of the monitor a window is on (96 at 100%); the system DPI where Windows cannot
// tell per window.
int DpiOf(HWND window);
// Model pixels (designed at 96 DPI) in device pixels at `dpi`.
int Scale(int px, int dpi);

// The GDI font of a model font at `dpi`; cached, the cache owns it (valid until the
// process ends). The classic dialog font "MS Sans Serif" is drawn as Tahoma, which scales.
HFONT FontOf(const ui::TFont& font, int dpi);

// Draws a stock glyph ("new", "edit", "delete", ... as ui::TGlyph names them) into `r`;
// a disabled glyph is grey and faint. Unknown names draw a neutral dot.
void DrawStockGlyph(HDC dc, const std::string& name, const RECT& r, bool enabled);

// A picture in memory: 0x00RRGGBB pixels, row by row from the top.
struct TPicture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    bool Empty() const { return Pixels.empty(); }
    // The colour at (x, y) as a model colour (0x00BBGGRR); clNone outside the picture.
    ui::TColor At(int x, int y) const;
};

// Paints a window's client area with all its visible children into a picture, as the
// window shows it (also when no display shows it: each window paints into memory).
TPicture CaptureWindow(HWND window);
// Writes a picture as a PNG file.
bool SavePng(const TPicture& picture, const std::wstring& path);
// Saves a bitmap of a window's client area as PNG (for picture tests and the headless run).
bool SaveWindowPicture(HWND window, const std::wstring& path);

}  // namespace w32r
