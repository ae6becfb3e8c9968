#include "ui/native/overlay_placement_task.h"

#include "core/config/ui_language/process_ui_language.h"
#include "ui/native/native_host.h"
#include "ui/native/tool_window.h"
#include "uikit/app.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

// The other window of the overlay's App that the host knows by `handle`, open on this thread.
uikit::Window* find_owner_window(uikit::Window& overlay, platform::WindowId handle) {
    if (handle == 0) {
        return nullptr;
    }
    uikit::WindowRegistry& registry = overlay.app().window_registry();
    for (const uikit::WindowId id : registry.window_ids()) {
        uikit::Window* window = registry.find(id);
        if (window == nullptr || window == &overlay || window->is_removed() ||
            host_window_handle(*window) != handle) {
            continue;
        }
        return owned_window_hwnd(*window) ? window : nullptr;
    }
    return nullptr;
}

}  // namespace

bool WindowOverlay::owner_is_own_window(platform::WindowId owner) const {
    return find_owner_window(overlay_, owner) != nullptr;
}

bool WindowOverlay::is_visible() const {
    return overlay_.native().state().visible;
}

std::optional<platform::PixelRect> WindowOverlay::window_rect() const {
    const uikit::PhysicalBounds bounds = overlay_.native().physical_bounds();
    return platform::PixelRect{bounds.x, bounds.y, bounds.x + bounds.width,
                               bounds.y + bounds.height};
}

Expected<void, std::string> WindowOverlay::apply_tool_window_style() {
    return qm::apply_tool_window_style(overlay_);
}

Expected<void, std::string> WindowOverlay::set_noactivate(bool on) {
    return set_window_noactivate(overlay_, on);
}

Expected<void, std::string> WindowOverlay::strip_overlay_frame() {
    return qm::strip_overlay_frame(overlay_);
}

Expected<void, std::string> WindowOverlay::set_owner(platform::WindowId owner) {
    uikit::Window* window = find_owner_window(overlay_, owner);
    return overlay_.native().set_owner(window != nullptr ? &window->native() : nullptr);
}

Expected<void, std::string> WindowOverlay::move_topmost(std::int32_t x, std::int32_t y,
                                                        std::int32_t width, std::int32_t height,
                                                        std::uint32_t flags) {
    uikit::NativeWindow& native = overlay_.native();
    const bool was_visible = native.state().visible;
    QM_TRY(native.set_topmost(true));
    const bool moves = (flags & platform::kMoveNoMove) == 0;
    const bool sizes = (flags & platform::kMoveNoSize) == 0;
    if (moves || sizes) {
        uikit::PhysicalBounds bounds = native.physical_bounds();
        if (moves) {
            bounds.x = x;
            bounds.y = y;
        }
        if (sizes) {
            bounds.width = width;
            bounds.height = height;
        }
        QM_TRY(native.set_physical_bounds(bounds));
    }
    if ((flags & platform::kMoveShowWindow) != 0 && !was_visible) {
        return native.show_without_activation();
    }
    if (was_visible) {
        // X has no topmost band to re-assert: the overlay is raised within the stacking order,
        // and what it keeps above itself goes up after it.
        QM_TRY(native.raise_without_activation());
        for (const uikit::AnyWindowHandle& handle : above_) {
            (void)handle.update(overlay_.app(), [](uikit::Window& window, uikit::App&) {
                if (window.native().state().visible) {
                    (void)window.native().raise_without_activation();
                }
            });
        }
    }
    return {};
}

void WindowOverlay::redraw_now() {
    overlay_.draw_and_present();
}

NativeResult post_overlay_placement(uikit::Window& overlay, platform::OverlayPlacement placement,
                                    std::vector<uikit::AnyWindowHandle> above) {
    return post_native_window_task(
        overlay, [placement, above = std::move(above)](uikit::Window& target) -> NativeResult {
            WindowOverlay window_overlay(target, above);
            return platform::place_overlay_window(placement, window_overlay,
                                                  process_ui_is_chinese());
        });
}

}  // namespace qm
