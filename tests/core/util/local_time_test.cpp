/*
 * Sets a time zone for each test's scope and checks local_to_utc, utc_to_local and
 * local_utc_offset_seconds against it. Expected instants come from utc(), which uses plain
 * calendar arithmetic and so does not lean on the zone rules being tested.
 */
#include "core/util/local_time.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace qm {
namespace {

using test::ScopedTimeZone;

Instant utc(std::int64_t year, int month, int day, int hour, int minute, int second) {
    return {days_from_civil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second, 0};
}

TEST(LocalTime, ConvertsWithTheRulesOfTheDatesYear) {
    ScopedTimeZone zone("Europe/Berlin");
    // Winter (+01:00) and summer (+02:00) of the same zone.
    EXPECT_EQ(local_to_utc({2024, 1, 2, 3, 4, 5, 0}), utc(2024, 1, 2, 2, 4, 5));
    // The trailing 7 must come through unchanged while the whole seconds move back two hours.
    EXPECT_EQ(local_to_utc({2024, 7, 2, 3, 4, 5, 7}),
              (Instant{utc(2024, 7, 2, 1, 4, 5).seconds, 7}));
    EXPECT_EQ(local_utc_offset_seconds(utc(2024, 1, 2, 0, 0, 0)), 3600);
    EXPECT_EQ(local_utc_offset_seconds(utc(2024, 7, 2, 0, 0, 0)), 7200);
    EXPECT_EQ(utc_to_local(utc(2024, 7, 2, 1, 4, 5)), (LocalDateTime{2024, 7, 2, 3, 4, 5, 0}));
}

TEST(LocalTime, RefusesSkippedAndRepeatedWallTimes) {
    ScopedTimeZone zone("Europe/Berlin");
    // Clocks jump from 02:00 to 03:00 on 2024-03-31 and fall back from 03:00 to 02:00 on 10-27.
    EXPECT_EQ(local_to_utc({2024, 3, 31, 2, 30, 0, 0}).error(), LocalTimeError::Nonexistent);
    EXPECT_EQ(local_to_utc({2024, 10, 27, 2, 30, 0, 0}).error(), LocalTimeError::Ambiguous);
    // 03:00:00 is the first wall time after the gap, so it must convert.
    EXPECT_TRUE(local_to_utc({2024, 3, 31, 3, 0, 0, 0}).has_value());
}

TEST(LocalTime, RefusesImpossibleDates) {
    ScopedTimeZone zone("UTC");
    // UTC has no clock changes, so a refusal here comes from a field just past its limit, such as
    // hour 24.
    for (const LocalDateTime& bad :
         {LocalDateTime{2023, 2, 29, 0, 0, 0, 0}, LocalDateTime{2024, 13, 1, 0, 0, 0, 0},
          LocalDateTime{2024, 1, 1, 24, 0, 0, 0}, LocalDateTime{2024, 1, 1, 0, 0, 60, 0}}) {
        EXPECT_EQ(local_to_utc(bad).error(), LocalTimeError::OutOfRange);
    }
}

TEST(LocalTime, UnknownZoneAndColonPrefix) {
    {
        // The inner block ends this override before the next zone is set.
        ScopedTimeZone zone("Nowhere/Atlantis");
        EXPECT_EQ(local_utc_offset_seconds(utc(2024, 1, 1, 0, 0, 0)), 0);
    }
    ScopedTimeZone zone(":Asia/Shanghai");
    EXPECT_EQ(local_utc_offset_seconds(utc(2024, 1, 1, 0, 0, 0)), 8 * 3600);
    // Eight hours back from 03:04:05 crosses midnight into the previous day.
    EXPECT_EQ(local_to_utc({2024, 1, 2, 3, 4, 5, 0}), utc(2024, 1, 1, 19, 4, 5));
}

}  // namespace
}  // namespace qm
