#pragma once
// The super menu's keyboard session. The menu is shown without taking the focus, so the
// application the user came from keeps it and a paste lands where it should; the keys meant for
// the menu (arrows, Enter, Escape, Home, End) are taken by the low-level keyboard hook and
// queued here for the menu window, which drains them on the UI thread.
//
// Invariant: a queued key is delivered only while the keyboard part it was captured under is
// still the one in force: the same generation (advanced every time the keyboard part is dropped),
// the same foreground window, no foreground change since the part was armed (the foreground
// tracker's counter), the same mode and the same menu session. Anything else drops the part, and
// with it every key still queued.
//
// Everything here runs with the HostState lock held by the caller, also inside the keyboard
// hook: table lookups, a bounded queue and copies of small records, nothing that waits.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

#include "core/input/routing/low_level_key_event.h"
#include "core/menu/menu_session.h"

namespace qm {

// The most keys the queue holds; the key that finds it full drops the keyboard part.
inline constexpr std::size_t kMenuKeyQueueLimit = 64;

// Virtual keys the menu keyboard takes (Windows virtual-key numbers, as the hooks report them).
inline constexpr std::uint32_t kMenuVkReturn = 0x0D;
inline constexpr std::uint32_t kMenuVkEscape = 0x1B;
inline constexpr std::uint32_t kMenuVkEnd = 0x23;
inline constexpr std::uint32_t kMenuVkHome = 0x24;
inline constexpr std::uint32_t kMenuVkLeft = 0x25;
inline constexpr std::uint32_t kMenuVkUp = 0x26;
inline constexpr std::uint32_t kMenuVkRight = 0x27;
inline constexpr std::uint32_t kMenuVkDown = 0x28;

// One key captured for the menu window.
struct QueuedMenuKey {
    // The keyboard part's session with key_mode, keyboard_generation, keyboard_target and
    // route_token filled from the keyboard state at capture.
    MenuSession session;
    MenuKeyMode mode;
    std::string_view name;  // a static text of menu_key_name
    std::uint64_t generation = 0;
    WindowHandle foreground = 0;  // in front at capture
    bool down = true;             // key-down and auto-repeat: true; release: false
    bool repeat = false;
};

// The part of the keyboard session that captures keys: the session it was armed for, the mode,
// the foreground window then and the foreground counter then.
struct MenuKeyboardPart {
    MenuSession session;
    MenuKeyMode mode;
    WindowHandle target_window = 0;
    std::uint64_t epoch = 0;
};

// One per host, in HostState.
struct MenuKeyboardState {
    std::optional<MenuSession> armed;
    std::optional<MenuKeyboardPart> keyboard;
    std::deque<QueuedMenuKey> queue;  // oldest first, at most kMenuKeyQueueLimit
    // The key captured at each key's key-down, by virtual key, for its repeats and release.
    std::map<std::uint32_t, QueuedMenuKey> held_keys;
    std::uint64_t generation = 0;
    std::uint64_t route_token = 0;  // the host's input-route token when the part was armed
};

// What the keyboard functions read of the host besides the keyboard state, copied under the
// host lock for one call.
struct MenuHostView {
    WindowHandle super_menu_window = 0;  // the registered super-menu window
    bool super_menu_visible = false;
    std::optional<std::string_view> session_id;  // the visible menu's session id
    std::uint32_t generation = 0;                // its presentation generation
    std::uint64_t route_token = 0;               // the current input-route token
    std::uint64_t foreground_epoch = 0;          // the foreground tracker's counter now
};

// The name the menu window knows the key by in `mode` ("Enter", "Escape", "End", "Home",
// "ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown"); none for a key the mode does not take.
std::optional<std::string_view> menu_key_name(const MenuKeyMode& mode, std::uint32_t virtual_key);

// Drops everything: generation + 1, no keyboard part, no queued keys, no armed session. The
// menu opened, closed or ended, quick paste closed, or routing was released.
void clear_menu_session(MenuKeyboardState& state);
// Drops the keyboard part and its queued keys (generation + 1); the armed session stays.
void reset_menu_keyboard(MenuKeyboardState& state);
// Drops the keyboard part when `window` is not its target window or the foreground changed
// since it was armed; nothing without one.
void prune_stale_menu_keyboard(MenuKeyboardState& state, WindowHandle window,
                               std::uint64_t foreground_epoch);
// Drops the keyboard part when `route_token` is not the one it was armed under.
void check_menu_keyboard_route(MenuKeyboardState& state, std::uint64_t route_token);
// Whether the key was captured under the keyboard part in force, with `window` in front.
bool menu_key_matches_session(const MenuKeyboardState& state, const QueuedMenuKey& key,
                              WindowHandle window, std::uint64_t foreground_epoch);
// Appends the key; a full queue drops the keyboard part instead, and the key with it.
void queue_menu_key(MenuKeyboardState& state, QueuedMenuKey key);

// Whether the armed session is the visible super menu's current one (same menu window, session
// id and presentation generation).
bool armed_menu_session_current(const MenuKeyboardState& state, const MenuHostView& host);

// What capture_menu_key_down decided.
enum class MenuKeyCapture : std::uint8_t {
    Pass = 0,     // a menu keyboard session is in force but the key is not for it
    Swallow = 1,  // queued for the menu window (or dropped with a full queue): swallow it
    NotMenu = 2,  // no menu keyboard session applies: the other routing rules decide
};

// A fresh key-down (the hook has already looked at held keys): captured for the menu when the
// armed session is current, the keyboard part survives the route and foreground checks, no
// modifier is down and the mode takes the key.
MenuKeyCapture capture_menu_key_down(MenuKeyboardState& state, const MenuHostView& host,
                                     const LowLevelKeyEvent& event, WindowHandle foreground,
                                     bool repeat);

// The pruning every key event starts with: the route and foreground checks, and, when capture is
// not possible now (`capture_possible` false, as the hook decides it) or the armed session is
// not the current one, the keyboard part is dropped. True when the session is live for the
// event.
bool prune_menu_keyboard_for_key_event(MenuKeyboardState& state, const MenuHostView& host,
                                       WindowHandle foreground, bool capture_possible);

// A repeat or release of a key held since a captured key-down: a release forgets the key; while
// `session_live` and the key still matches the keyboard part, the release is queued (down
// false), and a repeat without a modifier down too (not for "Enter" and "Escape"). True
// (swallow) whenever the key was held, queued or not. A fresh key-down forgets an older held
// entry of its key and answers false, so that capture_menu_key_down decides it.
bool route_held_menu_key(MenuKeyboardState& state, const MenuHostView& host,
                         const LowLevelKeyEvent& event, WindowHandle foreground, bool repeat,
                         bool session_live);

}  // namespace qm
