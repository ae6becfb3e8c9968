/*
 * Gives the older documents one shared way to look up, type-check and write their fields. Readers
 * that work on an object find the value through find_document_field, then turn it into a typed
 * result, a default or a message. Item kinds are read through a table and written through a
 * switch, so the two have to agree. Image paths have a strict and a lenient reader that try their
 * sources in the same order. Nothing here keeps state between calls.
 */
#include "core/store/legacy_documents/legacy_document_fields.h"

#include <array>
#include <utility>

#include "core/util/expected.h"
#include "core/util/local_time.h"
#include "core/util/numeric.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// Document dates: four-digit years only, no "UTC" offset word, and a leap second is read.
constexpr Rfc3339Rules kDocumentDates{
    .signed_years = false, .utc_offset_word = false, .leap_second = true};

// ---- item types ------------------------------------------------------------------------------

struct ItemType {
    std::int64_t number;
    std::string_view name;         // folded to lower case
    // An empty value must never be compared with input, or a blank type text would match the
    // "directory" row.
    std::string_view second_name;  // folded; empty when there is none
    ClipKind kind;
};

// Names have to be lower case, since the lookup folds only the document's text. Numbers 2 and 30
// both give FileClipItem, so a kind alone does not tell which of them was read.
constexpr std::array<ItemType, 11> kItemTypes = {{
    {1, "text", "textclipitem", ClipKind::TextClipItem},
    {2, "file", "fileclipitem", ClipKind::FileClipItem},
    {3, "image", "imageclipitem", ClipKind::ImageClipItem},
    {10, "html", "htmlclipitem", ClipKind::HtmlClipItem},
    {11, "qqrichtext", "qqrichtextitem", ClipKind::QQRichTextItem},
    {20, "link", "linkclipitem", ClipKind::LinkClipItem},
    {21, "cmd", "cmdclipitem", ClipKind::CmdClipItem},
    {30, "directory", "", ClipKind::FileClipItem},
    {64, "ulvoranactionsteps", "stepclipitem", ClipKind::StepClipItem},
    {65, "ulvoranaction", "actionclipitem", ClipKind::ActionClipItem},
    {100, "favorites", "favoriteclipitem", ClipKind::FavoriteClipItem},
}};

// Takes the first row with the number; the numbers are unique, so row order does not matter. None
// means the number is unknown, which the caller reports.
std::optional<ClipKind> kind_of_type_number(std::int64_t number) {
    for (const ItemType& type : kItemTypes) {
        if (type.number == number) {
            return type.kind;
        }
    }
    return std::nullopt;
}

// The value is dumped as JSON, so the text "7" keeps its quotes in the message and can be told
// from the number 7.
std::string unsupported_type(const Json& value) {
    return "不支持的 C# ObjType：" + dump_json_compact(value) + "。";
}

}  // namespace

std::optional<std::int64_t> document_int64(const Json& value) {
    return integer_in_range<std::int64_t>(value);
}

std::optional<std::int32_t> document_int32(const Json& value) {
    return integer_in_range<std::int32_t>(value);
}

// Valid JSON of any type succeeds here, an array for example. The document readers check for an
// object themselves.
LegacyResult<Json> parse_legacy_document_object(std::string_view text) {
    Result<Json> parsed = parse_json(text, DuplicateKeys::KeepLast);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error().detail));
    }
    return std::move(*parsed);
}

// The result points into the object, so it is valid only while the object lives and that member
// stays in place. A key holding null still gives a pointer; only a missing key gives nullptr.
const Json* find_document_field(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const Json* folded = nullptr;
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (name == key) {
            return &value;
        }
        // Remembers just the first folded match and keeps looking, because an exact key may still
        // follow. With {"id":1,"Id":2} and key "Id", "id" is noted first, but the result is 2.
        if (folded == nullptr && equals_ascii_ci(name, key)) {
            folded = &value;
        }
    }
    return folded;
}

// Follows the same match order as find_document_field, so a value set under a key is the one a
// later lookup of that key returns. A value that is not an object is left as it was.
void set_document_field(Json& object, std::string_view key, Json value) {
    if (!object.is_object()) {
        return;
    }
    auto& members = object.get_ref<Json::object_t&>();
    Json* folded = nullptr;
    for (auto& [name, current] : members) {
        if (name == key) {
            current = std::move(value);
            return;
        }
        if (folded == nullptr && equals_ascii_ci(name, key)) {
            folded = &current;
        }
    }
    // The folded match is replaced only after the whole loop; doing it earlier could change
    // "title" although an exact "Title" comes later.
    if (folded != nullptr) {
        *folded = std::move(value);
        return;
    }
    members.emplace(std::string(key), std::move(value));
}

