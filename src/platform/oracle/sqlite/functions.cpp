// The engine's functions on SQLite: Oracle's semantics for conversions (TO_CHAR, TO_DATE,
// TO_NUMBER), numbers (exact whole-number arithmetic, 15 significant digits with a
// fraction, exact SUM/AVG, TRUNC/ROUND, MOD, division), dates (date arithmetic, TRUNC,
// ADD_MONTHS, LAST_DAY, MONTHS_BETWEEN, NEXT_DAY), ROWNUM limits, scalar subqueries,
// the checks of values written to a column, sequences and routine calls; registered on
// each connection of a session with the text functions (text_functions.cpp).
//
// Dates are stored as text "YYYY-MM-DD HH:MM:SS" (whole seconds, as Oracle's DATE), so
// they compare and sort correctly in SQLite and read back exactly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/oracle/sqlite/function_args.h"
#include "platform/oracle/sqlite/sqlite_backend.h"

namespace oracle {
namespace sqlite_fn {
namespace {

void FreeElements(void* p) {
    delete static_cast<std::vector<std::string>*>(p);
}

void FnToCharDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (IsNull(argv[1]))
            return ResultText(ctx, FormatDate(DateOf(argv[0]), SessionOf(ctx)->nlsDateFormat));
        // The format is usually a constant: keep it parsed for the whole statement.
        auto* elems = static_cast<std::vector<std::string>*>(sqlite3_get_auxdata(ctx, 1));
        if (!elems) {
            elems = new std::vector<std::string>(DateFormatElements(TextOf(argv[1])));
            sqlite3_set_auxdata(ctx, 1, elems, FreeElements);
            elems = static_cast<std::vector<std::string>*>(sqlite3_get_auxdata(ctx, 1));
            if (!elems) return ResultText(ctx, FormatDate(DateOf(argv[0]), TextOf(argv[1])));
        }
        ResultText(ctx, FormatElements(DateOf(argv[0]), *elems));
    });
}

void FnToCharNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && IsNull(argv[1]))
            return ResultText(ctx,
                              OraNumberText(static_cast<int64_t>(sqlite3_value_int64(argv[0]))));
        double v = 0;
        NumberOf(argv[0], v);
        ResultText(ctx, IsNull(argv[1]) ? OraNumberText(v) : FormatNumber(v, TextOf(argv[1])));
    });
}

// TO_CHAR of a value whose type is known only at run time (a bind): dates are the
// text values in the stored date form, numbers are numbers.
void FnToCharAny(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        int t = sqlite3_value_type(argv[0]);
        if (t == SQLITE_TEXT) {
            Civil c;
            std::string text = TextOf(argv[0]);
            if (ParseStored(text, c) && ValidCivil(c))
                return ResultText(ctx, FormatDate(c, IsNull(argv[1]) ? SessionOf(ctx)->nlsDateFormat
                                                                     : TextOf(argv[1])));
            if (IsNull(argv[1])) return ResultText(ctx, text);
        }
        double v = 0;
        NumberOf(argv[0], v);
        ResultText(ctx, IsNull(argv[1]) ? OraNumberText(v) : FormatNumber(v, TextOf(argv[1])));
    });
}

void FnToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        std::string text = TextOf(argv[0]);
        Civil c;
        if (IsNull(argv[1])) {
            // Without a format: the stored form, else the session's date format.
            if (ParseStored(text, c) && ValidCivil(c)) return ResultText(ctx, ToStored(c));
            c = ParseDate(text, SessionOf(ctx)->nlsDateFormat);
        } else {
            c = ParseDate(text, TextOf(argv[1]));
        }
        ResultText(ctx, ToStored(c));
    });
}

void FnToNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double v;
        if (!NumberOf(argv[0], v)) return sqlite3_result_null(ctx);
        ResultNumber(ctx, v);
    });
}

void FnTruncDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        std::string f = IsNull(argv[1]) ? "DD" : UpperAscii(TextOf(argv[1]));
        if (f == "DD" || f == "DDD" || f == "J")
            c.h = c.mi = c.s = 0;
        else if (f == "MM" || f == "MON" || f == "MONTH")
            c.d = 1, c.h = c.mi = c.s = 0;
        else if (f == "YYYY" || f == "YEAR" || f == "YY" || f == "Y")
            c.mo = c.d = 1, c.h = c.mi = c.s = 0;
        else if (f == "HH" || f == "HH24")
            c.mi = c.s = 0;
        else if (f == "MI")
            c.s = 0;
        else
            OraError(1898, "too many precision specifiers");
        ResultText(ctx, ToStored(c));
    });
}

