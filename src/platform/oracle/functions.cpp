// SQLite functions that carry Oracle semantics: text and number conversion, dates,
// case mapping, LIKE, sequences, routine calls and the checks of written values.
//
// Dates are stored as text "YYYY-MM-DD HH:MM:SS" (whole seconds, as Oracle's DATE), so
// they compare and sort correctly in SQLite and read back exactly.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/base/system.h"
#include "platform/oracle/engine_internal.h"

namespace oracle {

// Gives SQLite scalar and aggregate functions that follow Oracle's rules, such as an empty string
// being NULL and failures carrying ORA numbers. RegisterFunctions binds them to a connection with
// the session as user data, which SessionOf reads back for the date format, sequences and routine
// calls. A typical call runs inside Guard, reads arguments through TextOf, NumberOf or DateOf,
// computes on doubles, code points or a Civil, and answers through ResultText or ResultNumber.
// Errors thrown by OraError are kept in the session by Guard and passed to SQLite as a message.
void OraError(int code, const std::string& text) {
    char buf[16];
    // The number is padded to five digits, so code 932 gives the prefix "ORA-00932: ".
    snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    throw sys::EDatabaseError(code, buf + text);
}

// ---------------------------------------------------------------------------------------
// Text forms

std::string OraNumberText(int64_t v) {
    return std::to_string(v);
}

std::string OraNumberText(double v) {
    // Infinity prints as a tilde. The test v > 0 is false for NaN, so NaN takes the same text as
    // minus infinity.
    if (std::isnan(v) || std::isinf(v)) return v > 0 ? "~" : "-~";
    // Whole values below 1e15 go through an integer, which prints them without a decimal point or
    // exponent: 1200.0 becomes 1200.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    char buf[64];
    // Fifteen significant digits hide binary residue: 0.1 + 0.2 prints as 0.3 here and not as
    // 0.30000000000000004. The format drops trailing zeros by itself.
    snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    if (s.find('e') != std::string::npos || s.find('E') != std::string::npos) {
        // Oracle writes ordinary magnitudes without exponent.
        snprintf(buf, sizeof buf, "%.15f", v);
        // Fixed notation pads with zeros, so they are stripped here and then a bare point. For
        // 0.00001234 the first format gives 1.234e-05, the second 0.000012340000000, the stripping
        // leaves 0.00001234, and the last step of the function makes it .00001234.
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

// Works in whole seconds before the date is split into fields, so the fraction is cut once and for
// all. The 1e-6 added first lifts a time that binary rounding left just under a full second;
// without it 10:00:00 could be stored as 09:59:59.
std::string DateToStored(sys::TDateTime t) {
    // Oracle's DATE holds whole seconds: the fraction of a second is dropped.
    double secs = std::floor(t * 86400.0 + 1e-6);
    sys::CivilDateTime c = sys::DecodeDateTime(secs / 86400.0);
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
             c.minute, c.second);
    return buf;
}

bool StoredToDate(const std::string& s, sys::TDateTime& out);

namespace {

// Text built by an expression may not outgrow kMaxText (checked as it grows, so a long
// result is refused before it takes memory).
void CheckTextSize(size_t bytes) {
    // Callers pass the size reached so far or about to be reached. A text of exactly kMaxText
    // bytes still passes.
    if (bytes > kMaxText) OraError(1489, "result of string concatenation is too long");
}

// A calendar date and time in separate fields, the working form between stored text and the date
// arithmetic. The defaults are the first of January of year 1 at midnight, so a parser that fills
// in just the date leaves a valid time.
struct Civil {
    int y = 1, mo = 1, d = 1, h = 0, mi = 0, s = 0;
};

// Reads "YYYY-MM-DD[ HH:MM[:SS]]" (the stored form); hand-written because it runs for
// every date of every row.
bool ParseStoredChars(const char* p, size_t n, Civil& c) {
    // Reads exactly len digits at a fixed place, with no sign or blank allowed, and writes the
    // target when all of them are digits.
    auto num = [&](size_t at, size_t len, int& out) {
        if (at + len > n) return false;
        int v = 0;
        for (size_t k = at; k < at + len; ++k) {
            if (p[k] < '0' || p[k] > '9') return false;
            v = v * 10 + (p[k] - '0');
        }
        out = v;
        return true;
    };
    // Cleared first because the caller's value may hold an earlier date; fields absent from the
    // text must read as midnight.
    c = Civil();
    // The length test comes first, so the reads at positions 4 and 7 stay inside the text.
    if (n < 10 || p[4] != '-' || p[7] != '-') return false;
    if (!num(0, 4, c.y) || !num(5, 2, c.mo) || !num(8, 2, c.d)) return false;
    if (n == 10) return true;
    if (n < 16 || p[10] != ' ' || p[13] != ':' || !num(11, 2, c.h) || !num(14, 2, c.mi))
        return false;
    if (n == 16) return true;
    return n == 19 && p[16] == ':' && num(17, 2, c.s);
}

bool ParseStored(const std::string& s, Civil& c) {
    return ParseStoredChars(s.data(), s.size(), c);
}

std::string ToStored(const Civil& c) {
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.y, c.mo, c.d, c.h, c.mi, c.s);
    return buf;
}

// The month must be 1 to 12, as it indexes the table directly. Century years are leap years when
// divisible by 400: February has 29 days in 2000 and 28 in 1900.
int DaysInMonth(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : d[m - 1];
}

// The month is tested before the day, because DaysInMonth may be called with a month from 1 to 12
// and the && chain stops at the first false part.
bool ValidCivil(const Civil& c) {
    return c.y >= 1 && c.y <= 9999 && c.mo >= 1 && c.mo <= 12 && c.d >= 1 &&
           c.d <= DaysInMonth(c.y, c.mo) && c.h >= 0 && c.h < 24 && c.mi >= 0 && c.mi < 60 &&
           c.s >= 0 && c.s < 60;
}

// Days since 1899-12-30 of a civil date (proleptic Gregorian).
int64_t DayNumber(int y, int m, int d) {
    // January and February belong to the preceding March-based year.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // From March on, month lengths repeat in groups of five that total 153 days, so this integer
    // formula gives the days before a month without a table: April, one month after March, gives
    // (153 + 2) / 5 = 31.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;  // 25569: 1970-01-01 as a day count
}

// Inverse of ToSeconds: turns seconds since 1899-12-30 00:00:00 back into calendar fields, undoing
// the steps of DayNumber in reverse order.
Civil FromSeconds(int64_t secs) {
    // Rounds down for negative values as well, since plain division rounds towards zero. For -1
    // second this gives day -1 and a remainder of 86399, which is 23:59:59 on 1899-12-29; the
    // remainder thus stays between 0 and 86399.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - days * 86400;
    int64_t z = days - 25569 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections take out the leap days counted so far, so that the last day of a leap year
    // does not spill into the next year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp + (mp < 10 ? 3 : -9);
    Civil c;
    // Months 1 and 2 were counted with the preceding March-based year, so the calendar year is one
    // higher.
    c.y = static_cast<int>(y + (m <= 2));
    c.mo = static_cast<int>(m);
    c.d = static_cast<int>(d);
    c.h = static_cast<int>(rem / 3600);
    c.mi = static_cast<int>(rem / 60 % 60);
    c.s = static_cast<int>(rem % 60);
    return c;
}

// The exact integer form used for date arithmetic. Adding and subtracting here avoids the rounding
// that fractions of a day would bring.
int64_t ToSeconds(const Civil& c) {
    return DayNumber(c.y, c.mo, c.d) * 86400 + c.h * 3600 + c.mi * 60 + c.s;
}

// Indexed by month minus one. The three-letter forms are cut from the first letters of these
// names, both when writing and when reading.
const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Sunday is index 0, which the weekday calculations rely on; the D format element is this index
// plus one.
const char* kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                       "THURSDAY", "FRIDAY", "SATURDAY"};

// Changes bytes one for one, so positions in the result match positions in the argument.
// DateFormatElements depends on that when it looks up names in the upper-case copy and letter case
// in the original.
std::string UpperAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits a date format into elements; literal text comes back quoted with '"'.
std::vector<std::string> DateFormatElements(const std::string& fmt) {
    // Order matters, because the first name that fits is taken: a longer name must stand before
    // its own beginnings, as YYYY before YYY, YY and Y, HH24 before HH, MONTH before MON, and DAY,
    // DDD and DD before D. With D first, DD would be read as two weekday numbers.
    static const char* elems[] = {"FM",   "YYYY", "RRRR", "HH24", "HH12", "MONTH", "YYY", "MON",
                                  "DAY",  "DDD",  "YY",   "RR",   "MM",    "DD",  "HH",
                                  "MI",   "SS",   "AM",   "PM",   "DY",    "Y",   "D"};
    std::vector<std::string> out;
    std::string up = UpperAscii(fmt);
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c == '"') {
            // A quoted part is taken whole, so letters inside it are not read as elements. A
            // missing closing quote is an error.
            size_t e = fmt.find('"', i + 1);
            if (e == std::string::npos) OraError(1861, "literal does not match format string");
            out.push_back("\"" + fmt.substr(i + 1, e - i - 1));
            i = e + 1;
            continue;
        }
        if (std::strchr("/-:.,; ", c)) {
            out.push_back("\"" + std::string(1, c));
            ++i;
            continue;
        }
        bool found = false;
        for (auto* e : elems) {
            size_t n = std::strlen(e);
            if (up.compare(i, n, e) == 0) {
                std::string el = e;
                // Words follow the case of the mask: MON -> MAR, Mon -> Mar, mon -> mar.
                bool word = el == "AM" || el == "PM" || el == "MON" || el == "MONTH" ||
                            el == "DAY" || el == "DY";
                // The first two letters of the mask decide: "mon" has a small first letter, "Mon"
                // a small second one, and "MON" neither. Reading the second letter is in range
                // because word elements have at least two.
                if (word && std::islower(static_cast<unsigned char>(fmt[i])))
                    el += '\x02';
                else if (word && std::islower(static_cast<unsigned char>(fmt[i + 1])))
                    el += '\x01';
                out.push_back(el);
                i += n;
                found = true;
                break;
            }
        }
        if (!found) OraError(1821, "date format not recognized");
    }
    return out;
}

