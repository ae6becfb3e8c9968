/*
 * Turns a record object into the older edition's nested document by laying the record's values
 * over a copy of the stored one. write_legacy_document drives the work: it folds extra_json into
 * the record, checks identity and kind, writes the outer fields, fills a separate copy of Item
 * according to the kind, puts it back and lets the matching reader accept the result. The caller's
 * old document is not modified. Usage rows take the shorter path through encode_usage_document.
 * For an image stored by relative path, keep_stored_relative_image_path has to run on the record
 * before write_legacy_document, which compares image paths as plain text.
 */
#include "core/store/legacy_documents/legacy_document_write.h"

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/model/clip_text_forms.h"
#include "core/model/launcher_action_data.h"
#include "core/store/legacy_documents/legacy_document_read.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {

namespace {

// Record keys to look up, in order; the first one found wins.
using Aliases = std::initializer_list<std::string_view>;

// A snake_case cache column and the camelCase record key it stands for.
struct Twin {
    std::string_view snake;
    std::string_view camel;
};

// Keys such as "title" or "kind" have a single spelling and need no entry. Without its entry, a
// column "html_data" would leave an "htmlData" from extra_json in the merged record, and lookups,
// which name the camelCase key first, would return that outdated value.
constexpr std::array<Twin, 18> kTwins = {{
    {"create_time", "createTime"},
    {"update_time", "updateTime"},
    {"is_top", "isTop"},
    {"sub_index", "subIndex"},
    {"parent_id", "parentId"},
    {"is_folder", "isFolder"},
    {"body_text", "bodyText"},
    {"html_data", "htmlData"},
    {"file_paths", "filePaths"},
    {"image_path", "imagePath"},
    {"content_hash", "contentHash"},
    {"qq_rich_text", "qqRichText"},
    {"execute_param", "executeParam"},
    {"source_process", "sourceProcessName"},
    {"source_process_name", "sourceProcessName"},
    {"source_clip_id", "sourceClipId"},
    {"html_source_url", "htmlSourceUrl"},
    {"perceptual_hash", "perceptualHash"},
}};

// LastUseTime text for a usage document that has no use time.
constexpr std::string_view kNeverUsed = "0001-01-01T00:00:00";

// Error messages name a field by its first alias, so they say "bodyText" even when the record held
// "body_text". The list must not be empty, because its first element is read unchecked.
std::string first_alias(Aliases aliases) {
    return std::string(*aliases.begin());
}

// The result points into `record` and is good only while the record stays unchanged. A key holding
// null counts as found; nullptr means that no alias is present. Callers depend on this difference
// to tell "set to null" from "leave alone".
const Json* find_record_field(const Json& record, Aliases aliases) {
    for (const std::string_view alias : aliases) {
        if (const Json* value = find_document_field(record, alias)) {
            return value;
        }
    }
    return nullptr;
}

// Absent gives the empty text (or none when `absent_is_empty` is false); null gives none.
LegacyResult<std::optional<std::string>> read_record_string(const Json& record, Aliases aliases,
                                                            bool absent_is_empty) {
    const Json* value = find_record_field(record, aliases);
    if (value == nullptr) {
        return absent_is_empty ? std::optional<std::string>(std::string())
                               : std::optional<std::string>();
    }
    if (value->is_null()) {
        // Null stays distinct from absent even when `absent_is_empty` is set: a missing key gives
        // "", a null gives none. write_action_item relies on this to refuse a null body.
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return std::unexpected(first_alias(aliases) + " 必须是字符串。");
    }
    return std::optional<std::string>(value->get<std::string>());
}

// Copies a string (or null) field into `target` under `key`; an absent field leaves it alone.
LegacyResult<void> copy_record_string_field(Json& target, std::string_view key, const Json& record,
                                            Aliases aliases) {
    const Json* value = find_record_field(record, aliases);
    if (value == nullptr) {
        return {};
    }
    if (!value->is_null() && !value->is_string()) {
        return std::unexpected(first_alias(aliases) + " 必须是字符串。");
    }
    // The value is copied as it is, so a null in the record replaces a text stored in the
    // document.
    set_document_field(target, key, *value);
    return {};
}

LegacyResult<std::int32_t> read_record_sub_index(const Json& value) {
    const std::optional<std::int32_t> number = document_int32(value);
    if (!number) {
        return std::unexpected(std::string("subIndex 必须是 Int32。"));
    }
    return *number;
}

// Absent gives false; booleans and the integers 0 and 1 are accepted.
LegacyResult<bool> read_record_flag(const Json& record, Aliases aliases) {
    const Json* value = find_record_field(record, aliases);
    if (value == nullptr) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (const std::optional<std::int64_t> number = document_int64(*value);
        number && (*number == 0 || *number == 1)) {
        return *number == 1;
    }
    return std::unexpected(first_alias(aliases) + " 必须是布尔值或 0/1。");
}

// A JSON array of strings, or a JSON text of one (the cache keeps lists as text); absent gives
// an empty array.
LegacyResult<Json> read_record_string_list(const Json& record, Aliases aliases) {
    const Json* value = find_record_field(record, aliases);
    if (value == nullptr) {
        return Json::array();
    }
    // Declared outside the branch because `value` is pointed at it below and read until the
    // function returns.
    Json parsed;
    if (value->is_string()) {
        LegacyResult<Json> list =
            parse_legacy_document_object(value->get_ref<const std::string&>());
        if (!list) {
            return std::unexpected(first_alias(aliases) + " 数组无效：" + list.error());
        }
        parsed = std::move(*list);
        value = &parsed;
    }
    // Covers both forms: a text holding {"a":1} gets through the parser but is refused here, and
    // so is a null field.
    if (!value->is_array()) {
        return std::unexpected(first_alias(aliases) + " 必须是字符串数组。");
    }
    for (const Json& element : *value) {
        if (!element.is_string()) {
            return std::unexpected(first_alias(aliases) + " 包含非字符串值。");
        }
    }
    return *value;
}

// Tries the full kind names first, then the short ones, which are matched case-sensitively. Both
// directory spellings become the file kind, so the distinction is lost in the result;
// write_legacy_document recovers it from the original kind text when it picks the type number.
LegacyResult<ClipKind> parse_record_kind_name(std::string_view name) {
    if (const std::optional<ClipKind> kind = clip_kind_from_name(name)) {
        return *kind;
    }
    if (name == "text") {
        return ClipKind::TextClipItem;
    }
    if (name == "html") {
        return ClipKind::HtmlClipItem;
    }
    if (name == "image") {
        return ClipKind::ImageClipItem;
    }
    if (name == "file" || name == "Directory" || name == "directory") {
        return ClipKind::FileClipItem;
    }
    return std::unexpected("不支持的 Mirror 条目类型：" + std::string(name) + "。");
}

// Recognizes a stored directory type in each form handled here: the number 30, the text "30", or
// "directory" in any letter case. A missing value is not a directory.
bool is_directory_type_value(const Json* value) {
    if (value == nullptr) {
        return false;
    }
    if (const std::optional<std::int64_t> number = document_int64(*value)) {
        return *number == 30;
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        return text == "30" || equals_ascii_ci(text, "directory");
    }
    return false;
}

// None or null gives an empty object, an object a copy; anything else fails naming `what`.
LegacyResult<Json> clone_legacy_object_or_empty(const Json* value, std::string_view what) {
    if (value == nullptr || value->is_null()) {
        return Json::object();
    }
    if (!value->is_object()) {
        return std::unexpected("原 " + std::string(what) + " 必须是对象。");
    }
    return *value;
}

// Only decides between text and none; a text with other characters comes back untrimmed.
std::optional<std::string> non_blank_or_none(std::optional<std::string> text) {
    if (text && is_blank(*text)) {
        return std::nullopt;
    }
    return text;
}

bool is_extra_json_key(std::string_view key) {
    return equals_ascii_ci(key, "extra_json") || equals_ascii_ci(key, "extrajson");
}

// An empty view means that the key has no twin, which the merge takes as "nothing to erase".
std::string_view camel_twin(std::string_view key) {
    for (const Twin& twin : kTwins) {
        if (twin.snake == key) {
            return twin.camel;
        }
    }
    return {};
}

// The record's extra_json object overlaid with the record's own fields; a snake_case column
// replaces its camelCase twin, so whichever of the two comes later in the record wins.
LegacyResult<Json> build_merged_record(const Json& record) {
    // A missing or null extra_json and an empty text add nothing, leaving this empty object as the
    // base. Any other value has to be an object, directly or as text.
    Json merged = Json::object();
    if (const Json* extra = find_record_field(record, {"extraJson", "extra_json"});
        extra != nullptr) {
        if (extra->is_object()) {
            merged = *extra;
        } else if (extra->is_string() && !extra->get_ref<const std::string&>().empty()) {
            LegacyResult<Json> parsed =
                parse_legacy_document_object(extra->get_ref<const std::string&>());
            if (!parsed) {
                return std::unexpected("extra_json 无效：" + parsed.error());
            }
            if (!parsed->is_object()) {
                return std::unexpected(std::string("extra_json 必须是对象。"));
            }
            merged = std::move(*parsed);
        } else if (!extra->is_null() && !extra->is_string()) {
            return std::unexpected(std::string("extra_json 必须是 JSON 对象。"));
        }
    }
    // get_ref throws when the record is not an object, so write_legacy_document checks that before
    // it calls this.
    for (const auto& [key, value] : record.get_ref<const Json::object_t&>()) {
        if (is_extra_json_key(key)) {
            continue;
        }
        if (const std::string_view camel = camel_twin(key); !camel.empty()) {
            // With extra_json {"isTop": false} and a column "is_top" of 1, "isTop" is dropped
            // here; otherwise the lookup {"isTop", "is_top"} would find the false first.
            merged.erase(std::string(camel));
        }
        merged[key] = value;
    }
    return merged;
}

// Writes a record date into the document unless the document already names the same instant
// (then its text stays as it was, in whatever accepted form).
LegacyResult<void> write_legacy_date_field(Json& document, const Json& record, std::string_view key,
                                           Aliases aliases, bool required) {
    const Json* value = find_record_field(record, aliases);
    const Json* existing = find_document_field(document, key);
    if (value == nullptr) {
        // A required date may come from either side: it is missing only when neither the record
        // nor the document has it.
        if (required && existing == nullptr) {
            return std::unexpected("Mirror 条目缺少 " + std::string(key) + "。");
        }
        return {};
    }
    Instant instant;
    // An integer is taken as Unix milliseconds and checked against the supported range; any other
    // value goes to the legacy date parser.
    const std::optional<std::int64_t> millis = document_int64(*value);
    if (millis) {
        instant = from_unix_millis(*millis);
        if (instant < min_instant() || instant > max_instant()) {
            return std::unexpected(std::string("日期超出支持范围。"));
        }
    } else {
        QM_TRY_ASSIGN(instant, parse_legacy_date(*value));
    }
    if (existing != nullptr) {
        // Milliseconds are compared at their own precision. A stored time with the fraction
        // .1234567 matches a record value ending in 123 ms, so its finer digits survive instead of
        // being cut to .123. Dates given as text must match the full instant. A stored date that
        // cannot be parsed is replaced.
        if (const LegacyResult<Instant> old = parse_legacy_date(*existing);
            old && (millis ? unix_millis(*old) == *millis : *old == instant)) {
            return {};
        }
    }
    set_document_field(document, key, format_legacy_date(instant));
    return {};
}

LegacyResult<void> write_action_item(Json& item, const Json& record,
                                     const std::optional<std::string>& body) {
    // The body is none only when the record holds a null; a missing key arrives as empty text and
    // goes to the parser.
    if (!body) {
        return std::unexpected(std::string("动作条目缺少 ActionItem。"));
    }
    LegacyResult<Json> parsed = parse_legacy_document_object(*body);
    if (!parsed) {
        return std::unexpected("动作 JSON 无效：" + parsed.error());
    }
    // The text is parsed a second time by the action model purely as a check; its result is
    // dropped, and the keys written below come from `parsed`, so keys unknown to the model are
    // carried over too.
    if (auto data = parse_action_item_data(*body); !data) {
        return std::unexpected(std::move(data.error()));
    }
    if (!parsed->is_object()) {
        return std::unexpected(std::string("ActionItem 必须是对象。"));
    }
    Json action;
    // Starts from the stored ActionItem so that keys the new action does not mention remain. A
    // stored value that is neither null nor an object fails the write.
    QM_TRY_ASSIGN(action, clone_legacy_object_or_empty(find_document_field(item, "ActionItem"),
                                                       "ActionItem"));
    for (auto& [key, value] : parsed->get_ref<Json::object_t&>()) {
        set_document_field(action, key, std::move(value));
    }
    set_document_field(item, "ActionItem", std::move(action));
    return copy_record_string_field(item, "ExecuteParam", record,
                                    {"executeParam", "execute_param"});
}

LegacyResult<void> write_image_item(Json& item, const Json& record) {
    std::optional<std::string> path;
    QM_TRY_ASSIGN(path, read_record_string(record, {"imagePath", "image_path"}, false));
    path = non_blank_or_none(std::move(path));
    if (!path) {
        return std::unexpected(std::string("图片条目缺少路径。"));
    }
    // Must be read before ImagePath is set below, or the old path would be lost. An item without
    // an old path is not "changed", so a new image gets no blank hash fields on that account.
    const std::optional<std::string> old_path = find_legacy_image_path(item);
    const bool changed = old_path && *old_path != *path;

    set_document_field(item, "ImagePath", *path);
    // ImageSource, like ImageMD5 further down, is kept in step only where the document already has
    // it; it is not added to others.
    if (find_document_field(item, "ImageSource") != nullptr) {
        set_document_field(item, "ImageSource", *path);
    }
    if (const Json* source = find_document_field(item, "RSource");
        source != nullptr && source->is_object()) {
        // The found source is read-only and lies inside `item`, so a copy is edited and then put
        // back whole. An absolute path goes to APath with IsInImageDir false, a relative one to
        // RPath with it true.
        Json copy = *source;
        const bool absolute = is_absolute_path_text(*path);
        set_document_field(copy, "IsInImageDir", !absolute);
        set_document_field(copy, absolute ? "APath" : "RPath", *path);
        set_document_field(item, "RSource", std::move(copy));
    }

    const bool has_md5 = find_document_field(item, "ImageMD5") != nullptr;
    // Presence is tested apart from the value because read_record_string gives none both for an
    // absent and for a null hash. A null hash is written as empty text, while an absent one leaves
    // the stored hashes alone unless the path changed.
    if (find_record_field(record, {"contentHash", "content_hash"}) != nullptr) {
        std::optional<std::string> hash;
        QM_TRY_ASSIGN(hash, read_record_string(record, {"contentHash", "content_hash"}, false));
        const std::string text = hash.value_or(std::string());
        set_document_field(item, "ImageHash", text);
        if (has_md5) {
            set_document_field(item, "ImageMD5", text);
        }
    } else if (changed) {
        // The stored hashes describe the previous image. Keeping them beside a new path would pair
        // the new file with another file's hash, so they are blanked when the record brings none.
        set_document_field(item, "ImageHash", "");
        if (has_md5) {
            set_document_field(item, "ImageMD5", "");
        }
    }

    if (find_record_field(record, {"perceptualHash", "perceptual_hash"}) != nullptr) {
        // Unlike the content hash, a null perceptual hash is copied as null rather than turned
        // into empty text.
        return copy_record_string_field(item, "PerceptualHash", record,
                                        {"perceptualHash", "perceptual_hash"});
    }
    if (changed) {
        set_document_field(item, "PerceptualHash", "");
    }
    return {};
}

// The item object's content keys for the record's kind.
LegacyResult<void> write_item_content(Json& item, const Json& record, ClipKind kind,
                                      bool favorite) {
    std::optional<std::string> body;
    QM_TRY_ASSIGN(body, read_record_string(record, {"bodyText", "body_text"}, true));
    // For most kinds a null body and an empty one are written alike. The action branch is given
    // `body` itself because it has to tell them apart.
    const std::string text = body.value_or(std::string());
    switch (kind) {
        case ClipKind::TextClipItem:
            set_document_field(item, "Text", text);
            return {};
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            set_document_field(item, "Text", text);
            QM_TRY(copy_record_string_field(item, "HtmlData", record, {"htmlData", "html_data"}));
            QM_TRY(copy_record_string_field(item, "HtmlSourceUrl", record,
                                            {"htmlSourceUrl", "html_source_url"}));
            if (kind == ClipKind::QQRichTextItem) {
                QM_TRY(copy_record_string_field(item, "QQRichText", record,
                                                {"qqRichText", "qq_rich_text"}));
            }
            return {};
        case ClipKind::LinkClipItem:
            set_document_field(item, "Url", text);
            // A link's own title is only filled in when Item has none; an existing one stays,
            // whatever the record says. A favorite offers its "name" before "title".
            if (find_document_field(item, "Title") == nullptr) {
                return favorite ? copy_record_string_field(item, "Title", record, {"name", "title"})
                                : copy_record_string_field(item, "Title", record, {"title"});
            }
            return {};
        case ClipKind::CmdClipItem:
            set_document_field(item, "Command", text);
            return {};
        case ClipKind::StepClipItem: {
            // The comparison has to come before StepData is overwritten. When the steps are the
            // same, the stored summary stays; when they differ or were missing, it is derived
            // again from the new text. `old` points into `item` and is not used after the first
            // write.
            const Json* old = find_document_field(item, "StepData");
            if (old == nullptr || !old->is_string() || old->get_ref<const std::string&>() != text) {
                set_document_field(item, "StepSummary", extract_step_preview_text(text));
            }
            set_document_field(item, "StepData", text);
            return {};
        }
        case ClipKind::ActionClipItem:
            return write_action_item(item, record, body);
        case ClipKind::FileClipItem: {
            Json paths;
            QM_TRY_ASSIGN(paths, read_record_string_list(record, {"filePaths", "file_paths"}));
            set_document_field(item, "FileList", std::move(paths));
            return {};
        }
        case ClipKind::ImageClipItem:
            return write_image_item(item, record);
        // A folder has no content of its own in Item; its members are in the document's Children.
        case ClipKind::FavoriteClipItem:
            return {};
    }
    return {};
}

// Components of a path text; "/" and "\" both separate and repeated separators do not count.
// A leading separator is kept as a root component.
std::vector<std::string_view> path_components(std::string_view path) {
    // The parts are views into `path`, so the text must outlive the result. "C:\img//a.png" gives
    // "C:", "img", "a.png", and "/x/./y" gives "/", "x", "y". A ".." is kept as an ordinary part
    // and not resolved.
    std::vector<std::string_view> components;
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && is_separator(path.front())) {
        components.emplace_back("/");
    }
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            components.push_back(part);
        }
        // Steps over the separator. After the last part this lies beyond the end, which stops the
        // loop before another substr.
        start = end + 1;
    }
    return components;
}

