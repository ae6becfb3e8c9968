// The program's life on the desktop, end to end: a restart hands the data root over to a new
// process that waits for the old one; the settings window's data page moves the data to a new
// folder and back, each time through the question box and a restart, and clears the history
// with undo; and the start-at-sign-in setting writes and removes the autostart entry.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveLifecycle : public LiveWindow {
protected:
    // Clicks a control of the settings window once it is listed, first scrolling the page's
    // content until the control lies inside it and resting the pointer on it.
    ::testing::AssertionResult click_settings(std::string_view name) {
        Json last;
        for (int turn = 0; turn < 20; ++turn) {
            if (!wait_for_report(
                    [&](const Json& r) {
                        const Json* c = settings_controls(r);
                        return c != nullptr && c->contains(std::string(name)) &&
                               c->contains("settings-content");
                    },
                    &last))
                return ::testing::AssertionFailure() << "no control " << name << ": " << last;
            const Json& controls = *settings_controls(last);
            const Json& control = controls.at(std::string(name));
            const Json& content = controls.at("settings-content");
            const double top = control.value("y", 0.0);
            const double bottom = top + control.value("height", 0.0);
            const double content_top = content.value("y", 0.0);
            const double content_bottom = content_top + content.value("height", 0.0);
            if (top >= content_top && bottom <= content_bottom) {
                const auto at = *middle(controls, name);
                move_to(at);
                return click_at(at, 1);
            }
            move_to(point_in(content, 0.5));
            if (!command_succeeds(std::string("xdotool click ") +
                                  (bottom > content_bottom ? "5" : "4")))
                return ::testing::AssertionFailure() << "xdotool cannot scroll";
            // The next report shows the scrolled page.
            const double seen = top;
            wait_for_report([&](const Json& r) {
                const Json* c = settings_controls(r);
                return c != nullptr && c->contains(std::string(name)) &&
                       c->at(std::string(name)).value("y", 0.0) != seen;
            });
        }
        return ::testing::AssertionFailure() << name << " never scrolled into view";
    }

    // Opens the management window from the tray icon the newest process registered and its
    // Data management tab, which shows the settings window's data page, and waits for the page
    // to show the folder in effect (its layout settles with it).
    void open_data_page(const std::filesystem::path& current) {
        ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
        // The window is on the screen (mapped where the report says) before its tab is clicked.
        ASSERT_TRUE(poll_until([] {
            return !output_of(
                        "xdotool search --onlyvisible --name '^Quillmarsh Management$' "
                        "2>/dev/null")
                        .empty();
        }));
        ASSERT_TRUE(click_part_control(&management_controls, "management:data"));
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&current](const Json& r) {
                const Json* controls = settings_controls(r);
                return controls != nullptr && controls->contains("save-data") &&
                       controls->contains("management-data-page") &&
                       controls->at("management-data-page")
                               .value("text", "")
                               .find("Current: " + current.string()) != std::string::npos;
            },
            &last))
            << last.dump(2);
    }

    // Answers the question box with Enter once it is the active window (titled with the
    // product's name, as the history window is: the active one of those).
    void confirm_question_box() {
        std::string box;
        const bool shown = poll_until([&] {
            std::string active = output_of("xdotool getactivewindow 2>/dev/null");
            while (!active.empty() && active.back() == '\n')
                active.pop_back();
            std::istringstream named(
                output_of("xdotool search --onlyvisible --name '^Quillmarsh$' 2>/dev/null"));
            for (std::string id; std::getline(named, id);) {
                if (!id.empty() && id == active) {
                    box = id;
                    return true;
                }
            }
            return false;
        });
        screenshot("data-move-question");
        ASSERT_TRUE(shown) << "no active question box: " << box;
        ASSERT_TRUE(command_succeeds("xdotool key Return"));
    }

    // Waits for `old` to end and the replacement it started to answer on the API with the
    // history holding `text`; the replacement's id.
    std::optional<pid_t> restarted(pid_t old, std::string_view text) {
        report_from_replacement_ = true;
        if (!poll_until([&] { return ::kill(old, 0) != 0; }, kExitBound + 30s)) {
            ADD_FAILURE() << "process " << old << " did not exit";
            return std::nullopt;
        }
        std::optional<pid_t> replacement;
        const auto found_replacement = [&] {
            replacement = replacement_on(folder_.path());
            return replacement && *replacement != old;
        };
        if (!poll_until(found_replacement, 30s)) {
            ADD_FAILURE() << "no replacement of " << old;
            return std::nullopt;
        }
        if (!poll_until([&] { return host_->accepts_connections(); }, 30s)) {
            ADD_FAILURE() << "the replacement of " << old << " never listened";
            return std::nullopt;
        }
        std::string texts;
        const bool found = poll_until(
            [&] {
                const Json session = host_->rpc("clip.webSession.create");
                if (!session.value("ok", false)) {
                    return false;
                }
                const Json items =
                    host_->rpc("clip.items.search",
                               {{"webSessionId", session.at("result").value("sessionId", "")}});
                texts = items.dump();
                return items.value("ok", false);
            },
            30s);
        EXPECT_TRUE(found) << texts;
        EXPECT_NE(texts.find(text), std::string::npos) << texts;
        return replacement;
    }
};

