/*
 * Turns date-times into text by format letters and reads typed dates back. FormatDateTime decodes
 * the value once and passes the civil parts to Format, which walks the pattern and calls itself
 * for the short date and long time patterns held in the settings. TryStrToDateTime tries the
 * interchange form first, then takes the order of day, month and year from the short date pattern.
 * Both directions default to the process-wide DateFormatSettings, so changing it affects later
 * calls that pass no settings.
 */
#include "platform/base/date_format.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace sys {

TDateFormatSettings DateFormatSettings;

namespace {

// The cast is required: tolower is undefined for negative values other than EOF, which accented
// bytes can be where char is signed.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Length of the run of letter `c` (case-insensitive) starting at `i`.
size_t RunLength(const std::string& f, size_t i, char c) {
    size_t n = 0;
    while (i + n < f.size() && Lower(f[i + n]) == c) ++n;
    return n;
}

// The width is a minimum: 5 with width 2 gives "05", but 2024 would stay "2024", so a two-digit
// year must be reduced first.
std::string Digits(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// 2000 and 2024 are leap years, 1900 is not.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must be from 1 to 12.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Appends to `out`. `depth` is 0 for the caller's pattern and 1 for a pattern from the settings;
// patterns expand only at 0, so a short date pattern containing "c" or "ddddd" cannot recurse
// without end.
void Format(const std::string& f, const CivilDateTime& c, const TDateFormatSettings& s,
            std::string& out, int depth) {
    bool afterHour = false;  // an 'm' right after an hour means minutes
    for (size_t i = 0; i < f.size();) {
        const char ch = Lower(f[i]);
        if (f[i] == '\'' || f[i] == '"') {
            // A quote that is never closed takes the rest of the pattern as literal text.
            const size_t end = f.find(f[i], i + 1);
            out += f.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? f.size() : end + 1;
            continue;
        }
        // Characters other than letters are handled one at a time, so "//" writes two separators.
        size_t n = std::isalpha(static_cast<unsigned char>(f[i])) ? RunLength(f, i, ch) : 1;
        switch (ch) {
            case 'd':
                if (n >= 5 && depth == 0) {
                    Format(s.ShortDateFormat, c, s, out, depth + 1);
                    n = 5;
                } else {
                    n = std::min<size_t>(n, 2);
                    out += n == 1 ? std::to_string(c.day) : Digits(c.day, 2);
                }
                break;
            case 'm':
                n = std::min<size_t>(n, 2);
                // With 14:05 on 3 March, "hh:mm" gives "14:05" while "dd/mm" gives "03/03".
                if (afterHour)
                    out += n == 1 ? std::to_string(c.minute) : Digits(c.minute, 2);
                else
                    out += n == 1 ? std::to_string(c.month) : Digits(c.month, 2);
                afterHour = false;
                break;
            case 'y':
                if (n >= 3) {
                    out += Digits(c.year, 4);
                    n = std::min<size_t>(n, 4);
                } else {
                    out += Digits(c.year % 100, 2);
                    n = 2;
                }
                break;
            case 'h':
                n = std::min<size_t>(n, 2);
                out += n == 1 ? std::to_string(c.hour) : Digits(c.hour, 2);
                afterHour = true;
                // Advances here and skips the end of the loop, where the letter 'h' itself would
                // clear the flag just set.
                i += n;
                continue;
            case 'n':
                n = std::min<size_t>(n, 2);
                out += n == 1 ? std::to_string(c.minute) : Digits(c.minute, 2);
                break;
            case 's':
                n = std::min<size_t>(n, 2);
                out += n == 1 ? std::to_string(c.second) : Digits(c.second, 2);
                break;
            case 'z':
                // 7 milliseconds print as "007" for "zzz" and as "7" for "z".
                n = n >= 3 ? 3 : 1;
                out += n == 1 ? std::to_string(c.millisecond) : Digits(c.millisecond, 3);
                break;
            case 'c':
                n = 1;
                if (depth == 0) {
                    Format(s.ShortDateFormat, c, s, out, depth + 1);
                    // Milliseconds are not looked at, so half a second past midnight still shows
                    // the date alone.
                    if (c.hour != 0 || c.minute != 0 || c.second != 0) {
                        out += ' ';
                        Format(s.LongTimeFormat, c, s, out, depth + 1);
                    }
                }
                break;
            case '/':
                out += s.DateSeparator;
                break;
            case ':':
                out += s.TimeSeparator;
                // The separator between hour and minutes keeps 'm' as minutes.
                i += n;
                continue;
            default:
                // Copied from the pattern itself, not from the lowered letter, so unknown letters
                // keep their case.
                out.append(f, i, n);
                break;
        }
        // Only another format letter ends the hour: separators of any kind between an
        // hour and its minutes ("hh.mm", "hh-mm", "hh mm") keep 'm' as minutes.
        if (std::isalpha(static_cast<unsigned char>(f[i]))) afterHour = false;
        // `n` is what the case consumed, which may be less than the run: "ddd" on the 5th gives
        // "05" and then "5".
        i += n;
    }
}

// Reads a whole number of 1 to `maxDigits` digits at `i`.
bool Number(const std::string& t, size_t& i, int maxDigits, int& out) {
    // Stopping at `maxDigits` also keeps the value from overflowing. Of "20245" with a limit of 4
    // it reads 2024 and leaves `i` on the last 5, where the caller's next check fails. Without a
    // digit `i` does not move.
    size_t start = i;
    out = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) &&
           static_cast<int>(i - start) < maxDigits)
        out = out * 10 + (t[i++] - '0');
    return i > start;
}

}  // namespace

