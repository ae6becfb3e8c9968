// The quit's wait for accepted drop writes, on a registry of the test's own: the exit lock
// refuses new writes while a quit runs, the gate waits for writes finished on other threads and
// reports the failed ones in list order, and a worker that went without an outcome still ends
// the wait.
#include "ui/history/drop_write_gate.h"

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "uikit/app.h"

namespace qm {
namespace {

using uikit::App;
using uikit::AsyncApp;

class DropWriteGateTest : public ::testing::Test {
protected:
    DropWriteGateTest()
        : registration_(register_quit_writer(app_, QuitWriterKind::DropWrites,
                                             accepted_drop_writes_quit_writer(registry_))) {}

    AcceptedWriteTicket begin() {
        auto ticket = registry_.begin();
        EXPECT_TRUE(ticket.has_value());
        return ticket ? std::move(*ticket) : AcceptedWriteTicket{};
    }

    // Starts the gate's writer steps; the result appears once they are done.
    void start_gate() {
        task_ = app_.spawn([this](AsyncApp& cx) -> uikit::Task<void> {
            auto inner = collect_quit_failures({}, {}, cx);
            result_ = co_await inner;
        });
    }

    App app_;
    AcceptedWriteRegistry registry_;
    QuitWriterRegistration registration_;
    uikit::Task<void> task_;
    std::optional<std::vector<std::string>> result_;
};

TEST_F(DropWriteGateTest, TheExitLockRefusesNewWritesUntilTheQuitIsGivenUp) {
    const auto writers = snapshot_quit_writers(app_, QuitWriterKind::DropWrites);
    ASSERT_EQ(writers.size(), 1u);
    writers.front().writer->set_exit_lock(true);
    auto refused = registry_.begin();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kDropWritesExitPendingText);
    writers.front().writer->set_exit_lock(false);
    AcceptedWriteTicket ticket = begin();
    finish_accepted_drop_write(std::move(ticket), {});
}

TEST_F(DropWriteGateTest, TheGateWaitsForWritesFinishedOnWorkersAndReportsTheFailedOnes) {
    AcceptedWriteTicket stored = begin();
    AcceptedWriteTicket failed_first = begin();
    AcceptedWriteTicket failed_second = begin();
    start_gate();
    (void)app_.foreground().run_until_idle(std::chrono::milliseconds(50));
    EXPECT_FALSE(result_.has_value());  // every write is still pending

    std::thread worker([&] {
        finish_accepted_drop_write(std::move(failed_second),
                                   std::unexpected(std::string("second failed")));
        finish_accepted_drop_write(std::move(stored), {});
        finish_accepted_drop_write(std::move(failed_first),
                                   std::unexpected(std::string("first failed")));
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return result_.has_value(); }));
    worker.join();
    EXPECT_EQ(*result_, std::vector<std::string>{"first failed\nsecond failed"});
    // The writes the gate waited for are collected; the next quit finds nothing.
    EXPECT_TRUE(registry_.writes().empty());
    result_.reset();
    start_gate();
    ASSERT_TRUE(app_.foreground().run_until([&] { return result_.has_value(); }));
    EXPECT_TRUE(result_->empty());
}

TEST_F(DropWriteGateTest, AWorkerThatGoesWithoutAnOutcomeEndsTheWaitAsInterrupted) {
    std::optional<AcceptedWriteTicket> lost = begin();
    start_gate();
    std::thread worker([ticket = std::move(*lost)]() mutable { (void)ticket; });
    worker.join();
    ASSERT_TRUE(app_.foreground().run_until([&] { return result_.has_value(); }));
    EXPECT_EQ(*result_, std::vector<std::string>{std::string(kDropWriteInterruptedText)});
}

}  // namespace
}  // namespace qm
