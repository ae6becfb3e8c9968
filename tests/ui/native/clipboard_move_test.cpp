// The history window's frame policy on a demo window offscreen: the style rule, installation,
// folding (36 DIPs, not resizable) and unfolding, the fit into the work area, invalid sizes,
// and what a border press does.
#include "ui/native/clipboard_move.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ui/native/frame_press.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

TEST(FrameStyleChanging, TheOwnersWritesDoNotChangeTheWindowsWish) {
    struct Case {
        const char* name;
        // The rows give the token, the style write marker, the resizable wish and the move lock. A
        // marker other than zero means that the registration's owner is writing the style itself.
        ClipboardMoveRegistration registration;
        // Each style is the sizing frame followed by the maximize box.
        WindowFrameStyle old_style, new_style;
        WindowFrameStyle expected;
        bool resizable_after;
    };
    // The wish follows the new style only when the frame bit really changes and the marker is
    // zero. The resulting frame bit is the wish, held at false while a move is locked, and the
    // maximize box is off in every result. In "no frame while moving" only the maximize box
    // changes, so the wish stays true although the frame is refused.
    const Case cases[] = {
        {"someone adds the frame",
         {1, 0, false, false},
         {false, false},
         {true, true},
         {true, false},
         true},
        {"someone removes it",
         {1, 0, true, false},
         {true, false},
         {false, false},
         {false, false},
         false},
        {"the owner's write keeps the wish",
         {1, 1, true, false},
         {true, false},
         {false, false},
         {true, false},
         true},
        {"no frame while moving",
         {1, 0, true, true},
         {false, false},
         {false, true},
         {false, false},
         true},
        {"unchanged frame bit",
         {1, 0, false, false},
         {true, false},
         {true, true},
         {false, false},
         false},
    };
    for (const Case& c : cases) {
        // A copy, because the call updates the registration in place and the cases are const. The
        // wish is therefore compared after the call.
        ClipboardMoveRegistration registration = c.registration;
        EXPECT_EQ(frame_style_changing(registration, c.old_style, c.new_style), c.expected)
            << c.name;
        EXPECT_EQ(registration.resizable, c.resizable_after) << c.name;
    }
}

TEST(ClipboardMoveRegistry, TokensAreNeverZero) {
    ClipboardMoveRegistry registry;
    EXPECT_EQ(registry.next_token(), 1u);
    EXPECT_EQ(registry.next_token(), 2u);
}

struct PlainView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<PlainView>&) {
        return uikit::div().size_full();
    }
};

class ClipboardMoveTest : public ::testing::Test {
protected:
    // A hidden window of 420 × 600 without a title bar. If the ASSERT fails here, GoogleTest does
    // not run the test body.
    void SetUp() override {
        uikit::WindowOptions options;
        options.show = false;
        options.titlebar = false;
        options.bounds = uikit::Bounds{{100, 100}, {420, 600}};
        auto opened = app_.open_window<PlainView>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<PlainView>([](uikit::Context<PlainView>&) { return PlainView{}; });
        });
        ASSERT_TRUE(opened) << opened.error();
        handle_ = opened->any();
    }

    template <class F>
    void with_window(F&& fn) {
        // Runs fn inside the window's update. An ASSERT in fn leaves only that lambda; the update
        // still succeeds and GoogleTest keeps the failure.
        auto result = handle_.update(app_, [&](uikit::Window& window, uikit::App&) { fn(window); });
        EXPECT_TRUE(result.has_value());
    }

    // Declared before the handle, so the handle is destroyed first and the app after it.
    uikit::App app_;
    uikit::AnyWindowHandle handle_;
};

