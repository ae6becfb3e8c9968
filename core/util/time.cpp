#include "core/util/time.h"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "core/util/expected.h"
#include "core/util/numeric.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int32_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kMinYear = -262'143;
constexpr std::int64_t kMaxYear = 262'142;

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

bool is_leap_year(std::int64_t year) {
    return floor_mod(year, 4) == 0 && (floor_mod(year, 100) != 0 || floor_mod(year, 400) == 0);
}

int days_in_month(std::int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

void append_digits(std::string& out, std::int64_t value, int width) {
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = length; i < width; ++i) {
        out.push_back('0');
    }
    while (length > 0) {
        out.push_back(buffer[--length]);
    }
}

// Date, time and fraction of the wall time `seconds`/`nanos`, without any offset.
void append_wall_time(std::string& out, std::int64_t seconds, std::int32_t nanos) {
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t second_of_day = seconds - days * kSecondsPerDay;
    const CivilDate date = civil_from_days(days);
    if (date.year < 0) {
        out.push_back('-');
        append_digits(out, -date.year, 4);
    } else if (date.year > 9999) {
        out.push_back('+');
        append_digits(out, date.year, 4);
    } else {
        append_digits(out, date.year, 4);
    }
    out.push_back('-');
    append_digits(out, date.month, 2);
    out.push_back('-');
    append_digits(out, date.day, 2);
    out.push_back('T');
    append_digits(out, second_of_day / 3600, 2);
    out.push_back(':');
    append_digits(out, second_of_day / 60 % 60, 2);
    out.push_back(':');
    append_digits(out, second_of_day % 60, 2);
    if (nanos != 0) {
        out.push_back('.');
        if (nanos % 1'000'000 == 0) {
            append_digits(out, nanos / 1'000'000, 3);
        } else if (nanos % 1'000 == 0) {
            append_digits(out, nanos / 1'000, 6);
        } else {
            append_digits(out, nanos, 9);
        }
    }
}

// A cursor over the text being read; every read either consumes what it asked for or fails.
class TimeTextReader {
public:
    explicit TimeTextReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    std::size_t remaining() const { return text_.size() - pos_; }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    bool take(char c) {
        if (at_end() || text_[pos_] != c) {
            return false;
        }
        ++pos_;
        return true;
    }

    // Between `min_digits` and `max_digits` decimal digits as a number; `count` gets how many.
    bool digits(int min_digits, int max_digits, std::int64_t& value, int* count = nullptr) {
        value = 0;
        int n = 0;
        while (n < max_digits && !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++n;
        }
        if (count != nullptr) {
            *count = n;
        }
        return n >= min_digits;
    }

    bool take_ascii_ci(std::string_view word) {
        if (remaining() < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = text_[pos_ + i];
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (c != word[i]) {
                return false;
            }
        }
        pos_ += word.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool next_is_digit(const TimeTextReader& reader) {
    return reader.peek() >= '0' && reader.peek() <= '9';
}

}  // namespace

// Days since 1970-01-01 of a proleptic Gregorian date. The year is shifted to start in March so
// that the leap day is the last day of the shifted year; eras are the 400-year cycles.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t year_of_era = year - era * 400;                         // 0..399
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;      // March = 0
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;  // 0..365
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;  // 0..146096
    return era * 146'097 + day_of_era - 719'468;
}

// The inverse of days_from_civil.
CivilDate civil_from_days(std::int64_t days) {
    days += 719'468;
    const std::int64_t era = floor_div(days, 146'097);
    const std::int64_t day_of_era = days - era * 146'097;  // 0..146096
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) /
        365;  // 0..399
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // 0..365
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;              // March = 0
    const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

Instant min_instant() {
    return {days_from_civil(kMinYear, 1, 1) * kSecondsPerDay, 0};
}

Instant max_instant() {
    return {days_from_civil(kMaxYear + 1, 1, 1) * kSecondsPerDay - 1, kNanosPerSecond - 1};
}

Instant now_utc() {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t seconds = floor_div(since_epoch, kNanosPerSecond);
    return {seconds, static_cast<std::int32_t>(since_epoch - seconds * kNanosPerSecond)};
}

std::int64_t unix_millis(Instant instant) {
    // nanos counts forward from `seconds`, so dropping its sub-millisecond part floors.
    return instant.seconds * 1000 + instant.nanos / 1'000'000;
}

Instant from_unix_millis(std::int64_t millis) {
    const std::int64_t seconds = floor_div(millis, 1000);
    return {seconds, static_cast<std::int32_t>((millis - seconds * 1000) * 1'000'000)};
}

std::string format_rfc3339_utc(Instant instant) {
    std::string out;
    out.reserve(32);
    append_wall_time(out, instant.seconds, instant.nanos);
    out.push_back('Z');
    return out;
}

std::string format_rfc3339_offset(Instant instant, int offset_seconds) {
    // The text can only carry whole minutes; the wall time uses the same rounded offset, so
    // the text still names the instant exactly.
    const std::int64_t offset_minutes =
        floor_div(static_cast<std::int64_t>(offset_seconds) + 30, 60);
    std::string out;
    out.reserve(40);
    append_wall_time(out, instant.seconds + offset_minutes * 60, instant.nanos);
    out.push_back(offset_minutes < 0 ? '-' : '+');
    const std::int64_t magnitude = std::llabs(offset_minutes);
    append_digits(out, magnitude / 60, 2);
    out.push_back(':');
    append_digits(out, magnitude % 60, 2);
    return out;
}

std::optional<DateTimeText> read_date_time_text(std::string_view text, Rfc3339Rules rules) {
    TimeTextReader in(text);
    DateTimeText parts;

    // Year: four digits, or (when allowed) a sign and at least four digits, as the writer puts
    // years outside 0..9999. Nine digits at most keep the arithmetic far from overflow; the
    // range check below rejects anything beyond the record range.
    std::int64_t year = 0;
    if (rules.signed_years && (in.peek() == '+' || in.peek() == '-')) {
        const bool negative = in.peek() == '-';
        in.take(in.peek());
        if (!in.digits(4, 9, year) || next_is_digit(in)) {
            return std::nullopt;
        }
        year = negative ? -year : year;
    } else if (!in.digits(4, 4, year)) {
        return std::nullopt;
    }
    std::int64_t month = 0;
    std::int64_t day = 0;
    if (!in.take('-') || !in.digits(2, 2, month) || !in.take('-') || !in.digits(2, 2, day)) {
        return std::nullopt;
    }
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, static_cast<int>(month))) {
        return std::nullopt;
    }

    parts.separator = in.peek();
    if (!in.take('T') && !in.take('t') && !in.take(' ')) {
        return std::nullopt;
    }
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    if (!in.digits(2, 2, hour) || !in.take(':') || !in.digits(2, 2, minute) || !in.take(':') ||
        !in.digits(2, 2, second)) {
        return std::nullopt;
    }
    if (hour > 23 || minute > 59 || second > (rules.leap_second ? 60 : 59)) {
        return std::nullopt;
    }

    // RFC 3339 puts no limit on the fraction's digits; the instant keeps the first nine
    // (nanoseconds) and drops the rest, so a finer time still names its nanosecond.
    std::int64_t nanos = 0;
    if (in.take('.')) {
        int count = 0;
        if (!in.digits(1, 9, nanos, &count)) {
            return std::nullopt;
        }
        for (int i = count; i < 9; ++i) {
            nanos *= 10;
        }
        std::int64_t ignored = 0;
        while (next_is_digit(in)) {
            in.digits(1, 1, ignored);
        }
    }

    if (in.take('Z') || in.take('z') || (rules.utc_offset_word && in.take_ascii_ci("UTC"))) {
        parts.offset_seconds = 0;
    } else if (in.peek() == '+' || in.peek() == '-') {
        const bool negative = in.peek() == '-';
        in.take(in.peek());
        std::int64_t offset_hours = 0;
        std::int64_t offset_minutes = 0;
        if (!in.digits(2, 2, offset_hours) || !in.take(':') || !in.digits(2, 2, offset_minutes) ||
            offset_hours > 23 || offset_minutes > 59) {
            return std::nullopt;
        }
        parts.offset_seconds =
            static_cast<int>((offset_hours * 3600 + offset_minutes * 60) * (negative ? -1 : 1));
    }
    if (!in.at_end()) {
        return std::nullopt;
    }

    parts.year = year;
    parts.month = static_cast<int>(month);
    parts.day = static_cast<int>(day);
    parts.hour = static_cast<int>(hour);
    parts.minute = static_cast<int>(minute);
    parts.second = static_cast<int>(second);
    parts.nanos = static_cast<std::int32_t>(nanos);
    return parts;
}

