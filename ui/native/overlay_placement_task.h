#pragma once
// The overlay placement task (platform/api/overlay_placement.h) on a uikit window: the code that
// owns an overlay posts the task to the overlay's native dispatcher, which runs it on the UI
// thread with the overlay's window. The copy notification places its overlay this way, owned by
// the clipboard window, whenever it shows or reveals it.
//
// On the uikit window the task's operations are: the styles of ui/native/tool_window.h, the owner
// as the window's transient parent (WM_TRANSIENT_FOR), topmost as `set_topmost`, the move as
// `set_physical_bounds` of the client area (the overlay has no frame, so its window and client
// rectangles are one; device pixels in, no scaling), the show as `show_without_activation`, a
// visible overlay kept on top by `raise_without_activation` (followed by the shown windows it
// keeps above itself, its open menu: no window manager restacks windows it does not manage, and
// a menu under its own overlay would be hidden by it), and the redraw as
// `Window::draw_and_present`. The owner must be another window of the same App, open on the
// UI thread, named by its host handle (`host_window_handle`); any other is refused.
//
// Unlike ui/native/overlay_window.h's placement of the host-positioned popups, the rectangle is
// taken as it is (not fitted into a work area) and a hidden overlay is only shown when asked.

#include <utility>
#include <vector>

#include "platform/api/overlay_placement.h"
#include "ui/native/native_tasks.h"
#include "uikit/window.h"

namespace qm {

// The overlay's native operations on a uikit window, for the placement task.
class WindowOverlay final : public platform::OverlayWindow {
public:
    // `above`: the windows raised again after the overlay whenever it is raised, when shown.
    explicit WindowOverlay(uikit::Window& overlay, std::vector<uikit::AnyWindowHandle> above = {})
        : overlay_(overlay), above_(std::move(above)) {}

    bool owner_is_own_window(platform::WindowId owner) const override;
    bool is_visible() const override;
    std::optional<platform::PixelRect> window_rect() const override;
    Expected<void, std::string> apply_tool_window_style() override;
    Expected<void, std::string> set_noactivate(bool on) override;
    Expected<void, std::string> strip_overlay_frame() override;
    Expected<void, std::string> set_owner(platform::WindowId owner) override;
    Expected<void, std::string> move_topmost(std::int32_t x, std::int32_t y, std::int32_t width,
                                             std::int32_t height, std::uint32_t flags) override;
    void redraw_now() override;

private:
    uikit::Window& overlay_;
    std::vector<uikit::AnyWindowHandle> above_;
};

// Posts the placement task to the overlay window's native dispatcher (the refusal and any failed
// step reach the dispatcher's error report); the text of a failed post. The shown windows of
// `above` stay above the overlay.
NativeResult post_overlay_placement(uikit::Window& overlay, platform::OverlayPlacement placement,
                                    std::vector<uikit::AnyWindowHandle> above = {});

}  // namespace qm
