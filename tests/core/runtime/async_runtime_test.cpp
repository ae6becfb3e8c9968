/*
 * Tests the runtime that runs coroutines on a few worker threads and hands blocking work to a
 * separate pool that grows and shrinks. Work gets in through spawn(), run_blocking() and
 * post_blocking(), and its end is observed through promises, through a context driven by the test
 * thread, or through captured log lines. The tests order events with promises and condition
 * variables instead of sleeping, and bound most waits with one long guard. Task numbers are part
 * of the expected messages, so a test reads the counter just before it starts the task in
 * question. The interval timer is tested mainly through its pure tick arithmetic, with made-up
 * time points and no real waiting.
 */
#include "core/runtime/async_runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/broadcast_channel.h"
#include "core/util/expected.h"

namespace qm::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough never to run out in a working runtime; only a hang would reach it.
constexpr auto kHangGuard = 60s;

// A failed start is reported here and gives a null pointer, so a caller has to assert on the
// pointer before using it.
std::unique_ptr<AsyncRuntime> start_runtime(RuntimeOptions options = {}) {
    auto runtime = AsyncRuntime::start(std::move(options));
    EXPECT_TRUE(runtime.has_value()) << runtime.error();
    return runtime ? std::move(*runtime) : nullptr;
}

std::string this_thread_name() {
    // Linux keeps at most 15 bytes of a thread name plus the terminating NUL, so 16 bytes always
    // suffice.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Runs `body` as a task of the runtime and waits for its result.
template <class T>
T run_task(AsyncRuntime& runtime, std::function<asio::awaitable<T>()> body) {
    // The task and this function both need the promise, and a shared pointer keeps it alive until
    // the task lets go of it, even if this function has returned by then.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // A coroutine lambda reads its captures through the closure object and not from its own frame,
    // so this relies on spawn() keeping the closure until the task has ended.
    runtime.spawn([promise, body = std::move(body)]() -> asio::awaitable<void> {
        try {
            promise->set_value(co_await body());
        } catch (...) {
            // Carries an exception over to the waiting thread, where get() throws it again,
            // instead of letting it end the task unseen by the test.
            promise->set_exception(std::current_exception());
        }
    });
    EXPECT_EQ(future.wait_for(kHangGuard), std::future_status::ready);
    return future.get();
}

// Runs the awaitable on a context of the test's own thread until it is done.
template <class T>
T run_here(asio::io_context& context, asio::awaitable<T> awaitable) {
    // An optional, so that T needs no default constructor. The handler below fills it on this
    // thread, inside context.run().
    std::optional<T> result;
    asio::co_spawn(context, std::move(awaitable), [&](std::exception_ptr error, T value) {
        if (error) {
            // An exception that leaves a handler comes out of context.run(), so it reaches the
            // test that called this function.
            std::rethrow_exception(error);
        }
        result.emplace(std::move(value));
    });
    context.run();
    // run() leaves the context stopped once it is out of work. Without the restart, the next use
    // of the same context would return at once without running anything.
    context.restart();
    EXPECT_TRUE(result.has_value());
    return std::move(*result);
}

// Copied out by value, so that the checks can be made on the test thread after the observed thread
// has moved on.
struct ThreadFacts {
    std::thread::id id;
    std::string name;
    bool in_runtime = false;
};

ThreadFacts this_thread_facts(const AsyncRuntime& runtime) {
    return {std::this_thread::get_id(), this_thread_name(), runtime.running_in_this_runtime()};
}

TEST(AsyncRuntime, RunBlockingRunsOnAPoolThreadAndResumesOnAWorker) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    struct Seen {
        ThreadFacts before;
        ThreadFacts work;
        ThreadFacts after;
        int value = 0;
    };
    AsyncRuntime& rt = *runtime;
    const Seen seen = run_task<Seen>(rt, [&rt]() -> asio::awaitable<Seen> {
        Seen facts;
        facts.before = this_thread_facts(rt);
        // The job may write to `facts` by reference: the coroutine stays suspended until the job
        // is done, so its frame exists and nobody else touches it.
        auto outcome = co_await rt.run_blocking([&] {
            facts.work = this_thread_facts(rt);
            return 42;
        });
        facts.after = this_thread_facts(rt);
        facts.value = outcome.value_or(-1);
        co_return facts;
    });

    EXPECT_EQ(seen.value, 42);
    // The thread after the wait is compared by name and not by id, since any of the workers may
    // resume the coroutine.
    EXPECT_EQ(seen.before.name, "stowlark-native");
    EXPECT_EQ(seen.after.name, "stowlark-native");
    EXPECT_EQ(seen.work.name, "stowlark-block");
    EXPECT_NE(seen.work.id, seen.before.id);
    EXPECT_NE(seen.work.id, seen.after.id);
    EXPECT_TRUE(seen.before.in_runtime);
    EXPECT_TRUE(seen.work.in_runtime);
    EXPECT_TRUE(seen.after.in_runtime);
    // The test's own thread is neither a worker nor a pool thread, so the same question is
    // answered with no here.
    EXPECT_FALSE(rt.running_in_this_runtime());
}

