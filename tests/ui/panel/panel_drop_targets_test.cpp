// The panel's drop targets: the acceptance of a drop over the favorites tree, the descendant
// collection, the candidates of folder rows and tiles and their hot bands, the edge-scroll
// speed, and the shared step over a shown panel: what it shows, the route it publishes, the
// target path it keeps, the redraws it asks for, and the handlers of the back button and the
// folder column.

#include "ui/panel/panel_drop_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "tests/ui/panel/panel_drag_fixture.h"

namespace qm::panel_drop_targets_test {
namespace {

using namespace panel_drag_fixture;

using Target = PanelDropTarget;
constexpr DropPlacement kBefore = DropPlacement::Before;
constexpr DropPlacement kAfter = DropPlacement::After;
constexpr DropPlacement kInto = DropPlacement::Into;
const std::optional<std::string> kTop;  // no folder: the top level

// Folders A (holding A1 and the note n1) and B at the top level, A1 holding n2, the note n0 at
// the top level.
Json sample_tree() {
    // The entry "gone" exists as a key but holds null, which sets it apart from an id that is
    // missing altogether. The number 5 among A's children in childrenById is a stray that a walk
    // over string ids has to skip. B has no child list in either place.
    Json tree = Json::object();
    tree["items"] = Json{{"A", {{"isFolder", true}, {"children", {"A1", "n1"}}}},
                         {"A1", {{"isFolder", true}, {"children", {"n2"}}}},
                         {"B", {{"isFolder", true}}},
                         {"n0", {{"isFolder", false}}},
                         {"n1", {{"isFolder", false}}},
                         {"n2", {{"isFolder", false}}},
                         {"gone", nullptr}};
    tree["childrenById"] = Json{{"A", {"A1", "n1", 5}}, {"A1", {"n2"}}};
    tree["dragRevision"] = "rev-1";
    return tree;
}

// Starts a new gesture on each call, so two drags from here are separate gestures even with equal
// ids. The source carries "rev-1", the same string sample_tree sets as dragRevision, and the kind
// defaults to a favorites drag so that tests name it only for history rows.
ContentDrag drag_of(std::vector<std::string> ids,
                    DragSource::Kind kind = DragSource::Kind::Favorite) {
    return start_drag_gesture(DragSource{kind, "rev-1", std::nullopt}, std::move(ids), {}, 0, 0,
                              "drag");
}

TEST(PanelDropAllowed, FollowsTheTreeTheSourceAndTheMoveRules) {
    // The two flags at the end of each row read copy first, then the expected answer.
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        DragSource::Kind kind;
        Target target;
        bool copy;
        bool allowed;
    };
    const DragSource::Kind fav = DragSource::Kind::Favorite;
    const DragSource::Kind history = DragSource::Kind::History;
    const std::string detached(kDetachedOrphansPage);
    // One bad item refuses the whole drop: n1 alone may go into B, but n1 with the unknown id zz
    // may not. History ids are not looked up that way, as h1 is in no tree here and is still
    // accepted inside a folder. Copying lifts just the refusal of an item placed beside itself; A
    // into A stays refused even as a copy, and so do history rows at the top level. The top level
    // takes folders alone, so B with A1 passes and B with n1 fails.
    const std::vector<Case> cases = {
        {"no items", {}, fav, {"B", std::nullopt, kInto}, false, false},
        {"a note into a folder", {"n1"}, fav, {"B", std::nullopt, kInto}, false, true},
        {"into the detached pseudo-folder",
         {"n1"},
         fav,
         {detached, std::nullopt, kInto},
         false,
         false},
        {"into a note", {"n0"}, fav, {"n1", std::nullopt, kInto}, false, false},
        {"into a folder the tree lacks", {"n0"}, fav, {"X", std::nullopt, kInto}, false, false},
        {"before without an anchor", {"n0"}, fav, {"A", std::nullopt, kBefore}, false, false},
        {"after without an anchor at the top",
         {"B"},
         fav,
         {kTop, std::nullopt, kAfter},
         false,
         false},
        {"history rows into a folder", {"h1"}, history, {"A", std::nullopt, kInto}, false, true},
        {"history rows beside an item of a folder",
         {"h1"},
         history,
         {"A", "n1", kBefore},
         false,
         true},
        {"history rows at the top level", {"h1"}, history, {kTop, "A", kBefore}, true, false},
        {"moving an item before itself", {"n1"}, fav, {"A", "n1", kBefore}, false, false},
        {"copying an item before itself", {"n1"}, fav, {"A", "n1", kBefore}, true, true},
        {"a folder into its own child", {"A"}, fav, {"A1", std::nullopt, kInto}, false, false},
        {"a folder into itself", {"A"}, fav, {"A", std::nullopt, kInto}, true, false},
        {"a folder beside an item of its own subtree",
         {"A"},
         fav,
         {"A1", "n2", kAfter},
         false,
         false},
        {"a folder into another folder", {"A"}, fav, {"B", std::nullopt, kInto}, false, true},
        {"an id the tree lacks", {"n1", "zz"}, fav, {"B", std::nullopt, kInto}, false, false},
        {"an id whose item is null", {"gone"}, fav, {"B", std::nullopt, kInto}, false, false},
        {"folders at the top level", {"B", "A1"}, fav, {kTop, "A", kBefore}, false, true},
        {"a note at the top level", {"B", "n1"}, fav, {kTop, std::nullopt, kInto}, false, false},
    };
    const Json tree = sample_tree();
    for (const Case& c : cases) {
        EXPECT_EQ(panel_drop_allowed(tree, drag_of(c.ids, c.kind), c.target, c.copy), c.allowed)
            << c.name;
    }
}

// C and D list each other as children. Dragging C into D is refused because D lies below C, while
// E is outside the loop and accepted. Finding D's subtree means walking C, D, C again, so a walk
// that did not remember the ids it has met would not return.
TEST(PanelDropAllowed, ASubtreeCycleEndsTheWalk) {
    Json tree = Json::object();
    tree["items"] =
        Json{{"C", {{"isFolder", true}}}, {"D", {{"isFolder", true}}}, {"E", {{"isFolder", true}}}};
    // The items carry no children of their own in this tree, so the loop is visible through
    // childrenById alone.
    tree["childrenById"] = Json{{"C", {"D"}}, {"D", {"C"}}};
    EXPECT_FALSE(panel_drop_allowed(tree, drag_of({"C"}), {"D", std::nullopt, kInto}, false));
    EXPECT_TRUE(panel_drop_allowed(tree, drag_of({"C"}), {"E", std::nullopt, kInto}, false));
}

TEST(CollectDescendantIds, WalksChildrenDepthFirstAndStopsAtIdsSeen) {
    // A itself stays out of the result, because the walk adds the children it reaches and nothing
    // below A leads back to it. The stray 5 is dropped, and n2 arrives by way of A1.
    std::set<std::string> below_a;
    collect_descendant_ids(sample_tree(), "A", below_a);
    EXPECT_EQ(below_a, (std::set<std::string>{"A1", "n1", "n2"}));

    // This tree has no childrenById, so the walk has to take the children from the items
    // themselves. The 3 beside B is no id and is skipped.
    Json cycle = Json::object();
    cycle["items"] = Json{{"A", {{"children", {"B", 3}}}}, {"B", {{"children", {"A"}}}}};
    std::set<std::string> ids;
    collect_descendant_ids(cycle, "A", ids);
    // The starting id turns up here because B lists it as a child. A caller that tests a target
    // against this set must therefore not rely on the start being absent from it, nor on it being
    // present.
    EXPECT_EQ(ids, (std::set<std::string>{"B", "A"}));

    // The result is added to the set passed in, which is not cleared first. An unknown start has
    // no children and leaves the earlier content as it was.
    std::set<std::string> none{"kept"};
    collect_descendant_ids(cycle, "missing", none);
    EXPECT_EQ(none, (std::set<std::string>{"kept"}));
}

TEST(PanelDropTargetEq, ComparesEveryFieldAndTreatsAbsenceAlike) {
    EXPECT_TRUE(panel_drop_target_eq(std::nullopt, std::nullopt));
    EXPECT_TRUE(
        panel_drop_target_eq(Target{kTop, std::nullopt, kInto}, Target{kTop, std::nullopt, kInto}));
    // A target without a folder means the top level and is still a target, so it must differ from
    // having no target at all.
    EXPECT_FALSE(panel_drop_target_eq(Target{kTop, std::nullopt, kInto}, std::nullopt));
    // The next three checks change one field at a time: the placement, the anchor and then the
    // folder.
    EXPECT_FALSE(panel_drop_target_eq(Target{"A", "n1", kBefore}, Target{"A", "n1", kAfter}));
    EXPECT_FALSE(panel_drop_target_eq(Target{"A", "n1", kBefore}, Target{"A", "n2", kBefore}));
    EXPECT_FALSE(
        panel_drop_target_eq(Target{"A", std::nullopt, kInto}, Target{kTop, std::nullopt, kInto}));
}

TEST(PanelFolderRowCandidate, BandsOfAThirdUpToTenPixels) {
    // In order: the row's folder, the favorite root, the path from that root down to the row, the
    // parent folder, and the first child when the row is open. Before and after name the parent
    // with the row as anchor, while into names the row and has no anchor.
    const PanelFolderRowSite row{"F", "R", {"R", "P", "F"}, "P", std::nullopt};
    const Target before{"P", "F", kBefore};
    const Target after{"P", "F", kAfter};
    const Target into{"F", std::nullopt, kInto};
    struct Case {
        float offset;
        float height;
        std::optional<Target> expected;
    };
    // The band is a third of the height, capped at 10 px: 24 gives 8, and 60 would give 20 but
    // gets 10. The limits belong to the middle, so 8 and 16 of 24 both mean into, while 7.9 and
    // 16.1 fall in the bands. Offsets 0 and 24 are still inside the row. A third of the smallest
    // positive float rounds to zero, so that height counts as none, and a NaN height must be
    // turned away too even though ordinary comparisons with it are false.
    const std::vector<Case> cases = {
        // 24 px: 8 px bands
        {0, 24, before},
        {7.9f, 24, before},
        {8, 24, into},
        {16, 24, into},
        {16.1f, 24, after},
        {24, 24, after},
        {-0.1f, 24, std::nullopt},
        {24.1f, 24, std::nullopt},
        // 60 px: 10 px bands
        {9.9f, 60, before},
        {10, 60, into},
        {50, 60, into},
        {50.1f, 60, after},
        // no height
        {0, 0, std::nullopt},
        {0, std::numeric_limits<float>::denorm_min(), std::nullopt},
        {1, std::nanf(""), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel_folder_row_candidate(row, c.offset, c.height, false), c.expected)
            << c.offset << " of " << c.height;
    }
    // Searching: only into the row.
    EXPECT_EQ(panel_folder_row_candidate(row, 1, 24, true), into);
    // A top-level row has no parent folder.
    const PanelFolderRowSite top{"T", "T", {"T"}, std::nullopt, std::nullopt};
    // The missing parent becomes a target without a folder, which is the top level, and the row
    // still serves as the anchor.
    EXPECT_EQ(panel_folder_row_candidate(top, 1, 24, false), (Target{kTop, "T", kBefore}));
}

TEST(PanelFolderRowCandidate, BelowAnOpenFolderMeansBeforeItsFirstChild) {
    // The first child is drawn right below an open row, so a line at the row's lower edge points
    // to the place above that child and not to the place after F in R. The upper band keeps its
    // usual meaning.
    const PanelFolderRowSite open{"F", "R", {"R", "F"}, "R", "child"};
    EXPECT_EQ(panel_folder_row_candidate(open, 23, 24, false), (Target{"F", "child", kBefore}));
    EXPECT_EQ(panel_folder_row_candidate(open, 1, 24, false), (Target{"R", "F", kBefore}));
}

TEST(PanelTileCandidate, FoldersTakeEdgeBandsOtherTilesHalves) {
    // The first two strings are the tile's own id and the folder whose children are on show. A
    // drop beside a tile names that folder with the tile as anchor; a drop into a folder tile
    // names the tile itself.
    const PanelTileSite folder{"F", "shown", "R", true, true};
    const PanelTileSite note{"N", "shown", "R", false, false};
    struct Case {
        const char* name;
        // A reference to one of the two sites above, which have to outlive the list of cases.
        const PanelTileSite& tile;
        float offset;
        float extent;
        bool reorder;
        std::optional<Target> expected;
    };
    // A folder needs a middle to drop into, so it gets the same bands as a folder row: 10 px of
    // 60, or 8 of 24, which puts offset 9 of 24 in the middle. Another tile has nothing to drop
    // into and is split in two, with the exact midpoint, 30 of 60, going to the second half.
    // Without reordering the bands vanish, so offset 1 on a folder means into, and on a note it
    // means nothing.
    const std::vector<Case> cases = {
        {"folder start band", folder, 9.9f, 60, true, Target{"shown", "F", kBefore}},
        {"folder middle", folder, 30, 60, true, Target{"F", std::nullopt, kInto}},
        {"folder end band", folder, 50.5f, 60, true, Target{"shown", "F", kAfter}},
        {"small folder: a third", folder, 9, 24, true, Target{"F", std::nullopt, kInto}},
        {"note first half", note, 29.9f, 60, true, Target{"shown", "N", kBefore}},
        {"note second half", note, 30, 60, true, Target{"shown", "N", kAfter}},
        {"no reorder: folder into", folder, 1, 60, false, Target{"F", std::nullopt, kInto}},
        {"no reorder: note nothing", note, 1, 60, false, std::nullopt},
        {"outside", note, 61, 60, true, std::nullopt},
        {"no extent", folder, 0, 0, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel_tile_candidate(c.tile, c.offset, c.extent, c.reorder), c.expected)
            << c.name;
}

TEST(PanelDropBand, CutsTheShownPlacementAlongTheAxis) {
    // With the vertical axis and 8 px bands, after starts at 20 + 24 - 8 = 36, and into covers
    // what remains between the bands, from 28 for 24 - 16 = 8 px. Along the horizontal axis the
    // height stays whole and the x range is cut: a 30 px after band starts at 10 + 60 - 30 = 40.
    // Two 40 px bands do not fit into 60 px, so the middle shrinks to width 0 at x = 50 and does
    // not turn negative.
    const uikit::Bounds tile{{10, 20}, {60, 24}};
    EXPECT_EQ(panel_drop_band(tile, true, 8, kBefore), (uikit::Bounds{{10, 20}, {60, 8}}));
    EXPECT_EQ(panel_drop_band(tile, true, 8, kAfter), (uikit::Bounds{{10, 36}, {60, 8}}));
    EXPECT_EQ(panel_drop_band(tile, true, 8, kInto), (uikit::Bounds{{10, 28}, {60, 8}}));
    EXPECT_EQ(panel_drop_band(tile, false, 30, kAfter), (uikit::Bounds{{40, 20}, {30, 24}}));
    EXPECT_EQ(panel_drop_band(tile, false, 40, kInto), (uikit::Bounds{{50, 20}, {0, 24}}));
}

TEST(PanelAutoScrollSpeed, GrowsTowardsEachEdgeWithinTheZone) {
    struct Case {
        float top;
        float height;
        float y;
        std::optional<float> speed;
    };
    // The zone is a third of the height, capped at 28 px, and the speed falls evenly from 420 at
    // the edge to nothing at the zone's inner limit. At y = 114 the pointer is 14 px below the
    // top, so the speed is 420 * (1 - 14 / 28) = 210, negative because it scrolls up; y = 386 is
    // 14 px above the bottom and gives +210. The top edge belongs to the list, whereas the bottom
    // edge at 400 is already outside.
    const std::vector<Case> cases = {
        // 300 px: 28 px zones
        {100, 300, 100, -420.0f},
        {100, 300, 114, -210.0f},
        {100, 300, 128, std::nullopt},
        {100, 300, 372, std::nullopt},
        {100, 300, 386, 210.0f},
        {100, 300, 399, 420.0f * (1 - 1.0f / 28)},
        {100, 300, 400, std::nullopt},
        {100, 300, 99.9f, std::nullopt},
        // 30 px: 10 px zones
        {0, 30, 5, -210.0f},
        // no list
        {0, 0, 0, std::nullopt},
        {0, -5, 0, std::nullopt},
        {0, std::numeric_limits<float>::infinity(), 0, std::nullopt},
        {0, 300, std::nanf(""), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> speed = panel_auto_scroll_speed(c.top, c.height, c.y);
        // This has to be an assertion that ends the test, because a mismatch would let the
        // comparison below read an expected speed that is not there.
        ASSERT_EQ(speed.has_value(), c.speed.has_value()) << c.y << " over " << c.height;
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, 0.01) << c.y << " over " << c.height;
        }
    }
}

TEST(PanelDropColumnDrops, TakeOnlyTheirOwnTargets) {
    const std::optional<Target> into_row = Target{"F", std::nullopt, kInto};
    const std::optional<Target> beside_row = Target{"P", "F", kAfter};
    const std::optional<Target> top = Target{kTop, std::nullopt, kInto};
    EXPECT_EQ(panel_folder_row_drop_target(into_row, "F"), into_row);
    EXPECT_EQ(panel_folder_row_drop_target(beside_row, "F"), beside_row);
    // A row claims a target that names it either as folder or as anchor, so the same drop after F
    // inside P is accepted by the row of F and by the row of P.
    EXPECT_EQ(panel_folder_row_drop_target(beside_row, "P"), beside_row);
    EXPECT_EQ(panel_folder_row_drop_target(into_row, "G"), std::nullopt);
    EXPECT_EQ(panel_folder_row_drop_target(std::nullopt, "F"), std::nullopt);
    EXPECT_EQ(panel_folder_column_drop_target(top), top);
    EXPECT_EQ(panel_folder_column_drop_target(into_row), std::nullopt);
    // The column takes just the plain top-level drop. With an anchor the target is a place beside
    // a row and is left to that row.
    EXPECT_EQ(panel_folder_column_drop_target(Target{kTop, "A", kBefore}), std::nullopt);
}

// ----- Over a shown panel

class PanelDropTargets : public PanelDragFixture {
protected:
    // The page shows folder A, reached from the favorite root R, and can go back. Later tests lean
    // on this: drops into the item area go to A, and target paths start out from R, A. R itself is
    // not an item of the sample tree.
    void SetUp() override {
        PanelDragFixture::SetUp();
        panel().page.tree = sample_tree();
        panel().page.favorite_id = "R";
        panel().page.navigation_path = {"R", "A"};
        panel().page.page = Json{{"currentFavorId", "A"}, {"canGoBack", true}};
    }
    // Runs the shared step alone, which settles the shown target and the path. The route is left
    // to publish, so a test has to call this first and publish second.
    void update(const ContentDrag& drag, std::optional<Target> candidate, bool copy = false) {
        with_window([&](uikit::Window& w) {
            update_panel_drop_target(panel(), drag, std::move(candidate), copy, w, handlers_);
        });
    }
    void publish(const ContentDrag& drag, uikit::Bounds hot) {
        with_window([&](uikit::Window& w) { publish_panel_drop_route(panel(), drag, hot, w); });
    }
    // A move at `at` over an element with `bounds`.
    uikit::DragMoveEvent<ContentDrag> move(const ContentDrag& drag, uikit::Bounds bounds,
                                           uikit::Point at) {
        // The point is in the same coordinates as the bounds and is not relative to them: at y =
        // 112 over a row that starts at 100, the pointer is 12 px into the row.
        return {uikit::MouseMoveEvent{at, uikit::MouseButton::Left, {}}, bounds, drag};
    }
    // A window on screen, whose refreshes become frames.
    uikit::AnyWindowHandle shown_window() {
        uikit::WindowOptions options;
        options.centered_size = {200, 100};
        options.focus = false;
        auto opened = app_.open_window<content_drag_test::DragWindowView>(
            options, [](uikit::Window&, uikit::App& owner) {
                return owner.make<content_drag_test::DragWindowView>(
                    [](uikit::Context<content_drag_test::DragWindowView>&) {
                        return content_drag_test::DragWindowView{
                            std::make_shared<content_drag_test::WindowLog>()};
                    });
            });
        // The function returns a value, and the ASSERT macros of GoogleTest work only in functions
        // that return void.
        EXPECT_TRUE(opened.has_value());
        return uikit::AnyWindowHandle(opened->window_id());
    }
    // The frames drawn once the next frame tick has passed.
    std::uint64_t frames(const uikit::AnyWindowHandle& window) {
        // The callback shares ownership of the flag, so the flag stays valid even if the tick
        // comes after this function has returned.
        auto ticked = std::make_shared<bool>(false);
        (void)window.update(app_, [&](uikit::Window& w, uikit::App&) {
            w.on_next_frame([ticked](uikit::Window&, uikit::App&) { *ticked = true; });
        });
        // The count is read only after the tick, so that a redraw asked for just before the call
        // has had its chance to be drawn. The tick itself must not add a frame, or two calls with
        // nothing between them would differ.
        EXPECT_TRUE(app_.foreground().run_until([&] { return *ticked; }));
        std::uint64_t count = 0;
        (void)window.update(app_, [&](uikit::Window& w, uikit::App&) { count = w.frame_count(); });
        return count;
    }
};

TEST_F(PanelDropTargets, AnAllowedCandidateIsShownPublishedAndArmed) {
    const ContentDrag drag = drag_of({"n1"});
    update(drag, Target{"B", std::nullopt, kInto});
    ASSERT_EQ(panel().drag.shown_target, (Target{"B", std::nullopt, kInto}));
    EXPECT_TRUE(panel().drag.handling);
    ASSERT_TRUE(panel().drag.active_drag.has_value());
    EXPECT_EQ(panel().drag.active_drag->gesture_id, drag.gesture_id);
    // One update reports the overlay exactly once.
    EXPECT_EQ(overlay_reports_, std::vector<bool>{true});

    publish(drag, uikit::Bounds{{10, 20}, {30, 8}});
    const std::optional<WindowDropRoute> published = route();
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->target, (Target{"B", std::nullopt, kInto}));
    EXPECT_EQ(published->drag.gesture_id, drag.gesture_id);
    // The window's corner is at 100, 50 on the screen. The window coordinate is scaled first and
    // then cut to a whole number: at a scale of 1.5, x = 10 becomes 100 + 15 = 115 and y = 20
    // becomes 50 + 30 = 80.
    EXPECT_EQ(published->screen_rect.left, 100 + std::int32_t(10 * scale_));
    EXPECT_EQ(published->screen_rect.top, 50 + std::int32_t(20 * scale_));
    // The armed drop notes the gesture together with the presentation and load generations it was
    // made under, which ties it to this one showing of the panel.
    ASSERT_TRUE(panel().drag.armed_drop.has_value());
    EXPECT_EQ(panel().drag.armed_drop->gesture_id, drag.gesture_id);
    EXPECT_EQ(panel().drag.armed_drop->presentation_generation, kShownGeneration);
    EXPECT_EQ(panel().drag.armed_drop->load_generation, panel().presentation.load_generation);
}

