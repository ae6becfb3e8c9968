#pragma once
// The history window's surfaces and the windows it opens: moving between the history list
// ("/clipboard") and the favorites page ("/favorites..."), the editor on a row, and the
// window's observers of its own bounds and activation.

#include <string_view>

#include "ui/windows/embedded_favorites_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// Whether a route's path (up to the first "?" or "#") is a favorites route: at least 10 bytes
// long and starting with "/favorites".
bool is_favorites_route(std::string_view route);

// Moves the window to `route` (live only; nothing in design preview). Leaving a surface resets
// its transients (scroll, hover, page generation, modal, menus, dialogs) and sends the overlay
// flag true then false; the host learns the route every time; a favorites route is shown
// through the window's favorites view (a refusal lands in the error text and the list stays);
// the list takes the focus back when it is shown again.
void navigate_surface(ClipboardPreview& view, std::string_view route, uikit::Window& window,
                      uikit::Context<ClipboardPreview>& cx);

// Hands a live window's host, look, window-state store and native interactions to the
// favorites page, with the handler of its requests (handle_favorites_page_request, run after
// the page's update).
void attach_favorites_page(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx);

// What the favorites page asked of the window: the editor on a favorite, the favorite panel,
// the settings window ("/main/settings"), or back to the list ("/clipboard"). A refusal lands
// in the error text.
void handle_favorites_page_request(ClipboardPreview& view, const FavoritesPageRequest& request,
                                   uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// Opens the editor window on the item `item_id` (a favorite's with `is_favorite`, else a history
// item's; empty: none focused) through the pages, with the window's tokens and dark flag, once
// the window's update is over; a refusal lands in the error text.
void open_item_editor(ClipboardPreview& view, std::string_view item_id, bool is_favorite,
                      uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// Observes the window's bounds (the hover goes, the context-menu popup closes) and activation
// (the popup closes); the subscriptions stay with the view.
void observe_history_window(ClipboardPreview& view, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx);

// Closes the in-window context-menu popup, when one is open.
void close_context_menu_popup(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
