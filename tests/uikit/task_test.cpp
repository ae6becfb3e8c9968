#include "uikit/task.h"

#include <QCoreApplication>

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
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

TEST(Poster, PostsFromAnotherThreadRunOnTheUiThreadInOrder) {
    App app;
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Poster poster = app.poster();
    std::thread worker([poster, &order, &threads] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(poster.post([i, &order, &threads](App&) {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(app.foreground().run_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto id : threads)
        EXPECT_EQ(id, ui_thread);
}

TEST(Poster, PostingAfterTheAppIsGoneDoesNothing) {
    Poster poster;
    EXPECT_FALSE(poster.post([](App&) {}));
    bool ran = false;
    {
        App app;
        poster = app.poster();
        EXPECT_TRUE(poster.post([&ran](App&) { ran = true; }));  // never runs: the App goes first
    }
    EXPECT_FALSE(poster.post([&ran](App&) { ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(Task, SpawnedTaskStartsOnALaterTurnNotInsideTheCaller) {
    App app;
    bool started = false;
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
    std::vector<std::string> order;
    auto slow = app.spawn([&](AsyncApp& cx) -> Task<void> {
        co_await cx.app().foreground().timer(20ms);
        order.push_back("slow");
    });
    auto fast = app.spawn([&](AsyncApp& cx) -> Task<void> {
        co_await cx.app().foreground().timer(1ms);
        order.push_back("fast");
        co_await cx.app().foreground().timer(1ms);
        order.push_back("fast again");
    });
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "fast again", "slow"}));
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

TEST(Task, BackgroundExceptionIsRethrownAtTheAwaitOnTheUiThread) {
    App app;
    std::string caught;
    auto task = app.spawn([&](AsyncApp& cx) -> Task<void> {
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
    task = Task<void>();
    EXPECT_TRUE(watch.expired()) << "the frame and the spawned lambda are destroyed at once";
    EXPECT_EQ(app.foreground().pending_work(), 0U) << "its timer is stopped";

    bool later = false;
    auto witness = app.spawn([&](AsyncApp& cx) -> Task<void> {
        co_await cx.app().foreground().timer(5ms);
        later = true;
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return later; }));
    EXPECT_FALSE(after_await);
}

TEST(Task, ALateBackgroundResultOfACancelledTaskIsDropped) {
    App app;
    std::latch release_job(1);
    std::atomic<bool> job_finished = false;
    bool after_await = false;
    struct Payload {
        std::shared_ptr<int> alive;
    };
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
    EXPECT_EQ(app.foreground().pending_work(), 1U);
    outer = Task<void>();
    EXPECT_EQ(app.foreground().pending_work(), 0U);
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(inner_finished);
    EXPECT_FALSE(outer_finished);
}

TEST(Task, ADetachedTaskRunsToCompletion) {
    App app;
    bool finished = false;
    app.spawn([&](AsyncApp& cx) -> Task<void> {
           co_await cx.app().foreground().timer(1ms);
           finished = true;
       })
        .detach();
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_TRUE(finished);
}

struct Search {
    std::vector<std::string> ran;
    Task<void> pending;

    // A debounce: each call replaces (and so cancels) the previous pending run.
    void schedule(const std::string& query, Context<Search>& cx) {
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
    for (const char* query : {"a", "ab", "abc"}) {
        search.update(app, [&](Search& s, Context<Search>& cx) { s.schedule(query, cx); });
    }
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(search.read(app).ran, std::vector<std::string>{"abc"});
}

TEST(Task, AnEntityTaskSeesTheEntityReleasedAfterItsHandleIsGone) {
    App app;
    std::optional<std::string> outcome;
    std::optional<Entity<Search>> search =
        app.make<Search>([](Context<Search>&) { return Search{}; });
    search->update(app, [&](Search&, Context<Search>& cx) {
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
    EXPECT_LE(first, second);
}

}  // namespace
}  // namespace qm::uikit
