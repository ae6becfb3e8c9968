#pragma once
// The full view of one clip that the editor and API clients receive: the record's JSON text
// with its item revision, and the fields of its kind spelled out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

struct ClipItemDetail {
    std::string id;
    std::string title;    // empty when the record has none
    std::string summary;  // the clip's plain text, unshortened
    std::string kind;     // the ClipKind name
    Instant create_time;
    bool is_top = false;
    std::string source_process_name;
    std::string raw_json;  // the record's JSON text; empty when it cannot be written
    std::string revision;  // item revision of raw_json
    std::int32_t file_count = 0;
    std::vector<std::string> file_paths;
    std::optional<std::string> body_text;
    std::optional<std::string> html_data;
    std::optional<std::string> html_source_url;
    std::optional<std::string> qq_rich_text;
    std::optional<std::string> im_rich_origin;
    std::vector<Json> im_rich_segments;
    std::optional<std::int32_t> text_length;  // characters of the body text

    bool operator==(const ClipItemDetail&) const = default;
};

// The detail of a clip; never fails.
ClipItemDetail build_clip_item_detail(const ClipRecord& record);
// The JSON object of a detail: all 18 keys in their fixed order, absent values as null, the
// creation time in the local time zone with its numeric offset.
Json serialize_clip_item_detail(const ClipItemDetail& detail);
// Writes the "textLength" entry of a detail or list row: the count, or null when absent.
void serialize_text_length_field(Json& object, std::optional<std::int32_t> text_length);

}  // namespace qm
