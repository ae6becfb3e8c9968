// Dragging favorites in the real program on a private X server with real pointer events: a
// press on a row, a few moves (the drag starts after 3 px) and a release reorder the favorites
// of a folder and move one into another folder through the folder sidebar; Ctrl+Z undoes the
// last drag. What the program stored is read back over the loopback API; the page's state
// report says where the drag points before the button goes up. Screenshots of each step stay
// under the test root's artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LiveFavoritesDrag : public test::LiveWindow {
protected:
    static std::vector<std::string> titles(const Json& report) {
        std::vector<std::string> out;
        if (!report.contains("favorites") || !report.at("favorites").is_object())
            return out;
        for (const Json& row : favorites_page(report).at("rows"))
            out.push_back(row.value("title", ""));
        return out;
    }
    bool wait_for_titles(const std::vector<std::string>& expected, Json* last) {
        return wait_for_report(
            [&](const Json& r) { return favorites_page_ready(r) && titles(r) == expected; }, last);
    }

    // The children of `folder` in their stored order, over the API.
    std::vector<std::string> children(const std::string& folder) {
        const Json tree = host_->ok("favor.tree.get");
        const Json& by_id = tree.at("childrenById");
        return by_id.contains(folder) ? by_id.at(folder).get<std::vector<std::string>>()
                                      : std::vector<std::string>{};
    }
    bool wait_for_children(const std::string& folder, const std::vector<std::string>& expected) {
        return test::poll_until([&] { return children(folder) == expected; });
    }
    // The id of the favorite titled `title` in `folder`.
    std::string child_titled(const std::string& folder, std::string_view title) {
        const Json tree = host_->ok("favor.tree.get");
        for (const std::string& id : children(folder))
            if (tree.at("items").at(id).value("title", "") == title)
                return id;
        return {};
    }
};

TEST_F(LiveFavoritesDrag, RowsAreReorderedAndMovedIntoAFolderByDraggingAndCtrlZUndoesTheLast) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work =
        host_->ok("favor.folder.create", {{"title", "Work"}}).at("id").get<std::string>();
    host_->ok("favor.textItems.add",
              {{"parentId", work}, {"text", "a\nb\nc"}, {"lineByLine", true}});
    const std::string archive =
        host_->ok("favor.folder.create", {{"title", "Archive"}}).at("id").get<std::string>();
    const std::string a = child_titled(work, "a");
    const std::string b = child_titled(work, "b");
    const std::string c = child_titled(work, "c");
    ASSERT_FALSE(a.empty() || b.empty() || c.empty()) << host_->ok("favor.tree.get").dump();
    ASSERT_EQ(children(work), (std::vector<std::string>{a, b, c}));

    // The hotkey shows the history window; Tab turns it to the favorites page; a click opens
    // the folder.
    press(test::kHistoryHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    ASSERT_TRUE(turn_to_favorites({"Work"}, last));
    ASSERT_TRUE(click_at(point_in(*favorites_entry_bounds(last, "rows", "Work"), 0.5), 1));
    ASSERT_TRUE(wait_for_titles({"a", "b", "c"}, &last)) << last.dump(2);
    screenshot("folder");

    // "c" dragged onto the upper half of "a" goes before it.
    {
        const auto from = point_in(*favorites_entry_bounds(last, "rows", "c"), 0.5);
        const auto to = point_in(*favorites_entry_bounds(last, "rows", "a"), 0.25);
        ASSERT_TRUE(press_and_move(from, to));
        const Json before = {{"folder", work}, {"anchor", a}, {"placement", "before"}};
        const bool indicated = wait_for_report(
            [&](const Json& r) { return favorites_page(r).at("drop") == before; }, &last);
        screenshot("reorder-drag");
        ASSERT_TRUE(release());
        ASSERT_TRUE(indicated) << last.dump(2) << "\n" << program_state();
    }
    EXPECT_TRUE(wait_for_children(work, {c, a, b})) << host_->ok("favor.tree.get").dump(2);
    ASSERT_TRUE(wait_for_titles({"c", "a", "b"}, &last)) << last.dump(2);
    EXPECT_EQ(favorites_page(last).at("drop"), nullptr) << last.dump(2);
    screenshot("reordered");

    // "b" dragged onto the sidebar's "Archive" goes into that folder.
    {
        const auto target = favorites_entry_bounds(last, "sidebar", "Archive");
        ASSERT_TRUE(target.has_value()) << last.dump(2);
        const auto from = point_in(*favorites_entry_bounds(last, "rows", "b"), 0.5);
        ASSERT_TRUE(press_and_move(from, point_in(*target, 0.5)));
        const Json into = {{"folder", archive}, {"anchor", nullptr}, {"placement", "into"}};
        const bool indicated = wait_for_report(
            [&](const Json& r) { return favorites_page(r).at("drop") == into; }, &last);
        screenshot("move-drag");
        ASSERT_TRUE(release());
        ASSERT_TRUE(indicated) << last.dump(2) << "\n" << program_state();
    }
    EXPECT_TRUE(wait_for_children(archive, {b})) << host_->ok("favor.tree.get").dump(2);
    EXPECT_EQ(children(work), (std::vector<std::string>{c, a}));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && favorites_page(r).at("drop") == nullptr;
        },
        &last))
        << last.dump(2);
    screenshot("moved");

    // Ctrl+Z undoes the move: "b" is back in Work where it was, Archive is empty again.
    press("ctrl+z");
    EXPECT_TRUE(wait_for_children(work, {c, a, b})) << host_->ok("favor.tree.get").dump(2);
    EXPECT_EQ(children(archive), std::vector<std::string>{});
    ASSERT_TRUE(wait_for_report([](const Json& r) { return favorites_page_ready(r); }, &last))
        << last.dump(2);
    screenshot("undone");
}

