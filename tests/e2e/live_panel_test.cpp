// The favorite panel of the real program on a private X server, as a user meets it: shown on a
// folder without taking the keyboard from the xterm the user types in, one click on a tile
// pastes the favorite into that xterm (which keeps the focus), two tiles are reordered by
// dragging one over the other and the footer's undo (or Ctrl+Z, which never reaches the text
// editor in front) puts them back, and Escape hides the panel. Screenshots of each state stay
// under the test root's artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

class LivePanel : public test::LiveWindow {
protected:
    static std::vector<std::string> titles(const Json& report) {
        std::vector<std::string> out;
        if (has_panel(report))
            for (const Json& item : panel(report).at("items"))
                out.push_back(item.value("title", ""));
        return out;
    }
    // Waits until a command started after `before` (a command generation) has ended.
    bool wait_for_command_after(std::uint64_t before, Json* last) {
        return wait_for_report(
            [&](const Json& r) {
                return panel_ready(r) && panel(r).value("commandGeneration", 0ull) > before;
            },
            last);
    }
    static std::uint64_t commands(const Json& report) {
        return panel(report).value("commandGeneration", 0ull);
    }
    // Waits until the panel's items are `expected` and the frame on the screen draws each one's
    // tile: the report's item list can run a frame ahead of the controls drawn.
    bool wait_for_titles(const std::vector<std::string>& expected, Json* last) {
        return wait_for_report(
            [&](const Json& r) {
                if (!panel_ready(r) || titles(r) != expected)
                    return false;
                const Json& controls = panel(r).at("controls");
                return std::all_of(expected.begin(), expected.end(), [&](const std::string& t) {
                    return controls.contains("panel-item-" + panel_item_id(r, t));
                });
            },
            last);
    }
    // The middle of the tile titled `title` on the screen.
    std::optional<std::pair<long, long>> tile(const Json& report, std::string_view title) {
        return middle(panel(report).at("controls"), "panel-item-" + panel_item_id(report, title));
    }
    static bool dialog_is(const Json& report, const Json& kind) {
        return panel_ready(report) && panel(report).value("dialog", Json()) == kind;
    }
    // Waits until the open dialog's window has the keyboard (the X server's active window is the
    // program's), which the panel asks the window manager for when the dialog opens: keys typed
    // before then are the application's.
    bool wait_for_dialog_keyboard() {
        return test::poll_until([&] {
            const std::string pid =
                test::output_of("xdotool getactivewindow getwindowpid 2>/dev/null");
            return std::atoi(pid.c_str()) == host_->process().pid();
        });
    }
    ::testing::AssertionResult click_control(std::string_view name, int button = 1) {
        return click_part_control(
            [](const Json& r) { return panel_ready(r) ? &panel(r).at("controls") : nullptr; }, name,
            button);
    }
    // Clicks the entry `entry` of the panel's open menu.
    ::testing::AssertionResult choose(std::string_view entry) {
        return choose_part_entry(
            [](const Json& r) { return has_panel(r) ? &panel(r).at("menu") : nullptr; }, entry);
    }
    std::string make_work_folder() {
        const std::string work =
            host_->ok("favor.folder.create", {{"title", "Work"}}).at("id").get<std::string>();
        host_->ok("favor.textItems.add",
                  {{"parentId", work}, {"text", "alpha fav\nbeta fav"}, {"lineByLine", true}});
        return work;
    }
    // Shows the panel on the folder and waits for its tiles.
    bool show_panel_on(const std::string& folder, Json& last) {
        host_->ok("panel.show", {{"favorId", folder}});
        return wait_for_titles({"alpha fav", "beta fav"}, &last);
    }
    // beta's tile pressed and carried a little: the drag starts, and the drag hint above the
    // list moves the tiles down. Then on, in steps, to the upper edge of alpha's tile; released
    // there, the pointer stays over the panel.
    void drag_beta_above_alpha(Json& last) {
        const auto beta = tile(last, "beta fav");
        ASSERT_TRUE(beta.has_value()) << last.dump(2);
        ASSERT_TRUE(press_and_move(*beta, {beta->first + 6, beta->second - 4}));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) { return has_panel(r) && panel(r).value("dragHandling", false); },
            &last))
            << last.dump(2);
        const Json& alpha =
            panel(last).at("controls").at("panel-item-" + panel_item_id(last, "alpha fav"));
        const std::pair<long, long> above{
            std::lround(alpha.value("x", 0.0) + alpha.value("width", 0.0) / 2),
            std::lround(alpha.value("y", 0.0) + 3)};
        ASSERT_TRUE(press_and_move({beta->first + 6, beta->second - 4}, above, false));
        ASSERT_TRUE(release());
        ASSERT_TRUE(wait_for_titles({"beta fav", "alpha fav"}, &last)) << last.dump(2);
        EXPECT_TRUE(panel(last).value("undo", false)) << last.dump(2);
        screenshot("panel-reordered");
    }
    // A point on the front xterm at least 24 px away from every control of the shown panel.
    std::optional<std::pair<long, long>> point_outside_panel(const Json& report) {
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const auto& [name, b] : panel(report).at("controls").items()) {
            left = std::min(left, b.value("x", 0.0));
            top = std::min(top, b.value("y", 0.0));
            right = std::max(right, b.value("x", 0.0) + b.value("width", 0.0));
            bottom = std::max(bottom, b.value("y", 0.0) + b.value("height", 0.0));
        }
        const long x = geometry_value(front_->window(), "X");
        const long y = geometry_value(front_->window(), "Y");
        const long w = geometry_value(front_->window(), "WIDTH");
        const long h = geometry_value(front_->window(), "HEIGHT");
        for (const std::pair<long, long>& at :
             {std::pair{x + 30, y + 30}, std::pair{x + w - 30, y + 30},
              std::pair{x + 30, y + h - 30}, std::pair{x + w - 30, y + h - 30}}) {
            if (at.first < left - 24 || at.first > right + 24 || at.second < top - 24 ||
                at.second > bottom + 24)
                return at;
        }
        return std::nullopt;
    }
};

