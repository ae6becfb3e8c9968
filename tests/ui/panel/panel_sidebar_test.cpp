// The panel's folder column: its width from the window, the row keys and the first visible
// child, the rows drawn offscreen (indent, selection, icons, drop marks), clicks that open and
// toggles that only open or close, the click gate, the row and column menus, and the folder
// drag payloads.

#include "ui/panel/panel_sidebar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"
#include "tests/ui/panel/panel_tiles_fixture.h"

namespace qm::panel_test {
namespace {

// Tests the folder column by drawing sample rows offscreen and recording what its handlers are
// told. This helper derives a row from its path, which must not be empty: {"fav", "a", "b"} gives
// favorite "fav", folder "b", parent "a" and depth 2. The class below passes such rows to the
// column with handlers that store navigation, menus and drags in lists, so nothing is really
// opened. Rows are found by a key made from their path. After a change to the panel or to the drop
// target, the window must be drawn again before its elements are read.
PanelNavRow nav(std::vector<std::string> path, std::string title, bool children) {
    PanelNavRow row;
    row.favorite_id = path.front();
    row.folder_id = path.back();
    row.title = std::move(title);
    if (path.size() > 1)
        row.parent_folder_id = path[path.size() - 2];
    row.depth = path.size() - 1;
    row.has_child_folders = children;
    row.path = std::move(path);
    return row;
}

// "fav" (open) holding "a" (open, holding "b", which holds "c" at depth 3), then "empty" with no
// child folders, then the detached page.
std::vector<PanelNavRow> sample_rows() {
    // The rows stand in display order, a parent right before its children. Several tests rely on
    // the positions, for example 2 for "b" and 3 for "c".
    return {nav({"fav"}, "Favorites", true),
            nav({"fav", "a"}, "Alpha", true),
            nav({"fav", "a", "b"}, "Beta", true),
            nav({"fav", "a", "b", "c"}, "Gamma", false),
            nav({"empty"}, "Empty", false),
            nav({"__oru:detached-orphans"}, "Detached favorites", false)};
}

// One recorded call of the menu handler: the folders it was for and the lines it would show.
struct Menu {
    std::vector<std::string> targets;
    std::vector<PanelMenuEntry> entries;
};

class PanelSidebar : public PanelViewTest {
protected:
    void SetUp() override {
        PanelViewTest::SetUp();
        with_panel([](PanelWindow& p) {
            p.page.favorite_id = "fav";
            // Every folder that holds others starts open. "c" and "empty" have no children and are
            // left out.
            p.page.expanded_folders = {"fav", "a", "b"};
            p.page.tree = Json{{"dragRevision", "rev-3"}};
        });
    }
    // The handlers capture the fixture and write to its lists, so the window must not call them
    // after the test is gone.
    PanelSidebarHandlers handlers() {
        PanelSidebarHandlers h;
        h.navigate_folder = [this](PanelWindow&, const std::string& root, const std::string& id,
                                   uikit::Window&, uikit::Context<PanelWindow>&) {
            // Just records the call. The panel's favorite and folder stay as they were, so later
            // clicks in a test still see the same page.
            navigated_.emplace_back(root, id);
        };
        h.open_menu = [this](PanelWindow&, std::vector<std::string> targets,
                             std::vector<PanelMenuEntry> entries, uikit::Window&,
                             uikit::Context<PanelWindow>&) {
            menus_.push_back({std::move(targets), std::move(entries)});
        };
        // Called while the column is drawn, once for each row that can be dragged. The list grows
        // with each draw, so tests clear it before the draw they want to look at.
        h.attach_drag = [this](uikit::Div&, ContentDrag drag) {
            drags_.push_back(std::move(drag));
        };
        // Asked during drawing, so setting drop_ and drawing again is enough to move the marks.
        h.shown_drop_target = [this](const PanelWindow&) { return drop_; };
        return h;
    }
    void show_column() {
        show([this](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            // The fixed height leaves free space under the six rows, which the column menu test
            // clicks on.
            return uikit::AnyElement(
                render_panel_folder_column(p, rows_, handlers(), w, cx).h(uikit::px(380)));
        });
    }
    // A missing row is reported as a failure naming its key, and an empty element is returned in
    // its place.
    uikit::InspectedElement row(const std::vector<std::string>& path) {
        const auto found = element("panel-nav:" + panel_nav_row_key(path));
        EXPECT_TRUE(found.has_value()) << panel_nav_row_key(path);
        return found.value_or(uikit::InspectedElement{});
    }
    std::string toggle_id(const std::vector<std::string>& path) {
        return "panel-nav-toggle:" + panel_nav_row_key(path);
    }

