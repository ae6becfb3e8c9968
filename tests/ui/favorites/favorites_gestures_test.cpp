#include "ui/favorites/favorites_gestures.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::ElementsAre;
using P = DropPlacement;
using MoveSteps = FavoritesDragMoveSteps;

using IdPath = std::vector<std::string>;

FavoriteDropTarget drop_before(std::optional<std::string> folder, std::string anchor) {
    return {std::move(folder), std::move(anchor), P::Before};
}
FavoriteDropTarget drop_after(std::optional<std::string> folder, std::string anchor) {
    return {std::move(folder), std::move(anchor), P::After};
}
FavoriteDropTarget drop_into_folder(std::optional<std::string> folder) {
    return {std::move(folder), std::nullopt, P::Into};
}

TEST(FavoriteRowDropTarget, FolderRowBandsAndItemHalves) {
    const IdPath folder_path{"top", "f1"};
    const IdPath item_path{"top", "i1"};
    struct Case {
        const char* name;
        const IdPath* path;
        bool folder;
        float y;
        float height;
        std::optional<FavoriteDropTarget> target;
    };
    const std::vector<Case> cases{
        {"folder 30 px: 9 is before", &folder_path, true, 9, 30, drop_before("top", "f1")},
        {"folder 30 px: 10 is into", &folder_path, true, 10, 30, drop_into_folder("f1")},
        {"folder 30 px: 15 is into", &folder_path, true, 15, 30, drop_into_folder("f1")},
        {"folder 30 px: 20 is into", &folder_path, true, 20, 30, drop_into_folder("f1")},
        {"folder 30 px: 21 is after", &folder_path, true, 21, 30, drop_after("top", "f1")},
        {"folder 24 px: bands of 8, 7.5 before", &folder_path, true, 7.5f, 24,
         drop_before("top", "f1")},
        {"folder 24 px: 8 into", &folder_path, true, 8, 24, drop_into_folder("f1")},
        {"folder 24 px: 16 into", &folder_path, true, 16, 24, drop_into_folder("f1")},
        {"folder 24 px: 16.5 after", &folder_path, true, 16.5f, 24, drop_after("top", "f1")},
        {"folder: the top edge", &folder_path, true, 0, 30, drop_before("top", "f1")},
        {"folder: the bottom edge", &folder_path, true, 30, 30, drop_after("top", "f1")},
        {"item: upper half", &item_path, false, 14.9f, 30, drop_before("top", "i1")},
        {"item: the middle is after", &item_path, false, 15, 30, drop_after("top", "i1")},
        {"item: the bottom edge", &item_path, false, 30, 30, drop_after("top", "i1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(favorite_row_drop_target(*c.path, c.folder, std::nullopt, c.y, c.height, true),
                  c.target)
            << c.name;
}

TEST(FavoriteRowDropTarget, TopLevelRowsHaveNoParent) {
    EXPECT_EQ(favorite_row_drop_target(IdPath{"f1"}, true, std::nullopt, 2, 30, true),
              drop_before(std::nullopt, "f1"));
    EXPECT_EQ(favorite_row_drop_target(IdPath{"f1"}, true, std::nullopt, 15, 30, true),
              drop_into_folder("f1"));
}

TEST(FavoriteRowDropTarget, WithoutReorderingFoldersTakeItemsAndItemsNothing) {
    for (const float y : {0.0f, 5.0f, 15.0f, 29.0f}) {
        EXPECT_EQ(favorite_row_drop_target(IdPath{"top", "f1"}, true, std::nullopt, y, 30, false),
                  drop_into_folder("f1"));
        EXPECT_EQ(favorite_row_drop_target(IdPath{"top", "i1"}, false, std::nullopt, y, 30, false),
                  std::nullopt);
    }
}

TEST(FavoriteRowDropTarget, BelowAnOpenFolderMeansBeforeItsFirstChild) {
    const std::optional<std::string> child = "c1";
    EXPECT_EQ(favorite_row_drop_target(IdPath{"top", "f1"}, true, child, 25, 30, true),
              drop_before("f1", "c1"));
    // The other bands of an open folder row are unchanged.
    EXPECT_EQ(favorite_row_drop_target(IdPath{"top", "f1"}, true, child, 2, 30, true),
              drop_before("top", "f1"));
    EXPECT_EQ(favorite_row_drop_target(IdPath{"top", "f1"}, true, child, 15, 30, true),
              drop_into_folder("f1"));
}

TEST(FavoriteRowDropTarget, NoTargetForBadGeometry) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* name;
        IdPath path;
        float y;
        float height;
    };
    const std::vector<Case> cases{
        {"empty path", {}, 5, 30},
        {"y not finite", {"f1"}, nan, 30},
        {"y infinite", {"f1"}, inf, 30},
        {"y above the row", {"f1"}, -0.5f, 30},
        {"y below the row", {"f1"}, 30.5f, 30},
        {"zero height", {"f1"}, 0, 0},
        {"negative height", {"f1"}, 0, -30},
        {"height not a number", {"f1"}, 5, nan},
        {"infinite height", {"f1"}, 5, inf},
        {"subnormal height", {"f1"}, 0, tiny},
    };
    for (const Case& c : cases) {
        for (const bool folder : {true, false})
            EXPECT_EQ(favorite_row_drop_target(c.path, folder, std::nullopt, c.y, c.height, true),
                      std::nullopt)
                << c.name;
    }
}

