// The overlay scrollbar over a scroll container and over virtual lists, in an offscreen window
// of 300 x 200 with the bar's 12 px strip along the right edge: the thumb's size and place read
// back from inspection, drags and track clicks, the hover widening, the idle fade-out and the
// list's smooth wheel; time stepped through the App's clock.
#include "ui/widgets/overlay_scrollbar.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "tests/ui/widgets/motion_test_support.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "uikit/div.h"
#include "uikit/list.h"
#include "uikit/uniform_list.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using namespace uikit;
using widgets_test::find_inspected;

constexpr Rgba kBase{0.125f, 0.125f, 0.125f, 1};

TEST(ThumbMetrics, SizesAndPlacesTheThumb) {
    struct Case {
        const char* what;
        float track, max, offset, viewport;
        bool valid;
        float length, top;
    };
    const Case cases[] = {
        {"half the content visible", 200, 200, 100, 200, true, 100, 50},
        {"a 20 px track keeps a 20 px thumb", 20, 1000, 0, 10, true, 20, 0},
        {"100 viewports of content: the minimum", 600, 99 * 600, 0, 600, true, 24, 0},
        {"offset past the end: the track's end", 200, 800, 5000, 200, true, 40, 160},
        {"negative offset: the top", 200, 800, -30, 200, true, 40, 0},
        {"content that fits", 200, 1e-8f, 0, 200, false, 0, 0},
        {"no track", 0, 800, 0, 200, false, 0, 0},
        {"no viewport", 200, 800, 0, 0, false, 0, 0},
        {"not finite", 200, INFINITY, 0, 200, false, 0, 0},
    };
    for (const Case& c : cases) {
        ThumbMetrics m = compute_thumb_metrics(c.track, c.max, c.offset, c.viewport);
        EXPECT_EQ(m.valid, c.valid) << c.what;
        if (!c.valid)
            continue;
        EXPECT_FLOAT_EQ(m.thumb_length, c.length) << c.what;
        EXPECT_FLOAT_EQ(m.thumb_top, c.top) << c.what;
    }
}

class OverlayScrollbarTest : public uikit::test_support::ViewWindowTest {
protected:
    void SetUp() override {
        appearance_.base_color = kBase;
        appearance_.tokens = widgets_test::document_tokens().scrollbar;
    }

    // A scroll container holding content of `content` px under the bar.
    void open_container(float content, bool show = false) {
        content_ = content;
        open_view(
            [this](Window&, App&) -> AnyElement {
                return div()
                    .size_full()
                    .relative()
                    .child(div()
                               .id("content")
                               .size_full()
                               .flex()
                               .flex_col()
                               .overflow_y_scroll()
                               .track_scroll(handle_)
                               .child(div().w_full().flex_shrink_0().h(px(content_))))
                    .child(bar(handle_));
            },
            {300, 200}, show);
    }

    std::uint64_t frame_count() {
        return with_window([](Window& window) { return window.frame_count(); });
    }
    // Lets the frame ticks of a shown window pass until one draws nothing.
    void settle() {
        for (int tick = 0; tick < 10; ++tick) {
            const std::uint64_t before = frame_count();
            auto ran = std::make_shared<bool>(false);
            with_window([&](Window& window) {
                window.on_next_frame([ran](Window&, App&) { *ran = true; });
            });
            app_.foreground().run_until([&] { return *ran; }, 5s);
            if (frame_count() == before)
                return;
        }
        ADD_FAILURE() << "the window keeps drawing";
    }

    // A uniform list of 20 px rows under the bar.
    void open_uniform(std::size_t rows) {
        uniform_ = UniformListState(rows, 20);
        open_view(
            [this](Window&, App&) -> AnyElement {
                return div()
                    .size_full()
                    .relative()
                    .child(uniform_list(*uniform_,
                                        [](std::size_t ix, Window&, App&) -> AnyElement {
                                            return div().id("row", ix).size_full();
                                        })
                               .size_full())
                    .child(bar(*uniform_));
            },
            {300, 200});
    }

