#include "core/host/host_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/host/hook_context.h"
#include "core/host/host_core.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

HostCore make_host() {
    return assemble_host_core(HostState{}, 0);
}

std::vector<HostEvent> drain(const HostCore& host) {
    auto state = host.state->lock();
    return drain_host_events(*state);
}

std::vector<std::string> names_of(const std::vector<HostEvent>& events) {
    std::vector<std::string> names;
    for (const HostEvent& event : events) {
        names.push_back(event.name);
    }
    return names;
}

// Runs `body` on a thread that counts as being inside a low-level hook callback.
template <typename Body>
void run_in_hook_context(Body body) {
    std::thread hook([&] {
        HookCallbackScope inside_hook;
        body();
    });
    hook.join();
}

TEST(HostEvents, DrainYieldsEventsInTheOrderTheyWereQueued) {
    HostCore host = make_host();
    emit_host_event(*host.state, "toast", Json{{"message", "one"}});
    emit_host_event(*host.state, "navigate", Json{{"page", "two"}});
    {
        auto state = host.state->lock();
        push_host_event(*state->events, "hostShow", Json::object());
    }

    const std::vector<HostEvent> events = drain(host);
    EXPECT_EQ(names_of(events), (std::vector<std::string>{"toast", "navigate", "hostShow"}));
    EXPECT_EQ(events[0].payload, (Json{{"message", "one"}}));
    EXPECT_TRUE(drain(host).empty()) << "a drain leaves the queue empty";
}

TEST(HostEvents, DrainingAnEmptyQueueYieldsNothing) {
    HostCore host = make_host();
    EXPECT_TRUE(drain(host).empty());
}

TEST(HostEvents, ConcurrentProducersKeepEachProducersOrderAndLoseNothing) {
    HostCore host = make_host();
    constexpr int kProducers = 4;
    constexpr int kEventsEach = 500;
    // The clipboard monitor pushes on its own copy of the queue without the HostState lock;
    // host operations emit through the lock. Both kinds run at once here.
    std::shared_ptr<HostEventQueue> monitor_copy = host.state->lock()->events;
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int i = 0; i < kEventsEach; ++i) {
                Json payload{{"producer", producer}, {"seq", i}};
                if (producer % 2 == 0) {
                    push_host_event(*monitor_copy, "clipChanged", std::move(payload));
                } else {
                    emit_host_event(*host.state, "favoritesChanged", std::move(payload));
                }
            }
        });
    }
    std::vector<HostEvent> drained;
    // A drain running beside the producers must not lose what it does not take.
    for (int round = 0; round < 20; ++round) {
        for (HostEvent& event : drain(host)) {
            drained.push_back(std::move(event));
        }
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    for (HostEvent& event : drain(host)) {
        drained.push_back(std::move(event));
    }

    ASSERT_EQ(drained.size(), static_cast<std::size_t>(kProducers * kEventsEach));
    std::vector<int> next(kProducers, 0);
    for (const HostEvent& event : drained) {
        const int producer = event.payload["producer"].get<int>();
        EXPECT_EQ(event.payload["seq"].get<int>(), next[producer]);
        next[producer] = event.payload["seq"].get<int>() + 1;
    }
}

TEST(HostEvents, PushInsideAHookCallbackDropsTheEventWhenTheQueueIsBusy) {
    HostCore host = make_host();
    std::shared_ptr<HostEventQueue> queue = host.state->lock()->events;
    {
        auto held = queue->lock();  // another thread holds the queue lock
        // Must return at once without the event; waiting here would never end.
        run_in_hook_context([&] { push_host_event(*queue, "digitKey", Json{{"digit", 1}}); });
    }
    EXPECT_TRUE(drain(host).empty());

    // The same push in hook context with a free queue is queued.
    run_in_hook_context([&] { push_host_event(*queue, "digitKey", Json{{"digit", 2}}); });
    const std::vector<HostEvent> events = drain(host);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, (Json{{"digit", 2}}));
}

