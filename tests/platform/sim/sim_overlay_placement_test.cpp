// The overlay placement task on the in-memory desktop: which native operations it makes, in
// which order and with which move flags, and what the desktop shows afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api/overlay_placement.h"
#include "platform/api/platform.h"
#include "platform/api/window_system.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_overlay_window.h"

namespace qm::platform {
namespace {

using Kind = SimOverlayCall::Kind;

// The owner and the overlay both belong to this thread. An owner on another thread is refused even
// inside the same process, so an owner added for a successful placement has to carry this value.
constexpr ThreadId kUiThread = 7;
constexpr WindowId kOwner = 10;
constexpr WindowId kOverlay = 20;
constexpr WindowId kOtherApp = 30;
// No placement in these tests asks for this rectangle, so finding the overlay still here
// afterwards proves that nothing moved it.
const PixelRect kOverlayStart{5, 5, 105, 55};
// The English refusal text, which is expected when the last argument of place_overlay_window is
// false.
const std::string kInvalid(kOverlayPlacementInvalidEn);

// The clipboard window of the program, its hidden overlay, and another application's window
// in the foreground (the one the user works in), all overlapping.
class OverlayPlacementTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so overlay_ is created for kOverlay
    // before the desktop has a window with that handle.
    OverlayPlacementTest() {
        desktop_.add_window({.handle = kOtherApp,
                             .rect = {0, 0, 800, 600},
                             .process_id = 4242,
                             .thread_id = 99,
                             .class_name = "Editor"});
        desktop_.add_window({.handle = kOwner,
                             .rect = {100, 100, 500, 500},
                             .process_id = SimDesktop::kOwnProcessId,
                             .thread_id = kUiThread});
        desktop_.add_window({.handle = kOverlay,
                             .rect = kOverlayStart,
                             .visible = false,
                             .process_id = SimDesktop::kOwnProcessId,
                             .thread_id = kUiThread});
        // Same process as the owner but the next thread, so the case that names window 40 as owner
        // can be refused for its thread alone.
        desktop_.add_window({.handle = 40,
                             .rect = {0, 0, 10, 10},
                             .process_id = SimDesktop::kOwnProcessId,
                             .thread_id = kUiThread + 1});
        // Focus and stacking are both given to the other application. The tests can then tell an
        // overlay that merely comes out on top from one that also takes the focus.
        desktop_.set_foreground(kOtherApp);
        desktop_.raise_window(kOtherApp);
    }

    // Reads the desktop's own state, which is checked next to the calls recorded in overlay_: one
    // shows what was asked for, the other what came of it.
    WindowSystem& windows() { return *desktop_.platform()->windows; }

    // Takes a width and a height, while the recorded calls and window_rect use edges: at(300, 200,
    // 240, 60, ...) is expected as {300, 200, 540, 260}.
    static OverlayPlacement at(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               bool show) {
        return {.owner = kOwner, .x = x, .y = y, .width = w, .height = h, .show = show};
    }

    // Shows the overlay at a rectangle and forgets the calls that took.
    void show_at(const OverlayPlacement& placement) {
        // A failing ASSERT leaves only this helper, not the test that called it, so a test goes on
        // after a failed preparation and reports its own failures too.
        ASSERT_TRUE(place_overlay_window(placement, overlay_, false));
        ASSERT_TRUE(windows().is_window_visible(kOverlay));
        overlay_.clear_calls();
    }

