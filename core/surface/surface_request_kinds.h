#pragma once
// What the core and the window layer know of each kind of window request, one row per kind
// (surface_request_kinds.cpp, in the order of the kind bytes), its gate against the host state
// beside the rest: a new kind adds its byte to the enum in surface_queue.h and its row here, and
// nothing else asks about every kind. The window that applies a kind registers it (ui/windows).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/surface/surface_queue.h"

namespace qm {

// What the gates of the kinds read of the host state. The rows stay below the host, so they ask
// it through this; the surface services answer it under the HostState lock their caller holds,
// an answer that needs a window's own lock (the quick-paste session's, the panel's) taking it
// inside that one when asked.
class SurfaceGateState {
public:
    virtual ~SurfaceGateState() = default;
    virtual bool history_window_visible() const = 0;
    virtual bool clipboard_collapsed() const = 0;
    virtual bool clipboard_edge_hidden() const = 0;
    virtual bool management_window_visible() const = 0;
    virtual bool quick_paste_visible() const = 0;
    virtual bool copy_toast_visible() const = 0;
    virtual bool super_menu_shown() const = 0;
    virtual bool panel_window_visible() const = 0;
};

// A kind's precondition: whether a request of it still applies to the host state of the moment
// (a request whose precondition no longer holds went stale).
using SurfaceKindGate = bool (*)(const SurfaceGateState& state);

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
    // Its precondition against the host state; none for a kind that always applies (the routed
    // kinds among them: the routing gate decides them).
    SurfaceKindGate applies = nullptr;
};

// The rows of a set of kinds, one per byte from 0 on in the order of the bytes: the host's
// (host_surface_kinds), or in a test the host's and one more.
class SurfaceKindTable {
public:
    constexpr explicit SurfaceKindTable(std::span<const SurfaceKindInfo> rows) : rows_(rows) {}

    // The row of `kind`; null for a byte that names no kind of the table.
    const SurfaceKindInfo* row(std::uint8_t kind) const {
        return kind < rows_.size() ? &rows_[kind] : nullptr;
    }

    std::size_t size() const { return rows_.size(); }

    // Whether a request of `kind` applies to `state`: a kind without a gate always does, a
    // window's own kind too, a byte that names no kind never.
    bool applies(const SurfaceGateState& state, std::uint8_t kind) const;

private:
    std::span<const SurfaceKindInfo> rows_;
};

// Whether each row sits at its kind's byte, as SurfaceKindTable::row reads them.
constexpr bool rows_in_byte_order(std::span<const SurfaceKindInfo> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (kind_byte(rows[i].kind) != i)
            return false;
    }
    return true;
}

// The host's kinds.
const SurfaceKindTable& host_surface_kinds();
std::span<const SurfaceKindInfo> host_surface_kind_rows();

// The row of `kind` among the host's kinds; null for a byte that names no kind.
const SurfaceKindInfo* surface_kind_info(std::uint8_t kind);

}  // namespace qm
