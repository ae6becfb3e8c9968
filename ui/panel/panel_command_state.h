#pragma once
// The panel's one command in flight and its open dialog.

#include <cstdint>
#include <optional>

namespace qm {

struct PanelCommandState {
    bool in_flight = false;
    // The panel told the host that one of its overlays is open for the command.
    bool overlay_mark = false;
};

}  // namespace qm