std::string Pad2(int v) {
    char b[8];
    snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Writes one date from elements that are already split, so a statement that formats many rows
// parses its mask once. Each element is appended, then trimmed for FM, then changed to the case
// its mask asked for.
std::string FormatElements(const Civil& c, const std::vector<std::string>& elements) {
    std::string out;
    int dow = static_cast<int>((DayNumber(c.y, c.mo, c.d) + 6) % 7);  // 1899-12-30 was a Saturday
    // The flag holds until the next FM: in "FMDD MM FMYYYY" it covers DD and MM and is off again
    // for the year.
    bool fm = false;  // FM (toggled by each FM): no leading zeros, no blank padding
    for (auto& styled : elements) {
        // The style byte is split off before the names are compared, since "MON" with a style byte
        // would equal none of them.
        char style = styled.back() == '\x01' || styled.back() == '\x02' ? styled.back() : 0;
        std::string e = style ? styled.substr(0, styled.size() - 1) : styled;
        // Marks where this element's text begins, so that the trimming and case changes below
        // leave earlier output alone.
        size_t before = out.size();
        if (e == "FM") {
            fm = !fm;
            continue;
        }
        if (e[0] == '"')
            out += e.substr(1);
        else if (e == "YYYY" || e == "RRRR") {
            char b[8];
            snprintf(b, sizeof b, "%04d", c.y);
            out += b;
        } else if (e == "YYY")
            out += std::to_string(c.y % 1000);
        else if (e == "YY" || e == "RR")
            out += Pad2(c.y % 100);
        else if (e == "Y")
            out += std::to_string(c.y % 10);
        else if (e == "MM")
            out += Pad2(c.mo);
        else if (e == "DD")
            out += Pad2(c.d);
        else if (e == "DDD") {
            char b[8];
            snprintf(b, sizeof b, "%03d",
                     static_cast<int>(DayNumber(c.y, c.mo, c.d) - DayNumber(c.y, 1, 1) + 1));
            out += b;
        } else if (e == "HH24")
            out += Pad2(c.h);
        else if (e == "HH" || e == "HH12")
            out += Pad2(c.h % 12 == 0 ? 12 : c.h % 12);
        else if (e == "MI")
            out += Pad2(c.mi);
        else if (e == "SS")
            out += Pad2(c.s);
        else if (e == "AM" || e == "PM")
            out += c.h < 12 ? "AM" : "PM";
        else if (e == "MON")
            out += std::string(kMonths[c.mo - 1]).substr(0, 3);
        else if (e == "MONTH") {
            std::string m = kMonths[c.mo - 1];
            // Padded to nine characters, the length of SEPTEMBER, so that columns line up unless
            // FM is on.
            m.resize(9, ' ');
            out += m;
        } else if (e == "DY")
            out += std::string(kDays[dow]).substr(0, 3);
        else if (e == "DAY") {
            std::string d = kDays[dow];
            d.resize(9, ' ');
            out += d;
        } else if (e == "D")
            out += std::to_string(dow + 1);
        if (fm && e[0] != '"') {
            // Leading zeros go but one digit always stays: minute 05 prints as 5 and hour 00 as 0.
            // Blanks that pad month and day names are removed just after.
            if (std::isdigit(static_cast<unsigned char>(out[before])))
                while (out.size() - before > 1 && out[before] == '0') out.erase(before, 1);
            while (out.size() > before && out.back() == ' ') out.pop_back();
        }
        // With style \x02 the whole word is lowered; with \x01 its first character keeps the
        // capital, so MARCH becomes March.
        for (size_t k = before; style && k < out.size(); ++k)
            if (style == '\x02' || k > before)
                out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
    }
    return out;
}

std::string FormatDate(const Civil& c, const std::string& fmt) {
    return FormatElements(c, DateFormatElements(fmt));
}

// Walks the format elements and the text together, with i as the place in the text. Fields are
// stored as they are read and checked at the end, because whether a day exists depends on a month
// and year that may come later in the format. A field the format leaves out keeps its default.
Civil ParseDate(const std::string& text, const std::string& fmt) {
    Civil c;
    {
        // Missing fields default to the first day of the current month, as in Oracle.
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        sys::LocalTime(now, tm);
        c.y = tm.tm_year + 1900;
        c.mo = tm.tm_mon + 1;
    }
    size_t i = 0;
    bool pm = false, ampm = false;
    // Skips blanks, then takes at most maxDigits digits, which is what separates fields written
    // without separators: "20240315" under YYYYMMDD splits into 2024, 03 and 15. Fewer digits are
    // accepted, so "5" will do for DD.
    auto number = [&](size_t maxDigits) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t start = i;
        while (i < text.size() && i - start < maxDigits &&
               std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == start)
            OraError(1858, "a non-numeric character was found where a numeric was expected");
        return std::atoi(text.substr(start, i - start).c_str());
    };
    for (auto& styled : DateFormatElements(fmt)) {
        // The case style of a mask matters when writing; input is compared in upper case, so the
        // style is dropped.
        std::string e = styled.back() == '\x01' || styled.back() == '\x02'
                            ? styled.substr(0, styled.size() - 1)
                            : styled;
        if (e == "FM") continue;
        // If the text has already ended, the separator is passed over without an error, and the
        // next element that needs a value raises its own.
        if (e[0] == '"') {
            // Separators match any punctuation or blank, as Oracle is lenient here.
            if (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i])))
                ++i;
            else if (i < text.size())
                OraError(1861, "literal does not match format string");
            continue;
        }
        if (e == "YYYY" || e == "RRRR")
            c.y = number(4);
        else if (e == "YY" || e == "RR") {
            // Two digits name a year near this century; four digits are taken as written.
            size_t from = i;
            while (from < text.size() && text[from] == ' ') ++from;
            // Up to four digits are read even for a two-digit mask, and the count, taken without
            // leading blanks, decides. Under RR, 24 gives 2024 and 75 gives 1975, while YY turns
            // 75 into 2075; 1987 stays 1987 under both.
            int v = number(4);
            size_t digits = i - from;
            if (digits > 2)
                c.y = v;
            else if (e == "YY")
                c.y = 2000 + v;
            else
                c.y = v < 50 ? 2000 + v : 1900 + v;
        } else if (e == "MM")
            c.mo = number(2);
        else if (e == "DD")
            c.d = number(2);
        else if (e == "HH24")
            c.h = number(2);
        else if (e == "HH" || e == "HH12") {
            c.h = number(2);
            // The shift to 24 hours waits until the end, since the AM or PM mark usually follows
            // the hour.
            ampm = true;
        } else if (e == "MI")
            c.mi = number(2);
        else if (e == "SS")
            c.s = number(2);
        else if (e == "AM" || e == "PM") {
            std::string w = UpperAscii(text.substr(i, 2));
            if (w != "AM" && w != "PM") OraError(1855, "AM/A.M. or PM/P.M. required");
            pm = w == "PM";
            i += 2;
        } else if (e == "MON" || e == "MONTH") {
            bool ok = false;
            std::string rest = UpperAscii(text.substr(i));
            for (int m = 0; m < 12 && !ok; ++m) {
                std::string full = kMonths[m];
                // The full name is tried before its first three letters. "MARCH" must use up five
                // characters; taking three would leave "CH" to fail against the next element.
                // "MAR" falls through to the short form.
                if (rest.compare(0, full.size(), full) == 0) {
                    c.mo = m + 1;
                    i += full.size();
                    ok = true;
                } else if (rest.compare(0, 3, full.substr(0, 3)) == 0) {
                    c.mo = m + 1;
                    i += 3;
                    ok = true;
                }
            }
            if (!ok) OraError(1843, "not a valid month");
        } else {
            // Elements that can be written but not read back, such as DDD, DAY or D, end here.
            OraError(1821, "date format not recognized");
        }
    }
    while (i < text.size() && text[i] == ' ') ++i;
    // Trailing blanks are forgiven; other text left after the last element is an error.
    if (i < text.size())
        OraError(1830, "date format picture ends before converting entire input string");
    if (ampm) {
        if (c.h < 1 || c.h > 12) OraError(1849, "hour must be between 1 and 12");
        // The remainder maps 12 to 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12
        // and 3 PM gives 15.
        c.h = c.h % 12 + (pm ? 12 : 0);
    }
    if (c.mo < 1 || c.mo > 12) OraError(1843, "not a valid month");
    // A day no month can have is reported with its own code, before the check against the actual
    // month: day 32 gives ORA-01847, while 30 February gives ORA-01839. The month was checked just
    // before, because DaysInMonth needs it in range.
    if (c.d < 1 || c.d > 31)
        OraError(1847, "day of month must be between 1 and last day of month");
    if (c.d > DaysInMonth(c.y, c.mo)) OraError(1839, "date not valid for month specified");
    if (c.h > 23) OraError(1850, "hour must be between 0 and 23");
    if (c.mi > 59) OraError(1851, "minutes must be between 0 and 59");
    if (c.s > 59) OraError(1852, "seconds must be between 0 and 59");
    return c;
}

