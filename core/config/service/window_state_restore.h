#pragma once
// Where a host surface window opens again: its remembered state (the window-state store's
// latest copy, else its file, which then fills the store), the remembered pin flag copied into
// the host, and the placement checked against today's monitors. The history window always
// opens at the host's current size, whatever size its file remembers.
//
// The store's lock and the HostState lock are never held together, and neither is held while
// the file is read.

#include <optional>
#include <string_view>

#include "core/config/records/saved_window_state.h"
#include "core/config/window_state_files.h"
#include "core/host/host_handle.h"

namespace qm {

// The surface's ("clipboard", "panel", "main") saved placement, none for any other surface
// and for a window without a readable state. `caller_size` (logical pixels) is the size the
// caller would use where the state does not fix one. Sets the surface's pinned flag from the
// state's "IsPinned" when that reads as true or false.
std::optional<SavedPlacement> restore_surface_window_state(
    const HostCore& host, WindowStateStore& store, std::string_view surface,
    const std::optional<LogicalSize>& caller_size);

// The history window's size while unfolded (device-independent pixels): its remembered normal
// size, else its first size of this run (lock held).
LogicalSize clipboard_expanded_size(const HostState& state);

}  // namespace qm
