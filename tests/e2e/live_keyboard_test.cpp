// The history window's keyboard in the no-focus mode, as a user meets it on a private X server:
// the window never takes the focus from the terminal the user works in, and while it is shown
// every key typed goes into the window (its list, its search field, its dialogs) and none into
// the terminal; once it hides, keys reach the terminal again. The terminal runs `cat > FILE`, so
// the file shows what reached it (cat passes whole lines on: each check ends with a line typed
// into the terminal after the window hid, which must arrive alone). A text editor (mousepad) in
// front of the terminal is the second witness: its text is read back by saving it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

class LiveKeyboard : public test::LiveWindow {
protected:
    // Starts the program as at sign-in with the rows given (newest last), shows the window with
    // the hotkey and puts the pointer on its list, as a user who opened it to pick a row.
    void open_window(const std::vector<std::string>& rows) {
        ASSERT_TRUE(start({"--background"}));
        ASSERT_TRUE(wait_for_report([](const Json& r) { return r.contains("keyboard"); }));
        for (const std::string& row : rows) {
            copy_text(row);
            ASSERT_TRUE(wait_for_first_item(row)) << dump_json_compact(items());
        }
        press(test::kHistoryHotkey);
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) &&
                       r.value("total", 0) == static_cast<int>(rows.size()) &&
                       r.at("controls").contains("history-list");
            },
            &last))
            << last.dump(2);
        ASSERT_TRUE(move_to("history-list"));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) { return r.at("keyboard").value("keyboardEngaged", false); }, &last))
            << last.dump(2);
    }

    // Moves the pointer onto the middle of the control the report names.
    ::testing::AssertionResult move_to(std::string_view control) {
        Json last;
        if (!wait_for_report([&](const Json& r) { return r.at("controls").contains(control); },
                             &last)) {
            return ::testing::AssertionFailure() << "no control " << control << ": " << last.dump();
        }
        const Json& b = last.at("controls").at(std::string(control));
        const long x = std::lround(b.value("x", 0.0) + b.value("width", 0.0) / 2);
        const long y = std::lround(b.value("y", 0.0) + b.value("height", 0.0) / 2);
        if (!test::command_succeeds("xdotool mousemove " + std::to_string(x) + " " +
                                    std::to_string(y))) {
            return ::testing::AssertionFailure() << "xdotool mousemove failed";
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult click(std::string_view control) {
        if (auto moved = move_to(control); !moved) {
            return moved;
        }
        if (!test::command_succeeds("xdotool click 1")) {
            return ::testing::AssertionFailure() << "xdotool click failed";
        }
        return ::testing::AssertionSuccess();
    }

    bool wait_for_query(std::string_view query, Json* last) {
        return wait_for_report([&](const Json& r) { return r.value("query", "") == query; }, last);
    }

    // Escape hides the window, which gives the keys back to the application in front.
    void hide_window(std::string_view step) {
        press("Escape");
        Json last;
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << step << ": Escape did not hide the window: " << last.dump(2);
        ASSERT_TRUE(test::poll_until([&] { return !mapped(window_of(last)); }));
    }

    // With the terminal in front and the window hidden, the chord shows the window without
    // taking the focus from the terminal, and Escape hides it again.
    void show_and_hide_with(std::string_view chord, std::string_view step) {
        press(chord);
        Json last;
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return shown(r) && mapped(window_of(r)) &&
                       r.at("keyboard").value("hasFakeFocus", false);
            },
            &last))
            << step << ": " << chord << " did not show the window: " << last.dump(2)
            << ", screenshot " << screenshot(std::string(step) + "-not-shown");
        EXPECT_EQ(active_window(), front_->window()) << step << ": the terminal lost the focus";
        hide_window(step);
    }

    // The program as at sign-in, with the terminal in front; `config` is its first ClipConfig.
    void start_behind_the_terminal(std::string_view config = {}) {
        if (!config.empty()) {
            std::filesystem::create_directories(folder_ / "data" / "Configs");
            test::write_test_file(folder_ / "data" / "Configs" / "ClipConfig.json", config);
        }
        Json last;
        ASSERT_TRUE(start_in_background(last));
        ASSERT_FALSE(shown(last)) << last.dump(2);
        ASSERT_EQ(active_window(), front_->window());
    }

    // A line typed once the window hid reaches the terminal, and it must be all the terminal
    // ever got.
    void expect_terminal_got_only_the_line_typed_last(std::string_view step) {
        type("done");
        press("Return");
        EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "done\n"))
            << step << ": the terminal got '" << front_->typed() << "'\n"
            << host_->process().err();
    }

    // Escape hides the window; then a line typed reaches the terminal, and it must be all the
    // terminal ever got.
    void expect_terminal_got_nothing_until_hidden(std::string_view step) {
        hide_window(step);
        expect_terminal_got_only_the_line_typed_last(step);
    }

    // Opens the window on "keep me", "delete me" and "newest" (focused, at the top); Down moves
    // to "delete me" and Delete removes it, which the host's list must show.
    void delete_the_second_of_three_clips() {
        open_window({"keep me", "delete me", "newest"});
        press("Down");
        press("Delete");
        EXPECT_TRUE(test::poll_until([&] {
            const auto rows = items();
            return rows.size() == 2 && shown_text(rows[0]) == "newest" &&
                   shown_text(rows[1]) == "keep me";
        })) << dump_json_compact(items());
    }

    static std::string shown_text(const Json& row) {
        std::string text = row.value("displayText", "");
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }
};

