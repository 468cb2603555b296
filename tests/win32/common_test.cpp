/*
 * Checks the Win32 helpers the renderer builds on: conversion between UTF-8 and UTF-16, colour and
 * DPI arithmetic, the font cache, and capturing a window to a PNG. The tests are independent of
 * each other. The capture test alone creates windows, with PaintRed as the child's window
 * procedure and kRed as the colour expected back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/win32/common.h"

namespace {

const ui::TColor kRed = static_cast<ui::TColor>(RGB(200, 0, 0));

TEST(Win32Common, TextRoundTripsAndReplacesBadBytesOneByOne) {
    // The last character lies outside the 16-bit range, so it becomes a surrogate pair in a
    // Windows wide string and has to be joined again on the way back.
    const std::string text = "Alçadas — Não ✓ 𝄞";
    EXPECT_EQ(w32r::Utf8(w32r::Wide(text)), text);
    EXPECT_EQ(w32r::Wide("\xC3\xA7"), L"\u00E7");
    // A stray continuation byte and a truncated sequence cost one character each, not the
    // rest of the word.
    EXPECT_EQ(w32r::Wide("a\x80" "b\xC3"), L"a\uFFFDb\uFFFD");
    EXPECT_EQ(w32r::Wide("\xED\xA0\x80x"), L"\uFFFDx");  // an encoded surrogate
    EXPECT_EQ(w32r::Utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Win32Common, ColoursAndScaling) {
    EXPECT_EQ(w32r::ToColorRef(ui::clRed, 0), RGB(255, 0, 0));
    // clNone and clDefault name no colour of their own, so the second argument is the result.
    EXPECT_EQ(w32r::ToColorRef(ui::clNone, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(w32r::ToColorRef(ui::clDefault, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(w32r::ToColorRef(ui::clBtnFace, 0), static_cast<COLORREF>(ui::ColorToRGB(ui::clBtnFace)));
    EXPECT_EQ(w32r::Scale(100, 96), 100);
    EXPECT_EQ(w32r::Scale(100, 144), 150);
    // 21 * 120 / 96 is 26.25, which gives 26.
    EXPECT_EQ(w32r::Scale(21, 120), 26);
}

// Each run sets the DPI Windows reports (scripts/wine-ui); the renderer must see it.
TEST(Win32Common, DpiIsTheOneOfTheRun) {
    const char* dpi = std::getenv("ALCADAS_WINE_DPI");
    if (dpi == nullptr) GTEST_SKIP() << "run through scripts/wine-ui";
    EXPECT_EQ(w32r::DpiOf(nullptr), std::atoi(dpi));
}

TEST(Win32Common, FontsAreCachedAndScaled) {
    ui::TFont f;
    HFONT a = w32r::FontOf(f, 96);
    // The same font at the same DPI must return the same handle, not an equal copy.
    EXPECT_EQ(w32r::FontOf(f, 96), a);
    HFONT big = w32r::FontOf(f, 144);
    ASSERT_NE(big, a);
    LOGFONTW la{}, lb{};
    GetObjectW(a, sizeof(la), &la);
    GetObjectW(big, sizeof(lb), &lb);
    // A negative height asks for character height without internal leading. Eight points give -11
    // at 96 DPI (10.67 rounded) and -16 at 144.
    EXPECT_EQ(la.lfHeight, -MulDiv(8, 96, 72));
    EXPECT_EQ(lb.lfHeight, -MulDiv(8, 144, 72));
    f.Style = ui::fsBold;
    LOGFONTW lbold{};
    // Only the style has changed since the first call, so a cache that ignored it would return the
    // regular font here.
    GetObjectW(w32r::FontOf(f, 96), sizeof(lbold), &lbold);
    EXPECT_EQ(lbold.lfWeight, FW_BOLD);
}

LRESULT CALLBACK PaintRed(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PRINTCLIENT || msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // WM_PRINTCLIENT brings its device context in wParam; WM_PAINT has to use BeginPaint and
        // EndPaint, or the window stays invalid and is asked to paint again.
        HDC dc = msg == WM_PAINT ? BeginPaint(w, &ps) : reinterpret_cast<HDC>(wp);
        RECT r;
        GetClientRect(w, &r);
        HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        RECT g{2, 2, 10, 10};
        w32r::DrawStockGlyph(dc, "apply", g, true);
        if (msg == WM_PAINT) EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// A window with a child painted red: the picture shows the child where it is, over its
// parent, and a PNG of it can be written.
TEST(Win32Common, PictureShowsChildrenWhereTheyAre) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintRed;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"W32rTestRed";
    RegisterClassW(&wc);
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HWND child = CreateWindowExW(0, L"W32rTestRed", L"", WS_CHILD | WS_VISIBLE, 30, 20, 40, 30, top,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    const w32r::TPicture p = w32r::CaptureWindow(top);
    ASSERT_EQ(p.Width, 120);
    ASSERT_EQ(p.Height, 80);
    // The child covers x 30 to 69 and y 20 to 49. This point is inside it and clear of the glyph,
    // which ends at (40, 30) in the parent; the next two lie outside.
    EXPECT_EQ(p.At(50, 45), kRed);
    EXPECT_NE(p.At(10, 10), kRed);
    EXPECT_NE(p.At(75, 45), kRed);
    EXPECT_EQ(p.At(-1, 0), ui::clNone);
    const std::wstring path = w32r::Wide(std::string(BUILD_DIR) + "/win32_common_picture.png");
    ASSERT_TRUE(w32r::SavePng(p, path));
    std::ifstream in(w32r::Utf8(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    // 120 * 80 * 3 is 28800 bytes of raw pixels. The file must be larger, so this holds only while
    // the pixels are written uncompressed.
    EXPECT_GT(bytes.size(), 120u * 80u * 3u);
    // Destroying the parent destroys the child with it.
    DestroyWindow(top);
    _wremove(path.c_str());
}

}  // namespace
