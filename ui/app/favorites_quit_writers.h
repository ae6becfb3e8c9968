#pragma once
// The quit's writer of the history window's favorites page, registered once the page has made
// its view: one last save of what the view shows (the favorites view state). The registration is
// returned for the page to keep. (The drops the page accepts are waited for by the composition's
// writer of every window's accepted drops.)

#include <memory>

#include "ui/favorites/favorites_view.h"
#include "uikit/app.h"

namespace qm {

std::shared_ptr<void> register_favorites_page_quit_writer(
    uikit::WeakEntity<NativeFavoritesView> view, uikit::App& app);

}  // namespace qm