// TO_CHAR(number, format) for the digit formats: 9, 0, '.', 'D', ',', 'G', FM prefix.
std::string FormatNumber(double v, const std::string& fmtIn) {
    std::string fmt = UpperAscii(fmtIn);
    bool fm = false;
    if (fmt.rfind("FM", 0) == 0) {
        fm = true;
        fmt = fmt.substr(2);
    }
    // The sign: S first or last (+ or -), MI last (- or a blank); else a leading minus.
    enum { Plain, SignFirst, SignLast, MinusLast } signAt = Plain;
    if (fmt.rfind("S", 0) == 0) {
        signAt = SignFirst;
        fmt = fmt.substr(1);
    } else if (fmt.size() > 2 && fmt.compare(fmt.size() - 2, 2, "MI") == 0) {
        signAt = MinusLast;
        fmt.resize(fmt.size() - 2);
    } else if (fmt.size() > 1 && fmt.back() == 'S') {
        signAt = SignLast;
        fmt.pop_back();
    }
    size_t dot = std::string::npos;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '.' || c == 'D') {
            if (dot != std::string::npos) OraError(1481, "invalid number format model");
            dot = i;
        } else if (c != '9' && c != '0' && c != ',' && c != 'G') {
            OraError(1481, "invalid number format model");
        }
    }
    std::string intFmt = fmt.substr(0, dot == std::string::npos ? fmt.size() : dot);
    std::string fracFmt = dot == std::string::npos ? "" : fmt.substr(dot + 1);
    int fracDigits = 0, intDigits = 0;
    for (char c : fracFmt) {
        if (c == ',' || c == 'G') OraError(1481, "invalid number format model");
        ++fracDigits;
    }
    // Group separators are not counted, so this is the number of integer digits the format has
    // room for.
    for (char c : intFmt) intDigits += (c == '9' || c == '0');
    bool neg = v < 0;
    double a = std::fabs(v);
    // Rounding happens once, on the value scaled to an integer, so a carry reaches the integer
    // part by itself: 9.996 with two fraction digits becomes 1000, which splits into 10 and 00.
    double scaled = std::round(a * std::pow(10.0, fracDigits));
    char buf[64];
    snprintf(buf, sizeof buf, "%.0f", scaled);
    std::string digits = buf;
    // Small values are padded so that there is at least one integer digit: 0.05 with two fraction
    // digits scales to 5, becomes "005" and splits into "0" and "05".
    if (static_cast<int>(digits.size()) < fracDigits + 1)
        digits.insert(0, fracDigits + 1 - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - fracDigits);
    std::string fracPart = digits.substr(digits.size() - fracDigits);
    // A zero integer part counts as no digits, so 0.5 under 9.99 shows nothing before the point. A
    // 0 in the format brings the digit back below.
    if (intPart == "0") intPart.clear();
    // A value too wide for its format is shown as hash marks and never cut: 1234 under 999 gives
    // four of them.
    if (static_cast<int>(intPart.size()) > intDigits) return std::string(fmt.size() + 1, '#');
    // Leading zeros from the first '0' of the format onwards.
    size_t firstZero = intFmt.find('0');
    std::string out;
    int pos = static_cast<int>(intDigits) - 1;  // digit position counted from the right
    bool started = false;
    for (size_t i = 0; i < intFmt.size(); ++i) {
        char c = intFmt[i];
        if (c == ',' || c == 'G') {
            // A separator appears once a digit stands to its left; before that it takes a blank,
            // or nothing under FM. For 12 under 9,999 the comma's place is therefore blank.
            out += started ? "," : (fm ? "" : " ");
            continue;
        }
        int have = static_cast<int>(intPart.size());
        // The position counts down from the left-most digit place, so the number is aligned to the
        // right. For 12 in four places, positions 3 and 2 have no digit, and positions 1 and 0
        // take the 1 and the 2.
        if (pos < have) {
            out += intPart[have - 1 - pos];
            started = true;
        } else if (firstZero != std::string::npos && i >= firstZero) {
            out += '0';
            started = true;
        } else if (!fm) {
            out += ' ';
        }
        --pos;
    }
    if (!started && fracDigits == 0) {
        // A zero value still shows one digit.
        if (!out.empty() && out.back() == ' ')
            out.back() = '0';
        else
            out += '0';
        started = true;
    }
    if (dot != std::string::npos) {
        std::string f = fracPart;
        if (fm) {
            // FM drops trailing zeros that the format marks with 9.
            while (!f.empty() && f.back() == '0' && fracFmt[f.size() - 1] == '9') f.pop_back();
        }
        out += "." + f;
    }
    // The sign position: a blank for positive values (dropped with FM).
    size_t firstDigit = out.find_first_not_of(' ');
    if (firstDigit == std::string::npos) firstDigit = out.size();
    // A negative value that rounds to zero carries no minus: -0.001 under 9.99 prints like 0.
    bool minus = neg && scaled != 0;
    if (signAt != Plain) {
        // Leading blanks are kept apart so that the sign stands next to the first digit and not
        // before the padding.
        std::string lead = fm ? "" : out.substr(0, firstDigit);
        std::string body = out.substr(firstDigit);
        if (signAt == SignFirst) return lead + (minus ? "-" : "+") + body;
        if (signAt == SignLast) return lead + body + (minus ? "-" : "+");
        return lead + body + (minus ? "-" : (fm ? "" : " "));
    }
    // Without FM the sign always takes one character, so positive and negative numbers line up: 12
    // under 999 gives two blanks and 12, and -12 gives one blank and -12.
    std::string sign = minus ? "-" : (fm ? "" : " ");
    if (fm)
        out = out.substr(firstDigit);
    else
        out = out.substr(0, firstDigit) + sign + out.substr(firstDigit);
    if (fm) out = sign + out;
    return out;
}

// --- SQLite glue -------------------------------------------------------------------------

SessionImpl* SessionOf(sqlite3_context* ctx) {
    return static_cast<SessionImpl*>(sqlite3_user_data(ctx));
}

// Runs a function body, turning exceptions into SQLite errors (the session keeps the
// original so that it reaches the caller unchanged).
template <class F>
void Guard(sqlite3_context* ctx, F&& f) {
    try {
        f();
    } catch (const sys::EDatabaseError& e) {
        SessionOf(ctx)->pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (const std::exception& e) {
        SessionOf(ctx)->pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Numbers take their Oracle form, so 0.5 reads as ".5", and NULL reads as an empty string. A
// caller that must tell NULL from other values asks IsNull first.
std::string TextOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return OraNumberText(static_cast<int64_t>(sqlite3_value_int64(v)));
        case SQLITE_FLOAT:
            return OraNumberText(sqlite3_value_double(v));
        case SQLITE_NULL:
            return "";
        default: {
            const unsigned char* t = sqlite3_value_text(v);
            return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : "";
        }
    }
}

// An empty text counts as NULL, as in Oracle, and a blank is not empty. Argument checks use this
// test so that '' and NULL give the same result.
bool IsNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL ||
           (sqlite3_value_type(v) == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// The UTF-8 bytes of a value as text (numbers converted by SQLite; valid until the value
// is next converted), for functions that read text without copying it.
const uint8_t* TextBytes(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? t : reinterpret_cast<const unsigned char*>("");
}
int32_t TextSize(sqlite3_value* v) {
    return sqlite3_value_bytes(v);
}

// SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the string usually dies
// when the calling function returns.
void ResultText(sqlite3_context* ctx, const std::string& s) {
    if (s.empty())
        sqlite3_result_null(ctx);  // '' is NULL
    else
        sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// False means NULL or empty text, and then out is left as it was, so callers must test the result
// before using the number. Text that is not a number raises ORA-01722 and does not return false.
bool NumberOf(sqlite3_value* v, double& out) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            out = static_cast<double>(sqlite3_value_int64(v));
            return true;
        case SQLITE_FLOAT:
            out = sqlite3_value_double(v);
            return true;
        case SQLITE_NULL:
            return false;
        default: {
            std::string t = TextOf(v);
            if (t.empty()) return false;
            if (!sys::TryStrToFloat(t, out)) OraError(1722, "invalid number");
            return true;
        }
    }
}

// Whole values are returned as integers, so that later arithmetic on them takes the exact 64-bit
// path and they print without a fraction. The bound of 9.2e18 lies just under the largest 64-bit
// integer, which keeps the cast defined.
void ResultNumber(sqlite3_context* ctx, double v) {
    if (v == std::floor(v) && std::fabs(v) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<int64_t>(v));
    else
        sqlite3_result_double(ctx, v);
}

// Reads the stored text form directly from SQLite's buffer. Callers rule out NULL before, because
// a value of type NULL would be reported here as a wrong datatype.
Civil DateOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        OraError(932, "inconsistent datatypes: expected DATE got NUMBER");
    Civil c;
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!ParseStoredChars(t, static_cast<size_t>(sqlite3_value_bytes(v)), c))
        OraError(1861, "literal does not match format string");
    return c;
}

