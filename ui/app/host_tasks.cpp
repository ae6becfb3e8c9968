#include "ui/app/host_tasks.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/logger.h>

#include "core/history/service/history_clear.h"
#include "core/history/service/history_retention.h"
#include "core/history/service/history_search.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/util/atomic_file.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/wake_signal.h"
#include "ui/app/command_line.h"

namespace qm {

namespace {

// A blocking step that threw is logged; the task goes on with its next tick. A step that never
// ran because the runtime is shutting down is not worth a line: the task learns of its
// cancellation at its next wait.
void log_step_end(const HostCore& host, std::string_view task, const runtime::TaskEnd& end) {
    if (host.log && !end.description.ends_with(" was cancelled")) {
        host.log->warn("Native host {} step did not finish error={}", task, end.description);
    }
}

std::filesystem::path data_root_of(const HostCore& host) {
    return host.layout->root;
}

}  // namespace

void run_instance_verb(const HostCore& host, std::string_view line) {
    auto reply = host.services->commands->run_verb(host, line, std::nullopt);
    if (!host.log) {
        return;
    }
    if (reply) {
        host.log->info("Single-instance verb ran line={}", capped_for_log(line));
    } else {
        host.log->warn("Single-instance verb failed line={} error={}", capped_for_log(line),
                       capped_for_log(reply.error()));
    }
}

runtime::TaskHandle spawn_host_task(runtime::AsyncRuntime& runtime,
                                    std::function<boost::asio::awaitable<void>()> task) {
    return runtime.spawn(std::move(task));
}

ActivationBatch drain_activations(
    const std::function<ActivationRead(std::vector<std::string>*)>& try_receive) {
    ActivationBatch batch;
    std::vector<std::string> arguments;
    while (batch.size() < kMaxActivationsPerTick &&
           try_receive(&arguments) == ActivationRead::Signal) {
        if (auto line = verb_line_of_arguments(arguments)) {
            batch.verb_lines.push_back(std::move(*line));
        } else {
            ++batch.plain;
        }
        arguments.clear();
    }
    return batch;
}

void run_tick_step(const runtime::ApiServerState& state, const ActivationBatch& activations) {
    const HostCore& host = state.host;
    if (activations.plain > 0 && host.log) {
        host.log->debug(
            "Single-instance activation received count={}; showing the history window is not "
            "available in this process",
            activations.plain);
    }
    for (const std::string& line : activations.verb_lines) {
        run_instance_verb(host, line);
    }
    runtime::publish_host_events(state);
}

bool tick_has_work(const ActivationBatch& activations, HostEventQueue& queue) {
    if (activations.size() > 0) {
        return true;
    }
    // A busy queue lock is a push under way: its event is work for this tick.
    const auto events = queue.try_lock();
    return !events || !(*events)->empty();
}

// Each blocking step's work is a named local moved into run_blocking: GCC 12 destroys a lambda
// temporary written inside a co_await expression twice.

boost::asio::awaitable<void> run_tick_task(runtime::AsyncRuntime& runtime,
                                           runtime::ApiServerState state,
                                           std::shared_ptr<ActivationReceiver> activations,
                                           TickObserver observe, TickWaits waits) {
    const auto executor = co_await boost::asio::this_coro::executor;
    runtime::IntervalTimer timer(executor, kTickInterval, kHostTaskGridOrigin);
    // The activation channel's wake, once the tick waits for it instead of the period.
    std::optional<boost::asio::posix::stream_descriptor> activation_wake;
    // Reached through the HostState lock, so only on the blocking pool: the first tick's step
    // hands it back, and from then on an idle tick is recognised on the worker.
    std::shared_ptr<HostEventQueue> queue;
    for (;;) {
        if (activation_wake) {
            co_await activation_wake->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                                 boost::asio::use_awaitable);
            // Taken before the read: a request that arrives after it marks the wake again.
            (void)activations->wake()->take();
        } else {
            co_await timer.tick();
        }
        bool closed = false;
        ActivationBatch batch =
            drain_activations([&activations, &closed](std::vector<std::string>* arguments) {
                const ActivationRead read = activations->try_receive(arguments);
                closed = read == ActivationRead::Closed;
                return read;
            });
        if (queue && !tick_has_work(batch, *queue)) {
            if (observe) {
                observe(false);
            }
            if (activation_wake && closed) {
                co_return;  // no request can come any more, and the events leave without us
            }
            continue;
        }
        auto step = [step_state = state, batch = std::move(batch), find_queue = !queue] {
            run_tick_step(step_state, batch);
            return find_queue ? step_state.host.state->lock()->events
                              : std::shared_ptr<HostEventQueue>();
        };
        auto done = co_await runtime.run_blocking(std::move(step));
        if (!done) {
            log_step_end(state.host, "tick", done.error());
        } else if (*done) {
            queue = std::move(*done);
        }
        if (observe) {
            observe(true);
        }
        if (!activation_wake && waits == TickWaits::ForActivations && queue &&
            queue->wake().fd() >= 0) {
            if (closed) {
                co_return;
            }
            const WakeSignal* wake = activations->wake();
            // The descriptor object closes what it holds, and the signal keeps its own.
            const int fd = wake == nullptr || wake->fd() < 0 ? -1 : ::dup(wake->fd());
            if (fd >= 0) {
                activation_wake.emplace(executor, fd);
            }
        }
    }
}

