/*
 * Opens the overlay for a menu session and keeps its handle in one slot, so that later shows reuse
 * the window. Showing and making ahead both go through make_super_menu_window; a show then hands
 * the view its theme, applies the host's document and posts the placement, in that order. The
 * module stores the theme that arrives with each batch in the shared SuperMenuOverlayWindow, where
 * the next show picks it up. Everything reaches the view through the slot's update call, whose
 * failure means that the window could not be reached.
 */
#include "ui/super_menu/super_menu_window.h"

#include <utility>

#include "core/menu/service/super_menu_state.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/overlay_window.h"
#include "ui/native/super_menu_presentation.h"
#include "ui/super_menu/super_menu_report.h"
#include "uikit/platform_queries.h"

namespace qm {

namespace {

constexpr std::string_view kSuperMenuTitleZh = "超级菜单";
constexpr std::string_view kSuperMenuTitleEn = "Super menu";

// Posts the placement of the host's rectangle, kept only while the view's session is current.
Expected<void, std::string> post_super_menu_placement(const SuperMenuView& view,
                                                      uikit::Window& window,
                                                      std::shared_ptr<const SuperMenuWindowHost> host) {
    // Without a rectangle nothing is posted and the call still succeeds, so a caller cannot tell
    // this case from a posted placement.
    const std::optional<SuperMenuRect> rect = host->menu_rect();
    if (!rect) {
        return {};
    }
    // Zero stands for a history window that has not registered yet.
    const OverlayPlacement placement =
        super_menu_placement(*rect, host->history_window().value_or(0));
    // Copied from the view after the caller has applied the host's document, so the guard asks
    // about the session of this show and not about a later one the view may hold.
    const std::optional<SuperMenuSessionRef> key = view.core.session;
    uikit::App& app = window.app();
    // The guard has to be in place while the task is posted. It holds the host by shared pointer
    // and the session by value, so it needs neither the view nor this call's locals; a view
    // without a session makes it answer false.
    const NativeTaskGuardRef previous = push_native_task_guard(
        app,
        NativeTaskGuard::make(
            [host, key] { return key && host->session_current(*key); }, nullptr));
    // The placement is captured by value because the task may run after this function has
    // returned.
    auto posted = post_native_window_task(window, [placement](uikit::Window& target) {
        return place_overlay_window(placement, target);
    });
    // Restored before the result is looked at, so a failed post does not leave this session's
    // guard in force for later tasks.
    restore_native_app_context(app, previous);
    if (!posted) {
        return std::unexpected(std::move(posted.error()));
    }
    return {};
}

}  // namespace

uikit::WindowOptions super_menu_window_options(const SuperMenuWindowHost& host) {
    // The title follows the interface language at the moment the options are built. A window that
    // is reused keeps the title it was opened with.
    return overlay_window_options(host.menu_opening().ui_language_is_chinese() ? kSuperMenuTitleZh
                                                                               : kSuperMenuTitleEn);
}

namespace {

// Opens the window, hidden, into an empty slot (or one whose window was closed from outside).
Expected<void, std::string> make_super_menu_window(
    std::optional<uikit::WindowHandle<SuperMenuView>>& slot,
    const std::shared_ptr<const SuperMenuWindowHost>& host, const DesignTokens& tokens, bool dark,
    uikit::App& app, std::shared_ptr<const SuperMenuHostOperations> operations) {
    if (slot && !slot->is_open(app)) {
        slot.reset();  // closed from outside: a new one is opened
    }
    if (!slot) {
        // The builder captures this function's parameters by reference, so it relies on running
        // before open_window returns.
        auto opened = app.open_window<SuperMenuView>(
            super_menu_window_options(*host), [&](uikit::Window&, uikit::App& owner) {
                auto view = owner.make<SuperMenuView>([&](uikit::Context<SuperMenuView>&) {
                    return SuperMenuView(host, tokens, dark);
                });
                // The view is completed in a second step because its weak handle exists only after
                // the entity has been made.
                view.update(owner, [&owner, &operations, weak = view.downgrade()](
                                       SuperMenuView& made, uikit::Context<SuperMenuView>&) {
                    made.app = &owner;
                    made.host_operations = std::move(operations);
                    made.self = weak;
                    made.focus.emplace(owner);
                    // Without a compositing manager the overlay cannot be shown transparent, so
                    // the window is cut to its panels instead. This is decided once, when the
                    // window is made.
                    made.window_cut->cut_to_panels = !uikit::compositing_manager_running();
                });
                return view;
            });
        if (!opened) {
            return std::unexpected(std::move(opened.error()));
        }
        // Filled only after a successful open: a failure leaves the slot empty, and the next call
        // tries again.
        slot = *opened;
    }
    return {};
}

}  // namespace

Expected<void, std::string> open_super_menu_window(
    std::optional<uikit::WindowHandle<SuperMenuView>>& slot,
    const std::shared_ptr<const SuperMenuWindowHost>& host, const DesignTokens& tokens, bool dark,
    uikit::App& app, std::shared_ptr<const SuperMenuHostOperations> operations) {
    // Read before any window work, so a host without a session causes no window to be made and
    // leaves an existing one untouched. The same document is applied to the view further down.
    const Json document = read_super_menu_state(host->menu_opening().menu());
    if (!parse_super_menu_session_state(document)) {
        return {};
    }
    QM_TRY(make_super_menu_window(slot, host, tokens, dark, app, std::move(operations)));
    // The result has two layers: the outer one says whether the window could be updated, the inner
    // one is what the steps inside returned. They are unwrapped one after the other below.
    auto result =
        slot->update(app,
                     [&](SuperMenuView& view, uikit::Window& window,
                         uikit::Context<SuperMenuView>& cx) -> Expected<void, std::string> {
                         // Set on every show, since a reused window still carries the theme of its
                         // last show or of its making.
                         view.tokens = tokens;
                         view.dark_mode = dark;
                         cx.notify();
                         // Only the failure matters here: a window without a native handle must
                         // not be registered with the host.
                         QM_TRY(owned_window_hwnd(window));
                         const WindowHandle handle = host_window_handle(window);
                         view.core.window_handle = handle;
                         host->register_menu_window(handle);
                         apply_super_menu_state(view, document, cx);
                         if (view.focus) {
                             view.focus->focus(window);
                         }
                         // Comes last because it reads the session from the view, which the
                         // document has just been applied to.
                         return post_super_menu_placement(view, window, host);
                     });
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return *result;
}

SuperMenuOverlayWindow::SuperMenuOverlayWindow(
    uikit::App& app, std::shared_ptr<const SuperMenuWindowHost> host, DesignTokens tokens,
    std::shared_ptr<const SuperMenuHostOperations> operations)
    : app_(app),
      host_(std::move(host)),
      tokens_(std::move(tokens)),
      operations_(std::move(operations)) {}

Expected<void, std::string> SuperMenuOverlayWindow::show(bool dark) {
    // The operations are passed as a copy, so the member still has them if the window is closed
    // and must be made again.
    return open_super_menu_window(slot_, host_, tokens_, dark, app_, operations_);
}

Expected<void, std::string> SuperMenuOverlayWindow::make_ahead() {
    if (slot_ && slot_->is_open(app_)) {
        return {};
    }
    // Uses the theme stored so far; the first show replaces it in the view.
    QM_TRY(make_super_menu_window(slot_, host_, tokens_, dark_, app_, operations_));
    // Its handle known to the host from now on, as after a menu it showed and hid.
    auto registered = slot_->update(app_, [&](SuperMenuView& view, uikit::Window& window,
                                              uikit::Context<SuperMenuView>&)
                                              -> Expected<void, std::string> {
        QM_TRY(owned_window_hwnd(window));
        view.core.window_handle = host_window_handle(window);
        host_->register_menu_window(view.core.window_handle);
        return {};
    });
    if (!registered) {
        return std::unexpected(std::move(registered.error()));
    }
    return *registered;
}

void SuperMenuOverlayWindow::hide() {
    // The slot keeps its handle after hiding, which is what lets the next show reuse the window. A
    // failed update is ignored, as a window that is gone needs no hiding.
    if (slot_) {
        (void)slot_->update(app_, [&](SuperMenuView& view, uikit::Window& window, auto&) {
            host_->close_presentation(view, window);
        });
    }
}

void SuperMenuOverlayWindow::follow() {
    if (!slot_) {
        return;
    }
    (void)slot_->update(app_, [&](SuperMenuView& view, uikit::Window& window, auto&) {
        // The host's state is followed first and the keys are drained in a second update, so a
        // queued key meets the menu as the host now has it.
        host_->follow_presentation(view, window);
    });
    (void)slot_->update(
        app_, [](SuperMenuView& view, uikit::Window&, auto&) { drain_queued_menu_keys(view); });
}

Json SuperMenuOverlayWindow::report() {
    // A window that is missing, closed or fails to update gives the same shape, a null session and
    // no columns, so readers of the report need no special case.
    if (!slot_ || !slot_->is_open(app_)) {
        return Json{{"session", nullptr}, {"columns", Json::array()}};
    }
    auto drawn = slot_->update(app_, [](SuperMenuView& view, uikit::Window& window, auto&) {
        return super_menu_report(view, window);
    });
    return drawn ? std::move(*drawn) : Json{{"session", nullptr}, {"columns", Json::array()}};
}

void register_super_menu_window_requests(WindowRequestRegistry& registry,
                                         std::shared_ptr<SuperMenuOverlayWindow> window) {
    // Both handlers hold the overlay by shared pointer, so it lives as long as the registry keeps
    // them.
    registry.add(SurfaceRequestKind::ShowSuperMenu, "super-menu",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain& drain) {
                     // The appearance is read when the request is served, not when the handler is
                     // registered.
                     auto shown = window->show(window->history_dark());
                     if (!shown) {
                         drain.notice(shown.error());
                     }
                 });
    registry.add(SurfaceRequestKind::HideSuperMenu, "super-menu",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain&) { window->hide(); });
}

