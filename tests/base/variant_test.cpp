/*
 * Checks null reading, conversion, equality and number parsing on literal values; the tests share
 * no state. Conversions accept null and surrounding blanks but throw on text that is not a number,
 * whereas the parsing function reports failure through its result.
 */
#include "platform/base/variant.h"

#include <gtest/gtest.h>

#include "platform/base/exceptions.h"

namespace {

TEST(Variant, NullReadsAsZeroAndEmpty) {
    sys::Variant v;
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.AsInteger(), 0);
    EXPECT_EQ(v.AsFloat(), 0.0);
    EXPECT_EQ(v.AsString(), "");
}

TEST(Variant, ConvertsBetweenNumbersAndText) {
    EXPECT_EQ(sys::Variant(2.5).AsInteger(), 3);  // half away from zero
    EXPECT_EQ(sys::Variant(-2.5).AsInteger(), -3);
    EXPECT_EQ(sys::Variant("  42 ").AsInteger(), 42);
    EXPECT_EQ(sys::Variant("1.25").AsFloat(), 1.25);
    EXPECT_EQ(sys::Variant(0.1).AsString(), "0.1");
    EXPECT_EQ(sys::Variant(1234567.0).AsString(), "1234567");
    EXPECT_EQ(sys::Variant(static_cast<int64_t>(7)).AsString(), "7");
    EXPECT_THROW(sys::Variant("abc").AsFloat(), sys::Exception);
}

TEST(Variant, EqualityComparesTypeAndValue) {
    EXPECT_EQ(sys::Variant(1), sys::Variant(static_cast<int64_t>(1)));
    // Equality looks at the stored type first: int and int64_t share one integer type, a float is
    // another.
    EXPECT_NE(sys::Variant(1), sys::Variant(1.0));
    EXPECT_NE(sys::Variant(""), sys::Variant());
    EXPECT_EQ(sys::Variant(), sys::Variant(nullptr));
}

TEST(FloatText, ParsesWithLocaleSeparator) {
    double d = 0;
    EXPECT_TRUE(sys::TryStrToFloat("3,5", d, ','));
    EXPECT_EQ(d, 3.5);
    // With a comma as separator the dot is refused, not skipped, so "3.5" cannot turn into 35.
    EXPECT_FALSE(sys::TryStrToFloat("3.5", d, ','));
    EXPECT_FALSE(sys::TryStrToFloat("", d));
    EXPECT_FALSE(sys::TryStrToFloat("12abc", d));
}

}  // namespace
