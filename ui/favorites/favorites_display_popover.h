#pragma once
// The favorites page's list-settings popover: how the rows look (simple or detailed), which
// trailing details they show (update time, item count) and which hover keys they offer (copy or
// paste, edit, delete). The page draws it while the view's list-settings flag is set, as the
// last layer of the page: a backdrop over the whole page (a left press on it closes the
// popover) holding the panel just above the footer at the right edge (a press inside the panel
// stays there). Every change goes into the view's display settings at once, the rows are
// measured again where their height may change, and the page redraws; the popover stays open.

#include <string>

#include "ui/favorites/favorites_view.h"
#include "uikit/element.h"

namespace qm {

// The backdrop "favorite-display-backdrop" with the panel "favorite-display-panel" inside.
uikit::AnyElement render_favorites_display_popover(NativeFavoritesView& view,
                                                   uikit::Context<NativeFavoritesView>& cx);

// Escape while the popover is open: closes it (the window stays). False when it is closed.
bool escape_favorites_display_popover(NativeFavoritesView& view,
                                      uikit::Context<NativeFavoritesView>& cx);

// One display style choice (`detailed` false: simple, true: detailed) with its miniature rows
// and label; selected when it matches the view's display style.
uikit::AnyElement render_display_style_choice(NativeFavoritesView& view,
                                              uikit::Context<NativeFavoritesView>& cx,
                                              std::string id, bool detailed, std::string label);

// The icon of the first hover key: "paste" in execute modes 2 and 3, else "copy".
std::string_view primary_hover_toggle_icon(std::int32_t execute_mode);

}  // namespace qm
