#pragma once
// A super-menu node's value changed in place (the opacity slider of a window entry): the value
// is applied to the desktop at once and stored in the node of the live session, and the reply
// carries the patched node so that the menu redraws just that node. A value request for the
// root reloads the root's children.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The least opacity a menu sets, so that a window never vanishes altogether.
inline constexpr std::uint8_t kMinMenuWindowOpacity = 26;

// The failure of an opacity the desktop did not take (the window is gone).
inline constexpr std::string_view kWindowOpacityFailedText =
    "The window's opacity could not be set.";

// The node's role whose value is its window's opacity.
inline constexpr std::string_view kWindowOpacityRole = "window-opacity";

// The request {"nodeId" (or "NodeId", "id", "Id"), "value" (or "Value")} against the session;
// a MenuActionResult with closeMenu false: refresh "Node" with the patched node for an opacity
// node, refresh "None" otherwise.
Expected<Json, std::string> run_menu_node_value_request(const SuperMenuActionHost& host,
                                                        const Json& request,
                                                        const MenuSession& session);

// The value clamped to [26, 255] with its fraction dropped, as the window's alpha.
std::uint8_t menu_window_opacity_for_value(double value);

// The node payload's "windowHandle" as a signed 64-bit handle; 0 when absent, not an integer
// or out of range.
WindowHandle payload_window_handle(const Json& payload);

// Sets the window's opacity once the session still holds, through the action's input hook.
Expected<void, std::string> set_menu_window_opacity(const SuperMenuActionHost& host,
                                                    WindowHandle window, std::uint8_t opacity,
                                                    const MenuSession& session);

// Stores the value in the session's node and answers the node's JSON; "Menu session has
// ended." for every way in which the session is gone, "Node not found" for an unknown node.
Expected<Json, std::string> update_menu_node_value(const SuperMenuActionHost& host,
                                                   std::string_view node_id,
                                                   const MenuSession& session, double value);

}  // namespace qm
