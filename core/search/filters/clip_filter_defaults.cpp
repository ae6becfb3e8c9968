#include "core/search/filters/clip_filter_defaults.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/search/filters/type_filter.h"
#include "core/util/json.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {
namespace {

// Labels by which the older edition named its categories, with the type each stands for.
struct LegacyLabel {
    std::string_view display_name;
    std::string_view type;
    std::int32_t mask;
};

constexpr std::array<LegacyLabel, 9> kLegacyLabels{{
    {"所有文本", "text", 2},
    {"纯文本", "plaintext", 32},
    {"富文本", "richtext", 64},
    {"默认", "all", 1},
    {"文本", "text", 2},
    {"图片", "image", 4},
    {"文件", "file", 8},
    {"网址", "url", 128},
    {"步骤", "other", 16},
}};

// Labels of the older edition's pinned-state categories; pinned clips have a column of their own.
constexpr std::array<std::string_view, 3> kPinnedStateLabels{"无星标", "星标", "置顶"};

const LegacyLabel* find_legacy_label(std::string_view display_name) {
    for (const LegacyLabel& label : kLegacyLabels) {
        if (label.display_name == display_name) {
            return &label;
        }
    }
    return nullptr;
}

bool is_pinned_state_label(std::string_view display_name) {
    for (const std::string_view label : kPinnedStateLabels) {
        if (label == display_name) {
            return true;
        }
    }
    return false;
}

bool is_dropped(const ClipFilterItemDto& item) {
    if (item.star_type != 0 || equals_ascii_ci(trim_unicode(item.type), "star")) {
        return true;
    }
    return item.item_type == 0 && !is_known_filter_type(item.type) &&
           is_pinned_state_label(trim_unicode(item.display_name));
}

ClipFilterItemDto normalize_clip_filter_item(ClipFilterItemDto item) {
    item.display_name = std::string(trim_unicode(item.display_name));
    item.type = std::string(trim_unicode(item.type));
    item.id = std::string(trim_unicode(item.id));
    item.star_type = 0;
    if (is_known_filter_type(item.type)) {
        item.item_type = filter_type_mask(item.type);
        item.type = canonical_filter_type(item.type);
    } else if (item.item_type != 0) {
        item.type = filter_type_for_mask(item.item_type);
    } else if (const LegacyLabel* label = find_legacy_label(item.display_name)) {
        item.type = label->type;
        item.item_type = label->mask;
    } else {
        item.item_type = 1;
        item.type = item.type.empty() ? std::string("all") : canonical_filter_type(item.type);
    }
    return item;
}

// A text member of a submitted category: the camelCase key when present, else the PascalCase
// one; absent or not a text gives the empty text.
std::string category_text(const Json& object, const char* camel, const char* pascal) {
    auto it = object.find(camel);
    if (it == object.end()) {
        it = object.find(pascal);
    }
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integer member of a submitted category, by the same key rule: a JSON integer (its low 32
// bits) or a text holding a signed decimal integer within 32 bits; anything else 0.
std::int32_t category_integer(const Json& object, const char* camel, const char* pascal) {
    auto it = object.find(camel);
    if (it == object.end()) {
        it = object.find(pascal);
    }
    if (it == object.end()) {
        return 0;
    }
    if (it->is_number_integer() || it->is_number_unsigned()) {
        const auto number = integer_in_range<std::int64_t>(*it);
        return number ? static_cast<std::int32_t>(*number) : 0;
    }
    if (it->is_string()) {
        const auto number = parse_decimal<std::int64_t>(it->get_ref<const std::string&>());
        return number && std::in_range<std::int32_t>(*number) ? static_cast<std::int32_t>(*number)
                                                              : 0;
    }
    return 0;
}

}  // namespace

ClipFilterItemDto new_clip_filter_item(std::string_view display_name, std::string_view type,
                                       std::int32_t item_type) {
    ClipFilterItemDto item;
    item.id = new_uuid_hex();
    item.display_name = display_name;
    item.type = type;
    item.item_type = item_type;
    return item;
}

std::vector<ClipFilterItemDto> default_clip_filter_items() {
    return {
        new_clip_filter_item("", "all", kClipTypeAll),
        new_clip_filter_item("", "text", kClipTypeText),
        new_clip_filter_item("", "richtext", kClipTypeRichText),
        new_clip_filter_item("", "image", kClipTypeImage),
        new_clip_filter_item("", "file", kClipTypeFile),
        new_clip_filter_item("", "url", kClipTypeUrl),
    };
}

std::vector<ClipFilterItemDto> normalize_clip_filter_items(std::vector<ClipFilterItemDto> items) {
    std::vector<ClipFilterItemDto> result;
    result.reserve(items.size());
    std::unordered_set<std::string> ids;
    for (ClipFilterItemDto& raw : items) {
        if (is_dropped(raw)) {
            continue;
        }
        ClipFilterItemDto item = normalize_clip_filter_item(std::move(raw));
        if (item.id.empty() || ids.contains(item.id)) {
            item.id = new_uuid_hex();
        }
        ids.insert(item.id);
        result.push_back(std::move(item));
    }
    if (result.empty()) {
        return default_clip_filter_items();
    }
    return result;
}

std::vector<ClipFilterItemDto> parse_clip_filter_items(const Json& value) {
    if (value.is_string()) {
        const std::string_view text = trim_unicode(value.get_ref<const std::string&>());
        if (text.empty()) {
            return default_clip_filter_items();
        }
        const Result<Json> parsed = parse_json(text, DuplicateKeys::KeepLast);
        if (!parsed) {
            return default_clip_filter_items();
        }
        return parse_clip_filter_items(*parsed);
    }
    if (!value.is_array()) {
        return default_clip_filter_items();
    }
    std::vector<ClipFilterItemDto> items;
    for (const Json& element : value) {
        if (!element.is_object()) {
            continue;
        }
        ClipFilterItemDto item;
        item.id = category_text(element, "id", "Id");
        item.display_name = category_text(element, "displayName", "DisplayName");
        item.type = category_text(element, "type", "Type");
        item.icon = category_text(element, "icon", "Icon");
        item.item_type = category_integer(element, "itemType", "ItemType");
        item.star_type = category_integer(element, "starType", "StarType");
        items.push_back(std::move(item));
    }
    return normalize_clip_filter_items(std::move(items));
}

}  // namespace qm
