#include "core/runtime/async_runtime.h"

#include <pthread.h>

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/util/expected.h"
#include "core/util/utf.h"

namespace qm::runtime {

// A spawned task's cancellation: its signal is emitted only on the task's strand, the one
// executor the task's coroutine runs on, because asio's cancellation signals are not
// thread-safe. The strand is dropped when the task ends and before the io_context is destroyed
// (a strand must not outlive its io_context).
struct TaskHandle::State {
    std::uint64_t number = 0;
    std::weak_ptr<asio::io_context> context;  // shares the runtime's life
    std::mutex mutex;                         // guards strand
    std::optional<asio::any_io_executor> strand;
    asio::cancellation_signal signal;  // on the strand only
    bool finished = false;             // on the strand only
};

namespace {

// The runtime whose worker or blocking thread the calling thread is, if any.
thread_local const void* current_runtime = nullptr;

void name_this_thread(const std::string& name) {
    const std::string cut = name.substr(0, 15);  // the system's limit
    pthread_setname_np(pthread_self(), cut.c_str());
}

// The text with quotes, backslashes and control characters escaped, in double quotes; a
// malformed UTF-8 sequence is written as U+FFFD.
std::string quoted_message(std::string_view text) {
    std::string out = "\"";
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char decoded = decode_utf8_at(text, offset);
        const char32_t c = decoded.code_point;
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else if (c == 0xFFFD) {
                    append_utf8(out, c);
                } else {
                    out.append(text.substr(offset, decoded.length));
                }
        }
        offset += decoded.length;
    }
    out += '"';
    return out;
}

// An idle blocking thread's wake-up: the thread waits on its own condition until a job is handed
// to it, the pool stops or its idle deadline passes.
struct IdleWaiter {
    std::condition_variable wake;
    bool woken = false;  // a job was queued for it (it leaves the idle stack then)
};

// Threads of the blocking pool: started on demand, each ends after an idle timeout or when the
// pool stops. The threads are detached and hold the pool; shut-down waits on `threads`.
//
// Idle threads are woken most-recently-idle first: the pool's surplus settles at the bottom of
// the idle stack and reaches its idle timeout even while periodic jobs keep arriving (waking any
// idle thread instead would keep restarting every thread's timeout, and a pool grown by a burst
// would never shrink).
struct BlockingPool {
    std::mutex mutex;
    std::condition_variable thread_ended;
    std::deque<std::move_only_function<void()>> queue;
    std::vector<IdleWaiter*> idle;  // most recently idle last
    std::size_t woken = 0;          // taken off `idle` for a job and not yet running again
    std::size_t threads = 0;        // started and not yet ended
    bool stopped = false;

    std::string name;
    std::size_t max_threads = 1;
    std::chrono::milliseconds idle_timeout{0};
    const void* owner = nullptr;
};

void run_pool_job(std::move_only_function<void()>& job) {
    try {
        job();
    } catch (const std::exception& error) {
        spdlog::warn("blocking job panicked with message {}", quoted_message(error.what()));
    } catch (...) {
        spdlog::warn("blocking job panicked");
    }
}

void blocking_thread_main(const std::shared_ptr<BlockingPool>& pool) {
    name_this_thread(pool->name);
    current_runtime = pool->owner;
    std::unique_lock lock(pool->mutex);
    IdleWaiter waiter;
    // Set when the thread goes idle after work; a wake-up that finds no job left (another thread
    // took it) does not extend it.
    auto deadline = std::chrono::steady_clock::time_point::max();
    while (!pool->stopped) {
        if (!pool->queue.empty()) {
            deadline = std::chrono::steady_clock::time_point::max();
            {
                auto job = std::move(pool->queue.front());
                pool->queue.pop_front();
                lock.unlock();
                run_pool_job(job);
            }  // the job and its captures are gone before the lock is taken again
            lock.lock();
            continue;
        }
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            deadline = std::chrono::steady_clock::now() + pool->idle_timeout;
        }
        waiter.woken = false;
        pool->idle.push_back(&waiter);
        const bool woken =
            waiter.wake.wait_until(lock, deadline, [&] { return pool->stopped || waiter.woken; });
        if (waiter.woken) {
            --pool->woken;
        } else {
            std::erase(pool->idle, &waiter);
        }
        if (!woken) {
            break;
        }
    }
    current_runtime = nullptr;
    --pool->threads;
    pool->thread_ended.notify_all();
}