TEST_F(PanelDropTargets, ARefusedCandidateShowsNothingAndTakesTheRouteDown) {
    const ContentDrag drag = drag_of({"A"});
    update(drag, Target{"B", std::nullopt, kInto});
    publish(drag, uikit::Bounds{{0, 0}, {10, 10}});
    // Makes sure there is a route to take down; without it the last check of the test would also
    // pass if nothing had been published at all.
    ASSERT_TRUE(route().has_value());

    // A folder into its own child: refused, but kept as the last proposal.
    update(drag, Target{"A1", std::nullopt, kInto});
    EXPECT_EQ(panel().drag.shown_target, std::nullopt);
    // The proposal outlives the refusal, so last_hover_target tells what the pointer is over and
    // shown_target tells what may be dropped there.
    EXPECT_EQ(panel().drag.last_hover_target, (Target{"A1", std::nullopt, kInto}));
    publish(drag, uikit::Bounds{{0, 0}, {10, 10}});
    // Publishing without a shown target withdraws the earlier route and does not leave it in place
    // with its old target.
    EXPECT_FALSE(route().has_value());
}

TEST_F(PanelDropTargets, NothingChangesWhileThePanelCannotTakeADrop) {
    struct Case {
        const char* name;
        std::function<void(PanelDropTargets&)> arrange;
    };
    const std::vector<Case> cases = {
        {"a command in flight", [](PanelDropTargets& t) { t.panel().command.in_flight = true; }},
        {"the page loading", [](PanelDropTargets& t) { t.panel().page.page_loading = true; }},
        {"the host hid the panel",
         [](PanelDropTargets& t) {
             t.store_host_.panel->lock()->window_visible = false;
         }},
        {"an older presentation",
         [](PanelDropTargets& t) { t.panel().presentation.presentation_generation = 3; }},
    };
    // Each round presents the panel anew and clears both flags, so that the obstacle of its own
    // case is the one being tested and not a leftover of the round before.
    for (const Case& c : cases) {
        present();
        panel().command.in_flight = false;
        panel().page.page_loading = false;
        c.arrange(*this);
        const ContentDrag drag = drag_of({"n1"});
        update(drag, Target{"B", std::nullopt, kInto});
        publish(drag, uikit::Bounds{{0, 0}, {10, 10}});
        EXPECT_FALSE(panel().drag.handling) << c.name;
        EXPECT_EQ(panel().drag.shown_target, std::nullopt) << c.name;
        // Unlike a refused candidate, which is kept as the last proposal, a candidate over a panel
        // that cannot take drops is not recorded at all.
        EXPECT_EQ(panel().drag.last_hover_target, std::nullopt) << c.name;
        EXPECT_FALSE(route().has_value()) << c.name;
    }
    // An ended gesture too.
    present();
    panel().command.in_flight = false;
    panel().page.page_loading = false;
    const ContentDrag ended = drag_of({"n1"});
    // The drag still holds its ids and source after this; what stops the update is the state of
    // the gesture it points to. The assertion shows that the gesture was still open until now.
    ASSERT_TRUE(finish_drag_gesture(ended.gesture.get(), DragFinish::Ended));
    update(ended, Target{"B", std::nullopt, kInto});
    EXPECT_FALSE(panel().drag.handling);
}

