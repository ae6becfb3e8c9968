#pragma once
// The open browser tabs in the favorites "add" submenu: the children of its open-tabs folder
// (one entry per tab, or a placeholder that tells why there is none), the loader a launcher
// reply turns into, and the children request of a session's node, which asks the launcher for
// the tabs anew on every first page of that folder.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/menu_sessions.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/nodes/menu_node_loader.h"
#include "core/menu/sessions/menu_node_loading.h"
#include "core/menu/sessions/menu_session_registry.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The placeholder's title, and its message when no fetch failure is known (UI language).
std::string_view no_open_tabs_title();
std::string_view open_tabs_hint_text();
// The favorites folder's "add from open pages…" folder for `target`, which fetches the tabs
// when it opens.
MenuNode build_add_open_tabs_node(Json target);
// The title of the entry that adds the browser's current address.
std::string_view add_current_link_title();
// The icon of a tab that has none.
inline constexpr std::string_view kOpenTabIcon = "fa:Light_Globe";

// The placeholder: a command no_open_tabs_title() with role "favor-add-open-tabs-empty", the
// message as description and payload {"message": message}; enabled and invokable.
MenuNode build_open_tabs_placeholder(std::string_view message);

// The children of an open-tabs folder whose tabs were fetched: per tab, in order, an entry with
// the tab's title, its url as description, its icon (kOpenTabIcon when empty), role
// "favor-add-open-tab" and payload the loader's target folder object with "url", "title" and
// "icon" added in this order. No tab: the placeholder with the loader's failure message, else
// open_tabs_hint_text().
MenuBuildResult load_open_tabs_children(const menu_loaders::OpenTabs& loader);
// The children of an open-tabs folder not fetched yet: the placeholder with open_tabs_hint_text().
MenuBuildResult load_open_tabs_pending_children();

// The loader of an open-tabs folder after the launcher answered "ulvoran.getAllBrowserTabs"
// (read with read_open_tabs_reply): the tabs (none after a failure), the failure message (only
// after one) and the favorites folder the tabs are added to.
menu_loaders::OpenTabs open_tabs_loader_from_reply(const Expected<Json, std::string>& reply,
                                                   Json target_folder);

// "contextmenu" or "context-menu" in any ASCII case: a request's mode text that asks for the
// context menu (MenuNodeRequest::ContextMenu); any other mode asks for the children.
bool is_context_menu_request_mode(std::string_view mode);

// What a children request needs beyond the session: the launcher and the favorites target.
struct OpenTabsSource {
    // Asks the launcher for "ulvoran.getAllBrowserTabs" without a payload; its reply or the
    // call's error text. Runs with no lock held. Empty: the call fails as unavailable.
    std::function<Expected<Json, std::string>()> fetch_tabs;
    // The favorites folder object ({"parentId", "favorId"}) named by the open-tabs folder's
    // payload. Empty: a request on an open-tabs folder fails as unavailable.
    std::function<Json(const Json& payload)> target_folder;
};

// The children or context-menu page of a session's node, as the super-menu window and the
// loopback routes ask for it. A context-menu request, the root ("", "root" in any ASCII case), a
// later page (a non-blank cursor) and every node whose loader is not an open-tabs one go to
// expand_menu_node unchanged. The first page of an open-tabs folder fetches the tabs first,
// outside every lock, then under the session's lock replaces the node's loader with
// open_tabs_loader_from_reply and answers the page built from it; every such request asks the
// launcher again and replaces what the previous one fetched. Errors: "Session not found" (also
// when the session closes while the tabs are fetched), "Node not found", and those of
// expand_menu_node.
Expected<Json, std::string> load_node_children(MenuSessionRegistry& registry,
                                               std::string_view session_id,
                                               std::string_view node_id, MenuNodeRequest request,
                                               std::optional<std::string_view> cursor,
                                               const OpenTabsSource& tabs,
                                               const MenuNodeLoadFunction& load);

}  // namespace qm