// The image path the old document stores, when it is relative to the image folder. The document
// is read with the reader of its table, so one that the system cannot read fails here.
LegacyResult<std::optional<std::string>> stored_relative_image_path(std::string_view table,
                                                                    std::string_view id,
                                                                    const Json& old_document) {
    std::optional<std::string> path;
    if (table == "clip_item") {
        ClipRecord clip;
        QM_TRY_ASSIGN(clip, read_legacy_clip_document(id, old_document));
        path = std::move(clip.image_path);
    } else {
        FavorRecord favorite;
        QM_TRY_ASSIGN(favorite, read_legacy_favor_document(id, old_document));
        path = std::move(favorite.image_path);
    }
    // An absolute path needs no restoring, so it is reported as none, just like a document without
    // an image.
    if (path && is_absolute_path_text(*path)) {
        path.reset();
    }
    return path;
}

}  // namespace

LegacyResult<Json> write_legacy_document(std::string_view table, const Json& record,
                                         const Json* old_document) {
    bool favorite = false;
    if (table == "favor_item" || table == "favor") {
        favorite = true;
    } else if (table != "clip_item" && table != "clip") {
        return std::unexpected("不支持的 C# 文档表：" + std::string(table) + "。");
    }
    if (!record.is_object()) {
        return std::unexpected(std::string("Mirror 记录必须是对象。"));
    }
    Json merged;
    QM_TRY_ASSIGN(merged, build_merged_record(record));
    Json document;
    // All edits go to this copy; with no old document, or a null one, it starts as an empty
    // object.
    QM_TRY_ASSIGN(document, clone_legacy_object_or_empty(old_document, "Data"));

    const Json* id_value = find_record_field(merged, {"id"});
    if (id_value == nullptr || id_value->is_null()) {
        return std::unexpected(std::string("Mirror 条目缺少 id。"));
    }
    if (!id_value->is_string()) {
        return std::unexpected(std::string("id 必须是字符串。"));
    }
    const std::string id = id_value->get<std::string>();
    if (is_blank(id)) {
        return std::unexpected(std::string("Mirror 条目 ID 为空。"));
    }
    // Guards against laying one row's values over another row's document. A document without an
    // Id, or with one that is not text, passes and receives the record's id below.
    if (const Json* document_id = find_document_field(document, "Id");
        document_id != nullptr && document_id->is_string() &&
        document_id->get_ref<const std::string&>() != id) {
        return std::unexpected(std::string("不能改写不同 ID 的 C# 文档。"));
    }

    const Json* kind_value = find_record_field(merged, {"kind"});
    if (kind_value == nullptr || kind_value->is_null()) {
        return std::unexpected(std::string("Mirror 条目缺少 kind。"));
    }
    if (!kind_value->is_string()) {
        return std::unexpected(std::string("kind 必须是字符串。"));
    }
    // Refers into `merged` and is needed again for the directory test below, so `merged` must not
    // change in between.
    const auto& kind_text = kind_value->get_ref<const std::string&>();
    ClipKind kind;
    QM_TRY_ASSIGN(kind, parse_record_kind_name(kind_text));
    if (favorite) {
        bool is_folder = false;
        QM_TRY_ASSIGN(is_folder, read_record_flag(merged, {"isFolder", "is_folder"}));
        // The folder flag outranks the kind: a favorite with kind "text" and isFolder 1 is written
        // as a folder. The kind must still be present and known, since it was parsed first.
        if (is_folder) {
            kind = ClipKind::FavoriteClipItem;
        }
    }

    Json item;
    QM_TRY_ASSIGN(item,
                  clone_legacy_object_or_empty(find_document_field(document, "Item"), "C# Item"));
    std::int64_t type_number = legacy_item_type_number(kind);
    // The file kind covers files and directories, so a record that says only "file" would turn a
    // stored directory into a file. A stored type of 30 therefore stays 30, as does one requested
    // by the kind text. The old type has to be read before ObjType is set below.
    if (kind == ClipKind::FileClipItem) {
        const Json* old_type = find_document_field(item, "ObjType");
        if (old_type == nullptr) {
            old_type = find_document_field(item, "Type");
        }
        if (equals_ascii_ci(kind_text, "directory") || is_directory_type_value(old_type)) {
            type_number = 30;
        }
    }
    set_document_field(item, "ObjType", type_number);
    if (find_document_field(item, "Type") != nullptr) {
        set_document_field(item, "Type", type_number);
    }

    set_document_field(document, "Id", id);
    QM_TRY(write_legacy_date_field(document, merged, "CreateTime", {"createTime", "create_time"},
                                   true));
    QM_TRY(write_legacy_date_field(document, merged, "UpdateTime", {"updateTime", "update_time"},
                                   false));
    if (find_document_field(document, "UpdateTime") == nullptr) {
        // The dereference relies on CreateTime having been written as required just above: without
        // a date on either side the function has already returned.
        set_document_field(document, "UpdateTime", *find_document_field(document, "CreateTime"));
    }
    QM_TRY(
        copy_record_string_field(document, "SourceProcessName", merged,
                                 {"sourceProcessName", "source_process_name", "source_process"}));
    QM_TRY(copy_record_string_field(document, "Description", merged, {"description"}));
    QM_TRY(copy_record_string_field(document, "Icon", merged, {"icon"}));
    if (const Json* sub_index = find_record_field(merged, {"subIndex", "sub_index"})) {
        std::int32_t value = 0;
        QM_TRY_ASSIGN(value, read_record_sub_index(*sub_index));
        set_document_field(document, "SubIndex", value);
    }

    if (favorite) {
        // A favorite's "name" is stored as Title and is preferred over "title"; the clip branch
        // below reads "title" alone.
        QM_TRY(copy_record_string_field(document, "Title", merged, {"name", "title"}));
        QM_TRY(copy_record_string_field(document, "ParentId", merged, {"parentId", "parent_id"}));
        QM_TRY(copy_record_string_field(document, "SourceClipId", merged,
                                        {"sourceClipId", "source_clip_id"}));
        Json children;
        QM_TRY_ASSIGN(children, read_record_string_list(merged, {"children"}));
        // `kind` already reflects the folder flag here, so this holds for folders marked either
        // way. An empty list is fine for other kinds.
        if (!children.empty() && kind != ClipKind::FavoriteClipItem) {
            return std::unexpected(std::string("非收藏夹条目不能包含子项。"));
        }
        set_document_field(document, "Children", std::move(children));
    } else {
        QM_TRY(copy_record_string_field(document, "Title", merged, {"title"}));
        // The presence test matters because read_record_flag gives false for an absent key, which
        // would unpin a clip whose record says nothing about it.
        if (find_record_field(merged, {"isTop", "is_top"}) != nullptr) {
            bool is_top = false;
            QM_TRY_ASSIGN(is_top, read_record_flag(merged, {"isTop", "is_top"}));
            set_document_field(document, "IsTop", is_top);
        }
    }

    // `item` is still a separate copy, so it has to be filled before it is moved into the
    // document, and the read-back below must come after both.
    QM_TRY(write_item_content(item, merged, kind, favorite));
    set_document_field(document, "Item", std::move(item));

    // Never hand back a document that this system could not read again.
    if (favorite) {
        QM_TRY(read_legacy_favor_document(id, document));
    } else {
        QM_TRY(read_legacy_clip_document(id, document));
    }
    return document;
}