TEST_F(LiveKeyboard, SearchTakesEveryKeyTypedAtAnySpeed) {
    open_window({"abcdefgh target", "other row"});
    // An auto-typer's speed (no gap between the keys, the first search after start running),
    // then a fast and a slow typist; each query is erased again with Backspace.
    for (const int delay_ms : {0, 50, 200}) {
        SCOPED_TRACE(delay_ms);
        ASSERT_TRUE(test::command_succeeds("xdotool type --delay " + std::to_string(delay_ms) +
                                           " abcdefgh"));
        Json last;
        EXPECT_TRUE(wait_for_query("abcdefgh", &last)) << last.value("query", "");
        EXPECT_TRUE(wait_for_report([](const Json& r) { return r.value("total", 0) == 1; }, &last))
            << last.dump(2);
        ASSERT_TRUE(test::command_succeeds("xdotool key --delay " + std::to_string(delay_ms) +
                                           " BackSpace BackSpace BackSpace BackSpace BackSpace "
                                           "BackSpace BackSpace BackSpace"));
        EXPECT_TRUE(wait_for_query("", &last)) << last.value("query", "");
    }
    // Backspace takes the last character; typing on goes to the end.
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 0 abcdef"));
    press("BackSpace");
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 0 fgh"));
    Json last;
    EXPECT_TRUE(wait_for_query("abcdefgh", &last)) << last.value("query", "");
    screenshot("searched");
    expect_terminal_got_nothing_until_hidden("search");
}

// The hotkey shows the window over the terminal, Escape hides it, and the hotkey shows it again,
// as often as the user likes: neither the hotkey's keys nor Escape reach the terminal.
TEST_F(LiveKeyboard, TheHotkeyShowsTheWindowAgainEachTimeEscapeHidIt) {
    start_behind_the_terminal();
    for (const char* step : {"first", "second", "third"}) {
        show_and_hide_with(test::kHistoryHotkey, step);
    }
    expect_terminal_got_only_the_line_typed_last("hotkey");
}

// The hotkey's own keys never reach the window as typed text: shown and hidden with it many
// times, the pointer resting on the window in every other round, the search field stays empty
// and each show lists every row. A letter typed after each show is the search's first
// character: a backquote the hotkey left (its key read late, after its Ctrl was let go) would
// stand before it. The chord is pressed and let go at once, as a busy desktop hands it on: its
// keys reach the program one right behind the other.
TEST_F(LiveKeyboard, TogglingWithTheHotkeyNeverTypesItsKeyIntoTheSearch) {
    open_window({"alpha row", "beta row"});
    const std::string quick_toggle = "xdotool key --delay 0 " + std::string(test::kHistoryHotkey);
    Json last;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(test::command_succeeds(quick_toggle));
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        ASSERT_TRUE(test::command_succeeds(quick_toggle));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return shown(r) && mapped(window_of(r)) &&
                       r.at("keyboard").value("keyboardEngaged", false);
            },
            &last))
            << last.dump(2);
        EXPECT_EQ(last.value("query", ""), "") << screenshot("round-" + std::to_string(round));
        EXPECT_EQ(last.value("total", 0), 2) << last.dump(2);
        if (round % 2 == 0) {
            ASSERT_TRUE(move_to("history-list"));
        }
        type("a");
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) { return r.value("query", "").find('a') != std::string::npos; },
            &last))
            << last.dump(2);
        EXPECT_EQ(last.value("query", ""), "a") << screenshot("typed-" + std::to_string(round));
        press("BackSpace");
        ASSERT_TRUE(wait_for_query("", &last)) << last.value("query", "");
    }
    expect_terminal_got_nothing_until_hidden("hotkey toggles");
}

