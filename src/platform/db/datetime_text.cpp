/*
 * Converts date-times to and from the drivers' text. Milliseconds are handled here in both
 * directions, while the calendar work is left to the sys date functions.
 */
#include "platform/db/datetime_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace db {

std::string DriverDateTimeText(sys::TDateTime t) {
    const sys::CivilDateTime c = sys::DecodeDateTime(t);
    char buf[40];
    if (c.millisecond)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.millisecond);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
    return buf;
}

bool ParseDateTime(const char* text, int len, sys::TDateTime& out) {
    std::string s(text, static_cast<size_t>(len));
    int ms = 0;
    const size_t dot = s.find('.');
    // "YYYY-MM-DD HH:MM" fills positions 0 to 15, so a fraction's dot can stand at 16 at the
    // earliest. An earlier dot stays in the text for the ISO parser to judge.
    if (dot != std::string::npos && dot >= 16) {
        std::string frac = s.substr(dot + 1);
        if (frac.empty() || frac.size() > 9 ||
            !std::all_of(frac.begin(), frac.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // Pads or cuts to three digits without rounding: "5" becomes "500" and "1239" becomes
        // "123".
        frac.resize(3, '0');
        ms = std::atoi(frac.c_str());
        s.resize(dot);
    }
    if (s.size() > 10 && s[10] == 'T') s[10] = ' ';
    if (!sys::TryParseIsoDateTime(s, out)) return false;
    // In a negative date-time the time of day counts away from zero, so milliseconds are
    // subtracted there.
    out += (out < 0 ? -1.0 : 1.0) * ms / 86400000.0;
    return true;
}

}  // namespace db
