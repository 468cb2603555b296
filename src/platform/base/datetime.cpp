/*
 * Converts between civil dates and a day count whose fraction is the time of day. DaysFromCivil
 * and CivilFromDays do the calendar arithmetic from 1970, and kEpochOffset shifts the result to
 * the platform's day 0. EncodeDateTime and DecodeDateTime add the time of day, and the clock, the
 * ISO text output and the ISO parser are built on these two.
 */
#include "platform/base/datetime.h"

#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/system.h"

namespace sys {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // end of the year.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives 0 and 1 January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01,
    // which therefore gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year within the 400-year era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February of the next civil year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 is day 0 of the platform's count.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);
constexpr int64_t kMsPerDay = 86400000;

}  // namespace

TDateTime EncodeDateTime(const CivilDateTime& c) {
    assert(c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31);
    const int64_t days =
        DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) -
        kEpochOffset;
    const int64_t ms =
        ((static_cast<int64_t>(c.hour) * 60 + c.minute) * 60 + c.second) * 1000 + c.millisecond;
    // Before day 0 the fraction still counts forward from midnight (platform convention).
    const double frac = static_cast<double>(ms) / kMsPerDay;
    // Day -1 at 06:00 is -1.25, not -0.75.
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

CivilDateTime DecodeDateTime(TDateTime t) {
    double whole = std::trunc(t);
    // The absolute value mirrors EncodeDateTime: -1.25 yields 0.25, which is 06:00 on 1899-12-29.
    double frac = std::fabs(t - whole);
    int64_t ms = std::llround(frac * kMsPerDay);
    // Rounding can reach a full day, which would decode as hour 24; 1.9999999999 becomes day 2 at
    // 00:00.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += t >= 0 ? 1 : -1;
    }
    CivilDateTime c;
    CivilFromDays(static_cast<int64_t>(whole) + kEpochOffset, c.year, c.month, c.day);
    c.hour = static_cast<int>(ms / 3600000);
    c.minute = static_cast<int>(ms / 60000 % 60);
    c.second = static_cast<int>(ms / 1000 % 60);
    c.millisecond = static_cast<int>(ms % 1000);
    return c;
}

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    sys::LocalTime(secs, local);
    CivilDateTime c;
    // The C structure counts years from 1900 and months from 0.
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    c.second = local.tm_sec;
    c.millisecond = static_cast<int>(ms % 1000);
    return EncodeDateTime(c);
}

// Milliseconds are dropped, not rounded: 12:00:00.900 prints as 12:00:00.
std::string IsoDateTime(TDateTime t) {
    const CivilDateTime c = DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

bool TryParseIsoDateTime(const std::string& text, TDateTime& out) {
    CivilDateTime c;
    char tail = 0;
    // `tail` is filled only when something follows the seconds, which raises the count to 7 and
    // fails the next test. A count of 4, an hour without minutes, fails as well.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &c.year, &c.month, &c.day,
                              &c.hour, &c.minute, &c.second, &tail);
    if (n != 3 && n != 5 && n != 6) return false;
    if (n == 5) c.second = 0;
    // "%2d" also accepts a sign, so "-1" can arrive as an hour; hence the lower limits. The limits
    // for month and day are those EncodeDateTime asserts.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour < 0 || c.hour > 23 ||
        c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
        return false;
    out = EncodeDateTime(c);
    return true;
}

}  // namespace sys
