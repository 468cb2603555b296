// Oracle's calendar, date masks and number formats (formats.h): the civil calendar under
// the stored DATE form, TO_CHAR and TO_DATE with a mask, TO_CHAR of a number with a format.
#include "platform/oracle/values/formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace oracle::values {

// Converts dates between the fixed stored text, the Civil fields and a count of days or seconds
// from 1899-12-30, and writes dates and numbers by a format string. Reading stored text checks
// only its layout; ValidCivil is the separate check that the fields name a real date.
// DateFormatElements splits a mask into a list that both FormatElements and ParseDate walk, so a
// new element needs a branch in each of them. Bad formats and text that does not match leave as
// exceptions through OraError.
bool ParseStored(const std::string& s, Civil& c) {
    return ParseStoredChars(s.data(), s.size(), c);
}

// Zero padding fixes the field widths, so four-digit years give 19 characters that ParseStored
// reads back and that sort as text in date order.
std::string ToStored(const Civil& c) {
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.y, c.mo, c.d, c.h, c.mi, c.s);
    return buf;
}

int DaysInMonth(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when 400 divides them: 2000 is, 1900 is not. The month indexes
    // the table directly and must already be within 1 to 12.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : d[m - 1];
}

bool ValidCivil(const Civil& c) {
    // The month is tested before DaysInMonth is called, since && stops at the first failure and a
    // month of 13 would index outside its table.
    return c.y >= 1 && c.y <= 9999 && c.mo >= 1 && c.mo <= 12 && c.d >= 1 &&
           c.d <= DaysInMonth(c.y, c.mo) && c.h >= 0 && c.h < 24 && c.mi >= 0 && c.mi < 60 &&
           c.s >= 0 && c.s < 60;
}

// Days since 1899-12-30 of a civil date (proleptic Gregorian).
int64_t DayNumber(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no later month.
    y -= m <= 2;
    // An era is 400 years. Division truncates toward zero, so negative years first lose 399 to
    // round down: -1 gives era -1 and yoe 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Months run from March as 0 to February as 11. March to July total 153 days, and the formula
    // gives the days before each month: 0 for March, 31 for April, 275 for December.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from 1 March of year 0 to 1970-01-01. For 1899-12-30 the sum is
    // 584388 + 109511 - 719468 + 25569 = 0.
    return era * 146097 + doe - 719468 + 25569;  // 25569: 1970-01-01 as a day count
}

Civil FromSeconds(int64_t secs) {
    // Rounds down before the origin too, so the remainder is never negative: -1 gives day -1 and
    // 86399 seconds, 23:59:59 on 1899-12-29.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - days * 86400;
    int64_t z = days - 25569 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; without the last term it would be 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of DayNumber: day 304 gives month 9 from March, then day 304 - 275
    // + 1 = 30 of December.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp + (mp < 10 ? 3 : -9);
    Civil c;
    c.y = static_cast<int>(y + (m <= 2));
    c.mo = static_cast<int>(m);
    c.d = static_cast<int>(d);
    c.h = static_cast<int>(rem / 3600);
    c.mi = static_cast<int>(rem / 60 % 60);
    c.s = static_cast<int>(rem % 60);
    return c;
}

int64_t ToSeconds(const Civil& c) {
    // The day count is 64 bits wide, which the product needs: in a 32-bit int it would overflow
    // for dates from 1968 on.
    return DayNumber(c.y, c.mo, c.d) * 86400 + c.h * 3600 + c.mi * 60 + c.s;
}

// The names must stay in capitals, because ParseDate compares them with upper-cased text.
const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                       "THURSDAY", "FRIDAY", "SATURDAY"};