TEST_F(PanelDropTargets, TheTargetPathFollowsTheNavigationPathOrTheTree) {
    const ContentDrag drag = drag_of({"n0"});
    // On the navigation path: cut after it.
    update(drag, Target{"R", "A", kBefore});
    // R is not an item of the sample tree, and the path is cut to it all the same: the path
    // follows the proposed target's folder and not the anchor A.
    EXPECT_EQ(panel().drag.target_path, (std::vector<std::string>{"R"}));
    // A child of the navigation path's last folder: appended.
    update(drag, Target{"A1", std::nullopt, kInto});
    EXPECT_EQ(panel().drag.target_path, (std::vector<std::string>{"R", "A", "A1"}));
    EXPECT_TRUE(found_paths_.empty());
    // Elsewhere: searched from the panel root.
    update(drag, Target{"B", std::nullopt, kInto});
    // The middle entry comes from the fixture's search handler, which shows that the handler's
    // answer is taken over whole.
    EXPECT_EQ(panel().drag.target_path, (std::vector<std::string>{"R", "searched", "B"}));
    // One search for three proposals: the first two were answered from the navigation path without
    // asking the handler.
    ASSERT_EQ(found_paths_.size(), 1U);
    EXPECT_EQ(found_paths_[0], (std::pair<std::string, std::string>{"R", "B"}));
    // No folder, no path.
    update(drag, Target{kTop, std::nullopt, kInto});
    EXPECT_EQ(panel().drag.target_path, std::nullopt);
}

