// The history window's menus on the keyboard, in the real program on a private X server with a
// stock xterm in front (`cat > file`): Up, Down, Home and End walk the entries of the row menu
// and the list menu, Enter chooses the one selected, Escape closes the menu and gives the keys
// back to the list, and the list-settings card closes on Escape. The terminal's file is the
// witness that none of these keys reached the application behind the window.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

class LiveMenuKeys : public test::LiveWindow {
protected:
    // Starts the program with the texts as its history, shows the window with the hotkey over
    // the xterm and waits until it draws the newest row.
    void open_with(const std::vector<std::string>& texts) {
        ASSERT_TRUE(start_with_texts(texts, ids_));
        press(test::kHistoryHotkey);
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == texts.size() &&
                       r.at("controls").contains("history-list") &&
                       r.at("controls").contains("history-row-" + ids_.back());
            },
            &last))
            << last.dump(2);
    }

    static bool menu_shown(const Json& r) {
        return r.at("contextMenu").value("shown", false) &&
               !r.at("contextMenu").at("controls").empty() && !r.at("menuLease").is_null();
    }
    static bool menu_closed(const Json& r) {
        return !r.at("contextMenu").value("shown", true) && r.at("menuLease").is_null();
    }
    static Json selected(const Json& r) { return r.at("contextMenu").value("selected", Json()); }

    // A right click at `at`; true once the menu shows with its entries and nothing selected.
    ::testing::AssertionResult open_menu_at(std::pair<long, long> at) {
        if (auto clicked = click_at(at, 3); !clicked)
            return clicked;
        Json last;
        if (!wait_for_report([](const Json& r) { return menu_shown(r); }, &last))
            return ::testing::AssertionFailure() << "no menu: " << last.dump(2);
        if (!selected(last).is_null())
            return ::testing::AssertionFailure() << "opened with a selection: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult open_row_menu(const std::string& id) {
        Json last;
        const std::string row = "history-row-" + id;
        if (!wait_for_report([&](const Json& r) { return r.at("controls").contains(row); }, &last))
            return ::testing::AssertionFailure() << "no row " << row << ": " << last.dump();
        return open_menu_at(*middle(last.at("controls"), row));
    }
    // The list menu: a right click on the list below its last row.
    ::testing::AssertionResult open_list_menu() {
        Json last;
        if (!wait_for_report(
                [](const Json& r) { return r.at("controls").contains("history-list"); }, &last))
            return ::testing::AssertionFailure() << "no list: " << last.dump();
        const Json& list = last.at("controls").at("history-list");
        const long x = std::lround(list.value("x", 0.0) + list.value("width", 0.0) / 2);
        const long y = std::lround(list.value("y", 0.0) + list.value("height", 0.0) - 12);
        return open_menu_at({x, y});
    }
    // Presses `key` and waits until the menu's selected entry is `expected`.
    ::testing::AssertionResult step(std::string_view key, std::string_view expected) {
        press(key);
        Json last;
        if (!wait_for_report(
                [&](const Json& r) { return menu_shown(r) && selected(r) == Json(expected); },
                &last))
            return ::testing::AssertionFailure()
                   << key << " did not select " << expected << ": " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // Hides the window with Escape, then types a line into the terminal: the file then holds
    // that line alone unless a key of the test reached the terminal before.
    void expect_no_stray_keys() {
        press("Escape");
        Json last;
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        type("end");
        press("Return");
        EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "end\n"))
            << "typed: '" << front_->typed() << "'";
    }

    // Where the entries of a shown menu lie on the screen, as (x, y, width, height).
    static std::vector<std::array<double, 4>> entry_rects(const Json& controls) {
        std::vector<std::array<double, 4>> rects;
        for (const auto& [name, b] : controls.items()) {
            rects.push_back({b.value("x", 0.0), b.value("y", 0.0), b.value("width", 0.0),
                             b.value("height", 0.0)});
        }
        return rects;
    }
    // The menu opened by a click at `at` lies beside it: no entry under the pointer, and every
    // entry on one side of it across and on one side of it down (its corner at the pointer).
    static ::testing::AssertionResult beside_pointer(const Json& controls,
                                                     std::pair<long, long> at) {
        const std::vector<std::array<double, 4>> rects = entry_rects(controls);
        if (rects.empty())
            return ::testing::AssertionFailure() << "no entries: " << controls.dump();
        const auto x = static_cast<double>(at.first);
        const auto y = static_cast<double>(at.second);
        bool right = true, left = true, below = true, above = true;
        for (const auto& [ex, ey, ew, eh] : rects) {
            if (x >= ex && x < ex + ew && y >= ey && y < ey + eh)
                return ::testing::AssertionFailure() << "an entry lies under the pointer " << x
                                                     << "," << y << ": " << controls.dump();
            right = right && ex >= x;
            left = left && ex + ew <= x;
            below = below && ey >= y;
            above = above && ey + eh <= y;
        }
        if (!(right || left) || !(below || above))
            return ::testing::AssertionFailure() << "the menu lies across the pointer " << x << ","
                                                 << y << ": " << controls.dump();
        return ::testing::AssertionSuccess();
    }

    // Opens the menu of a row low in the list, the menu of a row near the top and the favorites
    // page's "+" menu, and checks that each opens beside the pointer that opened it.
    void open_menus_beside_the_pointer() {
        ASSERT_NO_FATAL_FAILURE(
            open_with({"one\n", "two\n", "three\n", "four\n", "five\n", "six\n", "seven\n"}));
        Json last;
        // A right click low in the list: the row menu has no room below and opens above the
        // pointer.
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) { return r.at("controls").contains("history-list"); }, &last));
        const Json& list = last.at("controls").at("history-list");
        const std::pair<long, long> low{
            std::lround(list.value("x", 0.0) + list.value("width", 0.0) / 2),
            std::lround(list.value("y", 0.0) + list.value("height", 0.0) - 12)};
        ASSERT_TRUE(open_menu_at(low));
        ASSERT_TRUE(wait_for_report([](const Json& r) { return menu_shown(r); }, &last));
        screenshot("low-menu-beside-pointer");
        EXPECT_TRUE(beside_pointer(last.at("contextMenu").at("controls"), low));
        press("Escape");
        ASSERT_TRUE(
            wait_for_report([](const Json& r) { return menu_closed(r) && shown(r); }, &last))
            << last.dump(2);

        // A row near the top: the menu opens below and to the right of the pointer.
        const std::string row = "history-row-" + ids_.back();
        ASSERT_TRUE(
            wait_for_report([&](const Json& r) { return r.at("controls").contains(row); }, &last));
        const std::pair<long, long> high = *middle(last.at("controls"), row);
        ASSERT_TRUE(open_menu_at(high));
        ASSERT_TRUE(wait_for_report([](const Json& r) { return menu_shown(r); }, &last));
        EXPECT_TRUE(beside_pointer(last.at("contextMenu").at("controls"), high));
        press("Escape");
        ASSERT_TRUE(
            wait_for_report([](const Json& r) { return menu_closed(r) && shown(r); }, &last))
            << last.dump(2);

        // The favorites page's "+" button sits in the window's bottom-right corner: its menu opens
        // up and to the left of the pointer, with nothing under it.
        press("Tab");
        const auto page_controls = [](const Json& r) -> const Json* {
            return favorites_page_ready(r) ? &favorites_page(r).at("controls") : nullptr;
        };
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json* c = page_controls(r);
                return c != nullptr && c->contains("favorite-add");
            },
            &last))
            << last.dump(2);
        const std::pair<long, long> add = *middle(*page_controls(last), "favorite-add");
        ASSERT_TRUE(click_at(add, 1));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return page_controls(r) != nullptr &&
                       favorites_page(r).at("menu").value("shown", false) &&
                       !favorites_page(r).at("menu").at("controls").empty();
            },
            &last))
            << last.dump(2);
        screenshot("add-menu-beside-pointer");
        EXPECT_TRUE(beside_pointer(favorites_page(last).at("menu").at("controls"), add));
        press("Escape");
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return page_controls(r) != nullptr &&
                       !favorites_page(r).at("menu").value("shown", true);
            },
            &last))
            << last.dump(2);
        expect_no_stray_keys();
    }

    std::vector<std::string> ids_;
};

