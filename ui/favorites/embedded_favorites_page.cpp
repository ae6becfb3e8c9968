/*
 * Adapts the window's calls to one favorites view that is created lazily and then reused. The
 * window first hands over its look and services, which are stored; the first route that is shown
 * builds the view from them and registers the quit writers. From then on routes, ticks, settings,
 * theme changes and native events are forwarded as updates of that view. Before the view exists
 * most of these calls do nothing, while a theme change is still remembered for the view to come.
 */
#include "ui/favorites/embedded_favorites_page.h"

#include <optional>
#include <string>
#include <utility>

#include "ui/favorites/favorites_drag_workers.h"
#include "ui/favorites/favorites_native_events.h"
#include "ui/favorites/favorites_page_report.h"
#include "uikit/div.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Window;

// Edit and OpenPanel carry the favorite's id; the other two leave it empty. Tab leaves the switch
// by its break and is answered by the return below it, which also gives the function a result for
// a value outside the enumerators.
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
            break;
    }
    return {RequestKind::Tab, {}};
}

class EmbeddedFavoritesPage final : public EmbeddedFavoritesView {
public:
    EmbeddedFavoritesPage(FavoritesPageQuitWriters quit_writers,
                          std::shared_ptr<const FavoritesHost> favorites_host)
        : quit_writers_(std::move(quit_writers)), favorites_host_(std::move(favorites_host)) {}

    // Just stores the services. The view copies them when it is built, so this has to come before
    // the first route; a later call replaces what is stored here and does not touch a view already
    // made.
    void attach_favorites(FavoritesPageHost host) override { host_ = std::move(host); }

    Expected<void, std::string> show_favorites(std::string_view route, Window& window,
                                               App& app) override {
        // Checked before anything is built: the options below dereference `host_`, and a refused
        // route leaves no half-made view behind, so a later route can still succeed.
        if (!host_ || !favorites_host_)
            return std::unexpected(favorites_view_unavailable_text());
        if (!view_) {
            FavoritesViewOptions options;
            options.host = favorites_host_;
            options.tokens = host_->tokens;
            options.dark = host_->dark;
            options.interactions = host_->interactions;
            options.window_states = host_->window_states;
            // Captures a copy of the request callback and not the page itself, so the view's
            // events do not depend on the page object being alive. With an empty callback the
            // events are dropped.
            options.on_event = [on_request = host_->on_request](const FavoritesViewEvent& event,
                                                                Window& w, App& a) {
                if (on_request)
                    on_request(page_request(event), w, a);
            };
            view_ = make_favorites_view(std::move(options), window, app);
            // Sits inside the creation block, so it registers once per page. The writers get a
            // weak handle, which does not by itself keep the view alive.
            if (quit_writers_)
                quit_writers_held_ = quit_writers_(view_->downgrade(), app);
        }
        // Runs for the first route and for later ones alike, so a fresh view and a reused one open
        // their route in the same way.
        view_->update(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            open_favorites_request(view, route, window, cx);
        });
        return {};
    }
    uikit::AnyElement render_favorites(const EffectiveTheme&, Window&, App&) override {
        if (!view_)
            return uikit::div().id("favorites-unavailable");  // never shown: show refuses
        return uikit::AnyView(*view_);
    }
    std::optional<uikit::AnyElement> favorites_search_field(App& app) override {
        if (!view_)
            return std::nullopt;
        const NativeFavoritesView& view = view_->read(app);
        if (!view.search_input)
            return std::nullopt;
        return uikit::AnyElement(uikit::AnyView(*view.search_input));
    }
    void sync_favorites(const FavoritesPageTick& tick, Window& window, App& app) override {
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            // A tick without interactions keeps the ones the view already has.
            if (tick.interactions)
                view.interactions = tick.interactions;
            sync_favorites_page(
                view, FavoritesPageSync{tick.interactive, tick.shown, tick.collapsed}, window, cx);
        });
    }
    void leave_favorites(Window& window, App& app) override {
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            // Leaving a page that is not active does nothing, so the window may call this without
            // tracking the state.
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
        // Updates the stored look as well as the view: when the theme changes before the first
        // favorites route, the view built later starts in the new colours.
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
    void apply_favorites_native_event(NativeInteractionEvent event, Window& window,
                                      App& app) override {
        // The `qm::` is needed: inside the class the plain name finds this member, which hides the
        // free function of the same name.
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            qm::apply_favorites_native_event(view, std::move(event), window, cx);
        });
    }
    bool handle_favorites_request(const SurfaceRequestEnvelope& request, Window& window,
                                  App& app) override {
        // Stays false when there is no view yet, so the request is reported as not handled.
        bool handled = false;
        with_view(app, [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx) {
            handled = handle_favorites_surface_request(view, request, window, cx);
        });
        return handled;
    }

private:
    // Runs `fn` on the view, or skips it while no view exists. The callables capture locals by
    // reference, and handle_favorites_request reads its result right after the call, so `fn` has
    // to finish before this returns.
    template <class F>
    void with_view(App& app, F&& fn) {
        if (view_)
            view_->update(app, fn);
    }

    FavoritesPageQuitWriters quit_writers_;
    // What the view asks of the host: the composition's, for the process's host.
    std::shared_ptr<const FavoritesHost> favorites_host_;
    // The window's look, its state store, interactions and requests, once it handed them.
    std::optional<FavoritesPageHost> host_;
    // Empty until the first route is accepted; this class never clears it again.
    std::optional<uikit::Entity<NativeFavoritesView>> view_;
    // Opaque to the page, which just holds it. Members are destroyed in reverse order, so this
    // hold is released before the view handle above.
    std::shared_ptr<void> quit_writers_held_;
};

}  // namespace

// Either argument may be empty: without a host the page refuses its routes, and without quit
// writers the view is made but nothing is registered for the quit.
std::shared_ptr<EmbeddedFavoritesView> make_embedded_favorites_page(
    FavoritesPageQuitWriters quit_writers, std::shared_ptr<const FavoritesHost> host) {
    return std::make_shared<EmbeddedFavoritesPage>(std::move(quit_writers), std::move(host));
}

}  // namespace qm
