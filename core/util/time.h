#pragma once
// The one instant type of the program and its RFC 3339 text forms.
// An Instant is a UTC time with nanosecond resolution covering the record date range
// (proleptic Gregorian years -262143 to 262142).

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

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

// Reads an RFC 3339 date-time with an offset and converts it to UTC. Accepts "T", "t" or a
// space between date and time, "Z"/"z", "+hh:mm"/"-hh:mm" or "UTC" in any letter case as the
// offset, a fraction of one or more digits (the first nine kept as nanoseconds, the rest dropped),
// and signed years as written by format_rfc3339_utc. Nothing may stand before or after it. A text
// without an offset, with a field out of range (a leap second included), or outside the record date
// range fails; the message says that an RFC 3339 date and time was expected and quotes the text.
std::expected<Instant, std::string> parse_rfc3339(std::string_view text);

}  // namespace qm
