#pragma once
// The copy toast's state: whether it shows and is hovered, how long it stays, the payload its
// window takes, its place on the monitor and what its client last told the host. Only the
// toast's own code includes this header.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clipboard/toast_placement.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/util/json.h"
#include "core/util/lock_rank.h"

namespace qm {

struct ToastState {
    bool visible = false;
    // Held open while the pointer rests on it.
    bool hovered = false;
    // The shown toast's own duration (held to the toast range); none: the default hide.
    std::optional<std::int32_t> duration_ms;
    // When the host hides the shown toast by itself; none while it is held open.
    std::optional<std::chrono::steady_clock::time_point> hide_deadline;
    // Raised by every show.
    std::uint64_t generation = 0;
    // The last "toast" payload (null before the first toast).
    Json current;
    // The payload the window has not taken yet (it takes it out when it shows it).
    std::optional<Json> pending_payload;
    // The last thing the toast's client told the host ("hover", "unhover", "idle-deferred",
    // "contentBounds", ...).
    std::string last_event;
    // The editor route of the last item the toast opened for editing ("/quick-edit?id=...").
    std::optional<std::string> editor_route;
    // The "id" of the last clip item a toast showed; the toast's actions use it.
    std::optional<std::string> pending_item_id;
    // The window on its monitor; none while it is hidden.
    std::optional<ToastPlacement> layout;
    // Why the toast was last hidden ("dismiss", "idle-fallback", ...).
    std::optional<std::string> last_reason;
};

// The toast's state behind its lock. An access publishes `visible` and `hovered` to the
// snapshot as it ends, still under the lock, so the snapshot never lags behind a finished change.
class CopyToastCell {
public:
    using Mutex = RankedMutex<lock_ranks::kCopyToastState>;

    class Access {
    public:
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        ~Access();

        ToastState& operator*() const { return cell_->value_; }
        ToastState* operator->() const { return &cell_->value_; }

    private:
        friend class CopyToastCell;
        explicit Access(CopyToastCell& cell) : lock_(cell.mutex_), cell_(&cell) {}
        std::unique_lock<Mutex> lock_;
        CopyToastCell* cell_;
    };

    explicit CopyToastCell(std::shared_ptr<CopyToastShown> shown);
    CopyToastCell(const CopyToastCell&) = delete;
    CopyToastCell& operator=(const CopyToastCell&) = delete;

    // Waits for the lock.
    Access lock() { return Access(*this); }

private:
    Mutex mutex_;
    ToastState value_;
    std::shared_ptr<CopyToastShown> shown_;
};

}  // namespace qm
