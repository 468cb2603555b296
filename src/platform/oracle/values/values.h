// Oracle's values and errors, as every stage of the engine reads and writes them: the
// ORA-NNNNN error, the text form of numbers (TO_CHAR without a format), the stored form of
// a DATE, case mapping, and the longest text an expression yields. The bottom of the
// engine's stages (values <- syntax <- translation <- execution <- backends <- engine).
#pragma once

#include <unicode/uchar.h>
#include <unicode/umachine.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/variant.h"

namespace oracle {

// The longest text a SQL expression yields, in bytes (VARCHAR2 in SQL).
constexpr size_t kMaxText = 4000;

// Raises "ORA-NNNNN: text" as sys::EDatabaseError.
[[noreturn]] void OraError(int code, const std::string& text);

// Oracle's text form of a number (TO_CHAR without format): "12", ".5", "-1.25".
std::string OraNumberText(double v);
std::string OraNumberText(int64_t v);
// Converts a date-time day count to the stored text form and back.
std::string DateToStored(sys::TDateTime t);
bool StoredToDate(const std::string& s, sys::TDateTime& out);
bool StoredToDate(const char* text, size_t size, sys::TDateTime& out);
// Upper/lower case by simple, per-character case mapping.
std::string OraUpper(const std::string& s);
std::string OraLower(const std::string& s);

namespace values {

// Text built by an expression may not outgrow kMaxText (checked as it grows, so a long
// result is refused before it takes memory): ORA-01489.
void CheckTextSize(size_t bytes);
// Upper or lower case by ICU's simple per-character mapping; an invalid UTF-8 sequence
// becomes U+FFFD. ASCII characters are mapped without ICU (the same result, and most
// text is ASCII).
// Inline: it runs for every row of a search (UPPER in LIKE conditions).
inline std::string MapCase(const char* text, size_t size, bool upper) {
    std::string out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const auto n = static_cast<int32_t>(size);
    for (int32_t i = 0; i < n;) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            char c = static_cast<char>(b);
            if (upper && b >= 'a' && b <= 'z') c = static_cast<char>(b - 'a' + 'A');
            if (!upper && b >= 'A' && b <= 'Z') c = static_cast<char>(b - 'A' + 'a');
            out += c;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(p, i, n, c);
        c = c < 0 ? 0xFFFD : (upper ? u_toupper(c) : u_tolower(c));
        uint8_t buf[4];
        int32_t k = 0;
        UBool err = false;
        U8_APPEND(buf, k, 4, c, err);
        if (!err) out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(k));
    }
    return out;
}
// UTF-8 code points of a text (an invalid sequence is U+FFFD), and back: code points
// [from, to) as UTF-8.
std::vector<UChar32> CodePoints(const std::string& s);
std::string FromCodePoints(const std::vector<UChar32>& cps, size_t from = 0, size_t to = SIZE_MAX);

}  // namespace values
}  // namespace oracle
