#pragma once
// The panel's side of a content drag: whether it handles one and a copy of it, the drop target
// it shows and the last one proposed, the route it armed for the system drop path, the edge
// scrolling and the spring-loaded opening of folders, what the drag changed of the view (so that
// a cancel can put it back), the drop write in flight and the undo of the last organisation.
//
// All of it lives on the UI thread; panel_drag.h and panel_drop_targets.h change it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/content_drag/content_drag.h"
#include "uikit/geometry.h"
#include "uikit/task.h"

namespace qm {

using PanelClock = std::chrono::steady_clock;

// Where a drop would land: into `folder`, or before or after `anchor` inside `folder`
// (`folder` none: the top level). The shared drop location of the program's windows.
using PanelDropTarget = FavoriteDropTarget;

// The route armed for the system drop path: the gesture, the target shown when it was
// published, the folder path to it and the presentation key of the panel then.
struct PanelArmedDrop {
    std::string gesture_id;
    PanelDropTarget target;
    std::optional<std::vector<std::string>> target_path;
    std::uint64_t reset_generation = 0;
    std::uint64_t load_generation = 0;
    std::uint64_t presentation_generation = 0;

    bool operator==(const PanelArmedDrop&) const = default;
};

// The scrolling list an edge scroll moves.
enum class PanelScrollList : std::uint8_t { Items, Folders };

// An edge scroll while it runs: the list, its bounds (window pixels), the speed in pixels per
// second (negative: towards the top) and when the list last moved.
struct PanelAutoScroll {
    PanelScrollList list = PanelScrollList::Items;
    uikit::Bounds bounds;
    float speed = 0;
    PanelClock::time_point last_step;

    bool operator==(const PanelAutoScroll&) const = default;
};

// How a spring-loaded folder opens once the pointer rested on it long enough.
enum class PanelHoverOpenMode : std::uint8_t { Expand = 0, Open = 1 };

// A spring-loaded folder: the folder, the favorite (panel root) it belongs to, the folder the
// caller asked to show, how it opens, the bounds of the hovered element and when the hover
// began.
struct PanelHoverOpen {
    std::string folder_id;
    std::string favorite_id;
    std::string further_folder_id;
    PanelHoverOpenMode mode = PanelHoverOpenMode::Expand;
    uikit::Bounds bounds;
    PanelClock::time_point started;

    bool operator==(const PanelHoverOpen&) const = default;
};

// The item list's scroll position: the first row in view and how far it is scrolled past.
struct PanelListScroll {
    std::size_t top_row = 0;
    float offset = 0;

    bool operator==(const PanelListScroll&) const = default;
};

// The view as it was before a drag opened folders, put back when the drag is cancelled.
struct PanelDragOrigin {
    std::string favorite_id;
    std::optional<std::string> folder_id;
    std::vector<std::string> navigation_path;
    std::string search_text;
    std::set<std::string> selected;
    std::optional<std::size_t> cursor;
    std::optional<std::size_t> anchor;
    PanelListScroll scroll;

    bool operator==(const PanelDragOrigin&) const = default;
};

// The undo of the last drag: its undo id and the favorites revision after it.
struct PanelUndoRecord {
    std::string undo_id;
    std::string revision;

    bool operator==(const PanelUndoRecord&) const = default;
};

struct PanelDragState {
    // A content drag moves over the panel, or one of its items is being dragged.
    bool handling = false;
    // One of the panel's items is being dragged out as a system drag; item clicks wait.
    bool system_drag_out = false;
    // A copy of the drag while the panel handles it.
    std::optional<ContentDrag> active_drag;
    // The gesture that began on one of the panel's tiles or folder rows.
    std::optional<std::string> own_gesture_id;

    // The validated target the tiles, rows and the folder column draw.
    std::optional<PanelDropTarget> shown_target;
    // The last candidate as proposed, before validation: what a drop commits.
    std::optional<PanelDropTarget> last_hover_target;
    // Folder ids from the panel root down to the last candidate's folder.
    std::optional<std::vector<std::string>> target_path;
    std::optional<PanelArmedDrop> armed_drop;
    std::optional<PanelAutoScroll> auto_scroll;
    std::optional<PanelHoverOpen> hover_open;

    // What the drag changed by opening folders, for a cancel to put back.
    std::optional<PanelDragOrigin> origin;
    std::optional<std::set<std::string>> saved_expansion;

    // The drop write on its way back to the panel.
    uikit::Task<void> drop_task;
    // At most one: the last drag that can be undone.
    std::optional<PanelUndoRecord> undo;
};

}  // namespace qm
