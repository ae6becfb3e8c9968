#include "core/model/favor_item_views.h"

#include "core/config/ui_language/process_ui_language.h"
#include "core/launcher/steps/action_steps_summary.h"
#include "core/model/clip_text_forms.h"
#include "core/model/im_rich_fields.h"
#include "core/model/item_revision.h"
#include "core/model/launcher_action_data.h"
#include "core/util/local_time.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// What a folder shows in place of a summary, in the UI language.
std::string folder_text() {
    return process_ui_string("【收藏夹】", "[Folder]");
}

bool carries_html(ClipKind kind) {
    return kind == ClipKind::HtmlClipItem || kind == ClipKind::QQRichTextItem;
}

// A row's date: RFC 3339 at the local zone's offset at that instant, always with the offset.
std::string local_rfc3339(Instant instant) {
    return format_rfc3339_offset(instant, local_utc_offset_seconds(instant));
}

// The body text when `wanted` (the kind shows it) and the record has one; null otherwise.
Json body_if(const FavorRecord& record, bool wanted) {
    return wanted ? optional_to_json(record.body_text) : Json(nullptr);
}

}  // namespace

std::string favorite_action_title(const FavorRecord& record) {
    const auto data = parse_action_item_data(record.body_text.value_or(""));
    if (data && data->title) {
        return *data->title;
    }
    return record.name;
}

std::string derive_favorite_display_text(const FavorRecord& record) {
    if (record.is_folder) {
        return folder_text();
    }
    switch (record.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            return record.body_text.value_or("");
        case ClipKind::ImageClipItem:
            return record.image_path.value_or("");
        case ClipKind::FileClipItem:
            return join(record.file_paths, ",");
        case ClipKind::LinkClipItem:
            return record.name + "\r\n" + record.body_text.value_or("");
        case ClipKind::CmdClipItem:
            return std::string(kCommandItemText);
        case ClipKind::StepClipItem:
            return extract_step_preview_text(record.body_text.value_or(""));
        case ClipKind::ActionClipItem:
            return std::string(process_ui_text("动作：", "Action: ")) +
                   favorite_action_title(record) +
                   std::string(process_ui_text("\r\n参数：", "\r\nParameters: ")) +
                   record.execute_param + "\r\n";
        case ClipKind::FavoriteClipItem:
            break;
    }
    return folder_text();
}

FavorItemDto build_favor_item_dto(const FavorRecord& record, std::int32_t children_count) {
    FavorItemDto dto;
    dto.id = record.id;
    dto.parent_id = record.parent_id.value_or("");
    dto.title = record.name;
    dto.summary = derive_favorite_display_text(record);
    dto.kind = favor_item_type_name(record);
    dto.is_folder = record.is_folder;
    dto.children_count = children_count;
    dto.create_time = record.create_time;
    dto.update_time = record.update_time;
    dto.source_process_name = record.source_process_name;
    // The kind-dependent fields follow the stored kind, also for folders.
    if (record.kind == ClipKind::FileClipItem) {
        dto.file_paths = non_blank_entries(record.file_paths);
        dto.file_count = saturate_int32(dto.file_paths.size());
    }
    if (is_text_clip_kind(record.kind)) {
        dto.text_length = saturate_int32(utf16_length(record.body_text.value_or("")));
    }
    ImRichFields rich = build_im_rich_fields(record.kind == ClipKind::QQRichTextItem,
                                             record.source_process_name, record.qq_rich_text,
                                             {.limit_segments = true, .blank_gives_none = true});
    dto.im_rich_origin = std::move(rich.origin);
    dto.im_rich_segments = std::move(rich.segments);
    return dto;
}

Json favor_item_dto_to_json(const FavorItemDto& dto) {
    Json object = Json::object();
    object["id"] = dto.id;
    object["parentId"] = dto.parent_id;
    object["title"] = dto.title;
    object["summary"] = dto.summary;
    object["kind"] = dto.kind;
    object["isFolder"] = dto.is_folder;
    object["childrenCount"] = dto.children_count;
    object["createTime"] = local_rfc3339(dto.create_time);
    object["updateTime"] = local_rfc3339(dto.update_time);
    object["sourceProcessName"] = dto.source_process_name;
    object["fileCount"] = dto.file_count;
    object["filePaths"] = Json(dto.file_paths);
    object["textLength"] = dto.text_length ? Json(*dto.text_length) : Json(nullptr);
    object["imRichOrigin"] = optional_to_json(dto.im_rich_origin);
    object["imRichSegments"] =
        dto.im_rich_segments.empty() ? Json(nullptr) : Json(dto.im_rich_segments);
    return object;
}

