#include "ui/history/window_routes.h"

#include <memory>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/clipboard_preview.h"

namespace qm {
namespace {

constexpr std::string_view kHomeRoute = "/main/home";

// A window that could not open says why in the error line, which replaces any earlier one (its
// pages log the refusal), and is not recorded as shown. The request may have come from outside
// the window (the tray's menu) while it was hidden: it is shown then, or the refusal would
// reach nobody.
void show_route_error(ClipboardPreview& view, Expected<void, std::string> opened,
                      uikit::Context<ClipboardPreview>& cx) {
    if (opened)
        return;
    view.error_message = std::move(opened.error());
    cx.notify();
    if (!view.live)
        return;
    // The showing marked the main window visible; a refused one never was, and keys and routes
    // must not wait for it.
    view.live->operations->settle_refused_showing(view.windows.get<ManagementOpener>()->management_open() ||
                                                  view.windows.get<SettingsOpener>()->settings_open());
}

// The page a request opens once the current update has finished: a settings page, or the
// management window's showing for a request without a route. The deferred step asks the host
// again whether the request still applies.
void present_surface_request_later(uikit::Window& window, uikit::Context<ClipboardPreview>& cx,
                                   RouteRequest request,
                                   std::optional<std::string> settings_route) {
    cx.app().defer([self = cx.weak_entity(), window = window.handle(), request = std::move(request),
                    settings_route = std::move(settings_route)](uikit::App& app) {
        update_view_on_window(
            self, window, app,
            [&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>& vcx) {
                if (!v.live || !v.live->operations->request_applies(request.request))
                    return;
                // A showing without a route opens the management window's home page.
                show_route_error(
                    v,
                    settings_route ? v.windows.get<SettingsOpener>()->open_settings(*settings_route)
                                   : v.windows.get<ManagementOpener>()->open_management(kHomeRoute),
                    vcx);
            });
    });
}

void open_management_page_later(uikit::Window& window, uikit::Context<ClipboardPreview>& cx,
                                std::string page) {
    cx.app().defer([self = cx.weak_entity(), window = window.handle(),
                    page = std::move(page)](uikit::App& app) {
        update_view_on_window(
            self, window, app,
            [&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>& vcx) {
                show_route_error(v, v.windows.get<ManagementOpener>()->open_management(page), vcx);
            });
    });
}

// The background job of a log reveal, made outside the coroutine that awaits it.
struct RevealLogJob {
    std::shared_ptr<const HistoryWindowOperations> host;
    std::optional<std::string> operator()() const { return host->reveal_latest_log(); }
};

uikit::Task<void> open_log_task(uikit::WeakEntity<ClipboardPreview> view, RevealLogJob job,
                                uikit::AsyncApp cx) {
    auto reveal = cx.app().background().spawn(std::move(job));
    std::optional<std::string> failure = co_await reveal;
    if (!failure)
        co_return;
    (void)view.update(cx.app(), [&](ClipboardPreview& v, uikit::Context<ClipboardPreview>& vcx) {
        v.error_message = std::move(*failure);
        vcx.notify();
    });
}

}  // namespace

std::string design_preview_settings_notice() {
    return std::string(
        process_ui_text("设计预览不连接设置", "Settings are unavailable in design preview"));
}

void apply_pending_route_request(ClipboardPreview& view, uikit::Window& window,
                                 uikit::Context<ClipboardPreview>& cx) {
    if (view.quit.quitting)
        return;  // stays parked
    std::optional<RouteRequest> taken = std::exchange(view.routes.pending_route_request, {});
    if (!taken)
        return;
    RouteRequest request = std::move(*taken);
    if (request.route)
        request.route = apply_route_aliases(*request.route);
    if (view.preview_mode())
        return;
    if (!view.live->operations->request_applies(request.request))
        return;
    if (!request.route) {
        present_surface_request_later(window, cx, std::move(request), std::nullopt);
        return;
    }
    if (auto page = normalize_main_route(*request.route)) {
        // The management window opens beside an open settings window: each is a window of its
        // own, and one never closes the other.
        open_management_page_later(window, cx, std::move(*page));
        return;
    }
    if (parse_settings_route(*request.route)) {
        // The settings window reads its page from the route (aliases applied).
        std::string route = *request.route;
        present_surface_request_later(window, cx, std::move(request), std::move(route));
        return;
    }
    view.error_message = unserved_route_message();
    cx.notify();
}

void open_main_route_or_notice(ClipboardPreview& view, std::string_view route,
                               uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode()) {
        if (view.list) {
            view.list->update(
                cx.app(), [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
                    list.show_view_notice(design_preview_settings_notice(), window, lcx);
                });
        }
        return;
    }
    show_route_error(view, view.live->operations->show_management_window(route), cx);
}

void spawn_open_log_task(ClipboardPreview& view, uikit::Window& /*window*/,
                         uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    cx.spawn([job = RevealLogJob{view.live->operations}](uikit::WeakEntity<ClipboardPreview> self,
                                                         uikit::AsyncApp& app) mutable {
          return open_log_task(std::move(self), std::move(job), app);
      }).detach();
}

}  // namespace qm
