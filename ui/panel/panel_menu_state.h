#pragma once
// The panel menu (the item menu or the add menu) while it holds the host's input route.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct PanelMenuTarget {
    std::uint64_t token = 0;
    std::vector<std::string> item_ids;
};

struct PanelMenuState {
    std::optional<PanelMenuTarget> target;
};

}  // namespace qm
