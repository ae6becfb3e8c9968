#include "ui/native/super_menu_presentation.h"

#include <algorithm>
#include <utility>

#include "core/menu/service/super_menu_state.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "ui/native/native_tasks.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

void post_guarded(uikit::Window& window, NativeTaskGuardRef guard, NativeTaskFn task) {
    uikit::App& app = window.app();
    const NativeTaskGuardRef previous = push_native_task_guard(app, std::move(guard));
    (void)post_native_window_task(window, std::move(task));
    restore_native_app_context(app, previous);
}

void post_hide(uikit::Window& window, const HostCore& host) {
    post_guarded(window,
                 NativeTaskGuard::make([host] { return super_menu_still_hidden(host); }, nullptr),
                 &hide_super_menu_window_task);
}

}  // namespace

SuperMenuPresenter::~SuperMenuPresenter() = default;

OverlayPlacement super_menu_placement(const SuperMenuRect& rect, WindowHandle owner) {
    return OverlayPlacement{
        .left = static_cast<std::int32_t>(rect.left),
        .top = static_cast<std::int32_t>(rect.top),
        .width = static_cast<std::int32_t>(std::max(rect.width, 1.0)),
        .height = static_cast<std::int32_t>(std::max(rect.height, 1.0)),
        .owner = owner,
        .redraw_count = 1,
    };
}

Expected<void, std::string> hide_super_menu_window_task(uikit::Window& window) {
    (void)window.native().hide();
    return {};
}

namespace detail {

void follow_super_menu(SuperMenuPresenter& view, uikit::Window& window, const HostCore& host) {
    const Json state = read_super_menu_state(*host.services->super_menu);
    const std::optional<SuperMenuSessionRef> session = parse_super_menu_session_state(state);
    if (!session) {
        if (view.current_super_menu_session()) {
            view.reset_super_menu_state();
            view.refresh_super_menu();
            post_hide(window, host);
        }
        return;
    }
    if (view.current_super_menu_session() != session) {
        view.begin_super_menu_session(state);
        if (const std::optional<SuperMenuRect> rect = read_super_menu_rect(host)) {
            const OverlayPlacement placement =
                super_menu_placement(*rect, history_window_handle(host).value_or(0));
            post_guarded(window,
                         NativeTaskGuard::make(
                             [host, adopted = *session] {
                                 return is_super_menu_session_current(host, adopted);
                             },
                             nullptr),
                         [placement](uikit::Window& target) {
                             return place_overlay_window(placement, target);
                         });
        }
    }
    auto failed = take_native_task_error(window);
    if (failed && *failed) {
        view.set_native_error_text(std::move(**failed));
        view.refresh_super_menu();
    }
    const std::optional<SuperMenuPointerReport> report = view.pending_pointer_report();
    const std::optional<SuperMenuSessionRef> current = view.current_super_menu_session();
    if (report && current && report->session == *current &&
        report->view_generation == view.view_generation() &&
        is_super_menu_session_current(host, *current)) {
        view.report_super_menu_content_pointer();
    }
}

void close_super_menu(SuperMenuPresenter& view, uikit::Window& window, const HostCore& host) {
    view.reset_super_menu_state();
    view.refresh_super_menu();
    post_hide(window, host);
}

}  // namespace detail
}  // namespace qm
