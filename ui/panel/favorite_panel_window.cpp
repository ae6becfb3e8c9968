/*
 * Drives one reusable panel window, whose handle is `slot_`, and connects it to the request table
 * and the window module interface. Requests, host batches and reports all reach the panel's state
 * through `slot_->update`, and without a window most of them do nothing. Only a show request
 * creates the window. The history window's theme and background are stored here first, so they can
 * arrive before the window exists. A show then steps the panel briefly by itself, and later steps
 * come from `follow_host_batch`.
 */
#include "ui/panel/favorite_panel_window.h"

#include <utility>

#include "core/favorites/panel/service/panel_input_session.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/frame_press.h"
#include "ui/native/native_tasks.h"
#include "ui/native/window_moves.h"
#include "ui/panel/panel_frame.h"
#include "ui/panel/panel_keys.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_report.h"
#include "ui/panel/panel_settings_page.h"
#include "ui/panel/panel_show.h"

namespace qm {

using uikit::Context;
using uikit::Window;

FavoritePanelWindow::FavoritePanelWindow(uikit::App& app, FavoritePanelOptions options)
    : app_(app), options_(std::move(options)) {}

// The view is made first and initialised in a separate update, because the handlers below need the
// context of an entity that already exists. The caller stores the returned handle.
Expected<uikit::WindowHandle<PanelWindow>, std::string> FavoritePanelWindow::open() {
    return app_.open_window<PanelWindow>(
        panel_window_options(), [this](Window& window, uikit::App& app) {
            auto view = app.make<PanelWindow>([this](Context<PanelWindow>&) {
                PanelWindow panel(options_.host);
                panel.window_states = options_.window_states;
                panel.interaction_service = options_.interactions;
                panel.settings.machinery = options_.settings_forms;
                panel.window_tokens = options_.tokens;
                panel.tokens = options_.tokens;
                panel.dark = dark_;
                return panel;
            });
            set_window_frame_style(window, WindowFrameStyle{.sizing_frame = true});
            install_frame_press_handling(window);
            view.update(app, [&](PanelWindow& panel, Context<PanelWindow>& cx) {
                init_panel_window(panel, window, cx);
                // The handler holds the panel weakly, so the window's callback does not keep it
                // alive.
                panel.subscriptions.push_back(window.on_window_should_close(
                    [weak = cx.weak_entity()](Window& w, uikit::App& a) {
                        // Stays true when the panel is already gone, so that a window without its
                        // panel can still close.
                        bool close = true;
                        (void)weak.update(a, [&](PanelWindow& p, Context<PanelWindow>& pcx) {
                            close = handle_panel_close_request(p, w, pcx);
                        });
                        return close;
                    }));
                panel.subscriptions.push_back(
                    cx.on_release([](PanelWindow& p, uikit::App&) { release_panel_window(p); }));
            });
            return view;
        });
}

Expected<void, std::string> FavoritePanelWindow::show(const SurfaceRequestEnvelope& request) {
    // The request was queued, and the host may have hidden the panel since. That counts as
    // success, and no window is opened.
    if (!read_panel_host_state(options_.host->panel_state_json()).visible)
        return {};
    // A handle can outlive its window. Dropping it here makes the next step open a new one.
    if (slot_ && !slot_->any().is_open(app_))
        slot_.reset();
    if (!slot_) {
        auto opened = open();
        if (!opened)
            return std::unexpected(std::move(opened.error()));
        // Set only after a successful open, so a failure leaves the slot empty and the next show
        // tries again.
        slot_ = *opened;
    }
    // Must stay in scope until the update below has finished, so that the native tasks posted
    // there run under this request's guard.
    NativeTaskGuardScope context(app_, options_.host->push_surface_request_context(app_, request));
    auto shown =
        slot_->update(app_, [&](PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
            // The background may have changed while there was no window to tell, so each show
            // hands over the stored one.
            panel.background_image = background_;
            panel.background_settings = background_settings_;
            auto presented = present_panel_window(panel, options_.tokens, dark_, window, cx);
            sync_panel_native_interactions(panel, window, cx);
            return presented;
        });
    // Two results are nested: the outer one fails when the window could not be updated, the inner
    // one when the presentation itself failed.
    if (!shown)
        return std::unexpected(std::move(shown.error()));
    if (*shown) {
        // The lambda only returns the member coroutine's task and is no coroutine itself, so the
        // coroutine does not depend on the lambda's captures. A new show replaces the previous
        // task and starts the step count again.
        ready_task_ = app_.spawn(
            [this](uikit::AsyncApp& cx) -> uikit::Task<void> { return follow_until_ready(cx); });
    }
    return *shown;
}

// Waits before each step, so 25 steps of 2 ms span at least 50 ms. It gives up after that, ready
// or not, and leaves the rest to the regular steps.
uikit::Task<void> FavoritePanelWindow::follow_until_ready(uikit::AsyncApp cx) {
    for (int step = 0; step < kReadySteps; ++step) {
        co_await cx.app().foreground().timer(kReadyStepPeriod);
        // Checked again after each wait, since other UI work ran in between.
        if (!slot_)
            co_return;
        follow();
        // Read after the step, which may have just made the panel ready. A presentation that has
        // ended, or a window that can't be updated, also stops the loop.
        const auto ready =
            slot_->update(app_, [](PanelWindow& panel, Window&, Context<PanelWindow>&) {
                return !panel.presentation.presenting || panel.presentation.ready;
            });
        if (!ready || *ready)
            co_return;
    }
}

void FavoritePanelWindow::set_history_background(std::shared_ptr<const LoadedBackground> picture,
                                                 const WindowBackgroundSettings& settings) {
    // Pictures are compared by pointer, not by content: a reloaded copy of the same image counts
    // as a change.
    if (picture == background_ && settings == background_settings_)
        return;
    background_ = std::move(picture);
    background_settings_ = settings;
    if (!slot_)
        return;
    (void)slot_->update(app_, [&](PanelWindow& panel, Window&, Context<PanelWindow>& cx) {
        // Passes the panel's own theme, not `dark_`: a new theme reaches the panel through `show`
        // and `follow`, and this call changes only the background.
        set_panel_appearance(panel, background_, background_settings_, options_.tokens, panel.dark,
                             cx.app());
        cx.notify();
    });
}

// The slot is kept, so the next show presents the same window again.
void FavoritePanelWindow::hide() {
    if (!slot_)
        return;
    (void)slot_->update(app_, [](PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
        reset_panel_presentation(panel, window, cx);
        (void)post_native_window_task(window, &hide_window_task);
    });
}

void FavoritePanelWindow::apply(const SurfaceRequestEnvelope& envelope) {
    if (!slot_)
        return;
    (void)slot_->update(app_, [&](PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
        apply_panel_surface_request(panel, envelope, window, cx);
    });
}

void FavoritePanelWindow::follow() {
    if (!slot_)
        return;
    // The host state and the drag flag are read before the update, so the whole frame step works
    // on one snapshot.
    const Json state = options_.host->panel_state_json();
    const bool framework_drag = app_.has_active_drag();
    (void)slot_->update(app_, [&](PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
        sync_panel_frame(panel, framework_drag, state, dark_, window, cx);
    });
}

void FavoritePanelWindow::favorites_changed() {
    if (!slot_)
        return;
    (void)slot_->update(app_, [](PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
        refresh_panel(panel, window, cx);
    });
}

Json FavoritePanelWindow::report() {
    if (!slot_)
        return nullptr;
    auto report =
        slot_->update(app_, [&](PanelWindow& panel, Window& window, Context<PanelWindow>&) {
            return panel_state_report(panel, window, app_);
        });
    return report ? std::move(*report) : Json(nullptr);
}

uikit::UiReplyReceiver<std::optional<std::string>> FavoritePanelWindow::settle_settings_for_exit() {
    std::optional<uikit::UiReplyReceiver<std::optional<std::string>>> answer;
    if (slot_) {
        (void)slot_->update(app_,
                            [&](PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
                                answer = settle_panel_settings_for_exit(panel, window, cx);
                            });
    }
    // Still empty when there is no window or the update failed. The quit then gets an immediate
    // answer of "nothing" instead of waiting.
    if (answer)
        return std::move(*answer);
    return answered_window_close(app_, std::nullopt);
}

// Does not touch the window itself: the host queues a show request, which comes back through
// `show`. A folder "f1" is sent as both `favorId` and `folderId`, and an empty id sends an empty
// object.
Expected<void, std::string> FavoritePanelWindow::open_on_folder(std::string_view folder_id) {
    Json params = Json::object();
    if (!folder_id.empty()) {
        params["favorId"] = std::string(folder_id);
        params["folderId"] = std::string(folder_id);
    }
    const FavoritePanelHost& host = *options_.host;
    if (auto shown = host.show_favor_panel(params); !shown) {
        host.show_warning_toast("页面不存在");
        return std::unexpected(std::move(shown.error()));
    }
    return {};
}

bool FavoritePanelWindow::shown() const {
    // Both checks are needed: the slot stays filled after a hide, and the host can already be
    // visible before the window is made.
    return read_panel_host_state(options_.host->panel_state_json()).visible && slot_.has_value();
}

// Every handler captures the shared pointer, so the registry keeps the window object alive as long
// as it holds them.
void register_favorite_panel_requests(WindowRequestRegistry& registry,
                                      std::shared_ptr<FavoritePanelWindow> window) {
    using K = SurfaceRequestKind;
    registry.add(K::ShowPanel, "favorite-panel",
                 [window](const SurfaceRequestEnvelope& envelope, WindowRequestDrain& drain) {
                     if (auto shown = window->show(envelope); !shown)
                         drain.notice(shown.error());
                 });
    registry.add(K::HidePanel, "favorite-panel",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain&) { window->hide(); });
    // These kinds share one handler that passes the envelope on whole.
    for (const K kind : {K::PanelNavigateBack, K::PanelRefresh, K::PanelOpenSettings,
                         K::PanelRoutedKey, K::BeginWindowDrag, K::SurfaceRoutingActivated}) {
        registry.add(kind, "favorite-panel",
                     [window](const SurfaceRequestEnvelope& envelope, WindowRequestDrain&) {
                         window->apply(envelope);
                     });
    }
    registry.follow(K::RouteOwnerReleased,
                    [window](const SurfaceRequestEnvelope& envelope, WindowRequestDrain&) {
                        window->apply(envelope);
                    });
}

