/*
 * Turns doubles into text under a display format and reads typed numbers back. FormatFloat splits
 * the format into sections, picks one by the value's sign, and has Apply render it in two passes:
 * one counts the placeholders, the next copies the literals and drops the number in. Both
 * directions take their separators from the settings argument.
 */
#include "platform/ui/format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/base/variant.h"

namespace ui {

TFormatSettings FormatSettings;

namespace {
// The result has at least one element, even for an empty format. Quote marks stay in the sections
// because Apply needs them to tell literals from placeholders.
std::vector<std::string> Sections(const std::string& format) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : format) {
        if (c == '"' || c == '\'') quoted = !quoted;
        if (c == ';' && !quoted)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Renders the absolute value; a minus sign is the caller's job. With ",0.00" and 1234.5, two
// decimals give "1234.50", and the default separators make it "1.234,50".
std::string Apply(const std::string& section, double v, const TFormatSettings& fs) {
    // Analyse the digit placeholders.
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool grouping = false, seenPoint = false, quoted = false;
    for (char c : section) {
        if (c == '"' || c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '.')
            seenPoint = true;
        else if (c == ',' && !seenPoint)
            grouping = true;
        else if (c == '0')
            (seenPoint ? fracZeros : intZeros)++;
        else if (c == '#' && seenPoint)
            fracHashes++;
    }
    const int decimals = fracZeros + fracHashes;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
    std::string digits(buf);
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string fracPart = decimals > 0 ? digits.substr(digits.find('.') + 1) : "";
    // Only digits from '#' may vanish: "0.0#" turns 1.50 into "1,5" but keeps "1,0".
    while (static_cast<int>(fracPart.size()) > fracZeros && !fracPart.empty() &&
           fracPart.back() == '0')
        fracPart.pop_back();
    // Without a '0' before the point, "#.##" shows 0.5 as ",5".
    if (intPart == "0" && intZeros == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < intZeros) intPart.insert(intPart.begin(), '0');
    if (grouping && fs.ThousandSeparator) {
        std::string g;
        for (size_t i = 0; i < intPart.size(); ++i) {
            if (i > 0 && (intPart.size() - i) % 3 == 0) g += fs.ThousandSeparator;
            g += intPart[i];
        }
        intPart = g;
    }
    std::string number = intPart;
    if (!fracPart.empty()) number += fs.DecimalSeparator + fracPart;
    // Copy the literal text around the placeholders, putting the number in place of them.
    std::string out;
    bool placed = false;
    quoted = false;
    for (char c : section) {
        if (c == '"' || c == '\'') {
            quoted = !quoted;
            continue;
        }
        // The whole number replaces the first placeholder and later ones are dropped, so a literal
        // between placeholders ends up after the number.
        if (!quoted && (c == '0' || c == '#' || c == '.' || c == ',')) {
            if (!placed) {
                out += number;
                placed = true;
            }
            continue;
        }
        out += c;
    }
    if (!placed) out += number;
    return out;
}
}  // namespace

std::string FormatFloat(const std::string& format, double value, const TFormatSettings& fs) {
    if (format.empty()) {
        std::string s = sys::FloatToStr(value);
        for (char& c : s)
            if (c == '.') c = fs.DecimalSeparator;
        return s;
    }
    const auto sections = Sections(format);
    // An empty zero section falls through to the first section.
    if (value == 0 && sections.size() >= 3 && !sections[2].empty())
        return Apply(sections[2], 0, fs);
    if (value < 0) {
        if (sections.size() >= 2 && !sections[1].empty()) return Apply(sections[1], value, fs);
        // The minus goes before the section's literals: "R$ 0" shows -5 as "-R$ 5".
        const std::string s = Apply(sections[0], value, fs);
        // A value that rounds to zero shows without a sign.
        return s.find_first_of("123456789") == std::string::npos ? s : "-" + s;
    }
    return Apply(sections[0], value, fs);
}

bool TryTextToFloat(const std::string& text, double& out, const TFormatSettings& fs) {
    std::string cleaned;
    for (char c : text) {
        // When both separators are the same character it is kept, as dropping it would lose the
        // decimal point.
        if (c == fs.ThousandSeparator && fs.ThousandSeparator != fs.DecimalSeparator) continue;
        cleaned += c;
    }
    return sys::TryStrToFloat(cleaned, out, fs.DecimalSeparator);
}

}  // namespace ui
