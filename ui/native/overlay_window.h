#pragma once
// The quick-paste overlay's window on the UI thread: opened once, kept, then shown at the
// host's rectangle, moved and hidden as the host's quick-paste state changes, without ever
// taking the keyboard focus. The same placement task shows the super-menu window and the
// context-menu popup at their host rectangles.
//
// The host decides everything about a session (when it is visible, its revisions, its
// rectangle); the window only follows it. The history window's view holds the overlay's
// window handle; it calls show_quick_paste_window when the host's request to show quick paste
// passes should_apply_surface_request (keeping a returned text as its notice), and
// sync_quick_paste_window after every batch of host events it applied while the overlay
// window exists.
//
// The overlay's view implements QuickPasteOverlayPresenter; the functions here are written
// against it, not against the view. UI thread only; the host lock is never held across a call
// into uikit.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "uikit/window.h"

namespace qm {

// The data of the placement task: where the popup goes (physical pixels), the window that owns
// it (the host's handle of one of our windows) and how many frames are drawn and presented
// before it shows or after it was resized.
struct OverlayPlacement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    WindowHandle owner = 0;
    std::uint8_t redraw_count = 1;

    bool operator==(const OverlayPlacement&) const = default;
};

// The placement task's refusal in each language.
inline constexpr std::string_view kOverlayGeometryInvalidZh = "浮层所属窗口或尺寸位置无效。";
inline constexpr std::string_view kOverlayGeometryInvalidEn =
    "Overlay owner or geometry is invalid.";

// The overlay window's surface name in each language, for its title.
inline constexpr std::string_view kQuickPasteTitleZh = "便捷粘贴";
inline constexpr std::string_view kQuickPasteTitleEn = "Quick paste";

// What the overlay's view does for its window.
class QuickPasteOverlayPresenter {
public:
    virtual ~QuickPasteOverlayPresenter();

    // Reads the user's overlay theme (`force`: even when read within the last 100 ms) with the
    // window's appearance and applies it; when there is none and `fallback_dark` is given, the
    // built-in palette (dark or light).
    virtual void apply_overlay_theme(bool force, std::optional<bool> fallback_dark,
                                     uikit::Window& window) = 0;
    // Keeps the window's host handle.
    virtual void set_window_handle(WindowHandle window) = 0;
    // Applies a quick-paste state object (the host's snapshot) in its window.
    virtual void apply_quick_paste_state(Json state, uikit::Window& window) = 0;
    // The state the view last applied (null before the first).
    virtual const Json& applied_quick_paste_state() const = 0;
    // Set while the view lives; the placement task's guard asks it.
    virtual std::shared_ptr<const std::atomic<bool>> live_flag() const = 0;
};

// The placement task: shows `window` at the placement's rectangle (fitted into its monitor's
// work area) without activating it, owned by the placement's owner, kept above other windows. A
// hidden window first gets the tool-window, no-activate and frameless styles; a window that is
// already visible is only moved (and redrawn when its size changed), or, at the same rectangle,
// only kept on top. The refusal text when the owner is not one of this App's windows or the size is
// not positive; a style or native error.
Expected<void, std::string> place_overlay_window(const OverlayPlacement& placement,
                                                 uikit::Window& window);

// The overlay's hide task: hides the window and presents one frame. Always succeeds.
Expected<void, std::string> hide_quick_paste_window_task(uikit::Window& window);

// Posts the hide task to the overlay window, dropped when it runs while the host shows a session
// again.
void post_quick_paste_hide(uikit::Window& window, const HostCore& host);

// The options an overlay window (quick paste, the super menu) opens with: hidden, without a
// title bar, never focused or activated, outside the window manager's care, above the others,
// transparent where a compositing manager runs; titled "Quillmarsh · " + `title`.
uikit::WindowOptions overlay_window_options(std::string_view title);

// The options the quick-paste overlay window opens with, titled for the UI language.
uikit::WindowOptions quick_paste_window_options(const HostCore& host);

namespace detail {
// The steps of show_quick_paste_window inside the window's update (3.1 to 3.5).
Expected<void, std::string> present_quick_paste(QuickPasteOverlayPresenter& view,
                                                uikit::Window& window, const HostCore& host,
                                                const Json& snapshot, bool dark);
// The steps of sync_quick_paste_window inside the window's update.
void follow_quick_paste(QuickPasteOverlayPresenter& view, uikit::Window& window,
                        const HostCore& host, const Json& snapshot);
bool snapshot_visible(const Json& snapshot);
Json take_quick_paste_snapshot(const HostCore& host);
}  // namespace detail

// Shows the host's quick-paste session: nothing while the host shows none; opens the overlay
// window into `slot` the first time (`build_view` makes its view from the host's snapshot),
// then themes it (`dark` is the history window's appearance), registers its handle with the
// host, applies the snapshot and, when the host has placed the overlay, posts the placement
// task under the session's guard. "window not found" when the window in `slot` is gone; the
// text of a failed open, handle or post otherwise.
template <class V>
Expected<void, std::string> show_quick_paste_window(
    std::optional<uikit::WindowHandle<V>>& slot, const HostCore& host, bool dark, uikit::App& app,
    const std::function<uikit::Entity<V>(uikit::Window&, uikit::App&, const Json& snapshot)>&
        build_view) {
    const Json snapshot = detail::take_quick_paste_snapshot(host);
    if (!detail::snapshot_visible(snapshot)) {
        return {};
    }
    if (!slot) {
        auto opened = app.open_window<V>(quick_paste_window_options(host),
                                         [&](uikit::Window& window, uikit::App& owner) {
                                             return build_view(window, owner, snapshot);
                                         });
        if (!opened) {
            return std::unexpected(std::move(opened.error()));
        }
        slot = *opened;
    }
    auto result = slot->update(app, [&](V& view, uikit::Window& window, auto&) {
        return detail::present_quick_paste(view, window, host, snapshot, dark);
    });
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return *result;
}

// Follows the host's quick-paste state in the open overlay window: re-themes a visible
// overlay, and when the state changed applies it and posts the placement task (visible and
// placed) or the hide task (not visible). A gone window and failed posts are ignored.
template <class V>
void sync_quick_paste_window(const uikit::WindowHandle<V>& handle, const HostCore& host,
                             uikit::App& app) {
    const Json snapshot = detail::take_quick_paste_snapshot(host);
    (void)handle.update(app, [&](V& view, uikit::Window& window, auto&) {
        detail::follow_quick_paste(view, window, host, snapshot);
    });
}

}  // namespace qm
