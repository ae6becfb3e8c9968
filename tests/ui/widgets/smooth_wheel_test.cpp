// Smooth wheel scrolling of a scroll area in an offscreen window, with time stepped through the
// App's clock: line deltas glide toward targets that accumulate and clamp at the ends, other
// deltas keep the framework's immediate step, foreign scrolls cancel, and the registry bounds
// itself per view.
#include "ui/widgets/smooth_wheel.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/motion_test_support.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using namespace uikit;

// A 300 x 200 window whose scroll area holds content of `content_height` px.
struct AreaView {
    std::shared_ptr<SmoothWheelHandles> seen;
    std::shared_ptr<float> content_height;

    AnyElement render(Window&, Context<AreaView>& cx) {
        *seen = smooth_wheel_handles(element_id("area"), cx);
        return install_smooth_wheel(
            div().id("area").size_full().flex().flex_col().overflow_y_scroll().child(
                div().w_full().flex_shrink_0().h(px(*content_height))),
            element_id("area"), cx);
    }
};

class SmoothWheelTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open() {
        WindowOptions options;
        options.centered_size = {300, 200};
        options.show = false;
        options.focus = false;
        auto seen = seen_;
        auto content = content_;
        auto opened = app_.open_window<AreaView>(options, [seen, content](Window&, App& owner) {
            return owner.make<AreaView>([seen, content](Context<AreaView>&) {
                return AreaView{seen, content};
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App&) { window.draw(app_); });
    }
    // Steps the clock by one frame and draws it (the animation steps after the frame).
    void frame(std::chrono::nanoseconds dt = 16ms) {
        clock_.advance(dt);
        draw();
    }
    bool wheel(ScrollDelta delta) {
        bool handled = false;
        (void)window_.any().update(app_, [&](Window& window, App&) {
            handled = window.dispatch_input(ScrollWheelEvent{{150, 100}, delta, {}}, app_);
        });
        return handled;
    }
    bool notch(float lines) { return wheel({ScrollDelta::Kind::Lines, {0, lines}}); }
    float position() const { return -seen_->handle.offset().y; }
    const SmoothWheelState& state() const { return *seen_->state; }

    App app_;
    widgets_test::SteppedClock clock_{app_};
    std::shared_ptr<SmoothWheelHandles> seen_ = std::make_shared<SmoothWheelHandles>();
    std::shared_ptr<float> content_ = std::make_shared<float>(1200);  // max offset 1000
    WindowHandle<AreaView> window_;
};

TEST_F(SmoothWheelTest, ANotchGlidesToItsTargetWithoutGoingBack) {
    EXPECT_TRUE(notch(-3));  // three lines down: 100 px
    // The framework's own step was taken back: the glide starts where the area was.
    EXPECT_EQ(position(), 0.0f);
    EXPECT_FLOAT_EQ(state().target, 100.0f);
    float last = 0;
    int frames = 0;
    while (state().frame_scheduled && frames < 200) {
        frame();
        EXPECT_GE(position(), last);
        EXPECT_LE(position(), 100.0f);
        last = position();
        ++frames;
    }
    EXPECT_EQ(position(), 100.0f);  // the last step snaps exactly
    EXPECT_GT(frames, 3);           // it glided
    EXPECT_FALSE(state().last_frame.has_value());
}

TEST_F(SmoothWheelTest, NotchesDuringAGlideAccumulateOnTheTarget) {
    notch(-3);
    notch(-3);
    notch(-3);
    EXPECT_FLOAT_EQ(state().target, 300.0f);
    EXPECT_EQ(position(), 0.0f);
    frame();
    const float moved = position();
    EXPECT_GT(moved, 0.0f);
    notch(-3);
    EXPECT_FLOAT_EQ(state().target, 400.0f);
    EXPECT_EQ(position(), moved);  // the shown position does not jump
    notch(3);                      // back up one notch from the target, not from the position
    EXPECT_FLOAT_EQ(state().target, 300.0f);
}

TEST_F(SmoothWheelTest, TargetsClampAtBothEnds) {
    for (int i = 0; i < 40; ++i)
        notch(-3);
    EXPECT_FLOAT_EQ(state().target, 1000.0f);
    for (int i = 0; i < 400 && state().frame_scheduled; ++i)
        frame();
    EXPECT_EQ(position(), 1000.0f);
    // At the end a notch further down cannot move the area: it is left to enclosing areas.
    EXPECT_FALSE(notch(-3));
    EXPECT_FALSE(state().frame_scheduled);
    // Up toward the top clamps at 0.
    for (int i = 0; i < 40; ++i)
        notch(3);
    EXPECT_FLOAT_EQ(state().target, 0.0f);
}

TEST_F(SmoothWheelTest, OtherDeltasKeepTheImmediateStep) {
    struct Case {
        const char* what;
        ScrollDelta delta;
        float expected;  // position right after the event; -1: the framework's line step
    };
    const Case cases[] = {
        {"touchpad pixels", {ScrollDelta::Kind::Pixels, {0, -30}}, 30},
        {"horizontal line", {ScrollDelta::Kind::Lines, {-1, 0}}, 0},
        {"diagonal", {ScrollDelta::Kind::Lines, {-1, -1}}, -1},
        {"half a line", {ScrollDelta::Kind::Lines, {0, -0.5f}}, -1},
    };
    for (const Case& c : cases) {
        ScrollHandle handle = seen_->handle;
        handle.set_offset({0, 0});
        draw();
        wheel(c.delta);
        EXPECT_FALSE(state().last_frame.has_value()) << c.what;
        if (c.expected >= 0) {
            EXPECT_EQ(position(), c.expected) << c.what;
        } else {
            EXPECT_GT(position(), 0.0f) << c.what;  // moved at once by the framework
        }
    }
}

TEST_F(SmoothWheelTest, ALongFrameCoversAboutHalfTheDistance) {
    notch(-3);
    frame(200ms);
    EXPECT_NEAR(position(), 100 * 0.51045835f, 1e-3f);
    EXPECT_EQ(step_wheel_approach(0, 100, 1s), 100 * 0.51045835f);
    EXPECT_EQ(step_wheel_approach(0, 100, 0ns), 0.0f);
    EXPECT_NEAR(step_wheel_approach(0, 100, 16ms), 100 * (1 - std::exp(-16.0f / 70)), 1e-4f);
    EXPECT_EQ(step_wheel_approach(99.6f, 100, 1ms), 100.0f);  // snaps within half a pixel
    EXPECT_EQ(step_wheel_approach(0, 100, -5ms), 0.0f);       // clock went backwards
}

TEST_F(SmoothWheelTest, AForeignScrollCancelsTheGlide) {
    notch(-3);
    frame();
    ScrollHandle handle = seen_->handle;
    handle.set_offset({0, -500});  // a scrollbar drag, say
    frame();
    EXPECT_EQ(position(), 500.0f);
    EXPECT_FALSE(state().frame_scheduled);
    frame();
    EXPECT_EQ(position(), 500.0f);
}

TEST_F(SmoothWheelTest, ShrinkingContentPullsTheTargetIn) {
    for (int i = 0; i < 3; ++i)
        notch(-3);  // target 300
    frame();
    ASSERT_LT(position(), 150.0f);
    *content_ = 350;  // max offset 150
    (void)window_.update(app_, [](AreaView&, Window&, Context<AreaView>& cx) { cx.notify(); });
    for (int i = 0; i < 400 && state().frame_scheduled; ++i)
        frame();
    EXPECT_EQ(position(), 150.0f);
}

TEST(SmoothWheelReducedMotion, ANotchJumpsWithinTheEvent) {
    widgets_test::ReducedMotionEnv reduce(true);
    App app;
    auto seen = std::make_shared<SmoothWheelHandles>();
    auto content = std::make_shared<float>(1200.0f);
    WindowOptions options;
    options.centered_size = {300, 200};
    options.show = false;
    options.focus = false;
    auto window = app.open_window<AreaView>(options, [&](Window&, App& owner) {
        return owner.make<AreaView>([&](Context<AreaView>&) { return AreaView{seen, content}; });
    });
    ASSERT_TRUE(window.has_value());
    (void)window->any().update(app, [&](Window& w, App& a) {
        w.draw(a);
        EXPECT_TRUE(w.dispatch_input(
            ScrollWheelEvent{{150, 100}, {ScrollDelta::Kind::Lines, {0, -3}}, {}}, a));
    });
    EXPECT_EQ(-seen->handle.offset().y, 100.0f);
    EXPECT_FALSE(seen->state->last_frame.has_value());
}

TEST(SmoothWheelRegistry, KeepsThirtyTwoAreasPerViewAndDropsAReleasedView) {
    App app;
    int watched = 0;
    auto watch = [&] { ++watched; };
    auto lookup = [&](EntityId view, ElementId id) {
        return smooth_wheel_handles(app, view, id, watch);
    };
    const SmoothWheelHandles area0 = lookup(7, element_id("area", 0));
    const SmoothWheelHandles area1 = lookup(7, element_id("area", 1));
    for (std::size_t i = 2; i < 32; ++i)
        lookup(7, element_id("area", i));
    lookup(8, element_id("area", 0));
    EXPECT_EQ(watched, 2);             // once per view
    lookup(7, element_id("area", 0));  // area 1 is now the least recently looked up
    lookup(7, element_id("extra"));    // the 33rd area of view 7
    SmoothWheelRegistry& registry = app.global<SmoothWheelRegistry>();
    EXPECT_EQ(registry.entry_count(7), 32u);
    EXPECT_EQ(lookup(7, element_id("area", 0)).state, area0.state);
    // Area 1 lost its state and handle: it comes back new (and shows its top again).
    const SmoothWheelHandles back = lookup(7, element_id("area", 1));
    EXPECT_NE(back.state, area1.state);
    EXPECT_FALSE(back.handle == area1.handle);
    EXPECT_EQ(registry.entry_count(7), 32u);
    EXPECT_EQ(watched, 2);

    release_smooth_wheel_entries(app, 7);
    EXPECT_EQ(registry.entry_count(7), 0u);
    EXPECT_EQ(registry.entry_count(8), 1u);
}

struct Holder {};

TEST(SmoothWheelRegistry, AReleasedViewTakesItsAreasWithIt) {
    App app;
    EntityId id = 0;
    {
        Entity<Holder> view = app.make<Holder>([](Context<Holder>&) { return Holder{}; });
        id = view.id();
        app.update(view, [](Holder&, Context<Holder>& cx) {
            smooth_wheel_handles(element_id("a"), cx);
            smooth_wheel_handles(element_id("b"), cx);
        });
        EXPECT_EQ(app.global<SmoothWheelRegistry>().entry_count(id), 2u);
    }
    app.flush_effects();
    EXPECT_EQ(app.global<SmoothWheelRegistry>().entry_count(id), 0u);
}

}  // namespace
}  // namespace qm
