// Comparing and folding names (identifiers, parameter and field names) without regard to
// the case of ASCII letters, as the platform does for the names it looks up.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace sys {

// True when `a` and `b` are equal ignoring the case of ASCII letters.
inline bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// `s` with its ASCII letters in upper case.
inline std::string UpperCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace sys
