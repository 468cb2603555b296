/*
 * Turns a tagged value into the number, text or date a caller asks for. Each reader switches on
 * the stored type: null gives zero or empty text, stored numbers convert directly, and text goes
 * through a parser that makes the reader raise when it fails. FloatToStr and TryStrToFloat are the
 * two directions between doubles and text and can also be used alone.
 */
#include "platform/base/variant.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/exceptions.h"

namespace sys {

std::string FloatToStr(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // Catches negative zero as well, which would otherwise print with a minus sign.
    if (v == 0) return "0";
    char buf[400];
    const double mag = std::fabs(v);
    // Both bounds matter: 0.00001 still prints in fixed form, while 1e15 already prints as
    // "1e+15".
    const auto fmt =
        (mag < 1e-5 || mag >= 1e15) ? std::chars_format::scientific : std::chars_format::fixed;
    // Shortest text that reads back the same value.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt);
    // to_chars writes no terminating zero, so the length has to come from r.ptr.
    return std::string(buf, r.ptr);
}

bool TryStrToFloat(const std::string& text, double& out, char decimalSeparator) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    if (b == e) return false;
    std::string s = text.substr(b, e - b);
    // With ',' as separator "1,5" becomes "1.5", but "1.5" is refused, so a dot used for grouping
    // is not taken for a decimal mark.
    if (decimalSeparator != '.') {
        for (char& c : s) {
            if (c == decimalSeparator)
                c = '.';
            else if (c == '.')
                return false;
        }
    }
    // strtod by itself also accepts hexadecimal, "inf" and "nan"; this filter keeps them out, so
    // the "INF" and "NAN" of FloatToStr do not read back.
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // Text parsed only in part, such as "1-2", and values out of range, such as "1e999", fail
    // here; out is left untouched.
    if (end != s.c_str() + s.size() || errno == ERANGE) return false;
    out = v;
    return true;
}

int64_t Variant::AsInteger() const {
    switch (type_) {
        case Type::Null:
            return 0;
        case Type::Integer:
            return std::get<int64_t>(v_);
        case Type::Float:
        case Type::DateTime:
            return static_cast<int64_t>(std::llround(std::get<double>(v_)));
        case Type::String:
        case Type::Bytes: {
            double d;
            if (!TryStrToFloat(std::get<std::string>(v_), d))
                throw Exception("'" + std::get<std::string>(v_) + "' is not a valid integer value");
            // Fractions in text are rounded, not refused: "2.5" gives 3 and "-2.5" gives -3.
            return static_cast<int64_t>(std::llround(d));
        }
    }
    return 0;
}

double Variant::AsFloat() const {
    switch (type_) {
        case Type::Null:
            return 0;
        case Type::Integer:
            return static_cast<double>(std::get<int64_t>(v_));
        case Type::Float:
        case Type::DateTime:
            return std::get<double>(v_);
        case Type::String:
        case Type::Bytes: {
            double d;
            if (!TryStrToFloat(std::get<std::string>(v_), d))
                throw Exception("'" + std::get<std::string>(v_) +
                                "' is not a valid floating point value");
            return d;
        }
    }
    return 0;
}

std::string Variant::AsString() const {
    switch (type_) {
        case Type::Null:
            return {};
        case Type::Integer:
            return std::to_string(std::get<int64_t>(v_));
        case Type::Float:
            return FloatToStr(std::get<double>(v_));
        case Type::DateTime:
            return IsoDateTime(std::get<double>(v_));
        case Type::String:
        case Type::Bytes:
            return std::get<std::string>(v_);
    }
    return {};
}

// Numbers are taken as day counts as they stand; only text is parsed.
TDateTime Variant::AsDateTime() const {
    switch (type_) {
        case Type::Null:
            return 0;
        case Type::Integer:
            return static_cast<double>(std::get<int64_t>(v_));
        case Type::Float:
        case Type::DateTime:
            return std::get<double>(v_);
        case Type::String:
        case Type::Bytes: {
            TDateTime t;
            if (!TryParseIsoDateTime(std::get<std::string>(v_), t))
                throw Exception("'" + std::get<std::string>(v_) + "' is not a valid date and time");
            return t;
        }
    }
    return 0;
}

const std::string& Variant::RawText() const {
    // Gives the returned reference something lasting to point to when the value holds no text.
    static const std::string empty;
    if (type_ == Type::String || type_ == Type::Bytes) return std::get<std::string>(v_);
    return empty;
}

// The type has to be compared too, since Float and DateTime both store a double, and String and
// Bytes both store a string.
bool Variant::operator==(const Variant& other) const {
    return type_ == other.type_ && v_ == other.v_;
}

}  // namespace sys
