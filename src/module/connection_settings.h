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

namespace module {

// Converts 8-bit text in the workstation's narrow character set to UTF-8. The character
// set is the one of the process's LC_CTYPE locale; where that is plain ASCII (the "C"
// locale), the Western Windows code page 1252 is assumed, since the host's text comes
// from a Windows ANSI code page. Bytes that do not convert become U+FFFD. `charset`
// names another character set for iconv (null: the workstation's). The buffers used on
// the way are wiped; the result is the caller's to wipe when it holds a secret.
std::string NarrowToUtf8(std::string_view text, const char* charset = nullptr);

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
