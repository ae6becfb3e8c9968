#pragma once
// The placement task of an overlay window: it puts one of the program's overlay windows at a
// rectangle of the screen (device pixels), above all ordinary windows, owned by another window
// of the program, and shows it when asked, without ever activating it, so that the application
// the user works in keeps the focus.
//
// The task is written once against `OverlayWindow`, the native operations it needs of the one
// overlay it was posted to; each desktop backend gives those operations for its own windows
// (sim/sim_overlay_window.h in memory, x11/x11_overlay_window.h for X windows of a connection,
// and ui/native for a uikit window). The task keeps no state: everything it changes lives in the
// overlay window. It runs on the thread that owns the overlay and takes no lock.
//
// ui/native's `qm::place_overlay_window` is the placement of the host-positioned popups (quick
// paste, super menu, context menu): it always shows, fits the window into its work area and
// draws a given number of frames. This one leaves a hidden overlay hidden unless asked to show
// it, places it exactly where it is told and draws one frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "platform/api/display.h"
#include "platform/api/handles.h"

namespace qm::platform {

// The flags of one move of the overlay. Every move keeps the overlay on top of the topmost band;
// the bits say what else it does. The numbers are fixed so that a logged or tested move reads
// as one number (0x213: only the top of the z-order renewed).
enum OverlayMoveFlag : std::uint32_t {
    kMoveNoSize = 0x1,          // keep the current size
    kMoveNoMove = 0x2,          // keep the current position
    kMoveNoActivate = 0x10,     // never activate the window
    kMoveFrameChanged = 0x20,   // the window's styles changed: the frame is computed again
    kMoveShowWindow = 0x40,     // show the window (without activating it)
    kMoveNoOwnerZOrder = 0x200  // leave the owner's place in the z-order alone
};

// The flag sets the placement uses.
inline constexpr std::uint32_t kMoveTopmostOnly =
    kMoveNoSize | kMoveNoMove | kMoveNoActivate | kMoveNoOwnerZOrder;              // 0x213
inline constexpr std::uint32_t kMovePlace = kMoveNoActivate | kMoveNoOwnerZOrder;  // 0x210
inline constexpr std::uint32_t kMovePlaceRestyled =
    kMoveNoActivate | kMoveFrameChanged | kMoveNoOwnerZOrder;  // 0x230
inline constexpr std::uint32_t kMoveShow =
    kMoveNoSize | kMoveNoMove | kMoveNoActivate | kMoveShowWindow | kMoveNoOwnerZOrder;  // 0x253

// The task's arguments, moved into the task when it is posted.
struct OverlayPlacement {
    WindowId owner = 0;       // the window that is to own the overlay
    std::int32_t x = 0;       // left edge, screen coordinates in device pixels
    std::int32_t y = 0;       // top edge, screen coordinates in device pixels
    std::int32_t width = 0;   // device pixels; at least 1
    std::int32_t height = 0;  // device pixels; at least 1
    bool show = false;        // show the overlay after placing it, when it was hidden

    bool operator==(const OverlayPlacement&) const = default;
};

// The refusal of an owner of another thread or process, or of an empty size, in each language.
inline constexpr std::string_view kOverlayPlacementInvalidZh = "浮层所属窗口或尺寸位置无效。";
inline constexpr std::string_view kOverlayPlacementInvalidEn =
    "Overlay owner or geometry is invalid.";

// The native operations the placement task makes on the one overlay window it runs for. Each
// call happens on the thread that owns the overlay.
class OverlayWindow {
public:
    virtual ~OverlayWindow();

    // True when `owner` is a window of this process made by the calling thread; a handle that
    // names no window is not.
    virtual bool owner_is_own_window(WindowId owner) const = 0;
    // Whether the overlay is shown.
    virtual bool is_visible() const = 0;
    // The overlay's window rectangle in device pixels; none when it cannot be read.
    virtual std::optional<PixelRect> window_rect() const = 0;

    // The overlay becomes a tool window: no taskbar or pager entry.
    virtual Expected<void, std::string> apply_tool_window_style() = 0;
    // The overlay never takes the focus (on: set; off: cleared), when shown or clicked.
    virtual Expected<void, std::string> set_noactivate(bool on) = 0;
    // The overlay loses its frame and title bar: its client area covers the whole window.
    virtual Expected<void, std::string> strip_overlay_frame() = 0;
    // `owner` owns the overlay from now on: the overlay stays above it and goes with it.
    virtual Expected<void, std::string> set_owner(WindowId owner) = 0;
    // Puts the overlay on top of the topmost band at x, y with width and height (device pixels),
    // as the OverlayMoveFlag bits of `flags` say; the system's error text when it fails.
    virtual Expected<void, std::string> move_topmost(std::int32_t x, std::int32_t y,
                                                     std::int32_t width, std::int32_t height,
                                                     std::uint32_t flags) = 0;
    // Draws and presents a frame of the overlay at once (synchronously).
    virtual void redraw_now() = 0;
};

// The placement task. Refuses an owner that is not a window of this process and thread, and a
// width or height under 1, with the text in the UI language (`chinese`), without touching the
// overlay. A visible overlay is only moved, resized (then redrawn) or raised to the top of the
// topmost band; the show flag changes nothing for it. A hidden one is styled (tool window, no
// activation, no frame), given its owner, placed and redrawn, then shown when `show` is set,
// else left hidden. The first failing step ends the task with its error text; what the steps
// before it changed stays.
Expected<void, std::string> place_overlay_window(const OverlayPlacement& placement,
                                                 OverlayWindow& overlay, bool chinese);

}  // namespace qm::platform
