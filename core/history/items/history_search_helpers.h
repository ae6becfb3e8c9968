#pragma once
// Pure per-record helpers of the history search: the relevance key by which hits are sorted,
// the text match of one row, the creation-time bounds of a history request, the source-process
// filter, and a case-blind substring test. All are safe to run on many worker threads at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/clip_record.h"
#include "core/search/items/clip_search_texts.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// The sort key of one history search hit.
struct SearchRankKey {
    // The ordering time: creation, or the later of last access and creation (sort option 1).
    Instant time;
    // Relevance; 0 when there is no query.
    std::int32_t score = 0;
    bool pinned = false;
    std::int32_t sub_index = 0;

    bool operator==(const SearchRankKey&) const = default;
};

// The record's time used for ordering: its creation time, or with sort option 1 the later of
// its last access and its creation time.
Instant effective_sort_time(const ClipRecord& record, std::optional<std::uint32_t> sort_option);

// The relevance key of one record for a (prepared) query: its ordering time, pin state and
// sub-index, and its rank score (the tier of the best-scoring text among title or primary text,
// plain text and description, else kKindMatchScore when only clip_item_matches_search finds it;
// 0 for an empty query).
SearchRankKey rank_search_hit(const ClipRecord& record, std::string_view query,
                              std::optional<std::uint32_t> sort_option);
// The same key from the record's prepared search texts (built from this record) and a prepared
// query: identical to the form above, without re-reading the record's texts.
SearchRankKey rank_search_hit(const ClipRecord& record, const ClipSearchTexts& texts,
                              const ClipSearchQuery& query,
                              std::optional<std::uint32_t> sort_option);

// Whether one row matches the query; every row matches a blank query. Images match by title
// (not the "(no title)" placeholder), description or image file name; every other kind by
// clip_item_matches_search, title or primary text, plain text or description.
bool row_matches_query(const ClipRecord& record, std::string_view query);

// One creation-time bound member of a history request (null when the member is absent): a
// JSON string read by parse_time_bound_text; any other value is no bound.
std::optional<Instant> parse_time_bound_value(const Json* value);

// A creation-time bound: an RFC 3339 date-time with offset; a "YYYY-MM-DD" date (local
// midnight, the earlier instant when ambiguous, none when it does not exist); or a
// "YYYY-MM-DDTHH:MM:SS" date-time taken as UTC. None for anything else.
std::optional<Instant> parse_time_bound_text(std::string_view text);

// The source-process filter of a history request: no list, or no non-blank entry, passes every
// record; otherwise the process name must equal an entry (trimmed, ASCII case ignored), the
// entry "foreground" standing for a non-empty foreground process name.
bool matches_process_filter(std::string_view process_name,
                            std::optional<std::span<const std::string>> filter,
                            std::string_view foreground_process);

// Substring test with ASCII letters compared case-blind; an empty needle is always contained.
bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle);

}  // namespace qm
