#pragma once
// The super menu as the loopback API drives it: opening a menu session (which also shows the
// menu), ending one, the children and context-menu pages of a node, a value node's value, and the
// reports of the client that draws the menu (dismissed, idle, pointer over its content). Each is
// called with no lock held.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/menu/super_menu_context.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Opens the menu of `action` (trimmed and lower-cased; unknown: "super") over the ";"-separated
// `files`, shows it and answers the session object; a session overtaken by a newer open is
// answered too, already closed. The menu service's message when it cannot make a menu.
Expected<Json, std::string> open_super_menu_session(const SuperMenuOpeningHost& host,
                                                    std::string_view action, std::string_view files,
                                                    WindowHandle source, WindowHandle target);

// A page of the node's children (`kind` anything else) or of its context-menu entries (`kind`
// "context-menu" or "contextmenu" in any ASCII case), the page after `cursor` when one is given.
Expected<Json, std::string> load_browser_tabs_node(const SuperMenuNodeLoader& host,
                                                   std::string_view session_id,
                                                   std::string_view node_id, std::string_view kind,
                                                   std::optional<std::string_view> cursor);

// The value request of a node: for the root only a check that the session lives (refresh
// "None", or "Session not found"); for a "window-opacity" node the value (when absent the node's
// current one, else 255) is applied to the payload's window as its opacity (limited to 26..255)
// and stored in the node as given (refresh "Node" with the node); any other node changes
// nothing (refresh "None"). "Session not found", "Node not found", or the opacity's failure.
Expected<Json, std::string> set_menu_node_value(const SuperMenuActionHost& host,
                                                std::string_view session_id,
                                                std::string_view node_id,
                                                std::optional<double> value);

// A report of the client that draws the super menu, by the body's "action" (exact case):
// "dismiss" or "idle" close a shown menu ({"ok": true, "visible": false, "action"}; with none
// shown {"ok": false, "reason": "session-inactive"}); "contentPointer" records the pointer over
// the content until 750 ms from now ({"ok": true}); anything else {"ok": false, "reason":
// "unknown-action"}. Never fails.
Json apply_super_menu_action(const SuperMenuSessionHost& host, const Json& body);

}  // namespace qm
