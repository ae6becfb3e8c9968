#pragma once
// The click actions of the favorite panel's tiles, as the panel settings name them in free
// text (FolderDefaultClickAction, FileDefaultClickAction); normalize_item_action reads one.

#include <string_view>

#include "core/config/forms/item_actions.h"

namespace qm {

// Whether the setting names the paste click action.
bool is_paste_click_action(std::string_view text);

}  // namespace qm
