// The copy toast as a user meets it in the real program on a private X server: a double click
// on a card opens the editor where the user sees it while the history window is hidden; a
// card's context menu stays above the card it was opened on and a click elsewhere closes it;
// and click after click on a card's Paste or Simulate typing leaves the terminal the user
// copied from in front, receiving each item.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_toast_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveToastUse : public LiveToastWindow {
protected:
    // The card menu's part of a report while it has one.
    static const Json* menu_of(const Json& r) {
        const auto found = r.find("copyToastMenu");
        return found != r.end() && found->is_object() ? &*found : nullptr;
    }
    static bool menu_shown(const Json& r) {
        const Json* m = menu_of(r);
        return m != nullptr && m->value("shown", false);
    }

    // The editor's window while the report names one.
    static std::uint64_t editor_window(const Json& r) {
        const auto found = r.find("editor");
        if (found == r.end() || !found->is_object())
            return 0;
        return found->value("hwnd", std::uint64_t{0});
    }

    // The children of the root window, lowest first (the X server's stacking order).
    static std::vector<std::uint64_t> stacking_order() {
        // xwininfo lists the children from the top down.
        std::istringstream lines(output_of("xwininfo -root -children 2>/dev/null"));
        std::vector<std::uint64_t> order;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("0x");
            if (at == std::string::npos || line.find("children") != std::string::npos ||
                line.find("Root window") != std::string::npos ||
                line.find("Parent window") != std::string::npos)
                continue;
            order.push_back(std::strtoull(line.c_str() + at, nullptr, 16));
        }
        std::reverse(order.begin(), order.end());
        return order;
    }
    // Whether `upper` stacks above `lower` among the root's children.
    static bool stacks_above(std::uint64_t upper, std::uint64_t lower) {
        const std::vector<std::uint64_t> order = stacking_order();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }
    // The menu's X window: the visible popup of the program other than the toast.
    static std::uint64_t menu_window(std::uint64_t toast) {
        std::uint64_t found = 0;
        (void)poll_until([&] {
            std::istringstream ids(
                output_of("xdotool search --onlyvisible --name 'Quillmarsh · ' 2>/dev/null"));
            for (std::string id; std::getline(ids, id);) {
                const std::uint64_t window = std::strtoull(id.c_str(), nullptr, 10);
                if (window != 0 && window != toast)
                    found = window;
            }
            return found != 0;
        });
        return found;
    }
};

TEST_F(LiveToastUse, ADoubleClickOnACardOpensTheEditorInSightWithTheHistoryWindowHidden) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    // Longer than the card's two lines of text.
    std::string text = "edited from the card";
    for (int word = 0; word < 30; ++word)
        text += " word" + std::to_string(word);
    copy_text(text);
    ASSERT_TRUE(wait_for_first_item(text));
    Json report;
    ASSERT_TRUE(wait_for_toast_cards(1, report));
    const std::uint64_t toast = toast_window(report);
    EXPECT_FALSE(shown(report)) << "the history window should stay hidden";

    std::pair<long, long> at;
    ASSERT_TRUE(point_at_toast_control(toast, "toast-item-line.", at));
    screenshot("card-with-a-long-text");
    ASSERT_TRUE(command_succeeds("xdotool click --repeat 2 --delay 60 1"));

    ASSERT_TRUE(wait_for_report([](const Json& r) { return mapped(editor_window(r)); }, &last))
        << "no editor shows: " << last.value("editor", Json()).dump();
    const std::uint64_t editor = editor_window(last);
    screenshot("editor-from-card");
    int screen_width = 0;
    int screen_height = 0;
    ASSERT_EQ(std::sscanf(output_of("xdotool getdisplaygeometry").c_str(), "%d %d", &screen_width,
                          &screen_height),
              2);
    // On the screen, whole.
    const int x = geometry_value(editor, "X");
    const int y = geometry_value(editor, "Y");
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + geometry_value(editor, "WIDTH"), screen_width);
    EXPECT_LE(y + geometry_value(editor, "HEIGHT"), screen_height);
    EXPECT_FALSE(shown(last)) << "opening the editor showed the history window";
    EXPECT_TRUE(poll_until([&] { return active_window() == editor; }))
        << "the editor did not get the keyboard";
}

