#include "core/host/item_helpers/history_search_helpers.h"

#include <array>
#include <vector>

#include "core/model/clip_text_forms.h"
#include "core/search/matching/match_ranges.h"
#include "core/search/matching/search_predicates.h"
#include "core/util/local_time.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

constexpr std::string_view kNoTitlePlaceholder = "(no title)";
constexpr std::string_view kForegroundEntry = "foreground";

// Trimmed, ASCII lower case: the form in which process names are compared.
std::string normalize_lowercase(std::string_view text) {
    return ascii_lower(trim_unicode(text));
}

std::int32_t fuzzy_score(std::string_view text, std::string_view query) {
    return static_cast<std::int32_t>(score_fuzzy_match(text, query));
}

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
    const std::expected<Instant, LocalTimeError> unique =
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
                              std::optional<std::uint32_t> sort_option, ClipKindMatch kind_match) {
    SearchRankKey key{effective_sort_time(record, sort_option), 0, record.is_top, record.sub_index};
    if (query.empty()) {
        return key;
    }
    const bool has_title = record.title && !record.title->empty();
    const std::string derived = has_title ? std::string() : derive_clip_primary_text(record);
    const std::string_view text_a = has_title ? std::string_view(*record.title) : derived;

    std::int32_t score = 0;
    if (const std::int32_t s1 = fuzzy_score(text_a, query); s1 != 0) {
        score = s1 + kTitleTier;
    }
    if (const std::int32_t s2 = fuzzy_score(clip_item_plain_text(record), query);
        s2 != 0 && s2 + kPlainTextTier > score) {
        score = s2 + kPlainTextTier;
    }
    if (const std::int32_t s3 = fuzzy_score(record.description, query);
        s3 != 0 && s3 + kDescriptionTier > score) {
        score = s3 + kDescriptionTier;
    }
    if (score == 0 && kind_match(record, query)) {
        score = kKindMatchScore;
    }
    key.score = score;
    return key;
}

bool row_matches_query(const ClipRecord& record, std::string_view query, ClipKindMatch kind_match) {
    if (is_blank(query)) {
        return true;
    }
    if (record.kind == ClipKind::ImageClipItem) {
        if (record.title) {
            const std::string_view title = trim_unicode(*record.title);
            if (!title.empty() && !equals_ascii_ci(title, kNoTitlePlaceholder) &&
                fuzzy_matches_text(title, query)) {
                return true;
            }
        }
        if (fuzzy_matches_text(record.description, query)) {
            return true;
        }
        // The last component of the path, when it is an ordinary name.
        const std::string name =
            record.image_path ? path_file_name(trim_unicode(*record.image_path)) : std::string();
        if (name.empty() || !is_valid_utf8(name)) {
            return false;
        }
        const std::array<std::string, 1> texts{name};
        return query_matches_any_text(query, texts);
    }
    if (kind_match(record, query)) {
        return true;
    }
    const bool has_title = record.title && !record.title->empty();
    if (has_title ? fuzzy_matches_text(*record.title, query)
                  : fuzzy_matches_text(derive_clip_primary_text(record), query)) {
        return true;
    }
    return fuzzy_matches_text(clip_item_plain_text(record), query) ||
           fuzzy_matches_text(record.description, query);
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
