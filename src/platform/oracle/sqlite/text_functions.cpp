// The engine's text functions on SQLite, with Oracle's rules: LIKE (case-sensitive, per
// character, ESCAPE), `||`/CONCAT (NULL reads as '', ORA-01489 beyond 4000 bytes), UPPER,
// LOWER and INITCAP (simple per-character case mapping), TRANSLATE, ASCII, INSTR, SUBSTR,
// LENGTH, LPAD/RPAD and REPLACE, counting characters, not bytes.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/oracle/sqlite/function_args.h"

namespace oracle::sqlite_fn {

namespace {

// A LIKE pattern read into literal code points and wildcards. The searches' patterns
// ("TEXT%", "%TEXT", "%TEXT%") are also kept as their literal's UTF-8 bytes: UTF-8 is
// self-synchronising, so matching those bytes is matching the code points.
struct LikePattern {
    enum Kind { Lit, One, Many };
    std::vector<std::pair<Kind, UChar32>> tok;
    bool simple = false;  // only literals, with at most a leading and a trailing %
    bool anyBefore = false, anyAfter = false;
    std::string literal;
};

LikePattern CompileLike(const std::vector<UChar32>& pat, UChar32 esc) {
    LikePattern out;
    auto& tok = out.tok;
    for (size_t i = 0; i < pat.size(); ++i) {
        UChar32 c = pat[i];
        if (esc >= 0 && c == esc) {
            if (i + 1 >= pat.size() ||
                (pat[i + 1] != '%' && pat[i + 1] != '_' && pat[i + 1] != esc))
                OraError(1424, "missing or illegal character following the escape character");
            tok.emplace_back(LikePattern::Lit, pat[++i]);
        } else if (c == '%') {
            if (tok.empty() || tok.back().first != LikePattern::Many)
                tok.emplace_back(LikePattern::Many, 0);
        } else {
            tok.emplace_back(c == '_' ? LikePattern::One : LikePattern::Lit, c);
        }
    }
    size_t first = 0, last = tok.size();
    out.anyBefore = first < last && tok[first].first == LikePattern::Many;
    if (out.anyBefore) ++first;
    out.anyAfter = first < last && tok[last - 1].first == LikePattern::Many;
    if (out.anyAfter) --last;
    // U+FFFD also stands for invalid bytes in the text: such patterns take the general path.
    out.simple = std::all_of(tok.begin() + first, tok.begin() + last, [](const auto& t) {
        return t.first == LikePattern::Lit && t.second != 0xFFFD;
    });
    for (size_t k = first; out.simple && k < last; ++k) {
        uint8_t buf[4];
        int32_t n = 0;
        UBool err = false;
        U8_APPEND(buf, n, 4, tok[k].second, err);
        if (err) out.simple = false;
        out.literal.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

// LIKE by the two-pointer wildcard algorithm over the UTF-8 text, decoded as it goes (an
// invalid sequence reads as U+FFFD): at most length(text) x length(pattern) steps,
// whatever the pattern (the search dialogs pass the user's typed text).
bool LikeMatch(const uint8_t* str, int32_t n, const LikePattern& pattern) {
    if (pattern.simple) {
        const std::string_view text(reinterpret_cast<const char*>(str), static_cast<size_t>(n));
        const std::string& lit = pattern.literal;
        if (pattern.anyBefore && pattern.anyAfter) return text.find(lit) != std::string_view::npos;
        if (pattern.anyBefore) return text.ends_with(lit);
        if (pattern.anyAfter) return text.starts_with(lit);
        return text == lit;
    }
    const auto& tok = pattern.tok;
    auto next = [&](int32_t& at) {
        UChar32 c;
        U8_NEXT(str, at, n, c);
        return c < 0 ? 0xFFFD : c;
    };
    int32_t s = 0, starS = 0;
    size_t p = 0, starP = SIZE_MAX;
    while (s < n) {
        int32_t after = s;
        const UChar32 c = next(after);
        if (p < tok.size() && (tok[p].first == LikePattern::One ||
                               (tok[p].first == LikePattern::Lit && tok[p].second == c))) {
            s = after;
            ++p;
        } else if (p < tok.size() && tok[p].first == LikePattern::Many) {
            starP = p++;
            starS = s;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            next(starS);
            s = starS;
        } else {
            return false;
        }
    }
    while (p < tok.size() && tok[p].first == LikePattern::Many) ++p;
    return p == tok.size();
}

}  // namespace

void FnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        // SQLite calls like(pattern, text[, escape]).
        if (IsNull(argv[0]) || IsNull(argv[1]) || (argc > 2 && IsNull(argv[2]))) {
            sqlite3_result_null(ctx);
            return;
        }
        // The text, read in place when it is text (numbers as Oracle writes them).
        std::string number;
        const uint8_t* text = TextBytes(argv[1]);
        int32_t size = TextSize(argv[1]);
        if (sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
            number = TextOf(argv[1]);
            text = reinterpret_cast<const uint8_t*>(number.data());
            size = static_cast<int32_t>(number.size());
        }
        if (argc > 2) {
            auto e = CodePoints(TextOf(argv[2]));
            if (e.size() != 1)
                OraError(1425, "escape character must be character string of length 1");
            return sqlite3_result_int(
                ctx, LikeMatch(text, size, CompileLike(CodePoints(TextOf(argv[0])), e[0])));
        }
        // The pattern is compiled once while it stays the same (a bound value or a literal
        // keeps it for the whole statement): the searches run this for every row.
        if (auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0)))
            return sqlite3_result_int(ctx, LikeMatch(text, size, *cached));
        auto compiled = std::make_unique<LikePattern>(CompileLike(CodePoints(TextOf(argv[0])), -1));
        sqlite3_result_int(ctx, LikeMatch(text, size, *compiled));
        sqlite3_set_auxdata(ctx, 0, compiled.release(),
                            [](void* p) { delete static_cast<LikePattern*>(p); });
    });
}

