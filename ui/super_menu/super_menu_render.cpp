#include "ui/super_menu/super_menu_render.h"

#include "ui/super_menu/super_menu_view.h"
#include "uikit/div.h"

namespace qm {

uikit::AnyElement render_super_menu(SuperMenuView&, uikit::Window&,
                                    uikit::Context<SuperMenuView>&) {
    return uikit::div();
}

}  // namespace qm
