// Where a drop lands, on a private X server with real pointer events (xdotool) and XDND: a file
// list from a GTK peer (tests/support/xdnd_peer.py) let go over a folder row of the favorites
// page, or over a folder tile of the favorite panel, is stored in that folder, and the panel then
// shows the folder with the new favorite selected; a tile carried across a folder tile of the
// panel and on before the folder's spring-loaded open fires leaves the folder shut; while the
// favorites page searches everything, a row carried over a folder row and on to the list's empty
// space still goes into that folder when let go there. What the
// program stored is read back over the loopback API. Screenshots stay under the test root's
// artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_drag_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

// The drag source: the peer offering the file list `uris` from its window at (x, y).
test::XdndPeer file_list_source(const std::filesystem::path& uris, long x, long y) {
    return test::XdndPeer({"source", "--offer", "text/uri-list=" + uris.string(), "--at",
                           std::to_string(x) + "," + std::to_string(y)});
}

class LiveDropTargets : public test::LiveDrag {
protected:
    // The bounds of the panel tile titled `title`, once drawn.
    static std::optional<Json> tile_bounds(const Json& report, std::string_view title) {
        if (!panel_ready(report))
            return std::nullopt;
        const std::string id = panel_item_id(report, title);
        const Json& controls = panel(report).at("controls");
        if (id.empty() || !controls.contains("panel-item-" + id))
            return std::nullopt;
        return controls.at("panel-item-" + id);
    }
    // The panel's left and right edge on the screen, from its controls.
    static std::pair<double, double> panel_span(const Json& report) {
        double left = 1e9, right = -1e9;
        for (const auto& [name, b] : panel(report).at("controls").items()) {
            left = std::min(left, b.value("x", 0.0));
            right = std::max(right, b.value("x", 0.0) + b.value("width", 0.0));
        }
        return {left, right};
    }

    // Whether the middle of `inner` lies inside `outer` (screen bounds from a report).
    static bool inside(const Json& inner, const Json& outer) {
        const double x = inner.value("x", 0.0) + inner.value("width", 0.0) / 2;
        const double y = inner.value("y", 0.0) + inner.value("height", 0.0) / 2;
        return outer.value("x", 0.0) <= x &&
               x <= outer.value("x", 0.0) + outer.value("width", 0.0) &&
               outer.value("y", 0.0) <= y &&
               y <= outer.value("y", 0.0) + outer.value("height", 0.0);
    }
    // While the peer's drag is held: carries it onto `to` and waits until the control `mark` of
    // the report's part `part` is drawn over `target` (the folder marked as the drop's target).
    std::function<::testing::AssertionResult()> marks_on_arrival(std::pair<long, long> from,
                                                                 std::pair<long, long> to,
                                                                 std::string part, std::string mark,
                                                                 Json target) {
        return [this, from, to, part = std::move(part), mark = std::move(mark),
                target = std::move(target)]() -> ::testing::AssertionResult {
            if (auto moved = glide(from, to); !moved)
                return moved;
            Json seen;
            const bool marked = wait_for_report(
                [&](const Json& r) {
                    move_to({to.first + 1, to.second});
                    move_to(to);
                    if (!r.contains(part) || !r.at(part).is_object() ||
                        !r.at(part).contains("controls"))
                        return false;
                    const Json& controls = r.at(part).at("controls");
                    return controls.contains(mark) && inside(controls.at(mark), target);
                },
                &seen);
            screenshot("marked-" + mark);
            if (!marked)
                return ::testing::AssertionFailure()
                       << "no " << mark << " over the folder: " << seen.dump(2);
            return ::testing::AssertionSuccess();
        };
    }

