/*
 * Converts one row of the older edition's tables into the JSON text of a current record.
 * decode_legacy_row parses the document, picks a reader by table name, makes image paths absolute
 * and serializes the result. Favorites pass through the clip reader first and then take over its
 * fields, so a rule added for clips applies to them too. Usage rows take a shorter way and become
 * a small JSON object directly. The readers check the row's ID against the document's, and a
 * failure comes back as message text instead of a partial record.
 */
#include "core/store/legacy_documents/legacy_document_read.h"

#include <optional>
#include <utility>

#include "core/clipboard/cf_html/cf_html.h"
#include "core/model/clip_text_forms.h"
#include "core/model/launcher_action_data.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The never-used date of usage documents, compared on its first 19 characters.
constexpr std::string_view kNeverUsedPrefix = "0001-01-01T00:00:00";

// The text read from a key, or empty when the key is absent or null.
LegacyResult<std::string> read_string_or_empty(const Json& object, std::string_view key) {
    LegacyResult<std::optional<std::string>> value = read_document_string(object, key);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return std::move(*value).value_or(std::string());
}

// The compact dump of the object is what gets checked, stored as the body and later hashed, so all
// three work on the same text. A null "ActionItem" fails the object check.
LegacyResult<std::string> read_action_item(const Json& item) {
    const Json* action = find_document_field(item, "ActionItem");
    if (action == nullptr) {
        return std::unexpected(std::string("C# 动作条目缺少 ActionItem。"));
    }
    if (auto object = require_legacy_object(*action, "ActionItem"); !object) {
        return std::unexpected(std::move(object.error()));
    }
    std::string text = dump_json_compact(*action);
    // Only the error of this parse is used; the parsed data is dropped and the text itself is
    // returned.
    if (auto data = parse_action_item_data(text); !data) {
        return std::unexpected(std::move(data.error()));
    }
    return text;
}

// The kind-specific fields of a clip from its item object, the content hash included.
LegacyResult<void> read_item_content(const Json& item, ClipRecord& record) {
    // Expects record.kind, record.title and the default body and hash to be set already. In each
    // case the hash is computed after the field it covers has been read.
    switch (record.kind) {
        case ClipKind::TextClipItem:
            // read_string_or_empty always supplies a string, so the optional body holds a value
            // when the next line dereferences it. A missing "Text" gives the hash of the empty
            // text.
            QM_TRY_ASSIGN(record.body_text, read_string_or_empty(item, "Text"));
            record.content_hash = text_content_hash(*record.body_text);
            break;
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem: {
            QM_TRY_ASSIGN(record.body_text, read_string_or_empty(item, "Text"));
            QM_TRY_ASSIGN(record.html_data, read_document_string(item, "HtmlData"));
            QM_TRY_ASSIGN(record.html_source_url, read_document_string(item, "HtmlSourceUrl"));
            // A stored source URL wins; the one found inside the HTML data only fills in for a
            // missing or empty field.
            if (record.html_data && (!record.html_source_url || record.html_source_url->empty())) {
                if (std::optional<std::string> url = cf_html_source_url(*record.html_data)) {
                    record.html_source_url = std::move(url);
                }
            }
            if (record.kind == ClipKind::QQRichTextItem) {
                QM_TRY_ASSIGN(record.qq_rich_text, read_document_string(item, "QQRichText"));
                // Hashes the rich text and not the body, so clips with equal "Text" but different
                // rich text are told apart. Rich text "abc" is hashed as "qq:abc", and a missing
                // one as "qq:".
                record.content_hash =
                    text_content_hash("qq:" + record.qq_rich_text.value_or(std::string()));
            } else {
                record.content_hash = text_content_hash(*record.body_text);
            }
            break;
        }
        case ClipKind::LinkClipItem:
            QM_TRY_ASSIGN(record.body_text, read_string_or_empty(item, "Url"));
            // The document's own title takes precedence and the item's is used only when there was
            // none. An empty document title counts as present and stays.
            if (!record.title) {
                QM_TRY_ASSIGN(record.title, read_document_string(item, "Title"));
            }
            record.content_hash = text_content_hash(*record.body_text);
            break;
        case ClipKind::CmdClipItem:
            QM_TRY_ASSIGN(record.body_text, read_string_or_empty(item, "Command"));
            record.content_hash = text_content_hash(*record.body_text);
            break;
        case ClipKind::StepClipItem:
            QM_TRY_ASSIGN(record.body_text, read_string_or_empty(item, "StepData"));
            record.content_hash = text_content_hash(*record.body_text);
            break;
        case ClipKind::ActionClipItem:
            QM_TRY_ASSIGN(record.body_text, read_action_item(item));
            QM_TRY_ASSIGN(record.execute_param, read_string_or_empty(item, "ExecuteParam"));
            record.content_hash = text_content_hash(*record.body_text);
            break;
        case ClipKind::FileClipItem:
            // The body keeps the empty default; only the path list identifies the clip.
            QM_TRY_ASSIGN(record.file_paths, read_legacy_string_list(item, "FileList"));
            record.content_hash = file_list_content_hash(record.file_paths);
            break;
        case ClipKind::ImageClipItem: {
            QM_TRY_ASSIGN(record.image_path, read_legacy_image_path(item));
            // An image without a usable path fails the whole row, whereas missing text in other
            // kinds is read as empty.
            if (!record.image_path || is_blank(*record.image_path)) {
                return std::unexpected(std::string("C# 图片条目缺少图片路径。"));
            }
            std::optional<std::string> image_hash;
            std::optional<std::string> image_md5;
            QM_TRY_ASSIGN(image_hash, read_document_string(item, "ImageHash"));
            QM_TRY_ASSIGN(image_md5, read_document_string(item, "ImageMD5"));
            QM_TRY_ASSIGN(record.perceptual_hash, read_string_or_empty(item, "PerceptualHash"));
            // The stored hash is taken over, not computed from the image. "ImageHash" wins
            // whenever it is present, even if empty, then "ImageMD5"; with neither, the empty
            // string replaces the default hash.
            record.content_hash = image_hash  ? std::move(*image_hash)
                                  : image_md5 ? std::move(*image_md5)
                                              : std::string();
            break;
        }
        // Folders carry no content, so the empty body and the hash of the empty text set by the
        // caller remain.
        case ClipKind::FavoriteClipItem:
            break;
    }
    return {};
}