std::optional<Instant> instant_of_date_time_text(const DateTimeText& parts) {
    if (!parts.offset_seconds) {
        return std::nullopt;
    }
    // A leap second (60) simply counts on into the first second of the next minute.
    const std::int64_t local_seconds =
        days_from_civil(parts.year, parts.month, parts.day) * kSecondsPerDay + parts.hour * 3600 +
        parts.minute * 60 + parts.second;
    const Instant instant{local_seconds - *parts.offset_seconds, parts.nanos};
    if (instant < min_instant() || instant > max_instant()) {
        return std::nullopt;
    }
    return instant;
}

Expected<Instant, std::string> parse_rfc3339(std::string_view text, Rfc3339Rules rules) {
    if (const std::optional<DateTimeText> parts = read_date_time_text(text, rules)) {
        if (const std::optional<Instant> instant = instant_of_date_time_text(*parts)) {
            return *instant;
        }
    }
    // Long texts are cut in the message; the reader's input can be anything.
    constexpr std::size_t kShownCharacters = 64;
    const std::string_view shown = first_scalars(text, kShownCharacters);
    std::string message = "expected an RFC 3339 date and time, found `";
    message += to_valid_utf8(shown);
    if (shown.size() < text.size()) {
        message += "...";
    }
    message += '`';
    return std::unexpected(std::move(message));
}

}  // namespace qm