namespace {

class SuperMenuWindowModule final : public WindowModule {
public:
    explicit SuperMenuWindowModule(std::shared_ptr<SuperMenuOverlayWindow> window)
        : window_(std::move(window)) {}

    std::string_view name() const override { return "super-menu"; }
    void register_requests(WindowRequestRegistry& registry) override {
        register_super_menu_window_requests(registry, window_);
    }
    void history_opened(bool dark) override { window_->set_history_dark(dark); }
    void follow_host_batch(uikit::App& app, const HostBatchFollow& batch) override {
        // The theme is stored before the window follows the host. A batch with null tokens leaves
        // the earlier ones in use.
        window_->set_history_dark(batch.dark);
        if (batch.tokens != nullptr) {
            window_->set_tokens(*batch.tokens);
        }
        window_->follow();
        // The window is made once the program is up, after its first batch, so that the
        // first menu the user asks for finds it made, as every later one does.
        if (!made_ahead_) {
            // Set before the work is deferred, so a second batch arriving in between does not
            // queue it again. A failure is not retried from here.
            made_ahead_ = true;
            // A window that cannot be made now is made by the show, which tells the user why
            // when it fails there too.
            app.defer([window = window_](uikit::App&) { (void)window->make_ahead(); });
        }
    }
    void report(Json& document, uikit::App&) override { document["superMenu"] = window_->report(); }

private:
    std::shared_ptr<SuperMenuOverlayWindow> window_;
    bool made_ahead_ = false;
};

}  // namespace

std::shared_ptr<WindowModule> super_menu_window_module(
    std::shared_ptr<SuperMenuOverlayWindow> window) {
    return std::make_shared<SuperMenuWindowModule>(std::move(window));
}

}  // namespace qm