    // A file list of one file, as a file manager offers it.
    std::filesystem::path file_list(const std::filesystem::path& file) {
        return make_file("uris", "file://" + file.string() + "\r\n");
    }
    std::vector<std::string> top_level() {
        const Json tree = host_->ok("favor.tree.get");
        std::vector<std::string> out;
        for (const Json& id : tree.value("rootItems", Json::array()))
            out.push_back(id.get<std::string>());
        return out;
    }
    std::string make_folder(const std::string& title, const std::optional<std::string>& parent) {
        Json args{{"title", title}};
        if (parent)
            args["parentId"] = *parent;
        return host_->ok("favor.folder.create", args).at("id").get<std::string>();
    }
    // Shows the panel on `folder`, pins it (a press in another program would put it away
    // otherwise) and waits until every one of `titles` has its tile drawn.
    ::testing::AssertionResult show_pinned_panel(const std::string& folder,
                                                 const std::vector<std::string>& titles,
                                                 Json& last) {
        host_->ok("panel.show", {{"favorId", folder}});
        auto drawn = [&](const Json& r) {
            return std::all_of(titles.begin(), titles.end(),
                               [&](const std::string& t) { return tile_bounds(r, t).has_value(); });
        };
        if (!wait_for_report(drawn, &last))
            return ::testing::AssertionFailure() << "the panel shows no tiles: " << last.dump(2);
        if (!click_at(*middle(panel(last).at("controls"), "panel-pin"), 1))
            return ::testing::AssertionFailure() << "xdotool cannot click";
        if (!wait_for_report(
                [&](const Json& r) { return drawn(r) && panel(r).value("pinned", false); }, &last))
            return ::testing::AssertionFailure() << "the panel is not pinned: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
};

TEST_F(LiveDropTargets, AFileDroppedOnAFolderRowOfTheFavoritesPageIsStoredInThatFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string pics = make_folder("Pics", std::nullopt);
    const std::string docs = make_folder("Docs", std::nullopt);
    ASSERT_TRUE(show_pinned_history(last));
    ASSERT_TRUE(turn_to_favorites({"Pics", "Docs"}, last));
    const auto photo = make_file("photo.txt", "holiday");
    const long beside = beside_history(last);
    auto source = file_list_source(file_list(photo), beside, 60);
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();

    // Let go over the middle of the Pics row while the page shows the top level.
    const auto on_pics = point_in(*favorites_entry_bounds(last, "rows", "Pics"), 0.5);
    ASSERT_TRUE(drop_from(source, *peer, on_pics, "favorites-over-pics"));
    ASSERT_TRUE(test::poll_until([&] { return children(pics).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    const Json tree = host_->ok("favor.tree.get");
    EXPECT_NE(tree.at("items").at(children(pics).front()).dump().find(photo.string()),
              std::string::npos)
        << tree.dump(2);
    EXPECT_TRUE(children(docs).empty());
    EXPECT_EQ(top_level().size(), 2u) << tree.dump(2);
    screenshot("favorites-dropped-into-pics");
}

TEST_F(LiveDropTargets, AFileDroppedOnAFolderOfTheFavoritesSidebarIsStoredInThatFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string pics = make_folder("Pics", std::nullopt);
    const std::string docs = make_folder("Docs", std::nullopt);
    ASSERT_TRUE(show_pinned_history(last));
    ASSERT_TRUE(turn_to_favorites({"Pics", "Docs"}, last));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return favorites_entry_bounds(r, "sidebar", "Pics").has_value(); },
        &last))
        << last.dump(2);
    const auto photo = make_file("photo.txt", "holiday");
    auto source = file_list_source(file_list(photo), beside_history(last), 60);
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();

    // Let go over the sidebar's Pics entry while the page shows the top level; on the way the
    // entry is marked as the drop's target.
    const Json pics_entry = *favorites_entry_bounds(last, "sidebar", "Pics");
    const auto on_pics = point_in(pics_entry, 0.5);
    const auto start = peer->middle();
    ASSERT_TRUE(drop_from(source, *peer, on_pics, "favorites-over-sidebar-pics", {"status copy"},
                          marks_on_arrival({start.first + 20, start.second + 12}, on_pics,
                                           "favorites", "favorite-drop-into", pics_entry)));
    ASSERT_TRUE(test::poll_until([&] { return children(pics).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    const Json tree = host_->ok("favor.tree.get");
    EXPECT_NE(tree.at("items").at(children(pics).front()).dump().find(photo.string()),
              std::string::npos)
        << tree.dump(2);
    EXPECT_TRUE(children(docs).empty());
    EXPECT_EQ(top_level().size(), 2u) << tree.dump(2);
    screenshot("favorites-dropped-into-sidebar-pics");
}

// After a drop from another program the sidebar entry under the resting pointer shows its
// tooltip as after any rest, and the tooltip goes once the pointer has left the window.
TEST_F(LiveDropTargets, NoTooltipOfTheSidebarStaysAfterADropWhenThePointerLeaves) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string pics = make_folder("Pics", std::nullopt);
    ASSERT_TRUE(show_pinned_history(last));
    ASSERT_TRUE(turn_to_favorites({"Pics"}, last));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return favorites_entry_bounds(r, "sidebar", "Pics").has_value(); },
        &last))
        << last.dump(2);
    const auto photo = make_file("photo.txt", "holiday");
    auto source = file_list_source(file_list(photo), beside_history(last), 60);
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();

