#pragma once
// The one instant type of the program and its RFC 3339 text forms.
// An Instant is a UTC time with nanosecond resolution covering the record date range
// (proleptic Gregorian years -262143 to 262142).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

struct Instant {
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::int32_t nanos = 0;    // 0 .. 999'999'999, always forward from `seconds`

    auto operator<=>(const Instant&) const = default;
};

// A proleptic Gregorian calendar date.
struct CivilDate {
    std::int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Days since 1970-01-01 of a calendar date (the fields already valid), and back.
std::int64_t days_from_civil(std::int64_t year, int month, int day);
CivilDate civil_from_days(std::int64_t days);

// First and last instants of the record date range.
Instant min_instant();
Instant max_instant();

// The system clock, read precisely.
Instant now_utc();

// Milliseconds since the epoch, the part below one millisecond dropped (towards the past).
std::int64_t unix_millis(Instant instant);
Instant from_unix_millis(std::int64_t millis);

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z": the fraction only when it is not zero, with
// 3 digits for whole milliseconds, else 6 for whole microseconds, else 9. A year outside
// 0..9999 is written with its sign and at least four digits ("+10000", "-0001").
std::string format_rfc3339_utc(Instant instant);

// The same form with a fixed offset from UTC in seconds ("+08:00"; "+00:00" for 0, never "Z"),
// the date and time being the wall time at that offset. An offset that is not a whole number of
// minutes is rounded to the nearest minute, wall time included, so the text names the instant.
std::string format_rfc3339_offset(Instant instant, int offset_seconds);

// What a date-time reader accepts beyond the common RFC 3339 form.
struct Rfc3339Rules {
    // Years outside 0..9999 with their sign and four or more digits, as format_rfc3339_utc
    // writes them; without this a year is exactly four digits.
    bool signed_years = true;
    // "UTC" in any letter case in place of the offset.
    bool utc_offset_word = true;
    // A second of 60 (a leap second), which names the first second of the next minute.
    bool leap_second = false;
};

// A date-time text taken apart but not converted: the date, "T", "t" or a space, the time, an
// optional fraction and an optional offset, each field within its range.
struct DateTimeText {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;  // 60 only under the leap-second rule
    std::int32_t nanos = 0;
    char separator = 'T';               // as written
    std::optional<int> offset_seconds;  // absent when the text has no offset
};

// The parts of a date-time text in the form parse_rfc3339 reads, except that the offset may be
// missing (a wall time for the caller to place); none for any other text.
std::optional<DateTimeText> read_date_time_text(std::string_view text, Rfc3339Rules rules = {});

// The instant a date-time text names; none when it has no offset or lies outside the record
// date range.
std::optional<Instant> instant_of_date_time_text(const DateTimeText& parts);

// Reads an RFC 3339 date-time with an offset and converts it to UTC. Accepts "T", "t" or a
// space between date and time, "Z"/"z", "+hh:mm"/"-hh:mm" or (by default) "UTC" in any letter
// case as the offset, a fraction of one or more digits (the first nine kept as nanoseconds, the
// rest dropped), and (by default) signed years as written by format_rfc3339_utc. Nothing may
// stand before or after it. A text without an offset, with a field out of range (a leap second
// unless the rules allow it), or outside the record date range fails; the message says that an
// RFC 3339 date and time was expected and quotes the text.
Expected<Instant, std::string> parse_rfc3339(std::string_view text, Rfc3339Rules rules = {});

}  // namespace qm
