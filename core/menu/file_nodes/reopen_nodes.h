#pragma once
// The folders open in file managers now and the folders that were open recently and have been
// closed, so that a closed folder can be opened again with one click: the "reopen" category's
// lists and the one "重开" folder that leads to the closed list from elsewhere.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/menu/files/drives.h"
#include "core/menu/nodes/menu_node.h"
#include "core/shell/file_menu/explorer_window_entry.h"

namespace qm {

// The next usable open folder from `position` on, as an opened-folder node (names always with
// their extension); `position` moves past it. Skipped: a window handle of 0, a blank path, a
// shell location, and a folder the existence probe reports missing (no answer keeps it). None
// at the end.
std::optional<MenuNode> next_opened_folder_node(std::span<const ExplorerWindowEntry> entries,
                                                std::size_t& position,
                                                const menu_files::FileFacts& facts);
// Every usable open folder in order.
std::vector<MenuNode> build_usable_opened_folder_nodes(std::span<const ExplorerWindowEntry> entries,
                                                       const menu_files::FileFacts& facts);

// The next closed-folder node from `position` on: a "reopen" command titled with the path's
// last component, payload {"path": the path as stored}, greyed when the path is blank-free but
// no longer there (or a shell location). Blank paths give no node.
std::optional<MenuNode> next_reopen_node(std::span<const std::string> paths, std::size_t& position);
// The closed-folder nodes in list order.
std::vector<MenuNode> build_reopen_nodes(std::span<const std::string> paths);

// The "重开" folder (loader ReopenHistory): titled "重开：" and the last component of the first
// non-blank path (trimmed), or "重开" without one; enabled only with such a path; with children
// whenever the list is not empty.
MenuNode build_reopen_root_node(std::span<const std::string> paths);

}  // namespace qm