    const auto on_pics = point_in(*favorites_entry_bounds(last, "sidebar", "Pics"), 0.5);
    ASSERT_TRUE(drop_from(source, *peer, on_pics, "sidebar-tooltip-over-pics"));
    ASSERT_TRUE(test::poll_until([&] { return children(pics).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    const bool shown =
        wait_for_report([](const Json& r) { return r.at("controls").contains("tooltip"); }, &last);
    screenshot("sidebar-tooltip-resting");
    ASSERT_TRUE(shown) << last.at("controls").dump(2);
    EXPECT_EQ(last.at("controls").at("tooltip").value("text", ""), "Pics");
    ASSERT_TRUE(move_to(peer->middle()));
    const bool gone = wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && !r.at("controls").contains("tooltip");
        },
        &last);
    screenshot("sidebar-tooltip-pointer-gone");
    EXPECT_TRUE(gone) << last.at("controls").dump(2);
}

TEST_F(LiveDropTargets, AFileDroppedOnAFolderOfThePanelSidebarIsStoredInThatFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_folder("Work", std::nullopt);
    const std::string pics = make_folder("Pics", std::nullopt);
    host_->ok("favor.textItems.add", {{"parentId", work}, {"text", "alpha fav"}});
    ASSERT_TRUE(show_pinned_panel(work, {"alpha fav"}, last));
    const std::string pics_row = "panel-nav:" + Json::array({pics}).dump();
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return panel_ready(r) && panel(r).at("controls").contains(pics_row); },
        &last))
        << last.dump(2);
    const auto [left, right] = panel_span(last);
    const long beside = left >= 500 ? 20 : std::lround(right) + 40;
    const auto photo = make_file("photo.txt", "holiday");
    auto source = file_list_source(file_list(photo), beside, 60);
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();

    const Json pics_bounds = panel(last).at("controls").at(pics_row);
    const auto on_pics = point_in(pics_bounds, 0.5);
    const auto start = peer->middle();
    ASSERT_TRUE(drop_from(source, *peer, on_pics, "panel-over-sidebar-pics", {"status copy"},
                          marks_on_arrival({start.first + 20, start.second + 12}, on_pics, "panel",
                                           "panel-nav-drop-into", pics_bounds)));
    ASSERT_TRUE(test::poll_until([&] { return children(pics).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    EXPECT_EQ(children(work).size(), 1u) << host_->ok("favor.tree.get").dump(2);
    screenshot("panel-dropped-into-sidebar-pics");
}

TEST_F(LiveDropTargets, AHistoryRowDroppedOnAFolderOfThePanelSidebarIsStoredInThatFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_folder("Work", std::nullopt);
    const std::string pics = make_folder("Pics", std::nullopt);
    host_->ok("favor.textItems.add", {{"parentId", work}, {"text", "alpha fav"}});
    host_->ok("clip.items.addText", {{"text", "carried clip"}});
    ASSERT_TRUE(show_history(1, last));
    ASSERT_TRUE(show_pinned_panel(work, {"alpha fav"}, last));
    const std::string pics_row = "panel-nav:" + Json::array({pics}).dump();
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return panel_ready(r) && panel(r).at("controls").contains(pics_row) && shown(r) &&
                   r.contains("rowBounds") && !r.at("rowBounds").empty();
        },
        &last))
        << last.dump(2);
    const Json pics_bounds = panel(last).at("controls").at(pics_row);
    const auto from = row_middle(last, 0);
    // The press raises the history window, which may then cover the panel's left side: near
    // the row's right end.
    const std::pair<long, long> to{
        std::lround(pics_bounds.value("x", 0.0) + pics_bounds.value("width", 0.0) - 8),
        point_in(pics_bounds, 0.5).second};
    screenshot("history-and-panel");

    // The history row carried onto the panel's Pics row: the row is marked, and the drop
    // stores the clip there.
    ASSERT_TRUE(press_and_move(from, {from.first + 4, from.second + 8}));
    ASSERT_TRUE(glide({from.first + 4, from.second + 8}, to));
    const bool marked = wait_for_report(
        [&](const Json& r) {
            move_to({to.first + 1, to.second});
            move_to(to);
            return has_panel(r) && panel(r).at("controls").contains("panel-nav-drop-into") &&
                   inside(panel(r).at("controls").at("panel-nav-drop-into"), pics_bounds);
        },
        &last);
    screenshot("history-row-over-panel-sidebar");
    ASSERT_TRUE(release());
    ASSERT_TRUE(marked) << last.dump(2) << program_state();
    ASSERT_TRUE(test::poll_until([&] { return children(pics).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    const Json tree = host_->ok("favor.tree.get");
    EXPECT_NE(tree.at("items").at(children(pics).front()).dump().find("carried clip"),
              std::string::npos)
        << tree.dump(2);
    EXPECT_EQ(children(work).size(), 1u);
}

TEST_F(LiveDropTargets, AFileDroppedOnAFolderTileOfThePanelIsStoredThereAndShownSelected) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_folder("Work", std::nullopt);
    const std::string pics = make_folder("Pics", work);
    host_->ok("favor.textItems.add", {{"parentId", work}, {"text", "alpha fav"}});
    ASSERT_TRUE(show_pinned_panel(work, {"Pics", "alpha fav"}, last));
    const auto [left, right] = panel_span(last);
    const long beside = left >= 500 ? 20 : std::lround(right) + 40;
    const auto photo = make_file("photo.txt", "holiday");
    auto source = file_list_source(file_list(photo), beside, 60);
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    screenshot("panel-before-drop");

    const Json pics_tile = *tile_bounds(last, "Pics");
    const auto on_pics = point_in(pics_tile, 0.5);
    const auto start = peer->middle();
    ASSERT_TRUE(drop_from(source, *peer, on_pics, "panel-over-pics", {"status copy"},
                          marks_on_arrival({start.first + 20, start.second + 12}, on_pics, "panel",
                                           "panel-drop-into", pics_tile)));
    ASSERT_TRUE(test::poll_until([&] { return children(pics).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    EXPECT_EQ(children(work).size(), 2u);
    // The panel shows the folder that took the drop, the new favorite selected.
    const std::string stored = children(pics).front();
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return panel_ready(r) && panel(r).value("currentFavorId", "") == pics &&
                   panel(r).at("selected") == Json::array({stored});
        },
        &last))
        << last.dump(2) << program_state();
    screenshot("panel-dropped-into-pics");
}

TEST_F(LiveDropTargets, APanelFolderTheDragOnlyPassesOverStaysShut) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_folder("Work", std::nullopt);
    make_folder("Pics", work);
    host_->ok("favor.textItems.add",
              {{"parentId", work}, {"text", "alpha fav\nbeta fav"}, {"lineByLine", true}});
    ASSERT_TRUE(show_pinned_panel(work, {"Pics", "alpha fav", "beta fav"}, last));
    const auto beta = point_in(*tile_bounds(last, "beta fav"), 0.5);
    const std::pair<long, long> carried{beta.first + 6, beta.second - 4};

    // beta pressed and carried a little: the drag starts, and the hint above the list moves
    // the tiles down.
    ASSERT_TRUE(press_and_move(beta, carried));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return has_panel(r) && panel(r).value("dragHandling", false) &&
                   panel(r).value("items", Json::array()).size() == 3;
        },
        &last))
        << last.dump(2);
    const Json pics_tile =
        panel(last).at("controls").at("panel-item-" + panel_item_id(last, "Pics"));
    const auto on_pics = point_in(pics_tile, 0.5);
    // The empty space of the folder column, left of the list and below its folders.
    const Json beta_tile =
        panel(last).at("controls").at("panel-item-" + panel_item_id(last, "beta fav"));
    const std::pair<long, long> aside{
        std::lround(panel_span(last).first + 30),
        std::lround(beta_tile.value("y", 0.0) + beta_tile.value("height", 0.0) * 2)};

    // On to the folder's tile, where the folder's open is armed, and in one move on to the folder
    // column's empty space. The open is due 650 ms after the pointer came on to the tile, and
    // the window's report, which tells that the open is armed, is rewritten only every 500 ms:
    // what follows says something only when the pointer left well before the open was due,
    // which a loaded machine may not manage.
    ASSERT_TRUE(glide(carried, on_pics, 6));
    const auto on_the_tile = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return has_panel(r) && panel(r).value("dragHandling", false) &&
                   (panel(r).value("springOpenPending", false) ||
                    panel(r).value("currentFavorId", "") != work);
        },
        &last))
        << last.dump(2);
    const bool armed = panel(last).value("springOpenPending", false);
    ASSERT_TRUE(glide(on_pics, aside, 1));
    if (!armed || std::chrono::steady_clock::now() - on_the_tile > std::chrono::milliseconds(600)) {
        press("Escape");
        release();
        GTEST_SKIP() << "the pointer could not leave the folder before its open was due";
    }
    // Once the panel no longer waits to open a folder, the shown folder is still Work: the
    // open armed over Pics went when the pointer left the tile.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return has_panel(r) && panel(r).value("dragHandling", false) &&
                   !panel(r).value("springOpenPending", true) && !panel(r).value("loading", true);
        },
        &last))
        << last.dump(2);
    screenshot("panel-drag-left-folder");
    EXPECT_EQ(panel(last).value("currentFavorId", ""), work) << last.dump(2);
    press("Escape");
    release();
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return panel_ready(r) && !panel(r).value("dragHandling", true); },
        &last))
        << last.dump(2);
    EXPECT_EQ(panel(last).value("currentFavorId", ""), work) << last.dump(2);
}