// Queues the job and wakes the most recently idle thread for it, or starts a thread when no idle
// one will take it; false when the pool is stopped or no thread at all could be started (the job
// is then destroyed here).
bool submit_to_pool(const std::shared_ptr<BlockingPool>& pool,
                    std::move_only_function<void()> job) {
    std::move_only_function<void()> refused;
    {
        std::lock_guard lock(pool->mutex);
        if (pool->stopped) {
            refused = std::move(job);
        } else {
            pool->queue.push_back(std::move(job));
            if (!pool->idle.empty()) {
                IdleWaiter& waiter = *pool->idle.back();
                pool->idle.pop_back();
                waiter.woken = true;
                ++pool->woken;
                waiter.wake.notify_one();
            } else if (pool->queue.size() > pool->woken && pool->threads < pool->max_threads) {
                ++pool->threads;
                try {
                    std::thread([pool] { blocking_thread_main(pool); }).detach();
                } catch (const std::system_error& error) {
                    --pool->threads;
                    spdlog::warn("could not start a blocking thread: {}", error.what());
                    if (pool->threads == 0) {
                        refused = std::move(pool->queue.back());
                        pool->queue.pop_back();
                    }
                }
            }
        }
    }
    return !refused;
}

// Operations raced together that all failed end the task with asio's multiple_exceptions, which
// keeps the first operation's exception only: that one tells how the task ended.
std::exception_ptr first_failure(std::exception_ptr error) {
    for (;;) {
        try {
            std::rethrow_exception(error);
        } catch (const asio::multiple_exceptions& several) {
            std::exception_ptr first = several.first_exception();
            if (!first) {
                return error;
            }
            error = std::move(first);
        } catch (...) {
            return error;
        }
    }
}

void log_task_end(std::uint64_t number, const std::exception_ptr& error) {
    if (!error) {
        return;
    }
    const std::exception_ptr failure = first_failure(error);
    try {
        std::rethrow_exception(failure);
    } catch (const boost::system::system_error& ended) {
        // A cancelled wait ends with operation_aborted, a cancelled channel receive with
        // channel_cancelled.
        if (ended.code() == asio::error::operation_aborted ||
            ended.code() == asio::experimental::error::channel_cancelled) {
            spdlog::debug("task {} was cancelled", number);
            return;
        }
        spdlog::warn("{}", detail::panicked_task_text(number, failure));
    } catch (...) {
        spdlog::warn("{}", detail::panicked_task_text(number, failure));
    }
}

}  // namespace

namespace detail {

std::string cancelled_task_text(std::uint64_t number) {
    return fmt::format("task {} was cancelled", number);
}

std::string panicked_task_text(std::uint64_t number, const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& exception) {
        return fmt::format("task {} panicked with message {}", number,
                           quoted_message(exception.what()));
    } catch (...) {
    }
    return fmt::format("task {} panicked", number);
}

}  // namespace detail

// Everything the threads share with the runtime object. Workers hold it while they run, so a
// worker abandoned by shut-down keeps its io_context alive.
struct AsyncRuntime::Impl {
    // The end of a spawned task, on its strand. It carries the task's cancellation slot but no
    // executor of its own: the cancellation handler that co_spawn then installs in the task's
    // signal holds no executor either, so a TaskHandle may outlive the io_context (the signal
    // emits only on the strand anyway).
    struct TaskCompletion {
        using cancellation_slot_type = asio::cancellation_slot;
        cancellation_slot_type get_cancellation_slot() const noexcept {
            return state->signal.slot();
        }
        void operator()(const std::exception_ptr& error) const {
            state->finished = true;
            {
                std::lock_guard lock(state->mutex);
                state->strand.reset();
            }
            log_task_end(state->number, error);
        }
        std::shared_ptr<TaskHandle::State> state;
    };

    struct Core {
        // The io_context is told to expect one thread although every worker runs it: a worker
        // that the reactor wakes then runs what it found itself instead of first waking
        // another worker to take the reactor over, so a lone timer or socket event wakes one
        // thread, not two. Locking stays on (the hint is not one of the unlocked ones), and a
        // completion posted from outside (a blocking job's end) still goes to an idle worker,
        // or interrupts the reactor when every worker is busy.
        Core() : io(1) {}
        ~Core() {
            // Task handles may outlive the runtime: their strands must go while the io_context
            // is still there.
            std::lock_guard lock(tasks_mutex);
            for (const auto& weak : tasks) {
                if (const auto state = weak.lock()) {
                    std::lock_guard state_lock(state->mutex);
                    state->strand.reset();
                }
            }
        }

