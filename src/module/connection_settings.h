// The host's connection settings text: KEY=value lines in the workstation's narrow
// (8-bit) character set.
//
// Lines end at CR, LF or CR LF. The key is the text before the first "=" and is compared
// without regard to letter case; the value is everything after that "=", untrimmed.
// Lines without "=" are ignored; the first occurrence of a key wins; a missing key reads
// as empty text. The text holds the user's password: every value, and every buffer the
// text passed through here, is wiped from memory when no longer needed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/system.h"

namespace module {

// Converts 8-bit text in the workstation's narrow character set to UTF-8 (the ANSI code
// page on Windows), each byte that does not convert becoming one U+FFFD.
using sys::NarrowToUtf8;

class ConnectionSettings {
  public:
    // Parses UTF-8 text (already converted from the narrow character set).
    static ConnectionSettings Parse(std::string_view utf8Text);
    // Converts from the narrow character set and parses; a null pointer is empty text.
    static ConnectionSettings FromNarrow(const char* text);

    ConnectionSettings() = default;
    ConnectionSettings(ConnectionSettings&&) = default;
    ConnectionSettings& operator=(ConnectionSettings&&) = default;
    // Wipes every value.
    ~ConnectionSettings();

    // The value of the first line whose key equals `key` without regard to case (ASCII
    // letters and Latin letters alike); empty when there is none.
    std::string Value(std::string_view key) const;

  private:
    std::vector<std::pair<std::string, std::string>> lines_;  // key, value in text order
};

}  // namespace module