    // Must stay declared before overlay_, which is constructed from it; members are initialised in
    // the order of declaration.
    SimDesktop desktop_;
    SimOverlayWindow overlay_{desktop_, kOverlay, kUiThread};
};

// Builds one expected move call. The fields not named keep their defaults, so comparing whole
// calls also shows that nothing else was set.
SimOverlayCall move(std::uint32_t flags, PixelRect rect) {
    return {.kind = Kind::move, .flags = flags, .rect = rect};
}

// The calls that style, own, place and draw a hidden overlay.
std::vector<SimOverlayCall> restyle_calls(WindowId owner, PixelRect rect) {
    // The order is part of what is tested: style, activation, frame and owner come before the
    // placement, and the redraw comes last. The failure test cuts prefixes out of this list, so
    // moving an entry also changes what its counts mean. A show is not included; tests that expect
    // one append it.
    return {{.kind = Kind::tool_window_style},
            {.kind = Kind::noactivate, .on = true},
            {.kind = Kind::strip_frame},
            {.kind = Kind::owner, .owner = owner},
            move(0x230, rect),
            {.kind = Kind::redraw}};
}

// Each case breaks one condition: the bad sizes come with the valid owner, and the bad owners with
// a valid 20 by 20 size. All cases share one overlay, which works because a refusal must leave it
// as it was for the next case.
TEST_F(OverlayPlacementTest, RefusesAForeignOwnerOrAnEmptySizeAndLeavesTheOverlayAlone) {
    struct Case {
        const char* what;
        OverlayPlacement placement;
    };
    const Case cases[] = {
        {"zero width", at(10, 10, 0, 20, true)},
        {"zero height", at(10, 10, 20, 0, true)},
        {"negative width", at(10, 10, -5, 20, true)},
        {"negative height", at(10, 10, 20, -1, true)},
        {"owner of another thread of this process", {40, 10, 10, 20, 20, true}},
        {"owner of another process", {kOtherApp, 10, 10, 20, 20, true}},
        {"handle that names no window", {999, 10, 10, 20, 20, true}},
        {"no owner", {0, 10, 10, 20, 20, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed = place_overlay_window(c.placement, overlay_, false);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error(), kInvalid);
        // An empty call list means that owner and size are checked before the first native
        // operation, not undone after it.
        EXPECT_TRUE(overlay_.calls().empty());
        EXPECT_FALSE(windows().is_window_visible(kOverlay));
        EXPECT_EQ(windows().window_rect(kOverlay), kOverlayStart);
        EXPECT_EQ(windows().owner_window(kOverlay), 0U);
        EXPECT_FALSE(overlay_.tool_window() || overlay_.noactivate() || overlay_.frameless());
    }
}

// The last argument selects the language of the refusal: true gives the Chinese text, false the
// English one used in the test above.
TEST_F(OverlayPlacementTest, TheRefusalFollowsTheUiLanguage) {
    const auto placed = place_overlay_window(at(0, 0, 0, 0, true), overlay_, true);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "浮层所属窗口或尺寸位置无效。");
}

TEST_F(OverlayPlacementTest, AHiddenOverlayWithoutShowIsStyledOwnedPlacedAndDrawnButStaysHidden) {
    ASSERT_TRUE(place_overlay_window(at(300, 200, 240, 60, false), overlay_, false));

    // Comparing the complete list also proves that no show call follows the redraw when the show
    // flag is false.
    EXPECT_EQ(overlay_.calls(), restyle_calls(kOwner, {300, 200, 540, 260}));
    EXPECT_FALSE(windows().is_window_visible(kOverlay));
    EXPECT_EQ(windows().window_rect(kOverlay), (PixelRect{300, 200, 540, 260}));
    EXPECT_EQ(windows().owner_window(kOverlay), kOwner);
    EXPECT_TRUE(overlay_.tool_window() && overlay_.noactivate() && overlay_.frameless());
    EXPECT_EQ(windows().foreground_window(), kOtherApp);
}

TEST_F(OverlayPlacementTest, AHiddenOverlayWithShowIsDrawnBeforeItShowsOnTopWithoutTheFocus) {
    ASSERT_TRUE(place_overlay_window(at(300, 200, 240, 60, true), overlay_, false));

    std::vector<SimOverlayCall> expected = restyle_calls(kOwner, {300, 200, 540, 260});
    // Showing is a second move call with other flags and an all-zero rectangle. That rectangle is
    // not applied: the window is still expected at {300, 200, 540, 260} afterwards.
    expected.push_back(move(0x253, {0, 0, 0, 0}));
    EXPECT_EQ(overlay_.calls(), expected);
    EXPECT_TRUE(windows().is_window_visible(kOverlay));
    EXPECT_EQ(windows().window_rect(kOverlay), (PixelRect{300, 200, 540, 260}));
    // Above the owner and the other application where they overlap, which keeps the focus.
    EXPECT_EQ(windows().window_from_point(310, 210), kOverlay);
    EXPECT_EQ(windows().foreground_window(), kOtherApp);
}

// For a visible overlay the task skips style, owner and show calls and compares the present
// rectangle with the wanted one. An equal rectangle gives flags 0x213, a different one 0x210, and
// a redraw follows only when the size differs or the present rectangle cannot be read.
TEST_F(OverlayPlacementTest, AVisibleOverlayIsOnlyMovedResizedOrKeptOnTop) {
    struct Case {
        const char* what;
        OverlayPlacement placement;
        bool rect_unreadable;
        std::vector<SimOverlayCall> calls;
    };
    // The starting state of each case, so the differences in the table are measured against {300,
    // 200, 540, 260}. Going to 320, 180 at the same size gives {320, 180, 560, 240}: the edges
    // change, the size does not, and no redraw is expected.
    const OverlayPlacement shown = at(300, 200, 240, 60, true);
    const Case cases[] = {
        {"same rectangle: only the top of the z-order renewed",
         at(300, 200, 240, 60, false),
         false,
         {move(0x213, {300, 200, 540, 260})}},
        {"same rectangle with the show flag", shown, false, {move(0x213, {300, 200, 540, 260})}},
        {"moved at the same size: not drawn again",
         at(320, 180, 240, 60, true),
         false,
         {move(0x210, {320, 180, 560, 240})}},
        {"resized: drawn at the new size",
         at(300, 200, 260, 60, false),
         false,
         {move(0x210, {300, 200, 560, 260}), {.kind = Kind::redraw}}},
        {"taller only",
         at(300, 200, 240, 61, false),
         false,
         {move(0x210, {300, 200, 540, 261}), {.kind = Kind::redraw}}},
        {"rectangle unreadable: counts as resized",
         shown,
         true,
         {move(0x210, {300, 200, 540, 260}), {.kind = Kind::redraw}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show_at(shown);
        // Set after show_at, so the failing read affects only the placement under test, and
        // cleared again before the overlay is put back for the next case.
        overlay_.set_rect_unreadable(c.rect_unreadable);
        ASSERT_TRUE(place_overlay_window(c.placement, overlay_, false));
        overlay_.set_rect_unreadable(false);
        EXPECT_EQ(overlay_.calls(), c.calls);
        EXPECT_TRUE(windows().is_window_visible(kOverlay));
        EXPECT_EQ(windows().window_rect(kOverlay),
                  (PixelRect{c.placement.x, c.placement.y, c.placement.x + c.placement.width,
                             c.placement.y + c.placement.height}));
        EXPECT_EQ(windows().foreground_window(), kOtherApp);
        // Back to the shown rectangle for the next case.
        ASSERT_TRUE(place_overlay_window(shown, overlay_, false));
    }
}

TEST_F(OverlayPlacementTest, AVisibleOverlayBelowAnotherWindowIsRaisedAgain) {
    show_at(at(300, 200, 240, 60, true));
    desktop_.raise_window(kOtherApp);
    // The point lies inside the overlay, the owner and the other application, so the answer tells
    // which of them is on top. Without this check the last expectation could pass although the
    // overlay had never been covered.
    ASSERT_EQ(windows().window_from_point(310, 210), kOtherApp);

    // Rectangle unchanged and show flag false: a repeated placement alone must bring the overlay
    // back to the top.
    ASSERT_TRUE(place_overlay_window(at(300, 200, 240, 60, false), overlay_, false));
    EXPECT_EQ(windows().window_from_point(310, 210), kOverlay);
}

TEST_F(OverlayPlacementTest, AnOverlayHiddenAgainIsStyledAndOwnedAgainBeforeItMoves) {
    desktop_.add_window({.handle = 11,
                         .rect = {0, 0, 50, 50},
                         .process_id = SimDesktop::kOwnProcessId,
                         .thread_id = kUiThread});
    show_at(at(300, 200, 240, 60, true));
    // Hidden through the desktop, not through the task. The complete sequence is expected again,
    // so the choice of path has to follow the window's present visibility and not the fact that it
    // was shown before.
    desktop_.set_window_visible(kOverlay, false);

    ASSERT_TRUE(place_overlay_window(
        {.owner = 11, .x = 300, .y = 200, .width = 240, .height = 60, .show = true}, overlay_,
        false));
    std::vector<SimOverlayCall> expected = restyle_calls(11, {300, 200, 540, 260});
    expected.push_back(move(0x253, {0, 0, 0, 0}));
    EXPECT_EQ(overlay_.calls(), expected);
    // The owner set by the first placement is replaced, since the restyling path sets the owner
    // each time it runs.
    EXPECT_EQ(windows().owner_window(kOverlay), 11U);
}

TEST_F(OverlayPlacementTest, AFailedStepEndsTheTaskWithItsTextAndKeepsWhatWasDoneBefore) {
    struct Case {
        const char* what;
        SimOverlayStep step;
        std::size_t calls_made;  // the failing call included
    };
    const Case cases[] = {
        {"tool window style", SimOverlayStep::tool_window_style, 1},
        {"no activation", SimOverlayStep::noactivate, 2},
        {"frame", SimOverlayStep::strip_frame, 3},
        {"owner", SimOverlayStep::owner, 4},
        {"placement: no redraw and no show follow", SimOverlayStep::move, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new desktop for each case, because a failed placement keeps the steps that succeeded
        // and would leave a half-styled overlay to the next case.
        SimDesktop desktop;
        desktop.add_window({.handle = kOwner,
                            .rect = {0, 0, 10, 10},
                            .process_id = SimDesktop::kOwnProcessId,
                            .thread_id = kUiThread});
        desktop.add_window({.handle = kOverlay,
                            .rect = kOverlayStart,
                            .visible = false,
                            .process_id = SimDesktop::kOwnProcessId,
                            .thread_id = kUiThread});
        SimOverlayWindow overlay(desktop, kOverlay, kUiThread);
        overlay.fail_next(c.step, "step failed");

        const auto placed = place_overlay_window(at(300, 200, 240, 60, true), overlay, false);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error(), "step failed");
        // The failing call is recorded too, so the expected calls are the first calls_made
        // entries. A failure at the owner step, with 4, leaves the two style calls, the frame call
        // and the owner call.
        const std::vector<SimOverlayCall> all = restyle_calls(kOwner, {300, 200, 540, 260});
        EXPECT_EQ(overlay.calls(),
                  std::vector<SimOverlayCall>(all.begin(), all.begin() + c.calls_made));
        EXPECT_FALSE(desktop.platform()->windows->is_window_visible(kOverlay));
        // The tool window style is the first step, so it is in place unless that very step failed.
        EXPECT_EQ(overlay.tool_window(), c.step != SimOverlayStep::tool_window_style);
        // Stripping the frame is the third call. It has taken effect only if a later one was
        // reached: 3 > 3 is false when it fails itself, 4 > 3 is true when the owner step fails.
        EXPECT_EQ(overlay.frameless(), c.calls_made > 3);
    }
}

// Nothing is rolled back: the overlay stays hidden but keeps its new rectangle, and the failed
// show call is still recorded as the last one.
TEST_F(OverlayPlacementTest, AFailedShowComesAfterTheRedraw) {
    overlay_.fail_next(SimOverlayStep::show, "show failed");

    const auto placed = place_overlay_window(at(300, 200, 240, 60, true), overlay_, false);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "show failed");
    std::vector<SimOverlayCall> expected = restyle_calls(kOwner, {300, 200, 540, 260});
    expected.push_back(move(0x253, {0, 0, 0, 0}));
    EXPECT_EQ(overlay_.calls(), expected);
    EXPECT_FALSE(windows().is_window_visible(kOverlay));
    EXPECT_EQ(windows().window_rect(kOverlay), (PixelRect{300, 200, 540, 260}));
}

TEST_F(OverlayPlacementTest, ARectangleBeyondTheCoordinateRangeIsAnErrorNotAWrappedWindow) {
    // The right edge would be 2147483000 + 1000 = 2147484000, which is 353 above the largest
    // 32-bit signed value. The size and the owner are valid, so the sum is what must be refused.
    const auto placed = place_overlay_window(at(2147483000, 0, 1000, 10, true), overlay_, false);
    ASSERT_FALSE(placed);
    EXPECT_FALSE(windows().is_window_visible(kOverlay));
    EXPECT_EQ(windows().window_rect(kOverlay), kOverlayStart);
}

}  // namespace
}  // namespace qm::platform
