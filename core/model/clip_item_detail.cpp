#include "core/model/clip_item_detail.h"

#include "core/model/clip_text_forms.h"
#include "core/model/im_rich_fields.h"
#include "core/model/item_revision.h"
#include "core/util/local_time.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

ClipItemDetail build_clip_item_detail(const ClipRecord& record) {
    const ClipKind kind = record.kind;
    const bool is_text = is_text_clip_kind(kind);
    const bool is_rich = kind == ClipKind::HtmlClipItem || kind == ClipKind::QQRichTextItem;

    ClipItemDetail detail;
    detail.id = record.id;
    detail.title = record.title.value_or("");
    detail.summary = clip_item_plain_text(record);
    detail.kind = std::string(clip_kind_name(kind));
    detail.create_time = record.create_time;
    detail.is_top = record.is_top;
    detail.source_process_name = record.source_process_name;
    // The revision covers exactly the text the client receives, so echoing it back matches.
    detail.raw_json = serialize_clip_record(record).value_or(std::string());
    detail.revision = compute_item_revision(detail.raw_json);
    if (kind == ClipKind::FileClipItem) {
        detail.file_paths = non_blank_entries(record.file_paths);
        detail.file_count = saturate_int32(detail.file_paths.size());
    }
    if (is_text) {
        detail.body_text = record.body_text;
        detail.text_length = saturate_int32(scalar_count(record.body_text.value_or("")));
    }
    if (is_rich) {
        detail.html_data = record.html_data;
        if (record.html_source_url && !is_blank(*record.html_source_url)) {
            detail.html_source_url = record.html_source_url;
        }
    }
    if (kind == ClipKind::QQRichTextItem) {
        detail.qq_rich_text = record.qq_rich_text;
    }
    ImRichFields rich = build_im_rich_fields(kind == ClipKind::QQRichTextItem,
                                             record.source_process_name, record.qq_rich_text, {});
    detail.im_rich_origin = std::move(rich.origin);
    detail.im_rich_segments = std::move(rich.segments);
    return detail;
}

void serialize_text_length_field(Json& object, std::optional<std::int32_t> text_length) {
    object["textLength"] = text_length ? Json(*text_length) : Json(nullptr);
}

Json serialize_clip_item_detail(const ClipItemDetail& detail) {
    Json object = Json::object();
    object["id"] = detail.id;
    object["title"] = detail.title;
    object["summary"] = detail.summary;
    object["kind"] = detail.kind;
    object["createTime"] =
        format_rfc3339_offset(detail.create_time, local_utc_offset_seconds(detail.create_time));
    object["isTop"] = detail.is_top;
    object["sourceProcessName"] = detail.source_process_name;
    object["rawJson"] = detail.raw_json;
    object["revision"] = detail.revision;
    object["fileCount"] = detail.file_count;
    object["filePaths"] = Json(detail.file_paths);
    object["bodyText"] = optional_to_json(detail.body_text);
    object["htmlData"] = optional_to_json(detail.html_data);
    object["htmlSourceUrl"] = optional_to_json(detail.html_source_url);
    object["qqRichText"] = optional_to_json(detail.qq_rich_text);
    object["imRichOrigin"] = optional_to_json(detail.im_rich_origin);
    object["imRichSegments"] = Json(detail.im_rich_segments);
    serialize_text_length_field(object, detail.text_length);
    return object;
}

}  // namespace qm
