#include "ui/editor/model/editor_dock_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qm {
namespace {

TEST(DockLayout, PlacesTheEditorRightOfTheCompanionAndPushesOnlyWhenNeeded) {
    struct Case {
        const char* label;
        DockRect companion;
        std::int64_t preferred;
        std::int64_t minimum;
        std::int64_t work_x;
        std::int64_t work_width;
        DockLayout expected;
    };
    const Case cases[] = {
        {"fits: the companion stays",
         {100, 50, 800, 900},
         480,
         320,
         0,
         1920,
         {100, {900, 50, 480, 900}}},
        {"too far right: pulled left just enough",
         {1500, 50, 800, 900},
         480,
         320,
         0,
         1920,
         {640, {1440, 50, 480, 900}}},
        {"too wide together: editor ends at the right edge",
         {0, 50, 1800, 900},
         480,
         320,
         0,
         1920,
         {-200, {1600, 50, 320, 900}}},
        {"over the left edge: pulled in",
         {-300, 10, 800, 700},
         480,
         320,
         0,
         1920,
         {0, {800, 10, 480, 700}}},
        {"preferred below the minimum: the minimum",
         {100, 0, 800, 600},
         100,
         320,
         0,
         1920,
         {100, {900, 0, 320, 600}}},
        {"free width between minimum and preferred",
         {100, 0, 1500, 600},
         480,
         320,
         0,
         1920,
         {0, {1500, 0, 420, 600}}},
        {"work area of a second monitor",
         {2000, 0, 800, 600},
         480,
         320,
         1920,
         1920,
         {2000, {2800, 0, 480, 600}}},
        {"second monitor, pulled left",
         {3500, 0, 800, 600},
         480,
         320,
         1920,
         1920,
         {2560, {3360, 0, 480, 600}}},
        {"minimum larger than the work area",
         {0, 0, 100, 100},
         480,
         5000,
         0,
         300,
         {-100, {0, 0, 300, 100}}},
        {"empty work area counts as one pixel", {0, 0, 0, 10}, 0, 0, 0, 0, {0, {0, 0, 1, 10}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_dock_layout(c.companion, c.preferred, c.minimum, c.work_x, c.work_width),
                  c.expected)
            << c.label;
    }
}

TEST(DockLayout, CompanionThatMustStayGetsTheEditorOnTheSideThatFits) {
    struct Case {
        const char* label;
        DockRect companion;
        DockLayout expected;
    };
    const Case cases[] = {
        {"room on the right", {100, 50, 800, 900}, {100, {900, 50, 480, 900}}},
        {"tucked at the right edge: on its left",
         {1919, 50, 800, 900},
         {1919, {1439, 50, 480, 900}}},
        {"no room on either side, more on the right: at the right edge",
         {100, 0, 1600, 600},
         {100, {1600, 0, 320, 600}}},
        {"no room on either side, more on the left: at the left edge",
         {200, 0, 1600, 600},
         {200, {0, 0, 320, 600}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_dock_layout_fixed_companion(c.companion, 480, 320, 0, 1920), c.expected)
            << c.label;
    }
}

TEST(DockLayout, TheEditorTakesTheFreeRoomBesideACompanionThatStays) {
    struct Case {
        const char* label;
        DockRect companion;
        std::int64_t preferred;
        std::int64_t minimum;
        std::int64_t work_width;
        std::optional<DockLayout> expected;
    };
    const Case cases[] = {
        {"room for the preferred width on the right",
         {100, 50, 800, 900},
         480,
         320,
         1920,
         DockLayout{100, {900, 50, 480, 900}}},
        {"less room on the right than preferred, more than the minimum: narrower",
         {60, 0, 630, 800},
         650,
         480,
         1280,
         DockLayout{60, {690, 0, 590, 800}}},
        {"no room on the right: on the left at the preferred width",
         {1100, 50, 800, 900},
         480,
         320,
         1920,
         DockLayout{1100, {620, 50, 480, 900}}},
        {"on the left, narrower than preferred",
         {400, 0, 1300, 600},
         480,
         320,
         1920,
         DockLayout{400, {0, 0, 400, 600}}},
        {"the minimum fits on neither side", {100, 0, 1600, 600}, 480, 320, 1920, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dock_layout_in_free_room(c.companion, c.preferred, c.minimum, 0, c.work_width),
                  c.expected)
            << c.label;
    }
}

TEST(DockLayout, MinimumWidthFollowsTheCompanionsDpiAndIsCappedAtHalfTheWorkArea) {
    struct Case {
        double token;
        std::uint32_t dpi;
        std::int64_t work_width;
        std::int64_t expected;
    };
    const Case cases[] = {
        {320, 96, 1920, 320},  {320, 144, 1920, 480}, {320, 72, 1920, 320},
        {320, 96, 600, 300},   {320, 96, 601, 300},   {320, 96, 1, 1},
        {320, 96, 0, 1},       {321, 120, 1920, 401},  // 401.25 rounds down
        {322, 120, 1920, 403},                         // 402.5 rounds away from zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(docked_min_width(c.token, c.dpi, c.work_width), c.expected)
            << c.token << " at " << c.dpi << " in " << c.work_width;
    }
}

TEST(DockLayout, LogicalAndPhysicalPixelsAtTheWindowsDpi) {
    EXPECT_EQ(dock_logical_to_physical(480, 144), 720);
    EXPECT_EQ(dock_logical_to_physical(480, 0), 480);
    EXPECT_EQ(dock_logical_to_physical(-0.5, 96), -1);
    EXPECT_EQ(dock_logical_to_physical(std::numeric_limits<double>::infinity(), 96), 0);
    EXPECT_EQ(dock_logical_to_physical(1e12, 96), std::numeric_limits<std::int32_t>::max());
    EXPECT_DOUBLE_EQ(dock_physical_to_logical(721, 144), 480.6666666666667);
    EXPECT_DOUBLE_EQ(dock_physical_to_logical(500, 50), 500);
    EXPECT_EQ(saturate_dock_coordinate(std::int64_t{1} << 40),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturate_dock_coordinate(-(std::int64_t{1} << 40)),
              std::numeric_limits<std::int32_t>::min());
}

TEST(DockLayout, WindowRectAddsTheFramesInvisibleBorders) {
    const DockWindowGeometry framed{{95, 40, 490, 620}, {100, 45, 480, 610}};
    EXPECT_EQ(dock_window_rect_for({900, 50, 480, 900}, framed), (DockRect{895, 45, 490, 910}));
    const DockWindowGeometry frameless{{10, 10, 300, 300}, {10, 10, 300, 300}};
    EXPECT_EQ(dock_window_rect_for({900, 50, 480, 900}, frameless), (DockRect{900, 50, 480, 900}));
}

TEST(DockIds, AreNeverZero) {
    std::uint64_t counter = 0;
    EXPECT_EQ(next_dock_id(counter), 1u);
    EXPECT_EQ(counter, 1u);
    counter = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(next_dock_id(counter), 1u);
    EXPECT_EQ(counter, 1u);
}

DockRecord new_record(DockWindowId editor, DockWindowId companion, std::uint64_t id) {
    DockRecord record;
    record.editor = editor;
    record.companion = companion;
    record.dock_id = id;
    record.preferred_width = 480;
    record.last_companion_rect = {100, 50, 800, 900};
    return record;
}

TEST(DockRegistryRecords, OperationsNamingAnotherDockingChangeNothing) {
    DockRegistry registry;
    registry.insert(new_record(1, 2, 7));
    const DockRecord before = *registry.copy(1, 7);
    EXPECT_TRUE(before.busy);
    EXPECT_TRUE(before.show_pending);
    EXPECT_TRUE(before.restore_allowed);
    EXPECT_FALSE(before.sync_posted);

    registry.end_configuration(1, 8);
    registry.clear_show_pending(1, 8);
    registry.forget_home(1, 8);
    registry.save_home(1, 8, {0, 0, 1, 1});
    registry.set_preferred_width(1, 8, 960, 192);
    registry.store_companion_rect(1, 8, {0, 0, 1, 1});
    EXPECT_FALSE(registry.mark_sync_posted(1, 8));
    EXPECT_FALSE(registry.begin_pass(1, 8));
    EXPECT_FALSE(registry.remove(1, 8).has_value());
    EXPECT_EQ(registry.copy(1, 7), before);
    EXPECT_FALSE(registry.copy(1, 8).has_value());
}

TEST(DockRegistryRecords, PassesAreCoalescedAndNeverRequestedWhileBusy) {
    DockRegistry registry;
    registry.insert(new_record(1, 2, 7));
    // Busy while configuring: no request, no pass.
    EXPECT_FALSE(registry.mark_sync_posted(1, 7));
    EXPECT_FALSE(registry.begin_pass(1, 7));
    registry.end_configuration(1, 7);

    EXPECT_TRUE(registry.mark_sync_posted(1, 7));
    EXPECT_FALSE(registry.mark_sync_posted(1, 7));  // one waiting at most
    EXPECT_TRUE(registry.begin_pass(1, 7));         // clears the request, sets busy
    EXPECT_FALSE(registry.copy(1, 7)->sync_posted);
    EXPECT_FALSE(registry.mark_sync_posted(1, 7));
    EXPECT_FALSE(registry.begin_pass(1, 7));
    registry.end_pass(1, 7);
    EXPECT_TRUE(registry.mark_sync_posted(1, 7));
    registry.clear_sync_posted(1, 7);
    EXPECT_TRUE(registry.mark_sync_posted(1, 7));
}

TEST(DockRegistryRecords, HomeIsKeptUntilTheUserMovesTheCompanion) {
    DockRegistry registry;
    registry.insert(new_record(1, 2, 7));
    // A change seen during configuration or a pass is the docking's own.
    registry.check_companion_rect(1, 7, {5, 5, 800, 900});
    EXPECT_TRUE(registry.copy(1, 7)->restore_allowed);
    registry.end_configuration(1, 7);

    registry.save_home(1, 7, {1500, 50, 800, 900});
    registry.save_home(1, 7, {640, 50, 800, 900});  // the first home stays
    EXPECT_EQ(registry.copy(1, 7)->home_rect, (DockRect{1500, 50, 800, 900}));
    registry.store_companion_rect(1, 7, {640, 50, 800, 900});
    registry.check_companion_rect(1, 7, {640, 50, 800, 900});  // unchanged
    EXPECT_TRUE(registry.copy(1, 7)->restore_allowed);

    registry.check_companion_rect(1, 7, {600, 50, 800, 900});
    const DockRecord moved = *registry.copy(1, 7);
    EXPECT_FALSE(moved.restore_allowed);
    EXPECT_FALSE(moved.home_rect.has_value());
    EXPECT_EQ(moved.last_companion_rect, (DockRect{600, 50, 800, 900}));
    registry.save_home(1, 7, {1, 1, 1, 1});  // never again
    EXPECT_FALSE(registry.copy(1, 7)->home_rect.has_value());
}

// X reports a window's changes after the fact, some late: what the docking read before the
// companion had its place, and the rect a companion the docking moved is reported at until the
// window manager has moved it, are no move of the user's.
TEST(DockRegistryRecords, LateReportsOfTheCompanionsPlaceAreNotTheUsersMove) {
    DockRegistry registry;
    registry.insert(new_record(1, 2, 7));  // read before the companion was seen mapped
    registry.end_configuration(1, 7);
    const DockRect placed{160, 40, 960, 500};
    registry.check_companion_rect(1, 7, placed);  // where the window manager put it
    EXPECT_TRUE(registry.copy(1, 7)->restore_allowed);
    EXPECT_EQ(registry.copy(1, 7)->last_companion_rect, placed);

    // A pass pushes it left.
    const DockRect pushed{0, 40, 960, 500};
    registry.save_home(1, 7, placed);
    registry.note_companion_move(1, 7, placed, pushed);
    registry.store_companion_rect(1, 7, pushed);
    registry.check_companion_rect(1, 7, placed);  // the old place, reported late
    EXPECT_TRUE(registry.copy(1, 7)->restore_allowed);
    EXPECT_EQ(registry.copy(1, 7)->home_rect, placed);
    registry.check_companion_rect(1, 7, pushed);  // the move is done
    EXPECT_FALSE(registry.copy(1, 7)->companion_move.has_value());
    EXPECT_EQ(registry.copy(1, 7)->home_rect, placed);

    // From then on the old place is where the user took it.
    registry.check_companion_rect(1, 7, placed);
    EXPECT_FALSE(registry.copy(1, 7)->restore_allowed);
    EXPECT_FALSE(registry.copy(1, 7)->home_rect.has_value());

    // A rect the docking did not move it to or from, while its move waits, is the user's too.
    registry.insert(new_record(3, 4, 8));
    registry.end_configuration(3, 8);
    registry.store_companion_rect(3, 8, placed);
    registry.save_home(3, 8, placed);
    registry.note_companion_move(3, 8, placed, pushed);
    registry.store_companion_rect(3, 8, pushed);
    registry.check_companion_rect(3, 8, {300, 90, 960, 500});
    EXPECT_FALSE(registry.copy(3, 8)->restore_allowed);
    EXPECT_FALSE(registry.copy(3, 8)->companion_move.has_value());
}

TEST(DockRegistryRecords, PreferredWidthIsStoredInLogicalPixels) {
    DockRegistry registry;
    registry.insert(new_record(1, 2, 7));
    registry.set_preferred_width(1, 7, 720, 144);
    EXPECT_DOUBLE_EQ(registry.copy(1, 7)->preferred_width, 480);
    registry.set_preferred_width(1, 7, 500, 60);
    EXPECT_DOUBLE_EQ(registry.copy(1, 7)->preferred_width, 500);
}

TEST(DockRegistryRecords, LookupsByWindowAndTouchingRecords) {
    DockRegistry registry;
    registry.insert(new_record(1, 2, 7));
    registry.insert(new_record(3, 4, 8));
    EXPECT_EQ(registry.find_involving(2, 7)->editor, 1u);
    EXPECT_EQ(registry.find_involving(1, 7)->editor, 1u);
    EXPECT_FALSE(registry.find_involving(2, 8).has_value());
    EXPECT_EQ(registry.records_touching(3, 2).size(), 2u);
    EXPECT_EQ(registry.records_touching(5, 6).size(), 0u);
    // A new record under the same editor replaces the old one.
    registry.insert(new_record(1, 4, 9));
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_FALSE(registry.copy(1, 7).has_value());
    EXPECT_EQ(registry.find_editor(1)->dock_id, 9u);
}

TEST(DockRegistryRecords, PendingRestoreIsTakenOnce) {
    DockRegistry registry;
    registry.put_restore(2, {{1500, 50, 800, 900}, {640, 50, 800, 900}, 7});
    EXPECT_EQ(registry.find_restore(2)->dock_id, 7u);
    EXPECT_EQ(registry.take_restore(2)->home_rect, (DockRect{1500, 50, 800, 900}));
    EXPECT_FALSE(registry.take_restore(2).has_value());
    EXPECT_EQ(registry.take_dock_id(), 1u);
    EXPECT_EQ(registry.take_dock_id(), 2u);
}

}  // namespace
}  // namespace qm