boost::asio::awaitable<void> run_publish_task(runtime::AsyncRuntime& runtime,
                                              runtime::ApiServerState state) {
    auto find_queue = [queue_host = state.host] { return queue_host.state->lock()->events; };
    auto found = co_await runtime.run_blocking(std::move(find_queue));
    if (!found) {
        log_step_end(state.host, "publish", found.error());
        co_return;
    }
    const std::shared_ptr<HostEventQueue> queue = std::move(*found);
    // The descriptor object closes what it holds, and the signal keeps its own.
    const int wake_fd = queue->wake().fd() < 0 ? -1 : ::dup(queue->wake().fd());
    if (wake_fd < 0) {
        const std::string reason =
            queue->wake().fd() < 0 ? std::string("no wake descriptor") : os_error_text(errno);
        if (state.host.log) {
            state.host.log->warn(
                "Native host publish task not started; host events wait for the tick error={}",
                reason);
        }
        co_return;
    }
    boost::asio::posix::stream_descriptor wake(co_await boost::asio::this_coro::executor, wake_fd);
    for (;;) {
        co_await wake.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                 boost::asio::use_awaitable);
        // Taken before the drain: an event pushed after the drain notifies again.
        queue->wake().take();
        auto step = [step_state = state] { runtime::publish_host_events(step_state); };
        auto done = co_await runtime.run_blocking(std::move(step));
        if (!done) {
            log_step_end(state.host, "publish", done.error());
        }
    }
}

std::optional<std::chrono::steady_clock::time_point> run_maintenance_step(
    const HostCore& host, WindowStateStore& window_states, ConfigFileWatch& config_files) {
    const auto failure = flush_due_window_states(window_states, std::chrono::steady_clock::now(),
                                                 [&host] { return data_root_of(host); });
    if (failure && host.log) {
        host.log->warn("Window state save failed; latest state remains queued error={}", *failure);
    }
    commit_deferred_clear(host);
    run_history_retention(host, false);
    if (host.history_search_cache) {
        trim_search_memory_when_quiet(*host.history_search_cache, std::chrono::steady_clock::now());
    }
    for (const ConfigFileNotice& notice : config_files.poll()) {
        if (!host.log) {
            continue;
        }
        if (notice.damage) {
            host.log->warn(
                "Configuration file cannot be read; the running settings stay, saves into it are "
                "refused and the next start stops at it path={} error={}",
                notice.path.string(), *notice.damage);
        } else {
            host.log->info("Configuration file readable again path={}", notice.path.string());
        }
    }
    return next_maintenance_due(host, window_states);
}

std::optional<std::chrono::steady_clock::time_point> next_maintenance_due(
    const HostCore& host, WindowStateStore& window_states) {
    std::optional<std::chrono::steady_clock::time_point> due = next_window_state_due(window_states);
    const auto include = [&due](std::chrono::steady_clock::time_point at) {
        if (!due || at < *due) {
            due = at;
        }
    };
    {
        const auto state = host.state->lock();
        if (state->pending_history_clear) {
            include(state->pending_history_clear->deadline);
        }
        if (state->retention_cleanup_due) {
            include(state->last_retention_run ? *state->last_retention_run + kRetentionPeriod
                                              : std::chrono::steady_clock::now());
        }
    }
    if (host.history_search_cache) {
        const auto searched = host.history_search_cache->searched_at.lock();
        if (*searched) {
            include(**searched + kSearchMemoryQuietPeriod);
        }
    }
    return due;
}

