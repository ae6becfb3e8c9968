// Where the context menus of the real program land on a private X server with a panel along the
// top of the screen (its strut makes the work area start below it): the history row menu twice,
// the list menu near the screen's bottom-right corner, then the favorites page's Add menu and its
// row menu, one after the other in one run, at 96 and 144 dpi. Each menu's window (as the X
// server has it, xwininfo) has its card's corner at the pointer that opened it, flipped to the
// pointer's left or above it where the work area has no room, and lies wholly inside the work
// area. Screenshots of each menu stay
// under the test root's artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/screen_geometry.h"

namespace qm {
namespace {

using test::command_succeeds;
using test::output_of;
using test::poll_until;

// A top panel as the desktop has one (xfce4-panel's default height).
constexpr int kPanelHeight = 27;

using test::ScreenRect;
using test::work_area;

// The visible context-menu popup and its rectangle as the X server has it; none while no menu
// window is mapped.
struct MenuWindow {
    std::uint64_t id = 0;
    ScreenRect rect;
};
std::optional<MenuWindow> shown_menu() {
    const std::uint64_t id =
        std::strtoull(output_of("xdotool search --onlyvisible --name 'Quillmarsh · Menu' "
                                "2>/dev/null | tail -1")
                          .c_str(),
                      nullptr, 10);
    if (id == 0)
        return std::nullopt;
    const std::string info = output_of("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
    const auto value = [&](std::string_view label) -> std::optional<long> {
        const auto at = info.find(label);
        if (at == std::string::npos)
            return std::nullopt;
        return std::strtol(info.c_str() + at + label.size(), nullptr, 10);
    };
    const auto x = value("Absolute upper-left X:");
    const auto y = value("Absolute upper-left Y:");
    const auto width = value("Width:");
    const auto height = value("Height:");
    if (info.find("IsViewable") == std::string::npos || !x || !y || !width || !height)
        return std::nullopt;
    return MenuWindow{id, ScreenRect{*x, *y, *width, *height}};
}

class LiveMenuPlacement : public test::LiveWindow {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(start_top_panel(kPanelHeight, panel_));
        area_ = *work_area();
    }

    void TearDown() override {
        LiveWindow::TearDown();
        panel_.reset();
    }

    // Where a menu opened at `pointer` belongs: on each axis its card starts at the pointer when
    // the work area has room after it, else ends at the pointer (flipped left or up), and is
    // pushed inside the area only when neither side has room; with the size it has. No
    // compositing manager runs on this desktop: the menu's window is its card, without the
    // transparent margin a compositing manager would show around it.
    ScreenRect expected_place(std::pair<long, long> pointer, const ScreenRect& shown) const {
        const auto beside = [](long at, long size, long start, long end) {
            const long last = std::max(start, end - size);
            if (at <= last)
                return std::max(at, start);
            if (at - size >= start)
                return std::min(at - size, last);
            return last;
        };
        return ScreenRect{beside(pointer.first, shown.width, area_.x, area_.right()),
                          beside(pointer.second, shown.height, area_.y, area_.bottom()),
                          shown.width, shown.height};
    }

    // After `open` (a click at `pointer`) a menu window shows at its place, inside the work
    // area; then Escape closes it. `name` names the screenshot.
    void expect_menu_at(std::pair<long, long> pointer, double scale, std::string_view name,
                        const std::function<bool(const Json&)>& closed) {
        std::optional<MenuWindow> menu;
        ScreenRect wanted;
        // At a fractional scale the toolkit places windows in logical pixels: a place can be a
        // device pixel off.
        const long slack = scale == std::floor(scale) ? 0 : 1;
        // The window manager maps the window a moment after the program showed it, and a window
        // mapped elsewhere first and moved then would also end at its place: the place is read
        // until it settles on the wanted one or the hang guard passes.
        const bool placed = poll_until([&] {
            menu = shown_menu();
            if (!menu)
                return false;
            wanted = expected_place(pointer, menu->rect);
            return std::abs(menu->rect.x - wanted.x) <= slack &&
                   std::abs(menu->rect.y - wanted.y) <= slack;
        });
        screenshot(name);
        ASSERT_TRUE(menu.has_value()) << name << ": no menu window is shown";
        EXPECT_TRUE(placed) << name << ": the menu shows at " << menu->rect << ", not at " << wanted
                            << " for the pointer at " << pointer.first << "," << pointer.second;
        EXPECT_GE(menu->rect.x, area_.x) << name;
        EXPECT_GE(menu->rect.y, area_.y) << name;
        EXPECT_LE(menu->rect.right(), area_.right()) << name;
        EXPECT_LE(menu->rect.bottom(), area_.bottom()) << name;
        press("Escape");
        Json last;
        EXPECT_TRUE(wait_for_report(closed, &last)) << name << ": " << last.dump(2);
        EXPECT_TRUE(poll_until([] { return !shown_menu(); })) << name << ": the menu stayed";
    }

    // The whole run at one scaling: the history's menus, then the favorites page's.
    void run_at(int dpi) {
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        const double scale = dpi / 96.0;
        Json last;
        ASSERT_TRUE(start_in_background(last));
        host_->ok("clip.items.addText", {{"text", "older row"}});
        host_->ok("clip.items.addText", {{"text", "newer row"}});
        host_->ok("favor.folder.create", {{"title", "Work"}});
        press(test::kHistoryHotkey);
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == 2 &&
                       r.at("controls").contains("history-list");
            },
            &last))
            << last.dump(2);
        const std::vector<Json> rows = items();
        ASSERT_EQ(rows.size(), 2u);
        const auto history_closed = [](const Json& r) {
            return !r.at("contextMenu").value("shown", true) && r.at("menuLease").is_null();
        };
        const Json controls = last.at("controls");
        const auto bounds = [&](const std::string& name) {
            const Json& b = controls.at(name);
            return ScreenRect{std::lround(b.value("x", 0.0)), std::lround(b.value("y", 0.0)),
                              std::lround(b.value("width", 0.0)),
                              std::lround(b.value("height", 0.0))};
        };

