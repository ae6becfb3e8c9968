#include "core/menu/service/super_menu_state.h"

#include <chrono>
#include <cmath>
#include <string>

#include "core/config/window_placement.h"
#include "core/menu/menu_keyboard.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// The member of the session object, copied; `absent` when the session is not an object or
// lacks it.
Json session_member(const std::optional<Json>& session, const char* key, Json absent) {
    if (session && session->is_object()) {
        if (const auto found = session->find(key); found != session->end()) {
            return *found;
        }
    }
    return absent;
}

}  // namespace

Json build_super_menu_state(const SuperMenuState& state) {
    const SuperMenuHostState& menu = state.super_menu;
    const bool visible = state.super_menu_open;

    Json out = Json::object();
    out["visible"] = visible;
    out["generation"] = menu.generation;
    out["sessionId"] = optional_to_json(state.super_menu_session_id);
    out["action"] = session_member(menu.session, "action", nullptr);
    out["style"] = session_member(menu.session, "style", nullptr);
    out["root"] = session_member(menu.session, "root", nullptr);
    out["message"] = session_member(menu.session, "message", "");

    ScreenPoint anchor;
    MenuWorkArea area;
    double scale_x = 1.0;
    double scale_y = 1.0;
    if (visible) {
        anchor = menu.anchor.value_or(ScreenPoint{});
        area = menu.work_area.value_or(MenuWorkArea{});
        scale_x = menu.dpi_scale_x;
        scale_y = menu.dpi_scale_y;
    }
    out["anchorScreenX"] = anchor.x;
    out["anchorScreenY"] = anchor.y;
    // The overlay covers the whole work area and draws the menu at the anchor inside it.
    for (const char* prefix : {"workArea", "overlay"}) {
        const std::string name(prefix);
        out[name + "LeftPx"] = finite_or_null(area.left);
        out[name + "TopPx"] = finite_or_null(area.top);
        out[name + "WidthPx"] = finite_or_null(area.width);
        out[name + "HeightPx"] = finite_or_null(area.height);
    }
    out["hostDpiScaleX"] = finite_or_null(scale_x);
    out["hostDpiScaleY"] = finite_or_null(scale_y);
    return out;
}

Json read_super_menu_state(const SuperMenuContext& menu) {
    return build_super_menu_state(*menu.lock());
}

MenuAnchor locate_menu_anchor(const platform::Platform& platform) {
    MenuAnchor located;
    const std::optional<ScreenPoint> pointer = platform.windows->cursor_position();
    if (pointer) {
        located.anchor = *pointer;
        const std::optional<MonitorWorkArea> monitor =
            monitor_work_area_at(*platform.display, pointer->x, pointer->y);
        if (monitor) {
            located.work_area = {monitor->left, monitor->top, monitor->width, monitor->height};
            located.dpi_scale_x = monitor->scale_x;
            located.dpi_scale_y = monitor->scale_y;
        }
        return located;
    }
    const std::vector<platform::PixelRect> areas = platform.display->monitor_work_areas();
    if (!areas.empty()) {
        const platform::PixelRect& first = areas.front();
        located.work_area = {static_cast<double>(first.left), static_cast<double>(first.top),
                             static_cast<double>(first.right) - first.left,
                             static_cast<double>(first.bottom) - first.top};
    }
    return located;
}

void install_super_menu_session(SuperMenuLockedHost& host, SuperMenuState& shown,
                                const Json& session, const MenuAnchor& anchor) {
    SuperMenuHostState& menu = shown.super_menu;
    shown.super_menu_open = true;
    menu.opening = false;
    host.end_no_focus_keyboard_session();
    // A new menu view: the keyboard session of the one before must not deliver into it.
    clear_menu_session(shown.menu_keyboard);
    const auto id = session.is_object() ? session.find("sessionId") : session.end();
    if (session.is_object() && id != session.end() && id->is_string()) {
        shown.super_menu_session_id = id->get<std::string>();
    } else {
        shown.super_menu_session_id.reset();
    }
    menu.session = session;
    menu.transition = "show";
    menu.transition_deadline.reset();
    menu.anchor = anchor.anchor;
    menu.work_area = anchor.work_area;
    menu.dpi_scale_x = anchor.dpi_scale_x;
    menu.dpi_scale_y = anchor.dpi_scale_y;
    menu.shown_at = std::chrono::steady_clock::now();
    menu.panels.clear();
    menu.left_press.reset();
    host.request_show();
    host.publish_state(build_super_menu_state(shown));
}

namespace {

// Closes the shown menu and queues the hide request and the state event (HostState locked).
void close_and_publish(const SuperMenuContext& menu, SuperMenuLockedHost& locked) {
    locked.close_shown();
    locked.publish_state(build_super_menu_state(*menu.lock()));
}

}  // namespace

bool end_super_menu_session(const SuperMenuSessionHost& host, std::string_view session_id) {
    const bool known = host.menu_sessions().close_menu_session(session_id);
    const SuperMenuContext& menu = host.menu();
    host.with_host_locked([&](SuperMenuLockedHost& locked) {
        if (menu.lock()->super_menu_session_id == session_id) {
            close_and_publish(menu, locked);
        }
    });
    return known;
}

void hide_super_menu(const SuperMenuSessionHost& host) {
    const SuperMenuContext& menu = host.menu();
    std::optional<std::string> session_id;
    { session_id = menu.lock()->super_menu_session_id; }
    if (session_id) {
        (void)end_super_menu_session(host, *session_id);
        return;
    }
    host.with_host_locked([&](SuperMenuLockedHost& locked) {
        if (menu.lock()->super_menu_open) {
            close_and_publish(menu, locked);
            return;
        }
        // Nothing shown: a hotkey open may still be building; moving the generation on makes
        // its worker discard the session it builds.
        locked.end_menu_session_hold();
        const SuperMenuAccess shown = menu.lock();
        shown->super_menu.opening = false;
        shown->super_menu.generation = next_super_menu_generation(shown->super_menu.generation);
    });
}

}  // namespace qm
