// The editor window in the real program on a private X server: opened from the history window on
// a text clip, its title typed with xdotool, saved with Ctrl+S and read back through the loopback
// API; a change of the item through the API meanwhile makes the next save a conflict, which the
// window shows without losing what was typed, and which leaving the window (Escape), quitting
// twice or a SIGTERM keeps as a new history item; the tray's Exit with an unsaved editor open saves
// it before the program ends; killed with SIGKILL while one of its saves is being written, the
// program leaves the item as it was before that save or as the save left it, and a store that
// sqlite3 finds intact. What the editor shows is read from the "editor" member of the
// history window's report (the editor probe snapshot).

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LiveEditorWindow : public test::LiveWindow {
protected:
    // Starts the program with one text clip and shows the history window over the xterm.
    void open_history(std::string_view text) {
        Json last;
        ASSERT_TRUE(start_in_background(last));
        id_ = host_->ok("clip.items.addText", {{"text", std::string(text)}})
                  .at("createdIds")[0]
                  .get<std::string>();
        press(test::kHistoryHotkey);
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == 1 &&
                       r.at("controls").contains("history-edit");
            },
            &last))
            << last.dump(2);
        controls_ = last.at("controls");
    }

    // The editor member of a report, or null.
    static const Json& editor_of(const Json& report) {
        static const Json none;
        const auto it = report.find("editor");
        return it == report.end() || !it->is_object() ? none : *it;
    }

    // Waits until the editor shows `id` loaded and idle ("editing"); the report seen last.
    ::testing::AssertionResult wait_for_editing(Json& last) {
        if (wait_for_report(
                [&](const Json& r) {
                    const Json& editor = editor_of(r);
                    return editor.is_object() && editor.at("target").value("id", "") == id_ &&
                           editor.value("saveState", "") == "editing" &&
                           editor.value("documentKind", "") == "TextClipItem";
                },
                &last))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no editor editing " << id_ << ": " << editor_of(last).dump(2);
    }

    // The body and the title the store holds, through the API.
    std::string stored_body() {
        return host_->ok("clip.items.detail.get", {{"id", id_}}).value("bodyText", "");
    }
    std::string stored_title() {
        const Json detail = host_->ok("clip.items.detail.get", {{"id", id_}});
        return detail.contains("title") && detail.at("title").is_string()
                   ? detail.at("title").get<std::string>()
                   : std::string();
    }

    // Opens the editor on a new text clip "alpha", types and saves a title, then types more while
    // the item changes elsewhere: the next save (Ctrl+S, unless `save` is false) is a conflict
    // that keeps the typed text.
    void reach_conflict(bool save = true) {
        ASSERT_NO_FATAL_FAILURE(open_history("alpha"));
        // The title bar's Edit opens the editor on the focused row.
        ASSERT_TRUE(click_at(*middle(controls_, "history-edit"), 1));
        Json last;
        ASSERT_TRUE(wait_for_editing(last));
        const std::uint64_t editor_window = editor_of(last).value("hwnd", std::uint64_t{0});
        ASSERT_NE(editor_window, 0u) << editor_of(last).dump(2);
        EXPECT_TRUE(mapped(editor_window));
        screenshot("editor-open");

        // The title input has the keyboard once the item is loaded.
        type("Shopping list");
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return editor_of(r).value("editVersion", 0u) > 0 &&
                       editor_of(r).at("inputs").at("title").value("textLengthBytes", 0u) ==
                           std::string_view("Shopping list").size();
            },
            &last))
            << editor_of(last).dump(2) << host_->process().err();
        press("ctrl+s");
        ASSERT_TRUE(test::poll_until([&] { return stored_title() == "Shopping list"; }))
            << stored_title() << host_->process().err();
        ASSERT_TRUE(wait_for_editing(last));
        EXPECT_EQ(stored_body(), "alpha");

        // The item changes elsewhere: the next save is refused and shows the conflict.
        host_->ok("clip.items.patch", {{"id", id_}, {"bodyText", "changed elsewhere"}});
        type(" today");
        if (!save) {
            ASSERT_TRUE(wait_for_report(
                [](const Json& r) {
                    return editor_of(r).at("inputs").at("title").value("textLengthBytes", 0u) ==
                           std::string_view("Shopping list today").size();
                },
                &last))
                << editor_of(last).dump(2);
            return;
        }
        press("ctrl+s");
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return editor_of(r).value("saveState", "") == "failed" &&
                       editor_of(r).value("hasError", false);
            },
            &last))
            << editor_of(last).dump(2) << host_->process().err();
        screenshot("editor-conflict");
        // Nothing of the refused save was stored; the typed title is still in the window.
        EXPECT_EQ(stored_title(), "Shopping list");
        EXPECT_EQ(stored_body(), "changed elsewhere");
        EXPECT_EQ(editor_of(last).at("inputs").at("title").value("textLengthBytes", 0u),
                  std::string_view("Shopping list today").size())
            << editor_of(last).dump(2);
    }

    // The detail of the one history item other than the clip the test made.
    Json new_item_detail() {
        for (const Json& row : items()) {
            const std::string id = row.value("id", "");
            if (id != id_)
                return host_->ok("clip.items.detail.get", {{"id", id}});
        }
        return Json();
    }

    std::string id_;
    Json controls_;
};

