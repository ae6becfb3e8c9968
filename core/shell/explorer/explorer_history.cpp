/*
 * Keeps a history of folders whose file manager windows have gone, by comparing successive
 * listings of the open windows. A detached thread holds the previous listing, waits for a window
 * change or a timeout, lists again and passes both listings on; folders found only in the older
 * one are filtered and written to the store. The thread shares the atomic settings, the store and
 * a stop flag with the rest of the process.
 */
#include "core/shell/explorer/explorer_history.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "core/model/tables/payload_tables.h"
#include "core/shell/explorer/path_presence.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/util/text.h"
#include "core/util/wake_signal.h"

namespace qm {

// Compares by path, not by window: with previous {A, A, B}, current {A} gives {B}, because A is
// still open in one window, while current {B} gives {A, A}, one entry per closed window.
std::vector<std::string> closed_folders(const std::vector<std::string>& previous,
                                        const std::vector<std::string>& current) {
    std::vector<std::string> closed;
    for (const std::string& folder : previous) {
        if (!folder.empty() && std::find(current.begin(), current.end(), folder) == current.end()) {
            closed.push_back(folder);
        }
    }
    return closed;
}

// A listing that fails yields an empty list, the same as no open windows.
std::vector<std::string> open_folder_paths(const ExplorerWindows& windows) {
    std::vector<std::string> paths;
    if (auto listed = windows.list_explorer_windows()) {
        for (ExplorerWindowEntry& entry : *listed) {
            paths.push_back(std::move(entry.path));
        }
    }
    return paths;
}

void record_closed_folders(const ExplorerHistoryInputs& inputs,
                           const std::vector<std::string>& previous,
                           const std::vector<std::string>& current, const PathProbe& probe) {
    // A missing flag counts as off. The caller moves its listing on regardless, so folders closed
    // while saving is off are not recorded later.
    if (!inputs.save_flag || !inputs.save_flag->load() || !inputs.store) {
        return;
    }
    for (const std::string& folder : closed_folders(previous, current)) {
        if (is_blank(folder)) {
            continue;
        }
        // Shell namespace locations are kept without a probe. For other paths only a definite
        // Missing drops the folder; any other probe result lets it through.
        if (!is_shell_namespace_path(folder) && probe(folder) == PathPresence::Missing) {
            continue;
        }
        const std::uint32_t limit = inputs.history_limit ? inputs.history_limit->load() : 0;
        // Taken per folder and after the probe, so a slow file system is not waited on with the
        // store held.
        auto store = inputs.store->lock();
        // A failure drops this folder only: nothing is logged or tried again.
        (void)record_explorer_folder(*store, folder, limit);
    }
}

namespace {

// Waits until the wake is marked or, with a deadline, until then.
void wait_for_change(const WakeSignal& wake,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
    // A negative timeout makes poll wait without limit, which is wanted only when there is no
    // deadline.
    int timeout_ms = -1;
    if (deadline) {
        // Rounded up so that 0.4 ms left waits 1 ms instead of returning at once and looking too
        // early. A deadline already past is clamped to 0, since a negative value would block.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
        timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd readable{.fd = wake.fd(), .events = POLLIN, .revents = 0};
    // An interrupted wait looks early, which does no harm.
    (void)::poll(&readable, 1, timeout_ms);
}

}  // namespace

void run_explorer_history_loop(ExplorerHistoryInputs inputs,
                               std::shared_ptr<std::atomic<bool>> stop,
                               std::chrono::milliseconds tick) {
    const PathProbe probe = [](std::string_view path) { return probe_path_presence(path); };
    // The watch callback refers to this object, so it must outlive the subscription.
    const WakeSignal wake;
    std::optional<std::function<void()>> unwatch;
    if (inputs.watch_changes && wake.fd() >= 0) {
        unwatch = inputs.watch_changes([&wake] { wake.notify(); });
    }
    // The starting point for comparison: folders already open now are recorded once they close.
    std::vector<std::string> previous = open_folder_paths(*inputs.windows);
    std::optional<std::chrono::steady_clock::time_point> second_look;
    while (!stop->load()) {
        if (unwatch) {
            // While folders are open they are also looked at every tick: a location published
            // on the session bus changes without a window change.
            std::optional<std::chrono::steady_clock::time_point> deadline = second_look;
            // With no folder open nothing can close, so the tick is left out and only a pending
            // second look limits the wait.
            if (!previous.empty()) {
                const auto next_tick = std::chrono::steady_clock::now() + tick;
                deadline = deadline ? std::min(*deadline, next_tick) : next_tick;
            }
            wait_for_change(wake, deadline);
        } else {
            std::this_thread::sleep_for(tick);
        }
        if (stop->load()) {
            break;
        }
        // Taken before the look: a change after it marks the wake again.
        const bool changed = unwatch && wake.take();
        std::vector<std::string> current = open_folder_paths(*inputs.windows);
        record_closed_folders(inputs, previous, current, probe);
        previous = std::move(current);
        // Each change moves the second look further out, so it comes after the last of a burst;
        // once it is due and no new change came, it is cleared.
        if (changed) {
            second_look = std::chrono::steady_clock::now() + kExplorerSecondLook;
        } else if (second_look && std::chrono::steady_clock::now() >= *second_look) {
            second_look.reset();
        }
    }
    if (unwatch) {
        (*unwatch)();
    }
}

// Storing true in the returned flag ends the loop at its next check. The thread is detached, so
// there is nothing to join.
std::shared_ptr<std::atomic<bool>> start_explorer_monitor(ExplorerHistoryInputs inputs) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    if (!inputs.windows) {
        return stop;
    }
    try {
        std::thread([inputs = std::move(inputs), stop] {
            // Linux keeps 15 bytes of a thread's name.
            const std::string name = std::string(kExplorerHistoryThreadName).substr(0, 15);
            ::pthread_setname_np(::pthread_self(), name.c_str());
            run_explorer_history_loop(inputs, stop);
        }).detach();
    } catch (const std::system_error&) {
        // No history this run; nothing else changes.
    }
    return stop;
}

}  // namespace qm
