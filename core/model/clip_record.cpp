#include "core/model/clip_record.h"

#include <tuple>
#include <utility>

#include "core/model/record_json.h"
#include "core/util/hash.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

using record_json::field;

// The members of the JSON form in the record's declared order; the array form follows it.
// storageRevision is the one member that is read but never written.
constexpr std::tuple kClipFields{
    field("storageRevision", &ClipRecord::storage_revision).read_only(),
    field("id", &ClipRecord::id).required(),
    field("kind", &ClipRecord::kind).required(),
    field("title", &ClipRecord::title),
    field("bodyText", &ClipRecord::body_text),
    field("htmlData", &ClipRecord::html_data),
    field("htmlSourceUrl", &ClipRecord::html_source_url),
    field("qqRichText", &ClipRecord::qq_rich_text),
    field("filePaths", &ClipRecord::file_paths).required(),
    field("imagePath", &ClipRecord::image_path),
    field("isTop", &ClipRecord::is_top).required(),
    field("subIndex", &ClipRecord::sub_index),
    field("createTime", &ClipRecord::create_time).required(),
    field("updateTime", &ClipRecord::update_time).required(),
    field("sourceProcessName", &ClipRecord::source_process_name).required(),
    field("contentHash", &ClipRecord::content_hash).required(),
    field("lastAccess", &ClipRecord::last_access),
    field("usageCount", &ClipRecord::usage_count).required(),
    field("executeParam", &ClipRecord::execute_param),
    field("description", &ClipRecord::description),
    field("perceptualHash", &ClipRecord::perceptual_hash),
};

}  // namespace

Result<std::string> serialize_clip_record(const ClipRecord& record) {
    return record_json::write_record(record, kClipFields);
}

Json clip_record_to_json_value(const ClipRecord& record) {
    return record_json::to_json_object<record_json::StoredForm>(record, kClipFields);
}

Result<ClipRecord> deserialize_clip_record(std::string_view text) {
    return record_json::read_record<ClipRecord>(text, kClipFields);
}

ClipRecord new_text_clip(std::string&& text, std::string&& source_process_name) {
    const Instant now = now_utc();
    ClipRecord record;
    record.id = new_uuid_hex();
    record.kind = ClipKind::TextClipItem;
    record.content_hash = text_content_hash(text);
    record.body_text = std::move(text);
    record.source_process_name = std::move(source_process_name);
    record.create_time = now;
    record.update_time = now;
    return record;
}

ClipRecord new_text_clip(const std::string& text, const std::string& source_process_name) {
    return new_text_clip(std::string(text), std::string(source_process_name));
}

std::string text_content_hash(std::string_view text) {
    Blake3Hasher hasher;
    hasher.update("text:");
    hasher.update(text);
    return hasher.finalize_hex();
}

std::string file_list_content_hash(const std::vector<std::string>& paths) {
    Blake3Hasher hasher;
    hasher.update("files:");
    for (const auto& path : paths) {
        hasher.update(path);
        hasher.update(std::string_view("\0", 1));
    }
    return hasher.finalize_hex();
}

ClipRecord clone_clip_record(const ClipRecord& record) {
    // Every member is a value type, so the copy owns its own texts and lists.
    return record;
}

}  // namespace qm
