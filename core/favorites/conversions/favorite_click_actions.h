#pragma once
// The click actions of the favorite panel's tiles, as the panel settings name them in free
// text (FolderDefaultClickAction, FileDefaultClickAction).

#include <string_view>

namespace qm {

// The click action a setting names: "Paste" and "Copy" (any ASCII letter case, surrounding
// white space ignored); anything else, a blank text included, is "Open".
std::string_view normalize_item_action(std::string_view text);
// Whether the setting names the paste click action.
bool is_paste_click_action(std::string_view text);

}  // namespace qm
