#include "core/config/service/window_state_restore.h"

#include <string>

#include "core/config/service/window_state_recording.h"
#include "core/host/host_core.h"

namespace qm {
namespace {

// A copy of the store's latest state of the window, loading the file into the store the first
// time. A state another window put into the store while the file was read wins.
std::optional<SavedWindowState> cached_or_loaded_state(const HostCore& host,
                                                       WindowStateStore& store,
                                                       std::string_view name) {
    const std::string key(name);
    {
        const WindowStateStore::Guard entries = store.lock();
        const auto found = entries->latest.find(key);
        if (found != entries->latest.end()) {
            return found->second;
        }
    }
    std::optional<SavedWindowState> loaded = load_saved_window_state(host.layout->root, name);
    if (!loaded) {
        return std::nullopt;
    }
    const WindowStateStore::Guard entries = store.lock();
    const auto [entry, inserted] = entries->latest.try_emplace(key, std::move(*loaded));
    return entry->second;
}

}  // namespace

LogicalSize clipboard_expanded_size(const HostState& state) {
    if (state.clipboard_normal_size) {
        return *state.clipboard_normal_size;
    }
    return {state.initial_history_window_width, state.initial_history_window_height};
}

std::optional<SavedPlacement> restore_surface_window_state(
    const HostCore& host, WindowStateStore& store, std::string_view surface,
    const std::optional<LogicalSize>& caller_size) {
    const std::optional<std::string_view> name = window_state_name_of_surface(surface);
    if (!name) {
        return std::nullopt;
    }
    std::optional<SavedWindowState> state = cached_or_loaded_state(host, store, *name);
    if (!state) {
        return std::nullopt;
    }
    const std::optional<bool> pinned = saved_state_bool_property(*state, kPinnedProperty);
    {
        auto host_state = host.state->lock();
        if (*name == kHistoryWindowStateName) {
            // The history window keeps the host's size: the caller's size must not replace it,
            // and it is always answered.
            const LogicalSize size = clipboard_expanded_size(*host_state);
            state->width = size.width;
            state->height = size.height;
            state->monitor_width = true;
            state->monitor_height = true;
        }
        if (pinned) {
            surface_pinned_flag(host_state->input_routing, *host.panel->lock(), *name) = *pinned;
        }
    }
    return resolve_saved_placement(*state, caller_size, *host.platform->display);
}

}  // namespace qm