// Turned on, Win+V shows the window as the hotkey does; its V goes to the window alone, and so
// does the Escape that hides it, each time.
TEST_F(LiveKeyboard, WinVTurnedOnShowsTheWindowEachTimeAndItsVStaysOutOfTheTerminal) {
    start_behind_the_terminal(R"({"useWinVShortcut": true})");
    for (const char* step : {"first", "second", "third"}) {
        show_and_hide_with("super+v", step);
    }
    expect_terminal_got_only_the_line_typed_last("Win+V");
}

TEST_F(LiveKeyboard, DownThenDeleteDeletesTheClipAndNotTheTerminalsText) {
    delete_the_second_of_three_clips();
    screenshot("deleted");
    expect_terminal_got_nothing_until_hidden("delete");
}

// Over a text editor the keys that would edit its text (Down moves its cursor, Delete removes the
// character after it) act on the list alone; the editor keeps the focus and its text.
TEST_F(LiveKeyboard, DownThenDeleteOverATextEditorDeletesTheClipAndLeavesTheText) {
    start_editor("line one\nline two\n");
    delete_the_second_of_three_clips();
    screenshot("editor-deleted");
    hide_window("delete over the editor");
    EXPECT_EQ(active_window(), editor_window_) << "the editor lost the focus";
    // What is typed now lands where the editor's cursor was left: at the start of the text.
    type("done ");
    EXPECT_TRUE(editor_saved("done line one\nline two\n"));
}

// Enter pastes the focused row into the editor in front, not what the clipboard held before.
TEST_F(LiveKeyboard, EnterPastesTheChosenClipIntoTheTextEditor) {
    start_editor("\nline two\n");
    open_window({"Room 4B ✓", "newest"});
    press("Down");
    press("Return");
    Json last;
    EXPECT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    EXPECT_TRUE(editor_saved("Room 4B ✓\nline two\n"));
    screenshot("editor-pasted");
}

// While the search field holds text, Space types a space into it; with the field empty Space
// keeps its list meaning (each press takes one more row into the selection). A search that
// finds nothing says so, and Ctrl+A selects the search text, which the next letter replaces.
TEST_F(LiveKeyboard, SpaceTypesIntoASearchThatHoldsTextAndSelectsRowsWhenItIsEmpty) {
    open_window({"meet at 10 today", "lunch", "newest"});
    Json last;
    type("at 10");
    EXPECT_TRUE(wait_for_query("at 10", &last)) << last.value("query", "");
    EXPECT_TRUE(wait_for_report([](const Json& r) { return r.value("total", 0) == 1; }, &last))
        << last.dump(2);
    EXPECT_EQ(last.at("selectedIds").size(), 0U) << last.dump(2);
    screenshot("space-typed");
    press("BackSpace BackSpace BackSpace BackSpace BackSpace");
    ASSERT_TRUE(wait_for_query("", &last)) << last.value("query", "");
    press("space");
    EXPECT_TRUE(
        wait_for_report([](const Json& r) { return r.at("selectedIds").size() == 2; }, &last))
        << last.dump(2);
    EXPECT_EQ(last.value("query", ""), "");

    type("zzq");
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.value("query", "") == "zzq" && r.value("total", -1) == 0 &&
                   r.value("emptyListText", "") == "No matching items";
        },
        &last))
        << last.dump(2);
    screenshot("no-match");
    press("ctrl+a");
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("input").at("selectionUtf16") == Json::array({0, 3});
        },
        &last))
        << last.dump(2);
    type("l");
    EXPECT_TRUE(wait_for_query("l", &last)) << last.value("query", "");
    EXPECT_TRUE(wait_for_report([](const Json& r) { return r.value("total", 0) == 1; }, &last))
        << last.dump(2);
    expect_terminal_got_nothing_until_hidden("space and ctrl+a");
}