TEST_F(LiveToastUse, ACardsMenuStaysAboveTheCardAndAClickElsewhereClosesIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    // The toast at its default place, the bottom right corner: the menu opens over the card.
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    const std::uint64_t terminal = active_window();
    copy_text("a card with a menu");
    ASSERT_TRUE(wait_for_first_item("a card with a menu"));
    Json report;
    ASSERT_TRUE(wait_for_toast_cards(1, report));
    const std::uint64_t toast = toast_window(report);

    std::pair<long, long> at;
    ASSERT_TRUE(point_at_toast_control(toast, "toast-item-line.", at));
    ASSERT_TRUE(click_at(at, 3));
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return menu_shown(r) && menu_of(r)->at("controls").contains("edit"); },
        &last))
        << "the card's menu never showed: " << last.value("copyToastMenu", Json()).dump();
    const std::uint64_t menu = menu_window(toast);
    ASSERT_NE(menu, 0U);
    EXPECT_TRUE(stacks_above(menu, toast)) << "the menu opened under the card";
    // The card redraws and the toast is placed again while the menu is open (a second copy
    // stacks a second card): the menu stays on top.
    copy_text("a second card");
    ASSERT_TRUE(wait_for_first_item("a second card"));
    ASSERT_TRUE(wait_for_toast_cards(2, report));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return menu_shown(r); }, &last));
    Json twice;
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return r != last; }, &twice));
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return r != twice; }));
    screenshot("menu-over-the-card");
    EXPECT_TRUE(stacks_above(menu, toast)) << "the card came up over its menu";
    EXPECT_EQ(active_window(), terminal) << "the menu took the focus";

    // A click on the terminal, away from the toast and its menu, closes the menu and lets the
    // card run out again.
    const std::uint64_t front = front_->window();
    ASSERT_TRUE(click_at({geometry_value(front, "X") + geometry_value(front, "WIDTH") / 2,
                          geometry_value(front, "Y") + geometry_value(front, "HEIGHT") / 2},
                         1));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return !menu_shown(r) && r.contains("toast") && r.at("toast").is_object() &&
                   r.at("toast").at("menuLease").is_null();
        },
        &last))
        << "the menu stayed open: " << last.value("toast", Json()).dump();
    EXPECT_EQ(active_window(), terminal);
}

TEST_F(LiveToastUse, ClickAfterClickOnPasteAndSimulateTypingKeepsTheTerminalInFront) {
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    set_dpi(144);
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    press(kHistoryHotkey);
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return shown(r) && mapped(window_of(r)); }));
    press(kHistoryHotkey);
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return !shown(r); }));
    ASSERT_TRUE(poll_until([&] { return active_window() == front_->window(); }));
    const std::uint64_t terminal = active_window();
    ASSERT_NE(terminal, 0U);
    std::string expected;
    // Where each button was found on the first card: a user who has seen one card clicks the
    // next as soon as it shows, before the toast has seen the pointer come.
    std::vector<std::pair<long, long>> seen(2);
    std::uint64_t toast = 0;
    for (int click = 0; click < 50; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        const std::string text = "toast click " + std::to_string(click);
        copy_text(text + "\n");
        // Paste and Simulate typing in turn: both act on the terminal in front.
        const int kind = click % 2;
        const std::string_view button = kind == 0 ? "paste." : "simulate.";
        if (click < 2) {
            ASSERT_TRUE(poll_until([&] {
                const auto rows = items();
                return !rows.empty() && rows.front().value("displayText", "").starts_with(text);
            }));
            Json report;
            ASSERT_TRUE(wait_for_toast_cards(1, report));
            toast = toast_window(report);
            ASSERT_TRUE(point_at_toast_control(toast, button, seen[kind]));
            ASSERT_TRUE(click_at(seen[kind], 1));
        } else {
            ASSERT_TRUE(poll_until([&] { return mapped(toast); }));
            ASSERT_TRUE(click_at(seen[kind], 1));
        }
        expected += text + "\n";
        EXPECT_TRUE(poll_until([&] { return front_->typed() == expected; }))
            << "the terminal got: " << front_->typed() << "\nafter " << button
            << " with the focus on " << active_window();
        EXPECT_EQ(active_window(), terminal);
        if (active_window() != terminal || front_->typed() != expected) {
            screenshot("lost-" + std::to_string(click));
            break;
        }
        // The action consumed the card and the toast went: the next copy shows it again.
        ASSERT_TRUE(poll_until([&] { return !mapped(toast); }));
    }
}


// A card's menu as a hand uses it again and again, at 96 and 144 dpi, in English and Chinese: one
// menu chosen from, a second copy, and a right click on the new card as soon as the pointer gets
// there. The menu opens at that click (its corner within the popup's margin of the point), above
// the cards, and the entry a click lands on is the entry run: "Paste and Enter" sends the line.
struct ToastMenuCase {
    const char* name;
    int dpi;
    const char* language;         // as the Global page stores it
    const char* report_language;  // as the window report names it
};

class LiveToastMenuAgain : public LiveToastUse, public ::testing::WithParamInterface<ToastMenuCase> {
protected:
    // The menu window's rectangle on the screen.
    struct Rect {
        long x = 0, y = 0, width = 0, height = 0;
    };
    static Rect rect_of(std::uint64_t window) {
        return {geometry_value(window, "X"), geometry_value(window, "Y"),
                geometry_value(window, "WIDTH"), geometry_value(window, "HEIGHT")};
    }
    // How far `at` lies outside `r` (0 inside).
    static long distance(const Rect& r, std::pair<long, long> at) {
        const long dx = std::max({r.x - at.first, at.first - (r.x + r.width - 1), 0L});
        const long dy = std::max({r.y - at.second, at.second - (r.y + r.height - 1), 0L});
        return std::max(dx, dy);
    }
};

