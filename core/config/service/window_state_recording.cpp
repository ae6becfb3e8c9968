/*
 * Turns a host window's rectangle into a saved-state entry and queues it in the store. The
 * physical-pixel variant converts to logical units and passes on to the logical one. That one
 * gathers the pin flag and the history window's unfolded size under the HostState lock, then takes
 * the store lock just to queue the finished entry.
 */
#include "core/config/service/window_state_recording.h"
#include "core/host/host_core.h"

#include <chrono>
#include <cmath>
#include <string>

namespace qm {

// The reference points into the caller's records, so it is usable just while the locks guarding
// them are held.
bool& surface_pinned_flag(InputRoutingState& routing, PanelState& panel, std::string_view name) {
    if (name == kHistoryWindowStateName) {
        return routing.clipboard_pinned;
    }
    if (name == kPanelWindowStateName) {
        return panel.pinned;
    }
    return routing.main_pinned;
}

void record_window_placement(const HostCore& host, WindowStateStore& store,
                             std::string_view surface, double left, double top, double width,
                             double height, std::optional<PhysicalPoint> physical_position) {
    const auto name = window_state_name_of_surface(surface);
    if (!name) {
        return;
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) ||
        !std::isfinite(height) || !(width > 0) || !(height > 0)) {
        return;
    }
    auto state = host.state->lock();
    const bool history_window = *name == kHistoryWindowStateName;
    // A folded or tiny rectangle leaves the remembered size alone: after 400 x 600, a folded 400 x
    // 40 is still queued with normal size 400 x 600.
    if (history_window && height >= kMinNormalWindowHeight && width >= kMinNormalWindowWidth &&
        !state->input_routing.clipboard_collapsed) {
        state->clipboard_normal_size = LogicalSize{width, height};
    }
    SavedWindowState entry = new_window_state_entry(*name, left, top, width, height);
    entry.physical_position = physical_position;
    if (history_window) {
        entry.normal_size = state->clipboard_normal_size;
    }
    entry.properties.insert_or_assign(
        std::string(kPinnedProperty),
        surface_pinned_flag(state->input_routing, *host.panel->lock(), *name) ? "true" : "false");
    const auto now = std::chrono::steady_clock::now();
    const WindowStateStore::Guard entries = store.lock();
    queue_window_state_save(*entries, entry, now);
}

void record_window_placement_px(const HostCore& host, WindowStateStore& store,
                                std::string_view surface, std::int32_t x, std::int32_t y,
                                std::uint32_t width, std::uint32_t height, double scale) {
    if (!std::isfinite(scale) || !(scale > 0)) {
        return;
    }
    // At scale 1.5, x 300 and width 600 become 200 and 400, while the physical x stays 300.
    record_window_placement(host, store, surface, x / scale, y / scale, width / scale,
                            height / scale, PhysicalPoint{x, y});
}

}  // namespace qm
