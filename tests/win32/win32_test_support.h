// What the Win32 renderer's tests share: pumping the thread's messages as a message loop
// does (the renderer's key handling sees them), a person's clicks and keys as the
// messages Windows would post, and looking at pictures: where a control is drawn, what
// colour its background and its ink have, and saving the picture for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/win32/renderer.h"

namespace w32test {

// Delivers every pending message of the thread, as a message loop would.
inline void Pump() {
    MSG m;
    for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

inline void Click(HWND w, int x = 4, int y = 4) {
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
}

// A key as the keyboard sends it to the focused window (Windows adds its character).
inline void Key(WPARAM vk) {
    PostMessageW(GetFocus(), WM_KEYDOWN, vk, 1);
    PostMessageW(GetFocus(), WM_KEYUP, vk, 0xC0000001);
    Pump();
}

inline void Type(const std::wstring& text) {
    for (wchar_t ch : text) PostMessageW(GetFocus(), WM_CHAR, ch, 1);
    Pump();
}

inline std::wstring TextOf(HWND w) {
    wchar_t buffer[512] = {};
    GetWindowTextW(w, buffer, 512);
    return buffer;
}

// The DPI of this run (scripts/wine-ui sets it; 96 when run by hand).
inline int RunDpi() {
    const char* dpi = std::getenv("ALCADAS_WINE_DPI");
    return dpi ? std::atoi(dpi) : 96;
}

// Where a control is drawn in its form's picture (client coordinates of the form).
inline RECT RectOf(w32r::TWin32Renderer& r, ui::TCustomForm& form, const ui::TControl* c) {
    RECT rc{};
    HWND w = r.WindowOf(c);
    if (w == nullptr) return rc;
    GetWindowRect(w, &rc);
    MapWindowPoints(HWND_DESKTOP, r.WindowOf(&form), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

inline int Luma(ui::TColor c) {
    return (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
}

// The most frequent colour in a rectangle of the picture: what is behind the text.
inline ui::TColor Background(const w32r::TPicture& p, const RECT& r) {
    std::map<ui::TColor, int> count;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++count[p.At(x, y)];
    ui::TColor best = ui::clNone;
    int most = 0;
    for (auto [c, n] : count)
        if (n > most && c != ui::clNone) best = c, most = n;
    return best;
}

// The colour that differs most from the background in a rectangle: the text's ink; clNone
// when nothing is written there.
inline ui::TColor Ink(const w32r::TPicture& p, const RECT& r) {
    const ui::TColor bg = Background(p, r);
    ui::TColor ink = ui::clNone;
    int best = 60;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const ui::TColor c = p.At(x, y);
            if (c == ui::clNone) continue;
            const int d = std::abs(GetRValue(c) - GetRValue(bg)) +
                          std::abs(GetGValue(c) - GetGValue(bg)) +
                          std::abs(GetBValue(c) - GetBValue(bg));
            if (d > best) best = d, ink = c;
        }
    return ink;
}

inline bool IsRed(ui::TColor c) {
    return c != ui::clNone && GetRValue(c) > 150 && GetGValue(c) < 120 && GetBValue(c) < 120;
}
inline bool IsDark(ui::TColor c) {
    return c != ui::clNone && Luma(c) < 90;
}

// Saves a picture as <build folder>/screenshots/<file>; a picture that cannot be saved
// fails the test.
inline void SavePicture(const w32r::TPicture& p, const std::string& file) {
    const std::string dir = std::string(BUILD_DIR) + "/screenshots";
    CreateDirectoryW(w32r::Wide(dir).c_str(), nullptr);
    EXPECT_TRUE(w32r::SavePng(p, w32r::Wide(dir + "/" + file))) << dir << "/" << file;
}

}  // namespace w32test
