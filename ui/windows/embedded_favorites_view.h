#pragma once
// The favorites view the history window embeds (its "/favorites" routes): what the window asks
// of it while it shows a favorites route, and what the view asks of the window. The view is
// built by the composition (ui/favorites draws it); a window built without one gets
// unavailable_embedded_favorites_view(), which refuses every favorites route with a clear error
// the window shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/drop/native_interaction_types.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

class NativeInteractions;
class WindowStateStore;
struct EffectiveTheme;
struct SurfaceRequestEnvelope;

// What a live history window hands its favorites page: the window's look, its window-state
// store and native interactions, and where the page's requests to the window go.
struct FavoritesPageRequest {
    enum class Kind : std::uint8_t {
        Edit,          // open the editor on `favorite_id`
        OpenPanel,     // open the favorite panel on `favorite_id` (empty: without a folder)
        OpenSettings,  // navigate to "/main/settings"
        Tab,           // navigate back to "/clipboard"
    };
    Kind kind = Kind::Tab;
    std::string favorite_id;
};
struct FavoritesPageHost {
    DesignTokens tokens;
    bool dark = false;
    std::shared_ptr<WindowStateStore> window_states;
    std::shared_ptr<NativeInteractions> interactions;
    std::function<void(const FavoritesPageRequest&, uikit::Window&, uikit::App&)> on_request;
};
// What the window tells the favorites page on each tick: whether the window itself lets the
// page take input (no overlay, menu or modal of its own), whether the host shows the window and
// whether it is folded at an edge; and the window's native interactions as they are now (they
// are attached again when the window gets a new X window).
struct FavoritesPageTick {
    std::shared_ptr<NativeInteractions> interactions;
    bool interactive = true;
    bool shown = false;
    bool collapsed = false;
};

// The favorites view in the window's state report: its state, and the popup window of its open
// menu (none while no menu shows).
struct FavoritesPageReport {
    Json state;
    std::optional<uikit::AnyWindowHandle> menu_window;
};

class EmbeddedFavoritesView {
public:
    virtual ~EmbeddedFavoritesView() = default;

    // Hands a live window's host and desktop services to the favorites page before its first
    // route (the design preview hands none, and pages that need them refuse its routes).
    virtual void attach_favorites(FavoritesPageHost host);
    // Shows the favorites view at `route` ("/favorites" or a deeper favorites route): made on
    // the first route, then handed every route with its query.
    virtual Expected<void, std::string> show_favorites(std::string_view route,
                                                       uikit::Window& window, uikit::App& app) = 0;
    // The favorites view's element for the window's body, while it is shown.
    virtual uikit::AnyElement render_favorites(const EffectiveTheme& theme, uikit::Window& window,
                                               uikit::App& app) = 0;
    // The favorites view's search field for the window's title bar; none without a view.
    virtual std::optional<uikit::AnyElement> favorites_search_field(uikit::App& app);
    // On each tick of the window while the favorites view is shown.
    virtual void sync_favorites(const FavoritesPageTick& tick, uikit::Window& window,
                                uikit::App& app);
    // The window leaves the favorites view: its drag, hover and content transients end and its
    // modal flag falls.
    virtual void leave_favorites(uikit::Window& window, uikit::App& app) = 0;
    // The clip configuration changed (the list's look, the execute mode, hover previews).
    virtual void favorites_settings_changed(const Json& clip_config, uikit::Window& window,
                                            uikit::App& app);
    // Favorites changed elsewhere (another window, an API client): the page loads again.
    virtual void favorites_changed(uikit::Window& window, uikit::App& app);
    // The window's theme or design tokens changed.
    virtual void favorites_theme_changed(const DesignTokens& tokens, bool dark,
                                         uikit::Window& window, uikit::App& app);
    // The favorites view's state for the window's state report (its "favorites" member), and
    // the window of its open menu; none without a view.
    virtual std::optional<FavoritesPageReport> favorites_report(uikit::App& app);
    // A result of the window's native interactions (drag and drop with other programs) while
    // the favorites view is shown: the page applies it (favorites_native_events.h).
    virtual void apply_favorites_native_event(NativeInteractionEvent event, uikit::Window& window,
                                              uikit::App& app);
    // A routed host request while the favorites view is shown; true when the page took it.
    virtual bool handle_favorites_request(const SurfaceRequestEnvelope& request,
                                          uikit::Window& window, uikit::App& app);
};

// The refusal of a favorites route while there is no view to show it:
// "收藏视图在设计预览中不可用。" / "The favorites view is not available in the design preview." in
// the UI language, for the window's error line, and logged once as a warning, so that the page
// switch is never a silent dead end.
std::string favorites_view_unavailable_text();

// The view of a window that has none: every route is refused with
// favorites_view_unavailable_text(), and nothing is shown, reported or taken.
std::shared_ptr<EmbeddedFavoritesView> unavailable_embedded_favorites_view();

}  // namespace qm