TEST(AsyncRuntime, ThreadNamesAreCutToFifteenBytes) {
    // Both names are longer than the system accepts. pthread_setname_np refuses such a name
    // instead of shortening it, so an uncut name would leave the thread without the wanted one.
    RuntimeOptions options;
    options.workers = 1;
    options.worker_name = "worker-name-longer-than-fifteen";
    options.blocking_name = "blocking-name-longer-than-fifteen";
    auto runtime = start_runtime(options);
    ASSERT_TRUE(runtime);
    AsyncRuntime& rt = *runtime;
    const auto names = run_task<std::pair<std::string, std::string>>(
        rt, [&rt]() -> asio::awaitable<std::pair<std::string, std::string>> {
            const std::string worker = this_thread_name();
            auto blocking = co_await rt.run_blocking([] { return this_thread_name(); });
            co_return std::pair{worker, blocking.value_or("")};
        });
    EXPECT_EQ(names.first, "worker-name-lon");
    EXPECT_EQ(names.second, "blocking-name-l");
}

TEST(AsyncRuntime, WorkersAreTheConfiguredNumberOfThreads) {
    RuntimeOptions options;
    options.workers = 2;
    auto runtime = start_runtime(options);
    ASSERT_TRUE(runtime);
    // Two handlers that each wait for the other can only both finish on two threads.
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::set<std::thread::id> threads;
    std::promise<void> done_one;
    std::promise<void> done_two;
    auto meet = [&](std::promise<void>& done) {
        std::unique_lock lock(mutex);
        ++arrived;
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
        // The wait releases the mutex, which lets the other handler in. With a single worker, the
        // first handler would give up after the guard time and the second would run on the same
        // thread, so the set would hold one id and the test would fail instead of hanging.
        changed.wait_for(lock, kHangGuard, [&] { return arrived == 2; });
        done.set_value();
    };
    asio::post(runtime->io_context(), [&] { meet(done_one); });
    asio::post(runtime->io_context(), [&] { meet(done_two); });
    // Both handlers refer to locals of this test, so it must not go on before both are finished.
    // After these waits the set can be read without the lock.
    done_one.get_future().wait();
    done_two.get_future().wait();
    EXPECT_EQ(threads.size(), 2u);
}

TEST(AsyncRuntime, RunBlockingWithoutAValueReportsSuccess) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    // The awaitable runs on a context outside the runtime here. run_blocking() has to bring the
    // result back to that context, whichever thread did the work.
    asio::io_context context;
    int calls = 0;
    // Work that returns nothing gives an Expected<void, TaskEnd>, so a caller can still tell a
    // finished job from one that threw or was cancelled.
    const Expected<void, TaskEnd> outcome =
        run_here(context, runtime->run_blocking([&] { ++calls; }));
    EXPECT_TRUE(outcome.has_value());
    EXPECT_EQ(calls, 1);
}

// The task number differs from case to case, so the table keeps only the part of the message that
// follows it.
struct PanicCase {
    std::string name;
    std::function<int()> work;
    std::string expected_suffix;  // after "task N"
};

