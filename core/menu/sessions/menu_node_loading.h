#pragma once
// The children and context items of a session's nodes, produced when a client asks for them
// and handed out in pages.
//
// A request either runs its builder under the session lock (the quick builders), or, for the
// slow ones (file-system listings, recent files, window enumeration, the window and file
// context menus), takes a load generation under the lock, runs the builder with no lock held,
// and applies the result under the lock again only when its generation is still the newest of
// its node and kind: a load overtaken by a newer one for the same node fails with "Node load
// superseded" and its result is dropped. Children and context items of one node have keys of
// their own and never supersede each other. No thread is created here: the slow builders run
// on the requesting thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/sessions/menu_session_registry.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::string_view kMenuNodeLoadSupersededText = "Node load superseded";
inline constexpr std::string_view kMenuLoadGenerationExhaustedText =
    "Menu load generation exhausted";

// The largest page, when the settings ask for every child at once.
inline constexpr std::size_t kMenuQuickLoadPageSize = 10000;

enum class MenuLoadPurpose : std::uint8_t { Children, ContextMenu };

// One builder run: the children of the node's loader, or the node's context menu (from its
// role and payload, the snapshot's custom paths and clipboard path, and the session's target
// window), each on a copy of the session's snapshot.
struct MenuNodeLoad {
    MenuLoadPurpose purpose = MenuLoadPurpose::Children;
    MenuNode node;  // a copy: loader, role, payload
    MenuBuilderContext context;
};

// The children and context-menu builders behind one entry point. An empty function answers
// "Loading menu entries is not available in this process.". A builder may run with the
// session's lock held (every load but the slow ones), so it must not call back into the
// session's operations; it works only on the copies it is handed.
using MenuNodeLoadFunction =
    std::function<Expected<MenuBuildResult, std::string>(const MenuNodeLoad& load)>;

// The page size: kMenuQuickLoadPageSize with QuickLoadSubmenu, else MaxSingleLoadCount
// limited to 5 ..= 50.
std::size_t menu_children_page_size(const MenuGlobalSettings& settings);

// A request without a cursor, or with one that is blank, asks for the first page.
bool is_first_menu_page_request(std::optional<std::string_view> cursor);

// An empty node id, or "root" in any ASCII case, names the root.
bool is_menu_root_node_id(std::string_view node_id);

// A copy of the session's snapshot for one builder run, with the node's payload and children
// and the session's windows.
MenuBuilderContext snapshot_menu_build_context(const MenuSessionState& state, const MenuNode& node);

// Whether the request takes the slow path (builder run unlocked).
bool menu_load_runs_unlocked(const MenuSessionState& state, const MenuNode& node, bool context_menu,
                             bool first_page);

// The children page (context_menu false) or the context-menu page (true) of the node, or the
// root page for the root. Errors: "Session not found", "Node not found",
// kMenuNodeLoadSupersededText, kMenuLoadGenerationExhaustedText, or the builder's.
Expected<Json, std::string> expand_menu_node(MenuSessionRegistry& registry,
                                             std::string_view session_id, std::string_view node_id,
                                             bool context_menu,
                                             std::optional<std::string_view> cursor,
                                             const MenuNodeLoadFunction& load);

// The same request served entirely under the session lock; the caller holds it and has
// checked the closed flag.
Expected<Json, std::string> load_menu_node_locked(MenuSessionTables& tables,
                                                  std::string_view session_id,
                                                  std::string_view node_id, bool context_menu,
                                                  std::optional<std::string_view> cursor,
                                                  const MenuNodeLoadFunction& load);

// The next page of the node's loaded children; reset starts again at the first child. A stored
// offset beyond the end (the list became shorter on reload) gives an empty page.
Expected<Json, std::string> next_menu_children_page(MenuSessionTables& tables,
                                                    std::string_view session_id,
                                                    std::string_view node_id, bool reset);

}  // namespace qm