TEST_F(LiveMenuKeys, DownDownEnterChoosesTheSecondEntryOfTheRowMenu) {
    ASSERT_NO_FATAL_FAILURE(open_with({"older row\n", "newest row\n"}));
    ASSERT_TRUE(open_row_menu(ids_[0]));
    // The quick actions come first: Paste, then Copy.
    ASSERT_TRUE(step("Down", "paste"));
    ASSERT_TRUE(step("Down", "copy-only"));
    screenshot("row-menu-keys");
    press("Return");
    Json last;
    ASSERT_TRUE(wait_for_report([](const Json& r) { return menu_closed(r) && shown(r); }, &last))
        << last.dump(2);
    // Copy put the row on the clipboard and pasted nothing.
    EXPECT_TRUE(test::poll_until([] {
        return test::output_of("xclip -selection clipboard -o 2>/dev/null") == "older row\n";
    })) << test::output_of("xclip -selection clipboard -o 2>/dev/null");
    expect_no_stray_keys();
}

TEST_F(LiveMenuKeys, EscapeClosesTheRowMenuAndTheListTakesTheKeysAgain) {
    ASSERT_NO_FATAL_FAILURE(open_with({"one\n", "two\n", "three\n"}));
    ASSERT_TRUE(open_row_menu(ids_[1]));
    // The right click put the list's focus on its row.
    Json before;
    ASSERT_TRUE(wait_for_report([](const Json&) { return true; }, &before));
    const Json focused = before.value("focusedId", Json());
    ASSERT_TRUE(step("Down", "paste"));
    ASSERT_TRUE(step("End", "distinct"));
    // A letter is the menu's too: it types nothing into the search or the terminal.
    type("q");
    press("Escape");
    Json last;
    ASSERT_TRUE(wait_for_report([](const Json& r) { return menu_closed(r) && shown(r); }, &last))
        << last.dump(2);
    // The list behind the menu did not move while the menu had the keys.
    EXPECT_EQ(last.value("focusedId", Json()), focused) << last.dump(2);
    EXPECT_EQ(last.value("query", "?"), "") << last.dump(2);
    // Closed, the menu gives the keyboard back to the list: End selects its last row.
    press("End");
    EXPECT_TRUE(wait_for_report(
        [&](const Json& r) { return r.value("focusedId", Json()) == Json(ids_[0]); }, &last))
        << last.dump(2);
    expect_no_stray_keys();
}