    // A virtual list of measured 20 px rows under the bar.
    void open_list(std::size_t rows, float overdraw) {
        list_ = ListState(rows, ListAlignment::Top, overdraw);
        open_view(
            [this](Window&, App&) -> AnyElement {
                return div()
                    .size_full()
                    .relative()
                    .child(list(*list_,
                                [](std::size_t ix, Window&, App&) -> AnyElement {
                                    return div().id("row", ix).w_full().h(px(20));
                                })
                               .size_full())
                    .child(bar(*list_));
            },
            {300, 200});
    }

    Div bar(ScrollbarTarget target) {
        return build_overlay_scrollbar(state_, element_id("bar"), std::move(target), token_,
                                       appearance_, [this](Window&, App&) { ++changes_; })
            .absolute()
            .top(px(0))
            .right(px(0))
            .bottom(px(0));
    }

    void frame(std::chrono::nanoseconds dt = 0ns) {
        clock_.advance(dt);
        draw_window();
    }
    bool input(const InputEvent& event) {
        return with_window([&](Window& window) { return window.dispatch_input(event, app_); });
    }
    std::optional<InspectedElement> thumb() {
        return with_window(
            [](Window& window) { return find_inspected(window.inspect(), "bar/thumb"); });
    }
    std::optional<InspectedElement> track() {
        return with_window(
            [](Window& window) { return find_inspected(window.inspect(), "bar/track"); });
    }
    float thumb_alpha() {
        auto t = thumb();
        return t && t->background ? t->background->a : 0.0f;
    }

    widgets_test::SteppedClock clock_{app_};
    std::shared_ptr<OverlayScrollbarState> state_ = std::make_shared<OverlayScrollbarState>();
    ScrollbarAppearance appearance_;
    std::uint64_t token_ = 1;
    int changes_ = 0;
    ScrollHandle handle_;
    float content_ = 0;
    std::optional<UniformListState> uniform_;
    std::optional<ListState> list_;
};