TEST(AsyncRuntime, RunBlockingDescribesAThrowingWorkAsAPanic) {
    const std::vector<PanicCase> cases = {
        {"plain message", []() -> int { throw std::runtime_error("boom"); },
         " panicked with message \"boom\""},
        {"escaped message",
         []() -> int {
             // The literal is split before "end" because a hex escape takes in every hex digit
             // that follows: written together, the "e" would become part of \x85.
             throw std::runtime_error(
                 "say \"hi\"\\\n\t\r\x01\x7f\xC2\x85"
                 "end");
         },
         " panicked with message \"say \\\"hi\\\"\\\\\\n\\t\\r\\u{1}\\u{7f}\\u{85}end\""},
        {"non-ASCII and bad UTF-8", []() -> int { throw std::logic_error("caf\xC3\xA9 \xFF!"); },
         " panicked with message \"caf\xC3\xA9 \xEF\xBF\xBD!\""},
        {"not a std::exception", []() -> int { throw 42; }, " panicked"},
    };
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    asio::io_context context;
    for (const PanicCase& panic : cases) {
        SCOPED_TRACE(panic.name);
        // The next job bears the number after the one returned here. The sum is right only while
        // nothing else starts in between, which holds because each job is awaited before the next.
        const std::uint64_t number = runtime->next_task_number() + 1;
        const auto outcome = run_here(context, runtime->run_blocking(panic.work));
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().description,
                  "task " + std::to_string(number) + panic.expected_suffix);
    }
    // The pool survives its panicking jobs.
    EXPECT_EQ(run_here(context, runtime->run_blocking([] { return 5; })), 5);
}

TEST(AsyncRuntime, RunBlockingAfterShutdownIsCancelled) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    // From here on the pool takes no work. The awaitable still has to complete, with an error, or
    // the caller would wait forever.
    runtime->shutdown();
    asio::io_context context;
    bool ran = false;
    // A refused call uses up a task number too, and that number appears in its message.
    const std::uint64_t number = runtime->next_task_number() + 1;
    const auto outcome = run_here(context, runtime->run_blocking([&] {
        ran = true;
        return 1;
    }));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), TaskEnd{"task " + std::to_string(number) + " was cancelled"});
    EXPECT_FALSE(ran);
    // post_blocking() has no awaitable to report through, so its refusal is the returned false.
    EXPECT_FALSE(runtime->post_blocking([] {}));
}

TEST(AsyncRuntime, QueuedBlockingWorkIsCancelledByShutdownWhileRunningWorkFinishes) {
    RuntimeOptions options;
    // With a single pool thread, the second job can only wait in the queue while the first holds
    // that thread.
    options.max_blocking_threads = 1;
    auto runtime = start_runtime(options);
    ASSERT_TRUE(runtime);
    asio::io_context context;
    std::promise<void> started;
    std::promise<void> release;
    // Shared, so that the job owns its own copy of the future and does not depend on the local
    // one.
    auto release_future = release.get_future().share();
    bool queued_ran = false;
    std::optional<Expected<int, TaskEnd>> running_outcome;
    std::optional<Expected<int, TaskEnd>> queued_outcome;

    // The number of the first job; the second one is started right after it and gets the next,
    // which the message check at the end relies on.
    const std::uint64_t first_number = runtime->next_task_number() + 1;
    asio::co_spawn(context, runtime->run_blocking([&started, release_future] {
        started.set_value();
        release_future.wait();
        return 1;
    }),
                   [&](std::exception_ptr, Expected<int, TaskEnd> outcome) {
                       running_outcome = std::move(outcome);
                   });
    asio::co_spawn(context, runtime->run_blocking([&] {
        queued_ran = true;
        return 2;
    }),
                   [&](std::exception_ptr, Expected<int, TaskEnd> outcome) {
                       queued_outcome = std::move(outcome);
                   });
    context.poll();  // both calls are handed to the pool; the second waits in its queue
    // Makes sure that the first job is really running. If it were still queued at the shutdown, it
    // would be cancelled as well and the test would prove nothing.
    started.get_future().wait();

    runtime->shutdown(0ms);  // does not wait for the busy thread
    // Released only after the shutdown, so the first job is certain to end when the pool is
    // already closed. Its result must still arrive.
    release.set_value();
    // Delivers both outcomes on this thread. It returns only when both coroutines are done, so a
    // lost completion would show up as a hang here.
    context.run();

    ASSERT_TRUE(running_outcome.has_value());
    EXPECT_EQ(*running_outcome, 1);
    ASSERT_TRUE(queued_outcome.has_value());
    ASSERT_FALSE(queued_outcome->has_value());
    EXPECT_EQ(queued_outcome->error().description,
              "task " + std::to_string(first_number + 1) + " was cancelled");
    EXPECT_FALSE(queued_ran);
}

