#include "core/menu/menu_session.h"

namespace qm {

MenuSession clone_menu_session(const MenuSession& session) {
    return session;
}

bool menu_session_belongs_to(const MenuSession& session,
                             const std::shared_ptr<const void>& host_state) {
    // Compared by the control block, so a session of a host that is gone never matches a new
    // host that happens to reuse its address.
    return host_state && !session.host.owner_before(host_state) &&
           !host_state.owner_before(session.host);
}

Expected<void, std::string> check_menu_paste_target(const MenuSession& session,
                                                    WindowHandle foreground) {
    return check_surface_target(
        SurfaceTarget{.paste_target = session.target, .own_window = session.menu_window},
        foreground);
}

}  // namespace qm
