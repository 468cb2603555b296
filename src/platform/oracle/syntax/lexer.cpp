// The lexer of the Oracle dialect: text into tokens (words folded to upper case unless
// quoted, numbers, string literals, binds, operators) with the line and column of each,
// and the syntax errors that name their place.
#include <cctype>
#include <set>

#include "platform/base/exceptions.h"
#include "platform/oracle/syntax/syntax_tree.h"

namespace oracle::sql {

// Does not return: it throws on every path, and the lexer relies on that. After a failed `find`,
// for instance, execution must not go on to use npos as an offset. The code is padded to five
// digits, so 911 gives "ORA-00911: ", which fits in the 16-byte buffer.
void SyntaxError(int code, const std::string& text, int line, int col) {
    char buf[16];
    snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    throw sys::EDatabaseError(code, std::string(buf) + text + " (line " + std::to_string(line) +
                                        ", column " + std::to_string(col) + ")");
}

// Puts a dot before each part except the first, so A and B give A.B and an empty name gives an
// empty string. Quotes are not put back, so a part that itself contains a dot can't be told apart
// in the result.
std::string Name::Joined() const {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? "." : "") + parts[i];
    return s;
}

namespace {

// The cast to unsigned char is needed because `toupper` is undefined for negative values, which a
// plain char can hold for bytes from 0x80 up.
std::string UpperAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Bytes from 0x80 up count as letters, so a multi-byte UTF-8 character stays inside one word.
// Digits, `_`, `$` and `#` may continue a word but not start one.
bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

}  // namespace

std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    size_t lineStart = 0;
    // Columns are 1-based and count bytes, so a tab is one column and a multi-byte character is
    // several.
    auto colOf = [&](size_t pos) { return static_cast<int>(pos - lineStart) + 1; };
    // The only place where `i` moves. Each branch must go through it, since it also counts the
    // newlines inside comments and quoted text; setting `i` directly would put later positions
    // wrong.
    auto advanceTo = [&](size_t to) {
        for (; i < to; ++i)
            if (s[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
    };
    while (i < s.size()) {
        unsigned char c = s[i];
        if (c == 0) SyntaxError(911, "invalid character (NUL) in the statement text", line, colOf(i));
        if (std::isspace(c)) {
            advanceTo(i + 1);
            continue;
        }
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t e = s.find('\n', i);
            // Stops on the newline itself, which the whitespace branch then consumes.
            advanceTo(e == std::string::npos ? s.size() : e);
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t e = s.find("*/", i + 2);
            if (e == std::string::npos)
                SyntaxError(1742, "comment not terminated properly", line, colOf(i));
            advanceTo(e + 2);
            continue;
        }
        Token t;
        t.line = line;
        t.col = colOf(i);
        // `begin` and `end` delimit the source text as written, quotes included, while `text`
        // holds the processed value.
        t.begin = i;
        if (IsIdentStart(c)) {
            size_t j = i;
            while (j < s.size() && IsIdentChar(static_cast<unsigned char>(s[j]))) ++j;
            t.kind = TokKind::Ident;
            t.text = UpperAscii(s.substr(i, j - i));
            advanceTo(j);
        } else if (c == '"') {
            size_t j = i + 1;
            std::string v;
            while (true) {
                if (j >= s.size())
                    SyntaxError(1740, "missing double quote in identifier", t.line, t.col);
                if (s[j] == '"') {
                    // A doubled quote stands for one quote character: `"a""b"` yields a"b.
                    if (j + 1 < s.size() && s[j + 1] == '"') {
                        v += '"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (s[j] == 0)
                    SyntaxError(911, "invalid character (NUL) in an identifier", t.line, t.col);
                v += s[j++];
            }
            if (v.empty()) SyntaxError(1741, "illegal zero-length identifier", t.line, t.col);
            t.kind = TokKind::QuotedIdent;
            t.text = v;
            advanceTo(j + 1);
        } else if (c == '\'') {
            size_t j = i + 1;
            std::string v;
            while (true) {
                if (j >= s.size())
                    SyntaxError(1756, "quoted string not properly terminated", t.line, t.col);
                if (s[j] == '\'') {
                    if (j + 1 < s.size() && s[j + 1] == '\'') {
                        v += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (s[j] == 0)
                    SyntaxError(911, "invalid character (NUL) in a text literal", t.line, t.col);
                v += s[j++];
            }
            // Unlike a quoted identifier, an empty literal is accepted and gives a String token
            // with empty text.
            t.kind = TokKind::String;
            t.text = v;
            advanceTo(j + 1);
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() &&
                                       std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            // A dot followed by another dot is left alone, so `1..10` becomes 1, `..` and 10,
            // while `1.` and `1.5` are each one number.
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                // The exponent is taken only if a digit follows; otherwise `j` stays before the
                // `e`, and `1e+` becomes 1, E and `+`.
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            t.kind = TokKind::Number;
            t.text = s.substr(i, j - i);
            advanceTo(j);
        } else if (c == ':' && i + 1 < s.size() &&
                   (IsIdentChar(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '"')) {
            // The name may start with a digit, as in `:1`. The colon is dropped and the case kept,
            // while `:=` falls through to the operators.
            size_t j = i + 1;
            std::string v;
            if (s[j] == '"') {
                size_t e = s.find('"', j + 1);
                if (e == std::string::npos)
                    SyntaxError(1740, "missing double quote in identifier", t.line, t.col);
                v = s.substr(j + 1, e - j - 1);
                j = e + 1;
            } else {
                while (j < s.size() && IsIdentChar(static_cast<unsigned char>(s[j]))) v += s[j++];
            }
            t.kind = TokKind::Bind;
            t.text = v;
            advanceTo(j);
        } else {
            static const char* two[] = {"||", "<>", "!=", "^=", "<=", ">=", ":=", "=>", ".."};
            t.kind = TokKind::Op;
            size_t len = 1;
            // A pair wins over its first character alone, so `<=` is one token. At the last byte
            // `compare` sees a single character and no pair matches.
            for (auto* op : two)
                if (s.compare(i, 2, op) == 0) len = 2;
            t.text = s.substr(i, len);
            // All spellings of "not equal" become `<>`, so users of the tokens need to test only
            // one.
            if (t.text == "!=" || t.text == "^=") t.text = "<>";
            static const std::string singles = "(),.;+-*/=<>%@";
            // `|`, `!`, `^` and `:` are absent from `singles`, so they pass here only as part of a
            // pair.
            if (len == 1 && singles.find(static_cast<char>(c)) == std::string::npos)
                SyntaxError(911, "invalid character", t.line, t.col);
            advanceTo(i + len);
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    Token e;
    e.kind = TokKind::End;
    e.line = line;
    e.col = colOf(i);
    e.begin = e.end = s.size();
    out.push_back(e);
    return out;
}


}  // namespace oracle::sql
