#include "core/runtime/service/host_event_bridge.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"

namespace qm::runtime {
namespace {

namespace asio = boost::asio;

HostCore bare_host() {
    return assemble_host_core(HostState{}, 0);
}

std::vector<std::string> drain_texts(EventTextReceiver& receiver) {
    std::vector<std::string> texts;
    while (auto next = receiver.try_recv()) {
        if (const auto* text = std::get_if<std::string>(&*next)) {
            texts.push_back(*text);
        } else {
            ADD_FAILURE() << "not an event text";
            break;
        }
    }
    return texts;
}

// What the UI receiver holds: its events, and whether the UI channel was closed after them.
struct UiRead {
    std::vector<UiEvent> events;
    bool closed = false;
};

UiRead drain_ui(UiEventReceiver& receiver) {
    UiRead read;
    while (auto next = receiver.try_recv()) {
        if (auto* event = std::get_if<UiEvent>(&*next)) {
            read.events.push_back(std::move(*event));
        } else if (std::holds_alternative<ChannelClosed>(*next)) {
            read.closed = true;
            break;
        } else {
            ADD_FAILURE() << "the UI receiver lagged";
        }
    }
    return read;
}

// Runs the bridge on a context of the test's thread until the event text channel closes (the
// test releases its senders first).
void run_bridge(EventTextReceiver receiver, UiEventSender ui_sender) {
    asio::io_context context;
    bool ended = false;
    asio::co_spawn(context, run_event_bridge(std::move(receiver), std::move(ui_sender)),
                   [&](std::exception_ptr error) {
                       EXPECT_FALSE(error);
                       ended = true;
                   });
    context.run();
    EXPECT_TRUE(ended);
}

TEST(HostEventBridge, EventTextIsCompactJsonWithTypeNameAndDataInOrder) {
    struct Case {
        std::string_view name;
        Json payload;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"clipChanged", Json::parse(R"({"upsert":[{"id":"a","n":1}],"removedIds":[]})"),
         R"({"type":"event","eventName":"clipChanged","data":{"upsert":[{"id":"a","n":1}],"removedIds":[]}})"},
        {"noData", Json(nullptr), R"({"type":"event","eventName":"noData","data":null})"},
        {"quote\"and\\slash", Json("line\nbreak"),
         R"({"type":"event","eventName":"quote\"and\\slash","data":"line\nbreak"})"},
        {"bad\xFFname",
         Json("bad\xFE"
              "data"),
         "{\"type\":\"event\",\"eventName\":\"bad\xEF\xBF\xBDname\",\"data\":\"bad\xEF\xBF\xBD"
         "data\"}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write_event_text("event", c.name, c.payload), c.expected);
    }
}

TEST(HostEventBridge, ChannelsHoldTwoHundredFiftySixEntriesAndStartWithoutReceivers) {
    auto texts = create_host_event_channel();
    auto ui = create_ui_event_channel();
    EXPECT_EQ(texts.receiver_count(), 0u);
    EXPECT_EQ(ui.receiver_count(), 0u);

    auto text_receiver = texts.subscribe();
    auto ui_receiver = ui.subscribe();
    for (int i = 0; i < 257; ++i) {
        texts.send(std::to_string(i));
        ui.send(UiEvent{std::to_string(i), Json(i)});
    }
    EXPECT_EQ(text_receiver.try_recv(), RecvResult<std::string>(Lagged{1}));
    EXPECT_EQ(ui_receiver.try_recv(), RecvResult<UiEvent>(Lagged{1}));
    EXPECT_EQ(text_receiver.try_recv(), RecvResult<std::string>("1"));
}

TEST(HostEventBridge, PublishSendsTheQueuedEventsInQueueOrderAndEmptiesTheQueue) {
    const ApiServerState state{bare_host(), create_host_event_channel()};
    auto receiver = state.events.subscribe();
    emit_host_event(*state.host.state, "first", Json{{"n", 1}});
    emit_host_event(*state.host.state, "second", Json::array({1, 2}));
    emit_host_event(*state.host.state, "third", Json(nullptr));

    publish_host_events(state);
    EXPECT_EQ(drain_texts(receiver),
              (std::vector<std::string>{R"({"type":"event","eventName":"first","data":{"n":1}})",
                                        R"({"type":"event","eventName":"second","data":[1,2]})",
                                        R"({"type":"event","eventName":"third","data":null})"}));
    EXPECT_TRUE(state.host.state->lock()->events->lock()->empty());

    publish_host_events(state);  // nothing new: nothing sent
    EXPECT_TRUE(drain_texts(receiver).empty());
}

TEST(HostEventBridge, ConcurrentPublishersSendEveryEventOnceInQueueOrder) {
    // Producers push while publishers drain and send beside them, as the capture thread, host
    // operations, the wake-driven publisher, the tick and the request handlers do. A batch that
    // overtook an earlier one would put some producer's events out of order. Each round stays
    // under the channel's 256 entries, so the receiver that reads at the end loses nothing.
    constexpr int kRounds = 30;
    constexpr int kProducers = 4;
    constexpr int kEventsEach = 60;
    constexpr int kPublishers = 3;
    for (int round = 0; round < kRounds; ++round) {
        const ApiServerState state{bare_host(), create_host_event_channel()};
        auto receiver = state.events.subscribe();
        const std::shared_ptr<HostEventQueue> monitor_copy = state.host.state->lock()->events;
        std::atomic<int> producing{kProducers};
        std::vector<std::thread> threads;
        for (int publisher = 0; publisher < kPublishers; ++publisher) {
            threads.emplace_back([&] {
                while (producing.load() > 0) {
                    publish_host_events(state);
                }
                publish_host_events(state);
            });
        }
        for (int producer = 0; producer < kProducers; ++producer) {
            threads.emplace_back([&, producer] {
                for (int seq = 0; seq < kEventsEach; ++seq) {
                    Json payload{{"producer", producer}, {"seq", seq}};
                    if (producer % 2 == 0) {
                        push_host_event(*monitor_copy, "clipChanged", std::move(payload));
                    } else {
                        emit_host_event(*state.host.state, "favoritesChanged", std::move(payload));
                    }
                }
                producing.fetch_sub(1);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }

        std::vector<int> next(kProducers, 0);
        int received = 0;
        for (const std::string& text : drain_texts(receiver)) {
            const Json data = Json::parse(text).at("data");
            const int producer = data.at("producer").get<int>();
            ASSERT_EQ(data.at("seq").get<int>(), next[producer])
                << "round " << round << ": producer " << producer << " out of order";
            ++next[producer];
            ++received;
        }
        ASSERT_EQ(received, kProducers * kEventsEach) << "round " << round;
        EXPECT_TRUE(state.host.state->lock()->events->lock()->empty());
    }
}

TEST(HostEventBridge, PublishWithoutAnyReceiverStillEmptiesTheQueue) {
    const ApiServerState state{bare_host(), create_host_event_channel()};
    emit_host_event(*state.host.state, "clipChanged", Json::object());
    emit_host_event(*state.host.state, "clipChanged", Json::object());
    publish_host_events(state);
    EXPECT_TRUE(state.host.state->lock()->events->lock()->empty());

    auto late = state.events.subscribe();
    publish_host_events(state);
    EXPECT_FALSE(late.try_recv().has_value());  // the dropped events are not sent again
}

TEST(HostEventBridge, QueuedHostEventsReachTheUiInQueueOrder) {
    ApiServerState state{bare_host(), create_host_event_channel()};
    auto ui = create_ui_event_channel();
    auto ui_receiver = ui.subscribe();
    auto bridge_receiver = state.events.subscribe();
    emit_host_event(*state.host.state, "clipChanged", Json{{"upsert", Json::array()}});
    emit_host_event(*state.host.state, "favoritesChanged", Json{{"upsertIds", {"f1"}}});
    emit_host_event(*state.host.state, "clipConfigChanged", Json(nullptr));
    publish_host_events(state);

    state.events = create_host_event_channel();  // the last sender of the first channel goes
    run_bridge(std::move(bridge_receiver), std::move(ui));

    const UiRead read = drain_ui(ui_receiver);
    EXPECT_EQ(read.events, (std::vector<UiEvent>{{"clipChanged", Json{{"upsert", Json::array()}}},
                                                 {"favoritesChanged", Json{{"upsertIds", {"f1"}}}},
                                                 {"clipConfigChanged", Json(nullptr)}}));
    EXPECT_TRUE(read.closed);  // the ended bridge released the last UI sender
}

TEST(HostEventBridge, BridgeForwardsOnlyObjectsWithAStringEventName) {
    struct Case {
        std::string text;
        std::optional<UiEvent> forwarded;
    };
    const std::vector<Case> cases = {
        {R"({"type":"event","eventName":"a","data":{"x":1}})", UiEvent{"a", Json{{"x", 1}}}},
        {R"({"type":"event","eventName":"noData"})", UiEvent{"noData", Json(nullptr)}},
        {R"({"eventName":"typeIsNotLookedAt","data":[1]})",
         UiEvent{"typeIsNotLookedAt", Json::array({1})}},
        {R"({"type":"other","eventName":"b","data":"s"})", UiEvent{"b", Json("s")}},
        {R"({"type":"event","eventName":7,"data":{}})", std::nullopt},
        {R"({"type":"event","data":{}})", std::nullopt},
        {R"({"type":"event","eventName":null})", std::nullopt},
        {R"(["eventName","a"])", std::nullopt},
        {R"("eventName")", std::nullopt},
        {"not json", std::nullopt},
        {R"({"eventName":"cut")", std::nullopt},
        {"", std::nullopt},
    };
    auto texts = create_host_event_channel();
    auto bridge_receiver = texts.subscribe();
    auto ui = create_ui_event_channel();
    auto ui_receiver = ui.subscribe();
    std::vector<UiEvent> expected;
    for (const Case& c : cases) {
        texts.send(c.text);
        if (c.forwarded) {
            expected.push_back(*c.forwarded);
        }
    }
    { auto gone = std::move(texts); }
    run_bridge(std::move(bridge_receiver), std::move(ui));
    EXPECT_EQ(drain_ui(ui_receiver).events, expected);
}

TEST(HostEventBridge, BridgeThatFellBehindReportsTheLossOnceThenTheRetainedEvents) {
    auto texts = create_host_event_channel();
    auto bridge_receiver = texts.subscribe();
    // A UI channel with room for everything, so that only the bridge's own loss shows.
    auto ui = make_broadcast_channel<UiEvent>(1024);
    auto ui_receiver = ui.subscribe();
    for (int i = 0; i < 300; ++i) {
        texts.send(write_event_text("event", "e" + std::to_string(i), Json(i)));
    }
    { auto gone = std::move(texts); }
    run_bridge(std::move(bridge_receiver), std::move(ui));

    const UiRead read = drain_ui(ui_receiver);
    ASSERT_EQ(read.events.size(), 257u);
    EXPECT_EQ(read.events.front().name, "nativeRefreshRequired");
    EXPECT_EQ(read.events.front().data, (Json{{"lagged", 44}}));
    EXPECT_TRUE(read.events.front().data["lagged"].is_number_unsigned());
    for (std::size_t i = 1; i < read.events.size(); ++i) {
        const int n = static_cast<int>(i) + 43;
        EXPECT_EQ(read.events[i], (UiEvent{"e" + std::to_string(n), Json(n)}));
    }
    EXPECT_TRUE(read.closed);
}

TEST(HostEventBridge, BridgeEndsWhenTheLastTextSenderIsReleased) {
    auto texts = create_host_event_channel();
    auto copy = texts;
    auto bridge_receiver = texts.subscribe();
    auto ui = create_ui_event_channel();
    auto ui_receiver = ui.subscribe();

    asio::io_context context;
    bool ended = false;
    asio::co_spawn(context, run_event_bridge(std::move(bridge_receiver), std::move(ui)),
                   [&](std::exception_ptr) { ended = true; });
    context.poll();
    EXPECT_FALSE(ended);  // waiting for texts
    { auto gone = std::move(texts); }
    context.poll();
    EXPECT_FALSE(ended);  // a sender is left
    broadcast_host_event(copy, "event", "late", Json(1));
    { auto gone = std::move(copy); }
    context.run();
    EXPECT_TRUE(ended);

    const UiRead read = drain_ui(ui_receiver);
    EXPECT_EQ(read.events, (std::vector<UiEvent>{{"late", Json(1)}}));
    EXPECT_TRUE(read.closed);
}

}  // namespace
}  // namespace qm::runtime