    std::vector<PanelNavRow> rows_ = sample_rows();
    std::vector<std::pair<std::string, std::string>> navigated_;
    std::vector<Menu> menus_;
    std::vector<ContentDrag> drags_;
    std::optional<FavoriteDropTarget> drop_;
};

TEST_F(PanelSidebar, TheWidthIsAQuarterOfTheLogicalWindowWithin96And120) {
    // A quarter of 300 is 75 and is raised to 96; 440 gives 110; 600 gives 150 and is cut to 120.
    // The last number of the geometry is the scale: 880 at scale 2 is 440 logical pixels and again
    // gives 110. With no geometry, or with a scale of 0 that can't be divided by, the width falls
    // back to 105.
    const struct {
        std::optional<PanelGeometry> geometry;
        float width;
    } cases[] = {
        {std::nullopt, 105},
        {PanelGeometry{0, 0, 300, 400, 1}, 96},
        {PanelGeometry{0, 0, 440, 400, 1}, 110},
        {PanelGeometry{0, 0, 600, 400, 1}, 120},
        {PanelGeometry{0, 0, 880, 800, 2}, 110},
        {PanelGeometry{0, 0, 880, 800, 0}, 105},
    };
    for (const auto& c : cases) {
        with_panel([&](PanelWindow& p) { p.presentation.last_geometry = c.geometry; });
        EXPECT_FLOAT_EQ(panel_folder_column_width(panel()), c.width)
            << (c.geometry ? c.geometry->width : -1);
    }
    with_panel([](PanelWindow& p) {
        p.presentation.last_geometry = PanelGeometry{0, 0, 440, 9, 1};
    });
    show_column();
    // The drawn column has to use the same width as the function gives.
    EXPECT_FLOAT_EQ(element("panel-folders")->bounds.size.width, 110);
}

TEST(PanelSidebarRules, KeysAndTheFirstVisibleChild) {
    // The key is the path written as a JSON array. Quoting and escaping keep different paths
    // apart, so {"a,b"} and {"a", "b"} can't share a key.
    EXPECT_EQ(panel_nav_row_key(std::vector<std::string>{"a", "b\"c"}), R"(["a","b\"c"])");
    EXPECT_EQ(panel_nav_row_key(std::vector<std::string>{}), "[]");

