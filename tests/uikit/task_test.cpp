/*
 * Runs posted callbacks, coroutine tasks and background jobs against a real App, with the test's
 * own thread as the UI thread. Spawned tasks and posted callbacks wait until the test turns the
 * event loop with run_until or run_until_idle, so a test sets up work, turns the loop and then
 * reads its flags. Other threads reach the UI thread through a Poster, and a job's result comes
 * back to the co_await that waits for it. A Task handle owns its coroutine: dropping it cancels
 * the work, detaching lets it go on alone. Many lambdas capture locals by reference, so those
 * locals have to outlive the work that uses them.
 */
#include "uikit/task.h"

#include <QCoreApplication>

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "uikit/app.h"
#include "uikit/executor.h"

namespace qm::uikit {
namespace {

using namespace std::chrono_literals;

TEST(Poster, PostsFromOtherThreadsRunOnTheUiThreadInEachThreadsOrder) {
    App app;
    const auto ui_thread = std::this_thread::get_id();
    constexpr int kThreads = 4;
    constexpr int kPosts = 200;
    std::vector<std::vector<int>> received(kThreads);
    // Plain variables without a lock are enough, since the callbacks that write them are meant to
    // run on one thread; this flag records whether they did.
    bool all_on_ui_thread = true;
    int total = 0;
    Poster poster = app.poster();
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the thread runs. The locals
        // captured by reference stay valid because the workers are joined below.
        workers.emplace_back([&, poster, t] {
            for (int i = 0; i < kPosts; ++i) {
                EXPECT_TRUE(poster.post([&, t, i](App&) {
                    received[t].push_back(i);
                    all_on_ui_thread = all_on_ui_thread && std::this_thread::get_id() == ui_thread;
                    ++total;
                }));
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(total, 0) << "nothing runs before the UI thread turns the event loop";
    // 4 threads with 200 posts each make 800 callbacks.
    ASSERT_TRUE(app.foreground().run_until([&] { return total == kThreads * kPosts; }));
    std::vector<int> expected(kPosts);
    for (int i = 0; i < kPosts; ++i)
        expected[i] = i;
    // Order is promised only within one posting thread; how the threads interleave is left open.
    for (const auto& from_thread : received)
        EXPECT_EQ(from_thread, expected);
    EXPECT_TRUE(all_on_ui_thread);
}

TEST(Poster, PostingAfterTheAppIsGoneDoesNothing) {
    Poster poster;
    // A default-made Poster belongs to no App and refuses the callback.
    EXPECT_FALSE(poster.post([](App&) {}));
    bool ran = false;
    {
        App app;
        poster = app.poster();
        // True means the callback was queued, not that it will run.
        EXPECT_TRUE(poster.post([&ran](App&) { ran = true; }));  // never runs: the App goes first
    }
    EXPECT_FALSE(poster.post([&ran](App&) { ran = true; }));
    // Turns the Qt loop once more, so that an event left behind by the App would show up in `ran`.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(Poster, CallbacksKeepPostingOrderWhenOneRunsANestedEventLoop) {
    App app;
    std::vector<std::string> order;
    Poster poster = app.poster();
    poster.post([&](App& a) {
        order.push_back("a");
        // "b" is already queued when this runs, so "c" lands behind it. The nested loop then has
        // to run both before its condition holds, while "a" is still on the stack.
        poster.post([&](App&) { order.push_back("c"); });
        // A nested event loop (a system drag, a modal dialog) inside a callback still runs
        // the callbacks queued behind it, in order.
        EXPECT_TRUE(
            a.foreground().run_until([&] { return order.size() == 3; }, std::chrono::seconds(2)));
    });
    poster.post([&](App&) { order.push_back("b"); });
    ASSERT_TRUE(app.foreground().run_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

// Posts from its destructor: a capture that outlives the App's queue.
struct PostsWhenDestroyed {
    Poster poster;
    // The shared pointer keeps the answer readable after this object is gone, and the optional
    // tells "never posted" from "posted and refused".
    std::shared_ptr<std::optional<bool>> posted;
    ~PostsWhenDestroyed() {
        *posted = poster.post([](App&) {});
    }
};

TEST(Poster, DroppingQueuedCallbacksAtShutdownMayPostFromTheirCaptures) {
    auto posted = std::make_shared<std::optional<bool>>();
    {
        App app;
        auto guard = std::make_shared<PostsWhenDestroyed>(app.poster(), posted);
        app.post([guard](App&) {});
        // The queued callback now holds the last reference, so the destructor runs, and posts,
        // while the App is clearing its queue.
        guard.reset();
    }  // the queued callback is dropped unrun
    ASSERT_TRUE(posted->has_value());
    EXPECT_FALSE(**posted) << "the App is gone: posting fails instead of deadlocking";
}

TEST(Task, SpawnedTaskStartsOnALaterTurnNotInsideTheCaller) {
    App app;
    bool started = false;
    // The handle has to be kept: a Task dropped at the end of this statement would be cancelled
    // before it started.
    auto task = app.spawn([&](AsyncApp&) -> Task<void> {
        started = true;
        co_return;
    });
    EXPECT_FALSE(started);
    EXPECT_TRUE(app.foreground().run_until([&] { return task.is_done(); }));
    EXPECT_TRUE(started);
}

TEST(Task, TimersResumeTheirTasksInDeadlineOrder) {
    App app;
    std::vector<int> order;
    std::vector<Task<void>> tasks;
    // Started in one turn, so only the delays decide the order, however late the loop runs.
    for (int delay : {15, 5, 10}) {
        // The delay is captured by value because the loop variable is gone by the time the
        // coroutine runs.
        tasks.push_back(app.spawn([&order, delay](AsyncApp& cx) -> Task<void> {
            co_await cx.app().foreground().timer(std::chrono::milliseconds(delay));
            order.push_back(delay);
        }));
    }
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(order, (std::vector<int>{5, 10, 15}));
    // A timer that has fired no longer counts as pending work.
    EXPECT_EQ(app.foreground().pending_work(), 0U);
}

TEST(Task, BackgroundResultResumesOnTheUiThread) {
    App app;
    const auto ui_thread = std::this_thread::get_id();
    std::thread::id job_thread;
    std::thread::id resumed_on;
    std::string job_thread_name;
    int result = 0;
    auto task = app.spawn([&](AsyncApp& cx) -> Task<void> {
        auto job = cx.app().background().spawn([&job_thread, &job_thread_name] {
            // These writes happen on the pool thread. The test reads them only after the task has
            // resumed with the job's result, which orders the two threads.
            job_thread = std::this_thread::get_id();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            job_thread_name = name;
            return 6 * 7;
        });
        result = co_await std::move(job);
        resumed_on = std::this_thread::get_id();
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return task.is_done(); }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(job_thread, ui_thread);
    EXPECT_EQ(job_thread_name, "uikit-bg");
    EXPECT_EQ(resumed_on, ui_thread);
    EXPECT_GE(app.background().thread_count(), 1U);
    EXPECT_LE(app.background().thread_count(), 4U);
}

TEST(Task, JobsAndPostedCallbacksMayOwnMoveOnlyValues) {
    App app;
    std::optional<int> delivered;
    auto task = app.spawn([&](AsyncApp& cx) -> Task<void> {
        auto owned = std::make_unique<int>(5);
        // A lambda that owns a unique_ptr can't be copied, so the executor can't keep its jobs in
        // a std::function. It is mutable because the body moves the pointer out, turning the 5
        // into a 6 on the way.
        auto job = cx.app().background().spawn([owned = std::move(owned)]() mutable {
            *owned += 1;
            return std::move(owned);
        });
        std::unique_ptr<int> back = co_await std::move(job);
        cx.app().post([&delivered, back = std::move(back)](App&) { delivered = *back; });
    });
    // Waits for the value rather than for the task, which may be done before the callback it
    // posted has run.
    ASSERT_TRUE(app.foreground().run_until([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered, 6);
}

TEST(Task, BackgroundExceptionIsRethrownAtTheAwaitOnTheUiThread) {
    App app;
    std::string caught;
    auto task = app.spawn([&](AsyncApp& cx) -> Task<void> {
        // The return type is spelled out because a body that only throws would be deduced as void.
        auto job =
            cx.app().background().spawn([]() -> int { throw std::runtime_error("disk full"); });
        try {
            (void)co_await std::move(job);
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return task.is_done(); }));
    EXPECT_EQ(caught, "disk full");
}

TEST(Task, DroppingATaskCancelsItAtItsSuspensionPoint) {
    App app;
    bool after_await = false;
    auto frame_local = std::make_shared<int>(0);
    // The lambda owns one reference and the coroutine frame another, so this expires only when
    // both are destroyed.
    std::weak_ptr<int> watch = frame_local;
    bool waiting = false;
    auto task = app.spawn([&, local = std::move(frame_local)](AsyncApp& cx) -> Task<void> {
        auto held = local;  // a frame local: destroyed with the frame
        waiting = true;
        co_await cx.app().foreground().timer(1ms);
        after_await = true;
    });
    // Let it start and suspend on the timer, then drop it.
    ASSERT_TRUE(app.foreground().run_until([&] { return waiting; }));
    // Assigning an empty Task destroys the old one, which is suspended on its timer at this point.
    task = Task<void>();
    EXPECT_TRUE(watch.expired()) << "the frame and the spawned lambda are destroyed at once";
    EXPECT_EQ(app.foreground().pending_work(), 0U) << "its timer is stopped";

    bool later = false;
    // Its 5 ms timer outlasts the cancelled 1 ms one. By the time it fires, a timer wrongly left
    // running would have set after_await.
    auto witness = app.spawn([&](AsyncApp& cx) -> Task<void> {
        co_await cx.app().foreground().timer(5ms);
        later = true;
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return later; }));
    EXPECT_FALSE(after_await);
}

TEST(Task, ALateBackgroundResultOfACancelledTaskIsDropped) {
    App app;
    // Holds the job back until the task is cancelled, so the result is certain to arrive late.
    std::latch release_job(1);
    std::atomic<bool> job_finished = false;
    bool after_await = false;
    struct Payload {
        std::shared_ptr<int> alive;
    };
    // The job writes this on its own thread. It is read after the loop has gone idle, and
    // job_finished confirms that idle included waiting for the job.
    std::weak_ptr<int> payload_watch;
    auto task = app.spawn([&](AsyncApp& cx) -> Task<void> {
        auto job = cx.app().background().spawn([&release_job, &job_finished, &payload_watch] {
            release_job.wait();
            Payload payload{std::make_shared<int>(1)};
            payload_watch = payload.alive;
            job_finished = true;
            return payload;
        });
        Payload got = co_await std::move(job);
        after_await = true;
    });
    // Once the job is submitted the task waits for it; cancel it, then let the job finish.
    ASSERT_TRUE(app.foreground().run_until([&] { return app.background().jobs_in_flight() == 1; }));
    task = Task<void>();
    release_job.count_down();
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_TRUE(job_finished);
    EXPECT_FALSE(after_await);
    EXPECT_TRUE(payload_watch.expired()) << "the result is discarded";
}

// The coroutine keeps the App as a reference and the numbers as copies, so the App has to outlive
// the task.
Task<int> add_later(App& app, int a, int b) {
    co_await app.foreground().timer(1ms);
    co_return a + b;
}

Task<std::string> fail_later(App& app) {
    co_await app.foreground().timer(1ms);
    throw std::runtime_error("inner failed");
}

TEST(Task, ATaskAwaitsAnotherAndGetsItsValue) {
    App app;
    std::vector<int> results;
    std::string error;
    // The first await is on a temporary task and the second on a named one: 1 + 2 gives 3, then 3
    // + 10 gives 13. The failure of the third comes out of its co_await like an ordinary
    // exception.
    auto task = app.spawn([&](AsyncApp& cx) -> Task<void> {
        int first = co_await add_later(cx, 1, 2);
        auto second_task = add_later(cx, first, 10);
        int second = co_await second_task;
        results = {first, second};
        try {
            (void)co_await fail_later(cx);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return task.is_done(); }));
    EXPECT_EQ(results, (std::vector<int>{3, 13}));
    EXPECT_EQ(error, "inner failed");
}

TEST(Task, AwaitingAFinishedTaskContinuesAtOnce) {
    App app;
    int value = 0;
    auto task = app.spawn([&](AsyncApp&) -> Task<void> {
        // The closure is a temporary that is gone before the await. That works because it captures
        // nothing the coroutine would have to read from it.
        auto immediate = []() -> Task<int> { co_return 5; }();
        value = co_await immediate;
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return task.is_done(); }));
    EXPECT_EQ(value, 5);
}

TEST(Task, CancellingTheOuterTaskCancelsTheTaskItAwaits) {
    App app;
    bool inner_finished = false;
    bool outer_finished = false;
    bool inner_waiting = false;
    // The closure is a named local because the coroutine reads its captures through it after the
    // timer. Declared before `outer`, it is also destroyed after it.
    auto inner_body = [&](App& a) -> Task<void> {
        inner_waiting = true;
        co_await a.foreground().timer(1ms);
        inner_finished = true;
    };
    auto outer = app.spawn([&](AsyncApp& cx) -> Task<void> {
        co_await inner_body(cx);
        outer_finished = true;
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return inner_waiting; }));
    // Two tasks are suspended but only one timer runs: waiting for another task adds no pending
    // work of its own.
    EXPECT_EQ(app.foreground().pending_work(), 1U);
    // The outer frame owns the inner task it awaits, so destroying one destroys the other and
    // stops the timer.
    outer = Task<void>();
    EXPECT_EQ(app.foreground().pending_work(), 0U);
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(inner_finished);
    EXPECT_FALSE(outer_finished);
}

TEST(Task, ADetachedTaskRunsToCompletion) {
    App app;
    bool finished = false;
    // Without the detach, the returned Task would die at the end of the statement and take the
    // coroutine with it.
    app.spawn([&](AsyncApp& cx) -> Task<void> {
           co_await cx.app().foreground().timer(1ms);
           finished = true;
       })
        .detach();
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_TRUE(finished);
}

// An entity that owns its own pending task, so releasing the entity cancels the work too.
struct Search {
    std::vector<std::string> ran;
    Task<void> pending;

    // A debounce: each call replaces (and so cancels) the previous pending run.
    void schedule(const std::string& query, Context<Search>& cx) {
        // The query is copied because the reference may be dead when the timer fires. The task
        // gets a weak handle: a strong one held by a task the entity owns would form a cycle and
        // keep both alive.
        pending = cx.spawn([query](WeakEntity<Search> self, AsyncApp& acx) -> Task<void> {
            co_await acx.app().foreground().timer(2ms);
            auto updated =
                self.update(acx, [&](Search& s, Context<Search>&) { s.ran.push_back(query); });
            (void)updated;
        });
    }
};

TEST(Task, ReplacingAnEntitysTaskCancelsThePreviousOne) {
    App app;
    auto search = app.make<Search>([](Context<Search>&) { return Search{}; });
    // All three calls come before the loop turns, so "a" and "ab" are replaced before their timers
    // can fire and only "abc" gets logged.
    for (const char* query : {"a", "ab", "abc"}) {
        search.update(app, [&](Search& s, Context<Search>& cx) { s.schedule(query, cx); });
    }
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(search.read(app).ran, std::vector<std::string>{"abc"});
}

TEST(Task, AnEntityTaskSeesTheEntityReleasedAfterItsHandleIsGone) {
    App app;
    std::optional<std::string> outcome;
    // The optional lets the test drop the handle at a chosen moment.
    std::optional<Entity<Search>> search =
        app.make<Search>([](Context<Search>&) { return Search{}; });
    search->update(app, [&](Search&, Context<Search>& cx) {
        // Detached rather than stored in `pending`; otherwise releasing the entity would cancel
        // the task before it could notice that the entity is gone.
        cx.spawn([&outcome](WeakEntity<Search> self, AsyncApp& acx) -> Task<void> {
              co_await acx.app().foreground().timer(1ms);
              auto updated = self.update(acx, [](Search&, Context<Search>&) {});
              outcome = updated ? std::string("updated") : updated.error();
          }).detach();
    });
    search.reset();
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(outcome, "entity released");
}

TEST(Task, TheMonotonicClockNeverGoesBack) {
    App app;
    const Instant first = app.now();
    const Instant second = app.now();
    // Two quick readings may be equal, so this can't demand a strict increase.
    EXPECT_LE(first, second);
}

struct Replacing {
    // The log belongs to the entity and so survives the replacement of the task that writes it.
    std::vector<std::string> log;
    Task<void> pending;
};

// Starts a task on `r` that waits, replaces itself with a fresh task (as a reload that finds
// it must reload again does), and then awaits once more.
void start_replacing(Replacing& r, Context<Replacing>& cx, std::string name,
                     std::shared_ptr<int> frame_witness) {
    // When the running task calls this again, the assignment drops that task's own handle in the
    // middle of its body. Its frame can't be destroyed while it executes, so the destruction has
    // to wait until it next suspends.
    r.pending =
        cx.spawn([name, frame_witness](WeakEntity<Replacing> self, AsyncApp& acx) -> Task<void> {
            auto held = frame_witness;
            co_await acx.app().foreground().timer(1ms);
            (void)self.update(acx, [&](Replacing& value, Context<Replacing>& ecx) {
                value.log.push_back(name + " replaces itself");
                // Only the first task replaces itself; without this check each new one would start
                // another without end.
                if (name == "first")
                    start_replacing(value, ecx, "second", nullptr);
            });
            (void)self.update(acx, [&](Replacing& value, Context<Replacing>&) {
                value.log.push_back(name + " ends its step");
            });
            // This is where "first" stops: its handle is gone, so the frame is destroyed here
            // instead of waiting. "second" still has its handle and goes on to the last entry.
            co_await acx.app().foreground().timer(1ms);
            (void)self.update(acx, [&](Replacing& value, Context<Replacing>&) {
                value.log.push_back(name + " after its next await");
            });
        });
}

TEST(Task, ATaskThatDropsItsOwnHandleStopsAtItsNextSuspension) {
    App app;
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> frame_alive = witness;
    auto entity = app.make<Replacing>([](Context<Replacing>&) { return Replacing{}; });
    entity.update(app, [&](Replacing& r, Context<Replacing>& cx) {
        // The test gives up its own reference, so the weak pointer follows only those held by the
        // task.
        start_replacing(r, cx, "first", std::move(witness));
    });
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(entity.read(app).log,
              (std::vector<std::string>{"first replaces itself", "first ends its step",
                                        "second replaces itself", "second ends its step",
                                        "second after its next await"}));
    EXPECT_TRUE(frame_alive.expired()) << "the dropped task's frame is destroyed";
    EXPECT_EQ(app.foreground().pending_work(), 0U) << "its second timer never started";
}

TEST(Task, AnAwaiterOfATaskDroppedWhileRunningStaysSuspended) {
    App app;
    auto slot = std::make_shared<std::optional<Task<int>>>();
    bool outer_resumed = false;
    *slot = app.spawn([slot](AsyncApp& cx) -> Task<int> {
        co_await cx.app().foreground().timer(1ms);
        // The slot owns the task and the task's lambda owns the slot. Emptying it here also breaks
        // that cycle.
        slot->reset();  // the only handle goes while the body runs
        co_return 1;
    });
    // The slot has to be filled when this body runs, so the task is spawned before the loop turns
    // and the inner timer can fire.
    auto outer = app.spawn([&, slot](AsyncApp&) -> Task<void> {
        Task<int>& inner = **slot;
        (void)co_await inner;
        outer_resumed = true;
    });
    // Goes idle although `outer` is still suspended, because a task waiting for another is not
    // counted as work.
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(slot->has_value());
    EXPECT_FALSE(outer_resumed) << "there is no result to resume it with";
    EXPECT_FALSE(outer.is_done());
}

TEST(Task, AnErrorNobodyAwaitsIsReported) {
    App app;
    testing::internal::CaptureStderr();
    bool failed = false;
    app.spawn([&](AsyncApp&) -> Task<void> {
           // Set just before the throw, in the same step, so the error has been reported by the
           // time run_until sees the flag.
           failed = true;
           throw std::runtime_error("lost update");
           // Never reached, but it makes the lambda a coroutine. Without it the exception would
           // leave a plain function call instead of being stored in a task.
           co_return;
       })
        .detach();
    ASSERT_TRUE(app.foreground().run_until([&] { return failed; }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("uikit: a task failed: lost update"), std::string::npos) << err;
}

TEST(TaskDeathTest, AwaitingAnEmptyTaskAborts) {
    // The threadsafe style starts the test binary afresh for the child, because a plain fork
    // copies only the calling thread of a process that may have several.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            App app;
            auto outer = app.spawn([](AsyncApp&) -> Task<void> {
                // A default-made Task has no coroutine that could ever resume the awaiter, so the
                // await aborts rather than hang.
                Task<int> empty;
                (void)co_await empty;
            });
            (void)app.foreground().run_until([&] { return outer.is_done(); });
        },
        "awaited a task that holds none");
}

TEST(TaskDeathTest, AwaitingOneTaskFromTwoTasksAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // add_later waits on a 1 ms timer, so both tasks reach their await while it is unfinished; a
    // finished task would let an awaiter continue at once.
    EXPECT_DEATH(
        {
            App app;
            auto shared = std::make_shared<Task<int>>(add_later(app, 1, 2));
            auto first = app.spawn([shared](AsyncApp&) -> Task<void> { (void)co_await *shared; });
            auto second = app.spawn([shared](AsyncApp&) -> Task<void> { (void)co_await *shared; });
            (void)app.foreground().run_until_idle();
        },
        "awaited by two tasks at once");
}

struct ReleasesOnDestroy {
    std::shared_ptr<std::latch> latch;
    ~ReleasesOnDestroy() {
        // Moving empties the source pointer, so of all the objects a value has passed through only
        // the last one counts down.
        if (latch)
            latch->count_down();
    }
    ReleasesOnDestroy(std::shared_ptr<std::latch> l) : latch(std::move(l)) {}
    // Declaring the move constructor removes the copy constructor. A copy would count down a
    // second time, and a latch must not go below zero.
    ReleasesOnDestroy(ReleasesOnDestroy&& o) noexcept : latch(std::move(o.latch)) {}
};

TEST(BackgroundExecutor, AppShutdownWaitsForARunningJobAndDropsItsLateResult) {
    auto job_may_finish = std::make_shared<std::latch>(1);
    bool job_started = false;
    std::atomic<bool> job_finished = false;
    bool after_await = false;
    std::weak_ptr<int> payload_watch;
    {
        App app;
        struct Owner {
            // Members are destroyed in reverse order, so the task is cancelled first and only then
            // is the job released. Swapping the two would let the result arrive while the task
            // still waits for it.
            ReleasesOnDestroy release;
            Task<void> task;
        };
        // The entity's value goes while the App shuts down; only then may the job finish,
        // so its result arrives after the App stopped taking callbacks.
        auto owner = app.make<Owner>([&](Context<Owner>&) { return Owner{{job_may_finish}, {}}; });
        owner.update(app, [&](Owner& o, Context<Owner>& cx) {
            o.task = cx.spawn([&, job_may_finish](WeakEntity<Owner>, AsyncApp& acx) -> Task<void> {
                auto job =
                    acx.app().background().spawn([&, job_may_finish, poster = acx.app().poster()] {
                        // Reports the start through the UI thread, so job_started can be a plain
                        // bool. The Poster is copied into the job because the job outlives the
                        // coroutine that started it.
                        poster.post([&](App&) { job_started = true; });
                        job_may_finish->wait();
                        auto payload = std::make_shared<int>(7);
                        payload_watch = payload;
                        job_finished = true;
                        return payload;
                    });
                auto got = co_await std::move(job);
                after_await = true;
            });
        });
        // The job must be running, not merely queued: shutdown drops queued jobs, and then there
        // would be no late result to test.
        ASSERT_TRUE(app.foreground().run_until([&] { return job_started; }));
    }
    EXPECT_TRUE(job_finished) << "the App joins the pool";
    EXPECT_FALSE(after_await);
    EXPECT_TRUE(payload_watch.expired());
}

TEST(BackgroundExecutor, ShutdownDropsQueuedJobsAndLetsRunningOnesFinish) {
    // An empty Poster will do, since these jobs return nothing that has to reach a UI thread.
    auto executor = std::make_unique<BackgroundExecutor>(Poster());
    const auto workers = static_cast<std::ptrdiff_t>(executor->thread_count());
    std::latch all_busy(workers);
    auto release = std::make_shared<std::latch>(1);
    std::atomic<int> finished = 0;
    // One blocked job per worker leaves no thread free for anything submitted later.
    for (std::ptrdiff_t i = 0; i < workers; ++i) {
        executor->run([&all_busy, release, &finished] {
            all_busy.count_down();
            release->wait();
            ++finished;
        });
    }
    all_busy.wait();
    // Queued behind the busy workers; dropping it at shutdown releases them, and its capture
    // submits once more on the way (a late submission is ignored, not a deadlock).
    struct OnDrop {
        // A raw pointer, because unique_ptr::reset clears the pointer before it deletes the
        // object; by the time this destructor runs, the test's `executor` already reads null.
        BackgroundExecutor* executor;
        std::shared_ptr<std::latch> release;
        ~OnDrop() {
            executor->run([] {});
            // The blocked workers can finish only after this, so shutdown has to drop its queue
            // before it joins the threads. The other way round, the join would never return.
            release->count_down();
        }
    };
    std::atomic<bool> queued_ran = false;
    auto on_drop = std::make_shared<OnDrop>(executor.get(), release);
    executor->run([on_drop, &queued_ran] { queued_ran = true; });
    // Leaves the queued job as the only owner, so dropping that job is what runs ~OnDrop.
    on_drop.reset();
    // Counts the running jobs and the queued one alike: with 4 workers this is 5.
    EXPECT_EQ(executor->jobs_in_flight(), static_cast<std::size_t>(workers) + 1);
    // Returns only after the workers are joined, so `finished` has its final value below.
    executor.reset();
    EXPECT_FALSE(queued_ran);
    EXPECT_EQ(finished, workers);
}

}  // namespace
}  // namespace qm::uikit