// No compositing manager runs on this desktop, so nothing shows through the menu window's alpha:
// the row menu must cover its whole window itself, up to the very corners (a rounded card in a
// transparent margin would show black there and all around).
TEST_F(LiveMenuKeys, TheRowMenuCoversItsWindowToTheCornersWithoutCompositingManager) {
    ASSERT_NO_FATAL_FAILURE(open_with({"older row\n", "newest row\n"}));
    ASSERT_TRUE(open_row_menu(ids_[0]));
    std::uint64_t popup = 0;
    ASSERT_TRUE(test::poll_until([&] {
        popup = std::strtoull(test::output_of("xdotool search --onlyvisible --name "
                                              "'Quillmarsh · (Menu|菜单)$' 2>/dev/null | "
                                              "tail -1")
                                  .c_str(),
                              nullptr, 10);
        return popup != 0;
    })) << "no menu window";
    const int left = geometry_value(popup, "X");
    const int top = geometry_value(popup, "Y");
    const int right = left + geometry_value(popup, "WIDTH") - 1;
    const int bottom = top + geometry_value(popup, "HEIGHT") - 1;
    ASSERT_GT(right, left + 8);
    ASSERT_GT(bottom, top + 8);
    // The screen's pixel there, as "#RRGGBB".
    const auto pixel = [](int x, int y) {
        const std::string text =
            test::output_of("import -window root -crop 1x1+" + std::to_string(x) + "+" +
                            std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
        // After the header line ("# ImageMagick pixel enumeration: ..."): "0,0: (r,g,b)  #RRGGBB".
        const auto hash = text.find(" #");
        return hash == std::string::npos ? std::string() : text.substr(hash + 1, 7);
    };
    const std::vector<std::pair<int, int>> probes = {
        {left, top},         {right, top},         {left, bottom},         {right, bottom},
        {left + 3, top + 3}, {right - 3, top + 3}, {left + 3, bottom - 3}, {right - 3, bottom - 3},
    };
    for (const auto& [x, y] : probes) {
        std::string shown;
        EXPECT_TRUE(test::poll_until([&] {
            shown = pixel(x, y);
            return !shown.empty() && shown != "#000000";
        })) << x
            << "," << y << " shows " << shown;
    }
    screenshot("row-menu-corners");
}

TEST_F(LiveMenuKeys, UpAndDownWrapAroundTheListMenu) {
    ASSERT_NO_FATAL_FAILURE(open_with({"alpha\n", "beta\n"}));
    ASSERT_TRUE(open_list_menu());
    // With nothing selected Up starts from the end; at either end the selection wraps.
    ASSERT_TRUE(step("Up", "clear-history"));
    ASSERT_TRUE(step("Down", "scroll-top"));
    ASSERT_TRUE(step("Up", "clear-history"));
    ASSERT_TRUE(step("Home", "scroll-top"));
    ASSERT_TRUE(step("Down", "add-text"));
    screenshot("list-menu-keys");
    press("Return");
    Json last;
    ASSERT_TRUE(wait_for_report([](const Json& r) { return menu_closed(r) && shown(r); }, &last))
        << last.dump(2);
    // Add text opened its dialog; Escape closes it again, the window stays.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("history-add-submit"); }, &last))
        << last.dump(2);
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return shown(r) && !r.at("controls").contains("history-add-submit"); },
        &last))
        << last.dump(2);
    expect_no_stray_keys();
}

