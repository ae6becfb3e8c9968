#pragma once
// The panel's side of a content drag: whether it handles one, the drop target it shows, and the
// undo of its last organisation.

#include <optional>
#include <string>

namespace qm {

struct PanelDragState {
    // A content drag moves over the panel, or one of its items is being dragged.
    bool handling = false;
    // One of the panel's items is being dragged out as a system drag.
    bool system_drag_out = false;
};

}  // namespace qm