TEST_F(PanelDropTargets, OnlyAChangedShownTargetRedraws) {
    const uikit::AnyWindowHandle window = shown_window();
    // Unlike the fixture's update, this goes to the one window on screen, whose frames are being
    // counted.
    const auto update_on_screen = [&](const ContentDrag& drag, Target candidate) {
        (void)window.update(app_, [&](uikit::Window& w, uikit::App&) {
            update_panel_drop_target(panel(), drag, candidate, false, w, handlers_);
        });
    };
    const ContentDrag drag = drag_of({"n1"});
    update_on_screen(drag, Target{"B", std::nullopt, kInto});
    // The baseline is taken after the first target has been drawn, so the frames of opening the
    // window are already in it.
    const std::uint64_t after_first = frames(window);
    update_on_screen(drag, Target{"B", std::nullopt, kInto});
    update_on_screen(drag, Target{"B", std::nullopt, kInto});
    EXPECT_EQ(frames(window), after_first);
    update_on_screen(drag, Target{"A", "n0", DropPlacement::Before});
    // Only growth is checked, as a changed target may take more than one frame to draw.
    EXPECT_GT(frames(window), after_first);
}

TEST_F(PanelDropTargets, AFolderRowPublishesTheBandOfItsTargetAndSpringsIntoExpansion) {
    const ContentDrag drag = drag_of({"n0"});
    const PanelFolderRowSite row{"A1", "R", {"R", "A", "A1"}, "A", std::nullopt};
    const uikit::Bounds bounds{{0, 100}, {120, 24}};
    with_window([&](uikit::Window& w) {
        // The row covers y 100 to 124 with 8 px bands, so y = 112 is offset 12, in the middle.
        panel_folder_row_drag_move(panel(), move(drag, bounds, {5, 112}), row, w, handlers_);
    });
    EXPECT_EQ(panel().drag.shown_target, (Target{"A1", std::nullopt, kInto}));
    EXPECT_EQ(panel().drag.target_path, (std::vector<std::string>{"R", "A", "A1"}));
    std::optional<WindowDropRoute> published = route();
    ASSERT_TRUE(published.has_value());
    // The route covers the middle band alone, 108 to 116, and not the whole row: a release in the
    // upper or lower band would mean another target.
    EXPECT_EQ(published->screen_rect.top, 50 + std::int32_t(108 * scale_));
    EXPECT_EQ(published->screen_rect.bottom, 50 + std::int32_t(116 * scale_));
    ASSERT_TRUE(panel().drag.hover_open.has_value());
    EXPECT_EQ(panel().drag.hover_open->folder_id, "A1");
    EXPECT_EQ(panel().drag.hover_open->favorite_id, "R");
    // A folder row springs into expansion in the column, whereas the back button further down
    // springs with Open.
    EXPECT_EQ(panel().drag.hover_open->mode, PanelHoverOpenMode::Expand);

    // The top band: before the row in its parent; the path loses the row; no spring.
    with_window([&](uikit::Window& w) {
        panel_folder_row_drag_move(panel(), move(drag, bounds, {5, 101}), row, w, handlers_);
    });
    EXPECT_EQ(panel().drag.shown_target, (Target{"A", "A1", kBefore}));
    EXPECT_EQ(panel().drag.target_path, (std::vector<std::string>{"R", "A"}));
    // Leaving the middle of the row cancels the pending spring, so a folder does not expand while
    // the user aims between rows.
    EXPECT_FALSE(panel().drag.hover_open.has_value());
    published = route();
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->screen_rect.bottom, 50 + std::int32_t(108 * scale_));

    // A move outside the row changes nothing.
    with_window([&](uikit::Window& w) {
        panel_folder_row_drag_move(panel(), move(drag, bounds, {5, 130}), row, w, handlers_);
    });
    // Offset 30 is past the 24 px row. The move yields no candidate, and the earlier target is
    // kept and not cleared.
    EXPECT_EQ(panel().drag.shown_target, (Target{"A", "A1", kBefore}));
}