std::string FormatDateTime(const std::string& format, TDateTime t,
                           const TDateFormatSettings& settings) {
    std::string out;
    // An empty format means "c", the short date with its optional time.
    Format(format.empty() ? std::string("c") : format, DecodeDateTime(t), settings, out, 0);
    return out;
}

std::string DateTimeToStr(TDateTime t, const TDateFormatSettings& settings) {
    return FormatDateTime("c", t, settings);
}

bool TryStrToDateTime(const std::string& text, TDateTime& out,
                      const TDateFormatSettings& settings) {
    if (TryParseIsoDateTime(text, out)) return true;
    // The order of day, month and year as the short date pattern writes them.
    std::vector<char> order;
    for (char ch : settings.ShortDateFormat) {
        const char l = Lower(ch);
        // A run of the same letter counts once, so "dd/mm/yyyy" gives d, m, y.
        if ((l == 'd' || l == 'm' || l == 'y') && (order.empty() || order.back() != l))
            order.push_back(l);
    }
    if (order.size() != 3) return false;
    CivilDateTime c;
    size_t i = 0;
    for (size_t k = 0; k < 3; ++k) {
        int v;
        if (!Number(text, i, order[k] == 'y' ? 4 : 2, v)) return false;
        (order[k] == 'd' ? c.day : order[k] == 'm' ? c.month : c.year) = v;
        if (k < 2) {
            if (i >= text.size() || text[i] != settings.DateSeparator) return false;
            ++i;
        }
    }
    // Two-digit years fall between 1950 and 2049: 49 becomes 2049 and 50 becomes 1950.
    if (c.year < 100) c.year += c.year < 50 ? 2000 : 1900;
    if (i < text.size()) {
        // Exactly one blank separates date and time; a second blank fails as a missing hour.
        if (text[i] != ' ') return false;
        ++i;
        if (!Number(text, i, 2, c.hour) || i >= text.size() || text[i] != settings.TimeSeparator)
            return false;
        ++i;
        if (!Number(text, i, 2, c.minute)) return false;
        if (i < text.size()) {
            if (text[i] != settings.TimeSeparator) return false;
            ++i;
            if (!Number(text, i, 2, c.second)) return false;
        }
        // Text left over after the time makes the whole input invalid.
        if (i != text.size()) return false;
    }
    // The month is tested before DaysInMonth uses it as an index. Number reads no sign, so the
    // time parts need upper limits only.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > DaysInMonth(c.year, c.month) ||
        c.hour > 23 || c.minute > 59 || c.second > 59)
        return false;
    out = EncodeDateTime(c);
    return true;
}

}  // namespace sys
