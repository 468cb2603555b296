// Colours, fonts and glyphs of the component model.
//
// `TColor` keeps the platform's layout: 0x00BBGGRR for plain colours, and system colours
// (button face, window text, ...) as negative values that `ColorToRGB` resolves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ui {

using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) {
    return c & 0xFF;
}
constexpr int GetGValue(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c) {
    return (c >> 16) & 0xFF;
}

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
// "No colour set": a style or cell that keeps the default.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours (resolved by ColorToRGB).
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clInfoBk = clSystemColor | 24;

// The plain RGB value of a colour; system colours resolve to the classic desktop palette.
TColor ColorToRGB(TColor c);

// Conversion between RGB and hue, lightness and saturation, each on the scale 0..240 (the
// desktop's colour dialog scale); RGB components run 0..255. Integer arithmetic with the
// desktop's rounding, so that a round trip reproduces its results exactly.
void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation);
TColor ColorHLSToRGB(int hue, int luminance, int saturation);

// The contrast ratio of two colours (1 to 21) from their relative luminance in sRGB, as
// accessibility guidelines measure it; 4.5 is the least for normal text.
double ContrastRatio(TColor a, TColor b);
constexpr double kMinTextContrast = 4.5;
// `text` made readable on `background`: unchanged when it reaches `minRatio`, otherwise the
// same hue, darkened (on a light background) or lightened (on a dark one) only as far as
// needed; black or white when no shade of the hue reaches the ratio.
TColor ReadableOn(TColor text, TColor background, double minRatio = kMinTextContrast);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font description. `Size` is in points; `Height` as the platform writes it (negative:
// character height in pixels at 96 dpi) is converted on assignment.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;
    TColor Color = clWindowText;
    TFontStyles Style = 0;

    bool Bold() const { return (Style & fsBold) != 0; }
    void SetHeight(int height) { Size = height < 0 ? (-height * 72 + 48) / 96 : height; }
    bool operator==(const TFont&) const = default;
};

// A button glyph: a stock image named by what it shows ("new", "edit", "delete", "find",
// "filter", "print", "exit", "save", "copy", "apply", "activate", "add", "remove",
// "search", "unlink", "ok", "cancel", "check-all", "uncheck-all", "invert") drawn by the
// renderer, or an image file (PNG) given by path. Empty: no glyph.
struct TGlyph {
    std::string Stock;
    std::string File;
    bool Empty() const { return Stock.empty() && File.empty(); }
    bool operator==(const TGlyph&) const = default;
};

enum class TCursor { crDefault, crHourGlass, crArrow };

}  // namespace ui
