// Number formatting as the platform's controls show numbers: the user's decimal and
// thousands separators and display formats such as ",0.00;-,0.00".
#pragma once

#include <string>

namespace ui {

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
};
// The workstation's number settings (Brazilian Portuguese by default).
extern TFormatSettings FormatSettings;

// Formats `value` with a display format: up to three sections separated by ';' (positive,
// negative, zero); '0' a digit always shown, '#' a digit shown when significant, '.' the
// decimal point, ',' anywhere before it turns on thousands grouping; other characters are
// copied. The negative section is applied to the absolute value. An empty format gives the
// shortest text of the value.
std::string FormatFloat(const std::string& format, double value,
                        const TFormatSettings& settings = FormatSettings);

// Reads a number typed with the given separators ("1.234,56"); thousands separators are
// ignored. False for text that is not a number.
bool TryTextToFloat(const std::string& text, double& out,
                    const TFormatSettings& settings = FormatSettings);

}  // namespace ui
