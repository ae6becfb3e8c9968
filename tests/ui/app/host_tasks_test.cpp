/*
 * Exercises the background tasks of the host: the tick task, which drains activations and
 * publishes queued events, the publish task, and the maintenance task with its single step and its
 * next due time. Some tests call a step directly; others spawn the task on a real runtime held by
 * PublishingRuntime and wait for something it gives out, such as an event text, a log line caught
 * by WaitableSink or a tick noted by TickRecord. Input goes in through the test host's core,
 * either under its state lock or through its event queue. The waits on those outputs end at
 * kHangGuard, and their results are then checked, so a stuck task shows as a failed expectation.
 */
#include "ui/app/host_tasks.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/history_retention.h"
#include "core/history/service/history_search.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/tables/clip_table.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "ui/app/instance_guard.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Only a hung task would reach it.
constexpr auto kHangGuard = 60s;

// Returns null when the start fails. EXPECT_TRUE only records that failure and lets the code run
// on, so callers assert on the pointer before they use it.
std::unique_ptr<runtime::AsyncRuntime> start_runtime() {
    auto started = runtime::AsyncRuntime::start();
    // The streamed error() is evaluated only when the expectation fails, so it is not read from a
    // started runtime.
    EXPECT_TRUE(started.has_value()) << started.error();
    return started ? std::move(*started) : nullptr;
}

// The event name of the next event text, waiting at most kHangGuard; "" when none came.
std::string next_event_name(runtime::EventTextReceiver& receiver) {
    auto received = receiver.recv_for(kHangGuard);
    if (!received) {
        return "";
    }
    // A received item that holds no string gives "?", which keeps it apart from the "" of a
    // timeout.
    const auto* text = std::get_if<std::string>(&*received);
    return text ? Json::parse(*text).at("eventName").get<std::string>() : "?";
}

// A started runtime, the event text channel and a reader subscribed before any task runs.
struct PublishingRuntime {
    // Members are initialised in the order they are declared, not in the order of this list:
    // `events` has to stay declared before `reader` and `state`, which are both built from it.
    explicit PublishingRuntime(const HostCore& host)
        : runtime(start_runtime()),
          events(runtime::create_host_event_channel()),
          reader(events.subscribe()),
          state{host, events} {}
    // Declared first, so it is destroyed last, after the channel ends and the state below.
    std::unique_ptr<runtime::AsyncRuntime> runtime;
    runtime::EventTextSender events;
    runtime::EventTextReceiver reader;
    runtime::ApiServerState state;
};

// A log sink whose reader can wait for a line holding a text.
class WaitableSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Whether a line holding `text` was logged within kHangGuard.
    bool wait_for(const std::string& text) {
        // Searches all the text gathered so far, and tests it before sleeping, so a line logged
        // before the call counts too. A caller waiting for a later message needs a text that no
        // earlier line holds.
        std::unique_lock lock(lines_lock_);
        return logged_.wait_for(lock, kHangGuard,
                                [&] { return lines_.find(text) != std::string::npos; });
    }
    // Every line logged so far.
    std::string lines() {
        const std::lock_guard lock(lines_lock_);
        return lines_;
    }

protected:
    // base_sink calls this with its own mutex held. Only the payload is stored, so the collected
    // lines carry neither level nor time, whatever pattern is set.
    void sink_it_(const spdlog::details::log_msg& message) override {
        {
            // The inner scope releases the lock before the notify, so a woken reader can take it
            // at once.
            const std::lock_guard lock(lines_lock_);
            lines_.append(message.payload.data(), message.payload.size());
            lines_ += '\n';
        }
        logged_.notify_all();
    }
    void flush_() override {}

private:
    // Separate from the mutex of base_sink: readers wait on this one and do not touch the lock
    // that logging threads take first.
    std::mutex lines_lock_;
    std::condition_variable logged_;
    std::string lines_;
};