TEST_F(LiveFavoritesDrag, AHistoryRowCarriedToTheFavoritesWithTabIsDroppedIntoAFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string inbox =
        host_->ok("favor.folder.create", {{"title", "Inbox"}}).at("id").get<std::string>();
    host_->ok("clip.items.addText", {{"text", "carried clip"}});
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == 1 &&
                   r.contains("rowBounds") && !r.at("rowBounds").empty();
        },
        &last))
        << last.dump(2);

    // The history row is picked up; Tab turns the window to the favorites with the button
    // still down; the drag goes on over the folder.
    const Json& row = last.at("rowBounds").at(0);
    const double scale = last.value("scaleFactor", 1.0);
    const long origin_x = geometry_value(window_of(last), "X");
    const long origin_y = geometry_value(window_of(last), "Y");
    const std::pair<long, long> from{
        origin_x + std::lround((row.value("x", 0.0) + row.value("width", 0.0) / 2) * scale),
        origin_y + std::lround((row.value("y", 0.0) + row.value("height", 0.0) / 2) * scale)};
    ASSERT_TRUE(move_to(from));
    ASSERT_TRUE(test::command_succeeds("xdotool mousedown 1"));
    ASSERT_TRUE(move_to({from.first + 2, from.second + 3}));
    ASSERT_TRUE(move_to({from.first + 4, from.second + 8}));
    ASSERT_TRUE(turn_to_favorites({"Inbox"}, last));
    const auto to = point_in(*favorites_entry_bounds(last, "rows", "Inbox"), 0.5);
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(move_to({from.first + 4 + (to.first - from.first - 4) * step / 6,
                             from.second + 8 + (to.second - from.second - 8) * step / 6}));
    const Json into = {{"folder", inbox}, {"anchor", nullptr}, {"placement", "into"}};
    const bool indicated =
        wait_for_report([&](const Json& r) { return favorites_page(r).at("drop") == into; }, &last);
    screenshot("history-drag");
    ASSERT_TRUE(release());
    ASSERT_TRUE(indicated) << last.dump(2) << "\n" << program_state();

    // The folder now holds the clip, as the API reads it.
    EXPECT_TRUE(test::poll_until([&] { return !child_titled(inbox, "carried clip").empty(); }))
        << host_->ok("favor.tree.get").dump(2);
    screenshot("history-dropped");
}

}  // namespace
}  // namespace qm
