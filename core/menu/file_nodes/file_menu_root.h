#pragma once
// The root list of the file menu: the commands that add folders to it, the folders open in file
// managers, the user's own list of folders and files, the paths handed in by the caller, the
// drives, the recently used files and the file-menu settings.

#include <string>
#include <string_view>

#include "core/menu/files/drives.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"

namespace qm {

// "添加目录…": picks a folder for the custom list.
MenuNode build_add_directory_node();
// "添加已打开的文件夹…": a folder (loader AddOpenedFolder) of the open folders to add.
MenuNode build_add_opened_folder_root_node();
// "粘贴路径添加": adds the clipboard's path (carried in the payload) to the custom list.
MenuNode build_add_clipboard_path_node(std::string_view path);

// "最近使用的文件": a folder (loader RecentFiles) whose payload path is where this desktop keeps
// its list of recently used files.
MenuNode build_recent_files_node(std::string_view recent_list_path);
// The same with the list's place read from $XDG_DATA_HOME and $HOME (empty when unknown).
MenuNode build_recent_files_node();

// The root list; extra nodes and message empty. `facts` are the mounts read once for this build
// (drives, remote mounts).
MenuBuildResult build_file_menu_root(const MenuBuildContext& context,
                                     const menu_files::FileFacts& facts);
// The same with the mounts read now.
MenuBuildResult build_file_menu_root(const MenuBuildContext& context);

}  // namespace qm
