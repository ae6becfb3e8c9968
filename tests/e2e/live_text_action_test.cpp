// A stored text action run on the text selected in a real text editor (mousepad) on a private X
// server, and its result put back in place of the selection: pasted (the default) or typed
// character by character ("Simulate"). The editor's text is read back by saving it.
//
// The program's service is started inside the test (the same start the program makes, as a live
// test instance: real X11 clipboard, keyboard and windows, the loopback API), because the one
// surface that starts a text action on a selection, the super menu's text-action entries, has
// no window in this build: the test calls the entry those entries run, with the node's payload
// ({"actionId": position}), and stores the actions through the loopback API as a client does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/menu_actions.h"
#include "core/commands/service/selection/selection_text_actions.h"
#include "core/text_actions/text_action_budget.h"
#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/x11_witness.h"
#include "ui/app/native_host_service.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// The menu reply every finished selection action gives: close the menu, refresh nothing.
const Json kClosedMenu = build_menu_action_result(true, kMenuRefreshNone, nullptr);

class LiveTextAction : public test::LiveWindow {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The markers the start sets for its own process must not reach the programs later
        // tests start from this one.
        for (const char* name : {"STOWLARK_ISOLATED_INSTANCE", "STOWLARK_UI_RENDERER",
                                 "STOWLARK_VEYRO_ALLOW_DIALOGS"}) {
            markers_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
        }
        auto started = start_native_host(NativeHostOptions{.data_root = folder_ / "data",
                                                           .api_port = 0,
                                                           .headless = false,
                                                           .background = true,
                                                           .isolated = true,
                                                           .pipe_link_enabled = false});
        ASSERT_TRUE(started.has_value()) << started.error();
        service_ = std::move(*started);
        // The X11 clipboard counts its changes from 0, the number a selection copy takes for a
        // clipboard it cannot read: until the first change of the session every selection
        // action is refused ("无法读取剪贴板状态，已停止获取选中内容。"). The tests run in a
        // session in which something was copied already.
        ASSERT_TRUE(history_caught_up("copied earlier"));
    }

    void TearDown() override {
        if (service_) {
            shutdown_native_host(*service_);
            service_.reset();
        }
        if (editor_) {
            editor_->send_signal(SIGTERM);
            (void)editor_->exit_status(test::kExitBound);
        }
        LiveWindow::TearDown();
    }

    const HostCore& host() const { return service_->host; }

    // One call of the service's loopback API; the reply envelope.
    Json rpc(std::string_view method, const Json& params) {
        const Json request = {{"id", "text-action-" + std::to_string(++calls_)},
                              {"method", std::string(method)},
                              {"params", params}};
        const std::string reply = test::curl(
            {"-X", "POST", "http://127.0.0.1:" + std::to_string(host().api_port) + "/api/rpc", "-H",
             "Content-Type: application/json", "--data-binary", dump_json_compact(request)});
        try {
            return Json::parse(reply);
        } catch (const Json::exception&) {
            ADD_FAILURE() << method << " answered " << reply;
            return Json();
        }
    }

    // Stores an action as the text-actions page does; its id (its position in the list).
    std::string store_action(const Json& action) {
        const Json reply = rpc("textAction.item.upsert", action);
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
        return reply.contains("result") ? reply.at("result").value("id", "") : "";
    }

    // Starts the editor on a file holding `text` and brings it to the front, over the terminal
    // (its settings in memory, no accessibility bus).
    void start_editor(std::string_view text) {
        editor_file_ = folder_ / "notes.txt";
        test::write_test_file(editor_file_, text);
        editor_ = std::make_unique<test::Child>(
            std::vector<std::string>{"mousepad", editor_file_.string()},
            std::map<std::string, std::string>{{"GSETTINGS_BACKEND", "memory"},
                                               {"NO_AT_BRIDGE", "1"}});
        const std::string search =
            "xdotool search --onlyvisible --classname '^mousepad$' 2>/dev/null";
        ASSERT_TRUE(test::poll_until([&] {
            if (editor_->exit_status(0ms)) {
                return true;
            }
            editor_window_ = std::strtoull(test::output_of(search).c_str(), nullptr, 10);
            return editor_window_ != 0;
        })) << "the editor's window never showed: "
            << editor_->err();
        ASSERT_NE(editor_window_, 0U) << "the editor ended: " << editor_->err();
        ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " +
                                           std::to_string(editor_window_)));
        ASSERT_TRUE(test::poll_until([&] { return active_window() == editor_window_; }))
            << "the editor is not in front";
    }

    // Selects `count` characters of the first line from column `from`, with the keyboard.
    void select_in_first_line(int from, int count) {
        std::string keys = "ctrl+Home";
        for (int i = 0; i < from; ++i) {
            keys += " Right";
        }
        for (int i = 0; i < count; ++i) {
            keys += " shift+Right";
        }
        press(keys);
    }

    // Whether the editor's title marks its text as changed since it was last saved.
    bool editor_changed() const {
        return test::output_of("xdotool getwindowname " + std::to_string(editor_window_) +
                               " 2>/dev/null")
            .starts_with("*");
    }
    // Once the editor's text has changed, saves it (Ctrl+S into a file that exists asks
    // nothing) and waits until the file holds `expected`.
    ::testing::AssertionResult editor_saved(const std::string& expected) {
        if (!test::poll_until([&] { return editor_changed(); })) {
            return ::testing::AssertionFailure() << "the editor's text never changed (file: '"
                                                 << test::file_content(editor_file_) << "')";
        }
        press("ctrl+s");
        if (!test::wait_for_file_content(editor_file_, expected)) {
            return ::testing::AssertionFailure()
                   << "the editor saved '" << test::file_content(editor_file_) << "'";
        }
        return ::testing::AssertionSuccess();
    }

    // Runs the stored action `id` on the selection of the window in front, as the super menu's
    // entry of that action does.
    Expected<MenuActionResult, std::string> run_action(const std::string& id) {
        return run_selection_text_action(host(), Json{{"actionId", id}}, 0);
    }

    // The history's rows' texts, newest first.
    std::vector<std::string> history_texts() {
        const Json reply = rpc("clip.items.search", {{"webSessionId", service_->web_session_id}});
        std::vector<std::string> texts;
        if (reply.contains("result") && reply.at("result").contains("items")) {
            for (const Json& row : reply.at("result").at("items")) {
                texts.push_back(row.value("displayText", ""));
            }
        }
        return texts;
    }
    // Copies `marker` with xclip until it is the history's newest row: every clipboard change
    // before it has been taken in or passed over by then. (The program ignores the changes of
    // the moment after its own selection copy, so a first copy may be passed over too.)
    ::testing::AssertionResult history_caught_up(std::string_view marker) {
        auto copied = std::chrono::steady_clock::now();
        copy_text(marker);
        std::vector<std::string> texts;
        if (!test::poll_until([&] {
                texts = history_texts();
                if (!texts.empty() && texts.front() == marker) {
                    return true;
                }
                if (std::chrono::steady_clock::now() - copied > 1500ms) {
                    copied = std::chrono::steady_clock::now();
                    copy_text(marker);
                }
                return false;
            })) {
            return ::testing::AssertionFailure()
                   << "the history never took the marker: " << dump_json_compact(Json(texts));
        }
        return ::testing::AssertionSuccess();
    }

    NativeHostHandle service_;
    std::vector<std::unique_ptr<test::ScopedEnv>> markers_;
    std::unique_ptr<test::Child> editor_;
    std::filesystem::path editor_file_;
    std::uint64_t editor_window_ = 0;
    int calls_ = 0;
};

