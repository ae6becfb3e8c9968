#pragma once
// The super menu as the host keeps it: whether the overlay shows a menu session or a hotkey is
// still opening one, which session, where the pointer was, the work area and DPI scale of that
// monitor, and a generation that every open, close and cancel moves on, so that work started
// for an older menu can tell that it is stale. The windows read the state as the JSON object
// that build_super_menu_state makes; every change they must see is queued while the HostState
// lock is held: the "superMenuState" event, and the show or hide request of the overlay.
//
// Lock order: the menu service's own lock is never taken while the HostState lock is held here;
// end_super_menu_session asks the service first and locks the state afterwards. The menu's own
// lock (SuperMenuContext) is taken inside the HostState lock.

#include <optional>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/menu/super_menu_context.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"

namespace qm {

struct SuperMenuState;

// The name of the host event that carries the super menu's state.
inline constexpr std::string_view kSuperMenuStateEvent = "superMenuState";

// Where a menu opens: the pointer (none when it could not be read), the work area of the
// monitor under it (all 0.0 when none is known) and that monitor's DPI scale.
struct MenuAnchor {
    std::optional<ScreenPoint> anchor;
    MenuWorkArea work_area;
    double dpi_scale_x = 1.0;
    double dpi_scale_y = 1.0;

    bool operator==(const MenuAnchor&) const = default;
};

// The state as the windows read it (state locked): "visible", "generation", "sessionId",
// "action", "style", "root", "message", "anchorScreenX", "anchorScreenY", the four work-area
// and the four overlay values (the same rectangle), "hostDpiScaleX", "hostDpiScaleY", in this
// order. A state that is not visible reports the anchor 0, 0, the rectangle 0.0 and the scales
// 1.0; a value that is not finite is null.
Json build_super_menu_state(const SuperMenuState& menu);

// The same, taking the menu's lock.
Json read_super_menu_state(const SuperMenuContext& menu);

// The pointer and its monitor's work area and scale. Without a pointer position the anchor is
// none and the work area is the first monitor's, at scale 1.0. Takes no lock.
MenuAnchor locate_menu_anchor(const platform::Platform& platform);

// Makes `session` (the menu service's session object) the shown one, at `anchor`, and queues
// the show request and the state event (the HostState lock held by `host`, the menu locked; the
// caller has checked the generation).
void install_super_menu_session(SuperMenuLockedHost& host, SuperMenuState& menu,
                                const Json& session, const MenuAnchor& anchor);

// Ends the menu session `session_id` in the menu service and, when it is the shown one, closes
// the state and queues the state event. True when the service knew the session.
bool end_super_menu_session(const SuperMenuSessionHost& host, std::string_view session_id);

// Ends whatever super menu is shown; with none shown, cancels a pending hotkey open (the
// generation moves on, so its worker discards its session) without an event.
void hide_super_menu(const SuperMenuSessionHost& host);

}  // namespace qm