void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        std::string out;
        for (int i = 0; i < argc; ++i) {
            int t = sqlite3_value_type(argv[i]);
            if (t == SQLITE_NULL) continue;  // NULL reads as ''
            if (t == SQLITE_TEXT)
                out.append(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
                           sqlite3_value_bytes(argv[i]));
            else
                out += TextOf(argv[i]);
            CheckTextSize(out.size());
        }
        ResultText(ctx, out);
    });
}

void FnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
            return ResultText(ctx, OraUpper(TextOf(argv[0])));
        ResultText(ctx, MapCase(reinterpret_cast<const char*>(TextBytes(argv[0])),
                                static_cast<size_t>(TextSize(argv[0])), true));
    });
}

void FnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
            return ResultText(ctx, OraLower(TextOf(argv[0])));
        ResultText(ctx, MapCase(reinterpret_cast<const char*>(TextBytes(argv[0])),
                                static_cast<size_t>(TextSize(argv[0])), false));
    });
}

void FnText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        ResultText(ctx, TextOf(argv[0]));
    });
}


// INITCAP: the first letter of each word upper case, the others lower case; words are
// runs of letters and digits.
void FnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        auto cps = CodePoints(TextOf(argv[0]));
        bool inWord = false;
        for (auto& c : cps) {
            bool alnum = u_isalnum(c);
            c = alnum && !inWord ? u_toupper(c) : u_tolower(c);
            inWord = alnum;
        }
        ResultText(ctx, FromCodePoints(cps));
    });
}

// TRANSLATE(s, from, to): each character of `from` becomes the character at the same
// place in `to`, or is removed when `to` is shorter.
void FnTranslate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1]) || IsNull(argv[2]))
            return sqlite3_result_null(ctx);
        auto s = CodePoints(TextOf(argv[0]));
        auto from = CodePoints(TextOf(argv[1])), to = CodePoints(TextOf(argv[2]));
        std::vector<UChar32> out;
        for (auto c : s) {
            size_t k = 0;
            while (k < from.size() && from[k] != c) ++k;
            if (k == from.size())
                out.push_back(c);
            else if (k < to.size())
                out.push_back(to[k]);
        }
        ResultText(ctx, FromCodePoints(out));
    });
}

// ASCII: the code of the first character in the database character set (UTF-8): its
// bytes read as one number, as Oracle gives it.
void FnAscii(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        auto cps = CodePoints(TextOf(argv[0]));
        std::string first = FromCodePoints(cps, 0, 1);
        int64_t code = 0;
        for (unsigned char b : first) code = code * 256 + b;
        sqlite3_result_int64(ctx, code);
    });
}

