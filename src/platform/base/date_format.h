// Dates and times written as text the way the platform's controls and fields show them:
// the process's date and time separators, its short date pattern and its long time
// pattern, and FormatDateTime with the platform's format letters.
//
// Format letters (case-insensitive): d dd (day), m mm (month; minutes when the last
// format letter before it is an hour, whatever separators stand between), yy yyyy (year), h hh (hour of 24), n nn (minutes), s ss (seconds), z zzz
// (milliseconds), ddddd (the short date pattern), c (short date, then the long time
// unless it is midnight). '/' stands for the date separator and ':' for the time
// separator; text in single or double quotes is copied as it stands; any other
// character is copied.
//
// The settings are process-wide and meant to be set once at start-up (the module sets
// its short date pattern when it is loaded). User-interface thread only.
#pragma once

#include <string>

#include "platform/base/datetime.h"

namespace sys {

struct TDateFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
};
// The process's settings (Brazilian Portuguese unless changed).
extern TDateFormatSettings DateFormatSettings;

std::string FormatDateTime(const std::string& format, TDateTime t,
                           const TDateFormatSettings& settings = DateFormatSettings);
// The short date, followed by a blank and the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime t, const TDateFormatSettings& settings = DateFormatSettings);
// Reads a date written with the short date pattern's order of day, month and year and
// the date separator, optionally followed by a time (h:n or h:n:s with the time
// separator), or the interchange form "YYYY-MM-DD[ HH:MM[:SS]]". False for anything else,
// including dates that do not exist.
bool TryStrToDateTime(const std::string& text, TDateTime& out,
                      const TDateFormatSettings& settings = DateFormatSettings);

}  // namespace sys
