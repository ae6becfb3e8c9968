#pragma once
// Match scores and highlight ranges: how well a query matches one text, and which UTF-16 ranges
// of the text to highlight.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A highlighted range in UTF-16 code units of a text: start inclusive, end exclusive.
struct HighlightHitRangeDto {
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool operator==(const HighlightHitRangeDto&) const = default;
};

// Rates a (prepared) query against a text on the tier scale 0..100 (100 = prefix, 0 = no match).
std::uint32_t score_fuzzy_match(std::string_view text, std::string_view query);

// Highlight ranges of a (prepared) query in a text: sorted, never overlapping or touching;
// absent when nothing can be highlighted.
std::optional<std::vector<HighlightHitRangeDto>> find_match_ranges(std::string_view text,
                                                                   std::string_view query);

// The ranges sorted by start, overlapping or touching ranges joined.
std::vector<HighlightHitRangeDto> merge_ranges(std::vector<HighlightHitRangeDto> ranges);

// Moves ranges of the NFKC form `normalised` of `text` back onto `text`; `unchanged` says the
// two are byte-equal. Absent when no range can be moved.
std::optional<std::vector<HighlightHitRangeDto>> map_ranges_to_text(
    std::string_view text, std::string_view normalised, bool unchanged,
    std::vector<HighlightHitRangeDto> ranges);

// Moves one range [start, end) of the NFKC form `normalised` back onto `text`.
std::optional<HighlightHitRangeDto> map_range_to_text(std::string_view text,
                                                      std::string_view normalised,
                                                      std::int32_t start, std::int32_t end);

// The UTF-16 units [first, last) of the text as UTF-8, as cutting the text's UTF-16 form and
// converting back gives: malformed UTF-8 read as U+FFFD, and a half of a surrogate pair left at
// either end of the cut as U+FFFD.
std::string utf16_slice_utf8(std::string_view text, std::size_t first, std::size_t last);
void append_utf16_slice_utf8(std::string& out, std::string_view text, std::size_t first,
                             std::size_t last);

}  // namespace qm