// Inserts clips c0, c1, ... with the higher number being the newer. The retention tests rely on
// that: with a limit of two, six clips keep c5 and c4.
void add_clips(test::ClipItemTestHost& host, int count) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < count; ++i) {
        ClipRecord record = test::test_clip("c" + std::to_string(i), ClipKind::TextClipItem);
        record.body_text = record.id;
        // One second apart, so no two clips tie on age: c0 gets 1'700'000'000 and c5 gets
        // 1'700'000'005.
        record.create_time = Instant{1'700'000'000 + i, 0};
        records.push_back(std::move(record));
    }
    // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), records).has_value());
}

// With 100 starts waiting, successive drains take 64, then the remaining 36, then none.
TEST(HostTasks, ATickReadsAtMost64ActivationsAndLeavesTheRestForTheNext) {
    int waiting = 100;
    int reads = 0;
    // `waiting` serves as both countdown and label: the first read sees 100, the 64th sees 37. A
    // start that is no multiple of three leaves the arguments untouched and so counts as a plain
    // one.
    const auto source = [&](std::vector<std::string>* arguments) {
        ++reads;
        if (waiting == 0) {
            return ActivationRead::Empty;
        }
        // every third later start gave a verb
        if (waiting % 3 == 0) {
            *arguments = {"--headless", "--data-root", "r",
                          "clip",       "stop",        std::to_string(waiting)};
        }
        --waiting;
        return ActivationRead::Signal;
    };

    const ActivationBatch first = drain_activations(source);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(reads, 64);  // the 64th signal ends the tick without a further read
    ASSERT_EQ(first.verb_lines.size(), 21u);  // 99, 96, ..., 39
    // The options ahead of the verb are dropped and the remaining words are joined by single
    // spaces. 100 is no multiple of three, so the second start, 99, gives the first line.
    EXPECT_EQ(first.verb_lines.front(), "clip stop 99");
    EXPECT_EQ(drain_activations(source).size(), 36u);
    EXPECT_EQ(drain_activations(source).size(), 0u);
}

// A receiver made from nullptr yields no signal, so the drain ends with an empty batch. Tests
// below pass such a receiver to the tick task when they want no activations.
TEST(HostTasks, AClosedActivationChannelReadsAsEmpty) {
    ActivationReceiver closed(nullptr);
    EXPECT_EQ(drain_activations([&](std::vector<std::string>* arguments) {
                  return closed.try_receive(arguments);
              }).size(),
              0u);
}

TEST(HostTasks, HeadlessTickTaskPublishesQueuedEvents) {
    test::ClipItemTestHost host;
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    runtime::EventTextReceiver& reader = running.reader;
    auto activations = std::make_shared<ActivationReceiver>(nullptr);
    runtime::AsyncRuntime& rt = *running.runtime;
    // The lambda is no coroutine itself; it calls one and hands its awaitable to the runtime. `rt`
    // is captured by reference and so has to outlive the task, while the state and the receiver
    // are captured as copies.
    spawn_host_task(rt, [&rt, state = running.state, activations] {
        return run_tick_task(rt, state, activations);
    });

    emit_host_event(*host.core.state, "first", Json::object());
    // Waiting here before the second emit makes the two events leave one after the other, so the
    // task must have kept going after its first publish.
    EXPECT_EQ(next_event_name(reader), "first");
    emit_host_event(*host.core.state, "second", Json::object());
    EXPECT_EQ(next_event_name(reader), "second");
    // Publishing takes the events out of the host's queue; leftovers here would be sent again by a
    // later tick.
    EXPECT_TRUE(host.take_events().empty());
    rt.shutdown();
}

