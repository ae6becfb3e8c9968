/*
 * Layers the favorites view over another set of window pages and turns the window's calls into
 * updates of that view. A favorites route goes to `inner` while no host is attached, and rendering
 * does so while no view exists. The first route with a host makes the view and registers two quit
 * writers: one for the view's state and one for accepted drops. Events travel the other way: the
 * view reports one, `page_request` translates it, and the host's request callback receives it.
 */
#include "ui/app/favorites_page.h"

#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "ui/favorites/favorites_drag_workers.h"
#include "ui/favorites/favorites_page_report.h"
#include "ui/favorites/favorites_view.h"
#include "ui/favorites/favorites_view_state_file.h"
#include "ui/history/drop_write_gate.h"
#include "ui/history/quit_gate.h"
#include "uikit/div.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Window;

// The quit waits for one last save of what the page shows then.
QuitWriter favorites_state_quit_writer(uikit::WeakEntity<NativeFavoritesView> weak) {
    // The writer holds the view weakly, so a registered writer does not keep the view alive.
    QuitWriter writer;
    writer.name = "favorites view state";
    writer.flush = [weak = std::move(weak)](App& app) -> LeaveReplyReceiver {
        // Filled in by the update below. It stays null when the view is gone or hands out no
        // store, and the flush then answers with success at once.
        std::shared_ptr<FavoritesViewStateStore> store;
        (void)weak.update(app,
                          [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>&) {
                              store = favorites_view_state_for_exit(view);
                          });
        if (!store)
            return answered_leave_reply(app, LeaveOutcome{});
        LeaveReply reply = make_leave_reply(app);
        // The task shares the store and the sender, so the save needs neither the view nor this
        // call's locals. The receiver returned below gets its answer when the task finishes.
        auto sender = std::make_shared<LeaveReplySender>(std::move(reply.sender));
        (void)app.background().spawn([store, sender]() {
            // Only the error state counts as a failed save. The bool of a successful result is not
            // looked at, so `false` is answered as success too.
            Expected<bool, std::string> saved = save_favorites_view_state(*store);
            if (!saved) {
                spdlog::warn("could not save favorites view state on exit: {}", saved.error());
                sender->send(std::unexpected(saved.error()));
            } else {
                sender->send(LeaveOutcome{});
            }
        });
        return std::move(reply.receiver);
    };
    return writer;
}

// Only Edit and OpenPanel pass the favorite's id on: Edit for "a1" becomes {Edit, "a1"}, while
// OpenSettings and Tab carry an empty id.
FavoritesPageRequest page_request(const FavoritesViewEvent& event) {
    using Kind = FavoritesViewEvent::Kind;
    using RequestKind = FavoritesPageRequest::Kind;
    switch (event.kind) {
        case Kind::Edit:
            return {RequestKind::Edit, event.favorite_id};
        case Kind::OpenPanel:
            return {RequestKind::OpenPanel, event.favorite_id};
        case Kind::OpenSettings:
            return {RequestKind::OpenSettings, {}};
        case Kind::Tab:
            // Leaves the switch for the return below, which would also turn a kind without a case
            // into Tab.
            break;
    }
    return {RequestKind::Tab, {}};
}

// An empty `view_` is a normal state here: each override that uses the view tests for it first.
class FavoritesPages final : public ForwardingWindowPages {
public:
    explicit FavoritesPages(std::shared_ptr<HistoryWindowPages> inner)
        : ForwardingWindowPages(std::move(inner)) {}

    // Only stores the host. A view that already exists keeps the options it was made with.
    void attach_favorites(FavoritesPageHost host) override { host_ = std::move(host); }

