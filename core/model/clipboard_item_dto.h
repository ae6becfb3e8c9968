#pragma once
// The list-row form of one clip (what a history row, an API client or an event listener needs
// without opening the record), its JSON object form and the text helpers that build it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/search/matching/match_ranges.h"
#include "core/util/core_error.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// Longest title or summary a row carries, in UTF-16 code units (longer ones get "...").
inline constexpr std::size_t kMaxRowTextUnits = 1000;
// Most file paths a file row lists.
inline constexpr std::size_t kMaxRowFilePaths = 10;
// Most image paths an IM rich-text row lists.
inline constexpr std::size_t kMaxRowImPaths = 4;

struct ClipboardItemDto {
    std::string id;
    std::string title;
    std::string summary;
    std::string display_text;
    std::string highlighted_text;
    std::vector<HighlightHitRangeDto> highlight_hit_ranges;  // UTF-16 units of highlighted_text
    std::int32_t file_count = 0;
    std::vector<std::string> file_paths;
    bool is_top = false;
    Instant create_time;
    std::string kind;  // the ClipKind name
    std::string source_process_name;
    bool has_details = true;
    std::optional<std::int64_t> image_size_bytes;
    std::optional<std::int32_t> text_length;
    std::optional<std::string> im_rich_origin;
    std::vector<Json> im_rich_segments;
    std::optional<Json> step_presentation;

    bool operator==(const ClipboardItemDto&) const = default;
};

// A text to show with its hit ranges (UTF-16 code units inside the text).
struct HighlightedText {
    std::string text;
    std::vector<HighlightHitRangeDto> ranges;

    bool operator==(const HighlightedText&) const = default;
};

// {"start":..,"end":..}, and back (both members required, 32-bit signed integers).
Json highlight_hit_range_to_json(const HighlightHitRangeDto& range);
Result<HighlightHitRangeDto> highlight_hit_range_from_json(const Json& value);

// The row of a clip, with the search highlight when `query` (the search text as the history
// search prepared it) is present and not blank.
ClipboardItemDto build_clipboard_item_dto(const ClipRecord& record,
                                          const std::optional<std::string>& query);
// The JSON object of a row: all 18 keys in their fixed order, absent values as null.
Json clipboard_item_dto_to_json(const ClipboardItemDto& dto);
// The same, moving the row's texts and arrays into the object.
Json clipboard_item_dto_to_json(ClipboardItemDto&& dto);
// Reads a row object back; a missing required key or a value of the wrong type fails naming
// the key. (Duplicate keys are caught when the text is read with parse_json_strict.)
Result<ClipboardItemDto> clipboard_item_dto_from_json(const Json& value);

// The trimmed text, cut to kMaxRowTextUnits UTF-16 units followed by "..." when longer.
std::string shorten_for_list(std::string_view text);
// The file name a row shows for a path; empty for a drive, root, share or "..".
std::string file_name_of_path(std::string_view path);
// `primary` unless it is blank or "(no title)" (any letter case); then `fallback` when that is
// not blank.
std::string effective_item_title(std::string_view primary, std::string_view fallback);
// The text a row shows for a search hit: the display text, else the first of the clip's other
// texts that the query matches, cut to a snippet around the hit.
HighlightedText build_item_highlight(const ClipRecord& record, std::string_view display_text,
                                     const std::optional<std::string>& query);
// The text with white space collapsed, cut to a window of at most 200 UTF-16 units around the
// hits (with "..." where cut), and the hit ranges inside it.
HighlightedText highlight_snippet(std::string_view text, std::string_view query);
// The text and the query's hit ranges that lie inside it.
HighlightedText ranges_within_text(std::string_view text, std::string_view query);

// Compact writers of row fields for callers that write row records member by member.
void write_im_rich_origin_field(JsonWriter& writer, const std::optional<std::string>& origin);
void write_file_paths_field(JsonWriter& writer, const std::vector<std::string>& paths);
void write_image_size_bytes_field(JsonWriter& writer, std::optional<std::int64_t> size);
void write_step_presentation_field(JsonWriter& writer, const std::optional<Json>& presentation);
void write_im_rich_segments_field(JsonWriter& writer, const std::vector<Json>& segments);

// The string under "actionTitle" of a JSON object; empty in every other case.
std::string json_action_title(const std::optional<Json>& value);

}  // namespace qm