namespace {

// The inotify watch of the configuration folder: the files the batch writer merges into are
// written in place or replaced by a rename, by this process or another one.
class ConfigFolderWatch {
public:
    explicit ConfigFolderWatch(std::filesystem::path folder)
        : folder_(std::move(folder)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

    // The descriptor, readable once an event is queued; -1 without inotify.
    int fd() const { return fd_.get(); }

    // Watches the folder unless it already does; false while the folder cannot be watched (it
    // does not exist, or inotify is out of watches).
    bool ensure_watched() {
        if (watch_ >= 0) {
            return true;
        }
        if (fd_.get() < 0) {
            return false;
        }
        constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                          IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                          IN_MOVE_SELF;
        watch_ = ::inotify_add_watch(fd_.get(), folder_.c_str(), kEvents);
        return watch_ >= 0;
    }

    // Reads every queued event without waiting (the step that follows looks at the files), and
    // forgets the watch when it went with the folder, so that ensure_watched makes it anew.
    void take() {
        bool watch_gone = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                    watch_gone = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (watch_gone && watch_ >= 0) {
            (void)::inotify_rm_watch(fd_.get(), watch_);
            watch_ = -1;
        }
    }

private:
    std::filesystem::path folder_;
    UniqueFd fd_;
    int watch_ = -1;
};

// A duty that is still due right after a step (a write that failed, a clear held back) is tried
// again after the step's old period, not at once.
std::chrono::steady_clock::time_point wait_until(
    std::optional<std::chrono::steady_clock::time_point> due, bool watched,
    std::chrono::steady_clock::time_point now) {
    const auto retry = now + kMaintenanceInterval;
    if (!watched) {
        // Without a wake or a folder watch, the step looks at its period as before.
        return retry;
    }
    if (!due) {
        return std::chrono::steady_clock::time_point::max();
    }
    return std::max(*due, retry);
}

// Waits for the maintenance wake, a change in the configuration folder or the deadline, whichever
// comes first.
boost::asio::awaitable<void> wait_for_maintenance(boost::asio::posix::stream_descriptor* wake,
                                                  boost::asio::posix::stream_descriptor* folder,
                                                  boost::asio::steady_timer& deadline) {
    using namespace boost::asio::experimental::awaitable_operators;
    constexpr auto kRead = boost::asio::posix::stream_descriptor::wait_read;
    if (wake != nullptr && folder != nullptr) {
        co_await (wake->async_wait(kRead, boost::asio::use_awaitable) ||
                  folder->async_wait(kRead, boost::asio::use_awaitable) ||
                  deadline.async_wait(boost::asio::use_awaitable));
    } else if (wake != nullptr) {
        co_await (wake->async_wait(kRead, boost::asio::use_awaitable) ||
                  deadline.async_wait(boost::asio::use_awaitable));
    } else {
        co_await deadline.async_wait(boost::asio::use_awaitable);
    }
}

}  // namespace

boost::asio::awaitable<void> run_maintenance_task(runtime::AsyncRuntime& runtime, HostCore host,
                                                  std::shared_ptr<WindowStateStore> window_states) {
    const auto executor = co_await boost::asio::this_coro::executor;
    window_states->lock()->queued = host.maintenance_wake;
    auto config_files = std::make_shared<ConfigFileWatch>(host.layout->configs);
    ConfigFolderWatch folder_watch(host.layout->configs);
    // The descriptor objects close what they hold; the signal and the watch keep their own.
    std::optional<boost::asio::posix::stream_descriptor> wake;
    if (host.maintenance_wake && host.maintenance_wake->fd() >= 0) {
        if (const int fd = ::dup(host.maintenance_wake->fd()); fd >= 0) {
            wake.emplace(executor, fd);
        }
    }
    std::optional<boost::asio::posix::stream_descriptor> folder;
    if (wake && folder_watch.fd() >= 0) {
        if (const int fd = ::dup(folder_watch.fd()); fd >= 0) {
            folder.emplace(executor, fd);
        }
    }
    boost::asio::steady_timer deadline(executor);
    for (;;) {
        // Taken before the step: a duty made due after its look marks the wake again.
        if (host.maintenance_wake) {
            (void)host.maintenance_wake->take();
        }
        folder_watch.take();
        const bool watched = folder && folder_watch.ensure_watched();
        auto step = [step_host = host, window_states, config_files] {
            return run_maintenance_step(step_host, *window_states, *config_files);
        };
        auto done = co_await runtime.run_blocking(std::move(step));
        std::optional<std::chrono::steady_clock::time_point> due;
        if (!done) {
            log_step_end(host, "maintenance", done.error());
            due = std::chrono::steady_clock::now();
        } else {
            due = *done;
        }
        deadline.expires_at(wait_until(due, watched, std::chrono::steady_clock::now()));
        co_await wait_for_maintenance(wake ? &*wake : nullptr, watched ? &*folder : nullptr,
                                      deadline);
    }
}

}  // namespace qm
