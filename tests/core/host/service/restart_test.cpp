/*
 * Drives restart_host_process against a host whose lifecycle and surface services are fakes, and
 * checks the JSON answer, the recorded calls and what is queued for the window. The success path
 * saves the window state, calls the hand-off and queues a quit request. When the hand-off fails or
 * a needed function is not set, the process stays, the answer has ok false and one event is queued
 * for the user. A headless process leaves before any of this. RestartHost records the calls, and
 * some tests replace or remove its functions to reach the other branches.
 */
#include "core/host/service/restart.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/host/service/status_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::StatusHost;

// A host whose lifecycle operations record what they were asked, in order.
struct RestartHost : StatusHost {
    // Shared ownership lets the save callback hold the same vector through its own pointer,
    // without reaching through the fixture.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    // While this is empty the hand-off succeeds; a text set here becomes the error the hand-off
    // returns.
    std::optional<std::string> handoff_error;

    RestartHost() {
        fakes.lifecycle->on_save_final_window_state = [calls = calls](const HostCore&) {
            calls->push_back("save");
        };
        // Captures this because a test sets handoff_error after construction, and the value must
        // be read at the call. The fixture must therefore stay at its address.
        fakes.lifecycle->on_start_restart_handoff = [this](bool ordinary_permissions) {
            calls->push_back(ordinary_permissions ? "handoff ordinary" : "handoff");
            return handoff_error;
        };
    }
};

TEST(Restart, HeadlessProcessDoesNothingButAnswer) {
    RestartHost fixture;
    // Every recorder is in place, so the mode alone must keep the save and the hand-off from being
    // called.
    fixture.host.process_mode->set_headless();

    const Json answer = restart_host_process(fixture.host, false);

    EXPECT_EQ(dump_json_compact(answer),
              R"({"ok":true,"restart":false,"message":"Headless host skips the process )"
              R"(replacement so that the older edition's host keeps running."})");
    EXPECT_TRUE(fixture.calls->empty());
    EXPECT_TRUE(fixture.surface_requests->empty());
    EXPECT_TRUE(fixture.events().empty());
}

TEST(Restart, SuccessfulHandOffQueuesOneQuitRequest) {
    // Both values run, because the flag must reach the hand-off unchanged.
    for (const bool ordinary : {false, true}) {
        RestartHost fixture;

        const Json answer = restart_host_process(fixture.host, ordinary);

        EXPECT_EQ(dump_json_compact(answer), R"({"ok":true})");
        EXPECT_EQ(*fixture.calls,
                  (std::vector<std::string>{"save", ordinary ? "handoff ordinary" : "handoff"}));
        // The quit request appears here as 24 and must come exactly once; a second one would make
        // the vectors differ.
        EXPECT_EQ(*fixture.surface_requests, std::vector<std::uint8_t>{24});
        EXPECT_TRUE(fixture.events().empty());
    }
}

TEST(Restart, SavesAndHandsOffWithoutTheHostStateLock) {
    RestartHost fixture;
    // Asked from another thread during each lifecycle call: whether the HostState lock is free.
    auto state_free = std::make_shared<std::vector<bool>>();
    // The attempt runs on another thread, so it gives a true answer even if the calling thread
    // itself held the lock. Waiting with get() ties the answer to the moment of the callback.
    const auto probe = [state = fixture.host.state, state_free] {
        state_free->push_back(std::async(std::launch::async, [&state] {
                                  return state->try_lock().has_value();
                              }).get());
    };
    // These two replace the recorders that the RestartHost constructor set, so calls stays empty
    // in this test.
    fixture.fakes.lifecycle->on_save_final_window_state = [probe](const HostCore&) { probe(); };
    fixture.fakes.lifecycle->on_start_restart_handoff = [probe](bool) {
        probe();
        return std::optional<std::string>();
    };

    EXPECT_EQ(dump_json_compact(restart_host_process(fixture.host, false)), R"({"ok":true})");
    // One entry comes from the save and one from the hand-off.
    EXPECT_EQ(*state_free, (std::vector<bool>{true, true}));
    EXPECT_EQ(*fixture.surface_requests, std::vector<std::uint8_t>{24});
}

TEST(Restart, FailedHandOffKeepsTheProcessAndSaysSo) {
    struct Case {
        UiLanguageCode language;
        const char* toast;
    };
    for (const Case& c : {
             Case{UiLanguageCode::Chinese,
                  R"("message":"重启失败，当前程序继续运行。","title":"重启",)"},
             Case{UiLanguageCode::English,
                  R"("message":"The restart failed; the program keeps running.",)"
                  R"("title":"Restart",)"},
         }) {
        // Set before the restart, because the toast's title and message follow the process
        // language, while the answer's error text is the same in both cases.
        const test::ScopedProcessLanguage language(c.language);
        RestartHost fixture;
        fixture.handoff_error = "Cannot launch replacement: no such file";

        const Json answer = restart_host_process(fixture.host, false);

        EXPECT_EQ(
            dump_json_compact(answer),
            R"({"ok":false,"restart":false,"error":"Cannot launch replacement: no such file"})");
        // The window state was saved before the hand-off and stays saved.
        EXPECT_EQ(*fixture.calls, (std::vector<std::string>{"save", "handoff"}));
        // No quit request; only the toast's own window request.
        EXPECT_EQ(*fixture.surface_requests, std::vector<std::uint8_t>{10});
        const auto events = fixture.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "toast");
        // Comparing the dumped text also fixes the order of the members; only message and title
        // differ between the cases.
        EXPECT_EQ(dump_json_compact(events[0].payload),
                  std::string(R"({"kind":"error","placement":"bottom-right",)") + c.toast +
                      R"("durationMs":4200})");
        EXPECT_NE(fixture.log().find("warning StowLark restart failed; retaining current process "
                                     "error=Cannot launch replacement: no such file"),
                  std::string::npos)
            << fixture.log();
    }
}

TEST(Restart, MissingHandOffIsAFailureNotASuccess) {
    RestartHost fixture;
    // With no function set there is nothing to launch a successor. The save comes earlier and is
    // therefore still recorded.
    fixture.fakes.lifecycle->on_start_restart_handoff = nullptr;

    const Json answer = restart_host_process(fixture.host, false);

    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["restart"], false);
    EXPECT_EQ(answer["error"], "The restart hand-off is not available in this process.");
    EXPECT_EQ(*fixture.calls, std::vector<std::string>{"save"});
    EXPECT_EQ(*fixture.surface_requests, std::vector<std::uint8_t>{10});
}

TEST(Restart, NoSuccessorIsLaunchedWhenTheUiCannotBeAskedToQuit) {
    RestartHost fixture;
    // Without this function no quit request can be queued. The hand-off must then not run, or the
    // successor would live beside a process that was never told to quit.
    fixture.fakes.surfaces->on_push_surface_request = nullptr;

    const Json answer = restart_host_process(fixture.host, false);

    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "The quit request is not available in this process.");
    EXPECT_EQ(*fixture.calls, std::vector<std::string>{"save"});
    EXPECT_EQ(fixture.events().size(), 1u);
}

}  // namespace
}  // namespace qm
