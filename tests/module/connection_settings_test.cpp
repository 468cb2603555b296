/*
 * Checks two pure pieces of the module without a database: reading connection settings from text,
 * and deciding whether the server and local clocks are too far apart. The parsing rules sit in a
 * table that one parameterized test runs row by row. Separate tests cover narrow text conversion
 * and the limits of the clock check.
 */
#include "module/connection_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "module/clock_check.h"

namespace {

using module::ConnectionSettings;

struct SettingsCase {
    // Becomes the GoogleTest name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* id;
    std::string text;
    const char* key;
    // An empty string here stands for a key that is not found, since Value gives no separate sign
    // of absence.
    std::string expected;
};

class SettingsParse : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsParse, FindsTheValue) {
    const SettingsCase& c = GetParam();
    EXPECT_EQ(ConnectionSettings::Parse(c.text).Value(c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsParse,
    testing::Values(
        SettingsCase{"crlf", "SERVER NAME=db1\r\nUSER NAME=ana\r\n", "USER NAME", "ana"},
        SettingsCase{"lf_only", "SERVER NAME=db1\nUSER NAME=ana\n", "USER NAME", "ana"},
        SettingsCase{"cr_only", "SERVER NAME=db1\rUSER NAME=ana", "USER NAME", "ana"},
        SettingsCase{"cr_lf_is_one_end", "A=1\r\n\r\nB=2", "B", "2"},
        SettingsCase{"lower_case_key", "user name=ana", "USER NAME", "ana"},
        SettingsCase{"space_before_equals_is_part_of_key", "USER NAME =ana", "USER NAME", ""},
        SettingsCase{"value_untrimmed", "USER NAME= ana ", "USER NAME", " ana "},
        SettingsCase{"first_occurrence_wins", "SERVER NAME=a\nSERVER NAME=b", "SERVER NAME", "a"},
        SettingsCase{"value_after_first_equals", "PASSWORD=a=b", "PASSWORD", "a=b"},
        SettingsCase{"missing_key_is_empty", "SERVER NAME=a", "DEFAULT COMPANY", ""},
        SettingsCase{"lines_without_equals_ignored", "garbage\nDEFAULT COMPANY=3",
                     "DEFAULT COMPANY", "3"},
        SettingsCase{"empty_text", "", "SERVER NAME", ""},
        SettingsCase{"last_line_without_end", "X=1\nDEFAULT COMPANY=12", "DEFAULT COMPANY", "12"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(SettingsNarrow, ConvertsEightBitTextAndSurvivesGarbage) {
    // 0xE7 is "ç" in the Western Windows code page; in UTF-8 it is an invalid byte.
    EXPECT_EQ(module::NarrowToUtf8("Jo\xE7o", "CP1252"), "Jo\xC3\xA7o");
    // Only the bad byte becomes U+FFFD (EF BF BD); the "o" after it must survive.
    EXPECT_EQ(module::NarrowToUtf8("Jo\xE7o", "UTF-8"), "Jo\xEF\xBF\xBDo");
    EXPECT_EQ(module::NarrowToUtf8("Jo\xC3\xA7o", "UTF-8"), "Jo\xC3\xA7o");
    EXPECT_EQ(ConnectionSettings::FromNarrow("user name=ana\n").Value("USER NAME"), "ana");
    EXPECT_EQ(ConnectionSettings::FromNarrow(nullptr).Value("USER NAME"), "");

    // The filler and the bytes up to the line feed form one line with a huge key. It contains no
    // NUL, so c_str() passes the whole text, and the setting after it must still be found.
    std::string huge(5'000'000, 'x');
    huge += "\x01\x02\xFF=\x81\x8D\nSERVER NAME=ok";
    EXPECT_EQ(ConnectionSettings::FromNarrow(huge.c_str()).Value("SERVER NAME"), "ok");
}

TEST(ClockCheck, ThreeHoursPassesOneSecondMoreRefuses) {
    const sys::TDateTime local = sys::EncodeDateTime({2026, 12, 15, 10, 0, 0});
    const auto at = [](int h, int m, int s) {
        return sys::EncodeDateTime({2026, 12, 15, h, m, s});
    };
    // The limit is inclusive and works in both directions: 10800 seconds pass, 10801 do not.
    EXPECT_FALSE(module::RelogioServidorDivergente(at(13, 0, 0), local));
    EXPECT_FALSE(module::RelogioServidorDivergente(at(7, 0, 0), local));
    EXPECT_TRUE(module::RelogioServidorDivergente(at(13, 0, 1), local));
    EXPECT_TRUE(module::RelogioServidorDivergente(at(6, 59, 59), local));
    EXPECT_FALSE(module::RelogioServidorDivergente(local, local));

    // The server gives whole seconds; the local clock's milliseconds do not count.
    const sys::TDateTime localMs = sys::EncodeDateTime({2026, 12, 15, 10, 0, 0, 750});
    // Counting the milliseconds would give 10800.75 seconds and refuse this pair.
    EXPECT_FALSE(module::RelogioServidorDivergente(at(7, 0, 0), localMs));
    EXPECT_FALSE(module::RelogioServidorDivergente(at(13, 0, 0), localMs));
    EXPECT_TRUE(module::RelogioServidorDivergente(at(6, 59, 59), localMs));
    // Here the raw gap is only 10800.25 seconds. Rounding the local time up to 10:00:01 would make
    // it exactly three hours and pass, so the fraction must be cut off, giving 10801.
    EXPECT_TRUE(module::RelogioServidorDivergente(at(13, 0, 1), localMs));
}

}  // namespace
