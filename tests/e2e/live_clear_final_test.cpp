// A confirmed history clear is final whatever ends the program inside its undo time: the real
// program is ended by SIGTERM, by a kill -9 or from its tray's Exit while a clear waits out its
// undo time, started again on the same data root, and asked over the loopback API what its
// history holds. Only an Undo inside the time brings the items back.

#include <csignal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveClearFinal : public LiveWindow {
protected:
    // Starts the program with `count` texts "clip N" as its history; their ids.
    std::vector<std::string> start_with_clips(int count) {
        std::vector<std::string> texts;
        for (int n = 0; n < count; ++n) {
            texts.push_back("clip " + std::to_string(n));
        }
        std::vector<std::string> ids;
        EXPECT_TRUE(start_with_texts(texts, ids));
        EXPECT_EQ(items().size(), static_cast<std::size_t>(count));
        return ids;
    }

    // Starts a clear through the API and checks that it is pending; its report.
    Json clear(std::string_view method, std::size_t expected_count) {
        const Json report = host_->ok(method);
        EXPECT_EQ(report.value("itemCount", std::uint64_t{0}), expected_count) << report.dump();
        EXPECT_FALSE(report.value("clearId", "").empty()) << report.dump();
        // Still inside the undo time: the clear is reported pending when the program is ended.
        const Json pending = host_->ok("clip.items.clear.pending.get");
        EXPECT_EQ(pending.value("clearId", ""), report.value("clearId", "")) << pending.dump();
        return report;
    }

    // Waits for the program to end by itself (after a signal or an Exit); false when it does not.
    ::testing::AssertionResult ended() {
        if (host_->process().exit_status(kExitBound + 30s)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the program did not end: " << program_state();
    }

    // Starts the program again on the same data root, in the background.
    ::testing::AssertionResult start_again() {
        Json last;
        return start_in_background(last);
    }

    // The display texts of the history's rows, newest first.
    std::vector<std::string> texts() {
        std::vector<std::string> shown;
        for (const Json& row : items()) {
            shown.push_back(row.value("displayText", ""));
        }
        return shown;
    }
};

TEST_F(LiveClearFinal, ATermSignalInsideTheUndoTimeKeepsTheClearedItemsGone) {
    start_with_clips(10);
    clear("clip.items.clear.all", 10);
    host_->process().send_signal(SIGTERM);
    ASSERT_TRUE(ended());

    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts(), std::vector<std::string>{});
    EXPECT_TRUE(host_->ok("clip.items.clear.pending.get").is_null());
}

TEST_F(LiveClearFinal, AKillInsideTheUndoTimeIsCommittedAtTheNextStart) {
    start_with_clips(10);
    const Json report = clear("clip.items.clear.all", 10);
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(ended());

    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts(), std::vector<std::string>{});
    EXPECT_TRUE(host_->ok("clip.items.clear.pending.get").is_null());
    // The start says what it finished, once.
    const std::string log = host_->process().err();
    EXPECT_NE(log.find("clearId=" + report.value("clearId", "")), std::string::npos) << log;

    // A second start finds nothing left to finish, and what was copied since stays.
    add_text("after the clear");
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(ended());
    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts(), std::vector<std::string>{"after the clear"});
    EXPECT_EQ(host_->process().err().find("clearId="), std::string::npos) << host_->process().err();
}

TEST_F(LiveClearFinal, ExitFromTheTrayInsideTheUndoTimeKeepsTheClearedItemsGone) {
    start_with_clips(10);
    clear("clip.items.clear.all", 10);
    ASSERT_NO_FATAL_FAILURE(exit_from_tray());
    ASSERT_TRUE(ended());

    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(LiveClearFinal, AKilledClearOfUnpinnedItemsKeepsThePinnedOnes) {
    const std::vector<std::string> ids = start_with_clips(4);
    host_->ok("clip.items.pin.toggle", {{"id", ids[1]}});
    clear("clip.items.clear.nonTop", 3);
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(ended());

    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts(), std::vector<std::string>{"clip 1"});
}

TEST_F(LiveClearFinal, UndoInsideTheUndoTimeBringsTheItemsBackForGood) {
    start_with_clips(5);
    const Json report = clear("clip.items.clear.all", 5);
    EXPECT_EQ(texts(), std::vector<std::string>{});
    host_->ok("clip.items.clear.cancel", {{"clearId", report.value("clearId", "")}});
    EXPECT_EQ(texts().size(), 5u);
    // Undone is undone: neither a kill nor the next start clears them after all.
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(ended());

    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts().size(), 5u);
    EXPECT_TRUE(host_->ok("clip.items.clear.pending.get").is_null());
}

}  // namespace
}  // namespace qm::test
