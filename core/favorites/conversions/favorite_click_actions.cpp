/*
 * Compares the setting text, after normalize_item_action has read it, with the single name
 * "Paste".
 */
#include "core/favorites/conversions/favorite_click_actions.h"

namespace qm {

bool is_paste_click_action(std::string_view text) {
    return normalize_item_action(text) == "Paste";
}

}  // namespace qm
