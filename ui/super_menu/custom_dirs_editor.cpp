#include "ui/super_menu/custom_dirs_editor.h"

#include "ui/super_menu/super_menu_view.h"
#include "uikit/div.h"

namespace qm {

uikit::AnyElement render_custom_dirs_editor(SuperMenuView&, uikit::Window&,
                                            uikit::Context<SuperMenuView>&, const SuperMenuFrame&) {
    return uikit::div();
}

void on_custom_dirs_button_click(SuperMenuView&, uikit::Context<SuperMenuView>&) {}

void reset_custom_dirs(SuperMenuView&) {}

}  // namespace qm
