#pragma once
// The quit's writers of the history window's favorites page, registered once the page has made
// its view: one last save of what the view shows (the favorites view state) and the wait for
// the drops the page accepted. The registrations are returned for the page to keep.

#include <memory>

#include "ui/favorites/favorites_view.h"
#include "uikit/app.h"

namespace qm {

std::shared_ptr<void> register_favorites_page_quit_writers(
    uikit::WeakEntity<NativeFavoritesView> view, uikit::App& app);

}  // namespace qm