// INSTR(s, sub, position, occurrence): the character position of the occurrence-th match
// searching forward from `position`, or backward from the end when it is negative.
void FnInstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double posD, occD;
        if (IsNull(argv[0]) || IsNull(argv[1]) || !NumberOf(argv[2], posD) ||
            !NumberOf(argv[3], occD))
            return sqlite3_result_null(ctx);
        int64_t pos = static_cast<int64_t>(std::trunc(posD));
        int64_t occ = static_cast<int64_t>(std::trunc(occD));
        if (pos == 0) return sqlite3_result_int64(ctx, 0);
        if (occ < 1)
            OraError(1428, "argument '" + OraNumberText(occ) + "' is out of range");
        auto s = CodePoints(TextOf(argv[0])), sub = CodePoints(TextOf(argv[1]));
        int64_t n = static_cast<int64_t>(s.size()), m = static_cast<int64_t>(sub.size());
        auto matchAt = [&](int64_t i) {
            for (int64_t k = 0; k < m; ++k)
                if (s[static_cast<size_t>(i + k)] != sub[static_cast<size_t>(k)]) return false;
            return true;
        };
        if (pos > 0) {
            for (int64_t i = pos - 1; i + m <= n; ++i)
                if (matchAt(i) && --occ == 0) return sqlite3_result_int64(ctx, i + 1);
        } else {
            for (int64_t i = std::min(n + pos, n - m); i >= 0; --i)
                if (matchAt(i) && --occ == 0) return sqlite3_result_int64(ctx, i + 1);
        }
        sqlite3_result_int64(ctx, 0);
    });
}

void FnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double pos, len = 0;
        if (IsNull(argv[0]) || !NumberOf(argv[1], pos) || (argc > 2 && !NumberOf(argv[2], len)))
            return sqlite3_result_null(ctx);
        auto cps = CodePoints(TextOf(argv[0]));
        int64_t n = static_cast<int64_t>(cps.size());
        int64_t p = static_cast<int64_t>(std::trunc(pos));
        if (p == 0) p = 1;
        if (p < 0) p = n + p + 1;
        if (p < 1 || p > n) return sqlite3_result_null(ctx);
        int64_t l = argc > 2 ? static_cast<int64_t>(std::trunc(len)) : n;
        if (l < 1) return sqlite3_result_null(ctx);
        ResultText(ctx, FromCodePoints(cps, static_cast<size_t>(p - 1),
                                       static_cast<size_t>(std::min(n, p - 1 + l))));
    });
}

void FnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, static_cast<int64_t>(CodePoints(TextOf(argv[0])).size()));
    });
}

namespace {

void FnPad(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
    double n;
    if (IsNull(argv[0]) || !NumberOf(argv[1], n) || IsNull(argv[2]))
        return sqlite3_result_null(ctx);
    auto s = CodePoints(TextOf(argv[0]));
    auto pad = CodePoints(TextOf(argv[2]));
    // Text in SQL is at most kMaxText characters long; a wider pad is cut there.
    int64_t width = static_cast<int64_t>(std::trunc(std::min(n, double(kMaxText))));
    if (width < 1) return sqlite3_result_null(ctx);
    if (static_cast<int64_t>(s.size()) >= width)
        return ResultText(ctx, FromCodePoints(s, 0, static_cast<size_t>(width)));
    std::vector<UChar32> fill;
    while (static_cast<int64_t>(fill.size() + s.size()) < width)
        fill.push_back(pad[fill.size() % pad.size()]);
    std::vector<UChar32> out = left ? fill : s;
    const auto& tail = left ? s : fill;
    out.insert(out.end(), tail.begin(), tail.end());
    ResultText(ctx, FromCodePoints(out));
}

}  // namespace

void FnLpad(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnPad(ctx, argv, true); });
}
void FnRpad(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnPad(ctx, argv, false); });
}

void FnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        std::string s = TextOf(argv[0]);
        std::string from = TextOf(argv[1]), to = TextOf(argv[2]);
        if (from.empty()) return ResultText(ctx, s);
        std::string out;
        size_t i = 0;
        while (true) {
            size_t j = s.find(from, i);
            if (j == std::string::npos) break;
            out += s.substr(i, j - i) + to;
            i = j + from.size();
            CheckTextSize(out.size());
        }
        CheckTextSize(out.size() + s.size() - i);
        ResultText(ctx, out + s.substr(i));
    });
}

}  // namespace oracle::sqlite_fn
