#pragma once
// The machine's local time: wall times of the local time zone and their conversion to and from
// UTC with the rules of the year in question (not the offset in force today). The zone is the
// one named by $TZ when set (a leading ':' ignored), else /etc/localtime; an unknown zone name is
// UTC, as the C library treats it. A change of $TZ counts from the next call (tests set it); a
// change of the system's zone within a second.

#include <cstdint>

#include "core/util/expected.h"
#include "core/util/time.h"

namespace qm {

// A wall-clock date and time without an offset (proleptic Gregorian calendar).
struct LocalDateTime {
    std::int64_t year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    std::int32_t nanos = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// Why a local time has no single instant.
enum class LocalTimeError {
    Ambiguous,    // the wall time occurs twice (the hour repeated when daylight saving time ends)
    Nonexistent,  // the wall time is skipped (when daylight saving time begins)
    OutOfRange,   // a field out of range, or the result outside the record date range
};

// The instant at which the local clock shows `local`.
Expected<Instant, LocalTimeError> local_to_utc(const LocalDateTime& local);

// The local zone's offset from UTC in seconds at `instant` (east positive).
int local_utc_offset_seconds(Instant instant);

// The local wall time at `instant`.
LocalDateTime utc_to_local(Instant instant);

}  // namespace qm
