#include "core/util/time.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qm {
namespace {

constexpr std::int64_t k20240501T083015 = 1'714'552'215;

struct WriteCase {
    Instant instant;
    std::string_view text;
};

TEST(Rfc3339, WritesUtcWithTheShortestOfThreeFractionLengths) {
    const WriteCase cases[] = {
        {{0, 0}, "1970-01-01T00:00:00Z"},
        {{k20240501T083015, 0}, "2024-05-01T08:30:15Z"},
        {{k20240501T083015, 500'000'000}, "2024-05-01T08:30:15.500Z"},
        {{k20240501T083015, 120'000'000}, "2024-05-01T08:30:15.120Z"},
        {{k20240501T083015, 1'000}, "2024-05-01T08:30:15.000001Z"},
        {{k20240501T083015, 123'456'000}, "2024-05-01T08:30:15.123456Z"},
        {{k20240501T083015, 1}, "2024-05-01T08:30:15.000000001Z"},
        {{k20240501T083015, 123'456'789}, "2024-05-01T08:30:15.123456789Z"},
        {{951'825'600, 0}, "2000-02-29T12:00:00Z"},
        // Before the epoch the fraction still counts forward from the whole second.
        {{-1, 0}, "1969-12-31T23:59:59Z"},
        {{-1, 500'000'000}, "1969-12-31T23:59:59.500Z"},
        // Years outside 0..9999 carry a sign and at least four digits.
        {{-62'167'219'200, 0}, "0000-01-01T00:00:00Z"},
        {{-62'167'219'201, 0}, "-0001-12-31T23:59:59Z"},
        {{-62'135'596'800, 0}, "0001-01-01T00:00:00Z"},
        {{253'402'300'799, 0}, "9999-12-31T23:59:59Z"},
        {{253'402'300'800, 0}, "+10000-01-01T00:00:00Z"},
        {{-8'334'601'228'800, 0}, "-262143-01-01T00:00:00Z"},
        {{8'210'266'876'799, 999'999'999}, "+262142-12-31T23:59:59.999999999Z"},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(format_rfc3339_utc(c.instant), c.text) << c.instant.seconds;
    }
}

TEST(Rfc3339, RangeEndsAreTheFirstAndLastInstantOfTheRecordYears) {
    EXPECT_EQ(format_rfc3339_utc(min_instant()), "-262143-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339_utc(max_instant()), "+262142-12-31T23:59:59.999999999Z");
}

struct ReadCase {
    std::string_view text;
    std::string_view written_back;
};

TEST(Rfc3339, ReadsOffsetsSeparatorsAndFractionsIntoUtc) {
    const ReadCase cases[] = {
        {"2024-05-01 16:30:15.25+08:00", "2024-05-01T08:30:15.250Z"},
        {"2024-05-01T16:30:15+08:00", "2024-05-01T08:30:15Z"},
        {"2024-05-01T00:30:15-08:00", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15-00:00", "2024-05-01T08:30:15Z"},
        {"2024-05-01t08:30:15z", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15Z", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15UTC", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15utc", "2024-05-01T08:30:15Z"},
        {"2024-05-01T08:30:15.5uTc", "2024-05-01T08:30:15.500Z"},
        {"2024-05-01T08:30:15.1Z", "2024-05-01T08:30:15.100Z"},
        {"2024-05-01T08:30:15.000001Z", "2024-05-01T08:30:15.000001Z"},
        {"2024-05-01T08:30:15.123456789Z", "2024-05-01T08:30:15.123456789Z"},
        {"2024-05-01T08:30:15.000000000Z", "2024-05-01T08:30:15Z"},
        // Digits after the ninth are dropped, never rounded into the nanoseconds.
        {"2024-05-01T08:30:15.1234567891Z", "2024-05-01T08:30:15.123456789Z"},
        {"2024-05-01T08:30:15.9999999999999+00:00", "2024-05-01T08:30:15.999999999Z"},
        {"2024-05-01T08:30:15.0000000009Z", "2024-05-01T08:30:15Z"},
        // The offset moves the date across day, month and year ends.
        {"2000-01-01T00:30:00+01:00", "1999-12-31T23:30:00Z"},
        {"2024-02-29T23:30:00-01:00", "2024-03-01T00:30:00Z"},
        {"1970-01-01T00:00:00+05:45", "1969-12-31T18:15:00Z"},
        // Signed years as the writer writes them.
        {"-0001-12-31T23:59:59Z", "-0001-12-31T23:59:59Z"},
        {"+10000-01-01T00:00:00Z", "+10000-01-01T00:00:00Z"},
        {"+0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"-262143-01-01T00:00:00Z", "-262143-01-01T00:00:00Z"},
        {"+262142-12-31T23:59:59.999999999Z", "+262142-12-31T23:59:59.999999999Z"},
        {"0000-02-29T00:00:00Z", "0000-02-29T00:00:00Z"},
    };
    for (const ReadCase& c : cases) {
        const auto instant = parse_rfc3339(c.text);
        ASSERT_TRUE(instant.has_value()) << c.text << ": " << instant.error();
        EXPECT_EQ(format_rfc3339_utc(*instant), c.written_back) << c.text;
    }
}

TEST(Rfc3339, RejectsTextsThatAreNotADateTimeWithOffset) {
    const std::string_view cases[] = {
        "",
        "2024-05-01T08:30:15",              // no offset
        "2024-05-01",                       // no time
        "2024-05-01T08:30Z",                // no seconds
        "2024-13-01T00:00:00Z",             // month 13
        "2024-00-01T00:00:00Z",             // month 0
        "2024-04-31T00:00:00Z",             // day 31 in April
        "2024-05-00T00:00:00Z",             // day 0
        "2023-02-29T00:00:00Z",             // no leap day
        "1900-02-29T00:00:00Z",             // century without leap day
        "2024-05-01T24:00:00Z",             // hour 24
        "2024-05-01T08:60:00Z",             // minute 60
        "2024-05-01T08:30:60Z",             // leap second
        "2024-05-01T08:30:15.Z",            // empty fraction
        "2024-05-01T08:30:15.12345678912",  // long fraction, no offset
        "2024-05-01X08:30:15Z",             // separator
        "2024-05-01T08:30:15+0800",         // offset without colon
        "2024-05-01T08:30:15+08",           // offset without minutes
        "2024-05-01T08:30:15+24:00",        // offset hour 24
        "2024-05-01T08:30:15+08:60",        // offset minute 60
        "2024-05-01T08:30:15 UTC",          // space before the offset
        "2024-05-01T08:30:15UT",            // truncated UTC
        "2024-05-01T08:30:15ZZ",            // trailing characters
        "2024-05-01T08:30:15Z ",            // trailing space
        " 2024-05-01T08:30:15Z",            // leading space
        "24-05-01T08:30:15Z",               // two-digit year
        "12024-05-01T08:30:15Z",            // five digits without a sign
        "+024-05-01T08:30:15Z",             // signed year with three digits
        "2024-5-1T08:30:15Z",               // one-digit month and day
        "2024-05-01T8:30:15Z",              // one-digit hour
        "+262143-01-01T00:00:00Z",          // after the record range
        "-262144-12-31T23:59:59Z",          // before the record range
        "+262142-12-31T23:59:59-00:01",     // in range as written, after it in UTC
        "-262143-01-01T00:00:00+00:01",     // in range as written, before it in UTC
        "+9999999999-01-01T00:00:00Z",      // absurdly long year
    };
    for (const std::string_view text : cases) {
        const auto instant = parse_rfc3339(text);
        EXPECT_FALSE(instant.has_value()) << text;
    }
}

TEST(Rfc3339, ErrorSaysAnRfc3339DateAndTimeWasExpected) {
    const auto instant = parse_rfc3339("2024-05-01 08:30");
    ASSERT_FALSE(instant.has_value());
    EXPECT_EQ(instant.error(), "expected an RFC 3339 date and time, found `2024-05-01 08:30`");

    // A long text is cut in the message, never mid-character.
    const std::string long_text = "2024-05-01T08:30:15Z" + std::string(100, 'x') + "\xE4\xB8\xAD";
    const auto long_error = parse_rfc3339(long_text);
    ASSERT_FALSE(long_error.has_value());
    EXPECT_TRUE(long_error.error().starts_with("expected an RFC 3339 date and time, found `"));
    EXPECT_LT(long_error.error().size(), 120u);
}

struct RulesCase {
    std::string_view text;
    std::string_view by_default;  // written back in UTC, or "" when refused
    std::string_view by_rules;    // the same under the rules of the test
};

TEST(Rfc3339, RulesCanRefuseSignedYearsAndTheUtcWordAndAcceptLeapSeconds) {
    const Rfc3339Rules rules{.signed_years = false, .utc_offset_word = false, .leap_second = true};
    const RulesCase cases[] = {
        {"2024-05-01T08:30:15+08:00", "2024-05-01T00:30:15Z", "2024-05-01T00:30:15Z"},
        {"+10000-01-01T00:00:00Z", "+10000-01-01T00:00:00Z", ""},
        {"-0001-12-31T23:59:59Z", "-0001-12-31T23:59:59Z", ""},
        {"+2024-05-01T08:30:15Z", "2024-05-01T08:30:15Z", ""},
        {"2024-05-01T08:30:15UTC", "2024-05-01T08:30:15Z", ""},
        {"2024-05-01T08:30:15utc", "2024-05-01T08:30:15Z", ""},
        // A leap second counts on into the next minute, across day and year ends.
        {"2016-12-31T23:59:60Z", "", "2017-01-01T00:00:00Z"},
        {"2016-12-31T23:59:60.5+00:00", "", "2017-01-01T00:00:00.500Z"},
        {"2015-06-30T23:59:60-02:00", "", "2015-07-01T02:00:00Z"},
        {"2024-05-01T08:30:61Z", "", ""},
        {"2024-05-01T08:60:00Z", "", ""},
    };
    for (const RulesCase& c : cases) {
        const auto by_default = parse_rfc3339(c.text);
        EXPECT_EQ(by_default ? format_rfc3339_utc(*by_default) : "", c.by_default) << c.text;
        const auto by_rules = parse_rfc3339(c.text, rules);
        EXPECT_EQ(by_rules ? format_rfc3339_utc(*by_rules) : "", c.by_rules) << c.text;
    }
}

TEST(DateTimeText, TakesATextApartWithOrWithoutAnOffset) {
    const auto local = read_date_time_text("2024-05-01 08:30:15.25");
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->year, 2024);
    EXPECT_EQ(local->month, 5);
    EXPECT_EQ(local->day, 1);
    EXPECT_EQ(local->hour, 8);
    EXPECT_EQ(local->minute, 30);
    EXPECT_EQ(local->second, 15);
    EXPECT_EQ(local->nanos, 250'000'000);
    EXPECT_EQ(local->separator, ' ');
    EXPECT_EQ(local->offset_seconds, std::nullopt);
    EXPECT_EQ(instant_of_date_time_text(*local), std::nullopt);  // a wall time names no instant

    const auto offset = read_date_time_text("2024-05-01t08:30:15-09:30");
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(offset->separator, 't');
    EXPECT_EQ(offset->offset_seconds, -(9 * 3600 + 30 * 60));
    EXPECT_EQ(instant_of_date_time_text(*offset), parse_rfc3339("2024-05-01T18:00:15Z").value());

    // Out of the record range as UTC, though every field is in range.
    const auto late = read_date_time_text("+262142-12-31T23:59:59-00:01");
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(instant_of_date_time_text(*late), std::nullopt);

    for (const std::string_view text :
         {"2024-05-01", "2024-05-01T08:30", "2024-02-30T00:00:00", "2024-05-01T08:30:60",
          "2024-05-01T08:30:15.", "2024-05-01T08:30:15 ", "2024-05-01T08:30:15+08"}) {
        EXPECT_FALSE(read_date_time_text(text).has_value()) << text;
    }
    EXPECT_TRUE(read_date_time_text("2024-05-01T08:30:60", {.leap_second = true}).has_value());
}

TEST(Rfc3339, WritesWallTimeWithAFixedOffset) {
    const Instant instant{k20240501T083015, 250'000'000};
    EXPECT_EQ(format_rfc3339_offset(instant, 8 * 3600), "2024-05-01T16:30:15.250+08:00");
    EXPECT_EQ(format_rfc3339_offset(instant, 0), "2024-05-01T08:30:15.250+00:00");
    EXPECT_EQ(format_rfc3339_offset(instant, -(9 * 3600 + 30 * 60)),
              "2024-04-30T23:00:15.250-09:30");
    // Every offset form names the same instant.
    for (const int offset : {0, 8 * 3600, -(9 * 3600 + 30 * 60), 5 * 3600 + 45 * 60}) {
        const auto read_back = parse_rfc3339(format_rfc3339_offset(instant, offset));
        ASSERT_TRUE(read_back.has_value());
        EXPECT_EQ(*read_back, instant) << offset;
    }
}

TEST(Rfc3339, OffsetWithSecondsIsRoundedToWholeMinutesAndStillNamesTheInstant) {
    const Instant instant{k20240501T083015, 0};
    const std::string text = format_rfc3339_offset(instant, 3600 + 59);  // 01:00:59
    EXPECT_EQ(text, "2024-05-01T09:31:15+01:01");
    EXPECT_EQ(parse_rfc3339(text).value(), instant);
}

TEST(UnixMillis, FloorsTowardsThePastOnBothSidesOfTheEpoch) {
    EXPECT_EQ(unix_millis({k20240501T083015, 999'999'999}), k20240501T083015 * 1000 + 999);
    EXPECT_EQ(unix_millis({0, 0}), 0);
    EXPECT_EQ(unix_millis({-1, 999'999'999}), -1);  // one nanosecond before the epoch
    EXPECT_EQ(unix_millis({-1, 500'000}), -1000);
    EXPECT_EQ(unix_millis({-2, 0}), -2000);
}

TEST(UnixMillis, ConvertsBackToTheSameInstant) {
    for (const std::int64_t millis :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{-1000},
          std::int64_t{-1001}, k20240501T083015 * 1000 + 250}) {
        const Instant instant = from_unix_millis(millis);
        EXPECT_GE(instant.nanos, 0) << millis;
        EXPECT_LT(instant.nanos, 1'000'000'000) << millis;
        EXPECT_EQ(unix_millis(instant), millis);
    }
    EXPECT_EQ(from_unix_millis(-1), (Instant{-1, 999'000'000}));
}

TEST(NowUtc, ReadsTheSystemClockAsANormalisedInstant) {
    const Instant now = now_utc();
    EXPECT_GE(now.nanos, 0);
    EXPECT_LT(now.nanos, 1'000'000'000);
    EXPECT_GT(now, (Instant{k20240501T083015, 0}));  // the clock of the test machine is current
}

}  // namespace
}  // namespace qm
