#pragma once
// The favorites page the live history window embeds: the favorites view behind the window's
// EmbeddedFavoritesView. The view is made on the first favorites route (once the window has
// handed over its look and services), kept for the page's life and handed every favorites route
// and tick; a page whose window handed nothing, or made without a host, refuses the routes
// (favorites_view_unavailable_text()).

#include <functional>
#include <memory>

#include "ui/favorites/favorites_host.h"
#include "ui/favorites/favorites_view.h"
#include "ui/windows/embedded_favorites_view.h"
#include "uikit/app.h"

namespace qm {

// Registers what the quit waits for once the page's view is made (one last save of what the
// view shows) and returns the registration, which the page keeps for its life. The composition
// gives it: the quit gate belongs to the history window.
using FavoritesPageQuitWriters = std::function<std::shared_ptr<void>(
    uikit::WeakEntity<NativeFavoritesView> view, uikit::App& app)>;

// `host`: what the view asks of the host (none in a process without one).
std::shared_ptr<EmbeddedFavoritesView> make_embedded_favorites_page(
    FavoritesPageQuitWriters quit_writers, std::shared_ptr<const FavoritesHost> host);

}  // namespace qm