// Ends the replacements a test started, whatever its outcome.
struct Replacements {
    const std::filesystem::path& folder;
    ~Replacements() {
        for (int round = 0; round < 3; ++round) {
            if (const auto left = replacement_on(folder)) {
                ::kill(*left, SIGTERM);
                poll_until([&] { return ::kill(*left, 0) != 0; }, 10s);
            }
        }
    }
};

TEST_F(LiveLifecycle, RestartHandsTheDataRootToANewProcess) {
    // A replacement left running by a failed step would hold the hotkeys and the port of the
    // tests after it on this X server.
    const Replacements cleanup{folder_.path()};
    ASSERT_TRUE(start({"--background"}));
    host_->ok("clip.items.addText", {{"text", "kept across the restart"}});
    const std::filesystem::path data_root = folder_ / "data";

    const RouteReply reply = host_->request("POST", "/api/health/restart", "{}");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body).value("ok", false), true) << reply.body;

    // The old process ends normally; the new one, started by it, then answers on the same port
    // with the same history.
    const auto status = host_->process().exit_status(kExitBound + 30s);
    ASSERT_TRUE(status) << "the old process did not exit: " << host_->process().err();
    EXPECT_EQ(*status, 0) << host_->process().err();
    std::optional<pid_t> replacement;
    ASSERT_TRUE(
        poll_until([&] { return (replacement = replacement_on(data_root)).has_value(); }, 30s));
    EXPECT_TRUE(poll_until([&] { return host_->accepts_connections(); }, 30s))
        << "the new process never listened";
    std::string texts;
    const bool answered = poll_until(
        [&] {
            const Json session = host_->rpc("clip.webSession.create");
            if (!session.value("ok", false)) {
                return false;
            }
            const std::string id = session.at("result").value("sessionId", "");
            const Json found = host_->rpc("clip.items.search", {{"webSessionId", id}});
            texts = found.dump();
            return found.value("ok", false);
        },
        30s);
    ::kill(*replacement, SIGTERM);
    ASSERT_TRUE(answered) << texts;
    EXPECT_NE(texts.find("kept across the restart"), std::string::npos) << texts;
    EXPECT_TRUE(poll_until([&] { return !replacement_on(data_root); }, 10s))
        << "the new process did not end after SIGTERM";
}

