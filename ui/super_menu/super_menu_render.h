#pragma once
// The super-menu overlay's element tree, built every frame from the view: the backdrop that
// closes the menu, the category bar, the active category's content, the status line and the
// custom-directories editor.

#include "uikit/element.h"
#include "uikit/entity.h"

namespace qm {

namespace uikit {
class Window;
}
struct SuperMenuView;

uikit::AnyElement render_super_menu(SuperMenuView& view, uikit::Window& window,
                                    uikit::Context<SuperMenuView>& cx);

}  // namespace qm
