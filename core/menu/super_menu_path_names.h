#pragma once
// The parts of a path the super menu's copy entries copy: the file name, its stem and the
// parent folder. Both separators ("/" and "\") count, and a drive ("C:") or a leading separator
// is the path's root, which has no name and no parent. Pure text rules.

#include <string>
#include <string_view>

namespace qm {

// The last component ("" for a root or an empty path); trailing separators are ignored.
std::string menu_path_file_name(std::string_view path);
// The file name without its last extension; a name whose only dot is its first character
// stays whole.
std::string menu_path_file_stem(std::string_view path);
// The path without its last component ("" for a root or a path of one relative component).
std::string menu_path_parent(std::string_view path);

}  // namespace qm
