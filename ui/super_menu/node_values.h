#pragma once
// The super menu's "Value" nodes (sliders in the columns and in the window hub's action panel):
// the shown value changes at once while the user drags a track or holds an arrow key, at most
// one value request per node runs at a time, and the value the core confirms is taken back.
// The value on its way and the request recorded per node are the view's core-side node_values
// and node_sessions; the node with the keyboard is its focused_value_node.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/menu/service/super_menu_window_requests.h"
#include "core/util/json.h"
#include "uikit/element.h"
#include "uikit/entity.h"

namespace qm {

struct SuperMenuView;

// The view's state of one Value node.
struct MenuValueState {
    Json node;  // replaced by the core's patched node
    double display_value = 0;
    double confirmed_value = 0;
    std::uint64_t last_change_seq = 0;
    bool dragging = false;
};

// A new state for the node: shown and confirmed value its "value"."current" (else 0) snapped to
// its range, `sequence` as its last change, not dragging.
MenuValueState new_value_state(Json node, std::uint64_t sequence);

// The track of a Value node as laid out on screen (window pixels).
struct MenuValueTrack {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
// Shared with the rows' layout callbacks, which write while the view is not borrowed.
using MenuValueTracks = std::shared_ptr<std::map<std::string, MenuValueTrack, std::less<>>>;

// The one drag of a value track.
struct MenuValueDrag {
    SuperMenuSessionRef session;
    Json node;
    double value = 0;
    float track_left = 0;
    float track_width = 0;
    std::uint64_t reset_generation = 0;
};

// The value share of the view.
struct MenuValueStates {
    std::map<std::string, MenuValueState, std::less<>> value_states;
    MenuValueTracks value_tracks =
        std::make_shared<std::map<std::string, MenuValueTrack, std::less<>>>();
    std::optional<MenuValueDrag> value_drag;
    std::uint64_t value_change_seq = 0;  // survives a reset
};

// The reset's share: maps emptied (value requests and tasks included), drag and active node
// cleared; the change sequence kept.
void reset_value_states(SuperMenuView& view);

// A node the core patched: the stored copy of its value state is replaced, and its shown and
// confirmed value follow the patched node unless a change of it is under way.
void patch_value_state(SuperMenuView& view, const Json& node);

// The Value node of that id among the open columns and the window hub's actions.
std::optional<Json> find_value_node(const SuperMenuView& view, std::string_view id);

// The local value change of a key or drag: shows `value` for the node and keeps it pending;
// true when the shown value changed.
bool apply_value_change(SuperMenuView& view, const Json& node, double value);

// A finished value update's reply (the view still shows the session it was sent in, under the
// same reset generation): the confirmed value, the patched node, the status line.
void apply_value_update_reply(SuperMenuView& view, std::string_view node_id, const Json& reply);

// Pointer moves and the release of a value drag (window x).
void move_value_drag(SuperMenuView& view, float x, uikit::Context<SuperMenuView>& cx);
void finish_value_drag(SuperMenuView& view, float x, uikit::Context<SuperMenuView>& cx);
// A press on a node's track at window x.
void on_value_track_mouse_down(SuperMenuView& view, const Json& node, float x,
                               uikit::Context<SuperMenuView>& cx);

// The layout callback of a node row's track: stores the bounds under the node id.
void record_value_track_bounds(const MenuValueTracks& tracks, std::string node_id,
                               MenuValueTrack bounds);

// The track of a Value node's row, `width` wide.
uikit::AnyElement render_value_track(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                     const Json& node, float width);

}  // namespace qm