std::string UpperAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits a date format into elements; literal text comes back quoted with '"'.
std::vector<std::string> DateFormatElements(const std::string& fmt) {
    // The first match wins, so a longer element must stand before any that begins it: with MON
    // ahead of MONTH, the mask MONTH would leave TH unrecognized.
    static const char* elems[] = {"FM",   "YYYY", "RRRR", "HH24", "HH12", "MONTH", "YYY", "MON",
                                  "DAY",  "DDD",  "YY",   "RR",   "MM",    "DD",  "HH",
                                  "MI",   "SS",   "AM",   "PM",   "DY",    "Y",   "D"};
    std::vector<std::string> out;
    std::string up = UpperAscii(fmt);
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c == '"') {
            size_t e = fmt.find('"', i + 1);
            if (e == std::string::npos) OraError(1861, "literal does not match format string");
            // Only an opening quote is stored. It marks the element as literal, and FormatElements
            // drops it again.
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
                // The first two letters decide the style, which travels as a last character: \x02
                // for all small letters, \x01 for a capital followed by small ones. Code that
                // compares elements must strip it first.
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

std::string FormatElements(const Civil& c, const std::vector<std::string>& elements) {
    std::string out;
    // Day 0 gives 6, the index of SATURDAY, and day 1 wraps round to 0, SUNDAY.
    int dow = static_cast<int>((DayNumber(c.y, c.mo, c.d) + 6) % 7);  // 1899-12-30 was a Saturday
    bool fm = false;  // FM (toggled by each FM): no leading zeros, no blank padding
    for (auto& styled : elements) {
        char style = styled.back() == '\x01' || styled.back() == '\x02' ? styled.back() : 0;
        std::string e = style ? styled.substr(0, styled.size() - 1) : styled;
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
        // Under FM, 07 becomes 7 and 00 becomes 0, as one digit is kept, and name padding goes.
        // Literals keep their blanks and zeros.
        if (fm && e[0] != '"') {
            if (std::isdigit(static_cast<unsigned char>(out[before])))
                while (out.size() - before > 1 && out[before] == '0') out.erase(before, 1);
            while (out.size() > before && out.back() == ' ') out.pop_back();
        }
        // Runs on the trimmed text of this element alone; \x01 skips the first letter, giving Mar
        // from MAR.
        for (size_t k = before; style && k < out.size(); ++k)
            if (style == '\x02' || k > before)
                out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
    }
    return out;
}

std::string FormatDate(const Civil& c, const std::string& fmt) {
    return FormatElements(c, DateFormatElements(fmt));
}

// Walks the elements of the mask with i as the read position in the text. Range checks wait until
// the end, because the last valid day depends on a month and year that may follow it, as in
// DD-MM-YYYY.
Civil ParseDate(const std::string& text, const std::string& fmt) {
    Civil c;
    {
        // Missing fields default to the first day of the current month, as in Oracle.
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        c.y = tm.tm_year + 1900;
        c.mo = tm.tm_mon + 1;
    }
    size_t i = 0;
    bool pm = false, ampm = false;
    // Skips blanks, then reads one to maxDigits digits and moves i past them. The limit splits
    // 20240305 under YYYYMMDD into 2024, 3 and 5, and shorter fields pass too, so 5/3/2024 fits
    // DD/MM/YYYY.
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
        std::string e = styled.back() == '\x01' || styled.back() == '\x02'
                            ? styled.substr(0, styled.size() - 1)
                            : styled;
        if (e == "FM") continue;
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
            int v = number(4);
            size_t digits = i - from;
            // 87 gives 2087 under YY but 1987 under RR, 25 gives 2025 under both, and 1987 stays
            // 1987.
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
            // Conversion to 24 hours waits for the end, since AM or PM may stand before or after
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
                // The full name is tried first for both MON and MONTH; otherwise MARCH would be
                // taken as MAR and leave CH behind.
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
            // YYY, Y, DDD, DY, DAY and D can be written by FormatElements but not read here, so
            // they end in this error.
            OraError(1821, "date format not recognized");
        }
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size())
        OraError(1830, "date format picture ends before converting entire input string");
    if (ampm) {
        if (c.h < 1 || c.h > 12) OraError(1849, "hour must be between 1 and 12");
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13; without a mark the hour counts as
        // AM.
        c.h = c.h % 12 + (pm ? 12 : 0);
    }
    // This must precede DaysInMonth, which uses the month as an index.
    if (c.mo < 1 || c.mo > 12) OraError(1843, "not a valid month");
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
    for (char c : intFmt) intDigits += (c == '9' || c == '0');
    bool neg = v < 0;
    double a = std::fabs(v);
    // Rounding the scaled value once lets a carry reach the whole part: 9.996 with two decimals
    // becomes 1000, that is 10.00.
    double scaled = std::round(a * std::pow(10.0, fracDigits));
    char buf[64];
    snprintf(buf, sizeof buf, "%.0f", scaled);
    std::string digits = buf;
    // Keeps at least one digit before the decimals: 0.05 with two decimals is 5, then 005, split
    // into 0 and 05.
    if (static_cast<int>(digits.size()) < fracDigits + 1)
        digits.insert(0, fracDigits + 1 - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - fracDigits);
    std::string fracPart = digits.substr(digits.size() - fracDigits);
    if (intPart == "0") intPart.clear();
    // A value too wide for the format gives # signs, with one more for the sign: 1000 with 999
    // gives ####. Beyond this point each whole digit has a place.
    if (static_cast<int>(intPart.size()) > intDigits) return std::string(fmt.size() + 1, '#');
    // Leading zeros from the first '0' of the format onwards.
    size_t firstZero = intFmt.find('0');
    std::string out;
    int pos = static_cast<int>(intDigits) - 1;  // digit position counted from the right
    bool started = false;
    for (size_t i = 0; i < intFmt.size(); ++i) {
        char c = intFmt[i];
        if (c == ',' || c == 'G') {
            // Before the first digit a group mark turns into a blank, which keeps the width, or
            // into nothing under FM.
            out += started ? "," : (fm ? "" : " ");
            continue;
        }
        int have = static_cast<int>(intPart.size());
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
    // Overwriting the last blank keeps the width: 0 with 999 gives two blanks and a 0.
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
        // 1.5 stays 1.5 with FM9.99 but shows as 1.50 with FM9.90. The point itself is kept even
        // when no decimals remain.
        if (fm) {
            // FM drops trailing zeros that the format marks with 9.
            while (!f.empty() && f.back() == '0' && fracFmt[f.size() - 1] == '9') f.pop_back();
        }
        out += "." + f;
    }
    // The sign position: a blank for positive values (dropped with FM).
    size_t firstDigit = out.find_first_not_of(' ');
    if (firstDigit == std::string::npos) firstDigit = out.size();
    // A negative value that rounds to zero shows no minus, as -0.4 does with 999.
    bool minus = neg && scaled != 0;
    // The sign touches the digits and the padding stays in front: 5 with S999 gives two blanks and
    // +5.
    if (signAt != Plain) {
        std::string lead = fm ? "" : out.substr(0, firstDigit);
        std::string body = out.substr(firstDigit);
        if (signAt == SignFirst) return lead + (minus ? "-" : "+") + body;
        if (signAt == SignLast) return lead + body + (minus ? "-" : "+");
        return lead + body + (minus ? "-" : (fm ? "" : " "));
    }
    // Without FM the sign place is filled for positive values too, so 5 and -5 with 999 both take
    // four characters.
    std::string sign = minus ? "-" : (fm ? "" : " ");
    if (fm)
        out = out.substr(firstDigit);
    else
        out = out.substr(0, firstDigit) + sign + out.substr(firstDigit);
    if (fm) out = sign + out;
    return out;
}

}  // namespace oracle::values
