// The favorite panel of the real program on a private X server, as a user meets it: shown on a
// folder without taking the keyboard from the xterm the user types in, one click on a tile
// pastes the favorite into that xterm (which keeps the focus), two tiles are reordered by
// dragging one over the other and the footer's undo puts them back, and Escape hides the panel.
// Screenshots of each state stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LivePanel : public test::LiveWindow {
protected:
    static bool has_panel(const Json& report) {
        return report.contains("panel") && report.at("panel").is_object();
    }
    static const Json& panel(const Json& report) { return report.at("panel"); }
    static bool panel_ready(const Json& report) {
        return has_panel(report) && panel(report).value("presenting", false) &&
               panel(report).value("ready", false) && !panel(report).value("loading", true) &&
               !panel(report).value("commandInFlight", true);
    }
    static std::vector<std::string> titles(const Json& report) {
        std::vector<std::string> out;
        if (has_panel(report))
            for (const Json& item : panel(report).at("items"))
                out.push_back(item.value("title", ""));
        return out;
    }
    static std::string item_id(const Json& report, std::string_view title) {
        for (const Json& item : panel(report).at("items"))
            if (item.value("title", "") == title)
                return item.value("id", "");
        return {};
    }
    bool wait_for_titles(const std::vector<std::string>& expected, Json* last) {
        return wait_for_report(
            [&](const Json& r) { return panel_ready(r) && titles(r) == expected; }, last);
    }
    // The middle of the tile titled `title` on the screen.
    std::optional<std::pair<long, long>> tile(const Json& report, std::string_view title) {
        return middle(panel(report).at("controls"), "panel-item-" + item_id(report, title));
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
    ASSERT_TRUE(click_at(*beta, 1));
    EXPECT_TRUE(test::poll_until([&] { return active_window() == front; }));
    press("Return");  // the pasted text is a line for the xterm's cat only with its end
    EXPECT_TRUE(test::poll_until([&] {
        return test::file_content(folder_ / "typed.txt").find("beta fav") != std::string::npos;
    })) << test::file_content(folder_ / "typed.txt");
    screenshot("panel-pasted");

    // Escape, routed to the panel by the host while it shows the fake focus, hides it.
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return has_panel(r) && !panel(r).value("presenting", true); }, &last))
        << last.dump(2);
    EXPECT_EQ(host_->ok("panel.show", {{"favorId", work}}).value("shown", false), true);
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
}

TEST_F(LivePanel, TwoTilesAreReorderedByADragAndTheFooterUndoPutsThemBack) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    ASSERT_TRUE(show_panel_on(work, last)) << last.dump(2);

    // beta's tile pressed, carried in steps to the upper edge of alpha's tile, released.
    const auto beta = tile(last, "beta fav");
    ASSERT_TRUE(beta.has_value()) << last.dump(2);
    const Json& alpha = panel(last).at("controls").at("panel-item-" + item_id(last, "alpha fav"));
    const std::pair<long, long> above{
        std::lround(alpha.value("x", 0.0) + alpha.value("width", 0.0) / 2),
        std::lround(alpha.value("y", 0.0) + 3)};
    ASSERT_TRUE(press_and_move(*beta, above));
    ASSERT_TRUE(release());
    ASSERT_TRUE(wait_for_titles({"beta fav", "alpha fav"}, &last)) << last.dump(2);
    EXPECT_TRUE(panel(last).value("undo", false)) << last.dump(2);
    screenshot("panel-reordered");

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

}  // namespace
}  // namespace qm