// The outer result carries a type error, the inner optional an absent value. An empty string
// counts as present and is returned as such.
LegacyResult<std::optional<std::string>> read_document_string(const Json& object,
                                                              std::string_view key) {
    const Json* value = find_document_field(object, key);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return std::unexpected("C# " + std::string(key) + " 必须是字符串。");
    }
    return std::optional<std::string>(value->get<std::string>());
}

// There is no conversion: the number 1 and the text "true" both fail.
LegacyResult<bool> read_document_flag(const Json& object, std::string_view key) {
    const Json* value = find_document_field(object, key);
    if (value == nullptr || value->is_null()) {
        return false;
    }
    if (!value->is_boolean()) {
        return std::unexpected("C# " + std::string(key) + " 必须是布尔值。");
    }
    return value->get<bool>();
}

LegacyResult<std::optional<std::int32_t>> read_legacy_sub_index(const Json& object) {
    const Json* value = find_document_field(object, "SubIndex");
    if (value == nullptr || value->is_null()) {
        return std::optional<std::int32_t>();
    }
    // A number outside the range fails instead of wrapping: 2147483648 gives the message,
    // 2147483647 is accepted.
    const std::optional<std::int32_t> number = document_int32(*value);
    if (!number) {
        return std::unexpected(std::string("C# SubIndex 必须是 Int32。"));
    }
    return number;
}

LegacyResult<std::vector<std::string>> read_legacy_string_list(const Json& object,
                                                               std::string_view key) {
    const Json* value = find_document_field(object, key);
    std::vector<std::string> list;
    if (value == nullptr || value->is_null()) {
        return list;
    }
    if (!value->is_array()) {
        return std::unexpected("C# " + std::string(key) + " 必须是字符串数组。");
    }
    list.reserve(value->size());
    for (const Json& element : *value) {
        // One wrong element, null included, fails the whole list, so no caller gets a shortened
        // one.
        if (!element.is_string()) {
            return std::unexpected("C# " + std::string(key) + " 包含非字符串项。");
        }
        list.push_back(element.get<std::string>());
    }
    return list;
}

LegacyResult<void> require_legacy_object(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return std::unexpected("C# " + std::string(key) + " 必须是对象。");
    }
    return {};
}

Expected<Instant, std::string> parse_legacy_rfc3339(std::string_view text) {
    return parse_rfc3339(text, kDocumentDates);
}

// Tries the text as an instant with an offset first and as local time second.
// "2024-05-01T08:00:00+08:00" becomes midnight UTC of that day on any machine; the same text
// without "+08:00" depends on the local time zone.
LegacyResult<Instant> parse_legacy_date(const Json& value) {
    if (!value.is_string()) {
        return std::unexpected(std::string("C# 日期必须是 ISO 字符串。"));
    }
    const auto& text = value.get_ref<const std::string&>();
    const std::optional<DateTimeText> parts = read_date_time_text(text, kDocumentDates);
    // When the offset is there but the conversion fails, control falls through to the next check,
    // which rejects the text. It is never retried as a local time.
    if (parts && parts->offset_seconds) {
        if (const std::optional<Instant> instant = instant_of_date_time_text(*parts)) {
            return *instant;
        }
    }
    // Without an offset the text is a local time, with "T" or a blank before the time.
    if (!parts || parts->offset_seconds || parts->separator == 't') {
        return std::unexpected("C# 日期无效：" + text + "。");
    }
    // A leap second is held as the first second of the next minute.
    const bool leap_second = parts->second == 60;
    // The zone conversion gets second 59 in place of 60, and the missing second is added to the
    // result. A local 23:59:60 thus becomes 23:59:59 plus one, the following midnight, with its
    // nanoseconds kept.
    const LocalDateTime wall{parts->year, parts->month,  parts->day,
                             parts->hour, parts->minute, leap_second ? 59 : parts->second,
                             parts->nanos};
    const Expected<Instant, LocalTimeError> instant = local_to_utc(wall);
    if (!instant) {
        // A local time repeated when clocks go back names two instants, so it is refused rather
        // than one being picked.
        if (instant.error() == LocalTimeError::Ambiguous) {
            return std::unexpected("C# 本地日期有夏令时歧义：" + text + "。");
        }
        return std::unexpected("C# 本地日期无法转换：" + text + "。");
    }
    Instant adjusted = *instant;
    adjusted.seconds += leap_second ? 1 : 0;
    // Checked after the addition, because the extra second can push the last allowed instant past
    // the limit.
    if (adjusted > max_instant()) {
        return std::unexpected("C# 本地日期无法转换：" + text + "。");
    }
    return adjusted;
}

// The explicit zero offset makes parse_legacy_date read the text back through its offset branch,
// independent of the local time zone.
std::string format_legacy_date(Instant instant) {
    return format_rfc3339_offset(instant, 0);
}