TEST_P(LiveToastMenuAgain, TheNextMenuOpensAtItsClickAndRunsTheEntryClicked) {
    const ToastMenuCase& c = GetParam();
    Json last;
    ASSERT_NO_FATAL_FAILURE(start_at(c.dpi, c.language, c.report_language, last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    const std::uint64_t terminal = active_window();
    ASSERT_EQ(terminal, front_->window());

    copy_text("the first card");
    ASSERT_TRUE(wait_for_first_item("the first card"));
    Json report;
    ASSERT_TRUE(wait_for_toast_cards(1, report));
    const std::uint64_t toast = toast_window(report);
    std::pair<long, long> at;
    ASSERT_TRUE(point_at_toast_control(toast, "toast-item-line.", at));
    ASSERT_TRUE(click_at(at, 3));
    // "Favorite" keeps the card on screen (and leaves the clipboard as it is).
    ASSERT_TRUE(choose_part_entry(menu_of, "favorite"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return !menu_shown(r) && r.contains("toast") && r.at("toast").is_object() &&
                   r.at("toast").at("menuLease").is_null() &&
                   r.at("toast").value("busyCards", 1) == 0;
        },
        &last))
        << last.value("toast", Json()).dump();

    copy_text("the second card");
    ASSERT_TRUE(wait_for_first_item("the second card"));
    ASSERT_TRUE(wait_for_toast_cards(2, report));
    // The newest card's item line, once the report has it where the toast's window now is; the
    // right click follows the move at once, as a hand's does.
    const auto placed = [&](const Json& r) {
        const Json* frame = toast_control(r, "copy-toast");
        return r.contains("toast") && r.at("toast").value("cards", 0) == 2 && frame != nullptr &&
               std::lround(frame->value("x", -1.0)) == geometry_value(toast, "X") &&
               std::lround(frame->value("y", -1.0)) == geometry_value(toast, "Y");
    };
    ASSERT_TRUE(wait_for_report(placed, &last)) << last.dump();
    // The newest card is the top one: its line is the item line highest on the screen.
    std::optional<std::pair<long, long>> line;
    for (const auto& [id, b] : last.at("copyToastControls").items()) {
        if (!id.starts_with("toast-item-line."))
            continue;
        const std::pair<long, long> mid{std::lround(b.value("x", 0.0) + b.value("width", 0.0) / 2),
                                        std::lround(b.value("y", 0.0) + b.value("height", 0.0) / 2)};
        if (!line || mid.second < line->second)
            line = mid;
    }
    ASSERT_TRUE(line);
    ASSERT_NE(line->second, at.second) << "the new card's line lies where the first one was";
    ASSERT_TRUE(click_at(*line, 3));
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return menu_shown(r) && menu_of(r)->at("controls").contains("paste-enter");
        },
        &last))
        << "the card's menu never showed: " << last.value("copyToastMenu", Json()).dump();
    const std::uint64_t menu = menu_window(toast);
    ASSERT_NE(menu, 0U);
    screenshot(std::string(c.name) + "-second-menu");
    const Rect shown_at = rect_of(menu);
    // The popup's card has its corner on the anchor, inside a margin of a few pixels.
    EXPECT_LE(distance(shown_at, *line), 24 * c.dpi / 96)
        << "the menu opened at " << shown_at.x << "," << shown_at.y << " " << shown_at.width
        << "x" << shown_at.height << " for a click at " << line->first << "," << line->second;
    EXPECT_TRUE(stacks_above(menu, toast)) << "the menu opened under the cards";
    // The entries the report names lie in the menu's window.
    const auto entry = middle(menu_of(last)->at("controls"), "paste-enter");
    ASSERT_TRUE(entry);
    EXPECT_EQ(distance(shown_at, *entry), 0) << "the report's entry lies outside the menu";

    ASSERT_TRUE(choose_part_entry(menu_of, "paste-enter"));
    EXPECT_TRUE(poll_until([&] { return front_->typed() == "the second card\n"; }))
        << "the terminal got: " << front_->typed();
    EXPECT_EQ(active_window(), terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Look, LiveToastMenuAgain,
    ::testing::Values(ToastMenuCase{"en96", 96, "en", "en"},
                      ToastMenuCase{"zh96", 96, "zh", "zh-CN"},
                      ToastMenuCase{"en144", 144, "en", "en"},
                      ToastMenuCase{"zh144", 144, "zh", "zh-CN"}),
    [](const ::testing::TestParamInfo<ToastMenuCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qm::test
