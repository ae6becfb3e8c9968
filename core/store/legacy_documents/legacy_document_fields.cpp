#include "core/store/legacy_documents/legacy_document_fields.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "core/util/local_time.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i])) {
            return false;
        }
    }
    return true;
}

// The integer when the value is a JSON integer within the signed 64-bit range.
std::optional<std::int64_t> json_int64(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// ---- dates -----------------------------------------------------------------------------------

struct DateTimeFields {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;  // 60 is a leap second
    std::int32_t nanos = 0;
};

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<char> take_any_of(std::string_view set) {
        if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
            return text_[pos_++];
        }
        return std::nullopt;
    }
    // Exactly `count` decimal digits.
    std::optional<int> digits(int count) {
        if (text_.size() - pos_ < static_cast<std::size_t>(count)) {
            return std::nullopt;
        }
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[pos_ + static_cast<std::size_t>(i)];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        pos_ += static_cast<std::size_t>(count);
        return value;
    }
    // An optional "." and one or more digits; the first nine give nanoseconds.
    bool fraction(std::int32_t& nanos) {
        if (!take('.')) {
            return true;
        }
        int count = 0;
        std::int32_t value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (count < 9) {
                value = value * 10 + (text_[pos_] - '0');
            }
            ++count;
            ++pos_;
        }
        if (count == 0) {
            return false;
        }
        for (int i = count; i < 9; ++i) {
            value *= 10;
        }
        nanos = value;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(std::int64_t year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// "YYYY-MM-DD" + one of `separators` + "HH:MM:SS" + optional fraction; fields range-checked.
std::optional<DateTimeFields> read_date_time(Cursor& in, std::string_view separators) {
    DateTimeFields f;
    const auto year = in.digits(4);
    if (!year || !in.take('-')) {
        return std::nullopt;
    }
    const auto month = in.digits(2);
    if (!month || !in.take('-')) {
        return std::nullopt;
    }
    const auto day = in.digits(2);
    if (!day || !in.take_any_of(separators)) {
        return std::nullopt;
    }
    const auto hour = in.digits(2);
    if (!hour || !in.take(':')) {
        return std::nullopt;
    }
    const auto minute = in.digits(2);
    if (!minute || !in.take(':')) {
        return std::nullopt;
    }
    const auto second = in.digits(2);
    if (!second || !in.fraction(f.nanos)) {
        return std::nullopt;
    }
    f.year = *year;
    f.month = *month;
    f.day = *day;
    f.hour = *hour;
    f.minute = *minute;
    f.second = *second;
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month) ||
        f.hour > 23 || f.minute > 59 || f.second > 60) {
        return std::nullopt;
    }
    return f;
}

// A leap second is held as the first second of the next minute.
Instant leap_adjusted(Instant instant, const DateTimeFields& f) {
    if (f.second == 60) {
        instant.seconds += 1;
    }
    return instant;
}

std::optional<Instant> read_rfc3339_with_offset(std::string_view text) {
    Cursor in(text);
    const std::optional<DateTimeFields> f = read_date_time(in, "Tt ");
    if (!f) {
        return std::nullopt;
    }
    std::int64_t offset_seconds = 0;
    if (!in.take('Z') && !in.take('z')) {
        const std::optional<char> sign = in.take_any_of("+-");
        if (!sign) {
            return std::nullopt;
        }
        const auto hours = in.digits(2);
        if (!hours || !in.take(':')) {
            return std::nullopt;
        }
        const auto minutes = in.digits(2);
        if (!minutes || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        offset_seconds = (*hours * 3600 + *minutes * 60) * (*sign == '-' ? -1 : 1);
    }
    if (!in.at_end()) {
        return std::nullopt;
    }
    const int second = f->second == 60 ? 59 : f->second;
    const std::int64_t wall = days_from_civil(f->year, f->month, f->day) * 86'400 + f->hour * 3600 +
                              f->minute * 60 + second;
    return leap_adjusted(Instant{wall - offset_seconds, f->nanos}, *f);
}

// A local date-time without offset, with exactly `separator` between date and time.
std::optional<DateTimeFields> read_local_date_time(std::string_view text, char separator) {
    Cursor in(text);
    std::optional<DateTimeFields> f = read_date_time(in, std::string_view(&separator, 1));
    if (!f || !in.at_end()) {
        return std::nullopt;
    }
    return f;
}

// ---- item types ------------------------------------------------------------------------------

struct ItemType {
    std::int64_t number;
    std::string_view name;         // folded to lower case
    std::string_view second_name;  // folded; empty when there is none
    ClipKind kind;
};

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

std::optional<ClipKind> kind_of_type_number(std::int64_t number) {
    for (const ItemType& type : kItemTypes) {
        if (type.number == number) {
            return type.kind;
        }
    }
    return std::nullopt;
}

// A decimal integer with an optional sign and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string unsupported_type(const Json& value) {
    return "不支持的 C# ObjType：" + dump_json_compact(value) + "。";
}

}  // namespace