// Typing in the editor's title, then Ctrl+Z: the typing is undone; Ctrl+Shift+Z, this desktop's
// redo chord, brings it back as Ctrl+Y does.
TEST_F(LiveEditorWindow, CtrlShiftZRedoesInTheTitleAsCtrlYDoes) {
    ASSERT_NO_FATAL_FAILURE(open_history("alpha"));
    ASSERT_TRUE(click_at(*middle(controls_, "history-edit"), 1));
    Json last;
    ASSERT_TRUE(wait_for_editing(last));
    const auto title_length = [](std::size_t length) {
        return [length](const Json& r) {
            const Json& editor = editor_of(r);
            return editor.is_object() &&
                   editor.at("inputs").at("title").value("textLengthBytes", ~0u) == length;
        };
    };
    constexpr std::string_view kTyped = "Shopping list";
    type(kTyped);
    ASSERT_TRUE(wait_for_report(title_length(kTyped.size()), &last)) << editor_of(last).dump(2);
    for (const char* redo : {"ctrl+shift+z", "ctrl+y"}) {
        SCOPED_TRACE(redo);
        press("ctrl+z");
        ASSERT_TRUE(wait_for_report(title_length(0), &last)) << editor_of(last).dump(2);
        press(redo);
        ASSERT_TRUE(wait_for_report(title_length(kTyped.size()), &last))
            << editor_of(last).dump(2);
    }
}

// The editor opened from the history window's bottom bar, at 144 dpi, with the history window
// standing 60 px from the screen's left edge and less room on its right than the editor would
// like: the history window keeps its place, so the button just clicked stays under the pointer,
// and the editor takes the room on its right, inside the screen.
TEST_F(LiveEditorWindow, TheSideEditorOpensBesideTheHistoryWindowWithoutMovingIt) {
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    set_dpi(144);
    ASSERT_NO_FATAL_FAILURE(open_history("alpha"));
    Json last = *report();
    const std::uint64_t history = window_of(last);
    const int screen_width = std::atoi(test::output_of("xdotool getdisplaygeometry").c_str());
    const int first_x = geometry_value(history, "X");
    const long first_button_x = middle(last.at("controls"), "history-edit")->first;
    ASSERT_TRUE(test::command_succeeds("xdotool windowmove " + std::to_string(history) + " 60 " +
                                       std::to_string(geometry_value(history, "Y"))));
    ASSERT_TRUE(test::poll_until([&] { return geometry_value(history, "X") == 60; }))
        << geometry_value(history, "X");
    // The report follows the move: the button's place on the screen moved with the window.
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            const auto at = middle(r.at("controls"), "history-edit");
            return at && std::abs(at->first - (first_button_x + 60 - first_x)) <= 1;
        },
        &last))
        << last.at("controls").dump(2);
    const std::pair<long, long> button = *middle(last.at("controls"), "history-edit");
    const int history_right = 60 + geometry_value(history, "WIDTH");
    // The editor opens at least 650 px wide at this scale: the room on the right is too small
    // for it, so a docking that made room would push the history window.
    ASSERT_LT(screen_width - history_right, 650) << "the editor would fit without a push";

    ASSERT_TRUE(click_at(button, 1));
    ASSERT_TRUE(wait_for_editing(last));
    const std::uint64_t editor = editor_of(last).value("hwnd", std::uint64_t{0});
    ASSERT_NE(editor, 0u) << editor_of(last).dump(2);
    // Docked: flush against the history window's right edge, wherever that is now.
    ASSERT_TRUE(test::poll_until([&] {
        const int right = geometry_value(history, "X") + geometry_value(history, "WIDTH");
        return mapped(editor) && geometry_value(editor, "X") >= right &&
               geometry_value(editor, "X") < right + 40;
    })) << geometry_value(editor, "X");
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return middle(r.at("controls"), "history-edit").has_value(); },
        &last));
    screenshot("side-editor-open");
    EXPECT_EQ(geometry_value(history, "X"), 60);
    EXPECT_EQ(*middle(last.at("controls"), "history-edit"), button);
    EXPECT_LE(geometry_value(editor, "X") + geometry_value(editor, "WIDTH"), screen_width);
}