void FnTruncRoundNum(sqlite3_context* ctx, sqlite3_value** argv, bool round) {
    double v, d = 0;
    if (!NumberOf(argv[0], v)) return sqlite3_result_null(ctx);
    if (!IsNull(argv[1]) && !NumberOf(argv[1], d)) return sqlite3_result_null(ctx);
    double m = std::pow(10.0, std::trunc(d));
    double x = v * m;
    // Rounding half away from zero, with a nudge for binary representation of .5 cases.
    x = round ? (x >= 0 ? std::floor(x + 0.5 + 1e-9) : -std::floor(-x + 0.5 + 1e-9))
              : std::trunc(x);
    ResultNumber(ctx, x / m);
}

void FnTruncNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnTruncRoundNum(ctx, argv, false); });
}
void FnRoundNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { FnTruncRoundNum(ctx, argv, true); });
}

void FnDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double a, b;
        if (!NumberOf(argv[0], a) || !NumberOf(argv[1], b)) return sqlite3_result_null(ctx);
        if (b == 0) OraError(1476, "divisor is equal to zero");
        ResultNumber(ctx, a / b);
    });
}

// Decimal arithmetic as far as it matters for NUMBER: integers stay exact 64-bit
// integers (beyond that range the result is binary floating point); a result with a
// fraction is rounded to 15 significant digits, the precision a double holds exactly,
// so that 0.1 + 0.2 is 0.3 and sums of amounts carry no binary residue.
double Decimal15(double v) {
    if (v == 0 || !std::isfinite(v)) return v;
    // Scaled so that 15 significant digits are the integer part: rounding that integer
    // and dividing by an exact power of ten gives the double nearest the decimal.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    int p = 14 - static_cast<int>(std::floor(std::log10(std::fabs(v))));
    if (p >= 0 && p <= 22) return std::nearbyint(v * kPow10[p]) / kPow10[p];
    char buf[32];
    snprintf(buf, sizeof buf, "%.15g", v);
    return std::strtod(buf, nullptr);
}

void ResultDecimal(sqlite3_context* ctx, double v) {
    if (!std::isfinite(v)) OraError(1426, "numeric overflow");
    ResultNumber(ctx, v == std::floor(v) ? v : Decimal15(v));
}

// Integer + - *: false when the result does not fit in 64 bits.
bool IntegerStep(char op, int64_t a, int64_t b, int64_t& r) {
    return !(op == '+'   ? __builtin_add_overflow(a, b, &r)
             : op == '-' ? __builtin_sub_overflow(a, b, &r)
                         : __builtin_mul_overflow(a, b, &r));
}

template <char Op>
void FnArith(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        int64_t r;
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER &&
            sqlite3_value_type(argv[1]) == SQLITE_INTEGER &&
            IntegerStep(Op, sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), r))
            return sqlite3_result_int64(ctx, r);
        double a, b;
        if (!NumberOf(argv[0], a) || !NumberOf(argv[1], b)) return sqlite3_result_null(ctx);
        ResultDecimal(ctx, Op == '+' ? a + b : Op == '-' ? a - b : a * b);
    });
}

// A chain of operators of one precedence level: ora_arith(a, '+', b, '-', c ...), folded
// left to right with the same rules as one operator at a time.
void FnArithChain(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        bool isInt = sqlite3_value_type(argv[0]) == SQLITE_INTEGER, null = false;
        int64_t iacc = isInt ? sqlite3_value_int64(argv[0]) : 0;
        double acc = 0;
        if (!isInt && !NumberOf(argv[0], acc)) null = true;
        for (int i = 1; i + 1 < argc; i += 2) {
            char op = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]))[0];
            sqlite3_value* v = argv[i + 1];
            int64_t ir;
            if (isInt && op != '/' && sqlite3_value_type(v) == SQLITE_INTEGER &&
                IntegerStep(op, iacc, sqlite3_value_int64(v), ir)) {
                iacc = ir;
                continue;
            }
            if (isInt) {
                acc = static_cast<double>(iacc);
                isInt = false;
            }
            double b;
            if (!NumberOf(v, b)) {
                null = true;  // the rest is still checked for text that is not a number
                continue;
            }
            if (op == '/' && b == 0 && !null) OraError(1476, "divisor is equal to zero");
            double r = op == '+' ? acc + b : op == '-' ? acc - b : op == '*' ? acc * b : acc / b;
            if (!std::isfinite(r) && !null) OraError(1426, "numeric overflow");
            acc = r == std::floor(r) || op == '/' ? r : Decimal15(r);
            if (acc == std::floor(acc) && std::fabs(acc) < 9.2e18) {
                iacc = static_cast<int64_t>(acc);
                isInt = true;
            }
        }
        if (null) return sqlite3_result_null(ctx);
        if (isInt) return sqlite3_result_int64(ctx, iacc);
        ResultDecimal(ctx, acc);
    });
}