    const std::vector<PanelNavRow> rows = sample_rows();
    // Even the folders without children are listed as open, so a missing child below is due to the
    // rows themselves and not to a closed folder.
    const std::set<std::string> open{"fav", "a", "b", "c", "empty"};
    // The child is found from the row that follows: after "fav" comes "a", one level deeper. After
    // "c" comes "empty", which is not below it.
    EXPECT_EQ(panel_nav_first_visible_child(rows, 0, open), "a");
    EXPECT_EQ(panel_nav_first_visible_child(rows, 2, open), "c");
    // A leaf, an open folder followed by a sibling, and the last row have none.
    EXPECT_EQ(panel_nav_first_visible_child(rows, 3, open), std::nullopt);
    EXPECT_EQ(panel_nav_first_visible_child(rows, 4, open), std::nullopt);
    EXPECT_EQ(panel_nav_first_visible_child(rows, 5, open), std::nullopt);
    // A closed folder has none, whatever follows.
    EXPECT_EQ(panel_nav_first_visible_child(rows, 0, {}), std::nullopt);
}

TEST_F(PanelSidebar, RowsIndentByDepthAndMarkTheFolderShown) {
    show_column();
    // Left padding depth x 8 + 4: the icon holder sits there.
    const std::vector<std::string> deep{"fav", "a", "b", "c"};
    // "c" is at depth 3, so 3 x 8 + 4 = 28; "fav" is at depth 0, which leaves the 4.
    EXPECT_FLOAT_EQ(element(toggle_id(deep))->bounds.left() - row(deep).bounds.left(), 28);
    EXPECT_FLOAT_EQ(element(toggle_id({"fav"}))->bounds.left() - row({"fav"}).bounds.left(), 4);
    EXPECT_FLOAT_EQ(row({"fav"}).bounds.size.height, tokens_.layout.icon_button_size);
    EXPECT_FLOAT_EQ(element(toggle_id({"fav"}))->bounds.size.width, tokens_.layout.icon_size);
    // No folder id: the favorite's row is the selected one.
    const uikit::Rgba active = rgba(tokens_.themes.light.neutral_active);
    EXPECT_TRUE(colours_near(*row({"fav"}).background, active));
    EXPECT_FALSE(row({"fav", "a"}).background.has_value());

    // A folder id moves the mark from the favorite's row to "b", and the dark flag switches the
    // palette the mark takes its color from.
    with_panel([](PanelWindow& p) {
        p.page.folder_id = "b";
        p.dark = true;
    });
    draw_window();
    EXPECT_TRUE(
        colours_near(*row({"fav", "a", "b"}).background, rgba(tokens_.themes.dark.neutral_active)));
    EXPECT_FALSE(row({"fav"}).background.has_value());
}

TEST_F(PanelSidebar, ClicksOpenFoldersAndTheIconOfAFolderWithSubFoldersOnlyToggles) {
    show_column();
    // "a" starts open, so the first click closes it and the second opens it again. Neither counts
    // as navigation. The drawn rows come from the fixture's fixed list, so "b" can still be
    // clicked afterwards.
    click(toggle_id({"fav", "a"}));
    EXPECT_TRUE(navigated_.empty());
    EXPECT_FALSE(panel().page.expanded_folders.contains("a"));
    click(toggle_id({"fav", "a"}));
    EXPECT_TRUE(panel().page.expanded_folders.contains("a"));

    // The icon of a folder without sub-folders opens it like the rest of the row.
    click(toggle_id({"empty"}));
    click("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"fav", "a", "b"}));
    using Opened = std::vector<std::pair<std::string, std::string>>;
    // The pairs are the root favorite and the folder. A top-level folder is its own root, hence
    // "empty" twice, while "b" is reported under "fav".
    EXPECT_EQ(navigated_, (Opened{{"empty", "empty"}, {"fav", "b"}}));
    // The handler does not touch this path, so the column itself must have stored it on the click.
    EXPECT_EQ(panel().page.navigation_path, (std::vector<std::string>{"fav", "a", "b"}));
    // The detached page opens too.
    click("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"__oru:detached-orphans"}));
    EXPECT_EQ(navigated_.back(), (std::pair<std::string, std::string>{"__oru:detached-orphans",
                                                                      "__oru:detached-orphans"}));
}

TEST_F(PanelSidebar, ClicksDuringADragOrJustAfterOneChangeNothing) {
    show_column();
    // Both kinds of click are tried in each phase, because toggling and opening are separate
    // actions that must both respect the gate.
    with_panel([](PanelWindow& p) { p.drag.handling = true; });
    click(toggle_id({"fav", "a"}));
    click("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"empty"}));
    // The drag is over here, and the deadline 300 ms ahead on the app's clock alone holds the
    // clicks back.
    with_panel([this](PanelWindow& p) {
        p.drag.handling = false;
        p.click_suppression_deadline = app_.now() + std::chrono::milliseconds(300);
    });
    click(toggle_id({"fav", "a"}));
    click("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"empty"}));
    EXPECT_TRUE(navigated_.empty());
    EXPECT_TRUE(panel().page.expanded_folders.contains("a"));
    EXPECT_TRUE(panel().page.navigation_path.empty());

    // The edge case: a deadline equal to the present moment has already run out, so this click
    // counts.
    with_panel([this](PanelWindow& p) { p.click_suppression_deadline = app_.now(); });
    click("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"empty"}));
    EXPECT_EQ(navigated_.size(), 1U);
}

// The entries as (id, danger, grouped) with "-" for a separator, and their labels.
std::vector<std::tuple<std::string, bool, bool>> shape(const std::vector<PanelMenuEntry>& lines) {
    std::vector<std::tuple<std::string, bool, bool>> out;
    for (const PanelMenuEntry& line : lines)
        out.emplace_back(line.kind == PanelMenuEntry::Kind::Separator ? "-" : line.id, line.danger,
                         line.grouped);
    return out;
}
// Separators are skipped, so the result lines up with the visible entries and not with the lines
// of shape().
std::vector<std::string> labels(const std::vector<PanelMenuEntry>& lines) {
    std::vector<std::string> out;
    for (const PanelMenuEntry& line : lines)
        if (line.kind == PanelMenuEntry::Kind::Entry)
            out.push_back(line.label);
    return out;
}

TEST_F(PanelSidebar, RightClicksOfferTheRowMenuOrTheColumnMenuNeverBoth) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    show_column();
    press("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"fav", "a"}),
          uikit::MouseButton::Right);
    ASSERT_EQ(menus_.size(), 1U);
    // The menu gets the clicked folder's id alone, not its path.
    EXPECT_EQ(menus_[0].targets, (std::vector<std::string>{"a"}));
    using Shape = std::vector<std::tuple<std::string, bool, bool>>;
    EXPECT_EQ(shape(menus_[0].entries), (Shape{{"rename", false, false},
                                               {"-", false, false},
                                               {"new-folder", false, true},
                                               {"new-root-folder", false, true},
                                               {"-", false, false},
                                               {"delete", true, true}}));
    EXPECT_EQ(labels(menus_[0].entries),
              (std::vector<std::string>{"Edit", "Add favorite folder", "Add root favorite folder",
                                        "Remove"}));

    // The detached page's row has no menu, and the column's does not open in its place.
    press("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"__oru:detached-orphans"}),
          uikit::MouseButton::Right);
    EXPECT_EQ(menus_.size(), 1U);

    // Below the rows: the column menu for the panel's favorite.
    const uikit::Bounds column = element("panel-folders")->bounds;
    // 20 px in from the left and 10 px above the bottom edge, in the empty part of the column. No
    // row id names this place, so the press is sent as a raw event after the pointer has been
    // moved there.
    const uikit::Point below{column.left() + 20, column.bottom() - 10};
    move_to(below);
    with_window([&](uikit::Window& w) {
        w.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Right, below, {}, 1, false},
                         app_);
    });
    ASSERT_EQ(menus_.size(), 2U);
    // Without a row under the pointer the target is the panel's favorite, and the entries that
    // edit or remove a row are left out.
    EXPECT_EQ(menus_[1].targets, (std::vector<std::string>{"fav"}));
    EXPECT_EQ(shape(menus_[1].entries),
              (Shape{{"new-folder", false, true}, {"new-root-folder", false, true}}));

    // Shown on the detached page the column has no menu.
    with_panel([](PanelWindow& p) { p.page.favorite_id = "__oru:detached-orphans"; });
    // The new favorite takes effect on this draw. The same press at the same point must then leave
    // the count at 2.
    draw_window();
    with_window([&](uikit::Window& w) {
        w.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Right, below, {}, 1, false},
                         app_);
    });
    EXPECT_EQ(menus_.size(), 2U);
}

TEST(PanelSidebarMenus, LabelsFollowTheUiLanguage) {
    // Set before the menus are built, since the labels are taken from the language when the
    // functions are called.
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(labels(panel_folder_row_menu()),
              (std::vector<std::string>{"编辑", "添加收藏夹", "在根节点添加收藏夹", "移除"}));
    EXPECT_EQ(labels(panel_folder_column_menu()),
              (std::vector<std::string>{"添加收藏夹", "在根节点添加收藏夹"}));
}

TEST_F(PanelSidebar, EveryFolderButTheDetachedPageIsADragSource) {
    // The two numbers differ, so a payload that mixed up the page token and the route generation
    // would be noticed.
    with_panel([](PanelWindow& p) {
        p.presentation.load_generation = 5;
        p.drop_route_generation = 8;
    });
    show_column();
    // The first showing has already recorded drags, so the list is emptied to hold those of a
    // single draw.
    drags_.clear();
    draw_window();
    // Six rows without the detached page make five payloads, in row order; index 2 is therefore
    // "b".
    ASSERT_EQ(drags_.size(), rows_.size() - 1);
    const ContentDrag& b = drags_[2];
    EXPECT_EQ(b.item_ids, (std::vector<std::string>{"b"}));
    EXPECT_EQ(b.item_paths, (std::vector<std::vector<std::string>>{{"fav", "a", "b"}}));
    EXPECT_EQ(b.label, "Beta");
    EXPECT_EQ(b.source.revision, "rev-3");
    EXPECT_EQ(b.source.parent, "a");
    EXPECT_EQ(b.source_page_token, 5U);
    EXPECT_EQ(b.source_generation, 8U);
    // "fav" is a top-level folder and has no parent to name.
    EXPECT_EQ(drags_[0].source.parent, std::nullopt);
    for (const ContentDrag& drag : drags_)
        EXPECT_NE(drag.item_ids.front(), "__oru:detached-orphans");
    // A new gesture on every render.
    const std::string first = b.gesture_id;
    drags_.clear();
    draw_window();
    EXPECT_NE(drags_[2].gesture_id, first);

    // Without a text revision the payloads expect none.
    with_panel([](PanelWindow& p) { p.page.tree = Json{{"dragRevision", 12}}; });
    drags_.clear();
    draw_window();
    EXPECT_EQ(drags_[0].source.revision, "");
}

TEST_F(PanelSidebar, DropMarksShowIntoARowAndBetweenSiblings) {
    drop_ = FavoriteDropTarget{"a", std::nullopt, DropPlacement::Into};
    show_column();
    const auto into = inside("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"fav", "a"}),
                             "panel-nav-drop-into");
    ASSERT_TRUE(into.has_value());
    // The mark for a drop into a folder covers the whole row, unlike the line between siblings.
    EXPECT_EQ(into->bounds, row({"fav", "a"}).bounds);

    // Before "c" (depth 3) in its folder "b": the marker at the top, 25 px in, 4 px from the
    // right.
    const std::vector<std::string> deep{"fav", "a", "b", "c"};
    drop_ = FavoriteDropTarget{"b", "c", DropPlacement::Before};
    draw_window();
    const auto line = inside("panel-nav:" + panel_nav_row_key(deep), "panel-nav-drop-line");
    ASSERT_TRUE(line.has_value());
    EXPECT_FLOAT_EQ(line->bounds.left() - row(deep).bounds.left(), 25);
    EXPECT_FLOAT_EQ(row(deep).bounds.right() - line->bounds.right(), 4);
    EXPECT_FLOAT_EQ(line->bounds.top(), row(deep).bounds.top());
    // Same folder and same anchor: just the placement changes, and the line moves from the top
    // edge of the row to its bottom edge.
    drop_->placement = DropPlacement::After;
    draw_window();
    EXPECT_FLOAT_EQ(
        inside("panel-nav:" + panel_nav_row_key(deep), "panel-nav-drop-line")->bounds.bottom(),
        row(deep).bounds.bottom());

    // An anchor named in another folder marks nothing; top-level rows match an absent folder.
    drop_ = FavoriteDropTarget{"a", "c", DropPlacement::Before};
    draw_window();
    EXPECT_FALSE(inside("panel-nav:" + panel_nav_row_key(deep), "panel-nav-drop-line"));
    // "empty" has no parent folder, and neither does the target name one, so the two agree and the
    // line is drawn.
    drop_ = FavoriteDropTarget{std::nullopt, "empty", DropPlacement::After};
    draw_window();
    EXPECT_TRUE(inside("panel-nav:" + panel_nav_row_key(std::vector<std::string>{"empty"}),
                       "panel-nav-drop-line"));
}

}  // namespace
}  // namespace qm::panel_test