TEST_F(ClipboardMoveTest, InstallKeepsTheSizingFrameDropsTheMaximizeBoxAndTheFirstToken) {
    with_window([](uikit::Window& window) {
        // Starts with both bits set, so that the result shows the maximize box being dropped and
        // the sizing frame being kept.
        set_window_frame_style(window, {true, true});
        ASSERT_TRUE(install_clipboard_move_policy(window));
        EXPECT_EQ(window_frame_style(window), (WindowFrameStyle{true, false}));
        EXPECT_TRUE(has_custom_frame(window));
        const auto first = clipboard_move_registration(window);
        ASSERT_TRUE(first);
        EXPECT_NE(first->token, 0u);
        EXPECT_TRUE(first->resizable);
        // The marker is back at zero after the installation, so later style changes count as
        // somebody else's and can change the wish.
        EXPECT_EQ(first->style_write_marker, 0u);
        ASSERT_TRUE(install_clipboard_move_policy(window));
        // Installing again keeps the registration. A new token would cut off a move loop that
        // still holds the old one.
        EXPECT_EQ(clipboard_move_registration(window)->token, first->token);
    });
}

TEST_F(ClipboardMoveTest, FoldedWindowIs36DipsHighAndCannotBeSized) {
    with_window([](uikit::Window& window) {
        set_window_frame_style(window, {true, false});
        ASSERT_TRUE(install_clipboard_move_policy(window));
        // Width and height come first, then an optional position, then whether the window is
        // folded. Folding takes the sizing frame away without forgetting that the window may be
        // sized, and unfolding below brings it back.
        ASSERT_TRUE(apply_clipboard_frame_policy(
            {400, kCollapsedClientHeight, ScreenPoint{50, 60}, true}, window));
        EXPECT_FALSE(window_frame_style(window).sizing_frame);
        EXPECT_FALSE(window_is_resizable(window));
        // The entry lowers the minimum height for the folded window and exists only while it is
        // folded; unfolding erases it.
        EXPECT_EQ(clipboard_move_registry(window.app()).minimum_client_heights.at(window.id()), 36);
        EXPECT_EQ(window.native().physical_bounds(), (uikit::PhysicalBounds{50, 60, 400, 36}));
        // No sizing border: a press on the left edge goes to the content.
        EXPECT_EQ(frame_hit_test(window, 1, 18), FrameHit::Client);

        ASSERT_TRUE(apply_clipboard_frame_policy({400, 500, std::nullopt, false}, window));
        EXPECT_TRUE(window_is_resizable(window));
        EXPECT_FALSE(
            clipboard_move_registry(window.app()).minimum_client_heights.contains(window.id()));
        // No position was given, so the window stays at 50, 60 and only its height changes.
        EXPECT_EQ(window.native().physical_bounds(), (uikit::PhysicalBounds{50, 60, 400, 500}));
        // The border is thin: column 1 sizes the window, column 3 already belongs to the content.
        // On a 400 × 500 window, 399, 499 is the last pixel, where the right and bottom borders
        // meet.
        EXPECT_EQ(frame_hit_test(window, 1, 250), FrameHit::Left);
        EXPECT_EQ(frame_hit_test(window, 3, 250), FrameHit::Client);
        EXPECT_EQ(frame_hit_test(window, 399, 499), FrameHit::BottomRight);
    });
}

TEST_F(ClipboardMoveTest, ASizeFitsTheWorkAreaAPositionAloneIsTakenAsItIs) {
    with_window([](uikit::Window& window) {
        const std::vector<uikit::DisplayInfo> displays = uikit::displays();
        ASSERT_FALSE(displays.empty());
        const uikit::PhysicalBounds area = displays.front().physical_work_area;
        // The policy takes sizes in DIPs while positions and the work area are physical, so the
        // sizes are divided by the scale. At scale 1.5 a width of 200 pixels is passed as 133.3.
        const double scale = window.scale_factor();
        // A size larger than the screen (a saved one, or the default at a large scaling) at a
        // position inside it: the window ends on the work area, its whole size.
        ASSERT_TRUE(
            apply_clipboard_frame_policy({(area.width + 500) / scale, (area.height + 400) / scale,
                                          ScreenPoint{area.x + 100, area.y + 50}, false},
                                         window));
        EXPECT_EQ(window.native().physical_bounds(), area);
        // A window hanging over the far edges moves back, keeping its size.
        ASSERT_TRUE(apply_clipboard_frame_policy(
            {200 / scale, 100 / scale,
             ScreenPoint{area.x + area.width - 50, area.y + area.height - 20}, false},
            window));
        // Placed 50 pixels from the right edge, a 200-pixel window sticks out by 150 and ends at
        // the width minus 200; vertically 20 becomes 100.
        EXPECT_EQ(window.native().physical_bounds(),
                  (uikit::PhysicalBounds{area.x + area.width - 200, area.y + area.height - 100, 200,
                                         100}));
        // A step of the edge slide goes past the edge on purpose.
        ASSERT_TRUE(
            apply_client_frame(window, ScreenPoint{area.x - 150, area.y + 10}, std::nullopt));
        // Without a size nothing is fitted: 150 of the 200 pixels stay left of the work area. A
        // slide would be stopped at the edge otherwise.
        EXPECT_EQ(window.native().physical_bounds(),
                  (uikit::PhysicalBounds{area.x - 150, area.y + 10, 200, 100}));
    });
}