TEST_F(PanelDropTargets, TheBackButtonTakesDropsOnlyWhileThePageCanGoBack) {
    const ContentDrag drag = drag_of({"n1"});
    const uikit::Bounds button{{0, 0}, {28, 28}};
    back_target_ = "B";
    // A string is not a JSON true, so the button stays closed to drops.
    panel().page.page["canGoBack"] = "yes";
    with_window([&](uikit::Window& w) {
        panel_back_button_drag_move(panel(), move(drag, button, {4, 4}), w, handlers_);
    });
    EXPECT_FALSE(panel().drag.handling);
    EXPECT_EQ(panel().drag.last_hover_target, std::nullopt);

    panel().page.page["canGoBack"] = true;
    with_window([&](uikit::Window& w) {
        panel_back_button_drag_move(panel(), move(drag, button, {4, 4}), w, handlers_);
    });
    EXPECT_EQ(panel().drag.shown_target, (Target{"B", std::nullopt, kInto}));
    ASSERT_TRUE(panel().drag.hover_open.has_value());
    EXPECT_EQ(panel().drag.hover_open->mode, PanelHoverOpenMode::Open);
    EXPECT_EQ(panel().drag.hover_open->favorite_id, "R");
    // On release the target is worked out again from the last proposal and the folder the button
    // leads to; here both name B.
    EXPECT_EQ(panel_back_drop_target(panel().drag.last_hover_target, back_target_),
              (Target{"B", std::nullopt, kInto}));
}

