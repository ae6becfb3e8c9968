#pragma once
// Task<T>: a C++20 coroutine that runs on the UI thread. A task is driven by the App's
// foreground executor: it starts on a later turn of the event loop (App::spawn, Context::spawn)
// or when another task awaits it, and is resumed on the UI thread when what it awaits (a timer,
// a background job, another task) completes.
//
// Dropping a Task cancels it: the coroutine frame is destroyed at its current suspension point,
// nothing after that point runs, and late results of what it awaited are discarded on arrival.
// A task may drop its own handle while it runs (a reload that replaces itself): it then runs
// on to its next suspension point or its end and is destroyed there. A task awaiting a task
// that is dropped stays suspended, since there is no result to resume it with. detach() lets
// a task run to completion without a handle.
//
// Errors: an exception that escapes a task's body is kept and rethrown where the task is
// awaited; one that nobody observes (detached task, or dropped after finishing) is written to
// stderr.
//
// GCC 12: never write an owning lambda inline inside a `co_await` expression (build it into a
// named variable first), and never `co_await` inside `?:`.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm::uikit {

template <class T = void>
class Task;

namespace detail {

class ForegroundState;

// The state of one task shared by its handle, its promise and the executor.
struct TaskCore {
    std::coroutine_handle<> frame;            // null once destroyed
    std::weak_ptr<ForegroundState> executor;  // drives resumption on the UI thread
    std::weak_ptr<TaskCore> continuation;     // the task awaiting this one
    std::uint64_t continuation_wait = 0;      // its wait number at that await
    std::shared_ptr<void> keep_alive;         // a spawned lambda and its arguments
    std::uint64_t wait = 0;                   // bumped per suspension; stale resumes are ignored
    bool started = false;
    bool running = false;
    bool done = false;
    bool detached = false;
    bool cancel_requested = false;  // dropped while running: destroy after this step

    // Begins a suspension and returns its wait number (given back to resume_task).
    std::uint64_t begin_wait() { return ++wait; }
};

// Destroys the coroutine frame (then what it kept alive); safe to call twice.
void destroy_task_frame(TaskCore& core);
// Runs the task's first step now (UI thread); no-op if it already started.
void start_task(const std::shared_ptr<TaskCore>& core);
// Resumes the task if it is still suspended in wait number `wait` (UI thread).
void resume_task(const std::shared_ptr<TaskCore>& core, std::uint64_t wait);
// The handle is gone but the task runs on: the executor keeps it until it finishes.
void detach_task(const std::shared_ptr<TaskCore>& core);
// Prints an error that escaped a task nobody awaits.
void report_task_error(std::exception_ptr error);
// Aborts with a message about a misused task (awaiting an empty one, or one task twice).
[[noreturn]] void fail_task_await(const char* message);

class TaskPromiseBase {
public:
    TaskPromiseBase() : core_(std::make_shared<TaskCore>()) {}
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;
    ~TaskPromiseBase() {
        if (error_ && !error_observed_)
            report_task_error(error_);
    }

    const std::shared_ptr<TaskCore>& core() const { return core_; }

    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    void rethrow_if_failed() {
        if (error_) {
            error_observed_ = true;
            std::rethrow_exception(error_);
        }
    }

private:
    std::shared_ptr<TaskCore> core_;
    std::exception_ptr error_;
    bool error_observed_ = false;
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object();
    template <class V>
    requires std::is_convertible_v<V&&, T>
    void return_value(V&& value) { value_.emplace(std::forward<V>(value)); }
    T take_result() {
        rethrow_if_failed();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object();
    void return_void() {}
    void take_result() { rethrow_if_failed(); }
};

// Satisfied by the promises of Task coroutines: awaiters resume through the task's core.
template <class P>
concept TaskPromiseType = std::derived_from<P, TaskPromiseBase>;

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> frame)
        : frame_(frame), core_(frame.promise().core()) {
        core_->frame = frame;
    }
    Task(Task&& other) noexcept
        : frame_(std::exchange(other.frame_, {})), core_(std::move(other.core_)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            frame_ = std::exchange(other.frame_, {});
            core_ = std::move(other.core_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    // True when the handle holds a task (not default-constructed, moved from or detached).
    bool is_valid() const { return core_ != nullptr; }
    // True once the body has finished (returned or failed).
    bool is_done() const { return core_ && core_->done; }
    // Lets the task run to completion on its own; the handle becomes empty.
    void detach() {
        if (!core_)
            return;
        detail::detach_task(core_);
        frame_ = {};
        core_.reset();
    }

    // Awaiting a task (inside another task) starts it if needed and yields its result.
    auto operator co_await() & noexcept { return Awaiter{this}; }
    auto operator co_await() && noexcept { return Awaiter{this}; }

    // Used by the executor.
    const std::shared_ptr<detail::TaskCore>& core() const { return core_; }

private:
    struct Awaiter {
        Task* task;
        bool await_ready() const noexcept {
            if (!task->core_) {
                detail::fail_task_await(
                    "awaited a task that holds none (default-constructed, moved from or detached)");
            }
            return task->core_->done;
        }
        template <detail::TaskPromiseType P>
        bool await_suspend(std::coroutine_handle<P> outer) {
            const auto& inner = task->core_;
            const auto& outer_core = outer.promise().core();
            if (auto waiting = inner->continuation.lock(); waiting && waiting != outer_core)
                detail::fail_task_await("a task is awaited by two tasks at once");
            if (inner->executor.expired())
                inner->executor = outer_core->executor;
            inner->continuation = outer_core;
            inner->continuation_wait = outer_core->begin_wait();
            detail::start_task(inner);
            return !inner->done;  // finished at once: continue without suspending
        }
        T await_resume() { return task->frame_.promise().take_result(); }
    };

    void cancel() {
        if (!core_)
            return;
        if (core_->running) {
            core_->cancel_requested = true;
        } else {
            detail::destroy_task_frame(*core_);
        }
        frame_ = {};
        core_.reset();
    }

    std::coroutine_handle<promise_type> frame_;
    std::shared_ptr<detail::TaskCore> core_;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace qm::uikit