void write_favor_item_dto(JsonWriter& out, const FavorItemDto& dto) {
    out.begin_object();
    out.key("id").string(dto.id);
    out.key("parentId").string(dto.parent_id);
    out.key("title").string(dto.title);
    out.key("summary").string(dto.summary);
    out.key("kind").string(dto.kind);
    out.key("isFolder").boolean(dto.is_folder);
    out.key("childrenCount").integer(dto.children_count);
    out.key("createTime").string(local_rfc3339(dto.create_time));
    out.key("updateTime").string(local_rfc3339(dto.update_time));
    out.key("sourceProcessName").string(dto.source_process_name);
    out.key("fileCount").integer(dto.file_count);
    out.key("filePaths").string_array(dto.file_paths);
    out.key("textLength");
    if (dto.text_length) {
        out.integer(*dto.text_length);
    } else {
        out.null();
    }
    out.key("imRichOrigin").optional_string(dto.im_rich_origin);
    out.key("imRichSegments");
    if (dto.im_rich_segments.empty()) {
        out.null();
    } else {
        out.begin_array();
        for (const Json& segment : dto.im_rich_segments) {
            out.value(segment);
        }
        out.end_array();
    }
    out.end_object();
}

Json build_favor_item_detail(const FavorRecord& record) {
    const ClipKind kind = record.kind;
    // The revision covers exactly the text the client receives, so echoing it back matches.
    const std::string raw_json = serialize_favor_record(record).value_or(std::string());
    const std::string revision = compute_item_revision(raw_json);

    Json step_presentation = nullptr;
    if (kind == ClipKind::StepClipItem && record.body_text && !is_blank(*record.body_text)) {
        step_presentation = summarize_action_steps(*record.body_text);
    }

    Json action_id = nullptr;
    Json action_title = nullptr;
    Json execute_param = nullptr;
    Json action_icon = nullptr;
    if (kind == ClipKind::ActionClipItem) {
        // Data that does not parse leaves the launcher fields at their fallbacks.
        const auto data = parse_action_item_data(record.body_text.value_or(""));
        if (data && validate_action_id(data->id)) {
            action_id = data->id;
        }
        action_title = data && data->title ? *data->title : record.name;
        execute_param = record.execute_param;
        if (data && data->icon && !is_blank(*data->icon)) {
            action_icon = *data->icon;
        }
    }

    ImRichFields rich = build_im_rich_fields(kind == ClipKind::QQRichTextItem,
                                             record.source_process_name, record.qq_rich_text, {});

    Json object = Json::object();
    object["id"] = record.id;
    object["parentId"] = record.parent_id.value_or("");
    object["title"] = record.name;
    object["summary"] = derive_favorite_display_text(record);
    object["kind"] = favor_kind_name(record);
    object["isFolder"] = record.is_folder;
    object["children"] = Json(record.children);
    object["createTime"] = format_rfc3339_utc(record.create_time);
    object["updateTime"] = format_rfc3339_utc(record.update_time);
    object["revision"] = revision;
    object["rawJson"] = raw_json;
    object["bodyText"] = body_if(record, is_text_clip_kind(kind));
    object["htmlData"] = carries_html(kind) ? optional_to_json(record.html_data) : Json(nullptr);
    object["htmlSourceUrl"] =
        carries_html(kind) && record.html_source_url && !is_blank(*record.html_source_url)
            ? Json(*record.html_source_url)
            : Json(nullptr);
    object["qqRichText"] =
        kind == ClipKind::QQRichTextItem ? optional_to_json(record.qq_rich_text) : Json(nullptr);
    object["filePaths"] =
        kind == ClipKind::FileClipItem ? Json(non_blank_entries(record.file_paths)) : Json::array();
    object["linkUrl"] = body_if(record, kind == ClipKind::LinkClipItem);
    object["linkTitle"] = kind == ClipKind::LinkClipItem ? Json(record.name) : Json(nullptr);
    object["command"] = body_if(record, kind == ClipKind::CmdClipItem);
    object["stepData"] = body_if(record, kind == ClipKind::StepClipItem);
    object["stepPresentation"] = std::move(step_presentation);
    object["actionId"] = std::move(action_id);
    object["actionTitle"] = std::move(action_title);
    object["executeParam"] = std::move(execute_param);
    object["actionIcon"] = std::move(action_icon);
    object["imRichOrigin"] = optional_to_json(rich.origin);
    object["imRichSegments"] = Json(rich.segments);
    return object;
}

bool favorite_node_flag_unset(const FavorItemDto& node) {
    return !node.is_folder;
}

}  // namespace qm