        asio::io_context io;
        asio::executor_work_guard<asio::io_context::executor_type> keep_running{io.get_executor()};
        std::atomic<std::uint64_t> next_task{1};
        std::mutex tasks_mutex;
        std::vector<std::weak_ptr<TaskHandle::State>> tasks;
    };

    // Which workers have left their loop.
    struct WorkerExits {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<bool> done;
        std::size_t running = 0;
    };

    std::shared_ptr<Core> core;
    std::shared_ptr<BlockingPool> pool;
    std::shared_ptr<WorkerExits> exits;
    std::vector<std::thread> workers;
    std::atomic<bool> stop_requested{false};
    std::mutex join_mutex;  // guards workers
};

void TaskHandle::cancel() {
    if (!state_) {
        return;
    }
    const auto context = state_->context.lock();
    if (!context) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    if (!state_->strand) {
        return;
    }
    asio::post(*state_->strand, [state = state_] {
        if (!state->finished) {
            state->signal.emit(asio::cancellation_type::terminal);
        }
    });
}

Expected<std::unique_ptr<AsyncRuntime>, std::string> AsyncRuntime::start(RuntimeOptions options) {
    const std::size_t workers = std::max<std::size_t>(options.workers, 1);
    std::unique_ptr<AsyncRuntime> runtime(new AsyncRuntime());
    runtime->impl_ = std::make_unique<Impl>();
    Impl& impl = *runtime->impl_;
    impl.core = std::make_shared<Impl::Core>();
    impl.pool = std::make_shared<BlockingPool>();
    impl.pool->name = options.blocking_name;
    impl.pool->max_threads = std::max<std::size_t>(options.max_blocking_threads, 1);
    impl.pool->idle_timeout = options.blocking_idle_timeout;
    impl.pool->owner = impl.core.get();
    impl.exits = std::make_shared<Impl::WorkerExits>();
    impl.exits->done.assign(workers, false);

    for (std::size_t index = 0; index < workers; ++index) {
        {
            std::lock_guard lock(impl.exits->mutex);
            ++impl.exits->running;
        }
        try {
            impl.workers.emplace_back([core = impl.core, exits = impl.exits, index,
                                       name = options.worker_name]() mutable {
                name_this_thread(name);
                current_runtime = core.get();
                for (;;) {
                    try {
                        core->io.run();
                        break;
                    } catch (const std::exception& error) {
                        spdlog::warn("a runtime handler failed: {}", error.what());
                    } catch (...) {
                        spdlog::warn("a runtime handler failed");
                    }
                }
                current_runtime = nullptr;
                // The runtime object, when it is still there, destroys the io_context on its
                // own thread.
                core.reset();
                {
                    std::lock_guard lock(exits->mutex);
                    exits->done[index] = true;
                    --exits->running;
                }
                exits->changed.notify_all();
            });
        } catch (const std::system_error& error) {
            {
                std::lock_guard lock(impl.exits->mutex);
                --impl.exits->running;
                impl.exits->done[index] = true;
            }
            runtime->shutdown();
            return std::unexpected(fmt::format(
                "failed to start the async runtime's worker threads: {}", error.what()));
        }
    }
    return runtime;
}

AsyncRuntime::~AsyncRuntime() {
    if (!impl_) {
        return;
    }
    shutdown(std::chrono::milliseconds(2000));
    // Called from a runtime thread, shutdown() could not wait: leave the threads to end alone.
    std::lock_guard lock(impl_->join_mutex);
    for (std::thread& worker : impl_->workers) {
        if (worker.joinable()) {
            worker.detach();
        }
    }
}

asio::io_context& AsyncRuntime::io_context() {
    return impl_->core->io;
}

asio::any_io_executor AsyncRuntime::executor() {
    return impl_->core->io.get_executor();
}

TaskHandle AsyncRuntime::spawn(std::function<asio::awaitable<void>()> task) {
    Impl::Core& core = *impl_->core;
    auto state = std::make_shared<TaskHandle::State>();
    state->number = next_task_number();
    state->context = std::shared_ptr<asio::io_context>(impl_->core, &core.io);
    const auto strand = asio::make_strand(core.io);
    state->strand.emplace(strand);
    {
        std::lock_guard lock(core.tasks_mutex);
        std::erase_if(core.tasks, [](const auto& weak) { return weak.expired(); });
        core.tasks.push_back(state);
    }
    asio::co_spawn(strand, std::move(task), Impl::TaskCompletion{state});
    return TaskHandle(std::move(state));
}

