#include "module/connection_settings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/secret.h"

namespace module {
namespace {

const char* NarrowCharset() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    std::string codeset;
    if (loc != static_cast<locale_t>(0)) {
        codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "CP1252";
    static thread_local std::string kept;
    kept = codeset;
    return kept.c_str();
}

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

std::string NarrowToUtf8(std::string_view text, const char* charset) {
    // Reserved up front, so that growing never leaves a freed copy of the text behind.
    std::string out;
    out.reserve(text.size() * 4 + 16);
    iconv_t cd = iconv_open("UTF-8", charset != nullptr ? charset : NarrowCharset());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter at all: keep ASCII, mark everything else as unconvertible.
        for (unsigned char c : text)
            out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
        return out;
    }
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    std::string buf(in.size() * 4 + 16, '\0');
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), buf.size() - outLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid or incomplete byte: replace it and go on with the next one.
            out += "\xEF\xBF\xBD";
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    sys::Wipe(in);
    sys::Wipe(buf);
    return out;
}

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
