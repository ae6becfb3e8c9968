#include "core/model/clip_record.h"

#include <array>
#include <utility>

#include "core/model/record_json.h"
#include "core/util/hash.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

using record_json::Absent;
using record_json::field;

// The members of the JSON form in the record's declared order; the array form follows it.
constexpr std::array<record_json::StoredField<ClipRecord>, 21> kClipFields = {
    field<&ClipRecord::storage_revision>("storageRevision", Absent::Defaults),
    field<&ClipRecord::id>("id", Absent::Fails),
    field<&ClipRecord::kind>("kind", Absent::Fails),
    field<&ClipRecord::title>("title", Absent::Defaults),
    field<&ClipRecord::body_text>("bodyText", Absent::Defaults),
    field<&ClipRecord::html_data>("htmlData", Absent::Defaults),
    field<&ClipRecord::html_source_url>("htmlSourceUrl", Absent::Defaults),
    field<&ClipRecord::qq_rich_text>("qqRichText", Absent::Defaults),
    field<&ClipRecord::file_paths>("filePaths", Absent::Fails),
    field<&ClipRecord::image_path>("imagePath", Absent::Defaults),
    field<&ClipRecord::is_top>("isTop", Absent::Fails),
    field<&ClipRecord::sub_index>("subIndex", Absent::Defaults),
    field<&ClipRecord::create_time>("createTime", Absent::Fails),
    field<&ClipRecord::update_time>("updateTime", Absent::Fails),
    field<&ClipRecord::source_process_name>("sourceProcessName", Absent::Fails),
    field<&ClipRecord::content_hash>("contentHash", Absent::Fails),
    field<&ClipRecord::last_access>("lastAccess", Absent::Defaults),
    field<&ClipRecord::usage_count>("usageCount", Absent::Fails),
    field<&ClipRecord::execute_param>("executeParam", Absent::Defaults),
    field<&ClipRecord::description>("description", Absent::Defaults),
    field<&ClipRecord::perceptual_hash>("perceptualHash", Absent::Defaults),
};

}  // namespace

Result<std::string> serialize_clip_record(const ClipRecord& record) {
    if (auto dates = record_json::check_record_dates({{"createTime", record.create_time},
                                                      {"updateTime", record.update_time},
                                                      {"lastAccess", record.last_access}});
        !dates) {
        return std::unexpected(std::move(dates.error()));
    }
    std::string out;
    out.reserve(record_json::estimated_json_size(
        record.id, record.title, record.body_text, record.html_data, record.html_source_url,
        record.qq_rich_text, record.file_paths, record.image_path, record.source_process_name,
        record.content_hash, record.execute_param, record.description, record.perceptual_hash));
    JsonWriter writer(out);
    writer.begin_object();
    writer.key("id").string(record.id);
    write_clip_kind_field(writer, record.kind);
    writer.key("title").optional_string(record.title);
    writer.key("bodyText").optional_string(record.body_text);
    writer.key("htmlData").optional_string(record.html_data);
    writer.key("htmlSourceUrl").optional_string(record.html_source_url);
    writer.key("qqRichText").optional_string(record.qq_rich_text);
    writer.key("filePaths").string_array(record.file_paths);
    writer.key("imagePath").optional_string(record.image_path);
    writer.key("isTop").boolean(record.is_top);
    writer.key("subIndex").integer(record.sub_index);
    record_json::write_date_field(writer, "createTime", record.create_time);
    record_json::write_date_field(writer, "updateTime", record.update_time);
    writer.key("sourceProcessName").string(record.source_process_name);
    writer.key("contentHash").string(record.content_hash);
    record_json::write_date_field(writer, "lastAccess", record.last_access);
    writer.key("usageCount").integer(record.usage_count);
    writer.key("executeParam").string(record.execute_param);
    writer.key("description").string(record.description);
    writer.key("perceptualHash").string(record.perceptual_hash);
    writer.end_object();
    return out;
}

Json clip_record_to_json_value(const ClipRecord& record) {
    Json object = Json::object();
    object["id"] = record.id;
    insert_clip_kind_value(object, record.kind);
    object["title"] = optional_to_json(record.title);
    object["bodyText"] = optional_to_json(record.body_text);
    object["htmlData"] = optional_to_json(record.html_data);
    object["htmlSourceUrl"] = optional_to_json(record.html_source_url);
    object["qqRichText"] = optional_to_json(record.qq_rich_text);
    object["filePaths"] = record.file_paths;
    object["imagePath"] = optional_to_json(record.image_path);
    object["isTop"] = record.is_top;
    object["subIndex"] = record.sub_index;
    object["createTime"] = format_rfc3339_utc(record.create_time);
    object["updateTime"] = format_rfc3339_utc(record.update_time);
    object["sourceProcessName"] = record.source_process_name;
    object["contentHash"] = record.content_hash;
    object["lastAccess"] =
        record.last_access ? Json(format_rfc3339_utc(*record.last_access)) : Json(nullptr);
    object["usageCount"] = record.usage_count;
    object["executeParam"] = record.execute_param;
    object["description"] = record.description;
    object["perceptualHash"] = record.perceptual_hash;
    return object;
}

Result<ClipRecord> deserialize_clip_record(std::string_view text) {
    return record_json::read_record(text, kClipFields);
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
