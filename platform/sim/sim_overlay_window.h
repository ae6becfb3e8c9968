#pragma once
// An overlay window of the in-memory desktop for the placement task (api/overlay_placement.h):
// the window itself is a window of a SimDesktop (rectangle, visibility, owner, z-order there),
// the styles it was given and every call the task made are kept here for tests to read, and any
// step can be made to fail once.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/overlay_placement.h"
#include "platform/sim/sim_desktop.h"

namespace qm::platform {

// The operations of the placement, as a test names the one to fail.
// `move` is a move without kMoveShowWindow, `show` one with it.
enum class SimOverlayStep : std::uint8_t {
    tool_window_style,
    noactivate,
    strip_frame,
    owner,
    move,
    show
};

// One call the task made, in order: which operation, and what it was given (`flags` and `rect`
// for a move, the owner for `owner`, the flag for `noactivate`). A redraw has kind `redraw`.
struct SimOverlayCall {
    enum class Kind : std::uint8_t {
        tool_window_style,
        noactivate,
        strip_frame,
        owner,
        move,
        redraw
    };
    Kind kind = Kind::redraw;
    std::uint32_t flags = 0;
    PixelRect rect;
    WindowId owner = 0;
    bool on = false;

    bool operator==(const SimOverlayCall&) const = default;
};

class SimOverlayWindow final : public OverlayWindow {
public:
    // The overlay is `overlay`, a window of `desktop`; the task runs on thread `calling_thread`
    // of the desktop's own process (SimDesktop::kOwnProcessId).
    SimOverlayWindow(SimDesktop& desktop, WindowId overlay, ThreadId calling_thread);

    // The next call of `step` fails with `text` and changes nothing.
    void fail_next(SimOverlayStep step, std::string text);
    // While set, the overlay's rectangle cannot be read.
    void set_rect_unreadable(bool unreadable) { rect_unreadable_ = unreadable; }

    const std::vector<SimOverlayCall>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    // The styles as last set.
    bool tool_window() const { return tool_window_; }
    bool noactivate() const { return noactivate_; }
    bool frameless() const { return frameless_; }
    bool topmost() const { return topmost_; }

    bool owner_is_own_window(WindowId owner) const override;
    bool is_visible() const override;
    std::optional<PixelRect> window_rect() const override;
    Expected<void, std::string> apply_tool_window_style() override;
    Expected<void, std::string> set_noactivate(bool on) override;
    Expected<void, std::string> strip_overlay_frame() override;
    Expected<void, std::string> set_owner(WindowId owner) override;
    Expected<void, std::string> move_topmost(std::int32_t x, std::int32_t y, std::int32_t width,
                                             std::int32_t height, std::uint32_t flags) override;
    void redraw_now() override;

private:
    // The failure queued for `step`, taken; none when the step is to succeed.
    std::optional<std::string> take_failure(SimOverlayStep step);

    SimDesktop& desktop_;
    WindowId overlay_;
    ThreadId calling_thread_;
    std::map<SimOverlayStep, std::string> failures_;
    std::vector<SimOverlayCall> calls_;
    bool rect_unreadable_ = false;
    bool tool_window_ = false;
    bool noactivate_ = false;
    bool frameless_ = false;
    bool topmost_ = false;
};

}  // namespace qm::platform