// SUM and AVG: integers summed exactly, fractions with compensated (Neumaier) summation
// and rounded as above at the end. Plain doubles: SQLite's aggregate context is only
// 8-byte aligned.
struct SumState {
    int64_t isum = 0;
    double fsum = 0, comp = 0;
    int64_t count = 0;
    bool fractional = false;
    void Add(double v) {
        double t = fsum + v;
        comp += std::fabs(fsum) >= std::fabs(v) ? (fsum - t) + v : (v - t) + fsum;
        fsum = t;
    }
    double Total() const { return fractional ? fsum + comp : static_cast<double>(isum); }
};

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
        if (!st) OraError(4030, "out of process memory");
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
        ++st->count;
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && !st->fractional) {
            int64_t r;
            if (!__builtin_add_overflow(st->isum, sqlite3_value_int64(argv[0]), &r)) {
                st->isum = r;
                return;
            }
        }
        double v;
        if (!NumberOf(argv[0], v)) {
            --st->count;
            return;
        }
        if (!st->fractional) {
            st->fractional = true;
            st->fsum = static_cast<double>(st->isum);
        }
        st->Add(v);
    });
}

void SumFinal(sqlite3_context* ctx) {
    Guard(ctx, [&] {
        auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
        if (!st || st->count == 0) return sqlite3_result_null(ctx);
        if (!st->fractional) return sqlite3_result_int64(ctx, st->isum);
        ResultDecimal(ctx, st->Total());
    });
}

void AvgFinal(sqlite3_context* ctx) {
    Guard(ctx, [&] {
        auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
        if (!st || st->count == 0) return sqlite3_result_null(ctx);
        ResultDecimal(ctx, st->Total() / static_cast<double>(st->count));
    });
}

// A scalar subquery: more than one row is ORA-01427.
void SingleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(void*)));
        if (!slot) OraError(4030, "out of process memory");
        if (*slot) OraError(1427, "single-row subquery returns more than one row");
        *slot = sqlite3_value_dup(argv[0]);
        if (!*slot) OraError(4030, "out of process memory");
    });
}

void SingleFinal(sqlite3_context* ctx) {
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, *slot);
    sqlite3_value_free(*slot);
    *slot = nullptr;
}

// ROWNUM conditions of a query block as a row limit: the rows kept are the longest
// prefix 1..m whose every number satisfies each condition (a row is numbered only when
// it is kept, so the first number that fails ends the rows). Arguments are pairs
// (operator, bound); -1 is no limit.
void FnRownumLimit(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double limit = -1;  // none
        auto cap = [&](double m) {
            if (m >= 0) limit = limit < 0 ? m : std::min(limit, m);
        };
        for (int i = 0; i + 1 < argc; i += 2) {
            std::string op = TextOf(argv[i]);
            double k;
            if (!NumberOf(argv[i + 1], k)) {
                cap(0);  // a comparison with NULL is never true
                continue;
            }
            if (op == "<=")
                cap(std::max(0.0, std::floor(k)));
            else if (op == "<")
                cap(std::max(0.0, std::ceil(k) - 1));
            else if (op == "=")
                cap(k == 1 ? 1 : 0);
            else if (op == ">")
                cap(k < 1 ? -1 : 0);
            else if (op == ">=")
                cap(k <= 1 ? -1 : 0);
            else if (op == "<>")
                cap(k >= 1 && k == std::floor(k) ? k - 1 : -1);
        }
        sqlite3_result_int64(ctx, limit < 0 ? -1 : static_cast<int64_t>(std::min(limit, 9e18)));
    });
}

void FnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double a, b;
        if (!NumberOf(argv[0], a) || !NumberOf(argv[1], b)) return sqlite3_result_null(ctx);
        ResultNumber(ctx, b == 0 ? a : a - b * std::trunc(a / b));
    });
}

void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double n;
        if (IsNull(argv[0]) || !NumberOf(argv[1], n)) return sqlite3_result_null(ctx);
        int64_t secs = ToSeconds(DateOf(argv[0])) + static_cast<int64_t>(std::llround(n * 86400.0));
        ResultText(ctx, ToStored(FromSeconds(secs)));
    });
}

void FnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
        ResultNumber(
            ctx,
            static_cast<double>(ToSeconds(DateOf(argv[0])) - ToSeconds(DateOf(argv[1]))) / 86400.0);
    });
}

void FnAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double n;
        if (IsNull(argv[0]) || !NumberOf(argv[1], n)) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        bool last = c.d == DaysInMonth(c.y, c.mo);
        int total = c.y * 12 + (c.mo - 1) + static_cast<int>(std::trunc(n));
        c.y = total / 12;
        c.mo = total % 12 + 1;
        if (last || c.d > DaysInMonth(c.y, c.mo)) c.d = DaysInMonth(c.y, c.mo);
        ResultText(ctx, ToStored(c));
    });
}

void FnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        c.d = DaysInMonth(c.y, c.mo);
        ResultText(ctx, ToStored(c));
    });
}

// MONTHS_BETWEEN: whole months when both days are the same day of the month or both the
// last day of their months, else the difference in days (time included) over 31.
void FnMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
        Civil a = DateOf(argv[0]), b = DateOf(argv[1]);
        double months = (a.y - b.y) * 12.0 + (a.mo - b.mo);
        bool lastA = a.d == DaysInMonth(a.y, a.mo), lastB = b.d == DaysInMonth(b.y, b.mo);
        if (a.d == b.d || (lastA && lastB)) return ResultNumber(ctx, months);
        double secsA = a.d * 86400.0 + a.h * 3600 + a.mi * 60 + a.s;
        double secsB = b.d * 86400.0 + b.h * 3600 + b.mi * 60 + b.s;
        ResultDecimal(ctx, months + (secsA - secsB) / (31.0 * 86400.0));
    });
}

// NEXT_DAY: the first date after the given one that falls on the named day (a full or
// abbreviated English name), at the same time of day.
void FnNextDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
        Civil c = DateOf(argv[0]);
        std::string name = UpperAscii(TextOf(argv[1]));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        int target = -1;
        for (int d = 0; d < 7 && target < 0; ++d) {
            std::string full = kDays[d];
            if (name.size() >= 2 && full.compare(0, name.size(), name) == 0) target = d;
        }
        if (target < 0) OraError(1846, "not a valid day of the week");
        int64_t secs = ToSeconds(c);
        int dow = static_cast<int>((DayNumber(c.y, c.mo, c.d) + 6) % 7);
        int ahead = (target - dow + 7) % 7;
        secs += static_cast<int64_t>(ahead == 0 ? 7 : ahead) * 86400;
        ResultText(ctx, ToStored(FromSeconds(secs)));
    });
}


// Values written to a NUMBER(p,s) column: converted, rounded to the scale, checked.
void FnNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        double v;
        if (!NumberOf(argv[0], v)) return sqlite3_result_null(ctx);
        int p = sqlite3_value_int(argv[1]), s = sqlite3_value_int(argv[2]);
        if (p > 0) {
            double m = std::pow(10.0, s);
            double x = v * m;
            x = x >= 0 ? std::floor(x + 0.5 + 1e-9) : -std::floor(-x + 0.5 + 1e-9);
            v = x / m;
            if (std::fabs(v) >= std::pow(10.0, p - s))
                OraError(1438, "value larger than specified precision allowed for this column");
        }
        ResultNumber(ctx, v);
    });
}

void FnStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        std::string s = TextOf(argv[0]);
        int size = sqlite3_value_int(argv[1]);
        bool pad = sqlite3_value_int(argv[2]) != 0;
        if (size > 0) {
            auto n = CodePoints(s).size();
            if (static_cast<int>(n) > size)
                OraError(12899, "value too large for column " + TextOf(argv[3]) + " (actual: " +
                                    std::to_string(n) + ", maximum: " + std::to_string(size) + ")");
            if (pad && static_cast<int>(n) < size) s.append(size - n, ' ');
        }
        ResultText(ctx, s);
    });
}

void FnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] {
        if (IsNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
            OraError(932, "inconsistent datatypes: expected DATE got NUMBER");
        std::string text = TextOf(argv[0]);
        Civil c;
        if (ParseStored(text, c) && ValidCivil(c)) return ResultText(ctx, ToStored(c));
        c = ParseDate(text, SessionOf(ctx)->nlsDateFormat);
        ResultText(ctx, ToStored(c));
    });
}

void FnNextval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { sqlite3_result_int64(ctx, SessionOf(ctx)->NextVal(TextOf(argv[0]))); });
}

