#pragma once
// The executors of the App: the foreground executor drives tasks, timers and posted callbacks
// on the UI thread (on Qt's event loop); the background executor is a small thread pool whose
// results come back to the UI thread. Poster posts callbacks to the UI thread from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "uikit/task.h"

namespace qm::uikit {

class App;

// A monotonic instant (never jumps with the wall clock).
using Instant = std::chrono::steady_clock::time_point;

namespace detail {
struct PostQueue;
}

// A copyable, thread-safe handle that posts callbacks to the UI thread. Callbacks run in
// posting order inside an effect cycle; once the App is gone posting does nothing.
class Poster {
public:
    Poster() = default;  // posts nowhere
    explicit Poster(std::shared_ptr<detail::PostQueue> queue) : queue_(std::move(queue)) {}

    // Queues fn to run on the UI thread; false (and fn dropped) when the App is gone.
    bool post(std::move_only_function<void(App&)> fn) const;

private:
    std::shared_ptr<detail::PostQueue> queue_;
};

// What a spawned task gets to reach the App across suspensions. No task runs after its App is
// gone (the App destroys detached tasks; a handle kept longer holds a task that never resumes),
// so the reference is valid whenever the task runs.
class AsyncApp {
public:
    explicit AsyncApp(App& app) : app_(&app) {}

    App& app() const { return *app_; }
    operator App&() const { return *app_; }

private:
    App* app_;
};

namespace detail {

// Timer bookkeeping of the foreground executor, for the timer awaitable.
int start_timer(const std::weak_ptr<ForegroundState>& state, std::chrono::milliseconds delay,
                std::function<void()> fire);
void cancel_timer(const std::weak_ptr<ForegroundState>& state, int timer_id);
// Schedules the task's first step for a later turn of the event loop.
void schedule_task_start(const std::shared_ptr<ForegroundState>& state,
                         const std::shared_ptr<TaskCore>& core);

template <class F>
struct SpawnHolder {
    F fn;
    AsyncApp cx;
};

}  // namespace detail

// Awaitable of ForegroundExecutor::timer; resumes the awaiting task on the UI thread after the
// delay. Destroying it (the task was cancelled) stops the timer.
class TimerAwaitable {
public:
    TimerAwaitable(std::weak_ptr<detail::ForegroundState> state, std::chrono::milliseconds delay)
        : state_(std::move(state)), delay_(delay) {}
    TimerAwaitable(TimerAwaitable&& other) noexcept
        : state_(std::move(other.state_)),
          delay_(other.delay_),
          timer_id_(std::exchange(other.timer_id_, 0)) {}
    TimerAwaitable(const TimerAwaitable&) = delete;
    TimerAwaitable& operator=(const TimerAwaitable&) = delete;
    TimerAwaitable& operator=(TimerAwaitable&&) = delete;
    ~TimerAwaitable() {
        if (timer_id_ != 0)
            detail::cancel_timer(state_, timer_id_);
    }

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromiseType P>
    void await_suspend(std::coroutine_handle<P> handle) {
        std::weak_ptr<detail::TaskCore> core = handle.promise().core();
        const std::uint64_t wait = handle.promise().core()->begin_wait();
        timer_id_ = detail::start_timer(state_, delay_, [core, wait, this] {
            timer_id_ = 0;  // fired: nothing to cancel (the awaitable lives while the task waits)
            if (auto strong = core.lock())
                detail::resume_task(strong, wait);
        });
    }
    void await_resume() const noexcept {}

private:
    std::weak_ptr<detail::ForegroundState> state_;
    std::chrono::milliseconds delay_;
    int timer_id_ = 0;
};

// Runs tasks, timers and posted callbacks on the UI thread.
class ForegroundExecutor {
public:
    explicit ForegroundExecutor(App& app);
    ~ForegroundExecutor();
    ForegroundExecutor(const ForegroundExecutor&) = delete;
    ForegroundExecutor& operator=(const ForegroundExecutor&) = delete;

    // Inside a task: co_await timer(20ms) resumes after at least that long (rounded up to ms).
    TimerAwaitable timer(std::chrono::nanoseconds delay);