TEST_F(LivePanel, ShownWithoutTheFocusItPastesAClickedTileIntoTheXtermAndEscapeHidesIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    const std::uint64_t front = active_window();
    ASSERT_NE(front, 0u);

    ASSERT_TRUE(show_panel_on(work, last)) << last.dump(2);
    EXPECT_EQ(panel(last).value("title", ""), "Work");
    EXPECT_EQ(active_window(), front) << "the panel took the keyboard";
    screenshot("panel-shown");

    // One click runs the tile: its text goes to the xterm, which keeps the keyboard.
    const auto beta = tile(last, "beta fav");
    ASSERT_TRUE(beta.has_value()) << last.dump(2);
    std::uint64_t before = commands(last);
    ASSERT_TRUE(click_at(*beta, 1));
    ASSERT_TRUE(wait_for_command_after(before, &last)) << last.dump(2);
    EXPECT_EQ(panel(last).value("cursor", Json()), 1) << last.dump(2);
    EXPECT_EQ(active_window(), front) << "the click took the keyboard from the xterm";
    screenshot("panel-pasted");

    // While the panel shows its fake focus the host routes the navigation keys to it, never to
    // the xterm: Up moves to alpha and Enter pastes it.
    press("Up");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return panel_ready(r) && panel(r).value("cursor", Json()) == 0; },
        &last))
        << last.dump(2);
    before = commands(last);
    press("Return");
    ASSERT_TRUE(wait_for_command_after(before, &last)) << last.dump(2);

    // Escape, routed to the panel as well, hides it; then Return is the xterm's again and ends
    // the line that holds exactly the two pastes.
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return has_panel(r) && !panel(r).value("presenting", true); }, &last))
        << last.dump(2);
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(folder_ / "typed.txt", "beta favalpha fav\n"))
        << test::file_content(folder_ / "typed.txt");

    // Shown again, the same window presents the folder again.
    EXPECT_EQ(host_->ok("panel.show", {{"favorId", work}}).value("shown", false), true);
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
}

TEST_F(LivePanel, TwoTilesAreReorderedByADragAndTheFooterUndoPutsThemBack) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    ASSERT_TRUE(show_panel_on(work, last)) << last.dump(2);

    drag_beta_above_alpha(last);

    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return panel_ready(r) && panel(r).at("controls").contains("panel-drag-undo");
        },
        &last))
        << last.dump(2);
    ASSERT_TRUE(click_at(*middle(panel(last).at("controls"), "panel-drag-undo"), 1));
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    screenshot("panel-undone");
}