TEST_F(PanelDropTargets, TheFolderColumnProposesTheTopLevelShownOnlyForFolders) {
    const uikit::Bounds column{{0, 40}, {120, 300}};
    const ContentDrag notes = drag_of({"n1"});
    with_window([&](uikit::Window& w) {
        panel_folder_column_drag_move(panel(), move(notes, column, {10, 200}), w, handlers_);
    });
    // The proposal is recorded but not shown, because a note may not lie at the top level.
    EXPECT_EQ(panel().drag.last_hover_target, (Target{kTop, std::nullopt, kInto}));
    EXPECT_EQ(panel().drag.shown_target, std::nullopt);
    // y = 200 is 160 px into a 300 px column, far outside the 28 px zones at its edges.
    EXPECT_FALSE(panel().drag.auto_scroll.has_value());

    const ContentDrag folders = drag_of({"B"});
    with_window([&](uikit::Window& w) {
        panel_folder_column_drag_move(panel(), move(folders, column, {10, 41}), w, handlers_);
    });
    EXPECT_EQ(panel().drag.shown_target, (Target{kTop, std::nullopt, kInto}));
    ASSERT_TRUE(panel().drag.auto_scroll.has_value());
    EXPECT_EQ(panel().drag.auto_scroll->list, PanelScrollList::Folders);
    // y = 41 is 1 px below the column's top, which gives about -420 * (1 - 1 / 28) = -405, so the
    // list scrolls up.
    EXPECT_LT(panel().drag.auto_scroll->speed, 0);
}

