#pragma once
// The super menu's own context: its state behind its own lock (the shown session, its opening
// and generation, the work area it opens on, the ended sessions, the keyboard session), and the
// two flags it publishes for code that must not wait for that lock. Built with the host and
// installed as HostServices::super_menu; copies share every part.
//
// Lock order: the HostState lock, then the menu's lock (lock_ranks::kSuperMenuState); inside
// it, at most the panel's or the quick-paste session's. The menu's lock is held only for reads
// and writes of its fields, never across a call that may wait, so the keyboard hook takes it
// inside its HostState try-lock. The state's fields are core/menu/super_menu_state_record.h;
// this header stays free of them so that code which only asks whether a menu is open does not
// rebuild when they change.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/menu/menu_session.h"
#include "core/util/guarded.h"

namespace qm {

struct SuperMenuState;
class SuperMenuAccess;

// The work area of a monitor in physical pixels.
// A rectangle the shown menu drew a panel in (tabs, a column, a card), on the screen in physical
// pixels.
struct MenuPanelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const MenuPanelRect&) const = default;
};

// How long a press on the menu's content (or a report of the pointer over it) holds: a left
// release outside the menu within it ends a drag or a press, not the menu.
inline constexpr std::chrono::milliseconds kSuperMenuContentPointerHold{750};

// A pointer button event the menu's outside-click rule looks at.
enum class MenuPointerButton : std::uint8_t { LeftDown, LeftUp, RightDown };

struct MenuWorkArea {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const MenuWorkArea&) const = default;
};

// What the menu publishes on every release of its lock: whether the overlay shows an installed
// super menu session, and whether any menu (the super menu or another) is open.
struct SuperMenuFlags {
    std::atomic<bool> super_menu_open{false};
    std::atomic<bool> menu_open{false};
};

class SuperMenuContext {
public:
    // A closed menu: no session, generation 0, an empty keyboard session.
    SuperMenuContext();

    // Waits for the menu's lock; the flags are published again when the access is released.
    SuperMenuAccess lock() const;
    // The published flags, read without the lock.
    const SuperMenuFlags& flags() const { return *flags_; }

private:
    std::shared_ptr<Guarded<SuperMenuState>> state_;
    std::shared_ptr<SuperMenuFlags> flags_;
};

// The overlay shows an installed super menu session (no lock taken).
bool super_menu_shown(const SuperMenuContext& menu);
// The super menu or another menu is open (no lock taken).
bool any_menu_open(const SuperMenuContext& menu);

// The generation after `generation`: one more, wrapping from the largest value to the smallest
// (the 32-bit counter the windows compare).
std::int32_t next_super_menu_generation(std::int32_t generation);

// The work area the shown super menu opened on; none while no menu is shown or none was known.
std::optional<MenuWorkArea> shown_super_menu_work_area(const SuperMenuContext& menu);

// Closes the menu's record: no session shown, the generations moved on, the keys queued for it
// dropped and its keyboard session not re-armed.
void close_super_menu_record(const SuperMenuContext& menu);

// A routed input session ends: the shown session's id is recorded as ended (and the UI woken
// for it). True when a super menu is shown, which the caller then closes; otherwise any other
// menu is marked closed and the menu generation moves on.
bool end_routed_menu_session(const SuperMenuContext& menu);

// The panels the menu window drew for the session `session_id`; nothing when another session (or
// none) is shown. A click outside them is a click outside the menu.
void set_super_menu_panels(const SuperMenuContext& menu, std::string_view session_id,
                           std::vector<MenuPanelRect> panels);

// Whether a button event at `at` closes the shown menu: a right press outside its panels, or a
// left release outside them that ends a press seen while the menu showed, unless that press was
// on the panels, or the pointer reported over the content, less than
// kSuperMenuContentPointerHold before. False while no panels are known.
bool super_menu_click_closes(const SuperMenuContext& menu, MenuPointerButton button, std::int32_t x,
                             std::int32_t y, std::chrono::steady_clock::time_point now);

// An outgoing drag takes the pointer: the menu generation moves on and the keys queued for the
// menu are dropped.
void forget_menu_for_drag(const SuperMenuContext& menu);

// The mode of the keyboard part in force; none while no part captures keys.
std::optional<MenuKeyMode> super_menu_key_mode(const SuperMenuContext& menu);

// Another surface reads its own keys now: the keyboard session and its queued keys go.
void reset_super_menu_keyboard(const SuperMenuContext& menu);

}  // namespace qm