        // The row menu of the newest row near its left end, then of the other row near its
        // right end: the second menu reuses the first one's window.
        const ScreenRect newer = bounds("history-row-" + rows[0].value("id", ""));
        const std::pair<long, long> first{newer.x + 30, newer.y + newer.height / 2};
        ASSERT_TRUE(click_at(first, 3));
        ASSERT_NO_FATAL_FAILURE(expect_menu_at(first, scale, "row-menu-1", history_closed));
        const ScreenRect older = bounds("history-row-" + rows[1].value("id", ""));
        const std::pair<long, long> second{older.right() - 40, older.y + older.height / 2};
        ASSERT_TRUE(click_at(second, 3));
        ASSERT_NO_FATAL_FAILURE(expect_menu_at(second, scale, "row-menu-2", history_closed));

        // The list's own menu, in the empty part of the list near its bottom-right corner.
        const ScreenRect list = bounds("history-list");
        const std::pair<long, long> corner{list.right() - 12, list.bottom() - 12};
        ASSERT_TRUE(click_at(corner, 3));
        ASSERT_NO_FATAL_FAILURE(expect_menu_at(corner, scale, "list-menu", history_closed));

        // The favorites page: its Add menu, then the menu of its folder's row.
        press("Tab");
        const auto page_ready = [](const Json& r) {
            return r.contains("favorites") && r.at("favorites").is_object() &&
                   r.at("favorites").value("active", false) &&
                   !r.at("favorites").value("loading", true) &&
                   !r.at("favorites").at("rows").empty() &&
                   r.at("favorites")
                       .at("controls")
                       .contains(r.at("favorites").at("rows").at(0).value("element", ""));
        };
        ASSERT_TRUE(wait_for_report(page_ready, &last)) << last.dump(2);
        const auto favorites_closed = [](const Json& r) {
            return r.contains("favorites") && r.at("favorites").is_object() &&
                   !r.at("favorites").at("menu").value("shown", true);
        };
        const Json& page = last.at("favorites");
        const auto add = middle(page.at("controls"), "favorite-add");
        ASSERT_TRUE(add.has_value()) << page.dump(2);
        ASSERT_TRUE(click_at(*add, 1));
        ASSERT_NO_FATAL_FAILURE(
            expect_menu_at(*add, scale, "favorites-add-menu", favorites_closed));
        const std::string row = page.at("rows").at(0).value("element", "");
        const auto at_row = middle(page.at("controls"), row);
        ASSERT_TRUE(at_row.has_value()) << row << ": " << page.dump(2);
        ASSERT_TRUE(click_at(*at_row, 3));
        ASSERT_NO_FATAL_FAILURE(
            expect_menu_at(*at_row, scale, "favorites-row-menu", favorites_closed));
    }

    std::unique_ptr<test::Child> panel_;
    ScreenRect area_;
};

TEST_F(LiveMenuPlacement, EveryMenuOpensAtThePointerInsideTheWorkAreaAt96Dpi) {
    run_at(96);
}

TEST_F(LiveMenuPlacement, EveryMenuOpensAtThePointerInsideTheWorkAreaAt144Dpi) {
    run_at(144);
}

}  // namespace
}  // namespace qm
