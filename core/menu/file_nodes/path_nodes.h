#pragma once
// The node of one file-system path as every list of paths shows it (the file menu, folder
// listings, drives, recent files, favorites of files), and the node of one folder open in a
// file-manager window. Paths are shown as they are on disk at build time; the questions that can
// hang on an unreachable share are bounded (core/menu/files/bounded_probe.h).

#include <string>
#include <string_view>

#include "core/menu/files/bounded_probe.h"
#include "core/menu/files/drives.h"
#include "core/menu/files/folder_listing.h"
#include "core/menu/nodes/menu_node.h"
#include "core/shell/file_menu/explorer_window_entry.h"
#include "core/util/json.h"

namespace qm {

// The mounts as they are now (mountinfo, labels, $HOME), for the builders called one at a time;
// a builder that makes many nodes reads them once and passes them on.
menu_files::FileFacts read_live_file_facts();

// {"path": path}, the payload of every entry that stands for a path.
Json menu_path_payload(std::string_view path);

// {"path": entry path, "windowHandle": entry handle as an integer}, keys in this order.
Json opened_folder_payload(const ExplorerWindowEntry& entry);

// The node of one path, after the bounded existence probe:
// - missing (not a network path): a plain disabled node titled with the last component, without
//   role, payload, icon, description or context menu;
// - present: build_present_path_node with the display name, icon and hidden state;
// - no answer in time, or missing on a network path: a "file" command node titled with the last
//   component, with the icon chosen from the text alone, the path as description and a context
//   menu (disabled when missing); nothing further is asked of such a path.
MenuNode build_path_node(std::string_view path, bool show_extension,
                         const menu_files::FileFacts& facts);
// The same with the mounts read now.
MenuNode build_path_node(std::string_view path, bool show_extension);
// The same for a path whose existence probe has answered (or not) already.
MenuNode build_path_node_with_state(std::string_view path, menu_files::PathState state,
                                    bool show_extension, const menu_files::FileFacts& facts);
// The node of an entry a folder listing has just read, with whether it is a directory (links
// followed): present, since its own metadata was read, and hidden by its name. The same node
// build_path_node gives, without asking the disk again what the listing knows.
MenuNode build_listed_path_node(const menu_files::FolderEntry& entry, bool is_directory,
                                bool show_extension, const menu_files::FileFacts& facts);

// The node of a path known to be present: a directory, empty or not, is an expandable "file"
// folder (loader FolderListing, invoke mode InvokeAndExpand); anything else a "file"
// command. Both carry {"path": path}, the path as description and a context menu; a hidden one
// is drawn at half opacity.
MenuNode build_present_path_node(std::string_view path, bool is_directory, std::string title,
                                 std::string icon, bool hidden);

// The node of one open file-manager folder (role "opened-folder", payload
// opened_folder_payload): without a path or title a plain command titled by the window; else a
// folder or command node like a present path's, greyed when the folder is gone.
MenuNode build_opened_folder_node(const ExplorerWindowEntry& entry, bool show_extension,
                                  const menu_files::FileFacts& facts);

}  // namespace qm
