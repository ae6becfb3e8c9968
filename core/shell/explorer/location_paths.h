#pragma once
// Where a file-manager window is, as a folder path the rest of the program stores, compares and
// opens again: the location the file manager reports (a "file:" URL for an ordinary folder,
// another text for a virtual one) and its location name (the folder's name in its title). Pure
// text functions: no file-system access, no shared state.

#include <string>
#include <string_view>

namespace qm {

// The folder path of a reported location: trimmed of white space; empty stays empty; a "file:"
// URL (longer than "file:", scheme in any letter case) is its local path (file_url_to_path), or
// empty text when it names none (never the URL itself); any other text is returned trimmed, for
// the caller to judge.
std::string path_from_location_url(std::string_view url);

// The shell location of a well-known virtual folder named by its location name (trimmed, then
// compared exactly, letter case counting): "Home", "主文件夹", "快速访问", "Quick access"; "This
// PC", "Computer", "此电脑"; "Network", "网络"; "Recycle Bin", "回收站". Empty text for any other
// name.
std::string special_folder_for_title(std::string_view title);

}  // namespace qm
