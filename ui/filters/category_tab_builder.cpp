/*
 * Turns configured category items into the bar's tabs: items standing for the Pinned state are
 * dropped, the defaults step in when nothing is left, and one pass then derives key, filter copy,
 * label and icon for what remains. Labels fall back to the built-in type table, looked up by type
 * text first and by item type second, while icons follow a mapping of their own. The Pinned tab
 * goes in last, because its place depends on where the first "all" tab landed.
 */
#include "ui/filters/category_tab_builder.h"

#include <string>
#include <unordered_set>

#include "core/config/records/clip_filter_items.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/util/text.h"
#include "ui/filters/category_types.h"

namespace qm {
namespace {

// Either sign is enough: a "starType" of exactly 1, or the Pinned type in any ASCII case, so
// "STAR" counts too. A "starType" of 2 alone does not.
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

std::string string_member(const Json& element, std::string_view key) {
    if (!element.is_object())
        return {};
    const auto found = element.find(key);
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Json default_category_item_values() {
    return clip_filter_items_to_values(default_clip_filter_items()).value_or(Json::array());
}

// The result refers into the static table, which builtin_category_index relies on, so pass it on
// by reference and don't copy it first. The text wins over the mask: " URL " with item type 4
// gives "url", while an unknown text with 4 gives "image".
const BuiltinCategoryType& resolve_builtin_category(std::string_view type, std::int32_t item_type) {
    const auto table = builtin_category_types();
    const std::string key = ascii_lower(trim_unicode(type));
    for (const BuiltinCategoryType& entry : table)
        if (entry.key == key)
            return entry;
    // Mask 1 needs no match here, since it ends at entry 0, "all", like every unknown mask.
    for (const BuiltinCategoryType& entry : table)
        if (entry.mask == item_type && entry.mask != 1)
            return entry;
    return table[0];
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
    const bool en = category_language_is_english(language);
    Json accepted_items = Json::array();
    if (items.is_array())
        for (const Json& element : items)
            if (!is_pinned_state_item(element))
                accepted_items.push_back(element);
    // Also reached when the array held nothing but Pinned items. The defaults skip the Pinned test
    // above.
    if (accepted_items.empty())
        accepted_items = default_category_item_values();

    std::vector<CategoryTab> tabs;
    std::unordered_set<std::string> keys;
    for (const Json& element : accepted_items) {
        std::string type = string_member(element, "type");
        if (type.empty() || type == "default" || type == "star")
            type = "all";
        const std::int32_t item_type = category_item_type(element);
        const std::string id(trim_unicode(string_member(element, "id")));
        // The prefix keeps an id such as "text" apart from the key of an item without id whose
        // type is "text".
        std::string key = id.empty() ? type : "id:" + id;
        if (keys.contains(key)) {
            // A repeated id drops the later item, but a repeated type without id stays under a
            // numbered key: two plain "text" items at the start become "text" and "text#1".
            if (!id.empty())
                continue;
            key = type + "#" + std::to_string(tabs.size());
        }
        keys.insert(key);

        // Works on a copy so that other members of the stored item survive; an element that is not
        // an object starts from an empty one.
        Json filter_item = element.is_object() ? element : Json::object();
        filter_item["type"] = type;
        filter_item["starType"] = show_pinned ? 2 : 0;

        const std::string display_name = string_member(element, "displayName");
        std::string label;
        // Trimming only decides whether the name is blank; a usable name keeps its outer spaces.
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
        // Without an "all" tab the Pinned tab goes second, or first when there are no tabs. With
        // "text", "all", "image" the loop sets 2, right behind "all".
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
