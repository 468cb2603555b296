// Oracle's values and errors (values.h): the error, the text forms of numbers and dates,
// case mapping and code points.
#include "platform/oracle/values/values.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdio>

#include "platform/base/exceptions.h"
#include "platform/oracle/values/formats.h"

namespace oracle {

// Turns numbers, dates and UTF-8 text into the forms the engine exchanges, and raises its errors.
// OraError is the exit for failures reported as exceptions: it pads the code to five digits, so
// 1861 begins the message with ORA-01861, and throws with the code attached. StoredToDate reports
// unreadable text by returning false instead. Formatting by mask is passed on to the values
// namespace, for dates after the stored text has been parsed.
void OraError(int code, const std::string& text) {
    char buf[16];
    snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    throw sys::EDatabaseError(code, buf + text);
}

// ---------------------------------------------------------------------------------------
// Text forms

std::string OraNumberText(int64_t v) {
    return std::to_string(v);
}

std::string OraNumberText(double v) {
    if (std::isnan(v) || std::isinf(v)) return v > 0 ? "~" : "-~";
    // Whole values below 1e15 fit int64_t and print exactly; negative zero comes out as 0.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    char buf[64];
    snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    // %g turns to an exponent below 0.0001 and from 1e15 on. 0.00001 is rewritten as
    // 0.000010000000000, loses its trailing zeros and ends as .00001.
    if (s.find('e') != std::string::npos || s.find('E') != std::string::npos) {
        // Oracle writes ordinary magnitudes without exponent.
        snprintf(buf, sizeof buf, "%.15f", v);
        s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // Oracle leaves out the zero before the decimal point: .5, -.25
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

// A microsecond is added before rounding down, so a time held as 43200.9999999 seconds gives
// second 43201 and not the one before.
std::string DateToStored(sys::TDateTime t) {
    // Oracle's DATE holds whole seconds: the fraction of a second is dropped.
    double secs = std::floor(t * 86400.0 + 1e-6);
    sys::CivilDateTime c = sys::DecodeDateTime(secs / 86400.0);
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
             c.minute, c.second);
    return buf;
}

namespace values {

void CheckTextSize(size_t bytes) {
    if (bytes > kMaxText) OraError(1489, "result of string concatenation is too long");
}



std::vector<UChar32> CodePoints(const std::string& s) {
    std::vector<UChar32> out;
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    while (i < n) {
        UChar32 c;
        // U8_NEXT moves i past the sequence itself and yields a negative value for an invalid one.
        U8_NEXT(p, i, n, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}


std::string FromCodePoints(const std::vector<UChar32>& cps, size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < cps.size() && k < to; ++k) {
        uint8_t buf[4];
        int32_t i = 0;
        UBool err = false;
        U8_APPEND(buf, i, 4, cps[k], err);
        if (!err) out.append(reinterpret_cast<char*>(buf), i);
    }
    return out;
}

}  // namespace values

using values::Civil;

bool StoredToDate(const char* p, size_t n, sys::TDateTime& out) {
    Civil c;
    // The parser checks layout only and lets month 13 through, so ValidCivil must follow. On
    // failure out is left unchanged.
    if (!values::ParseStoredChars(p, n, c) || !values::ValidCivil(c)) return false;
    // The time is added as a fraction of a day: 1900-01-01 12:00 gives 2.5.
    out = static_cast<double>(values::DayNumber(c.y, c.mo, c.d)) + (c.h * 3600 + c.mi * 60 + c.s) / 86400.0;
    return true;
}

bool StoredToDate(const std::string& s, sys::TDateTime& out) {
    return StoredToDate(s.data(), s.size(), out);
}

std::string OraUpper(const std::string& s) {
    return values::MapCase(s.data(), s.size(), true);
}

std::string OraLower(const std::string& s) {
    return values::MapCase(s.data(), s.size(), false);
}

std::string FormatDateText(const std::string& stored, const std::string& fmt) {
    Civil c;
    if (!values::ParseStored(stored, c)) OraError(1861, "literal does not match format string");
    return values::FormatDate(c, fmt);
}

std::string FormatNumberText(double v, const std::string& fmt) {
    return values::FormatNumber(v, fmt);
}

}  // namespace oracle
