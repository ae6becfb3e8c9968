#include "core/model/favor_record.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/model/clip_text_forms.h"
#include "core/model/record_json.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

using record_json::Absent;
using record_json::field;

// A favorite text written before updateTime existed counts as changed when it is read.
void set_update_time_now(FavorRecord& record) {
    record.update_time = now_utc();
}

// The members of the JSON form in the record's declared order; the array form follows it.
constexpr std::array<record_json::StoredField<FavorRecord>, 20> kFavorFields = {
    field<&FavorRecord::storage_revision>("storageRevision", Absent::Defaults),
    field<&FavorRecord::id>("id", Absent::Fails),
    field<&FavorRecord::parent_id>("parentId", Absent::Defaults),
    field<&FavorRecord::is_folder>("isFolder", Absent::Fails),
    field<&FavorRecord::name>("name", Absent::Fails),
    field<&FavorRecord::kind>("kind", Absent::Fails),
    field<&FavorRecord::body_text>("bodyText", Absent::Defaults),
    field<&FavorRecord::file_paths>("filePaths", Absent::Fails),
    field<&FavorRecord::image_path>("imagePath", Absent::Defaults),
    field<&FavorRecord::children>("children", Absent::Fails),
    field<&FavorRecord::create_time>("createTime", Absent::Fails),
    field<&FavorRecord::update_time>("updateTime", Absent::Defaults, &set_update_time_now),
    field<&FavorRecord::source_clip_id>("sourceClipId", Absent::Defaults),
    field<&FavorRecord::html_data>("htmlData", Absent::Defaults),
    field<&FavorRecord::html_source_url>("htmlSourceUrl", Absent::Defaults),
    field<&FavorRecord::qq_rich_text>("qqRichText", Absent::Defaults),
    field<&FavorRecord::source_process_name>("sourceProcessName", Absent::Defaults),
    field<&FavorRecord::sub_index>("subIndex", Absent::Defaults),
    field<&FavorRecord::icon>("icon", Absent::Defaults),
    field<&FavorRecord::execute_param>("executeParam", Absent::Defaults),
};

bool names_existing_directory(const std::string& path) {
    const std::optional<std::filesystem::path> directory = file_system_path(path);
    std::error_code error;
    return directory && std::filesystem::is_directory(*directory, error) && !error;
}

}  // namespace

Result<std::string> serialize_favor_record(const FavorRecord& record) {
    if (auto dates = record_json::check_record_dates(
            {{"createTime", record.create_time}, {"updateTime", record.update_time}});
        !dates) {
        return std::unexpected(std::move(dates.error()));
    }
    std::string out;
    out.reserve(record_json::estimated_json_size(
        record.id, record.parent_id, record.name, record.body_text, record.file_paths,
        record.image_path, record.children, record.source_clip_id, record.html_data,
        record.html_source_url, record.qq_rich_text, record.source_process_name, record.icon,
        record.execute_param));
    JsonWriter writer(out);
    writer.begin_object();
    writer.key("id").string(record.id);
    writer.key("parentId").optional_string(record.parent_id);
    writer.key("isFolder").boolean(record.is_folder);
    writer.key("name").string(record.name);
    write_clip_kind_field(writer, record.kind);
    writer.key("bodyText").optional_string(record.body_text);
    writer.key("filePaths").string_array(record.file_paths);
    writer.key("imagePath").optional_string(record.image_path);
    writer.key("children").string_array(record.children);
    record_json::write_date_field(writer, "createTime", record.create_time);
    record_json::write_date_field(writer, "updateTime", record.update_time);
    writer.key("sourceClipId").optional_string(record.source_clip_id);
    writer.key("htmlData").optional_string(record.html_data);
    writer.key("htmlSourceUrl").optional_string(record.html_source_url);
    writer.key("qqRichText").optional_string(record.qq_rich_text);
    writer.key("sourceProcessName").string(record.source_process_name);
    writer.key("subIndex").integer(record.sub_index);
    writer.key("icon").string(record.icon);
    writer.key("executeParam").string(record.execute_param);
    writer.end_object();
    return out;
}

Result<FavorRecord> deserialize_favor_record(std::string_view text) {
    return record_json::read_record(text, kFavorFields);
}

std::string favor_kind_name(const FavorRecord& record) {
    return std::string(clip_kind_name(record.is_folder ? ClipKind::FavoriteClipItem : record.kind));
}

std::string favor_item_type_name(const FavorRecord& record) {
    if (record.is_folder) {
        return "Favorites";
    }
    switch (record.kind) {
        case ClipKind::TextClipItem:
            return "Text";
        case ClipKind::HtmlClipItem:
            return "Html";
        case ClipKind::ImageClipItem:
            return "Image";
        case ClipKind::FileClipItem:
            // Asked each time: the folder may have appeared or gone since the last look.
            return !record.file_paths.empty() && names_existing_directory(record.file_paths.front())
                       ? "Directory"
                       : "File";
        case ClipKind::QQRichTextItem:
            return "QQRichText";
        case ClipKind::LinkClipItem:
            return "Link";
        case ClipKind::CmdClipItem:
            return "Cmd";
        case ClipKind::StepClipItem:
            return "UlvoranActionSteps";
        case ClipKind::ActionClipItem:
            return "UlvoranAction";
        case ClipKind::FavoriteClipItem:
            return "Favorites";
    }
    return "Text";
}

FavorRecord new_favorite_from_clip(const ClipRecord& clip, std::optional<std::string> parent_id) {
    FavorRecord favorite;
    favorite.id = new_uuid_hex();
    favorite.parent_id = std::move(parent_id);
    if (clip.title && !is_blank(*clip.title)) {
        favorite.name = std::string(trim_unicode(*clip.title));
    } else {
        favorite.name = item_display_title(clip, 80);
    }
    favorite.is_folder = false;
    favorite.kind = clip.kind;
    favorite.body_text = clip.body_text;
    favorite.file_paths = clip.file_paths;
    favorite.image_path = clip.image_path;
    favorite.html_data = clip.html_data;
    favorite.html_source_url = clip.html_source_url;
    favorite.qq_rich_text = clip.qq_rich_text;
    favorite.source_process_name = clip.source_process_name;
    favorite.execute_param = clip.execute_param;
    favorite.source_clip_id = clip.id;
    favorite.create_time = now_utc();
    favorite.update_time = now_utc();
    return favorite;
}

FavorRecord clone_favor_record(const FavorRecord& record) {
    // Every member is a value type, so the copy owns its own texts and lists.
    return record;
}

}  // namespace qm