// Covers what makes a tick run its blocking step. A queue that is locked by someone else counts as
// work, since its content cannot be seen without waiting.
TEST(HostTasks, ATickHasWorkOnlyForAnActivationOrAQueuedEvent) {
    struct Case {
        const char* name;
        std::size_t plain;
        std::vector<std::string> verb_lines;
        bool queued;
        bool queue_busy;  // another thread holds the queue lock
        bool has_work;
    };
    const std::vector<Case> cases = {
        {"nothing", 0, {}, false, false, false},
        {"a plain start", 1, {}, false, false, true},
        {"a verb", 0, {"clip stop 1"}, false, false, true},
        {"a queued event", 0, {}, true, false, true},
        {"a push under way", 0, {}, false, true, true},
    };
    for (const Case& c : cases) {
        HostEventQueue queue;
        if (c.queued) {
            push_host_event(queue, "toast", Json::object());
        }
        // Two handshakes with the holder thread: `held` says the queue lock is taken, `release`
        // lets the thread drop it.
        std::promise<void> held;
        std::promise<void> release;
        std::thread holder;
        if (c.queue_busy) {
            holder = std::thread([&] {
                auto locked = queue.lock();
                // Set only after the lock is taken, so the check below cannot run while the queue
                // is still free.
                held.set_value();
                release.get_future().wait();
            });
            held.get_future().wait();
        }
        ActivationBatch batch;
        batch.plain = c.plain;
        batch.verb_lines = c.verb_lines;
        // In the busy case the lock is released only after this call returns, so a check that
        // waited for the lock would hang here instead of giving an answer.
        EXPECT_EQ(tick_has_work(batch, queue), c.has_work) << c.name;
        // Only the busy case started a thread. It has to be joined before the queue and the
        // promises it refers to go out of scope, and destroying a joinable std::thread would
        // terminate the program.
        if (holder.joinable()) {
            release.set_value();
            holder.join();
        }
    }
}