LegacyResult<Json> parse_legacy_document_object(std::string_view text) {
    Result<Json> parsed = parse_json(text, DuplicateKeys::KeepLast);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error().detail));
    }
    return std::move(*parsed);
}

const Json* find_document_field(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const Json* folded = nullptr;
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (name == key) {
            return &value;
        }
        if (folded == nullptr && equals_folded(name, key)) {
            folded = &value;
        }
    }
    return folded;
}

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
        if (folded == nullptr && equals_folded(name, key)) {
            folded = &current;
        }
    }
    if (folded != nullptr) {
        *folded = std::move(value);
        return;
    }
    members.emplace(std::string(key), std::move(value));
}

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
    const std::optional<std::int64_t> number = json_int64(*value);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(std::string("C# SubIndex 必须是 Int32。"));
    }
    return std::optional<std::int32_t>(static_cast<std::int32_t>(*number));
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

std::expected<Instant, std::string> parse_legacy_rfc3339(std::string_view text) {
    if (const std::optional<Instant> instant = read_rfc3339_with_offset(text)) {
        return *instant;
    }
    constexpr std::size_t kShownCharacters = 64;
    const std::string_view shown = first_scalars(text, kShownCharacters);
    std::string message = "expected an RFC 3339 date and time with an offset, found `";
    message += to_valid_utf8(shown);
    if (shown.size() < text.size()) {
        message += "...";
    }
    message += '`';
    return std::unexpected(std::move(message));
}

LegacyResult<Instant> parse_legacy_date(const Json& value) {
    if (!value.is_string()) {
        return std::unexpected(std::string("C# 日期必须是 ISO 字符串。"));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (const std::optional<Instant> instant = read_rfc3339_with_offset(text)) {
        return *instant;
    }
    std::optional<DateTimeFields> local = read_local_date_time(text, 'T');
    if (!local) {
        local = read_local_date_time(text, ' ');
    }
    if (!local) {
        return std::unexpected("C# 日期无效：" + text + "。");
    }
    const LocalDateTime wall{local->year, local->month,  local->day,
                             local->hour, local->minute, local->second == 60 ? 59 : local->second,
                             local->nanos};
    const std::expected<Instant, LocalTimeError> instant = local_to_utc(wall);
    if (!instant) {
        if (instant.error() == LocalTimeError::Ambiguous) {
            return std::unexpected("C# 本地日期有夏令时歧义：" + text + "。");
        }
        return std::unexpected("C# 本地日期无法转换：" + text + "。");
    }
    const Instant adjusted = leap_adjusted(*instant, *local);
    if (adjusted > max_instant()) {
        return std::unexpected("C# 本地日期无法转换：" + text + "。");
    }
    return adjusted;
}

std::string format_legacy_date(Instant instant) {
    return format_rfc3339_offset(instant, 0);
}

LegacyResult<ClipKind> read_legacy_item_kind(const Json& item) {
    const Json* value = find_document_field(item, "ObjType");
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
        number = parse_signed_decimal(folded);
        if (!number) {
            return std::unexpected(unsupported_type(*value));
        }
    } else {
        number = json_int64(*value);
        if (!number) {
            return std::unexpected("C# ObjType 无效：" + dump_json_compact(*value) + "。");
        }
    }
    if (const std::optional<ClipKind> kind = kind_of_type_number(*number)) {
        return *kind;
    }
    return std::unexpected(unsupported_type(*value));
}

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
    return 1;
}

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

std::optional<std::string> find_legacy_image_path(const Json& item) {
    if (const Json* path = find_document_field(item, "ImagePath");
        path != nullptr && path->is_string()) {
        return path->get<std::string>();
    }
    if (const Json* source = find_document_field(item, "RSource");
        source != nullptr && source->is_object()) {
        const Json* in_image_dir = find_document_field(*source, "IsInImageDir");
        const bool relative =
            in_image_dir != nullptr && in_image_dir->is_boolean() && in_image_dir->get<bool>();
        const Json* path = find_document_field(*source, relative ? "RPath" : "APath");
        if (path != nullptr && path->is_string()) {
            return path->get<std::string>();
        }
        return std::nullopt;
    }
    if (const Json* path = find_document_field(item, "ImageSource");
        path != nullptr && path->is_string()) {
        return path->get<std::string>();
    }
    return std::nullopt;
}

bool is_absolute_path_text(std::string_view text) {
    if (text.starts_with("\\\\") || text.starts_with('/')) {
        return true;
    }
    if (text.empty()) {
        return false;
    }
    // Any first character, then ":" and a separator: "C:\x", "c:/x".
    const std::size_t first = decode_utf8_at(text, 0).length;
    return text.size() >= first + 2 && text[first] == ':' &&
           (text[first + 1] == '\\' || text[first + 1] == '/');
}

}  // namespace qm
