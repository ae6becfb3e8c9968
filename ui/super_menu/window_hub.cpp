#include "ui/super_menu/window_hub.h"

#include "ui/super_menu/super_menu_view.h"
#include "uikit/div.h"

namespace qm {

std::vector<Json> collect_window_hub_entries(const std::vector<MenuColumn>&) {
    return {};
}

void select_window_hub_entry(SuperMenuView&, uikit::Context<SuperMenuView>&) {}

void step_hub_selection(SuperMenuView&, int, uikit::Context<SuperMenuView>&) {}

uikit::AnyElement render_window_hub(SuperMenuView&, uikit::Window&, uikit::Context<SuperMenuView>&,
                                    const SuperMenuFrame&) {
    return uikit::div();
}

}  // namespace qm