// What the tick task reported of each tick: whether it ran its blocking step.
class TickRecord {
public:
    // The returned observer keeps a plain pointer to this record, so the record has to outlive the
    // ticks that report to it.
    TickObserver observer() {
        return [this](bool ran_step) {
            {
                std::lock_guard lock(mutex_);
                ticks_.push_back(ran_step);
            }
            changed_.notify_all();
        };
    }
    // The ticks so far once `done` holds for them (or kHangGuard passed).
    template <class Done>
    std::vector<bool> wait_until(Done done) {
        // Returns a copy taken under the lock, on a timeout as well, so the result does not prove
        // that `done` held; callers check it again.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kHangGuard, [&] { return done(ticks_); });
        return ticks_;
    }
    // The result can hold more than `count` ticks if further ones were reported before the waiting
    // thread got the lock.
    std::vector<bool> wait_for(std::size_t count) {
        return wait_until(
            [count](const std::vector<bool>& ticks) { return ticks.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // In tick order, the first tick at index 0; true means that the tick ran its blocking step.
    std::vector<bool> ticks_;
};

// First shows that idle ticks get by without the state lock, then that an event put into the queue
// still gets out with no publish task running.
TEST(HostTasks, AnIdleTickRunsNoBlockingStepAndAQueuedEventStillLeavesOnATick) {
    test::ClipItemTestHost host;
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    auto activations = std::make_shared<ActivationReceiver>(nullptr);
    runtime::AsyncRuntime& rt = *running.runtime;
    TickRecord record;
    spawn_host_task(rt, [&rt, state = running.state, activations, observe = record.observer()] {
        return run_tick_task(rt, state, activations, observe);
    });
    // The state lock is taken only after this tick was reported, because a tick that runs its step
    // needs that lock.
    const std::vector<bool> first = record.wait_for(1);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first.front());  // the first tick runs its step

    {
        // A blocking step now would wait for this lock (publishing takes it), and the tick
        // task with it: the ticks below can only come from ticks that stayed on the worker.
        auto held = host.core.state->lock();
        const std::vector<bool> ticks = record.wait_for(4);
        ASSERT_EQ(ticks.size(), 4u);
        EXPECT_EQ(ticks, (std::vector<bool>{true, false, false, false}));
    }

    // No publish task runs: the event leaves through a tick that runs its step.
    const std::shared_ptr<HostEventQueue> monitor_copy = host.core.state->lock()->events;
    push_host_event(*monitor_copy, "clipChanged", Json::object());
    EXPECT_EQ(next_event_name(running.reader), "clipChanged");
    // Skips the four ticks checked above and looks for a true among the later ones: {true, false,
    // false, false, false, true} passes. The size test comes first because begin() + 4 would be
    // invalid on a shorter list.
    const auto stepped_again = [](const std::vector<bool>& ticks) {
        return ticks.size() > 4 && std::find(ticks.begin() + 4, ticks.end(), true) != ticks.end();
    };
    // The predicate is applied once more to the returned list, since the wait also returns when
    // its time is up.
    EXPECT_TRUE(stepped_again(record.wait_until(stepped_again)));
    rt.shutdown();
}

// Runs the tick task waiting for activations, then tells that it ended.
boost::asio::awaitable<void> tick_until_it_ends(runtime::AsyncRuntime& rt,
                                                runtime::ApiServerState state,
                                                std::shared_ptr<ActivationReceiver> activations,
                                                TickObserver observe,
                                                std::shared_ptr<std::promise<void>> ended) {
    // The arguments other than `rt` are held by value in this coroutine's frame, so they can be
    // moved on and do not depend on the lambda that started it.
    co_await run_tick_task(rt, std::move(state), std::move(activations), std::move(observe),
                           TickWaits::ForActivations);
    // Reached only when the tick task returns normally. After an exception the promise stays
    // unset, and as the test holds its own pointer to it, the future would time out rather than
    // report a broken promise.
    ended->set_value();
}

// Follows one tick task through its whole life: the first tick, a tick for a second start, no tick
// for an event, and the end once the channel closes.
TEST(HostTasks, BesideThePublishTaskATickComesOnlyWithAnActivationAndEndsWithTheChannel) {
    // A short runtime folder (socket paths are limited to 107 bytes).
    std::filesystem::create_directories(test::test_root());
    // mkdtemp replaces the six X in place, so this must be a writable string, and it holds the
    // folder's real path afterwards.
    std::string pattern = std::string(test::test_root()) + "/ht-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string id = "com.galvorine.stowlark.ticktest";
    auto guard = acquire_single_instance(id, true, false, folder);
    ASSERT_TRUE(guard.has_value()) << guard.error();
    auto activations = std::make_shared<ActivationReceiver>(guard->take_activation_receiver());

    test::ClipItemTestHost host;
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    runtime::AsyncRuntime& rt = *running.runtime;
    TickRecord record;
    auto ended = std::make_shared<std::promise<void>>();
    // The future is taken before the spawn, since a promise gives its future only once and the
    // task may finish at any time.
    std::future<void> task_end = ended->get_future();
    spawn_host_task(rt,
                    [&rt, state = running.state, activations, observe = record.observer(), ended] {
                        return tick_until_it_ends(rt, state, activations, observe, ended);
                    });
    spawn_host_task(rt, [&rt, state = running.state] { return run_publish_task(rt, state); });
    // A list of exactly one entry: without an activation no further tick is due, whereas a
    // periodic task would add false entries.
    ASSERT_EQ(record.wait_for(1), std::vector<bool>{true});  // the first tick runs its step

    // A second start signals the running one: that wakes the tick, which runs its step.
    const auto second = acquire_single_instance(id, true, false, folder);
    // Refused because the guard still holds the same id in the same folder; the refused attempt is
    // what leaves the signal.
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(record.wait_for(2), (std::vector<bool>{true, true}));

    // The events leave through the publish task, not through a tick.
    emit_host_event(*host.core.state, "toast", Json::object());
    // That no tick took part shows further down: the final list has three entries, none of them
    // for this event.
    EXPECT_EQ(next_event_name(running.reader), "toast");

    // The notifier goes with the guard, and with it the channel's last sender: the tick that
    // wake brings finds the channel closed and the task ends (a period would tick for ever).
    { const InstanceGuard released = std::move(*guard); }
    // Waits for the task itself to end, before the runtime is shut down, so the shutdown cannot be
    // what ended it.
    ASSERT_EQ(task_end.wait_for(kHangGuard), std::future_status::ready);
    // The third entry is the wake by the closing channel: it brought no activation, so no step
    // ran.
    EXPECT_EQ(record.wait_for(3), (std::vector<bool>{true, true, false}));
    rt.shutdown();
    // The error_code overload keeps a failed removal from throwing and so from failing the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Tries three ways into the queue, direct pushes, a host operation and a burst from another
// thread, with the queue's wake as the only thing that moves the publish task.
TEST(HostTasks, PublishTaskSendsEachQueuedEventAtOnceWithoutATick) {
    test::ClipItemTestHost host;
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    runtime::EventTextReceiver& reader = running.reader;
    runtime::AsyncRuntime& rt = *running.runtime;
    // No tick task runs: only the queue's wake can bring these out.
    spawn_host_task(rt, [&rt, state = running.state] { return run_publish_task(rt, state); });

    // The capture thread's way: its own copy of the queue, no HostState lock.
    const std::shared_ptr<HostEventQueue> monitor_copy = host.core.state->lock()->events;
    push_host_event(*monitor_copy, "clipChanged", Json{{"n", 1}});
    EXPECT_EQ(next_event_name(reader), "clipChanged");

    // A host operation's way, then a burst from another thread: one event each, in order.
    emit_host_event(*host.core.state, "toast", Json::object());
    EXPECT_EQ(next_event_name(reader), "toast");
    std::thread burst([&] {
        for (const char* name : {"first", "second", "third"}) {
            push_host_event(*monitor_copy, name, Json::object());
        }
    });
    // All three pushes are done before the first read, so the task may find several events at once
    // and still has to send each as its own text, oldest first.
    burst.join();
    EXPECT_EQ(next_event_name(reader), "first");
    EXPECT_EQ(next_event_name(reader), "second");
    EXPECT_EQ(next_event_name(reader), "third");
    EXPECT_TRUE(host.take_events().empty());
    rt.shutdown();
}

// Six clips, a due clear of c0 and c1 and a limit of two. The clear leaves c5 to c2, and the
// retention in the same step cuts those to c5 and c4.
TEST(HostTasks, MaintenanceStepCommitsADueClearBeforeTheRetentionRuns) {
    test::ClipItemTestHost host;
    add_clips(host, 6);
    {
        auto state = host.core.state->lock();
        state->clip_config.max_item_size = 2;
        PendingHistoryClear clear = new_pending_history_clear({"c0", "c1"}, true);
        // A deadline one second in the past makes the clear due without sleeping in the test.
        clear.deadline = std::chrono::steady_clock::now() - 1s;
        state->pending_history_clear = std::move(clear);
        request_history_trim(*state, false);
    }
    WindowStateStore window_states;
    ConfigFileWatch config_files(host.core.layout->configs);

    run_maintenance_step(host.core, window_states, config_files);

    // The clear went first (a pending clear would have held the retention back), then the
    // retention cut the rest to the two newest.
    EXPECT_EQ(host.history_ids(), (std::vector<std::string>{"c5", "c4"}));
    EXPECT_FALSE(host.core.state->lock()->pending_history_clear.has_value());
}

TEST(HostTasks, MaintenanceStepWritesDueWindowStates) {
    test::ClipItemTestHost host;
    WindowStateStore window_states;
    SavedWindowState saved;
    saved.name = "clip_window_webview";
    saved.width = 400;
    saved.height = 600;
    // The queue time is passed in, so the state can be made two seconds old, past its save delay,
    // without waiting.
    queue_window_state_save(*window_states.lock(), saved, std::chrono::steady_clock::now() - 2s);
    const std::filesystem::path root = host.core.layout->root;
    ConfigFileWatch config_files(host.core.layout->configs);

    run_maintenance_step(host.core, window_states, config_files);

    EXPECT_TRUE(std::filesystem::exists(window_state_path(root, "clip_window_webview")));
    // A written state leaves the pending list, so later steps do not write it again.
    EXPECT_TRUE(window_states.lock()->pending.empty());
}

TEST(HostTasks, MaintenanceStepLogsAConfigurationFileDamagedWhileRunning) {
    test::ClipItemTestHost host;
    std::ostringstream log_lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_lines);
    // Level and message only, with no time, so the whole log text can be compared exactly.
    sink->set_pattern("%l %v");
    host.core.log = std::make_shared<spdlog::logger>("maintenance-test", sink);
    const std::filesystem::path file = host.core.layout->configs / "ClipConfig.json";
    test::write_test_file(file, R"({"maxItemSize": 10})");
    WindowStateStore window_states;
    ConfigFileWatch config_files(host.core.layout->configs);
    run_maintenance_step(host.core, window_states, config_files);
    // A readable file gives no line, so what is logged later comes from the damage alone.
    EXPECT_EQ(log_lines.str(), "");

    // Cut off after the colon and a space: the text is 16 characters long, which is why the
    // message below places the end of input at column 17.
    test::write_test_file(file, R"({"maxItemSize": )");
    run_maintenance_step(host.core, window_states, config_files);
    run_maintenance_step(host.core, window_states, config_files);  // said once, not every tick
    EXPECT_EQ(log_lines.str(),
              "warning Configuration file cannot be read; the running settings stay, saves into "
              "it are refused and the next start stops at it path=" +
                  file.string() + " error=配置 " + file.string() +
                  " JSON 无效，未使用默认值：expected a JSON value, found end of input at line 1, "
                  "column 17\n");
    // Nothing was written over it.
    EXPECT_EQ(test::read_test_file(file), R"({"maxItemSize": )");

    // Empties the buffer, so the last comparison sees only what the recovery logs.
    log_lines.str("");
    test::write_test_file(file, R"({"maxItemSize": 20})");
    run_maintenance_step(host.core, window_states, config_files);
    EXPECT_EQ(log_lines.str(),
              "info Configuration file readable again path=" + file.string() + "\n");
}

// The retention runs in one task and its event leaves through another: the maintenance task queues
// it and the tick task publishes it.
TEST(HostTasks, MaintenanceTaskRunsTheRetentionOnTheRuntime) {
    test::ClipItemTestHost host;
    add_clips(host, 4);
    {
        auto state = host.core.state->lock();
        state->clip_config.max_item_size = 1;
        request_history_trim(*state, false);
    }
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    auto window_states = std::make_shared<WindowStateStore>();
    auto activations = std::make_shared<ActivationReceiver>(nullptr);
    runtime::AsyncRuntime& rt = *running.runtime;
    // Without this task nothing would bring the queued event to the reader, as no publish task is
    // spawned here.
    spawn_host_task(rt, [&rt, state = running.state, activations] {
        return run_tick_task(rt, state, activations);
    });
    spawn_host_task(rt, [&rt, core = host.core, window_states] {
        return run_maintenance_task(rt, core, window_states);
    });

    // Waiting for the event before the shutdown makes sure the retention has run by the time the
    // history is read.
    EXPECT_EQ(next_event_name(running.reader), "clipChanged");
    rt.shutdown();
    EXPECT_EQ(host.history_ids(), std::vector<std::string>{"c3"});
}

// Sets up each duty alone and then all together, and compares the time at which the maintenance
// has to run next.
TEST(HostTasks, TheMaintenanceIsNextDueAtItsEarliestDuty) {
    // One reading serves both the set-up and the expected times, so they can be compared for
    // equality with no tolerance.
    const auto now = std::chrono::steady_clock::now();
    struct Case {
        const char* name;
        std::optional<std::chrono::steady_clock::duration> window_state_queued;  // before now
        std::optional<std::chrono::steady_clock::duration> clear_deadline;       // after now
        std::optional<std::chrono::steady_clock::duration> retention_last_run;   // before now
        bool retention_due;
        std::optional<std::chrono::steady_clock::duration> searched;  // before now
        // Empty when nothing is due, which differs from being due at once.
        std::optional<std::chrono::steady_clock::time_point> due;
    };
    // In the last row the window state falls due 800 ms from now, the clear and the retention 7 s
    // from now, and the search memory 600 ms from now (1 s less the 400 ms already passed), so the
    // search memory decides.
    const std::vector<Case> cases = {
        {"nothing to do", {}, {}, {}, false, {}, {}},
        {"a queued window state, a second after it was queued", 200ms, {}, {}, false, {},
         now + kWindowStateSaveDelay - 200ms},
        {"a pending clear at its deadline", {}, 7s, {}, false, {}, now + 7s},
        {"a retention not asked for", {}, {}, 3s, false, {}, {}},
        {"a retention asked for, 10 s after the last run", {}, {}, 3s, true, {},
         now - 3s + kRetentionPeriod},
        {"the search memory, once searching paused", {}, {}, {}, false, 400ms,
         now - 400ms + kSearchMemoryQuietPeriod},
        {"the earliest of them", 200ms, 7s, 3s, true, 400ms, now - 400ms + 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host and store for each row, so no duty carries over into the next.
        test::ClipItemTestHost host;
        WindowStateStore window_states;
        if (c.window_state_queued) {
            SavedWindowState saved;
            saved.name = "clip_window_webview";
            queue_window_state_save(*window_states.lock(), saved, now - *c.window_state_queued);
        }
        {
            auto state = host.core.state->lock();
            if (c.clear_deadline) {
                PendingHistoryClear clear = new_pending_history_clear({"c0"}, true);
                clear.deadline = now + *c.clear_deadline;
                state->pending_history_clear = std::move(clear);
            }
            if (c.retention_last_run) {
                // Set apart from the due flag below: a last run without a request gives no due
                // time, as the "not asked for" row expects.
                state->last_retention_run = now - *c.retention_last_run;
            }
            state->retention_cleanup_due = c.retention_due;
        }
        if (c.searched) {
            *host.core.history_search_cache->searched_at.lock() = now - *c.searched;
        }
        EXPECT_EQ(next_maintenance_due(host.core, window_states), c.due);
    }
}

// Two retentions by one task: the first is waiting when it starts, the second is asked for after
// it has gone to sleep.
TEST(HostTasks, TheMaintenanceTaskWakesForARetentionAskedForWhileItSleeps) {
    test::ClipItemTestHost host;
    add_clips(host, 3);
    {
        auto state = host.core.state->lock();
        state->clip_config.max_item_size = 2;
        request_history_trim(*state, false);
    }
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    auto window_states = std::make_shared<WindowStateStore>();
    auto activations = std::make_shared<ActivationReceiver>(nullptr);
    runtime::AsyncRuntime& rt = *running.runtime;
    spawn_host_task(rt, [&rt, state = running.state, activations] {
        return run_tick_task(rt, state, activations);
    });
    spawn_host_task(rt, [&rt, core = host.core, window_states] {
        return run_maintenance_task(rt, core, window_states);
    });
    // The first step's retention: after it nothing is due and the task sleeps.
    ASSERT_EQ(next_event_name(running.reader), "clipChanged");
    // Limit two out of three clips: c0, the oldest, is gone.
    EXPECT_EQ(host.history_ids(), (std::vector<std::string>{"c2", "c1"}));

    {
        // The scope ends the lock before the wake below, so the woken task does not have to wait
        // for this thread to let go of the state.
        auto state = host.core.state->lock();
        state->clip_config.max_item_size = 1;
        state->retention_cleanup_due = true;
        // Puts the last run a full period back, so the retention is due at once and the test need
        // not sit out the period.
        state->last_retention_run = std::chrono::steady_clock::now() - kRetentionPeriod;
    }
    // The task worked out its sleep from the earlier state. Changing the fields does not reach it;
    // this wake makes it look again.
    wake_maintenance(host.core);

    EXPECT_EQ(next_event_name(running.reader), "clipChanged");
    rt.shutdown();
    EXPECT_EQ(host.history_ids(), std::vector<std::string>{"c2"});
}

// Checks that a change in the configuration folder is noticed while the task runs, for a file
// replaced by a rename and for one written in place.
TEST(HostTasks, TheMaintenanceTaskReadsAConfigurationFileAnotherProgramChanged) {
    test::ClipItemTestHost host;
    auto sink = std::make_shared<WaitableSink>();
    // Set before the task is spawned, because the lambda below captures its own copy of the core.
    host.core.log = std::make_shared<spdlog::logger>("maintenance-test", sink);
    const std::filesystem::path file = host.core.layout->configs / "UserConfig.json";
    test::write_test_file(file, R"({"saveReOpenHistory": true})");
    PublishingRuntime running(host.core);
    ASSERT_TRUE(running.runtime);
    auto window_states = std::make_shared<WindowStateStore>();
    runtime::AsyncRuntime& rt = *running.runtime;
    spawn_host_task(rt, [&rt, core = host.core, window_states] {
        return run_maintenance_task(rt, core, window_states);
    });
    // Damaged first at the task's start, so that its first look has been taken once it says so.
    test::write_test_file(host.core.layout->configs / "ClipConfig.json", "[");
    ASSERT_TRUE(sink->wait_for("ClipConfig.json"));

    // Replaced by a rename, as an editor saves, and written in place.
    const std::filesystem::path written = host.core.layout->configs / "UserConfig.json.new";
    test::write_test_file(written, R"({"saveReOpenHistory": )");
    // A rename puts a different file under the old name, so the change shows in the folder rather
    // than in the file that was there before.
    std::filesystem::rename(written, file);
    // The full path together with " error=" matches only the damage report of this file; the text
    // gathered so far already holds the one about ClipConfig.json.
    EXPECT_TRUE(sink->wait_for("path=" + file.string() + " error="));
    test::write_test_file(host.core.layout->configs / "ClipConfig.json", "{}");
    EXPECT_TRUE(sink->wait_for("Configuration file readable again path=" +
                               (host.core.layout->configs / "ClipConfig.json").string()));
    rt.shutdown();
}

// The service's stop cancels the maintenance task while it waits for its wake, a change in the
// configuration folder and its deadline at once, then shuts the runtime down: the task ends as
// cancelled, never as a failure of the waits raced together.
TEST(HostTasks, TheMaintenanceTaskEndsAsCancelledAtTheStop) {
    test::ClipItemTestHost host;
    auto host_log = std::make_shared<WaitableSink>();
    host.core.log = std::make_shared<spdlog::logger>("maintenance-test", host_log);
    // The runtime tells how its tasks ended through the default logger.
    auto runtime_log = std::make_shared<WaitableSink>();
    auto logger = std::make_shared<spdlog::logger>("runtime-test", runtime_log);
    // A new spdlog logger starts at info level, which would drop debug lines.
    logger->set_level(spdlog::level::debug);
    // The default logger is shared by the whole process, so it is kept here and put back for the
    // tests that follow.
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    {
        PublishingRuntime running(host.core);
        ASSERT_TRUE(running.runtime);
        runtime::AsyncRuntime& rt = *running.runtime;
        auto window_states = std::make_shared<WindowStateStore>();
        // Worked out right before the spawn, with no other task started between, so that it
        // matches the number of the task spawned next.
        const std::uint64_t number = rt.next_task_number() + 1;
        runtime::TaskHandle task = spawn_host_task(rt, [&rt, core = host.core, window_states] {
            return run_maintenance_task(rt, core, window_states);
        });
        // Reported by the first step, after which the task waits with the folder watched.
        test::write_test_file(host.core.layout->configs / "ClipConfig.json", "[");
        ASSERT_TRUE(host_log->wait_for("ClipConfig.json"));
        task.cancel();
        // The trailing space keeps a number from matching a longer one: "task 1 " is not found in
        // "task 12 ".
        const std::string ended = "task " + std::to_string(number) + " ";
        // Waits for the end to be logged before the shutdown, so that it is the cancel, not the
        // shutdown, that ended the task.
        EXPECT_TRUE(runtime_log->wait_for(ended));
        rt.shutdown();
        EXPECT_NE(runtime_log->lines().find(ended + "was cancelled"), std::string::npos)
            << runtime_log->lines();
    }
    // Restored only after the inner block has destroyed the runtime, so lines logged while it goes
    // down are still caught by the sink.
    spdlog::set_default_logger(previous);
    // Checked last, when the runtime is gone, so a failure told during its shutdown would be found
    // as well.
    EXPECT_EQ(runtime_log->lines().find("panicked"), std::string::npos) << runtime_log->lines();
}

}  // namespace
}  // namespace qm