// The favorites hotkey, pressed over the xterm the user types in, shows the panel on the default
// folder without taking the keyboard; a click on the xterm outside the panel hides it; the
// hotkey shows it again and, pressed once more, hides it.
TEST_F(LivePanel, TheFavoritesHotkeyShowsThePanelAndAClickOutsideHidesIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    (void)make_work_folder();
    const std::uint64_t front = active_window();
    ASSERT_NE(front, 0u);
    const auto hidden = [](const Json& r) {
        return !has_panel(r) || !panel(r).value("presenting", true);
    };

    // The panel opens at the pointer. Resting on the middle of the xterm the user types in, it
    // leaves the xterm's far corners free for the click outside; left where an earlier test's
    // click put it, near the xterm's edge, the pointer would have the panel cover all of them.
    const long xterm_x = geometry_value(front_->window(), "X");
    const long xterm_y = geometry_value(front_->window(), "Y");
    ASSERT_TRUE(move_to({xterm_x + geometry_value(front_->window(), "WIDTH") / 2,
                         xterm_y + geometry_value(front_->window(), "HEIGHT") / 2}));
    press(test::kFavoritesHotkey);
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    EXPECT_EQ(active_window(), front) << "the panel took the keyboard";
    screenshot("panel-hotkey");

    const auto outside = point_outside_panel(last);
    ASSERT_TRUE(outside.has_value()) << last.dump(2);
    ASSERT_TRUE(click_at(*outside, 1));
    ASSERT_TRUE(wait_for_report(hidden, &last)) << last.dump(2);
    screenshot("panel-clicked-outside");

    press(test::kFavoritesHotkey);
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    press(test::kFavoritesHotkey);
    ASSERT_TRUE(wait_for_report(hidden, &last)) << last.dump(2);

    // Nothing of the clicks and hotkeys reached the xterm: its line is empty.
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(folder_ / "typed.txt", "\n"))
        << test::file_content(folder_ / "typed.txt");
}

// Shown without the focus over a text editor, with the pointer resting on it after a drag, the
// panel's own keys are its alone: Ctrl+Z undoes the panel's last drag and never reaches the
// editor, whose typed text is what it saves at the end.
TEST_F(LivePanel, CtrlZOverThePanelUndoesItsLastDragAndLeavesTheEditorsText) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    start_editor("");
    type("kept text");
    ASSERT_TRUE(test::poll_until([&] { return editor_changed(); }));
    ASSERT_TRUE(show_panel_on(work, last)) << last.dump(2);
    EXPECT_EQ(active_window(), editor_window_) << "the panel took the keyboard";
    drag_beta_above_alpha(last);

    press("ctrl+z");
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    EXPECT_FALSE(panel(last).value("undo", true)) << last.dump(2);
    screenshot("panel-ctrl-z");
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return has_panel(r) && !panel(r).value("presenting", true); }, &last))
        << last.dump(2);
    EXPECT_EQ(active_window(), editor_window_) << "the editor lost the keyboard";
    EXPECT_TRUE(editor_saved("kept text"));
}

// The add menu's "Undo last organization" puts the last drag back like the footer and Ctrl+Z;
// once the favorites changed elsewhere after a drag, its undo is refused with the reason shown
// in the panel, and the folder stays as it is.
TEST_F(LivePanel, TheAddMenusUndoPutsTheDragBackAndAStaleUndoSaysWhy) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    ASSERT_TRUE(show_panel_on(work, last)) << last.dump(2);

    drag_beta_above_alpha(last);
    ASSERT_TRUE(click_control("panel-add"));
    ASSERT_TRUE(choose("undo-drag"));
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    EXPECT_FALSE(panel(last).value("undo", true)) << last.dump(2);
    EXPECT_EQ(panel(last).value("notice", Json()), nullptr) << last.dump(2);
    screenshot("panel-menu-undone");

    drag_beta_above_alpha(last);
    host_->ok("favor.textItems.add", {{"parentId", work}, {"text", "gamma fav"}});
    ASSERT_TRUE(wait_for_titles({"beta fav", "alpha fav", "gamma fav"}, &last)) << last.dump(2);
    press("ctrl+z");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return panel_ready(r) && panel(r).value("notice", Json()).is_string();
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(titles(last), (std::vector<std::string>{"beta fav", "alpha fav", "gamma fav"}));
    screenshot("panel-stale-undo");
}

