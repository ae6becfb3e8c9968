#pragma once
// The category tabs of the history window's bar, built from the configured category items (the
// "clip.filters.get" array, or the default categories), with the Pinned tab when it is shown
// separately. Pure: no state, no I/O.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/lists/history_query.h"

namespace qm {

// The id of the Pinned tab and the type it queries.
inline constexpr std::string_view kPinnedTabId = "top";
inline constexpr std::string_view kPinnedTabType = "star";

// One of the eight built-in content types.
struct BuiltinCategoryType {
    std::string_view key;
    std::int32_t mask = 0;
    std::string_view label_zh;
    std::string_view label_en;
    std::string_view name_zh;  // shown when a tab has no display name of its own
    std::string_view name_en;
    std::string_view icon;
};

// The table entry of a stored type text (trimmed, ASCII case-folded) or, when it names none, of
// the item type (2 text, 4 image, 8 file, 16 other, 32 plaintext, 64 richtext, 128 url, anything
// else all). Never fails.
const BuiltinCategoryType& resolve_builtin_category(std::string_view type, std::int32_t item_type);

// The icon of a stored type text (exact: "url", "other", "richtext", "plaintext") or else of the
// item type.
std::string_view category_icon_name(std::string_view type, std::int32_t item_type);

// The built-in default categories as a JSON array of item objects (clip_filter_items_to_values).
Json default_category_item_values();

// The bar's tabs from `items` (a JSON array of category objects; anything else, or an array
// with no usable element, gives the default categories), with the Pinned tab ("top") after the
// first "all" tab when `show_pinned`. `language`: 2 English, any other nonzero value Chinese, 0
// the process's UI language.
std::vector<CategoryTab> build_category_tabs(const Json& items, bool show_pinned,
                                             std::uint8_t language);

}  // namespace qm
