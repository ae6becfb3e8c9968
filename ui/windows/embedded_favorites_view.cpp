/*
 * Gives the optional hooks of an embedded favorites view defaults that do nothing, and provides
 * the view used when a window has no real one. A real view must supply showing, rendering and
 * leaving itself, and overrides the other hooks as it needs them. The fallback view refuses at the
 * showing step, with a text that is also logged.
 */
#include "ui/windows/embedded_favorites_view.h"

#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "uikit/div.h"

namespace qm {
namespace {

// Overrides just the three pure virtual methods; the inherited defaults make it offer no search
// field, report nothing and take no request. It has no state of its own.
class UnavailableFavoritesView final : public EmbeddedFavoritesView {
public:
    Expected<void, std::string> show_favorites(std::string_view, uikit::Window&,
                                               uikit::App&) override {
        // Building this text writes the warning too, so each refused route leaves a log line.
        return std::unexpected(favorites_view_unavailable_text());
    }
    uikit::AnyElement render_favorites(const EffectiveTheme&, uikit::Window&,
                                       uikit::App&) override {
        return uikit::div().id("favorites-unavailable");  // never shown: show_favorites refuses
    }
    void leave_favorites(uikit::Window&, uikit::App&) override {}
};

}  // namespace

// The host is dropped on return, along with its shared pointers; a view that needs them later must
// override this and keep them.
void EmbeddedFavoritesView::attach_favorites(FavoritesPageHost) {}
std::optional<uikit::AnyElement> EmbeddedFavoritesView::favorites_search_field(uikit::App&) {
    return std::nullopt;
}
void EmbeddedFavoritesView::sync_favorites(const FavoritesPageTick&, uikit::Window&, uikit::App&) {}
void EmbeddedFavoritesView::favorites_settings_changed(const Json&, uikit::Window&, uikit::App&) {}
void EmbeddedFavoritesView::favorites_changed(uikit::Window&, uikit::App&) {}
void EmbeddedFavoritesView::favorites_theme_changed(const DesignTokens&, bool, uikit::Window&,
                                                    uikit::App&) {}
std::optional<FavoritesPageReport> EmbeddedFavoritesView::favorites_report(uikit::App&) {
    return std::nullopt;
}
void EmbeddedFavoritesView::apply_favorites_native_event(NativeInteractionEvent, uikit::Window&,
                                                         uikit::App&) {}
bool EmbeddedFavoritesView::handle_favorites_request(const SurfaceRequestEnvelope&, uikit::Window&,
                                                     uikit::App&) {
    return false;
}

std::string favorites_view_unavailable_text() {
    // The process's log is spdlog's default logger; the history window's refusals carry its name.
    spdlog::warn("History window: {}",
                 "The favorites view is not available in the design preview.");
    return std::string(
        process_ui_text("收藏视图在设计预览中不可用。",
                        "The favorites view is not available in the design preview."));
}

std::shared_ptr<EmbeddedFavoritesView> unavailable_embedded_favorites_view() {
    return std::make_shared<UnavailableFavoritesView>();
}

}  // namespace qm