LegacyResult<std::string> encode_usage_document(std::string_view id,
                                                std::optional<std::int64_t> last_use_ms,
                                                std::int32_t usage_count,
                                                std::optional<std::string_view> old_data) {
    std::optional<Json> old;
    if (old_data) {
        QM_TRY_ASSIGN(old, parse_legacy_document_object(*old_data));
    }
    std::optional<Instant> time;
    // A time of 0 with a count of 0 means never used, but 0 with a count of 3 is taken as the real
    // instant at the Unix epoch. A time outside the supported range is dropped.
    if (last_use_ms && (*last_use_ms != 0 || usage_count != 0)) {
        const Instant instant = from_unix_millis(*last_use_ms);
        if (instant >= min_instant() && instant <= max_instant()) {
            time = instant;
        }
    }
    // A positive count needs a usable time, so a count of 3 without one fails. With a count of 0 a
    // missing or dropped time is accepted and written as never used.
    if (usage_count < 0 || is_blank(id) || (usage_count != 0 && !time)) {
        return std::unexpected(std::string("使用统计 ID、次数或时间无效。"));
    }
    Json document;
    QM_TRY_ASSIGN(document, clone_legacy_object_or_empty(old ? &*old : nullptr, "UsageInfo Data"));
    if (const Json* document_id = find_document_field(document, "Id");
        document_id != nullptr && document_id->is_string() &&
        document_id->get_ref<const std::string&>() != id) {
        return std::unexpected(std::string("不能改写不同 ID 的使用统计。"));
    }
    set_document_field(document, "Id", std::string(id));
    set_document_field(document, "LastUseTime",
                       time ? format_legacy_date(*time) : std::string(kNeverUsed));
    set_document_field(document, "UsageCount", usage_count);
    return dump_json_compact(document);
}

