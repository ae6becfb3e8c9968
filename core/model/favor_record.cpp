#include "core/model/favor_record.h"

#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/model/clip_text_forms.h"
#include "core/model/record_json.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

using record_json::field;

// A favorite text written before updateTime existed counts as changed when it is read.
void set_update_time_now(FavorRecord& record) {
    record.update_time = now_utc();
}

// The members of the JSON form in the record's declared order; the array form follows it.
// storageRevision is the one member that is read but never written.
constexpr std::tuple kFavorFields{
    field("storageRevision", &FavorRecord::storage_revision).read_only(),
    field("id", &FavorRecord::id).required(),
    field("parentId", &FavorRecord::parent_id),
    field("isFolder", &FavorRecord::is_folder).required(),
    field("name", &FavorRecord::name).required(),
    field("kind", &FavorRecord::kind).required(),
    field("bodyText", &FavorRecord::body_text),
    field("filePaths", &FavorRecord::file_paths).required(),
    field("imagePath", &FavorRecord::image_path),
    field("children", &FavorRecord::children).required(),
    field("createTime", &FavorRecord::create_time).required(),
    field("updateTime", &FavorRecord::update_time).missing_set_by(&set_update_time_now),
    field("sourceClipId", &FavorRecord::source_clip_id),
    field("htmlData", &FavorRecord::html_data),
    field("htmlSourceUrl", &FavorRecord::html_source_url),
    field("qqRichText", &FavorRecord::qq_rich_text),
    field("sourceProcessName", &FavorRecord::source_process_name),
    field("subIndex", &FavorRecord::sub_index),
    field("icon", &FavorRecord::icon),
    field("executeParam", &FavorRecord::execute_param),
};

bool names_existing_directory(const std::string& path) {
    const std::optional<std::filesystem::path> directory = file_system_path(path);
    std::error_code error;
    return directory && std::filesystem::is_directory(*directory, error) && !error;
}

}  // namespace

Result<std::string> serialize_favor_record(const FavorRecord& record) {
    return record_json::write_record(record, kFavorFields);
}

Result<FavorRecord> deserialize_favor_record(std::string_view text) {
    return record_json::read_record<FavorRecord>(text, kFavorFields);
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

FavorRecord new_favor_record(ClipKind kind, std::optional<std::string> parent_id) {
    FavorRecord record;
    record.id = new_uuid_hex();
    record.parent_id = std::move(parent_id);
    record.kind = kind;
    record.create_time = now_utc();
    record.update_time = record.create_time;
    return record;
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