TEST_F(PanelDropTargets, TilesFollowTheReorderRules) {
    const uikit::Bounds tile{{0, 0}, {200, 30}};
    const PanelTileSite folder{"A1", "A", "R", true, true};
    const PanelTileSite note{"n1", "A", "R", false, true};
    const ContentDrag drag = drag_of({"n0"});

    // Searching: a folder tile takes a drop into it, another tile none.
    panel().page.search_text = "x";
    with_window([&](uikit::Window& w) {
        panel_tile_drag_move(panel(), move(drag, tile, {5, 2}), folder, w, handlers_);
    });
    EXPECT_EQ(panel().drag.shown_target, (Target{"A1", std::nullopt, kInto}));
    EXPECT_TRUE(panel().drag.hover_open.has_value());
    with_window([&](uikit::Window& w) {
        panel_tile_drag_move(panel(), move(drag, tile, {5, 2}), note, w, handlers_);
    });
    // A tile that takes no drop clears the proposal and the spring left by the folder tile before
    // it.
    EXPECT_EQ(panel().drag.last_hover_target, std::nullopt);
    EXPECT_FALSE(panel().drag.hover_open.has_value());

    // The detached pseudo-folder: the same.
    panel().page.search_text = "  ";
    panel().page.page["currentFavorId"] = std::string(kDetachedOrphansPage);
    // The search text is now just spaces, so the refusal has to come from the pseudo-folder.
    EXPECT_FALSE(panel_can_reorder_children(panel()));
    with_window([&](uikit::Window& w) {
        panel_tile_drag_move(panel(), move(drag, tile, {5, 20}), note, w, handlers_);
    });
    EXPECT_EQ(panel().drag.last_hover_target, std::nullopt);

    // A page that refuses reordering, then one that allows it.
    panel().page.page["currentFavorId"] = "A";
    panel().page.page["canReorderChildren"] = false;
    EXPECT_FALSE(panel_can_reorder_children(panel()));
    panel().page.page["canReorderChildren"] = "no";
    // Only a JSON false forbids reordering; any other kind of value, such as this string, leaves
    // it allowed. That is the reverse of canGoBack, which needs a real true. The search text is
    // still two spaces here, so blank text does not count as searching.
    EXPECT_TRUE(panel_can_reorder_children(panel()));
    with_window([&](uikit::Window& w) {
        panel_tile_drag_move(panel(), move(drag, tile, {5, 20}), note, w, handlers_);
    });
    EXPECT_EQ(panel().drag.shown_target, (Target{"A", "n1", kAfter}));
    const std::optional<WindowDropRoute> published = route();
    ASSERT_TRUE(published.has_value());
    // Offset 20 of 30 lies in the second half, and the route covers just that half, from 15 on.
    EXPECT_EQ(published->screen_rect.top, 50 + std::int32_t(15 * scale_));
    EXPECT_EQ(panel_tile_drop_target(panel().drag.last_hover_target, "n1"),
              (Target{"A", "n1", kAfter}));
}

