// Date-times as the platform counts them: days since 1899-12-30 with the time of day as
// the fraction (0.5 is noon). Conversions to and from civil dates, and the local clock.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

using TDateTime = double;

struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Builds a day count from civil parts; the parts must form a valid date (asserted).
TDateTime EncodeDateTime(const CivilDateTime& c);
// Splits a day count into civil parts, rounding to the nearest millisecond.
CivilDateTime DecodeDateTime(TDateTime t);
// The workstation's local date and time, to the millisecond.
TDateTime Now();
// "YYYY-MM-DD HH:MM:SS" (the interchange form used by tools and JSON output).
std::string IsoDateTime(TDateTime t);
// Parses "YYYY-MM-DD[ HH:MM[:SS]]"; returns false when the text is not such a date.
bool TryParseIsoDateTime(const std::string& text, TDateTime& out);

}  // namespace sys
