#include "module/connection_settings.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/secret.h"

namespace module {
namespace {

// Case-folds a key for comparison (full Unicode simple folding through ICU).
std::string FoldKey(std::string_view key) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(key.data(), static_cast<int32_t>(key.size())));
    u.foldCase();
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

ConnectionSettings::~ConnectionSettings() {
    for (auto& kv : lines_) sys::Wipe(kv.second);
}

ConnectionSettings ConnectionSettings::Parse(std::string_view text) {
    ConnectionSettings s;
    // Room for every line up front: a vector that grows would leave freed copies of short
    // values (kept inside the string objects) behind.
    s.lines_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n') +
                                         std::count(text.begin(), text.end(), '\r')) +
                     1);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = text.substr(pos, end - pos);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            s.lines_.emplace_back(FoldKey(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        if (end >= text.size()) break;
        // CR LF is one line end.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return s;
}

ConnectionSettings ConnectionSettings::FromNarrow(const char* text) {
    if (text == nullptr) return {};
    std::string utf8 = NarrowToUtf8(std::string_view(text, std::strlen(text)));
    ConnectionSettings s = Parse(utf8);
    sys::Wipe(utf8);
    return s;
}

std::string ConnectionSettings::Value(std::string_view key) const {
    const std::string folded = FoldKey(key);
    for (const auto& [k, v] : lines_)
        if (k == folded) return v;
    return {};
}

}  // namespace module
