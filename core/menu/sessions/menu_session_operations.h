#pragma once
// Making, closing and reading one menu session of the registry. Every operation takes the
// registry first; errors are the untranslated texts "Session not found" (unknown id, or a
// session closed before or while the operation ran) and "Node not found".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/sessions/menu_root_builders.h"
#include "core/menu/sessions/menu_session_registry.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Builds the root of the action with no lock held, draws the session id, records the root
// nodes (an item replaces an extra node of the same id) and the snapshot (the file-menu
// settings copied, the custom paths taken from the custom path lines, the windows from the
// context) and registers the session. The reply, keys in this order: "sessionId", "action",
// "style" (as passed), "root" (the page of every root item: hasMore false, nextCursor null,
// message the root message), "message" (the root message again). It does not fail.
Json create_menu_session(MenuSessionRegistry& registry, std::string_view action, Json style,
                         MenuBuildContext context, const MenuRootBuilders& builders);

// Removes the session and marks it closed; true when the id was registered. Requests that
// still hold the session finish and answer "Session not found".
bool close_menu_session(MenuSessionRegistry& registry, std::string_view session_id);

// A full copy of the node, loader and lists included.
Expected<MenuNode, std::string> find_menu_session_node(MenuSessionRegistry& registry,
                                                       std::string_view session_id,
                                                       std::string_view node_id);

// The session's target window; 0 when the session is unknown or closed.
WindowHandle get_menu_session_target_window(MenuSessionRegistry& registry,
                                            std::string_view session_id);

// The snapshot's open file-manager folders (shared, never changed; null when none were
// gathered) and a copy of its recently closed folder paths; both empty when the session is
// unknown or closed.
struct MenuSessionFolders {
    std::shared_ptr<const std::vector<ExplorerWindowEntry>> open_folders;
    std::vector<std::string> closed_folders;
};
MenuSessionFolders get_menu_session_folders(MenuSessionRegistry& registry,
                                            std::string_view session_id);

// Stores each handle that is not 0; a 0 leaves the stored one. An unknown or closed session is
// ignored.
void set_menu_session_windows(MenuSessionRegistry& registry, std::string_view session_id,
                              WindowHandle source, WindowHandle target);

// Gives the node a check state (it gains one when it had none); the node JSON after it.
Expected<Json, std::string> set_menu_node_checked(MenuSessionRegistry& registry,
                                                  std::string_view session_id,
                                                  std::string_view node_id, bool checked);

// Sets the slider's current value when the node has a slider; the node JSON either way.
Expected<Json, std::string> set_menu_node_current(MenuSessionRegistry& registry,
                                                  std::string_view session_id,
                                                  std::string_view node_id, double value);

// The session's state under its id in the locked tables ("Session not found"), and the node of
// that state ("Node not found"). The caller holds the session lock. Changes nothing.
Expected<MenuSessionState*, std::string> find_menu_session_state(MenuSessionTables& tables,
                                                                 std::string_view session_id);
Expected<MenuNode*, std::string> find_menu_session_state_node(MenuSessionTables& tables,
                                                              std::string_view session_id,
                                                              std::string_view node_id);
// A full copy of the node, loader, lists and payload included; the caller holds the lock.
Expected<MenuNode, std::string> copy_menu_session_node(MenuSessionTables& tables,
                                                       std::string_view session_id,
                                                       std::string_view node_id);

}  // namespace qm
