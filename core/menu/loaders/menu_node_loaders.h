#pragma once
// The children of every kind of folder node, and the one builder entry point a menu session
// registry runs: a folder's loader turned into its child nodes, or a node's context menu. The
// categories build their own kinds (file, window, bookmark and open-tab loaders); the few kinds
// no category owns are built here. Nothing here fails: every problem ends in fewer children.

#include <chrono>
#include <functional>
#include <memory>

#include "core/menu/file_nodes/file_node_loaders.h"
#include "core/menu/files/drives.h"
#include "core/menu/files/recent_files.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node_loader.h"
#include "core/menu/sessions/menu_node_loading.h"
#include "core/menu/windows/window_desktop.h"

namespace qm {

// What the loaders read beside the session's snapshot, handed in by the composition root. The
// builders may run on several requesting threads at once; everything here is shared by them.
struct MenuLoaderSources {
    // The desktop the window kinds and the window context menus read; its parts must be set.
    WindowDesktop desktop;
    // The recent files cache, asked for only when a recent-files folder opens (the first ask
    // makes it and starts its watcher); empty or null: no recent files.
    std::function<std::shared_ptr<menu_files::RecentFilesIndex>()> recent_files;
    std::chrono::milliseconds recent_files_wait = kRecentFilesFirstWait;
    // The mounts (drives, remote mounts), read once for each load that lists paths; empty: read
    // from the system as they are now.
    std::function<menu_files::FileFacts()> read_file_facts;
};

// FavorAdd: "从剪贴板添加", "添加当前网址" and the open-tabs folder "从打开的页面添加…" (loader
// OpenTabsPending), each carrying favorite_target_payload of the folder's payload.
MenuBuildResult load_favor_add_children(const Json& payload);

// The children of the loader, in display order, by kind: the file kinds (folder listing, drives,
// recent files, open folders, adders of open folders, file actions, closed folders), the window
// kinds (a window's actions, a window list, a window's further actions), the open-tabs kinds and
// bookmark folders from their categories; FavorAdd as above; NoChildren none; FileRoot the file
// menu root of the snapshot with the session's windows as they are now; TextActions the text-action
// groups of the snapshot's actions.
MenuBuildResult load_menu_node_children(const MenuNodeLoader& loader,
                                        const MenuBuilderContext& context,
                                        const MenuLoaderSources& sources);

// The builder a MenuSessionRegistry's requests run: children by load_menu_node_children of the
// node's loader (none without one), context menus by build_node_context_menu with the node's
// role and payload, the snapshot's custom paths and clipboard path and the session's target
// window. Never fails.
MenuNodeLoadFunction make_menu_node_load_function(MenuLoaderSources sources);

}  // namespace qm
