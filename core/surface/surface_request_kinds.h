#pragma once
// What the core and the window layer know of each kind of window request, one row per kind
// (surface_request_kinds.cpp, in the order of the kind bytes): a new kind adds its byte to the
// enum in surface_queue.h and its row here, and nothing else asks about every kind. The host
// state's precondition of a kind is its row in the gate's table (surface_gates.cpp); the window
// that applies a kind registers it (ui/windows).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/surface/surface_queue.h"

namespace qm {

struct SurfaceKindInfo {
    SurfaceRequestKind kind = SurfaceRequestKind::HideClipboard;
    // Its payload tells two requests apart (surface_target_eq compares the payloads).
    bool carries_payload = false;
    // The surface whose route ownership a push of it ends (surface_released_by).
    std::optional<std::string_view> releases;
    // The window it asks for, named in the refusal when no window serves it ("The quick-paste
    // overlay"); none for a kind that only hides or updates a window, which needs nothing when
    // the window is not there.
    std::optional<std::string_view> asks_window;
};

// The row of `kind`; null for a byte that names no kind.
const SurfaceKindInfo* surface_kind_info(std::uint8_t kind);

}  // namespace qm
