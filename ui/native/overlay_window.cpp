#include "ui/native/overlay_window.h"

#include <algorithm>
#include <utility>

#include "core/commands/quick_paste_session.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_procedure.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

// The owner a placed overlay was last given, so that a later placement sets it only when it
// changes.
struct OverlayOwnerSlot {
    WindowHandle owner = 0;
};

std::string geometry_invalid_text(bool chinese) {
    return std::string(chinese ? kOverlayGeometryInvalidZh : kOverlayGeometryInvalidEn);
}

// The window of this App that the host knows by `handle`.
uikit::Window* find_own_window(uikit::App& app, WindowHandle handle) {
    if (handle == 0) {
        return nullptr;
    }
    uikit::WindowRegistry& registry = app.window_registry();
    for (const uikit::WindowId id : registry.window_ids()) {
        uikit::Window* window = registry.find(id);
        if (window != nullptr && !window->is_removed() && host_window_handle(*window) == handle) {
            return window;
        }
    }
    return nullptr;
}

// A hidden overlay takes the host's rectangle (inside its work area) and draws a frame there,
// still hidden; a shown one only draws.
NativeResult prepare_hidden_overlay(const OverlayPlacement& placement, uikit::Window& window) {
    uikit::NativeWindow& native = window.native();
    if (!native.state().visible) {
        const uikit::PhysicalBounds wanted{placement.left, placement.top, placement.width,
                                           placement.height};
        if (native.physical_bounds() != wanted) {
            QM_TRY(native.set_physical_bounds_in_work_area(wanted));
        }
    }
    window.draw_and_present();
    return {};
}

// Posts the placement task for the host's rectangle under the session's guard (step 3.5).
Expected<void, std::string> post_placement(QuickPasteOverlayPresenter& view, uikit::Window& window,
                                           const HostCore& host) {
    const std::optional<QuickPasteBounds> rect = read_quick_paste_placement(host);
    if (!rect) {
        return {};
    }
    bool revealed = false;
    {
        const auto session = host.quick_paste->lock();
        revealed = session->revealed && !session->reveal_pending && session->opacity > 0.0;
    }
    const Json& applied = view.applied_quick_paste_state();
    Json revision;
    if (applied.is_object()) {
        const auto found = applied.find("sessionRevision");
        if (found != applied.end()) {
            revision = *found;
        }
    }
    QuickPasteSessionCapture capture{
        .session_revision = std::move(revision),
        .host = std::make_shared<const HostCore>(host),
        .live = view.live_flag(),
    };
    uikit::App& app = window.app();
    const NativeTaskGuardRef previous = push_native_task_guard(
        app, NativeTaskGuard::make(
                 [capture = std::move(capture)] { return quick_paste_session_unchanged(capture); },
                 nullptr));
    const OverlayPlacement placement{
        .left = rect->x,
        .top = rect->y,
        .width = rect->width,
        .height = rect->height,
        .owner = history_window_handle(host).value_or(0),
        .redraw_count = 2,
    };
    if (!revealed) {
        // Until the core accepted the overlay's placement report the window stays hidden: it
        // is only sized to the host's rectangle and drawn, so that its frame can be measured
        // and reported.
        auto posted = post_native_window_task(window, [placement](uikit::Window& target) {
            return prepare_hidden_overlay(placement, target);
        });
        restore_native_app_context(app, previous);
        return posted;
    }
    auto posted =
        post_native_window_task(window, [placement, host](uikit::Window& target) -> NativeResult {
            QM_TRY(place_overlay_window(placement, target));
            // X11: the toolkit may give the window a new X window when its styles change; the host
            // must know the one on screen.
            const WindowHandle handle = host_window_handle(target);
            if (host.state->lock()->overlay_window != handle) {
                const uikit::PhysicalBounds bounds = target.native().physical_bounds();
                register_quick_paste_hwnd(
                    host, handle,
                    QuickPasteBounds{bounds.x, bounds.y, bounds.width, bounds.height});
            }
            return NativeResult{};
        });
    restore_native_app_context(app, previous);
    return posted;
}

}  // namespace

QuickPasteOverlayPresenter::~QuickPasteOverlayPresenter() = default;

void post_quick_paste_hide(uikit::Window& window, const HostCore& host) {
    uikit::App& app = window.app();
    const NativeTaskGuardRef previous = push_native_task_guard(
        app, NativeTaskGuard::make([host] { return quick_paste_still_hidden(host); }, nullptr));
    (void)post_native_window_task(window, &hide_quick_paste_window_task);
    restore_native_app_context(app, previous);
}