TEST_F(PanelDropTargets, TheItemAreaDropsIntoTheFolderShownAndScrollsItsList) {
    const ContentDrag drag = drag_of({"n0"});
    const uikit::Bounds area{{0, 60}, {300, 300}};
    const uikit::Bounds list{{0, 60}, {300, 300}};
    with_window([&](uikit::Window& w) {
        panel_item_area_drag_move(panel(), move(drag, area, {50, 355}), list, w, handlers_);
    });
    // The target is the folder the page shows, A, with no anchor.
    EXPECT_EQ(panel().drag.shown_target, (Target{"A", std::nullopt, kInto}));
    ASSERT_TRUE(panel().drag.auto_scroll.has_value());
    EXPECT_EQ(panel().drag.auto_scroll->list, PanelScrollList::Items);
    // The list ends at 360 and the pointer is 5 px above that, so the speed is positive, about 420
    // * (1 - 5 / 28) = 345.
    EXPECT_GT(panel().drag.auto_scroll->speed, 0);

    // A list not measured yet never scrolls.
    with_window([&](uikit::Window& w) {
        panel_item_area_drag_move(panel(), move(drag, area, {50, 355}), uikit::Bounds{}, w,
                                  handlers_);
    });
    // Empty bounds have no height and so no speed, and the scroll armed by the move before is
    // dropped as well.
    EXPECT_FALSE(panel().drag.auto_scroll.has_value());
}

TEST_F(PanelDropTargets, ARunningScrollOfTheSameListKeepsItsLastStep) {
    const PanelClock::time_point t0{std::chrono::seconds(100)};
    const uikit::Bounds list{{0, 0}, {100, 300}};
    arm_panel_auto_scroll(panel(), PanelScrollList::Items, list, 5, t0);
    arm_panel_auto_scroll(panel(), PanelScrollList::Items, list, 2, t0 + std::chrono::seconds(1));
    ASSERT_TRUE(panel().drag.auto_scroll.has_value());
    // The second call comes a second later for the same list. It brings the speed up to date, to
    // -420 * (1 - 2 / 28) = -390, but leaves the time of the last step alone, so pointer moves do
    // not restart the running scroll's clock.
    EXPECT_EQ(panel().drag.auto_scroll->last_step, t0);
    EXPECT_NEAR(panel().drag.auto_scroll->speed, -420 * (1 - 2.0f / 28), 0.01);
    arm_panel_auto_scroll(panel(), PanelScrollList::Folders, list, 2, t0 + std::chrono::seconds(2));
    // Another list starts a scroll of its own, with its own time.
    EXPECT_EQ(panel().drag.auto_scroll->last_step, t0 + std::chrono::seconds(2));
    // y = 150 is in the middle of the list, outside both zones, so the call disarms the scroll
    // even though the list is the same.
    arm_panel_auto_scroll(panel(), PanelScrollList::Folders, list, 150, t0);
    EXPECT_FALSE(panel().drag.auto_scroll.has_value());
}

}  // namespace
}  // namespace qm::panel_drop_targets_test
