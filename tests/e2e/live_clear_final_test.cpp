// A confirmed history clear is final whatever ends the program inside its undo time: the real
// program is ended by SIGTERM, by a kill -9 or from its tray's Exit while a clear waits out its
// undo time, started again on the same data root, and asked over the loopback API what its
// history holds. A restart inside the time hands over no cleared item either. Only an Undo
// inside the time brings the items back; a clear that cannot be recorded is refused, and a
// record from another data folder is refused at the start with the items kept.

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

    // Starts the program in the background on another data root than the fixture's.
    ::testing::AssertionResult start_on(const std::filesystem::path& data_root) {
        host_ = std::make_unique<ProgramHost>(
            data_root, std::vector<std::string>{},
            std::vector<std::string>{"--report", report_path().string(), "--background"},
            program_env_);
        auto ready = host_->ready();
        if (ready) {
            session_ = host_->ok("clip.webSession.create").value("sessionId", "");
        }
        return ready;
    }

    // The text of the first control of the settings window whose text holds `part`; none when
    // none does.
    static std::optional<std::string> text_holding(const Json& report, std::string_view part) {
        const Json* controls = settings_controls(report);
        if (controls == nullptr)
            return std::nullopt;
        for (const auto& [key, control] : controls->items()) {
            if (control.is_object() && control.value("text", "").find(part) != std::string::npos)
                return control.value("text", "");
        }
        return std::nullopt;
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

TEST_F(LiveClearFinal, ARestartInsideTheUndoTimeHandsOverNoClearedItem) {
    start_with_clips(6);
    const std::filesystem::path data_root = folder_ / "data";
    clear("clip.items.clear.all", 6);
    const RouteReply reply = host_->request("POST", "/api/health/restart", "{}");
    ASSERT_EQ(reply.status, 200) << reply.body;
    report_from_replacement_ = true;
    ASSERT_TRUE(ended());

    std::optional<pid_t> replacement;
    ASSERT_TRUE(
        poll_until([&] { return (replacement = replacement_on(data_root)).has_value(); }, 30s));
    EXPECT_TRUE(poll_until([&] { return host_->accepts_connections(); }, 30s))
        << "the new process never listened";
    std::string found;
    const bool answered = poll_until(
        [&] {
            const Json session = host_->rpc("clip.webSession.create");
            if (!session.value("ok", false)) {
                return false;
            }
            const Json rows =
                host_->rpc("clip.items.search",
                           {{"webSessionId", session.at("result").value("sessionId", "")}});
            found = rows.dump();
            return rows.value("ok", false);
        },
        30s);
    const Json pending = host_->rpc("clip.items.clear.pending.get");
    ::kill(*replacement, SIGTERM);
    EXPECT_TRUE(poll_until([&] { return !replacement_on(data_root); }, 30s))
        << "the new process did not end after SIGTERM";
    ASSERT_TRUE(answered) << found;
    EXPECT_EQ(found.find("clip "), std::string::npos) << found;
    EXPECT_TRUE(pending.value("result", Json(0)).is_null()) << pending.dump();
}

TEST_F(LiveClearFinal, AClearThatCannotBeRecordedIsRefusedAndHidesNothing) {
    start_with_clips(3);
    // Something in the way of the record: a folder where it is written.
    std::filesystem::create_directories(folder_ / "data" / "pending-clear.json" / "in-the-way");
    const Json reply = host_->rpc("clip.items.clear.all");
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    EXPECT_NE(reply.dump().find("could not be recorded"), std::string::npos) << reply.dump();
    EXPECT_EQ(texts().size(), 3u);
    EXPECT_TRUE(host_->ok("clip.items.clear.pending.get").is_null());
}

TEST_F(LiveClearFinal, AClearRecordedForAnotherDataFolderIsRefusedAndTheItemsKept) {
    // A clear confirmed in one data folder, killed inside its undo time; the folder is then
    // copied and the program started on the copy.
    const std::filesystem::path original = folder_ / "original";
    ASSERT_TRUE(start_on(original));
    for (int n = 0; n < 3; ++n) {
        add_text("clip " + std::to_string(n));
    }
    clear("clip.items.clear.all", 3);
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(ended());
    ASSERT_TRUE(command_succeeds("cp -a '" + original.string() + "' '" +
                                 (folder_ / "data").string() + "'"));

    ASSERT_TRUE(start_again());
    EXPECT_EQ(texts().size(), 3u);
    const std::string log = host_->process().err();
    EXPECT_NE(log.find("History clear journal refused"), std::string::npos) << log;

    // The folder it was confirmed in still finishes it.
    host_->process().send_signal(SIGTERM);
    ASSERT_TRUE(ended());
    ASSERT_TRUE(start_on(original));
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

// The first clear on the data page of a process whose start finished a journaled clear: the
// page's own buttons, Clear all, Confirm and Undo, and the records come back.
// The data page as a user meets it: at each scaling and in each language.
struct PageCase {
    const char* name;
    int dpi;
    const char* language;
    const char* pending;   // the banner's words for a pending clear of 35 with 5 s left
    const char* restored;  // what the page says once Undo brought them back
};

class LiveClearFinalPage : public LiveClearFinal, public ::testing::WithParamInterface<PageCase> {};

TEST_P(LiveClearFinalPage, AfterAStartThatFinishedAClearThePagesUndoBringsTheRecordsBack) {
    const PageCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    ASSERT_NO_FATAL_FAILURE(set_dpi(c.dpi));
    start_with_clips(4);
    clear("clip.items.clear.all", 4);
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(ended());
    ASSERT_TRUE(start_again());
    ASSERT_EQ(texts(), std::vector<std::string>{});
    for (int n = 0; n < 35; ++n)
        add_text("kept " + std::to_string(n));
    Json last;
    ASSERT_NO_FATAL_FAILURE(open_data_page(last));
    // The language is switched with the page open, which follows it.
    host_->ok("clip.config.update", {{"uiLanguage", c.language}});
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return r.value("language", "") == c.language; }, &last))
        << last.value("language", "");
    ASSERT_NO_FATAL_FAILURE(confirm_clear_all(last));
    // The undo time starts at the confirmation: the banner shows it whole.
    const std::optional<std::string> banner = text_holding(last, c.pending);
    EXPECT_TRUE(banner.has_value()) << last.dump(2);
    ASSERT_NO_FATAL_FAILURE(scroll_settings_into_view("undo-clear", last));
    ASSERT_TRUE(click_part_control(&settings_controls, "undo-clear"));
    const bool said = wait_for_report(
        [&](const Json& r) { return text_holding(r, c.restored).has_value(); }, &last);
    EXPECT_TRUE(said) << last.dump(2);
    EXPECT_EQ(texts().size(), 35u);
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, LiveClearFinalPage,
    ::testing::Values(PageCase{"en96", 96, "en", "Pending clear: 35 · 5s", "35 records restored"},
                      PageCase{"zh144", 144, "zh-CN", "待清空： 35 · 5 秒", "恢复了 35 条记录"}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qm::test
