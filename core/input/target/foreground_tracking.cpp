/*
 * Keeps a short history of focused windows, fed by handle_foreground_event on the hook thread and
 * read by find_last_external_window to choose where a paste should go. Three mutexes separately
 * cover the list with the last window, and each callback slot; no function here holds two of them
 * at once. The event path only tries these locks, while the other functions wait for them.
 */
#include "core/input/target/foreground_tracking.h"

#include <utility>

#include "platform/api/window_system.h"

namespace qm {

namespace {

// The caller holds list_lock_. Only a repeat of the newest entry is ignored, so going from A to B
// and back to A leaves A, B, A.
void push_window(std::deque<platform::WindowId>& recent, platform::WindowId window) {
    if (window == 0 || (!recent.empty() && recent.front() == window)) {
        return;
    }
    if (recent.size() >= ForegroundTracker::kCapacity) {
        recent.pop_back();
    }
    recent.push_front(window);
}

}  // namespace

void ForegroundTracker::remember_foreground_window(platform::WindowId window) {
    const std::scoped_lock lock(list_lock_);
    push_window(recent_, window);
}

std::vector<platform::WindowId> ForegroundTracker::recent_foreground_windows() const {
    const std::scoped_lock lock(list_lock_);
    // The copy is made before the lock is released, so the caller can walk it while new events
    // arrive.
    return {recent_.begin(), recent_.end()};
}

platform::WindowId ForegroundTracker::last_foreground_window() const {
    const std::scoped_lock lock(list_lock_);
    return last_foreground_;
}

void ForegroundTracker::handle_foreground_event(platform::WindowId window, bool foreground) {
    if (foreground) {
        // Advanced before any lock is tried, so the change is counted even when the list update is
        // skipped.
        generation_.fetch_add(1);
    }
    if (std::unique_lock lock(list_lock_, std::try_to_lock); lock.owns_lock()) {
        // Also stores 0 when no window has the focus, while push_window leaves the list unchanged
        // for it.
        last_foreground_ = window;
        push_window(recent_, window);
    }
    if (foreground) {
        ForegroundCallback callback;
        if (std::unique_lock lock(foreground_slot_lock_, std::try_to_lock); lock.owns_lock()) {
            // The callback is copied and run after the lock is released, so it may itself set or
            // clear callbacks without blocking on this slot.
            callback = on_foreground_;
        }
        if (callback) {
            callback(window);
        }
    }
    ChangedCallback changed;
    if (std::unique_lock lock(changed_slot_lock_, std::try_to_lock); lock.owns_lock()) {
        changed = on_changed_;
    }
    if (changed) {
        changed();
    }
}

void ForegroundTracker::set_callbacks(ForegroundCallback on_foreground,
                                      ChangedCallback on_changed) {
    {
        const std::scoped_lock lock(foreground_slot_lock_);
        on_foreground_ = std::move(on_foreground);
    }
    const std::scoped_lock lock(changed_slot_lock_);
    on_changed_ = std::move(on_changed);
}

// An event that copied a callback before the clearing can still run it afterwards, so what the
// callbacks use has to outlive this call.
void ForegroundTracker::clear_callbacks() {
    {
        const std::scoped_lock lock(changed_slot_lock_);
        on_changed_ = nullptr;
    }
    const std::scoped_lock lock(foreground_slot_lock_);
    on_foreground_ = nullptr;
}

platform::WindowId find_last_external_window(const ForegroundTracker& tracker,
                                             platform::WindowId skip,
                                             const platform::WindowSystem& windows,
                                             platform::ProcessId own_process) {
    for (const platform::WindowId window : tracker.recent_foreground_windows()) {
        if (window == 0 || window == skip || !windows.is_window_visible(window)) {
            continue;
        }
        const auto owner = windows.window_owner(window);
        // A window whose owner cannot be read is passed over, as it may be one of ours.
        if (owner && owner->process_id != own_process) {
            return window;
        }
    }
    return 0;
}

}  // namespace qm