// Joins with "/" whatever separator the older edition wrote, so the path names a file here.
std::string join_image_folder(const std::filesystem::path& folder, std::string_view relative) {
    // Only the relative part has its backslashes replaced. Folder "/data/img" with "2024\a.png"
    // gives "/data/img/2024/a.png"; an empty folder adds no leading slash, so the result stays
    // relative.
    std::string joined = folder.string();
    if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }
    for (const char c : relative) {
        joined += c == '\\' ? '/' : c;
    }
    return joined;
}

}  // namespace

// Reads identity, kind and common fields before the content, because the content step depends on
// the kind and the title. Image paths are returned as stored; decode_legacy_row resolves them.
LegacyResult<ClipRecord> read_legacy_clip_document(std::string_view row_id, const Json& document) {
    if (auto object = require_legacy_object(document, "Data"); !object) {
        return std::unexpected(std::move(object.error()));
    }
    if (is_blank(row_id)) {
        return std::unexpected(std::string("C# 条目 ID 为空。"));
    }
    std::optional<std::string> document_id;
    QM_TRY_ASSIGN(document_id, read_document_string(document, "Id"));
    if (!document_id) {
        return std::unexpected(std::string("C# Data 缺少 Id。"));
    }
    // The comparison is exact, case included: row "a1" with document ID "A1" is rejected.
    if (*document_id != row_id) {
        return std::unexpected("C# 条目 ID 与数据库行不一致：" + std::string(row_id) + " / " +
                               *document_id + "。");
    }
    const Json* item = find_document_field(document, "Item");
    if (item == nullptr) {
        return std::unexpected(std::string("C# Data 缺少 Item。"));
    }
    if (auto object = require_legacy_object(*item, "Item"); !object) {
        return std::unexpected(std::move(object.error()));
    }

    ClipRecord record;
    QM_TRY_ASSIGN(record.kind, read_legacy_item_kind(*item));
    record.id = std::string(row_id);
    // Defaults for kinds whose content step sets no body or no hash, such as files and folders.
    record.body_text = std::string();
    record.content_hash = text_content_hash("");

    // Has to come before read_item_content, which gives a link the item's title only if this one
    // is absent.
    QM_TRY_ASSIGN(record.title, read_document_string(document, "Title"));
    QM_TRY_ASSIGN(record.description, read_string_or_empty(document, "Description"));
    QM_TRY_ASSIGN(record.source_process_name, read_string_or_empty(document, "SourceProcessName"));
    QM_TRY_ASSIGN(record.is_top, read_document_flag(document, "IsTop"));
    std::optional<std::int32_t> sub_index;
    QM_TRY_ASSIGN(sub_index, read_legacy_sub_index(document));
    record.sub_index = sub_index.value_or(0);

    const Json* create_time = find_document_field(document, "CreateTime");
    if (create_time == nullptr) {
        return std::unexpected(std::string("C# Data 缺少 CreateTime。"));
    }
    // A null creation time fails here because it is not a string, while a null update time below
    // falls back to the creation time.
    QM_TRY_ASSIGN(record.create_time, parse_legacy_date(*create_time));
    if (const Json* update_time = find_document_field(document, "UpdateTime");
        update_time != nullptr && !update_time->is_null()) {
        QM_TRY_ASSIGN(record.update_time, parse_legacy_date(*update_time));
    } else {
        record.update_time = record.create_time;
    }

    if (auto content = read_item_content(*item, record); !content) {
        return std::unexpected(std::move(content.error()));
    }
    return record;
}

