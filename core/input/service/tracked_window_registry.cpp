#include "core/input/service/tracked_window_registry.h"

#include <system_error>
#include <thread>
#include <utility>

namespace qm {

void TrackedWindowRegistry::track_window_moves(std::uint64_t window, MoveListener listener) {
    const std::scoped_lock guard(lock_);
    entries_.insert_or_assign(window, Entry{.listener = std::move(listener)});
}

void TrackedWindowRegistry::forget_window(std::uint64_t window) {
    const std::scoped_lock guard(lock_);
    entries_.erase(window);
}

void TrackedWindowRegistry::set_window_active(std::uint64_t window, bool active) {
    const std::scoped_lock guard(lock_);
    if (const auto entry = entries_.find(window); entry != entries_.end()) {
        entry->second.active = active;
    }
}

std::optional<std::uint64_t> TrackedWindowRegistry::enter_size_move(std::uint64_t window) {
    std::uint64_t loop = 0;
    {
        const std::scoped_lock guard(lock_);
        const auto entry = entries_.find(window);
        if (entry == entries_.end()) {
            return std::nullopt;
        }
        loop = ++next_loop_;
        entry->second.in_size_move = true;
        entry->second.loop = loop;
    }
    notify_window_moving(window, true);
    return loop;
}

void TrackedWindowRegistry::exit_size_move(std::uint64_t window,
                                           std::optional<std::uint64_t> loop) {
    {
        const std::scoped_lock guard(lock_);
        const auto entry = entries_.find(window);
        if (entry == entries_.end() || (loop && entry->second.loop != *loop)) {
            return;
        }
        entry->second.in_size_move = false;
    }
    notify_window_moving(window, false);
}

bool TrackedWindowRegistry::is_current_loop(std::uint64_t window, std::uint64_t loop) const {
    const std::scoped_lock guard(lock_);
    const auto entry = entries_.find(window);
    return entry != entries_.end() && entry->second.loop == loop;
}

TrackedWindowRegistry::MoveListener TrackedWindowRegistry::take_move_notice(std::uint64_t window,
                                                                            bool moving) {
    const std::scoped_lock guard(lock_);
    const auto entry = entries_.find(window);
    if (entry == entries_.end() || entry->second.told_moving == moving) {
        return {};
    }
    entry->second.told_moving = moving;
    return entry->second.listener;
}

void TrackedWindowRegistry::notify_window_moving(std::uint64_t window, bool moving) {
    if (const MoveListener listener = take_move_notice(window, moving)) {
        listener(moving);
    }
}

void TrackedWindowRegistry::read_locked(std::span<const std::uint64_t> windows,
                                        std::span<std::optional<WindowMoveFlags>> flags) const {
    for (std::size_t i = 0; i < windows.size() && i < flags.size(); ++i) {
        const auto entry = entries_.find(windows[i]);
        flags[i] = entry == entries_.end()
                       ? std::nullopt
                       : std::optional(WindowMoveFlags{.active = entry->second.active,
                                                       .in_size_move = entry->second.in_size_move});
    }
}

bool TrackedWindowRegistry::try_read(std::span<const std::uint64_t> windows,
                                     std::span<std::optional<WindowMoveFlags>> flags) const {
    const std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return false;
    }
    read_locked(windows, flags);
    return true;
}

void TrackedWindowRegistry::read(std::span<const std::uint64_t> windows,
                                 std::span<std::optional<WindowMoveFlags>> flags) const {
    const std::scoped_lock guard(lock_);
    read_locked(windows, flags);
}

void begin_window_manager_move(const std::shared_ptr<TrackedWindowRegistry>& registry,
                               std::shared_ptr<const platform::InputHooks> input,
                               std::uint64_t window, const std::function<bool()>& start_move) {
    const std::optional<std::uint64_t> loop = registry->enter_size_move(window);
    if (!loop) {
        return;
    }
    if (!input || !start_move()) {
        registry->exit_size_move(window, loop);
        return;
    }
    try {
        std::thread([registry, input = std::move(input), window, loop = *loop] {
            while (true) {
                std::this_thread::sleep_for(kMoveWatchPeriod);
                if (!registry->is_current_loop(window, loop)) {
                    return;  // a newer loop took over, or the window is gone
                }
                if (!input->is_key_down(kLeftButtonKey)) {
                    registry->exit_size_move(window, loop);
                    return;
                }
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a watcher nobody would end the loop: the window does not count as moving.
        registry->exit_size_move(window, loop);
    }
}

}  // namespace qm
