#pragma once
// The record a super-menu action carries from the moment the user picked a node until its last
// step: which menu session it acts for (the session id, the presentation generation and the
// menu window that showed it), the window the menu acts on, and, for a key the menu keyboard
// captured, which keyboard session the key belonged to. Every step that reaches another window
// or the clipboard checks the record again (core/menu/service/menu_session_checks.h), so
// an action whose menu was closed, reopened or replaced stops at its next step.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/clipboard/write/paste_input.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

// The one text every failed menu-session check ends with, whatever the reason.
inline constexpr std::string_view kMenuSessionEndedText = "Menu session has ended.";

// Which keys the menu keyboard takes: Horizontal in the window hub, Vertical in the clipboard
// hub, Value while a value node has the keyboard (with that node's id), Plain otherwise.
struct MenuKeyMode {
    enum class Kind : std::uint8_t { Plain, Horizontal, Vertical, Value };
    Kind kind = Kind::Plain;
    std::string node_id;  // Value only

    static MenuKeyMode plain() { return {}; }
    static MenuKeyMode horizontal() { return {Kind::Horizontal, {}}; }
    static MenuKeyMode vertical() { return {Kind::Vertical, {}}; }
    static MenuKeyMode value(std::string node) { return {Kind::Value, std::move(node)}; }

    // Same kind and, for Value, the same node id byte for byte.
    friend bool operator==(const MenuKeyMode& a, const MenuKeyMode& b) {
        return a.kind == b.kind && (a.kind != Kind::Value || a.node_id == b.node_id);
    }
};

struct MenuSession {
    // The paste target: the session's source window when it was accepted as a target.
    std::optional<InputTarget> target;
    std::string session_id;
    // Set only on a session the menu keyboard captured a key for; the three fields after it
    // mean something only then.
    std::optional<MenuKeyMode> key_mode;
    std::uint64_t keyboard_generation = 0;
    WindowHandle keyboard_target = 0;
    std::uint64_t route_token = 0;
    // The host state the session belongs to, compared by identity (never kept alive by it).
    std::weak_ptr<const void> host;
    WindowHandle menu_window = 0;
    // The source window the menu service recorded for the session at capture; none when it
    // recorded none.
    std::optional<WindowHandle> source_window;
    std::uint32_t generation = 0;
};

// A deep copy of the session (every field is owned, so a copy is a clone).
MenuSession clone_menu_session(const MenuSession& session);

// Whether the session was captured on the host whose state is `host_state`.
bool menu_session_belongs_to(const MenuSession& session,
                             const std::shared_ptr<const void>& host_state);

// The surfaces' target rule (check_surface_target) with the menu window as the surface's own:
// kNoPasteTargetText without a target; with one, ok while the foreground window is the target,
// none, or the menu window, else kPasteTargetChangedText.
Expected<void, std::string> check_menu_paste_target(const MenuSession& session,
                                                    WindowHandle foreground);

}  // namespace qm
