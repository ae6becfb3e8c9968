#pragma once
// The copy toast's own context: what the toast's host side and its window touch, handed to them
// instead of the whole host. Copies share every part.
//
// Lock order: the HostState lock (where the toast is shown, hidden or its routing read), then
// the toast's state lock, then the presentation registry's. The toast's state lock is held only
// for reads and writes of its fields, never across a call that may wait, so code inside a
// low-level hook callback may take it; what that code reads on every event is the snapshot,
// which takes no lock at all.
//
// This header names the state only: adding a field to it (toast_state.h) recompiles the toast's
// own code, not every file that reaches the host.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/util/guarded.h"
#include "core/util/json.h"

namespace spdlog {
class logger;
}

namespace qm {

class CopyToastCell;
struct CopyToastPresentations;

// What the toast shows, published at the end of every access to its state: read by the input
// routing, the window gates and the history window's tick without a lock.
struct CopyToastShown {
    std::atomic<bool> visible{false};
    std::atomic<bool> hovered{false};
};

struct CopyToastContext {
    // A hidden toast with nothing shown yet and no log.
    CopyToastContext();

    // The toast's state behind its own lock (core/surface/copy_toast/toast_state.h).
    std::shared_ptr<CopyToastCell> state;
    // The snapshot the state's accesses publish.
    std::shared_ptr<const CopyToastShown> shown;
    // The window presentation registered as the live toast, behind its own lock
    // (core/surface/copy_toast/toast_presentations.h).
    std::shared_ptr<Guarded<CopyToastPresentations>> presentations;
    std::shared_ptr<spdlog::logger> log;
};

// Whether the toast is shown now, from the snapshot (no lock).
bool copy_toast_visible(const CopyToastContext& toast);
// Whether the pointer rests on the shown toast, from the snapshot (no lock).
bool copy_toast_hovered(const CopyToastContext& toast);

// The shown toast as one read of its state: whether it is hovered and its window's height
// (physical pixels; none before it is laid out).
struct ShownCopyToast {
    bool hovered = false;
    std::optional<std::int32_t> window_height;
};
// The shown toast; none while it is hidden.
std::optional<ShownCopyToast> read_shown_copy_toast(const CopyToastContext& toast);
// The last "toast" payload (null before the first toast).
Json last_copy_toast_payload(const CopyToastContext& toast);

}  // namespace qm
