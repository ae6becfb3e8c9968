#include "core/history/items/history_search_helpers.h"

#include <array>
#include <vector>

#include "core/shell/process_names/process_names.h"
#include "core/util/expected.h"
#include "core/util/local_time.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kForegroundEntry = "foreground";

// Fixed-width unsigned decimal field of `width` digits at `offset`.
std::optional<int> read_digits(std::string_view text, std::size_t offset, std::size_t width) {
    if (offset + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = offset; i < offset + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A month or day field: one or two digits at `offset`, which moves past them.
std::optional<int> read_short_field(std::string_view text, std::size_t& offset) {
    std::size_t width = 0;
    while (width < 2 && offset + width < text.size() && text[offset + width] >= '0' &&
           text[offset + width] <= '9') {
        ++width;
    }
    if (width == 0) {
        return std::nullopt;
    }
    const std::optional<int> value = read_digits(text, offset, width);
    offset += width;
    return value;
}

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
};

// "YYYY-MM-DD" at the start of the text (one-digit month and day accepted); `offset` moves
// past it. The date must exist.
std::optional<DateFields> read_date(std::string_view text, std::size_t& offset) {
    const std::optional<int> year = read_digits(text, 0, 4);
    if (!year || text.size() < 5 || text[4] != '-') {
        return std::nullopt;
    }
    offset = 5;
    const std::optional<int> month = read_short_field(text, offset);
    if (!month || offset >= text.size() || text[offset] != '-') {
        return std::nullopt;
    }
    ++offset;
    const std::optional<int> day = read_short_field(text, offset);
    if (!day || *month < 1 || *month > 12 || *day < 1) {
        return std::nullopt;
    }
    const CivilDate round_trip = civil_from_days(days_from_civil(*year, *month, *day));
    if (round_trip.month != *month || round_trip.day != *day) {
        return std::nullopt;
    }
    return DateFields{*year, *month, *day};
}

// Local midnight at the start of the date; of two instants the earlier, none when the local
// clock skips midnight that day.
std::optional<Instant> local_midnight(const DateFields& date) {
    const Expected<Instant, LocalTimeError> unique =
        local_to_utc(LocalDateTime{date.year, date.month, date.day, 0, 0, 0, 0});
    if (unique) {
        return *unique;
    }
    if (unique.error() != LocalTimeError::Ambiguous) {
        return std::nullopt;
    }
    // The wall time occurs once under the offset before the change and once under the offset
    // after it; each candidate is real when the zone has that offset at the candidate.
    const std::int64_t wall = days_from_civil(date.year, date.month, date.day) * 86'400;
    std::optional<Instant> earliest;
    for (const std::int64_t probe : {wall - 86'400, wall + 86'400}) {
        const int offset = local_utc_offset_seconds(Instant{probe, 0});
        const Instant candidate{wall - offset, 0};
        if (local_utc_offset_seconds(candidate) == offset && (!earliest || candidate < *earliest)) {
            earliest = candidate;
        }
    }
    return earliest;
}

// "YYYY-MM-DDTHH:MM:SS" (nothing after it), taken as UTC.
std::optional<Instant> utc_date_time(std::string_view text) {
    std::size_t offset = 0;
    const std::optional<DateFields> date = read_date(text, offset);
    if (!date || offset >= text.size() || text[offset] != 'T') {
        return std::nullopt;
    }
    ++offset;
    std::array<int, 3> clock{};
    for (std::size_t i = 0; i < clock.size(); ++i) {
        if (i > 0) {
            if (offset >= text.size() || text[offset] != ':') {
                return std::nullopt;
            }
            ++offset;
        }
        const std::optional<int> field = read_short_field(text, offset);
        if (!field) {
            return std::nullopt;
        }
        clock[i] = *field;
    }
    if (offset != text.size() || clock[0] > 23 || clock[1] > 59 || clock[2] > 59) {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(date->year, date->month, date->day);
    return Instant{days * 86'400 + clock[0] * 3600 + clock[1] * 60 + clock[2], 0};
}

}  // namespace

Instant effective_sort_time(const ClipRecord& record, std::optional<std::uint32_t> sort_option) {
    if (sort_option == 1u && record.last_access && *record.last_access > record.create_time) {
        return *record.last_access;
    }
    return record.create_time;
}

SearchRankKey rank_search_hit(const ClipRecord& record, std::string_view query,
                              std::optional<std::uint32_t> sort_option) {
    SearchRankKey key{effective_sort_time(record, sort_option), 0, record.is_top, record.sub_index};
    if (!query.empty()) {
        key.score = clip_search_rank_score(make_clip_search_texts(record),
                                           make_clip_search_query(query, QueryUse::OneRecord));
    }
    return key;
}

SearchRankKey rank_search_hit(const ClipRecord& record, const ClipSearchTexts& texts,
                              const ClipSearchQuery& query,
                              std::optional<std::uint32_t> sort_option) {
    return SearchRankKey{effective_sort_time(record, sort_option),
                         clip_search_rank_score(texts, query), record.is_top, record.sub_index};
}

bool row_matches_query(const ClipRecord& record, std::string_view query) {
    if (is_blank(query)) {
        return true;
    }
    return clip_search_texts_match(make_clip_search_texts(record),
                                   make_clip_search_query(query, QueryUse::OneRecord));
}

std::optional<Instant> parse_time_bound_value(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return parse_time_bound_text(value->get_ref<const std::string&>());
}

std::optional<Instant> parse_time_bound_text(std::string_view text) {
    text = trim_unicode(text);
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr Rfc3339Rules kPlainRfc3339{
        .signed_years = false, .utc_offset_word = false, .leap_second = false};
    if (const auto instant = parse_rfc3339(text, kPlainRfc3339)) {
        return *instant;
    }
    std::size_t offset = 0;
    if (const std::optional<DateFields> date = read_date(text, offset);
        date && offset == text.size()) {
        return local_midnight(*date);
    }
    return utc_date_time(text);
}

bool matches_process_filter(std::string_view process_name,
                            std::optional<std::span<const std::string>> filter,
                            std::string_view foreground_process) {
    if (!filter) {
        return true;
    }
    std::vector<std::string_view> entries;
    for (const std::string& entry : *filter) {
        if (const std::string_view trimmed = trim_unicode(entry); !trimmed.empty()) {
            entries.push_back(trimmed);
        }
    }
    if (entries.empty()) {
        return true;
    }
    const std::string process = normalize_lowercase(process_name);
    const std::string foreground = normalize_lowercase(foreground_process);
    for (const std::string_view entry : entries) {
        if (equals_ascii_ci(entry, kForegroundEntry)) {
            if (!foreground.empty() && foreground == process) {
                return true;
            }
            continue;
        }
        const std::string name = normalize_lowercase(entry);
        if (!name.empty() && name == process) {
            return true;
        }
    }
    return false;
}

bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle) {
    return ascii_lower(haystack).find(ascii_lower(needle)) != std::string::npos;
}

}  // namespace qm
