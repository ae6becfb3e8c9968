#pragma once
// Which windows the user worked in lately. A paste goes to the application the user came from
// before one of our windows took the front, so the host keeps the recently focused windows,
// newest first, fed by the foreground-change events of the hook thread. The same events advance
// a counter by which routing code learns that the foreground changed since it last looked, and
// call the host's two foreground callbacks.
//
// The event path runs inside a hook callback: it only ever tries the locks, and skips the list
// update for that event when the list is busy. Readers copy what they need and release the lock
// before they ask the window system anything.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/api/handles.h"

namespace qm::platform {
class WindowSystem;
}

namespace qm {

class ForegroundTracker {
public:
    // The most windows the list keeps.
    static constexpr std::size_t kCapacity = 100;

    using ForegroundCallback = std::function<void(platform::WindowId)>;
    using ChangedCallback = std::function<void()>;

    // Pushes the window as the newest entry (a null window is ignored; the newest entry is not
    // pushed twice; the oldest goes when the list is full).
    void remember_foreground_window(platform::WindowId window);
    // A copy of the list, newest first.
    std::vector<platform::WindowId> recent_foreground_windows() const;
    // The foreground window of the last foreground event (0 before the first, or when it was
    // none).
    platform::WindowId last_foreground_window() const;

    // A foreground event (`foreground` true) or a window restored from minimized (false): the
    // counter advances on a foreground event; the window becomes the last foreground window and
    // is pushed, unless the list lock is busy; then the foreground callback (foreground events
    // only) and the changed callback run, each skipped when its slot is busy.
    void handle_foreground_event(platform::WindowId window, bool foreground);

    // Advanced by every foreground event.
    std::uint64_t foreground_generation() const { return generation_.load(); }

    // Raised by every handled event (the hook thread's changed callback does it); taken and
    // cleared by the periodic focus-loss check.
    void mark_foreground_changed() { changed_flag_.store(true); }
    bool take_foreground_changed() { return changed_flag_.exchange(false); }

    // The hook thread sets both callbacks when its event hooks are in and clears them (changed
    // first) when it ends.
    void set_callbacks(ForegroundCallback on_foreground, ChangedCallback on_changed);
    void clear_callbacks();

private:
    mutable std::mutex list_lock_;
    std::deque<platform::WindowId> recent_;
    platform::WindowId last_foreground_ = 0;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> changed_flag_{false};
    std::mutex foreground_slot_lock_;
    ForegroundCallback on_foreground_;
    std::mutex changed_slot_lock_;
    ChangedCallback on_changed_;
};

// The newest window of the list that is not null, not `skip`, visible, and owned by another
// process than `own_process`; 0 when there is none. The list is copied first, so no window-system
// call runs under its lock.
platform::WindowId find_last_external_window(const ForegroundTracker& tracker,
                                             platform::WindowId skip,
                                             const platform::WindowSystem& windows,
                                             platform::ProcessId own_process);

}  // namespace qm