TEST(HostEvents, EveryQueuedEventWakesThePublisherAndADroppedOneDoesNot) {
    HostCore host = make_host();
    std::shared_ptr<HostEventQueue> queue = host.state->lock()->events;
    ASSERT_GE(queue->wake().fd(), 0);
    EXPECT_FALSE(queue->wake().take()) << "a new queue has nothing to publish";

    emit_host_event(*host.state, "toast", Json::object());
    EXPECT_TRUE(queue->wake().take()) << "an event emitted through the HostState lock";
    push_host_event(*queue, "clipChanged", Json::object());
    EXPECT_TRUE(queue->wake().take()) << "an event pushed on the monitor's copy";
    {
        auto held = queue->lock();
        run_in_hook_context([&] { push_host_event(*queue, "digitKey", Json::object()); });
    }
    EXPECT_FALSE(queue->wake().take()) << "a dropped event has nothing to publish";
    run_in_hook_context([&] { push_host_event(*queue, "digitKey", Json::object()); });
    EXPECT_TRUE(queue->wake().take()) << "an event queued inside a hook callback";
    EXPECT_EQ(names_of(drain(host)),
              (std::vector<std::string>{"toast", "clipChanged", "digitKey"}));
}

TEST(HostEvents, PushOutsideHookHandlingWaitsForABusyQueueAndSucceeds) {
    HostCore host = make_host();
    std::shared_ptr<HostEventQueue> queue = host.state->lock()->events;
    std::thread pusher;
    std::atomic<bool> pushing{false};
    {
        auto held = queue->lock();
        pusher = std::thread([&] {
            pushing.store(true);
            push_host_event(*queue, "clipChanged", Json::object());
        });
        // Release only once the push is under way, so that it meets the busy queue.
        while (!pushing.load()) {
            std::this_thread::yield();
        }
    }
    pusher.join();
    EXPECT_EQ(names_of(drain(host)), (std::vector<std::string>{"clipChanged"}));
}

TEST(HostEvents, ClipAndFavoritesChangesCarryTheirPayloads) {
    HostCore host = make_host();
    ClipRecord clip;
    clip.id = "c1";
    const std::vector<ClipRecord> clips{clip};
    const std::vector<std::string> removed{"c0"};
    emit_clip_changed(*host.state, clips, removed);
    const std::vector<std::string> favorites{"f1", "f2"};
    emit_favorites_changed(*host.state, favorites);

    const std::vector<HostEvent> events = drain(host);
    ASSERT_EQ(names_of(events), (std::vector<std::string>{"clipChanged", "favoritesChanged"}));
    EXPECT_EQ(events[0].payload["op"], "delta");
    EXPECT_EQ(events[0].payload["ids"], (Json{"c0"}));
    EXPECT_EQ(events[1].payload["upsertIds"], (Json{"f1", "f2"}));
}

TEST(HostEvents, CaptureSuppressionLastsOneSecondFromTheLatestCall) {
    using Clock = std::chrono::steady_clock;
    HostCore host = make_host();
    std::vector<std::chrono::milliseconds> process_wide_calls;
    auto clipboard = std::make_shared<test::FakeClipboardService>();
    clipboard->on_suppress_capture_until = [&](std::chrono::milliseconds duration) {
        process_wide_calls.push_back(duration);
    };
    test::replace_service(host, &HostServices::clipboard, clipboard);
    auto deadline = [&] { return *host.state->lock()->capture_suppressed_until->lock(); };
    EXPECT_LT(deadline(), Clock::now()) << "a new host captures at once";

    suppress_clipboard_capture(host);
    const Clock::time_point first = deadline();
    const Clock::time_point before_second = Clock::now();
    suppress_clipboard_capture(host);
    const Clock::time_point after_second = Clock::now();
    const Clock::time_point second = deadline();

    EXPECT_GE(second, first);
    EXPECT_GE(second, before_second + std::chrono::seconds(1));
    EXPECT_LE(second, after_second + std::chrono::seconds(1));
    EXPECT_EQ(process_wide_calls, (std::vector<std::chrono::milliseconds>{
                                      std::chrono::seconds(1), std::chrono::seconds(1)}));
}

TEST(HostEvents, CaptureSuppressionWithoutAClipboardServiceStillMovesTheHostDeadline) {
    HostCore host = make_host();
    test::replace_service(host, &HostServices::clipboard,
                          std::make_shared<UnavailableClipboardService>());
    const auto before = std::chrono::steady_clock::now();
    suppress_clipboard_capture(host);
    EXPECT_GE(*host.state->lock()->capture_suppressed_until->lock(),
              before + std::chrono::seconds(1));
}

}  // namespace
}  // namespace qm