TEST_F(LiveMenuKeys, EscapeClosesTheListSettingsCardAndOnlyIt) {
    ASSERT_NO_FATAL_FAILURE(open_with({"alpha\n"}));
    // The footer's button bears the card's name while the card is closed; the open card shows
    // its Done button.
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("list-settings"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(click_at(*middle(last.at("controls"), "list-settings"), 1));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("list-settings-done"); }, &last))
        << last.dump(2);
    screenshot("list-settings-open");
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return shown(r) && !r.at("controls").contains("list-settings-done"); },
        &last))
        << last.dump(2);
    expect_no_stray_keys();
}

TEST_F(LiveMenuKeys, EscapeClosesTheFavoritesDisplayPopoverAndOnlyIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    press(test::kHistoryHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    press("Tab");
    const auto page_controls = [](const Json& r) -> const Json* {
        return favorites_page_ready(r) ? &favorites_page(r).at("controls") : nullptr;
    };
    ASSERT_TRUE(click_part_control(page_controls, "favorite-list-settings"));
    const auto popover_open = [&](const Json& r) {
        const Json* controls = page_controls(r);
        return controls != nullptr && controls->contains("favorite-display-panel");
    };
    ASSERT_TRUE(wait_for_report(popover_open, &last)) << last.dump(2);
    screenshot("favorites-display-open");
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return shown(r) && page_controls(r) != nullptr && !popover_open(r); },
        &last))
        << last.dump(2);
    expect_no_stray_keys();
}

TEST_F(LiveMenuKeys, MenusOpenBesideThePointerWithNoEntryUnderIt) {
    ASSERT_NO_FATAL_FAILURE(open_menus_beside_the_pointer());
}

// The same with the desktop scaled to 144 dpi, where the menus are larger than the room below
// and to the right of the pointer far more often.
TEST_F(LiveMenuKeys, AtOneAndAHalfTimesTheScaleMenusStillOpenBesideThePointer) {
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    set_dpi(144);
    ASSERT_NO_FATAL_FAILURE(open_menus_beside_the_pointer());
}

TEST_F(LiveMenuKeys, TheMoreCategoriesPopoverTakesTheMenuKeys) {
    ASSERT_NO_FATAL_FAILURE(open_with({"alpha\n", "beta\n"}));
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("focusedId", Json()) != Json(); }, &last))
        << last.dump(2);
    const Json focused = last.value("focusedId", Json());
    ASSERT_TRUE(click_at(*middle(last.at("controls"), "category-more"), 1));
    const auto popover_open = [](const Json& r) {
        return shown(r) && r.at("controls").contains("more-add-process");
    };
    const auto popover_selected = [](const Json& r) {
        return r.value("categoryMenuSelected", Json("unreported"));
    };
    ASSERT_TRUE(wait_for_report(popover_open, &last)) << last.dump(2);
    // Nothing is selected until a key walks the entries.
    EXPECT_EQ(popover_selected(last), Json()) << last.dump(2);
    const auto select = [&](std::string_view key, const Json& expected) {
        press(key);
        Json seen;
        return wait_for_report(
                   [&](const Json& r) {
                       return popover_open(r) && popover_selected(r) == expected;
                   },
                   &seen)
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure()
                         << key << " did not select " << expected.dump() << ": " << seen.dump(2);
    };
    // Down from nothing takes the first entry, Home goes back to it, End to the last; past the
    // last Down wraps round to the first and Up from the first to the last.
    press("Down");
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return popover_open(r) && popover_selected(r).is_string(); }, &last))
        << last.dump(2);
    const Json first = popover_selected(last);
    ASSERT_TRUE(select("End", Json("more-customize-tabs")));
    ASSERT_TRUE(select("Down", first));
    ASSERT_TRUE(select("Up", Json("more-customize-tabs")));
    ASSERT_TRUE(select("Up", Json("more-add-process")));
    ASSERT_TRUE(select("End", Json("more-customize-tabs")));
    ASSERT_TRUE(select("Home", first));
    ASSERT_TRUE(select("End", Json("more-customize-tabs")));
    ASSERT_TRUE(select("Up", Json("more-add-process")));
    screenshot("more-categories-keys");
    // The list behind the popover did not move while it had the keys.
    ASSERT_TRUE(wait_for_report(popover_open, &last)) << last.dump(2);
    EXPECT_EQ(last.value("focusedId", Json()), focused) << last.dump(2);
    EXPECT_EQ(last.value("query", "?"), "") << last.dump(2);
    // Enter chooses the selected entry: the popover closes and the process-filter editor opens.
    press("Return");
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return !popover_open(r) && r.at("processFilters").value("editorOpen", false);
        },
        &last))
        << last.dump(2);
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return shown(r) && !r.at("processFilters").value("editorOpen", true); },
        &last))
        << last.dump(2);
    expect_no_stray_keys();
}

}  // namespace
}  // namespace qm
