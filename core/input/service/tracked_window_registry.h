#pragma once
// The windows whose moves the host follows. For each registered host window it keeps whether
// the window holds the system activation, whether it is inside a move or size loop, and a
// listener told when the window starts or stops being moved. The window layer registers its
// windows and reports what the system tells it; the low-level hooks and the surface gates read
// the flags through WindowMoveRegistry.
//
// On X11 the window manager runs the move loop of a window dragged by its title area, and the
// client is told neither its start nor its end: begin_window_manager_move hands the drag over
// and treats the loop as running until the left button is released, which a watcher reads from
// the platform's input state.
//
// One lock guards the entries and is held only for lookups and updates; listeners are called
// after it is released, on the thread that reported the change.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/input/service/window_move_registry.h"
#include "platform/api/input_hooks.h"

namespace qm {

class TrackedWindowRegistry final : public WindowMoveRegistry {
public:
    // Told true when the window starts being moved and false when it stops.
    using MoveListener = std::function<void(bool moving)>;

    // Registers the window, inactive, outside any loop and not moving; an earlier entry of the
    // same window is replaced (its loop and listener are dropped).
    void track_window_moves(std::uint64_t window, MoveListener listener = {});
    // Removes the window's entry (the window is being destroyed); a move watch of it then ends
    // without telling anyone.
    void forget_window(std::uint64_t window);
    // Stores whether the window holds the system activation; an untracked window is ignored.
    void set_window_active(std::uint64_t window, bool active);

    // The window entered its move or size loop: sets its flag and tells its listener that it
    // moves. Returns the id of this loop; none (nothing changed) for an untracked window.
    std::optional<std::uint64_t> enter_size_move(std::uint64_t window);
    // The window left its move or size loop: clears its flag and tells its listener that it no
    // longer moves. With `loop` given, only while that loop is still the window's current one:
    // a loop that a newer one replaced is left alone.
    void exit_size_move(std::uint64_t window, std::optional<std::uint64_t> loop = std::nullopt);
    // Whether `loop` is still the window's current move or size loop.
    bool is_current_loop(std::uint64_t window, std::uint64_t loop) const;
    // Tells the window's listener `moving` when it differs from what it was told last; an
    // untracked window is ignored.
    void notify_window_moving(std::uint64_t window, bool moving);

    bool try_read(std::span<const std::uint64_t> windows,
                  std::span<std::optional<WindowMoveFlags>> flags) const override;
    void read(std::span<const std::uint64_t> windows,
              std::span<std::optional<WindowMoveFlags>> flags) const override;

private:
    struct Entry {
        MoveListener listener;
        bool told_moving = false;
        bool active = false;
        bool in_size_move = false;
        std::uint64_t loop = 0;  // id of the newest loop entered
    };

    // Under the lock: records `moving` as told and returns the listener to call, or an empty
    // one when nothing is to be told.
    MoveListener take_move_notice(std::uint64_t window, bool moving);
    void read_locked(std::span<const std::uint64_t> windows,
                     std::span<std::optional<WindowMoveFlags>> flags) const;

    mutable std::mutex lock_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t next_loop_ = 0;
};

// How often a move watch looks at the left button.
inline constexpr std::chrono::milliseconds kMoveWatchPeriod{16};

// Hands a drag of the window's title area to the window manager. The window enters its move
// loop at once; `start_move` asks the window manager to move it (false: it refused, and the
// loop ends at once). Then a watcher thread looks at the left button through `input` every
// kMoveWatchPeriod and ends the loop at the first look that finds it up. A newer loop of the
// window, or the window leaving the registry, ends the watcher without touching the entry.
// Nothing happens for an untracked window.
void begin_window_manager_move(const std::shared_ptr<TrackedWindowRegistry>& registry,
                               std::shared_ptr<const platform::InputHooks> input,
                               std::uint64_t window, const std::function<bool()>& start_move);

// The virtual-key code of the left pointer button in the platform's input state.
inline constexpr std::uint32_t kLeftButtonKey = 0x01;

}  // namespace qm