// The default write-back: the result goes to the clipboard and is pasted over the selection;
// the text around it stays, the selection copy never becomes a history row, and the clipboard
// keeps the result afterwards.
TEST_F(LiveTextAction, ThePastedResultReplacesTheSelection) {
    const std::string id = store_action(
        {{"type", "SingleReplace"},
         {"title", "Swap the address"},
         {"data",
          {{"Pattern", "(\\w+)@(\\w+)"}, {"ReplaceMent", "[$2 at $1]"}, {"UseRegex", true}}}});
    ASSERT_EQ(id, "0");
    start_editor("mail alice@example today\nsecond line\n");
    select_in_first_line(5, 13);
    screenshot("paste-selected");

    const auto result = run_action(id);

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosedMenu);
    EXPECT_TRUE(editor_saved("mail [example at alice] today\nsecond line\n"));
    screenshot("paste-replaced");
    EXPECT_EQ(test::output_of("xclip -selection clipboard -o 2>/dev/null"), "[example at alice]");
    ASSERT_TRUE(history_caught_up("marker after the action"));
    const std::vector<std::string> texts = history_texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "alice@example"), 0)
        << dump_json_compact(Json(texts));
}

// A word selected in a terminal whose program traps the interrupt: the selection is read from
// the terminal's PRIMARY selection and no copy key reaches the terminal (a Ctrl+C there is the
// program's interrupt: without the trap the program ends and the terminal closes), and the result
// is pasted over it as the terminal pastes.
TEST_F(LiveTextAction, ATerminalsSelectionIsTakenWithoutInterruptingItsProgram) {
    const std::string id = store_action(
        {{"type", "SingleReplace"},
         {"title", "Bracket the word"},
         {"data", {{"Pattern", "(\\w+)"}, {"ReplaceMent", "[$1]\n"}, {"UseRegex", true}}}});
    const std::filesystem::path interrupts = folder_ / "interrupts.txt";
    test::XtermWitness terminal(test::XtermOptions{
        .klass = "TrapTerm",
        .command = "trap 'echo INT >> \"" + interrupts.string() + "\"' INT; printf 'hello world\\n'",
        .cat_into = folder_ / "terminal.txt"});
    ASSERT_TRUE(terminal.ready()) << terminal.error();
    // A double click on the first word selects it, which makes the terminal the PRIMARY owner.
    ASSERT_TRUE(test::command_succeeds("xdotool mousemove --window " + terminal.window_text() +
                                       " 10 8 click --repeat 2 --delay 60 1"));
    ASSERT_TRUE(test::poll_until([] {
        return test::output_of("xclip -selection primary -o 2>/dev/null") == "hello";
    })) << "the terminal never selected the word";
    ASSERT_TRUE(test::poll_until([&] { return active_window() == terminal.window(); }));

    const auto result = run_action(id);

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosedMenu);
    EXPECT_TRUE(test::wait_for_file_content(terminal.cat_file(), "[hello]\n"))
        << "the terminal got '" << terminal.typed() << "'";
    EXPECT_FALSE(std::filesystem::exists(interrupts))
        << "the terminal's program was interrupted: " << test::file_content(interrupts);
    EXPECT_FALSE(std::filesystem::exists(terminal.end_mark())) << "the terminal's program ended";
}

