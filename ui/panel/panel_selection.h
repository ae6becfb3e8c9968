#pragma once
// The panel's selection: the selected item ids, the keyboard cursor (the visible item Enter
// runs) and the range anchor, both indexes into the visible items.

#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace qm {

struct PanelSelection {
    std::set<std::string> selected;
    std::optional<std::size_t> cursor;
    std::optional<std::size_t> anchor;
};

}  // namespace qm
