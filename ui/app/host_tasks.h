#pragma once
// The host tasks of the native host service, run on its async runtime: the publish task (the
// host events published as soon as one is queued), the tick task (activations of the single
// instance, then the host events published, every 50 ms or, beside the publish task, at each
// activation; a tick with neither stays on the worker)
// and the maintenance task (every 500 ms: due window placements written, a pending history clear
// committed once its undo window has passed, the periodic history retention, the memory of
// paused searches trimmed, the configuration files looked at). Each tick hands its host work to
// the runtime's blocking pool and waits for it before the next tick, so the two runtime workers
// never run host work and never wait for a lock that host work holds.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_file_watch.h"
#include "core/config/window_state_files.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "ui/app/instance_guard.h"

namespace qm {

inline constexpr std::chrono::milliseconds kTickInterval{50};
inline constexpr std::chrono::milliseconds kMaintenanceInterval{500};
// The one grid of both periodic tasks (the steady clock's zero): every maintenance tick falls on
// a host tick, so the two wake the runtime together instead of apart.
inline constexpr std::chrono::steady_clock::time_point kHostTaskGridOrigin{};
// Most activation signals one tick reads; the rest wait for the next tick.
inline constexpr std::size_t kMaxActivationsPerTick = 64;

// Spawns a host task on the runtime and returns its handle.
runtime::TaskHandle spawn_host_task(runtime::AsyncRuntime& runtime,
                                    std::function<boost::asio::awaitable<void>()> task);

// What one tick read from the activation channel: the later starts without a verb (they ask
// for the history window, shown once however many came) and the verb lines of the others, in
// the order they arrived.
struct ActivationBatch {
    std::size_t plain = 0;
    std::vector<std::string> verb_lines;

    std::size_t size() const { return plain + verb_lines.size(); }
};

// Reads activation requests without waiting, at most kMaxActivationsPerTick, stopping at the
// first read that finds none (or the channel closed). `try_receive` stores a request's
// arguments where it is pointed.
ActivationBatch drain_activations(
    const std::function<ActivationRead(std::vector<std::string>*)>& try_receive);

// The host work of one tick: the activations read this tick (a verb line runs through the
// host's command runner; a plain start shows the history window once), then the host's queued
// events published on the event text channel.
void run_tick_step(const runtime::ApiServerState& state, const ActivationBatch& activations);

// Runs a verb line a later start gave through the host's command runner; its outcome goes to
// the log only, as nobody waits for it.
void run_instance_verb(const HostCore& host, std::string_view line);

// Whether a tick has host work for the blocking pool: an activation was read, or the host event
// queue holds an event or is being pushed to (its lock is busy). Never waits.
bool tick_has_work(const ActivationBatch& activations, HostEventQueue& queue);

// Told after each tick whether it ran its blocking step.
using TickObserver = std::function<void(bool ran_step)>;

// What the tick task waits for between ticks.
enum class TickWaits : std::uint8_t {
    // Every tick comes on the 50 ms grid.
    Period,
    // The publish task runs beside the tick: after the first tick, when the host event queue
    // has its wake descriptor (so that the publish task takes the events), the tick waits for
    // the activation channel's wake instead of the period and ends once the channel is closed;
    // without either descriptor it keeps the period.
    ForActivations,
};

// The tick task: every 50 ms (or, see TickWaits, at each activation) the activations are read
// on the worker, and a tick with work (see tick_has_work) runs run_tick_step on the blocking
// pool; an idle tick ends there, so a process that nothing happens to wakes one worker per tick
// and no blocking thread. The first tick always runs its step (it also finds the host event
// queue). A closed activation channel (a headless instance has no notifier) reads as empty.
boost::asio::awaitable<void> run_tick_task(runtime::AsyncRuntime& runtime,
                                           runtime::ApiServerState state,
                                           std::shared_ptr<ActivationReceiver> activations,
                                           TickObserver observe = {},
                                           TickWaits waits = TickWaits::Period);

// The publish task: waits on the host event queue's wake signal and, each time it is notified,
// publishes the queued events on the blocking pool, so an event queued outside a request (a
// capture's "clipChanged") leaves at once rather than on the next tick. It waits on the
// signal's descriptor and runs nothing while nothing is queued. A queue without a descriptor
// ends the task at once (logged): the tick task then publishes everything.
boost::asio::awaitable<void> run_publish_task(runtime::AsyncRuntime& runtime,
                                              runtime::ApiServerState state);

// The host work of one maintenance step, in this order: the due window placements written
// (a failure is logged, the states stay queued), a pending history clear committed once due,
// the periodic history retention, the memory of searches trimmed once they have paused, then a
// look at the configuration files (a file that became damaged, or readable again, is logged
// with its path and the reader's refusal). When the next step is due (next_maintenance_due).
std::optional<std::chrono::steady_clock::time_point> run_maintenance_step(
    const HostCore& host, WindowStateStore& window_states, ConfigFileWatch& config_files);

// When a duty of the maintenance step is next due: the earliest queued window state, the pending
// clear's deadline, the retention once asked for (10 s after its last run), the search memory's
// trim once searching paused; none while nothing is due until a wake.
std::optional<std::chrono::steady_clock::time_point> next_maintenance_due(
    const HostCore& host, WindowStateStore& window_states);

// The maintenance task: run_maintenance_step on the blocking pool at its start, then each time a
// duty comes due, the host's maintenance wake is notified or a file of the configuration folder
// changes (an inotify watch; without one, or without the wake, every 500 ms), for ever.
boost::asio::awaitable<void> run_maintenance_task(runtime::AsyncRuntime& runtime, HostCore host,
                                                  std::shared_ptr<WindowStateStore> window_states);

}  // namespace qm
