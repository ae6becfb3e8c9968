#pragma once
// The panel menu (the item menu or the add menu) while it holds the host's input route.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/context_menu/context_menu_popup.h"
#include "uikit/task.h"

namespace qm {

struct PanelMenuTarget {
    std::uint64_t token = 0;
    std::vector<std::string> item_ids;
};

struct PanelMenuState {
    // Held while a panel menu owns the host's input route.
    std::optional<PanelMenuTarget> target;
    // The popup the panel's menus open in.
    ContextMenuSlot popup;
    // The add button's menu task: reads the clipboard's offers, then opens the add menu when
    // its press is still current. A newer press replaces it.
    uikit::Task<void> add_menu_task;
};

}  // namespace qm
