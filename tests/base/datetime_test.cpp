/*
 * Checks the conversions between calendar fields, day counts and text. Fixed pairs drive encoding
 * and decoding separately, and the text tests parse ISO strings and format one moment with several
 * patterns.
 */
#include "platform/base/datetime.h"

#include <gtest/gtest.h>

#include "platform/base/date_format.h"

namespace {

struct DateCase {
    // Becomes the test name's suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* id;
    sys::CivilDateTime civil;
    // Whole days from 1899-12-30, with the time as a fraction that grows away from zero: 06:00 on
    // the day before is -1 and 0.25, written -1.25, not -0.75.
    double days;
};

class DateTimeTest : public testing::TestWithParam<DateCase> {};

TEST_P(DateTimeTest, EncodesAndDecodesDayCounts) {
    const DateCase& c = GetParam();
    EXPECT_DOUBLE_EQ(sys::EncodeDateTime(c.civil), c.days);
    // Decodes the table's value, not the encoded result, so matching errors in both directions
    // cannot cancel out.
    const sys::CivilDateTime back = sys::DecodeDateTime(c.days);
    EXPECT_EQ(back.year, c.civil.year);
    EXPECT_EQ(back.month, c.civil.month);
    EXPECT_EQ(back.day, c.civil.day);
    EXPECT_EQ(back.hour, c.civil.hour);
    EXPECT_EQ(back.minute, c.civil.minute);
    EXPECT_EQ(back.second, c.civil.second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeTest,
    testing::Values(DateCase{"epoch", {1899, 12, 30}, 0.0},
                    DateCase{"noon_after_epoch", {1899, 12, 31, 12}, 1.5},
                    DateCase{"y2000", {2000, 1, 1}, 36526.0},
                    DateCase{"leap_day_six_am", {2024, 2, 29, 6}, 45351.25},
                    DateCase{"before_epoch_keeps_forward_fraction", {1899, 12, 29, 6}, -1.25}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(DateTime, IsoTextRoundTripsAndRejectsGarbage) {
    sys::TDateTime t;
    ASSERT_TRUE(sys::TryParseIsoDateTime("2026-12-15 13:45:07", t));
    EXPECT_EQ(sys::IsoDateTime(t), "2026-12-15 13:45:07");
    EXPECT_FALSE(sys::TryParseIsoDateTime("2026-13-01", t));
    EXPECT_FALSE(sys::TryParseIsoDateTime("15/12/2026", t));
    EXPECT_FALSE(sys::TryParseIsoDateTime("2026-12-15 10:00:00x", t));
}

// 'm' is minutes when the format letter before it is an hour, whatever separators stand
// between them; otherwise it is the month.
TEST(DateTime, FormatReadsMAfterAnHourAsMinutes) {
    // Month 3 and minute 5 differ, so a misread 'm' shows.
    const sys::TDateTime t = sys::EncodeDateTime({2026, 3, 7, 9, 5, 0, 0});
    struct Caso {
        const char* formato;
        const char* esperado;
    };
    for (const Caso& c : {Caso{"hh:mm", "09:05"}, Caso{"hh.mm", "09.05"}, Caso{"hh mm", "09 05"},
                          Caso{"hh-m", "09-5"}, Caso{"hh'h'mm", "09h05"},
                          Caso{"dd/mm/yyyy hh.mm", "07/03/2026 09.05"},
                          Caso{"hh.nn mm", "09.05 03"}, Caso{"mm/yyyy", "03/2026"}}) {
        // In "hh.nn mm" the letter before 'mm' is 'n', not an hour, so it gives month 03.
        EXPECT_EQ(sys::FormatDateTime(c.formato, t), c.esperado) << c.formato;
    }
}

}  // namespace
