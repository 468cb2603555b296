/*
 * Checks the value helpers of the UI layer against expected results: colour conversion and
 * contrast, caption accelerators, shortcut text and number formats. The tests build no form and
 * open no dataset; they call free functions and compare what comes back. Several conversions are
 * run in both directions, and where the way back loses precision the table holds the value that
 * really returns. Number cases expect a point between thousands and a comma before decimals.
 */
#include "platform/ui/graphics.h"

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/format.h"
#include "platform/ui/menus.h"

using namespace ui;

// Lightness change on the 0..240 scale, as the editor tints its yellow columns.
TColor Lighten(TColor c, int percent) {
    // The lightness read here is dropped: percent sets the new one outright, while hue and
    // saturation are kept. Integer division truncates, so 85 gives 216 and 90 gives 229.
    int h, l, s;
    ColorRGBToHLS(c, h, l, s);
    return ColorHLSToRGB(h, percent * 255 / 100, s);
}

TEST(Colour, HlsConversionMatchesTheDesktopScale) {
    struct Case {
        const char* id;
        TColor rgb;
        // Colours without saturation have no real hue, and the expected value for them is 160, the
        // same number that navy has as its true hue.
        int h, l, s;
        TColor back;  // what converting back gives (the scale loses some precision)
    } cases[] = {
        {"yellow-80", RGB(255, 255, 128), 40, 180, 240, RGB(255, 255, 128)},
        {"white", clWhite, 160, 240, 0, clWhite},
        {"black", clBlack, 160, 0, 0, clBlack},
        {"red", clRed, 0, 120, 240, clRed},
        {"navy", clNavy, 160, 60, 240, clNavy},
        {"grey-215", RGB(215, 215, 215), 160, 202, 0, RGB(214, 214, 214)},
        {"navy-bg", RGB(10, 36, 106), 149, 55, 199, RGB(10, 36, 107)},
    };
    for (const auto& c : cases) {
        int h, l, s;
        ColorRGBToHLS(c.rgb, h, l, s);
        EXPECT_EQ(h, c.h) << c.id;
        EXPECT_EQ(l, c.l) << c.id;
        EXPECT_EQ(s, c.s) << c.id;
        EXPECT_EQ(ColorHLSToRGB(h, l, s), c.back) << c.id << " round trip";
    }
}

TEST(Colour, LighteningTheHeaderYellowGivesTheRowTints) {
    EXPECT_EQ(Lighten(RGB(255, 255, 128), 85), RGB(255, 255, 0xCC));
    // A lightness of 229 leaves red and green at full and lifts blue from 128 to 232, which is
    // 0xE8.
    EXPECT_EQ(Lighten(RGB(255, 255, 128), 90), RGB(255, 255, 0xE8));
}

TEST(Colour, SystemColoursResolve) {
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clNavy), clNavy);
}

TEST(Colour, TextIsMadeReadableKeepingItsHue) {
    // Black on white is the largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(ContrastRatio(clBlack, clWhite), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(clRed, ColorToRGB(clHighlight)), 1.12, 0.01) << "unreadable";
    struct Case {
        const char* id;
        TColor text, background;
    } cases[] = {
        {"red-on-button-face", clRed, ColorToRGB(clBtnFace)},
        {"red-on-white", clRed, clWhite},
        {"navy-on-black", clNavy, clBlack},
        {"grey-on-grey", RGB(128, 128, 128), RGB(120, 120, 120)},
        {"red-on-highlight", clRed, ColorToRGB(clHighlight)},
    };
    for (const auto& c : cases) {
        const TColor shown = ReadableOn(c.text, c.background);
        EXPECT_GE(ContrastRatio(shown, c.background), kMinTextContrast) << c.id;
        int h0, l0, s0, h1, l1, s1;
        ColorRGBToHLS(c.text, h0, l0, s0);
        ColorRGBToHLS(shown, h1, l1, s1);
        // Holds because lightness alone may move; a changed hue would turn a red warning into
        // another colour.
        EXPECT_EQ(h1, h0) << c.id << ": the hue stays";
        // Only as far as needed: no darker (lighter) than the ratio asks for.
        EXPECT_LT(ContrastRatio(shown, c.background), kMinTextContrast + 0.5) << c.id;
    }
    EXPECT_EQ(ReadableOn(clNavy, clWhite), clNavy) << "readable text is left alone";
}

TEST(Captions, AcceleratorsAndPlainText) {
    EXPECT_EQ(AccelChar("&Novo"), U'n');
    EXPECT_EQ(AccelChar("Ap&licar"), U'l');
    EXPECT_EQ(AccelChar("Mi&núsculas"), U'n');
    EXPECT_EQ(AccelChar("&Idêntico"), U'i');
    // A doubled ampersand is a literal one, so it marks no accelerator and StripAccel shrinks it
    // to a single character.
    EXPECT_EQ(AccelChar("A && B"), 0u);
    EXPECT_EQ(AccelChar("Sem"), 0u);
    EXPECT_EQ(StripAccel("Desativa&r"), "Desativar");
    EXPECT_EQ(StripAccel("A && B"), "A & B");
}

TEST(Shortcuts, TextRoundTrips) {
    struct Case {
        const char* text;
        TShortCut sc;
    } cases[] = {
        {"Ins", VK_INSERT},
        {"Alt+Enter", scAlt | VK_RETURN},
        {"Ctrl+Del", scCtrl | VK_DELETE},
        {"F9", VK_F9},
        {"Ctrl+P", scCtrl | 'P'},
        {"Ctrl+F4", scCtrl | VK_F4},
        {"Ctrl+S", scCtrl | 'S'},
        {"Esc", VK_ESCAPE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
    }
    // Long key names are accepted when reading, though the text written for VK_INSERT is "Ins".
    EXPECT_EQ(TextToShortCut("Ctrl+Insert"), scCtrl | VK_INSERT);
    EXPECT_EQ(TextToShortCut("Ctrl+Enter"), scCtrl | VK_RETURN);
    // Text that names no known key gives scNone instead of throwing.
    EXPECT_EQ(TextToShortCut("nonsense"), scNone);
    EXPECT_EQ(TextToShortCut("F13"), scNone);
}

TEST(Numbers, DisplayFormats) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {",0.00;-,0.00", 1234.5, "1.234,50"},
        {",0.00;-,0.00", -1234567.891, "-1.234.567,89"},
        {",0.00;-,0.00", 0, "0,00"},
        {",0.00;-,0.00", 0.01, "0,01"},
        {"0", 7.6, "8"},
        {"#,##0.##", 1000.5, "1.000,5"},
        {"R$ ,0.00", 10, "R$ 10,00"},
        {"", 2.5, "2,5"},
    };
    // The part after the semicolon formats negatives, while zero uses the first part. An optional
    // # digit vanishes when it is not needed, so 1000.5 ends in ",5".
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format;
    double d = 0;
    EXPECT_TRUE(TryTextToFloat("1.234,56", d));
    EXPECT_DOUBLE_EQ(d, 1234.56);
    EXPECT_FALSE(TryTextToFloat("12a", d));
}
