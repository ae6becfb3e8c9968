#include "core/history/service/history_worker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"

namespace qm {
namespace {

TEST(Channel, DeliversInSendOrderAndEndsWhenEverySenderIsGone) {
    auto [sender, receiver] = make_channel<int>();
    std::optional<ChannelSender<int>> copy(sender);
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(copy->send(2));
    EXPECT_TRUE(sender.send(3));
    {
        const ChannelSender<int> gone = std::move(sender);  // a moved-from sender counts no more
    }
    EXPECT_EQ(receiver.receive(), 1);
    copy.reset();
    // Closed, but what was queued is still delivered, then the end.
    EXPECT_EQ(receiver.receive(), 2);
    EXPECT_EQ(receiver.receive(), 3);
    EXPECT_EQ(receiver.receive(), std::nullopt);
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, ASendAfterTheReceiverIsGoneReportsFalse) {
    auto [sender, receiver] = make_channel<std::string>();
    EXPECT_TRUE(sender.send("queued"));
    { const ChannelReceiver<std::string> dropped = std::move(receiver); }
    EXPECT_FALSE(sender.send("late"));
}

TEST(Channel, ManyProducersKeepTheirOwnOrderAndTheReceiverSeesTheEnd) {
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 2000;
    auto [sender, receiver] = make_channel<std::pair<int, int>>();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, out = sender] {
            for (int i = 0; i < kPerProducer; ++i) {
                EXPECT_TRUE(out.send({p, i}));
            }
        });
    }
    { const ChannelSender<std::pair<int, int>> last = std::move(sender); }

    std::vector<int> next(kProducers, 0);
    int received = 0;
    while (std::optional<std::pair<int, int>> value = receiver.receive()) {
        ASSERT_EQ(value->second, next[static_cast<std::size_t>(value->first)]++);
        ++received;
    }
    EXPECT_EQ(received, kProducers * kPerProducer);
    for (std::thread& producer : producers) {
        producer.join();
    }
}

// A worker thread on a host with a real store. The clear and its undo run on the host unless
// the test sets a double for them.
class HistoryWorker : public ::testing::Test {
protected:
    void SetUp() override {
        auto [sender, receiver] = make_channel<HistoryJob>();
        sender_.emplace(std::move(sender));
        worker_ = std::thread(run_history_operation_worker, std::move(receiver), state_,
                              [this](const HostCore& host, const HistoryOperation& operation) {
                                  return run_with_doubles(host, operation);
                              });
    }
    void TearDown() override { stop(); }

