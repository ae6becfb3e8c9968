#pragma once
// Remembered window placements: one JSON file per window under <data root>/WindowState, read
// back tolerantly, written one second after the last change of a burst (at most one write per
// window), flushed in full at exit, and turned back into a placement that fits the monitor the
// window is now on.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/records/saved_window_state.h"
#include "core/util/wake_signal.h"
#include "platform/api/display.h"

namespace qm {

// The state names of the windows that remember their placement.
inline constexpr std::string_view kManagementWindowStateName = "main_host_window_webview";
inline constexpr std::string_view kAppHostWindowStateName = "app_host_window_webview";
inline constexpr std::string_view kPanelWindowStateName = "panel_window_webview";
inline constexpr std::string_view kHistoryWindowStateName = "clip_window_webview";

// The state name of a host surface ("clipboard", "panel", "main"); none for any other surface,
// which remembers no placement.
std::optional<std::string_view> window_state_name_of_surface(std::string_view surface);

// A point on the monotonic clock.
using MonotonicTime = std::chrono::steady_clock::time_point;

// How long a queued state waits for further changes before it is written.
inline constexpr std::chrono::seconds kWindowStateSaveDelay{1};

// <data root>/WindowState/<name>.json
std::filesystem::path window_state_path(const std::filesystem::path& data_root,
                                        std::string_view name);

// Reads a window's saved state; none when the file is missing, unreadable or malformed in
// any way (the file is then left alone).
std::optional<SavedWindowState> load_saved_window_state(const std::filesystem::path& data_root,
                                                        std::string_view name);

// Writes the state's file at once (replacing it whole); the writer's message on failure.
Expected<void, std::string> write_saved_window_state(const std::filesystem::path& data_root,
                                                     const SavedWindowState& state);

// Writes one state's file under the data root (write_saved_window_state unless a test gives
// another).
using WindowStateWriter = std::function<Expected<void, std::string>(
    const std::filesystem::path& data_root, const SavedWindowState& state)>;

// A state waiting to be written.
struct PendingWindowState {
    SavedWindowState state;
    MonotonicTime due;
    std::uint64_t generation = 0;  // tells a newer queue operation of the same window apart
};

// The store's entries, guarded by the store lock.
struct WindowStateEntries {
    std::map<std::string, PendingWindowState> pending;
    std::map<std::string, SavedWindowState> latest;  // last queued or last read per window
    std::uint64_t generation = 0;
    // Notified at each queued state, so that the writer of due states learns of the new due time.
    std::shared_ptr<const WakeSignal> queued;
};

// The host's one store of queued and latest window states. Lock order: the flush lock, then
// the store lock; files are written with the store lock released.
class WindowStateStore {
public:
    // The entries with the store lock held for the guard's lifetime.
    class Guard {
    public:
        WindowStateEntries& operator*() const { return *entries_; }
        WindowStateEntries* operator->() const { return entries_; }

    private:
        friend class WindowStateStore;
        Guard(std::mutex& lock, WindowStateEntries& entries) : lock_(lock), entries_(&entries) {}
        std::unique_lock<std::mutex> lock_;
        WindowStateEntries* entries_;
    };

    Guard lock() { return Guard(store_lock_, entries_); }

private:
    friend std::optional<std::string> flush_window_states(WindowStateStore& store,
                                                          const std::filesystem::path& data_root,
                                                          bool force, MonotonicTime now,
                                                          const WindowStateWriter& write);

    std::mutex flush_lock_;
    std::mutex store_lock_;
    WindowStateEntries entries_;
};

// Records a window's new state (the caller holds the store lock): it becomes the latest state
// and is due one second after `now`, replacing an older pending state of the same window.
void queue_window_state_save(WindowStateEntries& entries, const SavedWindowState& state,
                             MonotonicTime now);

// Writes the entries due at `now` (every entry with `force`). A written entry leaves the queue
// unless a newer state was queued meanwhile; a failed one is due again one second after `now`.
// The failures' texts joined with "; ", or none.
std::optional<std::string> flush_window_states(WindowStateStore& store,
                                               const std::filesystem::path& data_root, bool force,
                                               MonotonicTime now);
// The same with the given file writer (tests act while a write is in progress).
std::optional<std::string> flush_window_states(WindowStateStore& store,
                                               const std::filesystem::path& data_root, bool force,
                                               MonotonicTime now, const WindowStateWriter& write);

// When the earliest queued state is due; none while nothing is queued.
std::optional<MonotonicTime> next_window_state_due(WindowStateStore& store);

// The periodic check: flushes only when some entry is due at `now`; `data_root` is asked only
// then. The caller logs a returned failure; the failed states stay queued.
std::optional<std::string> flush_due_window_states(
    WindowStateStore& store, MonotonicTime now,
    const std::function<std::filesystem::path()>& data_root);

// Where a restored window goes.
struct SavedPlacement {
    enum class PositionKind : std::uint8_t { Logical = 0, Physical = 1, None = 2 };
    PositionKind position_kind = PositionKind::None;
    std::int32_t x = 0;  // meaningful unless the kind is None
    std::int32_t y = 0;
    bool has_size = false;
    std::int32_t width = 0;  // meaningful when has_size
    std::int32_t height = 0;

    bool operator==(const SavedPlacement&) const = default;
};

// The placement of a saved state on today's monitors: the size at least 120 x 80 and at most
// the work area, the position pulled into the work area. `default_size` (logical pixels) wins
// over the saved size unless the state's size flags say otherwise.
SavedPlacement resolve_saved_placement(const SavedWindowState& state,
                                       const std::optional<LogicalSize>& default_size,
                                       const platform::Display& display);

// The property that remembers whether a window stays on top.
inline constexpr std::string_view kPinnedProperty = "IsPinned";

// A new state for the named window: the rectangle (logical pixels), the update time now, no
// properties, no physical position and no normal size. The main window's states restore their
// size as well as their position; every other window's restore only the position.
SavedWindowState new_window_state_entry(std::string_view name, double left, double top,
                                        double width, double height);

// Records a pin change of the surface's window in the state the store already holds for it
// (a copy queued at `now`). Nothing is queued for a surface without a state name, a window the
// store holds no state for (its next placement carries the flag), or a flag already equal.
void persist_window_pinned(WindowStateStore& store, std::string_view surface, bool pinned,
                           MonotonicTime now);

// A boolean property ("IsPinned"): "true"/"True" or "false"/"False" with white space around;
// none for a missing key or any other text.
std::optional<bool> saved_state_bool_property(const SavedWindowState& state, std::string_view key);

}  // namespace qm