TEST(FavoriteDropTargets, ReorderingNeedsNoSearchAllCategoriesAndNoNameSort) {
    EXPECT_TRUE(favorites_reorder_allowed("", 0, false));
    EXPECT_FALSE(favorites_reorder_allowed("a", 0, false));
    EXPECT_FALSE(favorites_reorder_allowed("", 1, false));
    EXPECT_FALSE(favorites_reorder_allowed("", 5, false));
    EXPECT_FALSE(favorites_reorder_allowed("", 0, true));
}

FavoriteContentDragInput drag_input() {
    FavoriteContentDragInput input;
    input.row = {"i2", {"top", "f1", "i2"}, "Second"};
    input.selected = {{"i1", {"top", "f1", "i1"}, "First"},
                      {"i2", {"top", "f1", "i2"}, "Second"},
                      {"i3", {"top", "f1", "i3"}, "Third"}};
    input.drag_revision = "ab12";
    input.page_token = 0x1234;
    input.interaction_generation = 9;
    return input;
}

TEST(FavoriteContentDrag, ASelectedRowCarriesTheWholeSelectionInViewOrder) {
    const ContentDrag drag = build_favorite_content_drag(drag_input());
    EXPECT_THAT(drag.item_ids, ElementsAre("i1", "i2", "i3"));
    EXPECT_THAT(drag.item_paths, ElementsAre(IdPath{"top", "f1", "i1"}, IdPath{"top", "f1", "i2"},
                                             IdPath{"top", "f1", "i3"}));
    EXPECT_EQ(drag.label, "3 favorites");
    EXPECT_EQ(drag.source, (DragSource{DragSource::Kind::Favorite, "ab12", "f1"}));
    EXPECT_EQ(drag.source_page_token, 0x1234u);
    EXPECT_EQ(drag.source_generation, 9u);

    FavoriteContentDragInput chinese = drag_input();
    chinese.chinese = true;
    EXPECT_EQ(build_favorite_content_drag(chinese).label, "3 个收藏项");
}

TEST(FavoriteContentDrag, AnUnselectedRowOrTheRowAloneFlagCarriesOneRow) {
    FavoriteContentDragInput unselected = drag_input();
    unselected.row = {"i9", {"top", "i9"}, "Loose"};
    ContentDrag drag = build_favorite_content_drag(unselected);
    EXPECT_THAT(drag.item_ids, ElementsAre("i9"));
    EXPECT_EQ(drag.label, "Loose");
    EXPECT_EQ(drag.source.parent, std::optional<std::string>("top"));

    FavoriteContentDragInput alone = drag_input();
    alone.row_alone = true;
    drag = build_favorite_content_drag(alone);
    EXPECT_THAT(drag.item_ids, ElementsAre("i2"));
    EXPECT_THAT(drag.item_paths, ElementsAre(IdPath{"top", "f1", "i2"}));
    EXPECT_EQ(drag.label, "Second");

    // The same favorite under another folder is another row.
    FavoriteContentDragInput elsewhere = drag_input();
    elsewhere.row = {"i2", {"top", "f2", "i2"}, "Second"};
    EXPECT_THAT(build_favorite_content_drag(elsewhere).item_paths,
                ElementsAre(IdPath{"top", "f2", "i2"}));
}