// Upper or lower case by ICU's simple per-character mapping; an invalid UTF-8 sequence
// becomes U+FFFD. ASCII characters are mapped without ICU (the same result, and most
// text is ASCII).
std::string MapCase(const char* text, size_t size, bool upper) {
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
        // U8_NEXT moves the index past the sequence and gives a negative value when it is
        // malformed.
        c = c < 0 ? 0xFFFD : (upper ? u_toupper(c) : u_tolower(c));
        uint8_t buf[4];
        int32_t k = 0;
        UBool err = false;
        U8_APPEND(buf, k, 4, c, err);
        if (!err) out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(k));
    }
    return out;
}

// UTF-8 code points of a text.
std::vector<UChar32> CodePoints(const std::string& s) {
    std::vector<UChar32> out;
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

// Writes the half-open range from "from" up to but not including "to", limited by the length of
// the vector.
std::string FromCodePoints(const std::vector<UChar32>& cps, size_t from = 0, size_t to = SIZE_MAX) {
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

// A LIKE pattern read into literal code points and wildcards. The searches' patterns
// ("TEXT%", "%TEXT", "%TEXT%") are also kept as their literal's UTF-8 bytes: UTF-8 is
// self-synchronising, so matching those bytes is matching the code points.
struct LikePattern {
    enum Kind { Lit, One, Many };
    std::vector<std::pair<Kind, UChar32>> tok;
    bool simple = false;  // only literals, with at most a leading and a trailing %
    // A percent sign at the start or end of the pattern. It is not part of the literal and has
    // meaning in LikeMatch's short path together with the simple flag.
    bool anyBefore = false, anyAfter = false;
    std::string literal;
};

// An esc below zero means there is no escape character. Wildcards that follow the escape are
// stored as literals, so with a backslash as escape the pattern A\%% becomes the literal "A%"
// followed by one wildcard and qualifies as simple.
LikePattern CompileLike(const std::vector<UChar32>& pat, UChar32 esc) {
    LikePattern out;
    auto& tok = out.tok;
    for (size_t i = 0; i < pat.size(); ++i) {
        UChar32 c = pat[i];
        if (esc >= 0 && c == esc) {
            // The escape character must be followed by a wildcard or by itself; at the end of the
            // pattern it is an error too.
            if (i + 1 >= pat.size() ||
                (pat[i + 1] != '%' && pat[i + 1] != '_' && pat[i + 1] != esc))
                OraError(1424, "missing or illegal character following the escape character");
            tok.emplace_back(LikePattern::Lit, pat[++i]);
        } else if (c == '%') {
            // Several percent signs in a row mean the same as one, so they are merged. This also
            // lets "%%TEXT%%" use the short path.
            if (tok.empty() || tok.back().first != LikePattern::Many)
                tok.emplace_back(LikePattern::Many, 0);
        } else {
            tok.emplace_back(c == '_' ? LikePattern::One : LikePattern::Lit, c);
        }
    }
    size_t first = 0, last = tok.size();
    // For the pattern "%" alone the single token counts as the leading one, so nothing is left for
    // the end. The literal is then empty and the ends_with test is true for every text.
    out.anyBefore = first < last && tok[first].first == LikePattern::Many;
    if (out.anyBefore) ++first;
    out.anyAfter = first < last && tok[last - 1].first == LikePattern::Many;
    if (out.anyAfter) --last;
    // U+FFFD also stands for invalid bytes in the text: such patterns take the general path.
    out.simple = std::all_of(tok.begin() + first, tok.begin() + last, [](const auto& t) {
        return t.first == LikePattern::Lit && t.second != 0xFFFD;
    });
    for (size_t k = first; out.simple && k < last; ++k) {
        uint8_t buf[4];
        int32_t n = 0;
        UBool err = false;
        U8_APPEND(buf, n, 4, tok[k].second, err);
        if (err) out.simple = false;
        out.literal.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

// LIKE by the two-pointer wildcard algorithm over the UTF-8 text, decoded as it goes (an
// invalid sequence reads as U+FFFD): at most length(text) x length(pattern) steps,
// whatever the pattern (the search dialogs pass the user's typed text).
bool LikeMatch(const uint8_t* str, int32_t n, const LikePattern& pattern) {
    if (pattern.simple) {
        const std::string_view text(reinterpret_cast<const char*>(str), static_cast<size_t>(n));
        const std::string& lit = pattern.literal;
        if (pattern.anyBefore && pattern.anyAfter) return text.find(lit) != std::string_view::npos;
        if (pattern.anyBefore) return text.ends_with(lit);
        if (pattern.anyAfter) return text.starts_with(lit);
        return text == lit;
    }
    const auto& tok = pattern.tok;
    auto next = [&](int32_t& at) {
        UChar32 c;
        U8_NEXT(str, at, n, c);
        return c < 0 ? 0xFFFD : c;
    };
    // starP remembers the latest % passed in the pattern and starS the place in the text up to
    // which it has swallowed characters; SIZE_MAX means no % was met yet.
    int32_t s = 0, starS = 0;
    size_t p = 0, starP = SIZE_MAX;
    while (s < n) {
        int32_t after = s;
        const UChar32 c = next(after);
        if (p < tok.size() && (tok[p].first == LikePattern::One ||
                               (tok[p].first == LikePattern::Lit && tok[p].second == c))) {
            s = after;
            ++p;
        } else if (p < tok.size() && tok[p].first == LikePattern::Many) {
            // The % first stands for nothing; it swallows more when a later token fails to match.
            starP = p++;
            starS = s;
        } else if (starP != SIZE_MAX) {
            // On a mismatch the latest % takes one more character and matching resumes behind it.
            // Earlier ones need no second try, since what follows them already matched at its
            // earliest place. For "abcb1" and "%b_", the try at the first b uses up the pattern
            // before the text ends, so the % stretches to "abc" and the second b matches.
            p = starP + 1;
            next(starS);
            s = starS;
        } else {
            return false;
        }
    }
    while (p < tok.size() && tok[p].first == LikePattern::Many) ++p;
    // The text is used up; the match holds if nothing but a trailing % was left in the pattern.
    return p == tok.size();
}

void FnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        // SQLite calls like(pattern, text[, escape]).
        if (IsNull(argv[0]) || IsNull(argv[1]) || (argc > 2 && IsNull(argv[2]))) {
            // A comparison with NULL is unknown, so the answer is NULL and not 0.
            sqlite3_result_null(ctx);
            return;
        }
        // The text, read in place when it is text (numbers as Oracle writes them).
        std::string number;
        const uint8_t* text = TextBytes(argv[1]);
        int32_t size = TextSize(argv[1]);
        if (sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
            number = TextOf(argv[1]);
            text = reinterpret_cast<const uint8_t*>(number.data());
            size = static_cast<int32_t>(number.size());
        }
        if (argc > 2) {
            // Length is counted in characters, so a multi-byte escape character is allowed.
            auto e = CodePoints(TextOf(argv[2]));
            if (e.size() != 1)
                OraError(1425, "escape character must be character string of length 1");
            return sqlite3_result_int(
                ctx, LikeMatch(text, size, CompileLike(CodePoints(TextOf(argv[0])), e[0])));
        }
        // The pattern is compiled once while it stays the same (a bound value or a literal
        // keeps it for the whole statement): the searches run this for every row.
        if (auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0)))
            return sqlite3_result_int(ctx, LikeMatch(text, size, *cached));
        // The unique_ptr frees the pattern if matching throws before ownership passes to SQLite.
        auto compiled = std::make_unique<LikePattern>(CompileLike(CodePoints(TextOf(argv[0])), -1));
        // The match runs before the pattern is handed over, because sqlite3_set_auxdata may call
        // the destructor at once, after which the pattern must not be touched.
        sqlite3_result_int(ctx, LikeMatch(text, size, *compiled));
        sqlite3_set_auxdata(ctx, 0, compiled.release(),
                            [](void* p) { delete static_cast<LikePattern*>(p); });
    });
}

void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        std::string out;
        for (int i = 0; i < argc; ++i) {
            int t = sqlite3_value_type(argv[i]);
            if (t == SQLITE_NULL) continue;  // NULL reads as ''
            if (t == SQLITE_TEXT)
                out.append(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
                           sqlite3_value_bytes(argv[i]));
            else
                out += TextOf(argv[i]);
            // Checked after each argument, so a long chain stops at the first one that goes over
            // the limit.
            CheckTextSize(out.size());
        }
        ResultText(ctx, out);
    });
}

