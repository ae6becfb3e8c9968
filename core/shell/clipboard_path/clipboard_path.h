#pragma once
// The path a copied text names, for the menus that offer to open what is on the clipboard.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The first line of the text that is not blank (lines end at CR or LF), trimmed of white space,
// with the double quotes at either end removed and trimmed again: that path when it is absolute
// and a file or folder exists there; none otherwise. A relative path is not taken: it would be
// read against the program's own working folder, which is not the one of the program it was
// copied from.
std::optional<std::string> clipboard_path(std::string_view text);

}  // namespace qm
