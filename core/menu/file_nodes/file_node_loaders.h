#pragma once
// The children of the file menu's folder nodes, produced when the user opens one: a folder's
// entries, the drives, the recent files, the open folders with the reopen folder, the adders of
// open folders, a path's file actions and the recently closed folders. Each works on a copy of
// the session's snapshot and never fails: every problem ends in fewer children.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "core/menu/files/drives.h"
#include "core/menu/files/recent_files.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node_loader.h"

namespace qm {

// The longest wait for the first list of recent files.
inline constexpr std::chrono::milliseconds kRecentFilesFirstWait{5000};

// What the file loaders read beside the snapshot, handed in by the caller.
struct FileNodeSources {
    menu_files::FileFacts facts;  // the mounts, read once per load
    // The recent files cache; null: no recent files.
    std::shared_ptr<menu_files::RecentFilesIndex> recent_files;
    std::chrono::milliseconds recent_files_wait = kRecentFilesFirstWait;
};

// FolderListing: one path node per entry of the folder, filtered and ordered by the file-menu
// settings; nothing when the folder cannot be read.
MenuBuildResult load_folder_listing_children(std::string_view folder,
                                             const MenuBuilderContext& context,
                                             const FileNodeSources& sources);
// Drives: one path node per drive root, in the drives' order.
MenuBuildResult load_drive_children(const MenuBuilderContext& context,
                                    const FileNodeSources& sources);
// RecentFiles: one path node per recent file, newest first, after waiting once for a first list.
MenuBuildResult load_recent_files_children(const MenuBuilderContext& context,
                                           const FileNodeSources& sources);
// OpenedFolders: every open folder (unfiltered), a separator when there was one, then the "重开"
// folder of the recently closed folders.
MenuBuildResult load_opened_folder_children(const MenuBuilderContext& context,
                                            const FileNodeSources& sources);
// AddOpenedFolder: one "file-add-opened" adder per open folder (marked "已添加 · " when it is in
// the custom list already), or the "（当前没有打开的文件夹）" placeholder.
MenuBuildResult load_add_opened_folder_children(const MenuBuilderContext& context);
// FileActions: the path's file actions without custom list or target window; whether it is a
// folder or a file asked with the 50 ms bound; the verbs `offers` leaves out are not built.
MenuBuildResult load_file_action_children(std::string_view path, FileVerbOffers offers = {});
// ReopenHistory: the closed-folder nodes of the recently closed folders.
MenuBuildResult load_reopen_history_children(const MenuBuilderContext& context);

// The children of the loader when it is one of the kinds above (FolderListing, Drives,
// RecentFiles, OpenedFolders, AddOpenedFolder, FileActions, ReopenHistory); none for the other
// kinds, which other builders serve.
std::optional<MenuBuildResult> load_file_node_children(const MenuNodeLoader& loader,
                                                       const MenuBuilderContext& context,
                                                       const FileNodeSources& sources);

}  // namespace qm