Expected<void, std::string> place_overlay_window(const OverlayPlacement& placement,
                                                 uikit::Window& window) {
    uikit::App& app = window.app();
    uikit::Window* owner = find_own_window(app, placement.owner);
    if (owner == nullptr || owner == &window || placement.width <= 0 || placement.height <= 0) {
        return std::unexpected(geometry_invalid_text(process_ui_is_chinese()));
    }
    uikit::NativeWindow& native = window.native();
    const bool visible = native.state().visible;
    const uikit::PhysicalBounds current = native.physical_bounds();
    const uikit::PhysicalBounds wanted{placement.left, placement.top, placement.width,
                                       placement.height};
    const int redraws = std::max<int>(placement.redraw_count, 1);
    const bool same_size = current.width == wanted.width && current.height == wanted.height;
    const bool same_position = current.x == wanted.x && current.y == wanted.y;

    int frames = 0;
    if (!visible) {
        QM_TRY(apply_tool_window_style(window));
        QM_TRY(set_window_noactivate(window, true));
        QM_TRY(strip_overlay_frame(window));
        frames = redraws;
    } else if (!same_size) {
        frames = redraws;
    }

    OverlayOwnerSlot& remembered = native_window_slot<OverlayOwnerSlot>(window);
    if (remembered.owner != placement.owner || !native.state().has_owner) {
        QM_TRY(native.set_owner(&owner->native()));
        remembered.owner = placement.owner;
    }
    QM_TRY(native.set_topmost(true));
    if (!visible || !same_size || !same_position) {
        QM_TRY(native.set_physical_bounds_in_work_area(wanted));
    }
    // Each frame is drawn and put on screen at once, so that the window has content before it
    // becomes visible.
    for (int i = 0; i < frames; ++i) {
        window.draw_and_present();
    }
    if (!visible) {
        const uikit::PhysicalBounds placed = native.physical_bounds();
        QM_TRY(native.show_without_activation());
        // The rectangle is fitted into the work area already. The check the toolkit makes at
        // the first expose after a show would read the position the window manager reports
        // while it maps a reused window again (the screen's origin under openbox) and move the
        // popup to the work area's corner; placing it once more between the show and the expose
        // stands in for that check.
        QM_TRY(native.set_physical_bounds(placed));
    } else {
        QM_TRY(native.raise_without_activation());
    }
    return {};
}

Expected<void, std::string> hide_quick_paste_window_task(uikit::Window& window) {
    (void)window.native().hide();
    window.draw_and_present();
    return {};
}

uikit::WindowOptions overlay_window_options(std::string_view title) {
    uikit::WindowOptions options;
    options.titlebar = false;
    options.focus = false;
    options.show = false;
    options.kind = uikit::WindowKind::Normal;
    // A window's alpha shows the desktop only through a compositing manager; without one the
    // overlay is drawn opaque (and shaped to its panels by its view).
    options.background = uikit::compositing_manager_running() ? uikit::WindowBackground::Transparent
                                                              : uikit::WindowBackground::Opaque;
    // The placement task applies these styles before the first show; asking for them at the
    // opening as well spares the toolkit a new X window when they change.
    options.tool_window = true;
    options.no_activate = true;
    // Left to the window manager, a click made while a modifier is held (the quick-paste
    // trigger, Alt) would be its Alt+click on the window, never the overlay's.
    options.unmanaged = true;
    // Asked for at the opening: changing it later makes Qt replace the X window at the next
    // show, and the handle the host knows the overlay by would name a window that is gone.
    options.topmost = true;
    options.title = std::string("Quillmarsh · ") + std::string(title);
    return options;
}

uikit::WindowOptions quick_paste_window_options(const HostCore& host) {
    uikit::WindowOptions options = overlay_window_options(
        host_ui_language_is_chinese(host) ? kQuickPasteTitleZh : kQuickPasteTitleEn);
    options.is_movable = true;
    options.is_resizable = true;
    options.is_minimizable = true;
    return options;
}

namespace detail {

Json take_quick_paste_snapshot(const HostCore& host) {
    return snapshot_quick_paste_state(host);
}

bool snapshot_visible(const Json& snapshot) {
    if (!snapshot.is_object()) {
        return false;
    }
    const auto visible = snapshot.find("visible");
    return visible != snapshot.end() && *visible == Json(true);
}

Expected<void, std::string> present_quick_paste(QuickPasteOverlayPresenter& view,
                                                uikit::Window& window, const HostCore& host,
                                                const Json& snapshot, bool dark) {
    view.apply_overlay_theme(true, dark, window);
    QM_TRY(owned_window_hwnd(window));
    const WindowHandle handle = host_window_handle(window);
    view.set_window_handle(handle);
    const uikit::PhysicalBounds bounds = window.native().physical_bounds();
    register_quick_paste_hwnd(host, handle,
                              QuickPasteBounds{bounds.x, bounds.y, bounds.width, bounds.height});
    view.apply_quick_paste_state(snapshot, window);
    return post_placement(view, window, host);
}

void follow_quick_paste(QuickPasteOverlayPresenter& view, uikit::Window& window,
                        const HostCore& host, const Json& snapshot) {
    const bool visible = snapshot_visible(snapshot);
    if (visible) {
        view.apply_overlay_theme(false, std::nullopt, window);
    }
    if (snapshot == view.applied_quick_paste_state()) {
        return;
    }
    view.apply_quick_paste_state(snapshot, window);
    if (visible) {
        (void)post_placement(view, window, host);
    } else {
        post_quick_paste_hide(window, host);
    }
}

}  // namespace detail
}  // namespace qm
