#pragma once
// The click actions of favorite-panel items: the free texts that the panel settings hold for
// folders and files, read as one of the three actions the panel knows.

#include <string_view>

namespace qm {

// "Paste" or "Copy" when the text, trimmed of Unicode white space, is that word in any ASCII
// letter case; "Open" for anything else, the empty text included.
std::string_view normalize_item_action(std::string_view text);

}  // namespace qm