bool AsyncRuntime::post_blocking(std::function<void()> job) {
    return submit_blocking(std::move(job));
}

bool AsyncRuntime::submit_blocking(std::move_only_function<void()> job) {
    return submit_to_pool(impl_->pool, std::move(job));
}

std::uint64_t AsyncRuntime::next_task_number() {
    return impl_->core->next_task.fetch_add(1);
}

bool AsyncRuntime::running_in_this_runtime() const {
    return current_runtime != nullptr && current_runtime == impl_->core.get();
}

void AsyncRuntime::shutdown(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Impl& impl = *impl_;
    if (!impl.stop_requested.exchange(true)) {
        {
            std::lock_guard lock(impl.core->tasks_mutex);
            for (const auto& weak : impl.core->tasks) {
                if (const auto state = weak.lock()) {
                    TaskHandle(state).cancel();
                }
            }
        }
        impl.core->io.stop();
        std::deque<std::move_only_function<void()>> dropped;
        {
            std::lock_guard lock(impl.pool->mutex);
            impl.pool->stopped = true;
            dropped.swap(impl.pool->queue);
            for (IdleWaiter* waiter : impl.pool->idle) {
                waiter->wake.notify_one();
            }
        }
        // Jobs that never started: a run_blocking call reports "task N was cancelled".
        dropped.clear();
    }
    if (running_in_this_runtime()) {
        return;
    }

    std::lock_guard join_lock(impl.join_mutex);
    std::vector<bool> done;
    {
        std::unique_lock lock(impl.exits->mutex);
        impl.exits->changed.wait_until(lock, deadline, [&] { return impl.exits->running == 0; });
        done = impl.exits->done;
    }
    {
        std::unique_lock lock(impl.pool->mutex);
        impl.pool->thread_ended.wait_until(lock, deadline, [&] { return impl.pool->threads == 0; });
    }
    for (std::size_t index = 0; index < impl.workers.size(); ++index) {
        std::thread& worker = impl.workers[index];
        if (!worker.joinable()) {
            continue;
        }
        if (done[index]) {
            worker.join();  // it has left its loop; only its last instructions remain
        } else {
            worker.detach();  // abandoned: it holds what it needs
        }
    }
}

std::chrono::steady_clock::time_point next_interval_tick(
    std::chrono::steady_clock::time_point due, std::chrono::steady_clock::duration period,
    std::chrono::steady_clock::time_point now) {
    if (period <= std::chrono::steady_clock::duration::zero()) {
        period = std::chrono::steady_clock::duration(1);
    }
    if (now < due + period) {
        return due + period;
    }
    return now + period - (now - due) % period;
}

std::chrono::steady_clock::time_point last_grid_point(std::chrono::steady_clock::time_point origin,
                                                      std::chrono::steady_clock::duration period,
                                                      std::chrono::steady_clock::time_point now) {
    if (now < origin || period <= std::chrono::steady_clock::duration::zero()) {
        return now;
    }
    return now - (now - origin) % period;
}

struct IntervalTimer::Impl {
    Impl(asio::any_io_executor executor, std::chrono::steady_clock::duration interval)
        : timer(std::move(executor)),
          period(std::max(interval, std::chrono::steady_clock::duration(1))),
          due(std::chrono::steady_clock::now()) {}

    asio::steady_timer timer;
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point due;  // the next tick
};

IntervalTimer::IntervalTimer(asio::any_io_executor executor,
                             std::chrono::steady_clock::duration period)
    : impl_(std::make_shared<Impl>(std::move(executor), period)) {}

IntervalTimer::IntervalTimer(asio::any_io_executor executor,
                             std::chrono::steady_clock::duration period,
                             std::chrono::steady_clock::time_point grid_origin)
    : impl_(std::make_shared<Impl>(std::move(executor), period)) {
    // Due at a grid point that has passed: the first tick is still immediate, and the next one
    // is the grid's.
    impl_->due = last_grid_point(grid_origin, impl_->period, impl_->due);
}

asio::awaitable<void> IntervalTimer::tick() {
    const std::shared_ptr<Impl> impl = impl_;
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        throw boost::system::system_error(asio::error::operation_aborted);
    }
    if (std::chrono::steady_clock::now() < impl->due) {
        impl->timer.expires_at(impl->due);
        co_await impl->timer.async_wait(asio::use_awaitable);
    }
    impl->due = next_interval_tick(impl->due, impl->period, std::chrono::steady_clock::now());
}

}  // namespace qm::runtime
