#pragma once
// How the file menu presents a path: its title, the text naming its icon, whether it is hidden,
// whether a folder has entries, the path tests of the menu and the user's custom lines as
// entries. The questions that can hang on an unreachable share go through bounded probes.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/menu/files/drives.h"

namespace qm::menu_files {

// A network path by its text: two backslashes or two slashes first (a share path).
bool is_network_path(std::string_view path);
// A network path by its text, or a path on one of the remote mounts (the mount point itself or
// below it). Only such paths are asked the directory, entries and hidden questions through a
// bounded probe; any other path is asked directly.
bool is_network_path(std::string_view path, const FileFacts& facts);

// The last non-empty component of the text split at slashes and backslashes; the whole text when
// there is none.
std::string path_last_component(std::string_view path);

// The title of a path's node: the drive label of a drive root, else file_display_name with
// whether the path is a directory (a network path asked with a 100 ms bound, no answer meaning
// not a directory).
std::string path_display_name(std::string_view path, bool show_extension, const FileFacts& facts);
// The last component; for a file with show_extension off, without its last dot and what
// follows (".." and a name whose only dot is its first character keep their text).
std::string file_display_name(std::string_view path, bool is_directory, bool show_extension);

// The icon of a present path: "icon:." for a blank path or a directory (a network path asked
// with a 100 ms bound), else quick_path_icon_spec.
std::string path_icon_spec(std::string_view path, const FileFacts& facts);
// The icon chosen from the text alone: "icon:" + the path for a name without extension and for
// the types that carry their own icons (.exe .lnk .ico .dll .url .msc, any letter case), else
// "icon:" + "." + the extension lowered in ASCII.
std::string quick_path_icon_spec(std::string_view path);

// A name that starts with "." is hidden; a path whose metadata cannot be read (links not
// followed) counts as hidden.
bool is_hidden_path(std::string_view path);

// The questions a path node asks of a present path, bounded for network paths (100 ms, no
// answer meaning no) and asked directly for the others:
// whether it is a directory (links followed);
bool menu_path_is_directory(std::string_view path, const FileFacts& facts);
// whether it is shown as hidden: never for a blank path, the root, a path of one component, a
// drive root written with a drive letter ("C:\") or the mount point of a drive; else
// is_hidden_path.
bool menu_path_is_hidden(std::string_view path, const FileFacts& facts);

// "shell:" (any letter case, six characters at least) or "::" first. Such names have no
// meaning on this system.
bool is_shell_namespace_path(std::string_view path);
// False for a blank path and for a shell namespace path (nothing on this system can be reached
// by it); otherwise true unless the existence probe answers missing, so a path whose probe
// gives no answer in time counts as present.
bool is_shell_or_present_path(std::string_view path);

// One entry of the file menu's custom list.
struct CustomPathSeparator {
    bool operator==(const CustomPathSeparator&) const = default;
};
using CustomPathEntry = std::variant<CustomPathSeparator, std::string>;

// The custom lines as entries: each trimmed; empty lines and "#" comments skipped; a line made
// only of "-" is a separator; any other line is a path (the trimmed text).
std::vector<CustomPathEntry> parse_custom_path_entries(const std::vector<std::string>& lines);

}  // namespace qm::menu_files