// Waits until `count` jobs are inside at once; false when they never are (the pool did not
// grow).
class Rendezvous {
public:
    explicit Rendezvous(int count) : count_(count) {}
    // The count only goes up, so an object serves one meeting: anyone who comes after it was
    // reached passes at once.
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        // Waiting gives up the mutex so that the others can arrive. The predicate is tested before
        // sleeping, which lets the last one through without a further notification.
        return changed_.wait_for(lock, kHangGuard, [&] { return arrived_ >= count_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_;
    int arrived_ = 0;
};

TEST(AsyncRuntime, BlockingPoolGrowsBeyondTheWorkersForWorkThatWaitsOnEachOther) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    // No job can finish before all eight are inside, so the pool must have eight threads at once;
    // queueing any of them behind the others would leave the whole group waiting until the guard
    // runs out.
    constexpr int kJobs = 8;
    Rendezvous rendezvous(kJobs);
    asio::io_context context;
    // Needs no lock although neighbouring elements share bytes: it is written in the completion
    // handlers, and those all run on this thread in context.run(). The id set is filled by the
    // pool threads and does need one.
    std::vector<bool> met(kJobs, false);
    std::mutex ids_mutex;
    std::set<std::thread::id> ids;
    for (int i = 0; i < kJobs; ++i) {
        asio::co_spawn(context, runtime->run_blocking([&] {
            {
                std::lock_guard lock(ids_mutex);
                ids.insert(std::this_thread::get_id());
            }
            return rendezvous.arrive_and_wait();
        }),
                       [&met, i](std::exception_ptr, Expected<bool, TaskEnd> outcome) {
                           met[i] = outcome.value_or(false);
                       });
    }
    context.run();
    EXPECT_EQ(met, std::vector<bool>(kJobs, true));
    EXPECT_EQ(ids.size(), std::size_t{kJobs});
}

// The threads of this process that carry `name` (the pool names its threads).
std::size_t threads_named(const std::string& name) {
    std::size_t count = 0;
    // Linux lists each thread of the process as a folder here, with the thread's name in its
    // "comm" file.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread can end between the listing and the opening of its file. The read then fails
        // and the thread is simply not counted.
        if (std::getline(comm, line) && line == name) {
            ++count;
        }
    }
    return count;
}