// The clip reader does the checks on ID, item, dates and content; this function adds what only
// favorites have and then moves the content across.
LegacyResult<FavorRecord> read_legacy_favor_document(std::string_view row_id,
                                                     const Json& document) {
    LegacyResult<ClipRecord> clip = read_legacy_clip_document(row_id, document);
    if (!clip) {
        return std::unexpected(std::move(clip.error()));
    }
    ClipRecord& r = *clip;

    FavorRecord favorite;
    QM_TRY_ASSIGN(favorite.parent_id, read_document_string(document, "ParentId"));
    // An empty "ParentId" and an absent one both end up as none, so later code has a single form
    // for "no parent".
    if (favorite.parent_id && favorite.parent_id->empty()) {
        favorite.parent_id.reset();
    }
    favorite.id = r.id;
    favorite.kind = r.kind;
    favorite.is_folder = r.kind == ClipKind::FavoriteClipItem;
    // Must run before the moves further down, since deriving a name needs the record's content
    // still in place. An empty title is used as it is; only an absent one leads to a derived name.
    favorite.name = r.title ? *r.title : derive_clip_primary_text(r);
    favorite.create_time = r.create_time;
    favorite.update_time = r.update_time;
    favorite.sub_index = r.sub_index;

    QM_TRY_ASSIGN(favorite.children, read_legacy_string_list(document, "Children"));
    // An empty or null "Children" is accepted for every kind; only a list with entries demands a
    // folder.
    if (!favorite.is_folder && !favorite.children.empty()) {
        return std::unexpected("C# 非收藏夹条目包含 Children：" + std::string(row_id) + "。");
    }
    QM_TRY_ASSIGN(favorite.source_clip_id, read_document_string(document, "SourceClipId"));
    QM_TRY_ASSIGN(favorite.icon, read_string_or_empty(document, "Icon"));
    // The document's icon wins; the item's own "Icon" is a fallback for links alone.
    if (favorite.icon.empty() && r.kind == ClipKind::LinkClipItem) {
        // The item object was checked by the clip reading above.
        QM_TRY_ASSIGN(favorite.icon,
                      read_string_or_empty(*find_document_field(document, "Item"), "Icon"));
    }

    // From here on the strings and lists in r are moved out, so anything that reads them belongs
    // above this line.
    favorite.body_text = std::move(r.body_text);
    favorite.file_paths = std::move(r.file_paths);
    favorite.image_path = std::move(r.image_path);
    favorite.html_data = std::move(r.html_data);
    favorite.html_source_url = std::move(r.html_source_url);
    favorite.qq_rich_text = std::move(r.qq_rich_text);
    favorite.source_process_name = std::move(r.source_process_name);
    favorite.execute_param = std::move(r.execute_param);
    return favorite;
}