TEST_F(LiveKeyboard, TheAddTextDialogTakesTheTypedText) {
    open_window({"first"});
    ASSERT_TRUE(click("history-add"));
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("history-add-submit"); }, &last))
        << last.dump(2);
    type("Meeting at 10:30");
    press("Return");
    type("Room 4B");
    screenshot("add-text-typed");
    ASSERT_TRUE(click("history-add-submit"));
    // A fresh dialog adds one record per line: the typed Return split the text in two.
    const auto texts = [&] {
        std::vector<std::string> found;
        for (const Json& row : items())
            found.push_back(row.value("displayText", ""));
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_TRUE(test::poll_until([&] { return texts().size() == 3; }))
        << dump_json_compact(items());
    EXPECT_EQ(texts(), (std::vector<std::string>{"Meeting at 10:30", "Room 4B", "first"}))
        << dump_json_compact(items());
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return !r.at("controls").contains("history-add-submit"); }, &last))
        << last.dump(2);
    screenshot("add-text-closed");
    // After the dialog the window's search takes the keys again.
    ASSERT_TRUE(move_to("history-list"));
    type("room");
    EXPECT_TRUE(wait_for_query("room", &last)) << last.value("query", "");

    // Escape cancels the dialog and leaves the window shown, its search taking the keys again.
    ASSERT_TRUE(click("history-add"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("history-add-submit"); }, &last))
        << last.dump(2);
    type("draft");
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return !r.at("controls").contains("history-add-submit"); }, &last))
        << last.dump(2);
    screenshot("add-text-cancelled");
    EXPECT_TRUE(shown(last));
    ASSERT_TRUE(move_to("history-list"));
    press("BackSpace");
    EXPECT_TRUE(wait_for_query("roo", &last)) << last.value("query", "");
    EXPECT_EQ(items().size(), 3U) << "the cancelled draft is not added";
    expect_terminal_got_nothing_until_hidden("add text");
}

// Each item of the category bar's "…" menu opens its editor over the list, which takes the
// keys while it is open (typing does not reach the search field); once it is closed (Escape in
// the process filter editor, Cancel in the category editor) the keys are the window's again:
// Escape hides it at the end, and the application in front got nothing meanwhile.
TEST_F(LiveKeyboard, KeysStayWithTheWindowAfterEachCategoryMenuItem) {
    open_window({"alpha", "beta"});
    struct Item {
        std::string_view id;
        std::string_view editor_control;
    };
    for (const Item entry :
         {Item{"more-add-process", "pf-cancel"}, Item{"more-customize-tabs", "tab-cancel"}}) {
        const std::string_view item = entry.id;
        SCOPED_TRACE(item);
        // On a loaded machine a click can land while the window is still laying out the
        // previous step; a menu that has not opened is clicked open again.
        Json last;
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            ASSERT_TRUE(click("category-more"));
            opened = test::poll_until(
                [&] {
                    const auto current = report();
                    if (current) {
                        last = *current;
                    }
                    return current && current->at("controls").contains(item);
                },
                std::chrono::seconds(3));
        }
        ASSERT_TRUE(opened) << last.dump(2);
        screenshot(std::string(item) + "-menu");
        ASSERT_TRUE(click(item));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return !r.at("controls").contains(item) &&
                       r.at("controls").contains(entry.editor_control);
            },
            &last))
            << last.dump(2);
        screenshot(std::string(item) + "-editor");
        type("be");
        if (entry.editor_control == "pf-cancel")
            press("Escape");
        else
            ASSERT_TRUE(click(entry.editor_control));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return !r.at("controls").contains(entry.editor_control); }, &last))
            << last.dump(2);
        EXPECT_EQ(last.value("query", ""), "") << "the editor's keys reached the search";
        EXPECT_TRUE(shown(last)) << "closing the editor hid the window";
        screenshot(std::string(item) + "-closed");
        ASSERT_TRUE(move_to("history-list"));
    }
    expect_terminal_got_nothing_until_hidden("category menu");
}

}  // namespace
}  // namespace qm