void FnCurrval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guard(ctx, [&] { sqlite3_result_int64(ctx, SessionOf(ctx)->CurrVal(TextOf(argv[0]))); });
}

void FnCall(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guard(ctx, [&] {
        std::vector<sys::Variant> args;
        for (int i = 1; i < argc; ++i) {
            switch (sqlite3_value_type(argv[i])) {
                case SQLITE_NULL:
                    args.emplace_back();
                    break;
                case SQLITE_INTEGER:
                    args.emplace_back(static_cast<double>(sqlite3_value_int64(argv[i])));
                    break;
                case SQLITE_FLOAT:
                    args.emplace_back(sqlite3_value_double(argv[i]));
                    break;
                default: {
                    std::string t = TextOf(argv[i]);
                    if (t.empty())
                        args.emplace_back();
                    else
                        args.emplace_back(t);
                }
            }
        }
        sys::Variant r = SessionOf(ctx)->CallFunction(TextOf(argv[0]), args);
        switch (r.type()) {
            case sys::Variant::Type::Null:
                sqlite3_result_null(ctx);
                break;
            case sys::Variant::Type::Integer:
                sqlite3_result_int64(ctx, r.AsInteger());
                break;
            case sys::Variant::Type::Float:
                ResultNumber(ctx, r.AsFloat());
                break;
            case sys::Variant::Type::DateTime:
                ResultText(ctx, DateToStored(r.AsDateTime()));
                break;
            default:
                ResultText(ctx, r.RawText());
        }
    });
}


}  // namespace
}  // namespace sqlite_fn

void RegisterFunctions(sqlite3* db, SessionImpl* s) {
    using namespace sqlite_fn;
    struct F {
        const char* name;
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const F fns[] = {
        {"like", 2, FnLike, true},
        {"like", 3, FnLike, true},
        {"ora_concat", -1, FnConcat, true},
        {"ora_upper", 1, FnUpper, true},
        {"ora_lower", 1, FnLower, true},
        {"ora_text", 1, FnText, true},
        {"ora_to_char_date", 2, FnToCharDate, false},
        {"ora_to_char_num", 2, FnToCharNum, true},
        {"ora_to_char_any", 2, FnToCharAny, false},
        {"ora_to_date", 2, FnToDate, false},
        {"ora_to_number", 1, FnToNumber, true},
        {"ora_trunc_date", 2, FnTruncDate, true},
        {"ora_trunc_num", 2, FnTruncNum, true},
        {"ora_round_num", 2, FnRoundNum, true},
        {"ora_div", 2, FnDiv, true},
        {"ora_mod", 2, FnMod, true},
        {"ora_add", 2, FnArith<'+'>, true},
        {"ora_sub", 2, FnArith<'-'>, true},
        {"ora_mul", 2, FnArith<'*'>, true},
        {"ora_rownum_limit", -1, FnRownumLimit, true},
        {"ora_arith", -1, FnArithChain, true},
        {"ora_last_day", 1, FnLastDay, true},
        {"ora_months_between", 2, FnMonthsBetween, true},
        {"ora_next_day", 2, FnNextDay, true},
        {"ora_initcap", 1, FnInitcap, true},
        {"ora_translate", 3, FnTranslate, true},
        {"ora_ascii", 1, FnAscii, true},
        {"ora_instr", 4, FnInstr, true},
        {"ora_date_add", 2, FnDateAdd, true},
        {"ora_date_diff", 2, FnDateDiff, true},
        {"ora_add_months", 2, FnAddMonths, true},
        {"ora_substr", 2, FnSubstr, true},
        {"ora_substr", 3, FnSubstr, true},
        {"ora_length", 1, FnLength, true},
        {"ora_lpad", 3, FnLpad, true},
        {"ora_rpad", 3, FnRpad, true},
        {"ora_replace", 3, FnReplace, true},
        {"ora_num", 4, FnNum, true},
        {"ora_str", 4, FnStr, true},
        {"ora_date", 2, FnDate, false},
        {"ora_nextval", 1, FnNextval, false},
        {"ora_currval", 1, FnCurrval, false},
        {"ora_call", -1, FnCall, false},
    };
    for (auto& f : fns) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function(db, f.name, f.argc, flags, s, f.fn, nullptr, nullptr);
    }
    int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "ora_sum", 1, det, s, nullptr, SumStep, SumFinal);
    sqlite3_create_function(db, "ora_avg", 1, det, s, nullptr, SumStep, AvgFinal);
    sqlite3_create_function(db, "ora_single", 1, det, s, nullptr, SingleStep, SingleFinal);
}

}  // namespace oracle
