#pragma once
// The super menu's "Value" nodes (sliders in the columns and in the window hub's action panel):
// the drawn value changes at once while the user drags a track or holds an arrow key, at most
// one value request per node runs at a time, only the newest value is sent once the running one
// ends, and the value the core confirms comes back with the node it patched.
//
// The value pipeline is the core's (core/menu/service/window_actions/super_menu_window_requests.h): the view's
// core share holds the value states (node_values, MenuValueState), the request each node's
// updates go with (node_sessions), the running updates (value_update_tasks), the node with the
// keyboard (focused_value_node), the held value keys and the change counter. The keys reach it
// through handle_super_menu_key; the pointer through the drag below, which changes values with
// the same set_node_value_locally and commits with the same commit_node_value. This share adds
// what only the pointer needs: the tracks as laid out and the one drag.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/json.h"
#include "uikit/element.h"
#include "uikit/entity.h"

namespace qm {

struct SuperMenuView;

// The track of a Value node as laid out on screen (window pixels).
struct MenuValueTrack {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const MenuValueTrack&) const = default;
};
using MenuValueTrackMap = std::map<std::string, MenuValueTrack, std::less<>>;
// Shared with the rows' layout callbacks, which write while the view is not being updated.
using MenuValueTracks = std::shared_ptr<MenuValueTrackMap>;

// The one drag of a value track: the session and reset generation it started in, the node, the
// last value taken from the pointer and the track's left edge and width when it started.
struct MenuValueDrag {
    SuperMenuSessionRef session;
    Json node;
    double value = 0;
    float track_left = 0;
    float track_width = 0;
    std::uint64_t reset_generation = 0;
};

// The pointer's share of the view's value state.
struct MenuValueStates {
    MenuValueTracks value_tracks = std::make_shared<MenuValueTrackMap>();
    std::optional<MenuValueDrag> value_drag;
};

// The reset's share: value states, recorded requests, running updates (cancelled) and tracks
// emptied, the drag, the node with the keyboard and the held keys cleared; the change counter
// keeps counting.
void reset_value_states(SuperMenuView& view);

// A node the core patched: its value state (when it has one) keeps a copy of it, and its drawn
// and confirmed value follow the patched "current" (clamped and snapped) unless the node is
// being dragged, has an update running or waiting, or draws a value the core did not confirm.
void patch_value_state(SuperMenuView& view, const Json& node);

// A copy of the node of that "id" and kind "Value": the open columns' items in column order
// first, then the window hub's actions; none when no such node is shown.
std::optional<Json> find_value_node(const SuperMenuView& view, std::string_view id);

// The value a node's row draws: its value state's drawn value, else its "value"."current"
// (0 without one).
double shown_node_value(const SuperMenuView& view, const Json& node);

// A local change of a key or a drag (set_node_value_locally), after which the view keeps the
// host's menu keyboard routing with its lease; true when the drawn value changed.
bool apply_value_change(SuperMenuView& view, const Json& node, double value);

// A finished value update's reply, which the core's pipeline hands the view once the node's
// value state took it: the patched node replaces every shown copy of it (patch_menu_node).
void apply_value_update_reply(SuperMenuView& view, std::string_view node_id, const Json& reply);

// The fraction of a track at window x: (x - left) / width, a width of 1 or less counting 1.
double menu_value_track_fraction(float x, float track_left, float track_width);

// A press on a node's slider at window x, for a row built for `built_session` at reset
// generation `built_reset_generation`: for an enabled node of that session, still current and
// not reset since, reports the press to the host, takes the value under the pointer and starts
// the drag. True when the press is the slider's (the caller stops the event).
bool on_value_track_mouse_down(SuperMenuView& view,
                               const std::optional<SuperMenuSessionRef>& built_session,
                               std::uint64_t built_reset_generation, const Json& node, float x,
                               uikit::Context<SuperMenuView>& cx);

// A pointer move over the overlay at window x while a drag of the view's current session and
// reset generation runs: the drag follows the pointer; with the left button no longer held the
// drag ends without taking that position. True when the move was the drag's (the caller stops
// the event).
bool move_value_drag(SuperMenuView& view, float x, uikit::Context<SuperMenuView>& cx,
                     bool left_button_held = true);

// Ends the drag of the view's current session and reset generation: takes the value at window
// x first when one is given (the release position), then commits the node's value. True when a
// drag was ended.
bool finish_value_drag(SuperMenuView& view, std::optional<float> x,
                       uikit::Context<SuperMenuView>& cx);

// The layout callback of a node's slider: stores the bounds under the node id, replacing older
// ones.
void record_value_track_bounds(const MenuValueTracks& tracks, std::string node_id,
                               MenuValueTrack bounds);

// The size of a Value node's slider.
inline constexpr float kValueSliderWidth = 96;
inline constexpr float kValueSliderHeight = 22;

// The slider of a Value node's row, element id "super-value-slider" with `element_index` (the
// row's column x 100000 + row): 96 x 22 with its track, fill and thumb at the drawn value; it
// records its bounds after layout and starts a drag when pressed.
uikit::AnyElement render_value_track(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                     const Json& node, std::size_t element_index);

}  // namespace qm