TEST_F(OverlayScrollbarTest, ThumbFollowsTheContentSizeAndOffset) {
    appearance_.always_shown = true;
    struct Case {
        float content;
        std::optional<float> length;  // none: the content fits, no bar
    };
    for (const Case& c :
         {Case{400, 100.0f}, Case{1000, 40.0f}, Case{100'000, 24.0f}, Case{150, std::nullopt}}) {
        open_container(c.content);
        const float max = std::max(0.0f, c.content - 200);
        handle_.set_offset({0, -max / 2});
        draw_window();
        std::optional<InspectedElement> t = thumb();
        if (!c.length) {
            EXPECT_FALSE(t.has_value()) << c.content;
            continue;
        }
        ASSERT_TRUE(t.has_value()) << c.content;
        // Drawn 2 px inside its extent at each end, narrow (4 px) and 3 px from the edge.
        const float top = (200 - *c.length) / 2;
        EXPECT_FLOAT_EQ(t->bounds.top(), top + 2) << c.content;
        EXPECT_FLOAT_EQ(t->bounds.size.height, *c.length - 4) << c.content;
        EXPECT_FLOAT_EQ(t->bounds.size.width, 4) << c.content;
        EXPECT_FLOAT_EQ(t->bounds.right(), 300 - 3) << c.content;
        ASSERT_TRUE(t->background.has_value());
        EXPECT_FLOAT_EQ(t->background->a, 0.3f) << c.content;
        EXPECT_FALSE(track().has_value());  // no track while narrow
    }
}

TEST_F(OverlayScrollbarTest, HoverWidensTheThumbAndShowsTheTrack) {
    open_container(1000);
    frame();
    EXPECT_FALSE(thumb().has_value());  // idle: hidden
    input(MouseMoveEvent{{294, 100}, std::nullopt, {}});
    frame();
    frame(120ms);  // fade-in (90 ms) and widening (120 ms) done
    auto t = thumb();
    ASSERT_TRUE(t.has_value());
    EXPECT_FLOAT_EQ(t->bounds.size.width, 8);
    EXPECT_FLOAT_EQ(t->bounds.right(), 300 - 2);
    EXPECT_FLOAT_EQ(t->background->a, 0.45f);
    auto tr = track();
    ASSERT_TRUE(tr.has_value());
    EXPECT_FLOAT_EQ(tr->bounds.left(), 288 + 2);
    EXPECT_FLOAT_EQ(tr->bounds.size.width, 8);
    EXPECT_FLOAT_EQ(tr->bounds.size.height, 200);
    EXPECT_NEAR(tr->background->a, 0.06f, 1e-6f);
    EXPECT_TRUE(state_->bar_hovered);
    EXPECT_FALSE(state_->thumb_hovered);  // the pointer is below the thumb
    input(MouseMoveEvent{{294, 20}, std::nullopt, {}});
    EXPECT_TRUE(state_->thumb_hovered);

    // Leaving the window over the strip ends the hover: the bar narrows and hides again.
    input(MouseExitEvent{{299, 20}, {}});
    EXPECT_FALSE(state_->bar_hovered);
    frame();
    EXPECT_FALSE(state_->bar_hovered);
    frame(2s);
    EXPECT_FALSE(state_->shown);
    EXPECT_FALSE(track().has_value());
}

TEST_F(OverlayScrollbarTest, ScrollingShowsTheBarUntilTheIdleDelayThenItFadesOut) {
    open_container(1000);
    frame();
    EXPECT_FALSE(thumb().has_value());
    handle_.set_offset({0, -100});  // code scrolled the content
    frame();
    frame(90ms);  // faded in
    EXPECT_FLOAT_EQ(thumb_alpha(), 0.3f);
    frame(809ms);  // 899 ms after the scroll
    EXPECT_FLOAT_EQ(thumb_alpha(), 0.3f);
    EXPECT_TRUE(state_->shown);
    frame(1ms);  // 900 ms: the fade-out (240 ms) begins
    EXPECT_FALSE(state_->shown);
    EXPECT_FLOAT_EQ(thumb_alpha(), 0.3f);
    frame(120ms);
    EXPECT_GT(thumb_alpha(), 0.0f);
    EXPECT_LT(thumb_alpha(), 0.3f);
    frame(120ms);
    EXPECT_FALSE(thumb().has_value());

    // With the always-shown flag the bar never hides.
    appearance_.always_shown = true;
    frame(10s);
    frame(10s);
    EXPECT_FLOAT_EQ(thumb_alpha(), 0.3f);
}

TEST_F(OverlayScrollbarTest, TheIdleBarStartsItsFadeOutWithoutFurtherInput) {
    appearance_.tokens.idle_hide_ms = 150;
    open_container(1000, true);
    frame();
    handle_.set_offset({0, -100});
    frame();       // the scroll shows the bar; its hide timer starts
    frame(100ms);  // faded in; nothing asks for frames now
    settle();
    ASSERT_TRUE(state_->shown);
    clock_.advance(60ms);  // past the hide deadline, with no input and no frame asked for
    const std::uint64_t before = frame_count();
    EXPECT_TRUE(app_.foreground().run_until([&] { return frame_count() > before; }, 5s));
    EXPECT_FALSE(state_->shown);
    EXPECT_EQ(state_->keyed_fades.at(kScrollbarVisibilityFade).to, 0.0f);  // fading out
}

TEST_F(OverlayScrollbarTest, TrackClicksMoveOneViewport) {
    open_container(1000);  // max offset 800
    frame();
    // A press on the hidden bar is left to the content.
    EXPECT_FALSE(input(MouseDownEvent{MouseButton::Left, {294, 150}, {}, 1}));
    input(MouseUpEvent{MouseButton::Left, {294, 150}, {}, 1});
    EXPECT_EQ(handle_.offset().y, 0.0f);

    input(MouseMoveEvent{{294, 150}, std::nullopt, {}});
    frame();
    EXPECT_TRUE(input(MouseDownEvent{MouseButton::Left, {294, 150}, {}, 1}));
    input(MouseUpEvent{MouseButton::Left, {294, 150}, {}, 1});
    EXPECT_EQ(handle_.offset().y, -200.0f);
    EXPECT_EQ(changes_, 1);
    frame();
    for (int i = 0; i < 5; ++i) {
        input(MouseDownEvent{MouseButton::Left, {294, 199}, {}, 1});
        input(MouseUpEvent{MouseButton::Left, {294, 199}, {}, 1});
        frame();
    }
    EXPECT_EQ(handle_.offset().y, -800.0f);                     // clamped at the end
    input(MouseDownEvent{MouseButton::Left, {294, 5}, {}, 1});  // above the thumb
    EXPECT_EQ(handle_.offset().y, -600.0f);
}

TEST_F(OverlayScrollbarTest, DraggingTheThumbScrollsALongListInRows) {
    open_uniform(10'000);  // 10 rows visible: in rows, max 9990, thumb 24 px
    input(MouseMoveEvent{{294, 12}, std::nullopt, {}});
    frame();
    frame(120ms);  // faded in
    ASSERT_TRUE(state_->geometry.has_value());
    EXPECT_EQ(state_->geometry->unit, ScrollbarUnit::Rows);
    EXPECT_FLOAT_EQ(state_->geometry->metrics.thumb_length, 24);

    ASSERT_TRUE(input(MouseDownEvent{MouseButton::Left, {294, 12}, {}, 1}));
    EXPECT_TRUE(scrollbar_is_dragging(*state_));
    ASSERT_TRUE(input(MouseMoveEvent{{294, 62}, MouseButton::Left, {}}));
    // 50 px of the 176 px free track.
    const float rows = 9990.0f * 50 / 176;
    EXPECT_EQ(uniform_->logical_scroll_top().item_ix, static_cast<std::size_t>(rows));
    frame();
    ASSERT_TRUE(state_->geometry.has_value());
    EXPECT_FLOAT_EQ(state_->geometry->metrics.thumb_top, 50);
    ASSERT_TRUE(thumb().has_value());
    EXPECT_FLOAT_EQ(thumb()->bounds.top(), 50 + 2);
    // Rows appended during the drag keep it; the release ends it where the button came up.
    uniform_->splice({10'000, 10'000}, 5);
    frame();
    EXPECT_TRUE(scrollbar_is_dragging(*state_));
    input(MouseUpEvent{MouseButton::Left, {294, 12 + 176}, {}, 1});
    EXPECT_FALSE(scrollbar_is_dragging(*state_));
    // The thumb at the end of the track: the last row of the rows seen at the press.
    EXPECT_EQ(uniform_->logical_scroll_top().item_ix, 9'999u);
}

TEST_F(OverlayScrollbarTest, ADragEndsWhenRowsGoOrTheButtonIsNoLongerHeld) {
    open_uniform(10'000);
    input(MouseMoveEvent{{294, 12}, std::nullopt, {}});
    frame();
    input(MouseDownEvent{MouseButton::Left, {294, 12}, {}, 1});
    uniform_->splice({0, 10}, 0);  // fewer rows than at the press
    frame();
    EXPECT_FALSE(scrollbar_is_dragging(*state_));

    input(MouseDownEvent{MouseButton::Left, {294, 12}, {}, 1});
    ASSERT_TRUE(scrollbar_is_dragging(*state_));
    input(MouseMoveEvent{{294, 100}, MouseButton::Left, {}});
    const std::size_t at = uniform_->logical_scroll_top().item_ix;
    // Released outside the window: the next move comes without the button and ends the drag
    // where it is.
    input(MouseMoveEvent{{294, 150}, std::nullopt, {}});
    EXPECT_FALSE(scrollbar_is_dragging(*state_));
    EXPECT_EQ(uniform_->logical_scroll_top().item_ix, at);
}

TEST_F(OverlayScrollbarTest, ShortMeasuredListsSwitchToPixels) {
    appearance_.always_shown = true;
    open_list(12, 100);  // 240 px of rows: all laid out with the overdraw
    frame();
    frame();
    ASSERT_TRUE(state_->geometry.has_value());
    EXPECT_EQ(state_->geometry->unit, ScrollbarUnit::Pixels);
    EXPECT_FLOAT_EQ(state_->geometry->metrics.max_offset, 40);
    list_->splice({12, 12}, 1);  // another row count: verified again, from the top
    frame();
    EXPECT_EQ(state_->geometry->unit, ScrollbarUnit::Pixels);
    EXPECT_FLOAT_EQ(state_->geometry->metrics.max_offset, 60);

    open_list(600, 0);
    *state_ = {};
    frame();
    ASSERT_TRUE(state_->geometry.has_value());
    EXPECT_EQ(state_->geometry->unit, ScrollbarUnit::Rows);
    EXPECT_FLOAT_EQ(state_->geometry->metrics.max_offset, 590);
    EXPECT_FLOAT_EQ(state_->geometry->metrics.viewport, 10);
}

TEST_F(OverlayScrollbarTest, WheelLinesOverTheListGlideAndOverTheStripStepAtOnce) {
    open_uniform(10'000);
    frame();
    EXPECT_TRUE(input(ScrollWheelEvent{{100, 100}, {ScrollDelta::Kind::Lines, {0, -1}}, {}}));
    ASSERT_TRUE(state_->wheel_animation.has_value());
    EXPECT_FLOAT_EQ(state_->wheel_animation->target, 33.333332f);
    EXPECT_EQ(uniform_->scroll_px_offset(), 0.0f);
    float last = 0;
    int frames = 0;
    while (state_->wheel_animation && frames < 100) {
        frame(16ms);
        EXPECT_GE(uniform_->scroll_px_offset(), last);
        last = uniform_->scroll_px_offset();
        ++frames;
    }
    EXPECT_GT(frames, 3);
    EXPECT_FLOAT_EQ(uniform_->scroll_px_offset(), 33.333332f);
    EXPECT_GT(changes_, 3);  // the owner heard of every step

    // Over the strip one line is 20 px, at once.
    EXPECT_TRUE(input(ScrollWheelEvent{{294, 100}, {ScrollDelta::Kind::Lines, {0, -1}}, {}}));
    EXPECT_FLOAT_EQ(uniform_->scroll_px_offset(), 33.333332f + 20);
    EXPECT_FALSE(state_->wheel_animation.has_value());

    // Touchpad pixels over the list are the list's own.
    EXPECT_TRUE(input(ScrollWheelEvent{{100, 100}, {ScrollDelta::Kind::Pixels, {0, -7}}, {}}));
    EXPECT_FLOAT_EQ(uniform_->scroll_px_offset(), 33.333332f + 27);
    EXPECT_FALSE(state_->wheel_animation.has_value());
}

TEST_F(OverlayScrollbarTest, ANewOwnerTokenStartsFromAClearState) {
    open_uniform(10'000);
    input(MouseMoveEvent{{294, 12}, std::nullopt, {}});
    frame();
    input(MouseDownEvent{MouseButton::Left, {294, 12}, {}, 1});
    ASSERT_TRUE(scrollbar_is_dragging(*state_));
    token_ = 2;  // new list content
    frame();
    EXPECT_FALSE(scrollbar_is_dragging(*state_));
    EXPECT_EQ(state_->owner_token, 2u);
    // Listeners of the old frame do nothing for the old token.
    EXPECT_FALSE(continue_thumb_drag(*state_, 1, true, false, 50, app_.now()));
}

TEST(OverlayScrollbarReducedMotion, AWheelLineJumps) {
    widgets_test::ReducedMotionEnv reduce(true);
    App app;
    UniformListState rows(10'000, 20);
    auto state = std::make_shared<OverlayScrollbarState>();
    ScrollbarAppearance appearance{kBase, widgets_test::document_tokens().scrollbar, false};
    WindowOptions options;
    options.centered_size = {300, 200};
    options.show = false;
    options.focus = false;
    auto window = app.open_window<uikit::test_support::FnView>(options, [&](Window&, App& owner) {
        return owner.make<uikit::test_support::FnView>([&](Context<uikit::test_support::FnView>&) {
            return uikit::test_support::FnView{[&](Window&, App&) -> AnyElement {
                return div()
                    .size_full()
                    .relative()
                    .child(uniform_list(rows,
                                        [](std::size_t ix, Window&, App&) -> AnyElement {
                                            return div().id("row", ix).size_full();
                                        })
                               .size_full())
                    .child(build_overlay_scrollbar(state, element_id("bar"), rows, 1, appearance,
                                                   nullptr)
                               .absolute()
                               .top(px(0))
                               .right(px(0))
                               .bottom(px(0)));
            }};
        });
    });
    ASSERT_TRUE(window.has_value());
    (void)window->any().update(app, [&](Window& w, App& a) {
        w.draw(a);
        w.dispatch_input(ScrollWheelEvent{{100, 100}, {ScrollDelta::Kind::Lines, {0, -3}}, {}}, a);
    });
    EXPECT_FLOAT_EQ(rows.scroll_px_offset(), 100.0f);
    EXPECT_FALSE(state->wheel_animation.has_value());
}

}  // namespace
}  // namespace qm