// The draft a conflict left in the window is kept as a new history item when the user leaves
// the editor (Escape), and the changed item keeps what was written elsewhere.
TEST_F(LiveEditorWindow, TypedTextIsSavedAndAConflictKeepsItAsANewItemOnLeaving) {
    ASSERT_NO_FATAL_FAILURE(reach_conflict());
    press("Escape");
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; })) << host_->process().err();
    Json last;
    ASSERT_TRUE(wait_for_report([](const Json& r) { return editor_of(r).is_null(); }, &last))
        << editor_of(last).dump(2);
    screenshot("editor-left");
    EXPECT_EQ(stored_title(), "Shopping list");
    EXPECT_EQ(stored_body(), "changed elsewhere");
    const Json kept = new_item_detail();
    EXPECT_EQ(kept.value("title", ""), "Shopping list today") << kept.dump(2);
    EXPECT_EQ(kept.value("bodyText", ""), "alpha") << kept.dump(2);
    // Nothing is left to refuse the quit.
    exit_from_tray();
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();
}

// Terminated (a logout's SIGTERM) while a conflict holds the typed text, the program keeps it
// as a new item before it ends: the next start finds it in the history.
TEST_F(LiveEditorWindow, ATerminatedProgramKeepsAConflictingDraftAsANewItem) {
    ASSERT_NO_FATAL_FAILURE(reach_conflict());
    host_->process().send_signal(SIGTERM);
    ASSERT_TRUE(host_->process().exit_status(test::kExitBound)) << "no exit after SIGTERM";
    const std::string err = host_->process().err();
    EXPECT_NE(err.find("Editor draft kept as a new history item"), std::string::npos) << err;

    Json last;
    ASSERT_TRUE(start_in_background(last));
    EXPECT_EQ(stored_title(), "Shopping list");
    EXPECT_EQ(stored_body(), "changed elsewhere");
    ASSERT_EQ(items().size(), 2u);
    const Json kept = new_item_detail();
    EXPECT_EQ(kept.value("title", ""), "Shopping list today") << kept.dump(2);
    EXPECT_EQ(kept.value("bodyText", ""), "alpha") << kept.dump(2);
}

// A quit while a conflict holds the typed text is refused once, saying (once, without the
// conflict's code) what the next quit does; the next quit keeps the text as a new item and ends.
TEST_F(LiveEditorWindow, AQuitWithAConflictingDraftIsRefusedOnceThenKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(reach_conflict(false));
    exit_from_tray();
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.contains("error") && r.at("error").is_string(); }, &last))
        << last.dump(2) << host_->process().err();
    screenshot("quit-refused");
    const std::string shown = last.at("error").get<std::string>();
    EXPECT_EQ(shown.find("WRITE_CONFLICT"), std::string::npos) << shown;
    const std::string conflict = "changed in another window";
    const std::size_t first = shown.find(conflict);
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_EQ(shown.find(conflict, first + 1), std::string::npos) << shown;
    EXPECT_NE(shown.find("quit again to keep your text as a new item"), std::string::npos) << shown;
    EXPECT_FALSE(host_->process().exit_status(std::chrono::milliseconds(0)));

    exit_from_tray();
    ASSERT_TRUE(host_->process().exit_status(test::kExitBound)) << host_->process().err();
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();
    ASSERT_TRUE(start_in_background(last));
    EXPECT_EQ(stored_body(), "changed elsewhere");
    ASSERT_EQ(items().size(), 2u);
    const Json kept = new_item_detail();
    EXPECT_EQ(kept.value("title", ""), "Shopping list today") << kept.dump(2);
    EXPECT_EQ(kept.value("bodyText", ""), "alpha") << kept.dump(2);
}

