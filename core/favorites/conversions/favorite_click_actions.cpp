#include "core/favorites/conversions/favorite_click_actions.h"

#include <string>

#include "core/util/text.h"

namespace qm {

std::string_view normalize_item_action(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return "Open";
    }
    const std::string lower = ascii_lower(trimmed);
    if (lower == "paste") {
        return "Paste";
    }
    if (lower == "copy") {
        return "Copy";
    }
    return "Open";
}

bool is_paste_click_action(std::string_view text) {
    return normalize_item_action(text) == "Paste";
}

}  // namespace qm