// Text is mapped straight from SQLite's buffer without a copy; a number is first written in its
// Oracle form. ora_lower works the same way.
void FnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
            return ResultText(ctx, OraUpper(TextOf(argv[0])));
        ResultText(ctx, MapCase(reinterpret_cast<const char*>(TextBytes(argv[0])),
                                static_cast<size_t>(TextSize(argv[0])), true));
    });
}

void FnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
            return ResultText(ctx, OraLower(TextOf(argv[0])));
        ResultText(ctx, MapCase(reinterpret_cast<const char*>(TextBytes(argv[0])),
                                static_cast<size_t>(TextSize(argv[0])), false));
    });
}

void FnText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        ResultText(ctx, TextOf(argv[0]));
    });
}

// Called by SQLite when it drops the cached format, which FnToCharDate allocated with new.
void FreeElements(void* p) {
    delete static_cast<std::vector<std::string>*>(p);
}

void FnToCharDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (IsNull(argv[1]))
            return ResultText(ctx, FormatDate(DateOf(argv[0]), SessionOf(ctx)->nlsDateFormat));
        // The format is usually a constant: keep it parsed for the whole statement.
        auto* elems = static_cast<std::vector<std::string>*>(sqlite3_get_auxdata(ctx, 1));
        if (!elems) {
            // Ownership passes to SQLite in the next call. The pointer is then read back because
            // SQLite may have discarded the data at once; in that case the format is simply parsed
            // for this row.
            elems = new std::vector<std::string>(DateFormatElements(TextOf(argv[1])));
            sqlite3_set_auxdata(ctx, 1, elems, FreeElements);
            elems = static_cast<std::vector<std::string>*>(sqlite3_get_auxdata(ctx, 1));
            if (!elems) return ResultText(ctx, FormatDate(DateOf(argv[0]), TextOf(argv[1])));
        }
        ResultText(ctx, FormatElements(DateOf(argv[0]), *elems));
    });
}

void FnToCharNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        // Integers without a format skip the double, which holds whole numbers exactly up to 2^53
        // only: 9007199254740993 would otherwise print as ...992.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && IsNull(argv[1]))
            return ResultText(ctx,
                              OraNumberText(static_cast<int64_t>(sqlite3_value_int64(argv[0]))));
        double v = 0;
        NumberOf(argv[0], v);
        ResultText(ctx, IsNull(argv[1]) ? OraNumberText(v) : FormatNumber(v, TextOf(argv[1])));
    });
}

// TO_CHAR of a value whose type is known only at run time (a bind): dates are the
// text values in the stored date form, numbers are numbers.
void FnToCharAny(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        int t = sqlite3_value_type(argv[0]);
        if (t == SQLITE_TEXT) {
            Civil c;
            std::string text = TextOf(argv[0]);
            if (ParseStored(text, c) && ValidCivil(c))
                return ResultText(ctx, FormatDate(c, IsNull(argv[1]) ? SessionOf(ctx)->nlsDateFormat
                                                                     : TextOf(argv[1])));
            if (IsNull(argv[1])) return ResultText(ctx, text);
        }
        double v = 0;
        NumberOf(argv[0], v);
        ResultText(ctx, IsNull(argv[1]) ? OraNumberText(v) : FormatNumber(v, TextOf(argv[1])));
    });
}

void FnToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        std::string text = TextOf(argv[0]);
        Civil c;
        if (IsNull(argv[1])) {
            // Without a format: the stored form, else the session's date format.
            if (ParseStored(text, c) && ValidCivil(c)) return ResultText(ctx, ToStored(c));
            c = ParseDate(text, SessionOf(ctx)->nlsDateFormat);
        } else {
            c = ParseDate(text, TextOf(argv[1]));
        }
        ResultText(ctx, ToStored(c));
    });
}

void FnToNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double v;
        if (!NumberOf(argv[0], v)) return sqlite3_result_null(ctx);
        ResultNumber(ctx, v);
    });
}

void FnTruncDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        // With no unit the time of day is removed. MM turns 2024-03-15 14:30:00 into 2024-03-01
        // 00:00:00, and HH keeps the date and the hour.
        std::string f = IsNull(argv[1]) ? "DD" : UpperAscii(TextOf(argv[1]));
        if (f == "DD" || f == "DDD" || f == "J")
            c.h = c.mi = c.s = 0;
        else if (f == "MM" || f == "MON" || f == "MONTH")
            c.d = 1, c.h = c.mi = c.s = 0;
        else if (f == "YYYY" || f == "YEAR" || f == "YY" || f == "Y")
            c.mo = c.d = 1, c.h = c.mi = c.s = 0;
        else if (f == "HH" || f == "HH24")
            c.mi = c.s = 0;
        else if (f == "MI")
            c.s = 0;
        else
            OraError(1898, "too many precision specifiers");
        ResultText(ctx, ToStored(c));
    });
}

void FnTruncRoundNum(sqlite3_context* ctx, sqlite3_value** argv, bool round) {
    double v, d = 0;
    if (!NumberOf(argv[0], v)) return sqlite3_result_null(ctx);
    if (!IsNull(argv[1]) && !NumberOf(argv[1], d)) return sqlite3_result_null(ctx);
    // Scales so that the wanted digits stand before the decimal point. A negative count works to
    // the left of it: 1234 rounded with -2 is scaled to 12.34, becomes 12 and returns as 1200.
    double m = std::pow(10.0, std::trunc(d));
    double x = v * m;
    // Rounding half away from zero, with a nudge for binary representation of .5 cases.
    x = round ? (x >= 0 ? std::floor(x + 0.5 + 1e-9) : -std::floor(-x + 0.5 + 1e-9))
              : std::trunc(x);
    ResultNumber(ctx, x / m);
}

void FnTruncNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnTruncRoundNum(ctx, argv, false); });
}
void FnRoundNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnTruncRoundNum(ctx, argv, true); });
}

// NULL is looked for before zero, so NULL divided by zero is NULL and not an error.
void FnDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double a, b;
        if (!NumberOf(argv[0], a) || !NumberOf(argv[1], b)) return sqlite3_result_null(ctx);
        if (b == 0) OraError(1476, "divisor is equal to zero");
        ResultNumber(ctx, a / b);
    });
}

// Decimal arithmetic as far as it matters for NUMBER: integers stay exact 64-bit
// integers (beyond that range the result is binary floating point); a result with a
// fraction is rounded to 15 significant digits, the precision a double holds exactly,
// so that 0.1 + 0.2 is 0.3 and sums of amounts carry no binary residue.
double Decimal15(double v) {
    if (v == 0 || !std::isfinite(v)) return v;
    // Scaled so that 15 significant digits are the integer part: rounding that integer
    // and dividing by an exact power of ten gives the double nearest the decimal.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // The exponent places the first significant digit: 0.30000000000000004 has logarithm floor -1,
    // so p is 15, the scaled value rounds to 300000000000000, and dividing gives 0.3.
    int p = 14 - static_cast<int>(std::floor(std::log10(std::fabs(v))));
    // Powers of ten up to 1e22 are exact in a double, which the division depends on. Other
    // magnitudes go through 15-digit text below, which is slower but has no such bound.
    if (p >= 0 && p <= 22) return std::nearbyint(v * kPow10[p]) / kPow10[p];
    char buf[32];
    snprintf(buf, sizeof buf, "%.15g", v);
    return std::strtod(buf, nullptr);
}

// Whole results pass unrounded, because rounding to 15 digits would damage larger ones such as
// 1234567890123456. Infinity and NaN are stopped before they can be stored.
void ResultDecimal(sqlite3_context* ctx, double v) {
    if (!std::isfinite(v)) OraError(1426, "numeric overflow");
    ResultNumber(ctx, v == std::floor(v) ? v : Decimal15(v));
}

// Integer + - *: false when the result does not fit in 64 bits.
bool IntegerStep(char op, int64_t a, int64_t b, int64_t& r) {
    return !(op == '+'   ? __builtin_add_overflow(a, b, &r)
             : op == '-' ? __builtin_sub_overflow(a, b, &r)
                         : __builtin_mul_overflow(a, b, &r));
}

template <char Op>
void FnArith(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        int64_t r;
        // Two integers are computed exactly; if the result overflows, the code falls through and
        // repeats the step in floating point.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER &&
            sqlite3_value_type(argv[1]) == SQLITE_INTEGER &&
            IntegerStep(Op, sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), r))
            return sqlite3_result_int64(ctx, r);
        double a, b;
        if (!NumberOf(argv[0], a) || !NumberOf(argv[1], b)) return sqlite3_result_null(ctx);
        ResultDecimal(ctx, Op == '+' ? a + b : Op == '-' ? a - b : a * b);
    });
}