TEST_F(LiveEditorWindow, ExitFromTheTraySavesAnOpenEditorAndQuits) {
    ASSERT_NO_FATAL_FAILURE(open_history("beta"));
    ASSERT_TRUE(registered_icon()) << host_->process().err();
    ASSERT_TRUE(click_at(*middle(controls_, "history-edit"), 1));
    Json last;
    ASSERT_TRUE(wait_for_editing(last));
    type("Not saved yet");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return editor_of(r).at("inputs").at("title").value("textLengthBytes", 0u) ==
                   std::string_view("Not saved yet").size();
        },
        &last))
        << editor_of(last).dump(2);

    // "Exit": the quit asks the editor to save and close, then the program ends.
    exit_from_tray();
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();

    // The next start finds the title stored.
    ASSERT_TRUE(start_in_background(last));
    EXPECT_EQ(stored_title(), "Not saved yet");
    EXPECT_EQ(stored_body(), "beta");
}

TEST_F(LiveEditorWindow, KilledWhileSavingLeavesTheOldOrTheNewItemAndAnIntactStore) {
    // A body large enough that every save of the item writes a while (the row is written whole).
    std::string body;
    while (body.size() < 96 * 1024)
        body += "a line of the body that every save writes again\n";
    ASSERT_NO_FATAL_FAILURE(open_history(body));
    ASSERT_TRUE(click_at(*middle(controls_, "history-edit"), 1));
    Json last;
    ASSERT_TRUE(wait_for_editing(last));

    // Three saves that complete, each read back.
    std::size_t typed = 0;
    for (; typed < 3; ++typed) {
        type("x");
        press("ctrl+s");
        ASSERT_TRUE(test::poll_until([&] { return stored_title().size() == typed + 1; }))
            << stored_title() << host_->process().err();
    }

    // One more letter in the title and a save, again and again, until a save is seen in the
    // middle of its write transaction (its rollback journal exists) and the program is killed
    // right there.
    const std::filesystem::path database = folder_ / "data" / "userdata.db";
    std::atomic<bool> stop{false};
    std::atomic<bool> inside_a_save{false};
    std::thread killer([&] {
        inside_a_save = test::wait_for_path(folder_ / "data" / "userdata.db-journal", &stop);
        host_->process().send_signal(SIGKILL);
    });
    while (!inside_a_save && typed < 60) {
        type("x");
        ++typed;
        press("ctrl+s");
    }
    stop = true;
    killer.join();
    ASSERT_TRUE(host_->process().exit_status(test::kExitBound));
    EXPECT_TRUE(inside_a_save) << "no save was caught writing in " << typed << " saves";

    EXPECT_EQ(test::sqlite_output(database, "PRAGMA integrity_check"),
              std::optional<std::string>("ok\n"));
    const std::optional<std::string> title =
        test::sqlite_output(database, "SELECT title FROM clip_item WHERE id = '" + id_ + "'");
    const std::optional<std::string> stored =
        test::sqlite_output(database, "SELECT body_text FROM clip_item WHERE id = '" + id_ + "'");
    ASSERT_TRUE(title && stored);
    EXPECT_EQ(*stored, body + "\n");
    // The title of one of the saves: at least the three that completed, never more letters than
    // were typed.
    const std::string letters = title->substr(0, title->size() - 1);
    EXPECT_GE(letters.size(), 3u);
    EXPECT_LE(letters.size(), typed);
    EXPECT_EQ(letters, std::string(letters.size(), 'x'));

    // The next start reads what sqlite3 read.
    ASSERT_TRUE(start_in_background(last));
    EXPECT_EQ(stored_title(), letters);
    EXPECT_EQ(stored_body(), body);
}

}  // namespace
}  // namespace qm
