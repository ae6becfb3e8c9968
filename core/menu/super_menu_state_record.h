#pragma once
// The super menu's state behind its own lock (SuperMenuContext, core/menu/super_menu_context.h):
// the menu and its tests include this header, nothing around the host does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/menu/menu_keyboard.h"
#include "core/menu/super_menu_context.h"
#include "core/util/json.h"
#include "core/util/lock_rank.h"
#include "core/util/screen_point.h"

namespace qm {

// The super menu's presentation beside `super_menu_open` (the overlay shows an installed
// session) and `super_menu_session_id` (that session's id). Reads as closed before the first
// open.
struct SuperMenuHostState {
    // A hotkey open started a worker that has not installed its session yet.
    bool opening = false;
    // Moved on by every open, close and cancel; an opener installs its session only while the
    // value it produced is still current. Wraps around.
    std::int32_t generation = 0;
    // The whole session object the menu service made for the installed session.
    std::optional<Json> session;
    std::string transition = "close";  // "show" after an install, "close" after a close
    // Until when a "contentPointer" report (the pointer over the menu's content) holds; none
    // after an install or a close.
    std::optional<std::chrono::steady_clock::time_point> transition_deadline;
    // Where the pointer was at the open, and the work area and DPI scale of its monitor.
    std::optional<ScreenPoint> anchor;
    std::optional<MenuWorkArea> work_area;
    double dpi_scale_x = 1.0;
    double dpi_scale_y = 1.0;
    std::optional<std::chrono::steady_clock::time_point> shown_at;
    // The panels the window drew for the session, and the last left press seen while it
    // showed: whether it was on a panel, and when.
    std::vector<MenuPanelRect> panels;
    struct LeftPress {
        bool inside = false;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<LeftPress> left_press;
};

struct SuperMenuState {
    bool super_menu_open = false;
    bool menu_open = false;
    // Moved on by every close of a menu and every drag that takes the pointer.
    std::uint64_t menu_generation = 0;
    std::optional<std::string> super_menu_session_id;
    SuperMenuHostState super_menu;
    // Session ids the UI has to close, and what wakes the UI for them (called with the menu's
    // lock held, also inside hook callbacks: it must not block; empty: nobody to wake).
    std::vector<std::string> ended_menu_sessions;
    std::function<void()> ui_wake;
    // The keyboard session: the keys the hook takes for the menu window while another
    // application keeps the focus.
    MenuKeyboardState menu_keyboard;
};

template <>
struct GuardedLock<SuperMenuState> {
    using type = RankedMutex<lock_ranks::kSuperMenuState>;
};

// The menu's state for as long as this lives; its release publishes the flags.
class SuperMenuAccess {
public:
    SuperMenuAccess(Guarded<SuperMenuState>::Access access, SuperMenuFlags& flags);
    ~SuperMenuAccess();
    SuperMenuAccess(const SuperMenuAccess&) = delete;
    SuperMenuAccess& operator=(const SuperMenuAccess&) = delete;

    SuperMenuState& operator*() const { return *access_; }
    SuperMenuState* operator->() const { return &*access_; }

private:
    Guarded<SuperMenuState>::Access access_;
    SuperMenuFlags* flags_;
};

}  // namespace qm