TEST_F(ClipboardMoveTest, InvalidSizesFailAndChangeNothing) {
    with_window([](uikit::Window& window) {
        ASSERT_TRUE(install_clipboard_move_policy(window));
        const uikit::PhysicalBounds before = window.native().physical_bounds();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The first policy is folded, so recording a minimum height too early would show; the
        // second has a position, so moving before the size check would show.
        for (const ClipboardFramePolicy& policy :
             {ClipboardFramePolicy{400, 0, std::nullopt, true},
              ClipboardFramePolicy{nan, 300, ScreenPoint{0, 0}, false}}) {
            const auto applied = apply_clipboard_frame_policy(policy, window);
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error(), "Invalid native client size.");
        }
        EXPECT_EQ(window.native().physical_bounds(), before);
        // The size is checked before anything is written, so even the folded policy leaves no
        // entry behind.
        EXPECT_TRUE(clipboard_move_registry(window.app()).minimum_client_heights.empty());
    });
}

TEST_F(ClipboardMoveTest, AnUnregisteredWindowGetsItsFrameBitFromThePolicy) {
    with_window([](uikit::Window& window) {
        // There is no registration and so no stored wish: the folded flag alone decides the frame
        // bit. Applying a policy does not install one either, which is why the custom frame is
        // still missing at the end.
        ASSERT_TRUE(apply_clipboard_frame_policy({300, 200, std::nullopt, false}, window));
        EXPECT_TRUE(window_frame_style(window).sizing_frame);
        ASSERT_TRUE(apply_clipboard_frame_policy({300, 36, std::nullopt, true}, window));
        EXPECT_FALSE(window_frame_style(window).sizing_frame);
        EXPECT_FALSE(has_custom_frame(window));
    });
}

TEST_F(ClipboardMoveTest, MoveLoopEndsOnlyForItsOwnToken) {
    with_window([](uikit::Window& window) {
        set_window_frame_style(window, {true, false});
        ASSERT_TRUE(install_clipboard_move_policy(window));
        const std::uint64_t token = clipboard_move_registration(window)->token;
        // The move lock as the caption press sets it: no sizing frame meanwhile.
        clipboard_move_registry(window.app()).registrations.at(window.id()).move_locked = true;
        // Writes the style that the registration now calls for; with the lock set, the sizing
        // frame goes although the window is still resizable.
        ASSERT_TRUE(apply_clipboard_move_style(window, token));
        EXPECT_FALSE(window_frame_style(window).sizing_frame);
        EXPECT_EQ(frame_hit_test(window, 200, 1), FrameHit::Client);  // no sizing border
        // A token that is not the window's own is no error: the call succeeds and changes nothing,
        // so a late end from an earlier loop cannot release a newer lock.
        ASSERT_TRUE(end_clipboard_move_loop(window, token + 1));
        EXPECT_TRUE(clipboard_move_registration(window)->move_locked);
        ASSERT_TRUE(end_clipboard_move_loop(window, token));
        EXPECT_FALSE(clipboard_move_registration(window)->move_locked);
        // The matching token clears the lock and restores the frame from the stored wish, with no
        // separate style call needed.
        EXPECT_TRUE(window_frame_style(window).sizing_frame);
    });
}

}  // namespace
}  // namespace qm
