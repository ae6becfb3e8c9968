#pragma once
// What the favorite panel window tells the host about itself and takes from it: whether its
// page is ready (the keyboard hook forwards routed keys only then), where the next show places
// it, and whether the host made it its keyboard target.

#include <string_view>

#include "core/config/config_json.h"
#include "core/host/host_handle.h"

namespace qm {

// Stores the panel's readiness (the state locked): the key routing forwards the panel's keys,
// and its input sessions and page reports hold, only while it is ready. False also drops the
// panel's queued requests.
void set_panel_ready_flag(const HostCore& host, bool ready);

// Takes the one-shot location the last panel show stored (none stored: the panel settings'
// location) and parses it; an empty or unknown name gives MouseRightBottom.
WindowLocation take_panel_show_location(const HostCore& host);

// Whether the host's keyboard target is `surface` and that surface is shown: for "panel" the
// panel visible and not shown without the focus; for "main" the main window visible; false for
// any other name.
bool is_surface_activation_target(const HostCore& host, std::string_view surface);

}  // namespace qm