TEST(FavoriteContentDrag, ATopLevelRowHasNoSourceFolder) {
    FavoriteContentDragInput input;
    input.row = {"f1", {"f1"}, "Folder"};
    EXPECT_EQ(build_favorite_content_drag(input).source.parent, std::nullopt);
}

TEST(FavoritesDragBegin, OnlyAnIdleLoadedPageOfTheSameRows) {
    const FavoritesDragBeginState ok{true, false, false, false, true, 5, 5};
    EXPECT_TRUE(favorites_drag_can_begin(ok));
    struct Case {
        const char* name;
        void (*change)(FavoritesDragBeginState&);
    };
    const std::vector<Case> cases{
        {"page hidden", [](FavoritesDragBeginState& s) { s.page_active = false; }},
        {"busy", [](FavoritesDragBeginState& s) { s.busy = true; }},
        {"loading", [](FavoritesDragBeginState& s) { s.load_in_flight = true; }},
        {"dialog", [](FavoritesDragBeginState& s) { s.dialog_open = true; }},
        {"no tree", [](FavoritesDragBeginState& s) { s.tree_loaded = false; }},
        {"rows reloaded since the press",
         [](FavoritesDragBeginState& s) { s.rows_generation = 6; }},
    };
    for (const Case& c : cases) {
        FavoritesDragBeginState state = ok;
        c.change(state);
        EXPECT_FALSE(favorites_drag_can_begin(state)) << c.name;
    }
}

// ----- The press that becomes a drag

uikit::MouseDownEvent row_press_event(float x, float y,
                                      uikit::MouseButton button = uikit::MouseButton::Left) {
    uikit::MouseDownEvent event;
    event.button = button;
    event.position = {x, y};
    return event;
}

uikit::MouseMoveEvent pointer_move(
    float x, float y, std::optional<uikit::MouseButton> held = uikit::MouseButton::Left) {
    uikit::MouseMoveEvent event;
    event.position = {x, y};
    event.pressed_button = held;
    return event;
}

FavoriteDragPress pressed_row() {
    FavoriteDragPress row;
    row.index = 4;
    row.id = "i1";
    row.path = {"f1", "i1"};
    row.rows_generation = 3;
    row.bounds = {{10, 100}, {300, 30}};
    return row;
}

TEST(FavoriteRowDragTracker, StartsOnceTheThresholdIsCrossed) {
    FavoriteRowDragTracker tracker;
    tracker.press(row_press_event(50, 110), pressed_row(), true);
    EXPECT_TRUE(tracker.armed());
    EXPECT_EQ(tracker.move(pointer_move(52, 110)), std::nullopt);  // 2 px
    uikit::MouseMoveEvent crossing = pointer_move(50, 113);        // 3 px
    crossing.modifiers.control = true;
    const auto start = tracker.move(crossing);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->press, pressed_row());
    EXPECT_EQ(start->pressed_at - start->press.bounds.origin, (uikit::Point{40, 10}));
    EXPECT_TRUE(start->modifiers.control);
    EXPECT_TRUE(tracker.dragging());
    EXPECT_EQ(tracker.move(pointer_move(90, 200)), std::nullopt);  // once only
    // A press while the drag runs changes nothing.
    tracker.press(row_press_event(0, 0), FavoriteDragPress{}, true);
    EXPECT_TRUE(tracker.dragging());
    EXPECT_TRUE(tracker.release());  // the release ends a drag: no click
    EXPECT_FALSE(tracker.release());
}

