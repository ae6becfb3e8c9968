#pragma once
// The super-menu overlay's element tree, built every frame from the view: the backdrop that
// closes the menu, the category bar, the active category's content (cascading columns for the
// file, favorites, bookmarks and text categories; the window hub; the clipboard hub), the file
// category's custom-directories button, the status line and the custom-directories editor.
//
// Element ids: "super-menu-overlay" (the root), "super-categories" (the bar), "super-cat-" and a
// category name (a tab), ("super-column", index), ("super-more", index) (the "load more" row),
// "super-custom-dirs-button", "super-menu-status".
//
// Content (tabs, columns, rows, cards, the status line, the button) takes its own presses and
// tells the host the pointer went down on the menu; a press that reaches the backdrop ends the
// session. The render does no blocking work: pages and documents are loaded by tasks.

#include <string>
#include <vector>

#include "uikit/element.h"
#include "uikit/entity.h"

namespace qm {

namespace uikit {
class Window;
}
struct SuperMenuView;
struct SuperMenuFrame;
struct MenuColumnPlacement;

uikit::AnyElement render_super_menu(SuperMenuView& view, uikit::Window& window,
                                    uikit::Context<SuperMenuView>& cx);

// Where the open columns stand, each tall enough for the note it shows (laid out by `window`).
std::vector<MenuColumnPlacement> place_super_menu_columns(const SuperMenuView& view,
                                                          uikit::Window& window,
                                                          const SuperMenuFrame& frame);

// The overlay window's title in the UI language.
std::string super_menu_window_title();

}  // namespace qm
