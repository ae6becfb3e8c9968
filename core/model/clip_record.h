#pragma once
// One item of the clipboard history, its JSON text form, and the content hashes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_kind.h"
#include "core/util/core_error.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

struct ClipRecord {
    // The older edition's document revision the record was read from; read, never written.
    std::optional<std::string> storage_revision;
    std::string id;
    ClipKind kind = ClipKind::TextClipItem;
    std::optional<std::string> title;
    std::optional<std::string> body_text;
    std::optional<std::string> html_data;
    std::optional<std::string> html_source_url;
    std::optional<std::string> qq_rich_text;
    std::vector<std::string> file_paths;
    std::optional<std::string> image_path;
    bool is_top = false;
    std::int32_t sub_index = 0;
    Instant create_time;
    Instant update_time;
    std::string source_process_name;
    std::string content_hash;
    std::optional<Instant> last_access;
    std::int32_t usage_count = 0;
    std::string execute_param;
    std::string description;
    std::string perceptual_hash;

    bool operator==(const ClipRecord&) const = default;
};

// The compact JSON text form: all 20 members but storageRevision, in their fixed order.
Result<std::string> serialize_clip_record(const ClipRecord& record);
// The same form as a JSON object value (keys in the same order), for the legacy cache.
Json clip_record_to_json_value(const ClipRecord& record);
// Reads the JSON text form (or the positional array form); nothing is partly read.
Result<ClipRecord> deserialize_clip_record(std::string_view text);

// A new text clip made now, with a fresh id and the content hash of its text. The first form
// takes the texts over; the second copies them. Both build the same record.
ClipRecord new_text_clip(std::string&& text, std::string&& source_process_name);
ClipRecord new_text_clip(const std::string& text, const std::string& source_process_name);

// BLAKE3 of "text:" + text, and of "files:" + each path followed by a zero byte.
std::string text_content_hash(std::string_view text);
std::string file_list_content_hash(const std::vector<std::string>& paths);

// An independent copy that shares nothing with the record.
ClipRecord clone_clip_record(const ClipRecord& record);

}  // namespace qm