// Accepts a type name, a number, or a number written as text. " Text " and "TextClipItem" give
// TextClipItem; both 30 and "30" give FileClipItem.
LegacyResult<ClipKind> read_legacy_item_kind(const Json& item) {
    const Json* value = find_document_field(item, "ObjType");
    // "Type" is consulted only when "ObjType" is missing. An "ObjType" of null is still a found
    // value and fails below as an invalid number.
    if (value == nullptr) {
        value = find_document_field(item, "Type");
    }
    if (value == nullptr) {
        return std::unexpected(std::string("C# Item 缺少 ObjType。"));
    }
    std::optional<std::int64_t> number;
    if (value->is_string()) {
        const std::string folded = ascii_lower(trim_unicode(value->get_ref<const std::string&>()));
        for (const ItemType& type : kItemTypes) {
            if (folded == type.name || (!type.second_name.empty() && folded == type.second_name)) {
                return type.kind;
            }
        }
        // Names were tried first, so only text that matches no name is read as a decimal number.
        number = parse_decimal<std::int64_t>(folded);
        if (!number) {
            return std::unexpected(unsupported_type(*value));
        }
    } else {
        number = document_int64(*value);
        if (!number) {
            return std::unexpected("C# ObjType 无效：" + dump_json_compact(*value) + "。");
        }
    }
    if (const std::optional<ClipKind> kind = kind_of_type_number(*number)) {
        return *kind;
    }
    return std::unexpected(unsupported_type(*value));
}

// Each number returned here is one that read_legacy_item_kind maps back to the same kind. A new
// kind needs both a case here and a row in kItemTypes.
std::int64_t legacy_item_type_number(ClipKind kind) {
    switch (kind) {
        case ClipKind::TextClipItem:
            return 1;
        case ClipKind::FileClipItem:
            return 2;
        case ClipKind::ImageClipItem:
            return 3;
        case ClipKind::HtmlClipItem:
            return 10;
        case ClipKind::QQRichTextItem:
            return 11;
        case ClipKind::LinkClipItem:
            return 20;
        case ClipKind::CmdClipItem:
            return 21;
        case ClipKind::StepClipItem:
            return 64;
        case ClipKind::ActionClipItem:
            return 65;
        case ClipKind::FavoriteClipItem:
            return 100;
    }
    // Reached only with a value outside the cases above.
    return 1;
}

// The mere presence of "ImagePath" decides: a null there gives none without a look at "RSource". A
// null "RSource", by contrast, passes on to "ImageSource".
LegacyResult<std::optional<std::string>> read_legacy_image_path(const Json& item) {
    if (find_document_field(item, "ImagePath") != nullptr) {
        return read_document_string(item, "ImagePath");
    }
    if (const Json* source = find_document_field(item, "RSource");
        source != nullptr && !source->is_null()) {
        if (auto object = require_legacy_object(*source, "RSource"); !object) {
            return std::unexpected(std::move(object.error()));
        }
        const LegacyResult<bool> in_image_dir = read_document_flag(*source, "IsInImageDir");
        if (!in_image_dir) {
            return std::unexpected(in_image_dir.error());
        }
        return read_document_string(*source, *in_image_dir ? "RPath" : "APath");
    }
    return read_document_string(item, "ImageSource");
}

// Unlike the strict reader, it goes on to "RSource" when "ImagePath" is null or not a string.
std::optional<std::string> find_legacy_image_path(const Json& item) {
    if (const Json* path = find_document_field(item, "ImagePath");
        path != nullptr && path->is_string()) {
        return path->get<std::string>();
    }
    if (const Json* source = find_document_field(item, "RSource");
        source != nullptr && source->is_object()) {
        // A missing flag or one that is not a boolean counts as false, which selects "APath".
        const Json* in_image_dir = find_document_field(*source, "IsInImageDir");
        const bool relative =
            in_image_dir != nullptr && in_image_dir->is_boolean() && in_image_dir->get<bool>();
        const Json* path = find_document_field(*source, relative ? "RPath" : "APath");
        if (path != nullptr && path->is_string()) {
            return path->get<std::string>();
        }
        // An "RSource" object ends the search even without a usable path, as in the strict reader;
        // "ImageSource" is not tried after it.
        return std::nullopt;
    }
    if (const Json* path = find_document_field(item, "ImageSource");
        path != nullptr && path->is_string()) {
        return path->get<std::string>();
    }
    return std::nullopt;
}

// Windows forms count as absolute on every platform, so a stored "C:\a.png" is not joined to the
// local image folder.
bool is_absolute_path_text(std::string_view text) {
    return text.starts_with('/') || has_network_prefix(text) ||
           has_drive_root(text, DriveName::AnyCharacter);
}

}  // namespace qm
