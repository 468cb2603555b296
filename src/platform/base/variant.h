// A value as it travels between the database, the data-access layer and the user
// interface: null, whole number, floating point, text (UTF-8), date-time (day count)
// or bytes. Conversions follow the platform's rules: null reads as 0 or empty text;
// text that is not a number raises `Exception` when read as one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/datetime.h"

namespace sys {

class Variant {
public:
    enum class Type { Null, Integer, Float, String, DateTime, Bytes };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(int v) : type_(Type::Integer), v_(static_cast<int64_t>(v)) {}
    Variant(int64_t v) : type_(Type::Integer), v_(v) {}
    Variant(double v) : type_(Type::Float), v_(v) {}
    Variant(bool v) : type_(Type::Integer), v_(static_cast<int64_t>(v ? 1 : 0)) {}
    Variant(const char* s) : type_(Type::String), v_(std::string(s)) {}
    Variant(std::string s) : type_(Type::String), v_(std::move(s)) {}
    static Variant FromDateTime(TDateTime t) {
        Variant v;
        v.type_ = Type::DateTime;
        v.v_ = t;
        return v;
    }
    static Variant FromBytes(std::string bytes) {
        Variant v;
        v.type_ = Type::Bytes;
        v.v_ = std::move(bytes);
        return v;
    }

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    bool IsNumeric() const { return type_ == Type::Integer || type_ == Type::Float; }

    // Readers. Null gives 0 / empty text. Floats read as integers are rounded half away
    // from zero; text is parsed (a '.' or the given decimal separator) or raises.
    int64_t AsInteger() const;
    double AsFloat() const;
    // Text form: integers plainly, floats with up to 15 significant digits and no
    // exponent for ordinary magnitudes, date-times as "YYYY-MM-DD HH:MM:SS".
    std::string AsString() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const { return AsInteger() != 0; }
    // Bytes or text content, unchanged.
    const std::string& RawText() const;

    // Same type and same value (no conversion); Null equals Null.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    Type type_ = Type::Null;
    std::variant<std::monostate, int64_t, double, std::string> v_;
};

// Formats a double as the platform prints it: shortest text that reads back the same
// value, without exponent for magnitudes between 1e-5 and 1e15.
std::string FloatToStr(double v);
// Parses a number written with '.' or `decimalSeparator` as the decimal mark, after
// trimming blanks; returns false on any other text.
bool TryStrToFloat(const std::string& text, double& out, char decimalSeparator = '.');

}  // namespace sys