// Every key is set, even for an optional without a value, so write_legacy_document sees each of
// these fields as present. No hash is included: an image favorite with an unchanged path keeps its
// stored hashes, and one with a new path has them blanked.
Json favor_record_to_json_value(const FavorRecord& record) {
    Json object = Json::object();
    object["id"] = record.id;
    object["parentId"] = optional_to_json(record.parent_id);
    object["isFolder"] = record.is_folder;
    object["name"] = record.name;
    insert_clip_kind_value(object, record.kind);
    object["bodyText"] = optional_to_json(record.body_text);
    object["filePaths"] = record.file_paths;
    object["imagePath"] = optional_to_json(record.image_path);
    object["children"] = record.children;
    object["createTime"] = format_rfc3339_utc(record.create_time);
    object["updateTime"] = format_rfc3339_utc(record.update_time);
    object["sourceClipId"] = optional_to_json(record.source_clip_id);
    object["htmlData"] = optional_to_json(record.html_data);
    object["htmlSourceUrl"] = optional_to_json(record.html_source_url);
    object["qqRichText"] = optional_to_json(record.qq_rich_text);
    object["sourceProcessName"] = record.source_process_name;
    object["subIndex"] = record.sub_index;
    object["icon"] = record.icon;
    object["executeParam"] = record.execute_param;
    return object;
}

LegacyResult<void> keep_stored_relative_image_path(Json& record, std::string_view table,
                                                   std::string_view id, const Json& old_document,
                                                   const std::filesystem::path& image_folder) {
    std::optional<std::string> relative;
    QM_TRY_ASSIGN(relative, stored_relative_image_path(table, id, old_document));
    if (!relative || !record.is_object()) {
        return {};
    }
    // A folder that already ends in a separator gives a doubled one here, which path_components
    // ignores.
    std::string joined = image_folder.string();
    joined += '/';
    joined += *relative;
    // These views point into `joined`, which must stay alive and unchanged through the loop.
    const std::vector<std::string_view> stored = path_components(joined);
    // Both spellings are tried because this works on the raw record, before its keys are merged.
    for (const std::string_view key : {"imagePath", "image_path"}) {
        const auto found = record.find(key);
        if (found == record.end() || !found->is_string()) {
            continue;
        }
        // With folder "/data/img" and stored path "set\a.png", a record path "/data/img/set/a.png"
        // has the same parts and becomes "set\a.png" again. Parts are compared case-sensitively; a
        // different path is left as it is.
        if (path_components(found->get_ref<const std::string&>()) == stored) {
            *found = *relative;
        }
    }
    return {};
}

}  // namespace qm