namespace {

// Lets other windows open the panel or ask about it through the opener interface, without knowing
// its window class.
class FavoritePanelOpenerOf final : public FavoritePanelOpener {
public:
    explicit FavoritePanelOpenerOf(std::shared_ptr<FavoritePanelWindow> window)
        : window_(std::move(window)) {}

    Expected<void, std::string> open_favorite_panel(std::string_view folder_id) override {
        return window_->open_on_folder(folder_id);
    }
    bool favorite_panel_open() const override { return window_->shown(); }

private:
    std::shared_ptr<FavoritePanelWindow> window_;
};

// Shares one window object with the request handlers and the opener, so all of them act on the
// same slot.
class FavoritePanelWindowModule final : public WindowModule {
public:
    explicit FavoritePanelWindowModule(std::shared_ptr<FavoritePanelWindow> window)
        : window_(std::move(window)) {}

    std::string_view name() const override { return "favorite-panel"; }
    void register_requests(WindowRequestRegistry& registry) override {
        register_favorite_panel_requests(registry, window_);
    }
    void provide_openers(WindowOpeners& openers) override {
        openers.provide<FavoritePanelOpener>(std::make_shared<FavoritePanelOpenerOf>(window_));
    }
    void history_opened(bool dark) override { window_->set_history_dark(dark); }
    // The order matters: the theme and background are stored first and the frame step runs last,
    // so that step already uses the batch's look and follows any reload.
    void follow_host_batch(uikit::App&, const HostBatchFollow& batch) override {
        window_->set_history_dark(batch.dark);
        window_->set_history_background(batch.background, batch.background_settings);
        if (batch.favorites_changed)
            window_->favorites_changed();
        window_->follow();
    }
    // The "panel" member is written even without a window, with null as its value.
    void report(Json& document, uikit::App&) override { document["panel"] = window_->report(); }

private:
    std::shared_ptr<FavoritePanelWindow> window_;
};

}  // namespace

std::shared_ptr<WindowModule> favorite_panel_window_module(
    std::shared_ptr<FavoritePanelWindow> window) {
    return std::make_shared<FavoritePanelWindowModule>(std::move(window));
}

}  // namespace qm
