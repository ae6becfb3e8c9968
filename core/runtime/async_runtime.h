#pragma once
// The host's async runtime: one Boost.Asio io_context run by a fixed number of named worker
// threads (the network I/O, the timers and every async task: the loopback server, the event
// bridge, the periodic host tasks) and a blocking pool that grows on demand for host work.
// Host operations take locks, touch files and the store, so they never run on a worker: a task
// hands them to the blocking pool with run_blocking and awaits the outcome. An event the reactor
// delivers is run by the worker it woke, without waking the other one, so an idle process with
// a periodic task wakes one worker per period.
//
// Shut-down asks every task to cancel, stops the io_context and waits a bounded time for the
// workers and the blocking threads; threads still busy after the bound are abandoned (the
// process is about to end).

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "core/util/expected.h"

namespace qm::runtime {

namespace asio = boost::asio;

// How a job of the blocking pool or a spawned task ended without a value: "task N was
// cancelled", "task N panicked", or "task N panicked with message \"...\"" (the exception's
// what() written as a quoted, backslash-escaped string).
struct TaskEnd {
    std::string description;
    bool operator==(const TaskEnd&) const = default;
};

// A spawned task. cancel() asks the task to stop at its next wait (its pending asynchronous
// operation completes with operation_aborted); it does not wait for the task. Dropping the
// handle does not cancel the task.
class TaskHandle {
public:
    TaskHandle() = default;
    void cancel();
    bool valid() const { return static_cast<bool>(state_); }

private:
    friend class AsyncRuntime;
    struct State;
    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

struct RuntimeOptions {
    std::size_t workers = 2;
    std::string worker_name = "stowlark-native";  // at most 15 bytes reach the system
    std::string blocking_name = "stowlark-block";
    std::size_t max_blocking_threads = 512;
    // A blocking thread ends after this long without a job; idle threads take new jobs most
    // recently idle first, so the threads a burst added end even while jobs keep arriving.
    std::chrono::milliseconds blocking_idle_timeout{10000};
};

class AsyncRuntime {
public:
    // Starts the workers; the error text when a thread cannot be started.
    static Expected<std::unique_ptr<AsyncRuntime>, std::string> start(RuntimeOptions options = {});
    ~AsyncRuntime();  // shutdown(2 s) when not yet shut down
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    asio::io_context& io_context();
    asio::any_io_executor executor();

    // Spawns an async task on the workers, on a strand of its own (its coroutine never runs on
    // two workers at once). The task's exceptions are caught and logged at warning level
    // through the default logger; they never end the process. A task that ends by its
    // cancellation (its wait aborted, its channel receive cancelled, or operations raced together
    // that all ended so) is logged as cancelled, at debug level; operations raced together that
    // all failed are logged by the first one's failure.
    TaskHandle spawn(std::function<asio::awaitable<void>()> task);

    // Runs `work` on the blocking pool and resumes the calling coroutine on its own executor
    // when it is done: the value, or how it ended (an exception, or the runtime shutting down
    // before it ran). Never blocks a worker. Work without a value gives
    // Expected<void, TaskEnd>. The wait itself is not cancellable: a cancelled task learns
    // of it at its next wait, once the work is done (work never stops half-way). The work's
    // captures are released before the coroutine resumes.
    template <class F>
    asio::awaitable<Expected<std::invoke_result_t<F&>, TaskEnd>> run_blocking(F work);

    // Posts a plain job to the blocking pool (a new thread when every one is busy, up to the
    // limit; above it the job waits in the queue). False once the runtime is shut down.
    bool post_blocking(std::function<void()> job);

    // The number given to the next task ("task N" in TaskEnd texts).
    std::uint64_t next_task_number();

    // True when the calling thread is one of this runtime's workers or blocking threads.
    bool running_in_this_runtime() const;

    // Cancels every spawned task, stops the workers, drops the blocking jobs that have not
    // started (their run_blocking callers get "task N was cancelled") and waits at most `bound`
    // for the workers and the blocking threads; idempotent. When called from a thread of this
    // runtime it does not wait. The tasks' coroutines are destroyed with the io_context.
    void shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

private:
    AsyncRuntime() = default;
    // Queues a job of the blocking pool; false (the job dropped) once the runtime is shut down.
    bool submit_blocking(std::move_only_function<void()> job);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A periodic timer whose first tick is immediate and which skips missed ticks: when the caller
// comes back late, the tick that fell due is delivered at once and the following ones return to
// the grid (start + k * period); ticks due in between are dropped, never delivered in a burst.
//
// The grid starts at the timer's start, or at `grid_origin` when one is given: timers of one
// origin whose periods divide one another then fall due together and wake the runtime once.
//
// It belongs to the task that ticks it: it must not outlive its executor's io_context.
class IntervalTimer {
public:
    IntervalTimer(asio::any_io_executor executor, std::chrono::steady_clock::duration period);
    IntervalTimer(asio::any_io_executor executor, std::chrono::steady_clock::duration period,
                  std::chrono::steady_clock::time_point grid_origin);
    // Waits for the next tick; throws boost::system::system_error(operation_aborted) when the
    // task is cancelled.
    asio::awaitable<void> tick();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The last point of the grid (origin + k * period) at or before `now`; `now` itself when it is
// before the origin.
std::chrono::steady_clock::time_point last_grid_point(std::chrono::steady_clock::time_point origin,
                                                      std::chrono::steady_clock::duration period,
                                                      std::chrono::steady_clock::time_point now);

// When an interval timer whose tick was due at `due` and was delivered at `now` ticks next: one
// period later when the caller was on time, else the first point of the grid (due + k * period)
// after `now`, so that ticks missed meanwhile are dropped rather than delivered in a burst.
std::chrono::steady_clock::time_point next_interval_tick(std::chrono::steady_clock::time_point due,
                                                         std::chrono::steady_clock::duration period,
                                                         std::chrono::steady_clock::time_point now);

}  // namespace qm::runtime

#include "core/runtime/async_runtime_inl.h"