// Validates ID, count and time in that order and builds a new object with just the two usage
// fields; other keys of the document are not carried over.
LegacyResult<Json> read_legacy_usage_document(std::string_view row_id, const Json& document) {
    if (!document.is_object()) {
        return std::unexpected(std::string("使用统计 Data 必须是对象。"));
    }
    const Json* id = find_document_field(document, "Id");
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != row_id) {
        return std::unexpected("使用统计 " + std::string(row_id) + " 的文档 ID 不一致。");
    }
    const Json* count = find_document_field(document, "UsageCount");
    // A missing count, a count that is not an integer and one beyond 32 bits all become none and
    // share the message for negative counts.
    const std::optional<std::int32_t> usage_count =
        count != nullptr ? document_int32(*count) : std::nullopt;
    if (!usage_count || *usage_count < 0) {
        return std::unexpected("使用统计 " + std::string(row_id) + " 的次数无效。");
    }
    const Json* last_use = find_document_field(document, "LastUseTime");
    if (last_use == nullptr) {
        return std::unexpected(std::string("使用统计缺少时间。"));
    }
    std::optional<Instant> time;
    // Tested before parsing so that the marker never goes through a time zone conversion. The
    // prefix match ignores a fraction or offset, so "0001-01-01T00:00:00Z" counts too.
    const bool never_used = last_use->is_string() &&
                            last_use->get_ref<const std::string&>().starts_with(kNeverUsedPrefix);
    if (!never_used) {
        QM_TRY_ASSIGN(time, parse_legacy_date(*last_use));
    }
    // A count of 3 with the never-used date is rejected, but a count of 0 with a real date is
    // accepted and keeps that date.
    if (*usage_count > 0 && !time) {
        return std::unexpected(std::string("使用统计有次数但没有有效时间。"));
    }
    Json usage = Json::object();
    usage["lastUseTime"] = time ? Json(format_rfc3339_utc(*time)) : Json(nullptr);
    usage["usageCount"] = *usage_count;
    return usage;
}

// An absolute path is returned unchanged, backslashes included; only a relative one is joined to
// the folder.
std::string resolve_legacy_image_path(std::string_view path,
                                      const std::filesystem::path& image_folder) {
    if (is_absolute_path_text(path)) {
        return std::string(path);
    }
    return join_image_folder(image_folder, path);
}

// Any table name other than the two compared below is handled as usage statistics, so callers must
// pass only the names of these three tables.
LegacyResult<std::string> decode_legacy_row(std::string_view table, std::string_view row_id,
                                            std::string_view data,
                                            const std::filesystem::path& image_folder) {
    LegacyResult<Json> document = parse_legacy_document_object(data);
    if (!document) {
        return std::unexpected(std::move(document.error()));
    }
    Result<std::string> text;
    if (table == "clip_item") {
        LegacyResult<ClipRecord> clip = read_legacy_clip_document(row_id, *document);
        if (!clip) {
            return std::unexpected(std::move(clip.error()));
        }
        // Resolved before serializing, so the record text holds the joined path and not the
        // relative one from the document.
        if (clip->image_path) {
            clip->image_path = resolve_legacy_image_path(*clip->image_path, image_folder);
        }
        text = serialize_clip_record(*clip);
    } else if (table == "favor_item") {
        LegacyResult<FavorRecord> favorite = read_legacy_favor_document(row_id, *document);
        if (!favorite) {
            return std::unexpected(std::move(favorite.error()));
        }
        if (favorite->image_path) {
            favorite->image_path = resolve_legacy_image_path(*favorite->image_path, image_folder);
        }
        text = serialize_favor_record(*favorite);
    } else {
        LegacyResult<Json> usage = read_legacy_usage_document(row_id, *document);
        if (!usage) {
            return std::unexpected(std::move(usage.error()));
        }
        // The usage object is already in its final form, so this branch returns at once and skips
        // the shared check of the serializer's result.
        return dump_json_compact(*usage);
    }
    if (!text) {
        return std::unexpected(std::move(text.error().detail));
    }
    return std::move(*text);
}

}  // namespace qm