TEST(FavoriteRowDragTracker, PressesThatNeverBecomeADrag) {
    FavoriteRowDragTracker tracker;
    tracker.press(row_press_event(50, 110, uikit::MouseButton::Right), pressed_row(), true);
    EXPECT_FALSE(tracker.armed());
    EXPECT_EQ(tracker.move(pointer_move(90, 110, uikit::MouseButton::Right)), std::nullopt);

    tracker.press(row_press_event(50, 110), pressed_row(), false);  // the view is not idle
    EXPECT_EQ(tracker.move(pointer_move(90, 110)), std::nullopt);

    tracker.press(row_press_event(50, 110), pressed_row(), true);
    EXPECT_FALSE(tracker.release());  // a click
    EXPECT_EQ(tracker.move(pointer_move(90, 110)), std::nullopt);

    tracker.press(row_press_event(50, 110), pressed_row(), true);
    EXPECT_EQ(tracker.move(pointer_move(90, 110, std::nullopt)), std::nullopt);  // button let go
    EXPECT_EQ(tracker.move(pointer_move(90, 110)), std::nullopt);

    tracker.press(row_press_event(50, 110), pressed_row(), true);
    tracker.cancel();
    EXPECT_EQ(tracker.move(pointer_move(90, 110)), std::nullopt);
}

// ----- Drag moves over the page

const uikit::Bounds kRowBounds{{0, 100}, {200, 30}};

uikit::MouseMoveEvent drag_pointer(float x, float y, bool control = false) {
    uikit::MouseMoveEvent event = pointer_move(x, y);
    event.modifiers.control = control;
    return event;
}

FavoritesDragView drag_list_view() {
    FavoritesDragView view;
    view.layout = 0;
    view.reorder_allowed = true;
    view.context_path_of = [](std::string_view id) {
        if (id == "nested")
            return IdPath{"top", "nested"};
        return IdPath{std::string(id)};
    };
    return view;
}

FavoritesDragCapture drag_capture(FavoritesDragElement element, IdPath path = {},
                                  std::optional<std::string> child = std::nullopt,
                                  bool folder = false) {
    return FavoritesDragCapture{element, std::move(path), std::move(child), folder};
}

TEST(FavoritesDragMove, OnlyMovesWithinTheElementCountEdgesIncluded) {
    const auto row = drag_capture(FavoritesDragElement::Row, {"top", "i1"});
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{200, 120}, {0, 100}, {50, 130}})
        EXPECT_TRUE(
            favorites_drag_move_steps(row, kRowBounds, drag_pointer(x, y), drag_list_view()))
            << x << "," << y;
    for (const auto& [x, y] :
         std::vector<std::pair<float, float>>{{200.5f, 120}, {-0.5f, 120}, {50, 99.5f}, {50, 131}})
        EXPECT_EQ(favorites_drag_move_steps(row, kRowBounds, drag_pointer(x, y), drag_list_view()),
                  std::nullopt)
            << x << "," << y;
}

TEST(FavoritesDragMove, RowsAndSidebarFoldersComputeTheirTarget) {
    // A list item row: the lower half is after it, Control copies.
    auto steps =
        favorites_drag_move_steps(drag_capture(FavoritesDragElement::Row, {"top", "i1"}),
                                  kRowBounds, drag_pointer(20, 125, true), drag_list_view());
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps,
              (MoveSteps{MoveSteps::DropInto{{"top", "i1"}, drop_after("top", "i1"), false, true},
                         std::nullopt, true, std::nullopt}));

    // A sidebar folder row is always a folder: its middle is into it.
    steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::FolderRow, {"top"}),
                                      kRowBounds, drag_pointer(20, 115), drag_list_view());
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->drop_into,
              (MoveSteps::DropInto{{"top"}, drop_into_folder("top"), true, false}));
    EXPECT_TRUE(steps->sync_route);

    // The lower band of an expanded tree folder: before its first child, inside it.
    FavoritesDragView tree = drag_list_view();
    tree.layout = 1;
    steps = favorites_drag_move_steps(
        drag_capture(FavoritesDragElement::Row, {"top", "f1"}, "c1", true), kRowBounds,
        drag_pointer(20, 128), tree);
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->drop_into->target, drop_before("f1", "c1"));
}

TEST(FavoritesDragMove, AnItemRowWithoutReorderingGivesNoTargetButStillRecordsTheHover) {
    FavoritesDragView searching = drag_list_view();
    searching.search_text = "q";
    searching.reorder_allowed = false;
    const auto steps =
        favorites_drag_move_steps(drag_capture(FavoritesDragElement::Row, {"top", "i1"}),
                                  kRowBounds, drag_pointer(20, 105), searching);
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->drop_into, (MoveSteps::DropInto{{"top", "i1"}, std::nullopt, false, false}));
    EXPECT_TRUE(steps->sync_route);

    const auto folder = favorites_drag_move_steps(
        drag_capture(FavoritesDragElement::Row, {"top", "f1"}, std::nullopt, true), kRowBounds,
        drag_pointer(20, 101), searching);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->drop_into->target, drop_into_folder("f1"));
}

