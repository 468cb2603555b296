// Oracle's calendar and formats, as the engine's functions apply them on every backend
// that computes them in C++: the stored form of a DATE ("YYYY-MM-DD HH:MM:SS"), civil
// dates and day numbers, TO_CHAR/TO_DATE date masks (FM, YYYY, RR, MON, DY...) and TO_CHAR
// number formats (9 0 . D , G FM S MI). Values stage: every stage may read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/oracle/values/values.h"

namespace oracle::values {

struct Civil {
    int y = 1, mo = 1, d = 1, h = 0, mi = 0, s = 0;
};


// Reads "YYYY-MM-DD[ HH:MM[:SS]]" (the stored form); hand-written because it runs for
// every date of every row.
inline bool ParseStoredChars(const char* p, size_t n, Civil& c) {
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
    c = Civil();
    if (n < 10 || p[4] != '-' || p[7] != '-') return false;
    if (!num(0, 4, c.y) || !num(5, 2, c.mo) || !num(8, 2, c.d)) return false;
    if (n == 10) return true;
    if (n < 16 || p[10] != ' ' || p[13] != ':' || !num(11, 2, c.h) || !num(14, 2, c.mi))
        return false;
    if (n == 16) return true;
    return n == 19 && p[16] == ':' && num(17, 2, c.s);
}

bool ParseStored(const std::string& s, Civil& c);
std::string ToStored(const Civil& c);
int DaysInMonth(int y, int m);
bool ValidCivil(const Civil& c);
// Days since 1899-12-30 of a civil date (proleptic Gregorian).
int64_t DayNumber(int y, int m, int d);
// The civil date of a count of seconds since 1899-12-30, and back.
Civil FromSeconds(int64_t secs);
int64_t ToSeconds(const Civil& c);
// English month and day names, January and Sunday first (MON, MONTH, DY, DAY, NEXT_DAY).
extern const char* kMonths[12];
extern const char* kDays[7];
std::string UpperAscii(std::string s);
// Splits a date format into elements; literal text comes back quoted with '"'.
std::vector<std::string> DateFormatElements(const std::string& fmt);
// A date written with the elements of a format (DateFormatElements), and with a whole mask.
std::string FormatElements(const Civil& c, const std::vector<std::string>& elements);
std::string FormatDate(const Civil& c, const std::string& fmt);
// TO_DATE: text read with a mask (ORA-01861 and kin when it does not match).
Civil ParseDate(const std::string& text, const std::string& fmt);
// TO_CHAR(number, format) for the digit formats: 9, 0, '.', 'D', ',', 'G', FM prefix.
std::string FormatNumber(double v, const std::string& fmtIn);

}  // namespace oracle::values