    Expected<void, std::string> show_favorites(std::string_view route, Window& window,
                                               App& app) override {
        if (!host_)
            return inner().show_favorites(route, window, app);
        if (!view_) {
            FavoritesViewOptions options;
            options.host = host_->host;
            options.tokens = host_->tokens;
            options.dark = host_->dark;
            options.interactions = host_->interactions;
            options.window_states = host_->window_states;
            // Copies the callback out of the host, so the view's events do not depend on this
            // object or on a later host.
            options.on_event = [on_request = host_->on_request](const FavoritesViewEvent& event,
                                                                Window& w, App& a) {
                if (on_request)
                    on_request(page_request(event), w, a);
            };
            view_ = make_favorites_view(std::move(options), window, app);
            // The state writer needs a handle to the view, so registration comes after its
            // creation. The `!view_` test around this block keeps later routes from registering
            // again.
            quit_writer_ = register_quit_writer(app, QuitWriterKind::FavoritesViewState,
                                                favorites_state_quit_writer(view_->downgrade()));
            // The page's drops are accepted writes: a quit waits for them.
            drop_writes_writer_ = register_quit_writer(app, QuitWriterKind::DropWrites,
                                                       accepted_drop_writes_quit_writer());
        }
        // The first route passes through here as well, right after the view is made.
        view_->update(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            open_favorites_request(view, route, window, cx);
        });
        return {};
    }
    uikit::AnyElement render_favorites(const EffectiveTheme& theme, Window& window,
                                       App& app) override {
        if (!view_)
            return inner().render_favorites(theme, window, app);
        return uikit::AnyView(*view_);
    }
    std::optional<uikit::AnyElement> favorites_search_field(App& app) override {
        if (!view_)
            return std::nullopt;
        const NativeFavoritesView& view = view_->read(app);
        // The view may exist without a search input, and the answer is then the same as without a
        // view.
        if (!view.search_input)
            return std::nullopt;
        return uikit::AnyElement(uikit::AnyView(*view.search_input));
    }
    void sync_favorites(const FavoritesPageTick& tick, Window& window, App& app) override {
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            // A tick without interactions leaves the view's present ones in place instead of
            // clearing them.
            if (tick.interactions)
                view.interactions = tick.interactions;
            sync_favorites_page(
                view, FavoritesPageSync{tick.interactive, tick.shown, tick.collapsed}, window, cx);
        });
    }
    void leave_favorites(Window& window, App& app) override {
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            // A page that is already inactive is not deactivated a second time.
            if (view.page_active)
                deactivate_favorites_page(view, window, cx);
        });
    }
    void favorites_settings_changed(const Json& clip_config, Window&, App& app) override {
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            apply_favorites_display_settings(view, clip_config, cx);
        });
    }
    void favorites_changed(Window& window, App& app) override {
        // While a write or a drag is under way the reload waits for it: a reload under a new
        // rows generation would make the write's result stale and lose its undo.
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            reload_unless_dragging(view, window, cx);
        });
    }
    void favorites_theme_changed(const DesignTokens& tokens, bool dark, Window&,
                                 App& app) override {
        // The stored host is updated as well, so that a view made after the change starts with the
        // new theme.
        if (host_) {
            host_->tokens = tokens;
            host_->dark = dark;
        }
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            apply_favorites_theme(view, tokens, dark, cx);
        });
    }
    std::optional<FavoritesPageReport> favorites_report(App& app) override {
        if (!view_)
            return std::nullopt;
        const NativeFavoritesView& view = view_->read(app);
        return FavoritesPageReport{favorites_page_state(view), favorites_menu_window(view, app)};
    }
    bool handle_favorites_request(const SurfaceRequestEnvelope& request, Window& window,
                                  App& app) override {
        // Stays false without a view, so a request that comes before the view is made is reported
        // as not handled.
        bool handled = false;
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            handled = handle_favorites_surface_request(view, request, window, cx);
        });
        return handled;
    }

private:
    // Runs `fn` before returning or not at all, so callers can capture their locals by reference
    // and read the result afterwards.
    template <class F>
    void with_view(App& app, F&& fn) {
        if (view_)
            view_->update(app, fn);
    }

    std::optional<FavoritesPageHost> host_;
    std::optional<uikit::Entity<NativeFavoritesView>> view_;
    // Declared after `view_`, so both registrations are destroyed before the handle to the view.
    QuitWriterRegistration quit_writer_;
    QuitWriterRegistration drop_writes_writer_;
};

}  // namespace

std::shared_ptr<HistoryWindowPages> favorites_history_pages(
    std::shared_ptr<HistoryWindowPages> inner) {
    return std::make_shared<FavoritesPages>(std::move(inner));
}

}  // namespace qm