// A chain of operators of one precedence level: ora_arith(a, '+', b, '-', c ...), folded
// left to right with the same rules as one operator at a time.
void FnArithChain(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        // The running value lives in iacc while isInt is true and in acc otherwise; exactly one of
        // them is current at a time.
        bool isInt = sqlite3_value_type(argv[0]) == SQLITE_INTEGER, null = false;
        int64_t iacc = isInt ? sqlite3_value_int64(argv[0]) : 0;
        double acc = 0;
        if (!isInt && !NumberOf(argv[0], acc)) null = true;
        for (int i = 1; i + 1 < argc; i += 2) {
            char op = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]))[0];
            sqlite3_value* v = argv[i + 1];
            int64_t ir;
            if (isInt && op != '/' && sqlite3_value_type(v) == SQLITE_INTEGER &&
                IntegerStep(op, iacc, sqlite3_value_int64(v), ir)) {
                iacc = ir;
                continue;
            }
            if (isInt) {
                // Leaves the exact path because of a division, an operand that is not an integer,
                // or an overflow.
                acc = static_cast<double>(iacc);
                isInt = false;
            }
            double b;
            if (!NumberOf(v, b)) {
                null = true;  // the rest is still checked for text that is not a number
                continue;
            }
            // Once an operand was NULL the result is settled, so neither a zero divisor nor an
            // overflow raises an error any more.
            if (op == '/' && b == 0 && !null) OraError(1476, "divisor is equal to zero");
            double r = op == '+' ? acc + b : op == '-' ? acc - b : op == '*' ? acc * b : acc / b;
            if (!std::isfinite(r) && !null) OraError(1426, "numeric overflow");
            // Quotients keep their full precision between steps, so 1 / 3 * 3 gives 1. Rounded to
            // 15 digits, the third would lead to 0.999999999999999.
            acc = r == std::floor(r) || op == '/' ? r : Decimal15(r);
            // Returns to the exact path when a step gives a whole number: 7 / 2 * 2 passes through
            // 3.5 and is an integer again at 7.
            if (acc == std::floor(acc) && std::fabs(acc) < 9.2e18) {
                iacc = static_cast<int64_t>(acc);
                isInt = true;
            }
        }
        if (null) return sqlite3_result_null(ctx);
        if (isInt) return sqlite3_result_int64(ctx, iacc);
        ResultDecimal(ctx, acc);
    });
}

// SUM and AVG: integers summed exactly, fractions with compensated (Neumaier) summation
// and rounded as above at the end. Plain doubles: SQLite's aggregate context is only
// 8-byte aligned.
struct SumState {
    int64_t isum = 0;
    double fsum = 0, comp = 0;
    int64_t count = 0;
    // False while isum holds the sum; once true, the sum is fsum plus comp and isum is no longer
    // updated.
    bool fractional = false;
    void Add(double v) {
        double t = fsum + v;
        // Collects the low digits lost by the addition, taken from the smaller operand. Adding
        // 1e16, 1 and -1e16 leaves fsum at 0, while comp holds the lost 1, so Total returns 1.
        comp += std::fabs(fsum) >= std::fabs(v) ? (fsum - t) + v : (v - t) + fsum;
        fsum = t;
    }
    double Total() const { return fractional ? fsum + comp : static_cast<double>(isum); }
};

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
        if (!st) OraError(4030, "out of process memory");
        // NULLs are neither summed nor counted, so the average of 1, NULL and 3 is 2.
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
        ++st->count;
        // A sum that would overflow 64 bits leaves this branch without changing isum and continues
        // in floating point.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && !st->fractional) {
            int64_t r;
            if (!__builtin_add_overflow(st->isum, sqlite3_value_int64(argv[0]), &r)) {
                st->isum = r;
                return;
            }
        }
        double v;
        if (!NumberOf(argv[0], v)) {
            // Empty text is NULL as well, which shows up after the row was counted, so the count
            // is taken back.
            --st->count;
            return;
        }
        // Switches once, carrying the exact sum so far into fsum; from then on integers are added
        // as doubles too.
        if (!st->fractional) {
            st->fractional = true;
            st->fsum = static_cast<double>(st->isum);
        }
        st->Add(v);
    });
}

void SumFinal(sqlite3_context* ctx) {
    Guard(ctx, [&] {
        // Size 0 asks for the existing state without creating one, so a null pointer means that no
        // row was seen. The sum of no values is NULL, not 0.
        auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
        if (!st || st->count == 0) return sqlite3_result_null(ctx);
        if (!st->fractional) return sqlite3_result_int64(ctx, st->isum);
        ResultDecimal(ctx, st->Total());
    });
}

// Shares SumStep with the sum and divides the total by the rows that were not NULL: 1 and 2 give 3
// / 2 = 1.5.
void AvgFinal(sqlite3_context* ctx) {
    Guard(ctx, [&] {
        auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
        if (!st || st->count == 0) return sqlite3_result_null(ctx);
        ResultDecimal(ctx, st->Total() / static_cast<double>(st->count));
    });
}

// A scalar subquery: more than one row is ORA-01427.
void SingleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        // The state is a single pointer, null at first because the memory starts zeroed. A row
        // whose value is NULL still yields a non-null copy, so it counts as a row and a second one
        // is refused.
        auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(void*)));
        if (!slot) OraError(4030, "out of process memory");
        if (*slot) OraError(1427, "single-row subquery returns more than one row");
        *slot = sqlite3_value_dup(argv[0]);
        if (!*slot) OraError(4030, "out of process memory");
    });
}

void SingleFinal(sqlite3_context* ctx) {
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) return sqlite3_result_null(ctx);
    // SQLite copies the value into the result, which is why it can be freed right after. No rows
    // at all give NULL.
    sqlite3_result_value(ctx, *slot);
    sqlite3_value_free(*slot);
    *slot = nullptr;
}

// ROWNUM conditions of a query block as a row limit: the rows kept are the longest
// prefix 1..m whose every number satisfies each condition (a row is numbered only when
// it is kept, so the first number that fails ends the rows). Arguments are pairs
// (operator, bound); -1 is no limit.
void FnRownumLimit(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double limit = -1;  // none
        // Keeps the smallest limit seen; a negative argument means the condition sets none.
        auto cap = [&](double m) {
            if (m >= 0) limit = limit < 0 ? m : std::min(limit, m);
        };
        for (int i = 0; i + 1 < argc; i += 2) {
            std::string op = TextOf(argv[i]);
            double k;
            if (!NumberOf(argv[i + 1], k)) {
                cap(0);  // a comparison with NULL is never true
                continue;
            }
            // Bounds with a fraction work too: <= 5.5 and < 5.5 both keep 5 rows, while < 5 keeps
            // 4. Since numbering starts at 1, = 2 and > 1 keep no row at all, > 0 sets no limit,
            // and <> 5 ends after row 4.
            if (op == "<=")
                cap(std::max(0.0, std::floor(k)));
            else if (op == "<")
                cap(std::max(0.0, std::ceil(k) - 1));
            else if (op == "=")
                cap(k == 1 ? 1 : 0);
            else if (op == ">")
                cap(k < 1 ? -1 : 0);
            else if (op == ">=")
                cap(k <= 1 ? -1 : 0);
            else if (op == "<>")
                cap(k >= 1 && k == std::floor(k) ? k - 1 : -1);
        }
        // Limited to 9e18 so that a huge bound still fits the 64-bit result.
        sqlite3_result_int64(ctx, limit < 0 ? -1 : static_cast<int64_t>(std::min(limit, 9e18)));
    });
}

// The quotient is cut towards zero, so the result takes the sign of the first argument: -7 and 3
// give -1. A zero divisor returns the first argument instead of an error.
void FnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double a, b;
        if (!NumberOf(argv[0], a) || !NumberOf(argv[1], b)) return sqlite3_result_null(ctx);
        ResultNumber(ctx, b == 0 ? a : a - b * std::trunc(a / b));
    });
}

void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double n;
        if (IsNull(argv[0]) || !NumberOf(argv[1], n)) return sqlite3_result_null(ctx);
        // The days are rounded to whole seconds, which absorbs the inexact fractions: 1/24 of a
        // day becomes exactly 3600 seconds.
        int64_t secs = ToSeconds(DateOf(argv[0])) + static_cast<int64_t>(std::llround(n * 86400.0));
        ResultText(ctx, ToStored(FromSeconds(secs)));
    });
}

// Subtracts in whole seconds and divides once at the end, so full days come out as exact integers
// and twelve hours as 0.5.
void FnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
        ResultNumber(
            ctx,
            static_cast<double>(ToSeconds(DateOf(argv[0])) - ToSeconds(DateOf(argv[1]))) / 86400.0);
    });
}

void FnAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double n;
        if (IsNull(argv[0]) || !NumberOf(argv[1], n)) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        // The last day of a month stays the last day: 2024-02-29 plus one month gives 2024-03-31.
        // Noted before the month changes, as it concerns the original date.
        bool last = c.d == DaysInMonth(c.y, c.mo);
        // Counts months from year 0 with January as 0, so that years carry over: November 2024
        // plus 3 gives 24301, which divides into year 2025 and month 2.
        int total = c.y * 12 + (c.mo - 1) + static_cast<int>(std::trunc(n));
        c.y = total / 12;
        c.mo = total % 12 + 1;
        if (last || c.d > DaysInMonth(c.y, c.mo)) c.d = DaysInMonth(c.y, c.mo);
        ResultText(ctx, ToStored(c));
    });
}

void FnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        c.d = DaysInMonth(c.y, c.mo);
        ResultText(ctx, ToStored(c));
    });
}

// MONTHS_BETWEEN: whole months when both days are the same day of the month or both the
// last day of their months, else the difference in days (time included) over 31.
void FnMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
        Civil a = DateOf(argv[0]), b = DateOf(argv[1]);
        double months = (a.y - b.y) * 12.0 + (a.mo - b.mo);
        bool lastA = a.d == DaysInMonth(a.y, a.mo), lastB = b.d == DaysInMonth(b.y, b.mo);
        // In these two cases the time of day is ignored and the result is whole.
        if (a.d == b.d || (lastA && lastB)) return ResultNumber(ctx, months);
        double secsA = a.d * 86400.0 + a.h * 3600 + a.mi * 60 + a.s;
        double secsB = b.d * 86400.0 + b.h * 3600 + b.mi * 60 + b.s;
        // The fraction always takes 31 days to a month: 2024-03-15 against 2024-02-10 at the same
        // time gives 1 + 5/31, about 1.16. It is negative when the first day of the month is the
        // earlier one.
        ResultDecimal(ctx, months + (secsA - secsB) / (31.0 * 86400.0));
    });
}

// NEXT_DAY: the first date after the given one that falls on the named day (a full or
// abbreviated English name), at the same time of day.
void FnNextDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        std::string name = UpperAscii(TextOf(argv[1]));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        int target = -1;
        for (int d = 0; d < 7 && target < 0; ++d) {
            std::string full = kDays[d];
            // Any beginning of a name with two or more letters will do; one letter would not tell
            // Tuesday from Thursday or Saturday from Sunday.
            if (name.size() >= 2 && full.compare(0, name.size(), name) == 0) target = d;
        }
        if (target < 0) OraError(1846, "not a valid day of the week");
        int64_t secs = ToSeconds(c);
        int dow = static_cast<int>((DayNumber(c.y, c.mo, c.d) + 6) % 7);
        int ahead = (target - dow + 7) % 7;
        // A date that already falls on the named day moves a full week ahead, since the result
        // must lie after it.
        secs += static_cast<int64_t>(ahead == 0 ? 7 : ahead) * 86400;
        ResultText(ctx, ToStored(FromSeconds(secs)));
    });
}

// INITCAP: the first letter of each word upper case, the others lower case; words are
// runs of letters and digits.
void FnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        auto cps = CodePoints(TextOf(argv[0]));
        bool inWord = false;
        for (auto& c : cps) {
            bool alnum = u_isalnum(c);
            // Any character that is not a letter or digit ends a word, so o'neil becomes O'Neil.
            c = alnum && !inWord ? u_toupper(c) : u_tolower(c);
            inWord = alnum;
        }
        ResultText(ctx, FromCodePoints(cps));
    });
}

// TRANSLATE(s, from, to): each character of `from` becomes the character at the same
// place in `to`, or is removed when `to` is shorter.
void FnTranslate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1]) || IsNull(argv[2]))
            return sqlite3_result_null(ctx);
        auto s = CodePoints(TextOf(argv[0]));
        auto from = CodePoints(TextOf(argv[1])), to = CodePoints(TextOf(argv[2]));
        std::vector<UChar32> out;
        for (auto c : s) {
            // The first occurrence in "from" counts, so a repeated character there has no further
            // effect. With from "ab" and to "x", the text abc becomes xc.
            size_t k = 0;
            while (k < from.size() && from[k] != c) ++k;
            if (k == from.size())
                out.push_back(c);
            else if (k < to.size())
                out.push_back(to[k]);
        }
        ResultText(ctx, FromCodePoints(out));
    });
}

// ASCII: the code of the first character in the database character set (UTF-8): its
// bytes read as one number, as Oracle gives it.
void FnAscii(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        auto cps = CodePoints(TextOf(argv[0]));
        std::string first = FromCodePoints(cps, 0, 1);
        int64_t code = 0;
        // The first byte has the highest weight: A gives 65, and é, stored as the bytes 195 and
        // 169, gives 195 * 256 + 169 = 50089.
        for (unsigned char b : first) code = code * 256 + b;
        sqlite3_result_int64(ctx, code);
    });
}

// INSTR(s, sub, position, occurrence): the character position of the occurrence-th match
// searching forward from `position`, or backward from the end when it is negative.
void FnInstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double posD, occD;
        if (IsNull(argv[0]) || IsNull(argv[1]) || !NumberOf(argv[2], posD) ||
            !NumberOf(argv[3], occD))
            return sqlite3_result_null(ctx);
        int64_t pos = static_cast<int64_t>(std::trunc(posD));
        int64_t occ = static_cast<int64_t>(std::trunc(occD));
        if (pos == 0) return sqlite3_result_int64(ctx, 0);
        if (occ < 1)
            OraError(1428, "argument '" + OraNumberText(occ) + "' is out of range");
        auto s = CodePoints(TextOf(argv[0])), sub = CodePoints(TextOf(argv[1]));
        int64_t n = static_cast<int64_t>(s.size()), m = static_cast<int64_t>(sub.size());
        // The caller keeps i + m within the text; the pattern has at least one character, because
        // empty text was returned as NULL above.
        auto matchAt = [&](int64_t i) {
            for (int64_t k = 0; k < m; ++k)
                if (s[static_cast<size_t>(i + k)] != sub[static_cast<size_t>(k)]) return false;
            return true;
        };
        if (pos > 0) {
            // Moves one character at a time, so overlapping matches count separately: the second
            // "aa" in "aaa" is at position 2.
            for (int64_t i = pos - 1; i + m <= n; ++i)
                if (matchAt(i) && --occ == 0) return sqlite3_result_int64(ctx, i + 1);
        } else {
            // The start is also limited to the last place where the pattern fits. In "abcabc",
            // searching "bc" from -1 starts at index min(5, 4) = 4 and returns 5. A position
            // before the beginning of the text gives 0.
            for (int64_t i = std::min(n + pos, n - m); i >= 0; --i)
                if (matchAt(i) && --occ == 0) return sqlite3_result_int64(ctx, i + 1);
        }
        sqlite3_result_int64(ctx, 0);
    });
}

void FnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double pos, len = 0;
        if (IsNull(argv[0]) || !NumberOf(argv[1], pos) || (argc > 2 && !NumberOf(argv[2], len)))
            return sqlite3_result_null(ctx);
        auto cps = CodePoints(TextOf(argv[0]));
        int64_t n = static_cast<int64_t>(cps.size());
        int64_t p = static_cast<int64_t>(std::trunc(pos));
        // Position 0 means 1, and a negative position counts from the end: -2 in a text of 5
        // characters becomes 4. A start outside the text gives NULL.
        if (p == 0) p = 1;
        if (p < 0) p = n + p + 1;
        if (p < 1 || p > n) return sqlite3_result_null(ctx);
        int64_t l = argc > 2 ? static_cast<int64_t>(std::trunc(len)) : n;
        if (l < 1) return sqlite3_result_null(ctx);
        ResultText(ctx, FromCodePoints(cps, static_cast<size_t>(p - 1),
                                       static_cast<size_t>(std::min(n, p - 1 + l))));
    });
}

void FnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, static_cast<int64_t>(CodePoints(TextOf(argv[0])).size()));
    });
}

// A text already as long as the width is cut to its first characters, on either side of padding.
// The pad text starts from its own first character each time: padding 7 on the left to width 5
// with "ab" gives abab7.
void FnPad(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
    double n;
    if (IsNull(argv[0]) || !NumberOf(argv[1], n) || IsNull(argv[2]))
        return sqlite3_result_null(ctx);
    auto s = CodePoints(TextOf(argv[0]));
    auto pad = CodePoints(TextOf(argv[2]));
    // Text in SQL is at most kMaxText characters long; a wider pad is cut there.
    int64_t width = static_cast<int64_t>(std::trunc(std::min(n, double(kMaxText))));
    if (width < 1) return sqlite3_result_null(ctx);
    if (static_cast<int64_t>(s.size()) >= width)
        return ResultText(ctx, FromCodePoints(s, 0, static_cast<size_t>(width)));
    std::vector<UChar32> fill;
    // The remainder repeats the pad text; it cannot be empty here, as that was returned as NULL.
    while (static_cast<int64_t>(fill.size() + s.size()) < width)
        fill.push_back(pad[fill.size() % pad.size()]);
    std::vector<UChar32> out = left ? fill : s;
    const auto& tail = left ? s : fill;
    out.insert(out.end(), tail.begin(), tail.end());
    ResultText(ctx, FromCodePoints(out));
}

void FnLpad(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnPad(ctx, argv, true); });
}
void FnRpad(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnPad(ctx, argv, false); });
}

void FnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        std::string s = TextOf(argv[0]);
        std::string from = TextOf(argv[1]), to = TextOf(argv[2]);
        // With nothing to search for, the text is returned unchanged. A NULL replacement reads as
        // empty and so removes each match.
        if (from.empty()) return ResultText(ctx, s);
        std::string out;
        size_t i = 0;
        while (true) {
            size_t j = s.find(from, i);
            if (j == std::string::npos) break;
            out += s.substr(i, j - i) + to;
            // The search goes on behind the match in the original text, so inserted text is not
            // searched again. Comparing bytes is enough, because a valid UTF-8 character cannot
            // match in the middle of another.
            i = j + from.size();
            CheckTextSize(out.size());
        }
        // Includes the rest that is still to be copied, before the final string is built.
        CheckTextSize(out.size() + s.size() - i);
        ResultText(ctx, out + s.substr(i));
    });
}

// Values written to a NUMBER(p,s) column: converted, rounded to the scale, checked.
void FnNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double v;
        if (!NumberOf(argv[0], v)) return sqlite3_result_null(ctx);
        int p = sqlite3_value_int(argv[1]), s = sqlite3_value_int(argv[2]);
        if (p > 0) {
            double m = std::pow(10.0, s);
            double x = v * m;
            x = x >= 0 ? std::floor(x + 0.5 + 1e-9) : -std::floor(-x + 0.5 + 1e-9);
            v = x / m;
            // Tested after rounding, because rounding can add a digit: for precision 5 and scale 2
            // the limit is 1000, so 999.99 is accepted, while 999.995 rounds to 1000 and raises
            // ORA-01438. A precision of 0 skips both rounding and check.
            if (std::fabs(v) >= std::pow(10.0, p - s))
                OraError(1438, "value larger than specified precision allowed for this column");
        }
        ResultNumber(ctx, v);
    });
}

// Checks text written to a column. The size is counted in characters, not bytes, and 0 means no
// limit; the third argument asks for blanks up to the full size, and the fourth names the column
// in the error message.
void FnStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        std::string s = TextOf(argv[0]);
        int size = sqlite3_value_int(argv[1]);
        bool pad = sqlite3_value_int(argv[2]) != 0;
        if (size > 0) {
            auto n = CodePoints(s).size();
            if (static_cast<int>(n) > size)
                OraError(12899, "value too large for column " + TextOf(argv[3]) + " (actual: " +
                                    std::to_string(n) + ", maximum: " + std::to_string(size) + ")");
            if (pad && static_cast<int>(n) < size) s.append(size - n, ' ');
        }
        ResultText(ctx, s);
    });
}

// A value already in stored form is written back with its full time; other text is read by the
// session's date format, so the result depends on a session setting.
void FnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
            OraError(932, "inconsistent datatypes: expected DATE got NUMBER");
        std::string text = TextOf(argv[0]);
        Civil c;
        if (ParseStored(text, c) && ValidCivil(c)) return ResultText(ctx, ToStored(c));
        c = ParseDate(text, SessionOf(ctx)->nlsDateFormat);
        ResultText(ctx, ToStored(c));
    });
}

void FnNextval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { sqlite3_result_int64(ctx, SessionOf(ctx)->NextVal(TextOf(argv[0]))); });
}

void FnCurrval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { sqlite3_result_int64(ctx, SessionOf(ctx)->CurrVal(TextOf(argv[0]))); });
}

// The first argument names the routine and the rest are its arguments in order. Empty text is
// passed as a null value, and the result is mapped back by its type, with dates returning to their
// stored text form.
void FnCall(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        std::vector<sys::Variant> args;
        for (int i = 1; i < argc; ++i) {
            switch (sqlite3_value_type(argv[i])) {
                case SQLITE_NULL:
                    args.emplace_back();
                    break;
                case SQLITE_INTEGER:
                    args.emplace_back(static_cast<double>(sqlite3_value_int64(argv[i])));
                    break;
                case SQLITE_FLOAT:
                    args.emplace_back(sqlite3_value_double(argv[i]));
                    break;
                default: {
                    std::string t = TextOf(argv[i]);
                    if (t.empty())
                        args.emplace_back();
                    else
                        args.emplace_back(t);
                }
            }
        }
        sys::Variant r = SessionOf(ctx)->CallFunction(TextOf(argv[0]), args);
        switch (r.type()) {
            case sys::Variant::Type::Null:
                sqlite3_result_null(ctx);
                break;
            case sys::Variant::Type::Integer:
                sqlite3_result_int64(ctx, r.AsInteger());
                break;
            case sys::Variant::Type::Float:
                ResultNumber(ctx, r.AsFloat());
                break;
            case sys::Variant::Type::DateTime:
                ResultText(ctx, DateToStored(r.AsDateTime()));
                break;
            default:
                ResultText(ctx, r.RawText());
        }
    });
}

}  // namespace

// The day count becomes the integer part and the time of day the fraction, so 1899-12-31 12:00:00
// gives 1.5. On false, out is left unchanged.
bool StoredToDate(const char* p, size_t n, sys::TDateTime& out) {
    Civil c;
    if (!ParseStoredChars(p, n, c) || !ValidCivil(c)) return false;
    out = static_cast<double>(DayNumber(c.y, c.mo, c.d)) + (c.h * 3600 + c.mi * 60 + c.s) / 86400.0;
    return true;
}

bool StoredToDate(const std::string& s, sys::TDateTime& out) {
    return StoredToDate(s.data(), s.size(), out);
}

std::string OraUpper(const std::string& s) {
    return MapCase(s.data(), s.size(), true);
}

std::string OraLower(const std::string& s) {
    return MapCase(s.data(), s.size(), false);
}

std::string FormatDateText(const std::string& stored, const std::string& fmt) {
    Civil c;
    if (!ParseStored(stored, c)) OraError(1861, "literal does not match format string");
    return FormatDate(c, fmt);
}

std::string FormatNumberText(double v, const std::string& fmt) {
    return FormatNumber(v, fmt);
}

// Must be given a session that outlives its use by these functions, as the raw pointer is stored
// with each of them. Registering "like" replaces the function behind SQLite's LIKE operator, with
// and without ESCAPE. An argument count of -1 accepts any number of arguments.
void RegisterFunctions(sqlite3* db, SessionImpl* s) {
    struct F {
        const char* name;
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        // True when equal arguments give equal results, which lets SQLite reuse or move calls. It
        // must stay false for functions that read the session's date format, take missing date
        // fields from the current month, use sequences or call routines.
        bool deterministic;
    };
    static const F fns[] = {
        {"like", 2, FnLike, true},
        {"like", 3, FnLike, true},
        {"ora_concat", -1, FnConcat, true},
        {"ora_upper", 1, FnUpper, true},
        {"ora_lower", 1, FnLower, true},
        {"ora_text", 1, FnText, true},
        {"ora_to_char_date", 2, FnToCharDate, false},
        {"ora_to_char_num", 2, FnToCharNum, true},
        {"ora_to_char_any", 2, FnToCharAny, false},
        {"ora_to_date", 2, FnToDate, false},
        {"ora_to_number", 1, FnToNumber, true},
        {"ora_trunc_date", 2, FnTruncDate, true},
        {"ora_trunc_num", 2, FnTruncNum, true},
        {"ora_round_num", 2, FnRoundNum, true},
        {"ora_div", 2, FnDiv, true},
        {"ora_mod", 2, FnMod, true},
        {"ora_add", 2, FnArith<'+'>, true},
        {"ora_sub", 2, FnArith<'-'>, true},
        {"ora_mul", 2, FnArith<'*'>, true},
        {"ora_rownum_limit", -1, FnRownumLimit, true},
        {"ora_arith", -1, FnArithChain, true},
        {"ora_last_day", 1, FnLastDay, true},
        {"ora_months_between", 2, FnMonthsBetween, true},
        {"ora_next_day", 2, FnNextDay, true},
        {"ora_initcap", 1, FnInitcap, true},
        {"ora_translate", 3, FnTranslate, true},
        {"ora_ascii", 1, FnAscii, true},
        {"ora_instr", 4, FnInstr, true},
        {"ora_date_add", 2, FnDateAdd, true},
        {"ora_date_diff", 2, FnDateDiff, true},
        {"ora_add_months", 2, FnAddMonths, true},
        {"ora_substr", 2, FnSubstr, true},
        {"ora_substr", 3, FnSubstr, true},
        {"ora_length", 1, FnLength, true},
        {"ora_lpad", 3, FnLpad, true},
        {"ora_rpad", 3, FnRpad, true},
        {"ora_replace", 3, FnReplace, true},
        {"ora_num", 4, FnNum, true},
        {"ora_str", 4, FnStr, true},
        {"ora_date", 2, FnDate, false},
        {"ora_nextval", 1, FnNextval, false},
        {"ora_currval", 1, FnCurrval, false},
        {"ora_call", -1, FnCall, false},
    };
    for (auto& f : fns) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function(db, f.name, f.argc, flags, s, f.fn, nullptr, nullptr);
    }
    int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Aggregates pass no scalar function but a step and a final one. Sum and average share the
    // step and so must agree on SumState.
    sqlite3_create_function(db, "ora_sum", 1, det, s, nullptr, SumStep, SumFinal);
    sqlite3_create_function(db, "ora_avg", 1, det, s, nullptr, SumStep, AvgFinal);
    sqlite3_create_function(db, "ora_single", 1, det, s, nullptr, SingleStep, SingleFinal);
}

}  // namespace oracle
