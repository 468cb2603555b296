// Date-times as the drivers exchange them with their engines: text
// "YYYY-MM-DD HH:MM:SS", with ".mmm" when there are milliseconds. Internal to the drivers.
#pragma once

#include <string>

#include "platform/base/datetime.h"

namespace db {

// The text form of `t` ("YYYY-MM-DD HH:MM:SS[.mmm]").
std::string DriverDateTimeText(sys::TDateTime t);
// Reads "YYYY-MM-DD[ HH:MM:SS[.fraction]]" (also with 'T' between date and time; up to
// nine fraction digits, kept to the millisecond). False for any other text.
bool ParseDateTime(const char* text, int len, sys::TDateTime& out);

}  // namespace db
