#include "ui/super_menu/node_values.h"

#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/div.h"

namespace qm {

MenuValueState new_value_state(Json node, std::uint64_t sequence) {
    MenuValueState state;
    const double shown =
        snap_menu_node_value(read_node_value_range(node), menu_node_current(node).value_or(0.0));
    state.node = std::move(node);
    state.display_value = shown;
    state.confirmed_value = shown;
    state.last_change_seq = sequence;
    return state;
}

void reset_value_states(SuperMenuView&) {}

void patch_value_state(SuperMenuView&, const Json&) {}

std::optional<Json> find_value_node(const SuperMenuView&, std::string_view) {
    return std::nullopt;
}

bool apply_value_change(SuperMenuView&, const Json&, double) {
    return false;
}

void apply_value_update_reply(SuperMenuView& view, std::string_view, const Json& reply) {
    if (const auto patched = reply.find("patchedItem");
        patched != reply.end() && patched->is_object()) {
        patch_menu_node(view, *patched);
    }
}

void move_value_drag(SuperMenuView&, float, uikit::Context<SuperMenuView>&) {}

void finish_value_drag(SuperMenuView&, float, uikit::Context<SuperMenuView>&) {}

void on_value_track_mouse_down(SuperMenuView&, const Json&, float, uikit::Context<SuperMenuView>&) {
}

void record_value_track_bounds(const MenuValueTracks&, std::string, MenuValueTrack) {}

uikit::AnyElement render_value_track(SuperMenuView&, uikit::Context<SuperMenuView>&, const Json&,
                                     float) {
    return uikit::div();
}

}  // namespace qm
