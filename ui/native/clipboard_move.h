#pragma once
// The history window's move and resize rules. It is frameless, moved by its title bar and
// resized by a thin custom border; it is resizable only while unfolded (folded, its client
// area is 36 DIPs high), never maximized, and carries no sizing frame while its move runs.
//
// The frame bits of a window's style (a sizing frame, a maximize box) have no X11 property of
// their own: they are kept here per window as a WindowFrameStyle, written only through
// set_window_frame_style, and they decide what the frame press handling allows (a sizing
// border starts the window manager's resize only with a sizing frame). The maximize rule is the
// window's own: a maximized state the window manager gives it is undone at once.
//
// Registrations carry a token; an operation that finds another token (the window was
// registered again meanwhile) writes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/util/expected.h"
#include "core/util/screen_point.h"
#include "uikit/window.h"

namespace qm {

// The frame bits of a window's style.
struct WindowFrameStyle {
    bool sizing_frame = false;  // the user can size the window by its border
    bool maximize_box = false;  // the window may be maximized

    bool operator==(const WindowFrameStyle&) const = default;
};

// The history window's registration.
struct ClipboardMoveRegistration {
    std::uint64_t token = 0;               // never 0
    std::uint64_t style_write_marker = 0;  // style writes of apply_clipboard_move_style running
    bool resizable = false;                // the window wants a sizing frame
    bool move_locked = false;              // its move runs

    bool operator==(const ClipboardMoveRegistration&) const = default;
};

// What apply_clipboard_frame_policy applies: the client size in DIPs, an optional position of
// the window in physical screen pixels, and whether the window is folded.
struct ClipboardFramePolicy {
    double width = 0;
    double height = 0;
    std::optional<ScreenPoint> position;
    bool collapsed = false;

    bool operator==(const ClipboardFramePolicy&) const = default;
};

// The client height of the folded history window, DIPs.
inline constexpr double kCollapsedClientHeight = 36;

// The App's registrations, custom-frame windows, minimum client heights and frame styles.
class ClipboardMoveRegistry {
public:
    // The next registration token: the previous one plus 1, and 1 after 0 or the largest value.
    std::uint64_t next_token();

    std::unordered_map<uikit::WindowId, ClipboardMoveRegistration> registrations;
    std::unordered_set<uikit::WindowId> custom_frame;
    std::unordered_map<uikit::WindowId, double> minimum_client_heights;  // DIPs, folded only
    std::unordered_map<uikit::WindowId, WindowFrameStyle> styles;
    std::unordered_set<uikit::WindowId> watched;  // removal on close arranged

    // Forgets a closed window in every map.
    void forget(uikit::WindowId window);

private:
    std::uint64_t last_token_ = 0;
};

// The App's registry (made on first use).
ClipboardMoveRegistry& clipboard_move_registry(uikit::App& app);

// The rule for a style write of a registered window: a frame change that is not the owner's
// own (marker 0) is the window's new wish; then the maximize box goes, and the sizing frame is
// there exactly when the window is resizable and not moving.
WindowFrameStyle frame_style_changing(ClipboardMoveRegistration& registration,
                                      const WindowFrameStyle& old_style,
                                      const WindowFrameStyle& new_style);

// The window's frame bits (none until written).
WindowFrameStyle window_frame_style(uikit::Window& window);
// The one write of the frame bits (the rule above applies to a registered window).
void set_window_frame_style(uikit::Window& window, WindowFrameStyle style);
// A sizing frame, and neither maximized nor minimized.
bool window_is_resizable(uikit::Window& window);
// The window answers presses with the custom frame (installed by the policy below).
bool has_custom_frame(uikit::Window& window);
// The window's registration, if it has one.
std::optional<ClipboardMoveRegistration> clipboard_move_registration(uikit::Window& window);

// Native task: registers the history window (once; a second call keeps the first token),
// applies its frame bits, gives it the custom frame and forbids maximizing it.
Expected<void, std::string> install_clipboard_move_policy(uikit::Window& window);
// Native task: the folded state's minimum height and resizability, then the client size (and
// position) of the policy.
Expected<void, std::string> apply_clipboard_frame_policy(const ClipboardFramePolicy& policy,
                                                         uikit::Window& window);
// Writes the frame bits the registration wants (sizing frame when resizable and not moving).
Expected<void, std::string> apply_clipboard_move_style(uikit::Window& window, std::uint64_t token);
// The caption press of a registered window that is not moving: locks the move (no sizing
// frame), hands the drag to the window manager, and ends the lock when the left button is up.
Expected<void, std::string> run_clipboard_move_loop(uikit::Window& window);
// Ends the move lock of the registration carrying `token` and restores its frame bits.
Expected<void, std::string> end_clipboard_move_loop(uikit::Window& window, std::uint64_t token);
// The window's registration carries `token`.
bool is_clipboard_move_current(uikit::Window& window, std::uint64_t token);
// Ends one style write of the registration carrying `token`.
void release_style_update(uikit::Window& window, std::uint64_t token);
// Places the window by its client area: a size in DIPs and/or a position in physical pixels
// (the current one for what is not given). With a size, the window is fitted into the work area
// of its monitor (its minimum kept while it fits); a position alone is taken as it is.
Expected<void, std::string> apply_client_frame(uikit::Window& window,
                                               std::optional<ScreenPoint> position,
                                               std::optional<std::pair<double, double>> size);

}  // namespace qm