    // Drops the last sender and waits for the worker to end.
    void stop() {
        sender_.reset();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    // A one-shot reply that hands its value to a channel the test receives from (dropping the
    // reply unanswered closes the channel).
    template <typename T>
    static HistoryReply<T> reply_into(ChannelSender<T> channel) {
        return [channel = std::move(channel)](T value) { (void)channel.send(std::move(value)); };
    }

    // Sends a run and returns the receiver of its reply.
    ChannelReceiver<HistoryOperationReply> send_run(HistoryOperation operation,
                                                    std::uint64_t sequence,
                                                    std::optional<std::uint64_t> retry_of = {}) {
        auto [reply, result] = make_channel<HistoryOperationReply>();
        state_->lock()->in_flight += 1;
        EXPECT_TRUE(sender_->send(HistoryJob{HistoryJob::Run{
            retry_of, std::move(operation), host_, sequence, reply_into(std::move(reply))}}));
        return std::move(result);
    }
    HistoryOperationReply run(HistoryOperation operation, std::uint64_t sequence,
                              std::optional<std::uint64_t> retry_of = {}) {
        auto result = send_run(std::move(operation), sequence, retry_of);
        auto received = result.receive();
        EXPECT_TRUE(received.has_value()) << "the worker sent no reply";
        return received.value_or(std::unexpected("no reply"));
    }
    std::optional<std::string> probe() {
        auto [reply, answer] = make_channel<std::optional<std::string>>();
        EXPECT_TRUE(sender_->send(HistoryJob{HistoryJob::Probe{reply_into(std::move(reply))}}));
        auto received = answer.receive();
        EXPECT_TRUE(received.has_value()) << "the worker sent no answer";
        return received.value_or(std::nullopt);
    }
    std::vector<ClipRecord> history() { return fixture_.history(); }

    static HistoryOperation add_text(std::string text, bool line_by_line = false) {
        return {HistoryOperation::AddText{std::move(text), line_by_line}};
    }
    static HistoryOperation clear(bool non_top) { return {HistoryOperation::Clear{non_top}}; }
    static HistoryOperation cancel_clear(std::string id) {
        return {HistoryOperation::CancelClear{std::move(id)}};
    }

    HistoryOperationReply run_with_doubles(const HostCore& host,
                                           const HistoryOperation& operation) {
        if (const auto* clear = std::get_if<HistoryOperation::Clear>(&operation.value);
            clear && start_clip_clear_) {
            return start_clip_clear_(host, clear->non_top);
        }
        if (const auto* cancel = std::get_if<HistoryOperation::CancelClear>(&operation.value);
            cancel && cancel_clip_clear_) {
            return cancel_clip_clear_(host, Json{{"clearId", cancel->clear_id}});
        }
        return run_history_operation(host, operation);
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
    platform::SimDesktop& desktop_ = fixture_.desktop;
    // Set before the first run; read by the worker thread.
    std::function<HistoryOperationReply(const HostCore&, bool non_top)> start_clip_clear_;
    std::function<HistoryOperationReply(const HostCore&, const Json& params)> cancel_clip_clear_;
    std::shared_ptr<Guarded<HistoryWorkerState>> state_ =
        std::make_shared<Guarded<HistoryWorkerState>>();
    std::optional<ChannelSender<HistoryJob>> sender_;
    std::thread worker_;
};

TEST_F(HistoryWorker, RunsAddTextAndAnswersItsReply) {
    const HistoryOperationReply one = run(add_text("a\nb", true), 1);
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(one->at("count"), 2);
    const HistoryOperationReply two = run(add_text("a\nb", false), 2);
    ASSERT_TRUE(two.has_value()) << two.error();
    EXPECT_EQ(two->at("count"), 1);
    EXPECT_EQ(history().size(), 3u);
    EXPECT_EQ(state_->lock()->in_flight, 0u);
    EXPECT_EQ(probe(), std::nullopt);
}

TEST_F(HistoryWorker, RunsTheClearAndItsUndoOnTheHost) {
    fixture_.insert(test::test_clip("kept", ClipKind::TextClipItem));
    ClipRecord pinned = test::test_clip("pinned", ClipKind::TextClipItem);
    pinned.is_top = true;
    fixture_.insert(pinned);

    const HistoryOperationReply unpinned = run(clear(true), 1);
    ASSERT_TRUE(unpinned.has_value()) << unpinned.error();
    EXPECT_EQ(unpinned->at("mode"), "nonTop");
    EXPECT_EQ(unpinned->at("itemCount"), 1);
    const HistoryOperationReply all = run(clear(false), 2);
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_EQ(all->at("mode"), "all");
    EXPECT_EQ(all->at("itemCount"), 2);

    const std::string clear_id = all->at("clearId").get<std::string>();
    EXPECT_EQ(run(cancel_clear(clear_id), 3), Json({{"ok", true}}));
    EXPECT_FALSE(host_.state->lock()->pending_history_clear.has_value());
    EXPECT_EQ(history().size(), 2u) << "an undone clear deletes nothing";
}

TEST_F(HistoryWorker, PassesTheClearArgumentsToTheHostsOperations) {
    std::vector<std::string> calls;
    start_clip_clear_ = [&](const HostCore&, bool non_top) {
        calls.push_back(non_top ? "clear nonTop" : "clear all");
        return Expected<Json, std::string>(Json{{"clearId", "c-1"}});
    };
    cancel_clip_clear_ = [&](const HostCore&, const Json& params) {
        calls.push_back("cancel " + params.dump());
        return Expected<Json, std::string>(Json{{"ok", true}});
    };
    EXPECT_EQ(run(clear(true), 1), Json({{"clearId", "c-1"}}));
    EXPECT_EQ(run(clear(false), 2), Json({{"clearId", "c-1"}}));
    EXPECT_EQ(run(cancel_clear("c-1"), 3), Json({{"ok", true}}));
    EXPECT_EQ(calls, (std::vector<std::string>{"clear nonTop", "clear all",
                                               R"(cancel {"clearId":"c-1"})"}));
}

TEST_F(HistoryWorker, AFailedOperationIsRecorded) {
    // No clear is pending, so there is none to undo.
    EXPECT_EQ(run(cancel_clear("x"), 4), std::unexpected("Operation failed."));
    EXPECT_EQ(run(cancel_clear(""), 5), std::unexpected("Operation failed."));
    const auto state = state_->lock();
    ASSERT_EQ(state->failures.size(), 2u);
    EXPECT_EQ(state->failures.at(4).operation, cancel_clear("x"));
    EXPECT_EQ(state->failures.at(5).operation, cancel_clear(""));
    EXPECT_EQ(state->in_flight, 0u);
}

TEST_F(HistoryWorker, AProbeAnswersTheFailureWithTheLowestSequenceNumber) {
    start_clip_clear_ = [](const HostCore&, bool non_top) {
        return Expected<Json, std::string>(
            std::unexpected(non_top ? "nonTop failed" : "all failed"));
    };
    EXPECT_EQ(probe(), std::nullopt);
    EXPECT_FALSE(run(clear(true), 9).has_value());
    EXPECT_FALSE(run(clear(false), 3).has_value());
    EXPECT_EQ(probe(), "all failed");
    ASSERT_EQ(state_->lock()->failures.size(), 2u);
}

TEST_F(HistoryWorker, ARetryReplacesTheFailureItRetries) {
    bool fail = true;
    start_clip_clear_ = [&](const HostCore&, bool) {
        return fail ? Expected<Json, std::string>(std::unexpected("busy"))
                    : Expected<Json, std::string>(Json{{"clearId", "c"}});
    };
    EXPECT_FALSE(run(clear(false), 7).has_value());
    EXPECT_FALSE(run(clear(true), 8).has_value());

    // Failing again: 7 is removed and the new number recorded.
    EXPECT_FALSE(run(clear(false), 10, 7).has_value());
    {
        const auto state = state_->lock();
        EXPECT_EQ(state->failures.count(7), 0u);
        EXPECT_EQ(state->failures.count(10), 1u);
        EXPECT_EQ(state->failures.count(8), 1u);
    }
    // Succeeding: the repeated failure is simply gone.
    fail = false;
    EXPECT_TRUE(run(clear(false), 11, 10).has_value());
    {
        const auto state = state_->lock();
        ASSERT_EQ(state->failures.size(), 1u);
        EXPECT_EQ(state->failures.begin()->first, 8u);
        EXPECT_EQ(state->failures.begin()->second, (HistoryOperationFailure{"busy", clear(true)}));
    }
    EXPECT_EQ(probe(), "busy");
}

TEST_F(HistoryWorker, AnOperationThatBreaksDownGivesTheFixedTextByLanguage) {
    start_clip_clear_ = [](const HostCore&, bool) -> Expected<Json, std::string> {
        throw std::runtime_error("boom");
    };
    {
        test::ScopedUiLanguage english(UiLanguageCode::English);
        EXPECT_EQ(run(clear(false), 1), std::unexpected("History operation worker failed"));
    }
    {
        test::ScopedUiLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(run(clear(false), 2), std::unexpected("历史操作线程失败"));
    }
    {
        // The automatic setting follows the desktop's language.
        test::ScopedUiLanguage automatic(UiLanguageCode::System);
        desktop_.set_ui_language("zh-CN");
        EXPECT_EQ(run(clear(false), 3), std::unexpected("历史操作线程失败"));
        desktop_.set_ui_language("en-US");
        EXPECT_EQ(run(clear(false), 4), std::unexpected("History operation worker failed"));
    }
    // The worker goes on and recorded each breakdown.
    EXPECT_TRUE(run(add_text("after"), 5).has_value());
    EXPECT_EQ(state_->lock()->failures.size(), 4u);
}

TEST_F(HistoryWorker, RunsOneOperationAtATimeInSendOrderWithoutHoldingItsLock) {
    // The first clear waits until the test lets it go; everything sent meanwhile queues.
    auto [entered_in, entered] = make_channel<bool>();
    auto [release, released] = make_channel<bool>();
    auto shared_released = std::make_shared<ChannelReceiver<bool>>(std::move(released));
    std::vector<std::string> log;  // written by the worker thread only
    start_clip_clear_ = [&, entered_in = entered_in](const HostCore&, bool non_top) {
        log.push_back(non_top ? "clear nonTop begin" : "clear all begin");
        // The worker holds no lock of the shared state while an operation runs.
        EXPECT_TRUE(state_->try_lock().has_value());
        if (non_top) {
            entered_in.send(true);
            shared_released->receive();
        }
        log.push_back(non_top ? "clear nonTop end" : "clear all end");
        return Expected<Json, std::string>(Json::object());
    };
    cancel_clip_clear_ = [&](const HostCore&, const Json&) {
        log.push_back("cancel");
        return Expected<Json, std::string>(Json::object());
    };

    auto first = send_run(clear(true), 1);
    ASSERT_EQ(entered.receive(), true);
    auto second = send_run(cancel_clear("c"), 2);
    auto third = send_run(clear(false), 3);
    EXPECT_EQ(state_->lock()->in_flight, 3u);
    release.send(true);

    EXPECT_TRUE(first.receive().has_value());
    EXPECT_TRUE(second.receive().has_value());
    EXPECT_TRUE(third.receive().has_value());
    stop();  // joined: the log is complete and no longer written
    EXPECT_EQ(log, (std::vector<std::string>{"clear nonTop begin", "clear nonTop end", "cancel",
                                             "clear all begin", "clear all end"}));
    EXPECT_EQ(state_->lock()->in_flight, 0u);
}

TEST_F(HistoryWorker, AResultNobodyWaitsForIsDropped) {
    {
        auto abandoned = send_run(cancel_clear("x"), 1);  // fails: no clear is pending
    }
    EXPECT_TRUE(run(add_text("next"), 2).has_value());
    const auto state = state_->lock();
    EXPECT_EQ(state->in_flight, 0u);
    EXPECT_EQ(state->failures.count(1), 1u);
}

TEST_F(HistoryWorker, TheInFlightCountNeverGoesBelowZero) {
    // A run its sender did not count.
    auto [reply, result] = make_channel<HistoryOperationReply>();
    ASSERT_TRUE(sender_->send(HistoryJob{HistoryJob::Run{std::nullopt, add_text("uncounted"), host_,
                                                         1, reply_into(std::move(reply))}}));
    EXPECT_TRUE(result.receive().has_value());
    EXPECT_EQ(state_->lock()->in_flight, 0u);
}

TEST_F(HistoryWorker, EndsWhenTheChannelCloses) {
    auto result = send_run(add_text("last"), 1);
    stop();
    // Work queued before the close still ran.
    EXPECT_TRUE(result.receive().has_value());
    EXPECT_EQ(history().size(), 1u);
    EXPECT_FALSE(worker_.joinable());
}

}  // namespace
}  // namespace qm