// The favorites verb on a folder, given to a later start, shows the panel of that folder; its pin
// button pins it in the host (the report reads the host's panel state) and unpins it again.
TEST_F(LivePanel, TheFavorVerbShowsTheFoldersPanelAndThePinButtonPinsIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    test::ProgramHost verb(folder_ / "data", {}, {"favor", "show_or_hide", "--id", work});
    EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    screenshot("panel-verb");

    for (const bool pinned : {true, false}) {
        ASSERT_TRUE(click_at(*middle(panel(last).at("controls"), "panel-pin"), 1));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return panel_ready(r) && panel(r).value("pinned", !pinned) == pinned;
            },
            &last))
            << last.dump(2);
    }
}

// The add menu and the item menu open their dialogs; typing, Enter, Escape and the dialog's
// buttons act in them, and the folder shows each change.
TEST_F(LivePanel, TheMenusOpenTheirDialogsWhereTextIsAddedRenamedAndRemoved) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    ASSERT_TRUE(show_panel_on(work, last)) << last.dump(2);

    // Escape closes the add menu and leaves the panel shown.
    ASSERT_TRUE(click_control("panel-add"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return has_panel(r) && panel(r).at("menu").value("shown", false); },
        &last))
        << last.dump(2);
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return panel_ready(r) && !panel(r).at("menu").value("shown", true); },
        &last))
        << last.dump(2);
    EXPECT_TRUE(panel(last).value("presenting", false));

    // Add > Text: the text typed becomes a favorite of the folder shown.
    ASSERT_TRUE(click_control("panel-add"));
    ASSERT_TRUE(choose("add-text"));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return dialog_is(r, "addText"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(wait_for_dialog_keyboard());
    type("gamma fav");
    screenshot("panel-add-text");
    ASSERT_TRUE(click_control("panel-dialog-submit"));
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav", "gamma fav"}, &last)) << last.dump(2);
    EXPECT_EQ(panel(last).value("dialog", Json()), nullptr);

    // The item menu's Edit renames it: the name selected and typed over, Enter saves.
    ASSERT_TRUE(click_control("panel-item-" + panel_item_id(last, "gamma fav"), 3));
    ASSERT_TRUE(choose("rename"));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return dialog_is(r, "editTitle"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(wait_for_dialog_keyboard());
    press("ctrl+a");
    type("gamma renamed");
    press("Return");
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav", "gamma renamed"}, &last)) << last.dump(2);

    // Add > Favorite folder: Escape closes the dialog and makes nothing; Enter makes it.
    ASSERT_TRUE(click_control("panel-add"));
    ASSERT_TRUE(choose("new-folder"));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return dialog_is(r, "addFolder"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(wait_for_dialog_keyboard());
    type("Sub");
    press("Escape");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return dialog_is(r, nullptr); }, &last))
        << last.dump(2);
    EXPECT_EQ(titles(last), (std::vector<std::string>{"alpha fav", "beta fav", "gamma renamed"}));
    ASSERT_TRUE(click_control("panel-add"));
    ASSERT_TRUE(choose("new-folder"));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return dialog_is(r, "addFolder"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(wait_for_dialog_keyboard());
    type("XSub");
    press("Home Delete");  // Delete edits the field: "Sub"
    screenshot("panel-new-folder");
    press("Return");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return dialog_is(r, nullptr) && titles(r).size() == 4; }, &last))
        << last.dump(2);
    EXPECT_EQ(titles(last).back(), "Sub");

    // The item menu's Remove takes the renamed favorite away.
    ASSERT_TRUE(click_control("panel-item-" + panel_item_id(last, "gamma renamed"), 3));
    ASSERT_TRUE(choose("delete"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            const auto t = titles(r);
            return panel_ready(r) && t.size() == 3 &&
                   std::find(t.begin(), t.end(), "gamma renamed") == t.end();
        },
        &last))
        << last.dump(2);
    screenshot("panel-removed");

    // Escape hides the panel; nothing typed above reached the xterm: its line is empty.
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return has_panel(r) && !panel(r).value("presenting", true); }, &last))
        << last.dump(2);
    ASSERT_TRUE(click_at(
        {geometry_value(front_->window(), "X") + 40, geometry_value(front_->window(), "Y") + 40},
        1));
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(folder_ / "typed.txt", "\n"))
        << test::file_content(folder_ / "typed.txt");
}

}  // namespace
}  // namespace qm
