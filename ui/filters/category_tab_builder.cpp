#include "ui/filters/category_tab_builder.h"

#include <array>
#include <limits>
#include <string>
#include <unordered_set>

#include "core/config/records/clip_filter_items.h"
#include "core/host/service/ui_language_service.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::array<BuiltinCategoryType, 8> kBuiltinTypes{{
    {"all", 1, "全部", "All", "默认", "Default", "all"},
    {"text", 2, "所有文本", "All text", "文本", "Text", "text"},
    {"plaintext", 32, "纯文本", "Plain text", "纯文本", "Plain text", "text"},
    {"richtext", 64, "富文本", "Rich text", "富文本", "Rich text", "code"},
    {"image", 4, "图片", "Images", "图片", "Images", "image"},
    {"file", 8, "文件", "Files", "文件", "Files", "file"},
    {"url", 128, "网址", "URLs", "网址", "URLs", "link"},
    {"other", 16, "步骤", "Steps", "步骤", "Steps", "list"},
}};

bool english(std::uint8_t language) {
    if (language == 0)
        return process_resolved_ui_language() == UiLanguageCode::English;
    return language == 2;
}

// "itemType" as the tab reads it: an integer by its low 32 bits (one above the largest signed
// 64-bit value counts as 1), a fraction as 1, anything else 1.
std::int32_t read_item_type(const Json& element) {
    const auto found = element.find("itemType");
    if (found == element.end() || !found->is_number())
        return 1;
    if (found->is_number_integer())
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(found->get<std::int64_t>() & 0xFFFFFFFF));
    if (found->is_number_unsigned()) {
        const std::uint64_t value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return 1;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    }
    return 1;
}

bool is_pinned_state_item(const Json& element) {
    if (!element.is_object())
        return false;
    const auto star = element.find("starType");
    if (star != element.end() && star->is_number_integer() && star->get<std::int64_t>() == 1)
        return true;
    const auto type = element.find("type");
    return type != element.end() && type->is_string() &&
           ascii_lower(type->get<std::string>()) == kPinnedTabType;
}

Json default_items() {
    Json items = Json::array();
    for (const ClipFilterItemDto& item : default_clip_filter_items())
        if (auto value = clip_filter_item_value(item))
            items.push_back(std::move(*value));
    return items;
}

std::string string_member(const Json& element, std::string_view key) {
    if (!element.is_object())
        return {};
    const auto found = element.find(key);
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

const BuiltinCategoryType& resolve_builtin_category(std::string_view type, std::int32_t item_type) {
    const std::string key = ascii_lower(trim_unicode(type));
    for (const BuiltinCategoryType& entry : kBuiltinTypes)
        if (entry.key == key)
            return entry;
    for (const BuiltinCategoryType& entry : kBuiltinTypes)
        if (entry.mask == item_type && entry.mask != 1)
            return entry;
    return kBuiltinTypes[0];
}

std::string_view category_icon_name(std::string_view type, std::int32_t item_type) {
    if (type == "url")
        return "link";
    if (type == "other")
        return "list";
    if (type == "richtext")
        return "code";
    if (type == "plaintext")
        return "text";
    switch (item_type) {
        case 2:
        case 32:
            return "text";
        case 4:
            return "image";
        case 8:
            return "file";
        case 16:
            return "list";
        case 64:
            return "code";
        case 128:
            return "link";
        default:
            return "all";
    }
}

std::vector<CategoryTab> build_category_tabs(const Json& items, bool show_pinned,
                                             std::uint8_t language) {
    const bool en = english(language);
    Json accepted_items = Json::array();
    if (items.is_array())
        for (const Json& element : items)
            if (!is_pinned_state_item(element))
                accepted_items.push_back(element);
    if (accepted_items.empty())
        accepted_items = default_items();

    std::vector<CategoryTab> tabs;
    std::unordered_set<std::string> keys;
    for (const Json& element : accepted_items) {
        std::string type = string_member(element, "type");
        if (type.empty() || type == "default" || type == "star")
            type = "all";
        const std::int32_t item_type = element.is_object() ? read_item_type(element) : 1;
        const std::string id(trim_unicode(string_member(element, "id")));
        std::string key = id.empty() ? type : "id:" + id;
        if (keys.contains(key)) {
            if (!id.empty())
                continue;
            key = type + "#" + std::to_string(tabs.size());
        }
        keys.insert(key);

        Json filter_item = element.is_object() ? element : Json::object();
        filter_item["type"] = type;
        filter_item["starType"] = show_pinned ? 2 : 0;

        const std::string display_name = string_member(element, "displayName");
        std::string label;
        if (!trim_unicode(display_name).empty()) {
            label = display_name;
        } else {
            const BuiltinCategoryType& builtin = resolve_builtin_category(type, item_type);
            label = std::string(en ? builtin.name_en : builtin.name_zh);
        }
        tabs.push_back(CategoryTab{std::move(key), std::move(label), type, std::move(filter_item),
                                   std::string(category_icon_name(type, item_type))});
    }

    if (show_pinned) {
        Json pinned_item = Json::object();
        pinned_item["id"] = "";
        pinned_item["displayName"] = "置顶";
        pinned_item["type"] = std::string(kPinnedTabType);
        pinned_item["itemType"] = 1;
        pinned_item["starType"] = 0;
        pinned_item["icon"] = "";
        CategoryTab pinned{std::string(kPinnedTabId), en ? "Pinned" : "置顶",
                           std::string(kPinnedTabType), std::move(pinned_item), "pin-top"};
        std::size_t at = tabs.empty() ? 0 : 1;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (tabs[i].type == "all") {
                at = i + 1;
                break;
            }
        }
        tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(pinned));
    }
    return tabs;
}

}  // namespace qm