    // Starts fn(AsyncApp&) -> Task<R> on a later turn of the event loop; dropping the returned
    // task cancels it. fn (a lambda and its captures) lives as long as the task.
    template <class F>
    auto spawn(F&& fn) {
        using Holder = detail::SpawnHolder<std::decay_t<F>>;
        auto holder = std::make_shared<Holder>(Holder{std::forward<F>(fn), AsyncApp(app_)});
        auto task = std::invoke(holder->fn, holder->cx);
        adopt(task.core(), std::move(holder));
        return task;
    }

    // A handle that posts callbacks here from any thread.
    Poster poster() const;

    // Test helpers: process Qt events until `condition` holds (true) or `timeout` passes (false).
    bool run_until(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Process Qt events until no posted callback, task start, timer or background job of this
    // App is pending (timers are waited for); false if that does not happen within `timeout`.
    bool run_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Posted callbacks, task starts and timers not yet run.
    std::size_t pending_work() const;

    // Used by the App: stops timers and destroys the frames of detached tasks.
    void shut_down();

private:
    void adopt(const std::shared_ptr<detail::TaskCore>& core, std::shared_ptr<void> keep_alive);

    App& app_;
    std::shared_ptr<detail::ForegroundState> state_;
};

namespace detail {

// The result slot of one background job; shared by the job and its awaitable.
template <class R>
struct JobState {
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::mutex mutex;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    std::weak_ptr<TaskCore> waiter;  // set while a task awaits the result
    std::uint64_t waiter_wait = 0;
    Poster poster;
};

}  // namespace detail

// Awaitable result of BackgroundExecutor::spawn. The job starts at once; awaiting it (inside a
// task) yields its result on the UI thread, and rethrows there an exception thrown by the job.
// Dropping it (or cancelling the awaiting task) discards the result when it arrives.
template <class R>
class BackgroundTask {
public:
    explicit BackgroundTask(std::shared_ptr<detail::JobState<R>> state)
        : state_(std::move(state)) {}

    bool await_ready() {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }
    template <detail::TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return false;
        state_->waiter = handle.promise().core();
        state_->waiter_wait = handle.promise().core()->begin_wait();
        return true;
    }
    R await_resume() {
        std::lock_guard lock(state_->mutex);
        if (state_->error)
            std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*state_->value);
    }

private:
    std::shared_ptr<detail::JobState<R>> state_;
};

// A pool of min(4, hardware) threads named "uikit-bg". Jobs must not touch the App or entities;
// they hand their result back to the UI thread.
class BackgroundExecutor {
public:
    explicit BackgroundExecutor(Poster poster);
    ~BackgroundExecutor();  // queued jobs that have not started are dropped; running ones finish
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    // Runs fn() on the pool; co_await the result inside a task.
    template <class F>
    BackgroundTask<std::invoke_result_t<std::decay_t<F>&>> spawn(F&& fn) {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        auto state = std::make_shared<detail::JobState<R>>();
        state->poster = poster_;
        submit([state, fn = std::forward<F>(fn)]() mutable {
            std::exception_ptr error;
            std::optional<typename detail::JobState<R>::Value> value;
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    value.emplace();
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                error = std::current_exception();
            }
            std::shared_ptr<TaskCore> waiter;
            std::uint64_t wait = 0;
            {
                std::lock_guard lock(state->mutex);
                state->value = std::move(value);
                state->error = error;
                state->finished = true;
                waiter = state->waiter.lock();
                wait = state->waiter_wait;
            }
            if (waiter) {
                std::weak_ptr<TaskCore> weak = waiter;
                waiter.reset();
                state->poster.post([weak, wait](App&) {
                    if (auto core = weak.lock())
                        detail::resume_task(core, wait);
                });
            }
        });
        return BackgroundTask<R>(std::move(state));
    }

    // Runs fn() on the pool with no result.
    void run(std::move_only_function<void()> fn) { submit(std::move(fn)); }

    std::size_t thread_count() const { return threads_.size(); }
    // Jobs submitted and not yet finished.
    std::size_t jobs_in_flight() const { return in_flight_.load(); }

private:
    using TaskCore = detail::TaskCore;
    void submit(std::move_only_function<void()> job);
    void worker_loop();

    Poster poster_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::move_only_function<void()>> queue_;
    bool stopping_ = false;
    std::atomic<std::size_t> in_flight_{0};
    std::vector<std::thread> threads_;
};

}  // namespace qm::uikit