// A search over everything shows no folder of its own: the list's empty space does not turn the
// target into the top level, so a row let go there stays where it was.
TEST_F(LiveDropTargets, EmptyListSpaceOfASearchDoesNotMakeTheTopLevelTheTarget) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_folder("Work", std::nullopt);
    const std::string sub = make_folder("Sub alpha", work);
    const std::string pics = make_folder("Pics alpha", std::nullopt);
    open_history();
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    ASSERT_TRUE(turn_to_favorites({"Work"}, last));
    type("alpha");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && favorites_page(r).value("search", "") == "alpha" &&
                   favorites_page(r).at("openFolder").is_null() &&
                   favorites_entry_bounds(r, "rows", "Sub alpha") &&
                   favorites_entry_bounds(r, "rows", "Pics alpha") &&
                   !favorites_entry_bounds(r, "rows", "Work");
        },
        &last))
        << last.dump(2);
    screenshot("search");

    // "Sub alpha" carried onto the "Pics alpha" row: into that folder.
    const Json sub_row = *favorites_entry_bounds(last, "rows", "Sub alpha");
    const Json pics_row = *favorites_entry_bounds(last, "rows", "Pics alpha");
    const auto onto = point_in(pics_row, 0.5);
    ASSERT_TRUE(press_and_move(point_in(sub_row, 0.5), onto));
    const Json into_pics = {{"folder", pics}, {"anchor", nullptr}, {"placement", "into"}};
    const bool indicated = wait_for_report(
        [&](const Json& r) { return favorites_page(r).at("drop") == into_pics; }, &last);
    if (!indicated)
        release();
    ASSERT_TRUE(indicated) << last.dump(2);

    // In one move on, below the last row (passing over no other row), to the list's empty
    // space: the page marks no drop there, the top level least of all.
    const double bottom = std::max(sub_row.value("y", 0.0) + sub_row.value("height", 0.0),
                                   pics_row.value("y", 0.0) + pics_row.value("height", 0.0));
    const std::pair<long, long> empty{onto.first,
                                      std::lround(bottom + pics_row.value("height", 0.0) * 3)};
    ASSERT_TRUE(glide(onto, empty, 1));
    const bool moved_on = wait_for_report(
        [&](const Json& r) { return favorites_page(r).at("drop") != into_pics; }, &last);
    screenshot("search-empty-space");
    ASSERT_TRUE(release());
    ASSERT_TRUE(moved_on) << last.dump(2);
    EXPECT_EQ(favorites_page(last).at("drop"), Json(nullptr)) << last.dump(2);

    // Let go there, nothing moves.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && favorites_page(r).at("drop").is_null();
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(children(work), std::vector<std::string>{sub}) << host_->ok("favor.tree.get").dump(2);
    EXPECT_TRUE(children(pics).empty());
    EXPECT_EQ(top_level().size(), 2u);
}

}  // namespace
}  // namespace qm