// A user's start, without --data-root: the data lives in the built-in folder until the data
// page moves it. The move copies the history into the new folder and restarts on it; Restore
// default copies it back, and what the built-in folder held before is set aside, not mixed in.
TEST_F(LiveLifecycle, TheDataPageMovesTheDataToANewFolderAndBackThroughRestarts) {
    const Replacements cleanup{folder_.path()};
    Json last;
    ASSERT_TRUE(start_in_background(last, false));
    const std::filesystem::path built_in = folder_ / "share" / "StowLark";
    const std::filesystem::path moved = folder_ / "moved data";
    const std::filesystem::path data_root_file = built_in / "application-data-root.json";
    host_->ok("clip.items.addText", {{"text", "travels with the data"}});

    ASSERT_NO_FATAL_FAILURE(open_data_page(built_in));
    screenshot("data-page-before-move");
    ASSERT_TRUE(click_settings("data-path-input"));
    type(moved.string());
    const std::size_t icons = icon_registrations();
    ASSERT_TRUE(click_settings("save-data"));
    ASSERT_NO_FATAL_FAILURE(confirm_question_box());
    const pid_t first = host_->process().pid();
    const std::optional<pid_t> second = restarted(first, "travels with the data");
    ASSERT_TRUE(second);
    EXPECT_EQ(host_->process().exit_status(0ms), std::optional<int>(0)) << host_->process().err();
    EXPECT_TRUE(std::filesystem::exists(moved / "userdata.db"));
    EXPECT_NE(file_content(data_root_file).find(moved.string()), std::string::npos)
        << file_content(data_root_file);
    // The old folder keeps its copy.
    EXPECT_TRUE(std::filesystem::exists(built_in / "userdata.db"));

    // Written in the moved folder only: after the move back it is in the built-in one too.
    host_->ok("clip.items.addText", {{"text", "written after the move"}});
    // The new process's tray icon.
    ASSERT_TRUE(poll_until([&] { return icon_registrations() > icons; }));
    ASSERT_NO_FATAL_FAILURE(open_data_page(moved));
    screenshot("data-page-after-move");
    ASSERT_TRUE(click_settings("reset-data"));
    const std::size_t icons_before_back = icon_registrations();
    ASSERT_TRUE(click_settings("confirm-reset"));
    ASSERT_NO_FATAL_FAILURE(confirm_question_box());
    const std::optional<pid_t> third = restarted(*second, "written after the move");
    ASSERT_TRUE(third);
    EXPECT_NE(file_content(data_root_file).find("\"useDefault\": true"), std::string::npos)
        << file_content(data_root_file);
    bool set_aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(built_in)) {
        set_aside =
            set_aside || entry.path().filename().string().starts_with(".stowlark-previous-");
    }
    EXPECT_TRUE(set_aside) << "the built-in folder's earlier data was not set aside";
    EXPECT_TRUE(std::filesystem::exists(moved / "userdata.db"));

    // Clearing hides the history at once; Undo within its five seconds brings it back.
    ASSERT_TRUE(poll_until([&] { return icon_registrations() > icons_before_back; }));
    ASSERT_NO_FATAL_FAILURE(open_data_page(built_in));
    session_ = host_->ok("clip.webSession.create").value("sessionId", "");
    ASSERT_TRUE(click_settings("clear:false"));
    ASSERT_TRUE(click_settings("confirm-clear"));
    EXPECT_TRUE(poll_until([&] { return items().empty(); }));
    screenshot("data-page-cleared");
    ASSERT_TRUE(click_settings("undo-clear"));
    EXPECT_TRUE(wait_for_first_item("written after the move"));
}

TEST_F(LiveLifecycle, LaunchAtSignInWritesAndRemovesTheAutostartEntry) {
    // The setting is on by default, so the first start writes the entry.
    ASSERT_TRUE(start({"--background"}));
    const auto entry = folder_ / "config" / "autostart" / "Galvorine.StowLark.desktop";
    const auto written = [&entry] {
        const std::string text = file_content(entry);
        return text.find("\nExec=\"") != std::string::npos &&
               text.find("quillmarsh\" --background\n") != std::string::npos;
    };
    EXPECT_TRUE(written()) << file_content(entry);

    host_->ok("settings.form.update",
              {{"configId", "homeGlobal"}, {"values", {{"LaunchAtStartup", false}}}});
    EXPECT_FALSE(std::filesystem::exists(entry));

    host_->ok("settings.form.update",
              {{"configId", "homeGlobal"}, {"values", {{"LaunchAtStartup", true}}}});
    EXPECT_TRUE(written()) << file_content(entry);
}

}  // namespace
}  // namespace qm::test
