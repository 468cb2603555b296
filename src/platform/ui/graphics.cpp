/*
 * Resolves system colours, converts between RGB and hue, luminance and saturation in integer
 * arithmetic, and measures the contrast of text against a background. ReadableOn ties these
 * together: it splits the text colour, steps its luminance, converts each shade back and measures
 * it until one reaches the wanted ratio. No state is kept between calls, and functions taking a
 * TColor resolve system colours themselves.
 */
#include "platform/ui/graphics.h"

#include <algorithm>
#include <cmath>

namespace ui {

TColor ColorToRGB(TColor c) {
    // A system colour has all eight top bits set and its index in the low byte, so clBtnFace gives
    // 15. Plain colours, clNone and clDefault come back unchanged.
    if ((c & clSystemColor) != clSystemColor || c == clNone || c == clDefault) return c;
    switch (c & 0xFF) {
        case 5:
            return clWhite;  // window
        case 8:
            return clBlack;  // window text
        case 13:
            return RGB(0, 120, 215);  // highlight
        case 14:
            return clWhite;  // highlight text
        case 15:
            return RGB(240, 240, 240);  // button face
        case 16:
            return RGB(160, 160, 160);  // button shadow
        case 17:
            return RGB(109, 109, 109);  // grey text
        case 18:
            return clBlack;  // button text
        case 20:
            return clWhite;  // button highlight
        case 24:
            return RGB(255, 255, 225);  // tooltip background
        default:
            return RGB(240, 240, 240);
    }
}

namespace {
constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;
constexpr int UNDEFINED_HUE = HLSMAX * 2 / 3;

// Reads one channel off a trapezoid over the hue circle: it rises from n1 to n2 over 0..40, stays
// there to 120, falls back by 160 and then rests at n1. The fall is mirrored onto the rise, so hue
// 140 becomes 20, halfway. One wrap is enough because callers shift a 0..240 hue by at most 80.
int HueToRGB(int n1, int n2, int hue) {
    if (hue > HLSMAX)
        hue -= HLSMAX;
    else if (hue < 0)
        hue += HLSMAX;
    if (hue > (HLSMAX * 2) / 3) return n1;
    if (hue > HLSMAX / 2)
        hue = (HLSMAX * 2) / 3 - hue;
    else if (hue > HLSMAX / 6)
        return n2;
    return ((hue * (n2 - n1) + HLSMAX / 12) / (HLSMAX / 6)) + n1;
}
}  // namespace

void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation) {
    rgb = ColorToRGB(rgb);
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
    luminance = (((cMax + cMin) * HLSMAX) + RGBMAX) / (2 * RGBMAX);
    // Greys leave here because diff would be a zero divisor below; ColorHLSToRGB ignores the
    // placeholder hue when saturation is 0.
    if (cMax == cMin) {
        saturation = 0;
        hue = UNDEFINED_HUE;
        return;
    }
    const int sum = cMax + cMin, diff = cMax - cMin;
    if (luminance <= HLSMAX / 2)
        saturation = ((diff * HLSMAX) + sum / 2) / sum;
    else
        saturation = ((diff * HLSMAX) + (2 * RGBMAX - sum) / 2) / (2 * RGBMAX - sum);
    const int rDelta = (((cMax - r) * (HLSMAX / 6)) + diff / 2) / diff;
    const int gDelta = (((cMax - g) * (HLSMAX / 6)) + diff / 2) / diff;
    const int bDelta = (((cMax - b) * (HLSMAX / 6)) + diff / 2) / diff;
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = (HLSMAX / 3) + rDelta - bDelta;
    else
        hue = ((2 * HLSMAX) / 3) + gDelta - rDelta;
    // Reds leaning to blue come out negative: RGB(255, 0, 128) gives 20 - 40 = -20, which wraps to
    // 220.
    if (hue < 0) hue += HLSMAX;
    if (hue > HLSMAX) hue -= HLSMAX;
}

TColor ColorHLSToRGB(int hue, int luminance, int saturation) {
    if (saturation == 0) {
        const int v = (luminance * RGBMAX) / HLSMAX;
        return RGB(v, v, v);
    }
    int magic2;
    if (luminance <= HLSMAX / 2)
        magic2 = (luminance * (HLSMAX + saturation) + HLSMAX / 2) / HLSMAX;
    else
        magic2 = luminance + saturation - ((luminance * saturation) + HLSMAX / 2) / HLSMAX;
    // The lowest and highest channel levels lie evenly around the luminance: pure red (hue 0,
    // luminance 120, saturation 240) gives 0 and 240.
    const int magic1 = 2 * luminance - magic2;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    const int r = (HueToRGB(magic1, magic2, hue + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    const int g = (HueToRGB(magic1, magic2, hue) * RGBMAX + HLSMAX / 2) / HLSMAX;
    const int b = (HueToRGB(magic1, magic2, hue - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    return RGB(clamp(r), clamp(g), clamp(b));
}

namespace {
double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double RelativeLuminance(TColor c) {
    c = ColorToRGB(c);
    return 0.2126 * Linear(GetRValue(c)) + 0.7152 * Linear(GetGValue(c)) +
           0.0722 * Linear(GetBValue(c));
}
}  // namespace

double ContrastRatio(TColor a, TColor b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 terms keep black from dividing by zero; black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableOn(TColor text, TColor background, double minRatio) {
    text = ColorToRGB(text);
    if (ContrastRatio(text, background) >= minRatio) return text;
    // Away from the background's side: above a luminance of about 0.18 black contrasts more
    // than white, so the text darkens.
    const bool darken = RelativeLuminance(background) > 0.18;
    int hue, lum, sat;
    ColorRGBToHLS(text, hue, lum, sat);
    for (int l = lum; l >= 0 && l <= HLSMAX; l += darken ? -1 : 1) {
        const TColor shade = ColorHLSToRGB(hue, l, sat);
        if (ContrastRatio(shade, background) >= minRatio) return shade;
    }
    // The loop's last shade is black or white itself, so this is reached only when even that
    // misses minRatio; the result may then miss it too.
    return ContrastRatio(clBlack, background) >= ContrastRatio(clWhite, background) ? clBlack
                                                                                    : clWhite;
}

}  // namespace ui