TEST(FavoritesDragMove, AllFavoritesAndTheUpRowMeanInto) {
    auto steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::AllFavorites),
                                           kRowBounds, drag_pointer(5, 105), drag_list_view());
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->drop_into,
              (MoveSteps::DropInto{{}, drop_into_folder(std::nullopt), true, false}));

    // Showing a top-level folder: up is the top level.
    steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::UpRow, {}), kRowBounds,
                                      drag_pointer(5, 105), drag_list_view());
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->drop_into,
              (MoveSteps::DropInto{{}, drop_into_folder(std::nullopt), false, false}));
    EXPECT_TRUE(steps->sync_route);

    // Showing a nested folder: up is its parent.
    steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::UpRow, {"top", "mid"}),
                                      kRowBounds, drag_pointer(5, 105, true), drag_list_view());
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->drop_into,
              (MoveSteps::DropInto{{"top", "mid"}, drop_into_folder("mid"), false, true}));
}

TEST(FavoritesDragMove, EmptyListSpaceMeansTheShownFolder) {
    FavoritesDragView view = drag_list_view();
    view.active_folder_id = "nested";
    view.folder_path = {"top", "nested"};
    auto steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::Pane), kRowBounds,
                                           drag_pointer(5, 105), view);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (MoveSteps{std::nullopt, MoveSteps::HoverFolder{{"top", "nested"}, false},
                                 true, std::nullopt}));

    // The list region also scrolls near its edges.
    steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::ListRegion), kRowBounds,
                                      drag_pointer(5, 105, true), view);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (MoveSteps{std::nullopt, MoveSteps::HoverFolder{{"top", "nested"}, true},
                                 true, false}));

    // The folders sidebar's region only scrolls.
    steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::FoldersRegion), kRowBounds,
                                      drag_pointer(5, 105), view);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (MoveSteps{std::nullopt, std::nullopt, false, true}));
}

TEST(FavoritesDragMove, ASearchOverEverythingOnlyRepublishesTheRoute) {
    FavoritesDragView view = drag_list_view();
    view.search_text = "report";
    for (const auto element : {FavoritesDragElement::Pane, FavoritesDragElement::ListRegion}) {
        const auto steps = favorites_drag_move_steps(drag_capture(element), kRowBounds,
                                                     drag_pointer(5, 105), view);
        ASSERT_TRUE(steps);
        EXPECT_EQ(steps->hover_folder, std::nullopt);
        EXPECT_TRUE(steps->sync_route);
    }
    // A search inside a folder still drops into that folder.
    view.active_folder_id = "top";
    const auto steps = favorites_drag_move_steps(drag_capture(FavoritesDragElement::Pane),
                                                 kRowBounds, drag_pointer(5, 105), view);
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->hover_folder, (MoveSteps::HoverFolder{{"top"}, false}));
}

TEST(FavoritesShownFolderPath, ByLayoutAndLoadedPath) {
    FavoritesDragView view = drag_list_view();
    EXPECT_TRUE(favorites_shown_folder_path(view).empty());  // no active folder: the top level

    view.active_folder_id = "nested";
    view.folder_path = {"a", "nested"};  // the loaded path ends at the active folder
    EXPECT_EQ(favorites_shown_folder_path(view), (IdPath{"a", "nested"}));

    view.folder_path = {"a", "other"};  // not loaded yet: the path index
    EXPECT_EQ(favorites_shown_folder_path(view), (IdPath{"top", "nested"}));
    view.folder_path.clear();
    EXPECT_EQ(favorites_shown_folder_path(view), (IdPath{"top", "nested"}));

    view.layout = 1;  // the whole tree: whatever folder was shown before
    EXPECT_TRUE(favorites_shown_folder_path(view).empty());
    view.layout = 2;  // the sidebar tree keeps the folder
    EXPECT_EQ(favorites_shown_folder_path(view), (IdPath{"top", "nested"}));
}

}  // namespace
}  // namespace qm