// "Simulate": the result is typed key by key, characters the keyboard map has no key for
// included, and nothing of it arrives in the terminal behind the editor.
TEST_F(LiveTextAction, TheTypedResultReplacesTheSelection) {
    const std::string id = store_action({{"type", "SingleReplace"},
                                         {"title", "Quote the name"},
                                         {"simulate", true},
                                         {"data",
                                          {{"Pattern", "(?<name>\\w+)(?=@)"},
                                           {"ReplaceMent", "«${name}» ✓"},
                                           {"UseRegex", true}}}});
    start_editor("mail alice@example today\n");
    select_in_first_line(5, 13);

    const auto result = run_action(id);

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosedMenu);
    EXPECT_TRUE(editor_saved("mail «alice» ✓@example today\n"));
    screenshot("typed-replaced");
    EXPECT_EQ(test::file_content(folder_ / "typed.txt"), "");
}

// Nothing selected: the copy brings nothing within its wait, the user is warned, the editor's
// text is left alone and the menu closes.
TEST_F(LiveTextAction, NoSelectionWarnsAndWritesNothing) {
    const std::string id =
        store_action({{"type", "Pair"}, {"data", {{"Prefix", "<"}, {"Suffix", ">"}}}});
    start_editor("untouched line\n");
    press("ctrl+End");
    test::Child events({"curl", "-s", "-N", "--max-time", "60",
                        "http://127.0.0.1:" + std::to_string(host().api_port) + "/api/events"});
    ASSERT_TRUE(events.wait_for_out("event: connected")) << events.err();

    const auto result = run_action(id);

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosedMenu);
    EXPECT_TRUE(events.wait_for_out(std::string(kSelectionTextMissingText))) << events.out();
    // Typing a mark and saving shows what the editor holds: the mark alone was added.
    type("!");
    EXPECT_TRUE(editor_saved("untouched line\n!"));
}

// A failing action is the error and writes nothing back over the selection.
TEST_F(LiveTextAction, AFailingActionLeavesTheSelection) {
    const std::string id =
        store_action({{"type", "SingleReplace"},
                      {"data", {{"Pattern", "(\\w+"}, {"ReplaceMent", "x"}, {"UseRegex", true}}}});
    start_editor("mail alice@example today\n");
    select_in_first_line(5, 13);

    const auto result = run_action(id);

    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().ends_with("; nothing was replaced.")) << result.error();
    // The selection is still there: a key typed now replaces it.
    type("X");
    EXPECT_TRUE(editor_saved("mail X today\n"));
}

// A result beyond the output cap of a run is the cap's error: nothing is pasted over the
// selection, which stays as it was.
TEST_F(LiveTextAction, AResultBeyondTheOutputCapLeavesTheSelection) {
    // Every character becomes the whole selection: 10,000 characters would give 100 MB.
    const std::string id =
        store_action({{"type", "SingleReplace"},
                      {"data", {{"Pattern", "a"}, {"ReplaceMent", "$_"}, {"UseRegex", true}}}});
    const std::string line(10000, 'a');
    start_editor(line + "\nlast line\n");
    press("ctrl+Home shift+End");

    const auto result = run_action(id);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), TextActionBudget::for_input(line.size()).output_limit_text());
    type("X");
    EXPECT_TRUE(editor_saved("X\nlast line\n"));
}

}  // namespace
}  // namespace qm