// Polls the pool's thread count (a thread's end has no event to wait for) until `done` holds.
bool wait_for_thread_count(const std::string& name, const std::function<bool(std::size_t)>& done) {
    const auto deadline = Clock::now() + kHangGuard;
    while (!done(threads_named(name))) {
        // The deadline is looked at only after the condition was found false, so a count that is
        // already right succeeds even when time has run out.
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(AsyncRuntime, SurplusIdleBlockingThreadsEndWhileAPeriodicJobKeepsArriving) {
    RuntimeOptions options;
    // A name of its own keeps the count apart from the pools of other runtimes. It has 14 bytes;
    // one longer than 15 would be cut in the system and never match.
    options.blocking_name = "qm-pool-shrink";
    // Many periods of the job below: the old pool kept every thread alive by waking them in turn.
    options.blocking_idle_timeout = 300ms;
    auto runtime = start_runtime(options);
    ASSERT_TRUE(runtime);

    // A burst grows the pool: jobs that wait on each other each need a thread.
    constexpr int kBurst = 8;
    Rendezvous rendezvous(kBurst);
    std::vector<std::future<bool>> burst;
    for (int i = 0; i < kBurst; ++i) {
        auto met = std::make_shared<std::promise<bool>>();
        burst.push_back(met->get_future());
        ASSERT_TRUE(runtime->post_blocking(
            [&rendezvous, met] { met->set_value(rendezvous.arrive_and_wait()); }));
    }
    // Every job returning true means that all eight were inside together, so the pool has at least
    // eight threads before the shrinking is watched.
    for (auto& met : burst) {
        ASSERT_TRUE(met.get());
    }

    // A host task that hands a short job to the pool on every tick, as the periodic tasks do.
    std::mutex ran_mutex;
    std::condition_variable ran_changed;
    int ran = 0;
    runtime->spawn([&]() -> asio::awaitable<void> {
        // A 10 ms period gives about thirty jobs within one idle timeout of 300 ms. If each job
        // woke a different idle thread, none of the eight would ever stay idle long enough to end.
        IntervalTimer timer(co_await asio::this_coro::executor, 10ms);
        for (;;) {
            co_await timer.tick();
            (void)co_await runtime->run_blocking([&] {
                std::lock_guard lock(ran_mutex);
                ++ran;
                ran_changed.notify_all();
            });
        }
    });

    // The jobs need one thread at a time; the surplus reaches its idle timeout and ends.
    EXPECT_TRUE(
        wait_for_thread_count(options.blocking_name, [](std::size_t count) { return count <= 2; }));
    // The jobs kept arriving and still run on the threads that remain.
    {
        std::unique_lock lock(ran_mutex);
        // Counts from now on and not from the start, so the three further runs must have happened
        // after the pool had shrunk.
        const int seen = ran;
        EXPECT_TRUE(ran_changed.wait_for(lock, kHangGuard, [&] { return ran >= seen + 3; }));
    }
    // Must come before the end of the scope: the counter and its mutex are declared after the
    // runtime and would be destroyed first, while the ticking task and its jobs still use them.
    runtime->shutdown();  // ends the ticking task
    // With the pool stopped the last threads end too.
    EXPECT_TRUE(
        wait_for_thread_count(options.blocking_name, [](std::size_t count) { return count == 0; }));
}

TEST(AsyncRuntime, JobsAboveTheThreadLimitWaitInOrder) {
    RuntimeOptions options;
    // One thread makes the order of execution the order in which jobs are taken from the queue.
    options.max_blocking_threads = 1;
    auto runtime = start_runtime(options);
    ASSERT_TRUE(runtime);
    std::promise<void> release;
    auto release_future = release.get_future().share();
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> ids;
    std::promise<void> all_done;
    // The fourth job to arrive completes the promise. Since recording happens under the mutex,
    // exactly one job sees the size reach 4, and the promise is set once.
    auto record = [&](int job) {
        std::lock_guard lock(mutex);
        order.push_back(job);
        ids.insert(std::this_thread::get_id());
        if (order.size() == 4) {
            all_done.set_value();
        }
    };
    // The first job holds the only thread until the release, so the other three are certain to be
    // queued together before any of them can run.
    ASSERT_TRUE(runtime->post_blocking([&, release_future] {
        release_future.wait();
        record(0);
    }));
    for (int job = 1; job < 4; ++job) {
        ASSERT_TRUE(runtime->post_blocking([&record, job] { record(job); }));
    }
    release.set_value();
    all_done.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ids.size(), 1u);
}

// Keeps the logged lines so that a test can wait for the one it expects.
class CapturedLog : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Waits until a line containing `text` was logged; false when none came.
    bool wait_for_line(const std::string& text) {
        std::unique_lock lock(lines_mutex_);
        // Lines are kept and searched from the beginning each time, so a line that was logged
        // before the wait started is found too.
        return logged_.wait_for(lock, kHangGuard, [&] {
            return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        });
    }

    // Waits until a line containing `text` was logged; that line, or "" when none came.
    std::string line_with(const std::string& text) {
        std::unique_lock lock(lines_mutex_);
        std::string found;
        // The line is copied inside the predicate, where the mutex is held, because another thread
        // may add to the vector and move its strings at any moment after that. The first match
        // wins.
        logged_.wait_for(lock, kHangGuard, [&] {
            for (const std::string& line : lines_) {
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        {
            std::lock_guard lock(lines_mutex_);
            // The payload is the message without the time and level that a formatter would add, so
            // tests can compare whole lines. It points into a buffer that is not ours to keep,
            // hence the copy.
            lines_.emplace_back(message.payload.data(), message.payload.size());
        }
        logged_.notify_all();
    }
    // Required by base_sink; the lines are already in memory, so there is nothing to write out.
    void flush_() override {}

private:
    // Separate from the mutex of base_sink, which is held while sink_it_() runs. The waiting
    // methods take only this one and so leave logging threads free to go on.
    std::mutex lines_mutex_;
    std::condition_variable logged_;
    std::vector<std::string> lines_;
};

TEST(AsyncRuntime, APanickingPostedJobOrTaskIsLoggedAndTheRuntimeGoesOn) {
    auto log = std::make_shared<CapturedLog>();
    const auto previous = spdlog::default_logger();
    // The runtime logs through the default logger, which is global to the process, so the previous
    // one is kept and put back at the end.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", log));
    {
        // Lives in an inner scope so that it is gone before the old logger returns; lines it
        // writes while stopping still land in the captured log.
        auto runtime = start_runtime();
        ASSERT_TRUE(runtime);
        ASSERT_TRUE(runtime->post_blocking([] { throw std::runtime_error("job failed"); }));
        EXPECT_TRUE(log->wait_for_line("blocking job panicked with message \"job failed\""));

        const std::uint64_t number = runtime->next_task_number() + 1;
        runtime->spawn([]() -> asio::awaitable<void> {
            throw std::runtime_error("task failed");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // be thrown by the call that creates the task and not from inside the running task.
            co_return;
        });
        EXPECT_TRUE(log->wait_for_line("task " + std::to_string(number) +
                                       " panicked with message \"task failed\""));
        // A task and a job that both still complete show that neither the workers nor the pool
        // were lost to the exceptions.
        EXPECT_EQ(run_task<int>(*runtime, []() -> asio::awaitable<int> { co_return 3; }), 3);
        std::promise<void> job_done;
        ASSERT_TRUE(runtime->post_blocking([&] { job_done.set_value(); }));
        job_done.get_future().wait();
    }
    spdlog::set_default_logger(previous);
}

// How a task's end is logged when its last wait ended with an exception: a cancellation is said as
// one, whether the task waited on one operation, on several raced together (asio then throws
// multiple_exceptions with the first one's exception in it) or on a channel; several operations
// that all failed are told by the first one's failure, not by the wrapper's text.
TEST(AsyncRuntime, ATasksEndIsLoggedByWhatEndedItsWait) {
    using namespace asio::experimental::awaitable_operators;
    using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    // The latest possible time point means that the timer never fires, so a wait on it can end
    // only by cancellation. The timer is taken by reference because it has to outlive the wait.
    const auto forever = [](asio::steady_timer& timer) {
        timer.expires_at(asio::steady_timer::time_point::max());
        return timer.async_wait(asio::use_awaitable);
    };
    // The text is passed by value, which puts it into the coroutine's frame; the awaitable starts
    // only later, when the operator awaits it.
    const auto fails = [](std::string what) -> asio::awaitable<void> {
        throw std::runtime_error(what);
        co_return;
    };
    struct Case {
        const char* name;
        bool cancelled;  // the test cancels the task once it waits
        std::function<asio::awaitable<void>(asio::steady_timer&, asio::steady_timer&,
                                            asio::steady_timer&, Channel&)>
            wait;
        std::string logged;  // after "task N "
    };
    // The operator || waits until one side succeeds, so with two failing sides it ends with both
    // errors wrapped together. The last case expects the first error's own message. Cancelled
    // races reach the same wrapper, holding the aborted waits, and must be recognised as
    // cancellations.
    const std::vector<Case> cases = {
        {"one timer", true,
         [&](auto& a, auto&, auto&, auto&) -> asio::awaitable<void> { co_await forever(a); },
         "was cancelled"},
        {"two timers raced", true,
         [&](auto& a, auto& b, auto&, auto&) -> asio::awaitable<void> {
             co_await (forever(a) || forever(b));
         },
         "was cancelled"},
        {"three timers raced", true,
         [&](auto& a, auto& b, auto& c, auto&) -> asio::awaitable<void> {
             co_await (forever(a) || forever(b) || forever(c));
         },
         "was cancelled"},
        {"a channel receive", true,
         [&](auto&, auto&, auto&, auto& channel) -> asio::awaitable<void> {
             co_await channel.async_receive(asio::use_awaitable);
         },
         "was cancelled"},
        {"two failures raced", false,
         [&](auto&, auto&, auto&, auto&) -> asio::awaitable<void> {
             co_await (fails("the first failed") || fails("the second failed"));
         },
         "panicked with message \"the first failed\""},
    };
    auto log = std::make_shared<CapturedLog>();
    const auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("test", log);
    // A new spdlog logger starts at the info level and would drop anything logged at debug.
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
    {
        auto runtime = start_runtime();
        ASSERT_TRUE(runtime);
        for (const Case& c : cases) {
            const std::uint64_t number = runtime->next_task_number() + 1;
            auto waiting = std::make_shared<std::promise<void>>();
            // Holds a reference to the current case. The iteration goes on only after the task's
            // line was waited for, and the runtime is destroyed before the table is.
            TaskHandle task = runtime->spawn([&c, waiting]() -> asio::awaitable<void> {
                const auto executor = co_await asio::this_coro::executor;
                asio::steady_timer a(executor), b(executor), c_timer(executor);
                Channel channel(executor, 1);
                // Told before the wait begins, on the task's strand: the cancellation posted
                // there comes once the task waits.
                waiting->set_value();
                co_await c.wait(a, b, c_timer, channel);
            });
            waiting->get_future().wait();
            if (c.cancelled) {
                task.cancel();
            }
            // The space after the number matters: without it, a search for "task 1" would also
            // find the line of "task 12".
            const std::string line = log->line_with("task " + std::to_string(number) + " ");
            EXPECT_EQ(line, "task " + std::to_string(number) + " " + c.logged) << c.name;
        }
    }
    spdlog::set_default_logger(previous);
}

TEST(AsyncRuntime, CancelStopsATaskAtItsNextWait) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    auto ticked = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<bool>>();
    // The first tick is due at once and the second an hour later, so the task is certain to be
    // waiting when it is cancelled, and an early end can only come from the cancellation.
    TaskHandle task = runtime->spawn([ticked, ended]() -> asio::awaitable<void> {
        IntervalTimer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
        try {
            co_await timer.tick();  // at once
            ticked->set_value();
            co_await timer.tick();  // an hour away
            ended->set_value(false);
        } catch (const boost::system::system_error& error) {
            // The cancelled wait surfaces as an ordinary exception inside the coroutine, so a task
            // can catch it and clean up. Here it is turned into the value that the test checks.
            ended->set_value(error.code() == asio::error::operation_aborted);
        }
    });
    EXPECT_TRUE(task.valid());
    ticked->get_future().wait();
    task.cancel();
    auto outcome = ended->get_future();
    ASSERT_EQ(outcome.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(outcome.get());
    // The task has ended or is about to; a handle may be used in either state.
    task.cancel();  // after the end: nothing happens
}

TEST(AsyncRuntime, ShutdownIsIdempotentAndRefusesNewWork) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(runtime->post_blocking([] {}));
    // Three calls in a row, the last with a time limit of zero: a repeated shutdown must return
    // and leave the runtime stopped, whatever limit it is given.
    runtime->shutdown();
    runtime->shutdown();
    runtime->shutdown(0ms);
    EXPECT_FALSE(runtime->post_blocking([] {}));
    EXPECT_TRUE(runtime->io_context().stopped());
}

TEST(AsyncRuntime, ShutdownFromARuntimeThreadDoesNotWaitForItself) {
    auto runtime = start_runtime();
    ASSERT_TRUE(runtime);
    std::promise<bool> done;
    AsyncRuntime& rt = *runtime;
    ASSERT_TRUE(rt.post_blocking([&] {
        // Called on a pool thread, which cannot finish before this call returns. If the shutdown
        // waited for that thread, it would use up the whole hour and the 60-second guard below
        // would fail the test.
        rt.shutdown(std::chrono::hours(1));
        // Posting again from the same job shows that the shutdown had taken effect by the time it
        // returned, not only later.
        done.set_value(rt.post_blocking([] {}));
    }));
    auto refused_after = done.get_future();
    ASSERT_EQ(refused_after.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_FALSE(refused_after.get());
}

TEST(AsyncRuntime, DroppingTheRuntimeEndsItsTasksAndReleasesWhatTheyHold) {
    auto sender = make_broadcast_channel<int>(4);
    auto held = std::make_shared<int>(0);
    // Observes the captured object without keeping it alive.
    std::weak_ptr<int> watch = held;
    auto waiting = std::make_shared<std::promise<void>>();
    // Declared outside the scope so that it outlives the runtime and can be used after it is gone.
    TaskHandle handle;
    {
        auto runtime = start_runtime();
        ASSERT_TRUE(runtime);
        // The shared integer is moved in, which makes the task's closure its only owner. The weak
        // pointer can therefore expire only once that closure has been destroyed.
        handle =
            runtime->spawn([receiver = std::make_shared<BroadcastReceiver<int>>(sender.subscribe()),
                            held = std::move(held), waiting]() -> asio::awaitable<void> {
                waiting->set_value();
                // Nothing is ever sent, so the task cannot end by itself; it has to be ended by
                // the destruction of the runtime.
                co_await receiver->recv();
            });
        waiting->get_future().wait();
    }
    // Both checks follow the scope directly, without a wait, so the runtime's destructor must have
    // destroyed the task before returning.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sender.receiver_count(), 0u);
    handle.cancel();  // the handle outlives the runtime harmlessly
}

TEST(AsyncRuntime, TaskHandleDefaultsToInvalid) {
    TaskHandle handle;
    EXPECT_FALSE(handle.valid());
    // Cancelling a handle that never belonged to a task must do nothing.
    handle.cancel();
}

TEST(IntervalTimer, NextTickFollowsTheGridAndSkipsMissedTicks) {
    const Clock::time_point start{};
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    struct Case {
        int due;
        int now;
        int next;
    };
    // The result is the first point of due + k * 500 that lies strictly after `now`. From due 500,
    // a time of 1200 leads to 1500 and a time of 3700 to 4000. At exactly 1000 that point no
    // longer counts and 1500 is next, so missed ticks are dropped instead of being made up for in
    // a burst.
    const Case cases[] = {
        {0, 0, 500},                           // on time
        {500, 520, 1000},                      // a little late: the grid
        {500, 999, 1000},  {500, 1000, 1500},  // a whole period late: 1000 is dropped
        {500, 1200, 1500}, {500, 3700, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_interval_tick(at(c.due), 500ms, at(c.now)), at(c.next))
            << "due " << c.due << " now " << c.now;
    }
}

TEST(IntervalTimer, TimersOfOneGridOriginFallDueTogether) {
    const Clock::time_point origin{};
    const auto at = [&](int ms) { return origin + std::chrono::milliseconds(ms); };
    struct Case {
        int now;
        int last;  // the grid point of a 500 ms timer started then
    };
    // The start is rounded down to a whole number of periods since the origin: 1234 / 500 is 2,
    // which gives 1000. A point that is hit exactly is its own result.
    const Case cases[] = {{0, 0}, {1, 0}, {499, 0}, {500, 500}, {1234, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(last_grid_point(origin, 500ms, at(c.now)), at(c.last)) << "now " << c.now;
    }
    // Before the origin there is no grid yet: due at once.
    EXPECT_EQ(last_grid_point(at(1000), 500ms, at(10)), at(10));

    // A 50 ms and a 500 ms timer started 7 ms and 31 ms after the origin: every tick of the
    // slow one after its first is also a tick of the fast one.
    Clock::time_point fast = last_grid_point(origin, 50ms, at(7));
    // Both starts round down to the origin itself, 7 to 0 and 31 to 0, which is what puts the two
    // timers on one grid.
    Clock::time_point slow = last_grid_point(origin, 500ms, at(31));
    std::vector<Clock::time_point> fast_ticks;
    for (int i = 0; i < 40; ++i) {
        // Passing the tick as both the due time and the current time models a timer that is never
        // late. Forty steps of 50 ms reach 2000 ms, which covers the three slow ticks at 500, 1000
        // and 1500.
        fast = next_interval_tick(fast, 50ms, fast);
        fast_ticks.push_back(fast);
    }
    for (int i = 0; i < 3; ++i) {
        slow = next_interval_tick(slow, 500ms, slow);
        EXPECT_NE(std::find(fast_ticks.begin(), fast_ticks.end(), slow), fast_ticks.end())
            << "slow tick " << i;
    }
}

TEST(IntervalTimer, AStepLongerThanThePeriodIsFollowedAtOnceThenByTheGrid) {
    // A 500 ms task whose first step (at 0) takes 1.2 s and the others take no time: steps at
    // 0, 1.2 s, 1.5 s, 2.0 s; the tick due at 1.0 s is dropped.
    const Clock::time_point start{};
    Clock::time_point due = start;
    Clock::time_point now = start;
    std::vector<long> steps;
    const std::vector<std::chrono::milliseconds> durations = {1200ms, 0ms, 0ms, 0ms};
    for (const auto duration : durations) {
        // A step that overran is already past its due time and starts at once; otherwise the time
        // jumps ahead to the tick. At the second step, max(1200, 500) gives 1200.
        now = std::max(now, due);  // the wait for the tick
        steps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
        // The next due time is fixed when a step begins, before its duration is added. The first
        // step sets 500, the second, begun at 1200, sets 1500, and from there on the steps are
        // back on the grid.
        due = next_interval_tick(due, 500ms, now);
        now += duration;
    }
    EXPECT_EQ(steps, (std::vector<long>{0, 1200, 1500, 2000}));
}

TEST(IntervalTimer, FirstTickIsImmediateAndACancelledWaitThrows) {
    asio::io_context context;
    asio::cancellation_signal cancel;
    int ticks = 0;
    std::exception_ptr ended;
    bool finished = false;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            IntervalTimer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
            for (;;) {
                co_await timer.tick();
                ++ticks;
            }
        },
        asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr error) {
            finished = true;
            ended = error;
        }));
    // Runs what is ready without waiting for the timer: the first tick passes and the loop stops
    // at the second one, an hour away.
    context.poll();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(finished);
    // Coroutines started by co_spawn react only to terminal cancellation unless told otherwise.
    // Emitting from this thread is fine because no other one runs the context.
    cancel.emit(asio::cancellation_type::terminal);
    context.run();
    // The count must not have moved: a cancelled wait throws and is not taken for a tick.
    EXPECT_EQ(ticks, 1);
    ASSERT_TRUE(finished);
    try {
        std::rethrow_exception(ended);
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
}

}  // namespace
}  // namespace qm::runtime
