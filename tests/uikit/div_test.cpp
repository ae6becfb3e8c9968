// div(): layout from style, painting, hover/group/active styles, mouse dispatch order, clicks,
// wheel scrolling with scroll handles, focus and actions, tooltips, internal drag and drop,
// visibility. Each test opens an offscreen window whose view builds the tree under test.
#include "uikit/div.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "tests/uikit/test_colors.h"
#include "tests/uikit/view_window_fixture.h"
#include "uikit/action.h"
#include "uikit/animation.h"
#include "uikit/app.h"
#include "uikit/deferred.h"
#include "uikit/keymap.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// Declares the action type div_test::Confirm. The keystroke test binds it to ctrl-k in the keymap
// and listens for it by type with on_action.
QM_UIKIT_ACTIONS(div_test, Confirm)

using test_support::BuildFn;

using test_support::kBluePixel;
using test_support::kGreenPixel;
using test_support::kRedPixel;
using test_support::kWhitePixel;
using test_support::rgb_at;

// A pixel as 0xRRGGBB (alpha dropped: the windows are opaque).
class DivTest : public test_support::ViewWindowTest {
protected:
    // Opens a window of `size` whose root view renders `build` on a white background.
    void open(BuildFn build, Size size = {200, 200}) {
        // The closure is kept and called again for each frame, so a test changes the tree by
        // assigning to a local that `build` captured by reference and then drawing. Such locals
        // must be declared before open() and live as long as frames are drawn. The white root
        // fills the window, so a sampled pixel that no test box covers reads as kWhitePixel.
        open_view(
            [build](Window& window, App& app) -> AnyElement {
                return div().size_full().bg(rgb(kWhitePixel)).child(build(window, app));
            },
            size);
        // The first frame is drawn here, because bounds, hit testing and scroll handles have
        // nothing to report until one has been laid out. Tests can query or send events right
        // after open().
        draw();
    }

    // Needed after changing a captured local or a ScrollHandle directly. send() already draws on
    // its own.
    void draw() { draw_window(); }

    // Dispatches an event like the platform does, then draws the next frame.
    bool send(const InputEvent& event) {
        // The result says whether the event was taken. It is stored before drawing, so the caller
        // gets the dispatch result while later checks see the frame that reflects the event.
        const bool handled =
            with_window([&](Window& window) { return window.dispatch_input(event, app_); });
        draw();
        return handled;
    }

    // `pressed` is the button reported as held during the move. Drags need it: a move without it
    // after a press means the button is no longer down, which
    // DragsStartAtTheThresholdFromALeftPress relies on.
    void move_to(Point p, std::optional<MouseButton> pressed = std::nullopt) {
        send(MouseMoveEvent{p, pressed, {}});
    }
    // The pointer is first moved to `p` with no button held, and a frame is drawn, so the hover
    // state matches the press position before the button goes down.
    void press(Point p, std::size_t click_count = 1, MouseButton button = MouseButton::Left) {
        send(MouseMoveEvent{p, std::nullopt, {}});
        send(MouseDownEvent{button, p, {}, click_count, false});
    }
    // Sends no move of its own. To release somewhere other than the press position, call move_to()
    // with the held button first, as the drag tests do.
    void release(Point p, std::size_t click_count = 1, MouseButton button = MouseButton::Left) {
        send(MouseUpEvent{button, p, {}, click_count});
    }
    // One click is three events, each followed by a frame: move, down, up. `click_count` is passed
    // through as given, so a test states a double click directly and does not depend on timing.
    void click(Point p, std::size_t click_count = 1) {
        press(p, click_count);
        release(p, click_count);
    }
    // Moves the pointer over the target first, then sends the wheel event and returns only that
    // event's result. A negative `dy` scrolls towards the end of the content and makes the offset
    // more negative.
    bool wheel(Point p, ScrollDelta::Kind kind, float dy) {
        send(MouseMoveEvent{p, std::nullopt, {}});
        return send(ScrollWheelEvent{p, ScrollDelta{kind, {0, dy}}, {}});
    }

    // The image is in device pixels while layout is in logical ones, so callers multiply by the
    // window's scale factor before sampling. At a scale of 2, the logical point (25, 25) is pixel
    // (50, 50).
    RgbaImage image() {
        return with_window([](Window& window) { return window.render_to_image(); });
    }

    // The bounds of the element whose global id text ends with `id` in the last frame.
    std::optional<Bounds> bounds_of(const std::string& id) {
        // An id matches as a whole path or as its tail after a slash: "row/a" finds "root/row/a",
        // but "a" does not find an element whose last part is "data". The first match is returned,
        // so the ids a test looks up should be unique in its tree. The size comparison comes first
        // because the subtractions after it are unsigned and would wrap for a shorter text.
        auto elements = with_window([](Window& window) { return window.inspect(); });
        for (const auto& element : elements) {
            const std::string& text = element.id;
            if (text == id || (text.size() > id.size() &&
                               text.compare(text.size() - id.size(), id.size(), id) == 0 &&
                               text[text.size() - id.size() - 1] == '/')) {
                return element.bounds;
            }
        }
        // An empty result means that the element was not in the last frame. The tooltip and drag
        // preview tests use this to check that something has disappeared.
        return std::nullopt;
    }

    // The window's base line height in whole pixels: the default wheel step per line.
    float line_step() {
        // Computed with the same rounding as the step under test, so expected offsets can be
        // written as multiples of it without knowing the font.
        return with_window([](Window& window) {
            return std::round(window.text_style().line_height_px(window.rem_size()));
        });
    }
};

// The ASSERT leaves only this helper, before the empty optional would be dereferenced. The calling
// test is marked as failed but goes on with its next line.
void expect_bounds(const std::optional<Bounds>& actual, Bounds expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_FLOAT_EQ(actual->origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual->origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual->size.width, expected.size.width);
    EXPECT_FLOAT_EQ(actual->size.height, expected.size.height);
}

// ---- Layout and painting

TEST_F(DivTest, LaysOutRowsColumnsGapAndPaddingFromStyle) {
    // The expected numbers follow from the padding and gaps. "a" starts at the padding (10, 10),
    // and "b" starts at 10 + 30 + 4 = 44. The row is 20 high because of "a", so "below" starts at
    // 10 + 20 + 5 = 35.
    open([](Window&, App&) -> AnyElement {
        return div()
            .id("root")
            .flex()
            .flex_col()
            .p(px(10))
            .gap(px(5))
            .child(div()
                       .id("row")
                       .flex()
                       .flex_row()
                       .gap(px(4))
                       .child(div().id("a").w(px(30)).h(px(20)))
                       .child(div().id("b").w(px(40))))
            .child(div().id("below").h(px(15)).w(px(50)));
    });
    expect_bounds(bounds_of("root/row/a"), {{10, 10}, {30, 20}});
    expect_bounds(bounds_of("root/row/b"),
                  {{44, 10}, {40, 20}});  // no height: stretched to the row
    expect_bounds(bounds_of("root/below"), {{10, 35}, {50, 15}});
}

TEST_F(DivTest, LaysOutAGridOfEqualColumns) {
    // Three equal columns share what the two gaps leave: (120 - 2 * 6) / 3 = 36, so they start at
    // 0, 42 and 84.
    open([](Window&, App&) -> AnyElement {
        std::vector<AnyElement> cells;
        // Five cells fill the first row and part of the second. Cell 4 lands in the second column
        // of the second row, at x 42 and y 10 + 6 = 16. An indexed id appears in the path as
        // "cell.4".
        for (std::size_t i = 0; i < 5; ++i)
            cells.emplace_back(div().id("cell", i).h(px(10)));
        return div().id("grid").w(px(120)).grid_cols(3).gap(px(6)).children(std::move(cells));
    });
    expect_bounds(bounds_of("grid/cell.0"), {{0, 0}, {36, 10}});
    expect_bounds(bounds_of("grid/cell.2"), {{84, 0}, {36, 10}});
    expect_bounds(bounds_of("grid/cell.4"), {{42, 16}, {36, 10}});
}

TEST_F(DivTest, PaintsBackgroundBorderAndRoundedCorners) {
    // The box covers x 20 to 120 and y 20 to 80, with the border inside that area. The samples
    // therefore hit the top border (y 20 to 24) and the right border (x 116 to 120).
    open([](Window&, App&) -> AnyElement {
        return div()
            .id("box")
            .absolute()
            .left(px(20))
            .top(px(20))
            .w(px(100))
            .h(px(60))
            .bg(rgb(kRedPixel))
            .border(px(4))
            .border_color(rgb(kBluePixel))
            .rounded(px(20));
    });
    const RgbaImage shot = image();
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    // Samples take logical coordinates and scale them here. The point (21, 21) is inside the box's
    // rectangle but about 27 px from the corner's centre at (40, 40), beyond the 20 px radius, so
    // the background shows.
    auto at = [&](float x, float y) { return rgb_at(shot, int(x * scale), int(y * scale)); };
    EXPECT_EQ(at(70, 50), kRedPixel);    // inside
    EXPECT_EQ(at(70, 22), kBluePixel);   // top border
    EXPECT_EQ(at(118, 50), kBluePixel);  // right border
    EXPECT_EQ(at(21, 21), kWhitePixel);  // cut away by the corner radius
    EXPECT_EQ(at(10, 10), kWhitePixel);  // outside
}

TEST_F(DivTest, HiddenBoxesKeepTheirSpaceAndDisplayNoneTakesNone) {
    // The two red boxes differ only in how they are hidden. invisible() still occupies x 0 to 30,
    // while hidden() takes no width, so "half" starts at 30 and not at 60 or 0.
    open([](Window&, App&) -> AnyElement {
        return div()
            .id("row")
            .flex()
            .flex_row()
            .child(div().id("invisible").w(px(30)).h(px(30)).bg(rgb(kRedPixel)).invisible())
            .child(div().id("gone").w(px(30)).h(px(30)).bg(rgb(kRedPixel)).hidden())
            .child(div().id("half").w(px(30)).h(px(30)).bg(rgb(kBluePixel)).opacity(0.5f));
    });
    expect_bounds(bounds_of("row/half"), {{30, 0}, {30, 30}});
    const RgbaImage shot = image();
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    EXPECT_EQ(rgb_at(shot, int(15 * scale), int(15 * scale)), kWhitePixel);
    // Blue at half opacity over white leaves red and green at 0 * 0.5 + 1 * 0.5 = 0.5 and keeps
    // blue at 1. The tolerance absorbs the rounding to 8-bit channels.
    const Rgba half = shot.color_at(int(45 * scale), int(15 * scale));
    EXPECT_NEAR(half.r, 0.5, 0.02);
    EXPECT_NEAR(half.g, 0.5, 0.02);
    EXPECT_NEAR(half.b, 1.0, 0.02);
}

TEST_F(DivTest, OverflowHiddenClipsChildrenPaintAndHitTesting) {
    int child_presses = 0;
    // The child is twice as large as its clip, and flex_none() keeps it from shrinking to fit.
    // Without that there might be no overflow to clip.
    open([&](Window&, App&) -> AnyElement {
        return div().id("clip").w(px(50)).h(px(50)).overflow_hidden().child(
            div()
                .id("wide")
                .w(px(100))
                .h(px(100))
                .flex_none()
                .bg(rgb(kRedPixel))
                .on_mouse_down(MouseButton::Left,
                               [&](const MouseDownEvent&, Window&, App&) { ++child_presses; }));
    });
    const RgbaImage shot = image();
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    EXPECT_EQ(rgb_at(shot, int(25 * scale), int(25 * scale)), kRedPixel);
    EXPECT_EQ(rgb_at(shot, int(75 * scale), int(25 * scale)), kWhitePixel);
    // The point (75, 25) is within the child's own 100 px box but outside the 50 px clip. The
    // press must miss the child just as its paint does there.
    press({75, 25});
    release({75, 25});
    EXPECT_EQ(child_presses, 0);
    press({25, 25});
    release({25, 25});
    EXPECT_EQ(child_presses, 1);
}

TEST_F(DivTest, PaintsShadowsBehindTheBox) {
    // The box covers 20 to 60 on both axes, and its shadow, shifted by 10, covers 30 to 70. The
    // point (40, 40) lies in both and must show the box, while (65, 65) lies in the shadow alone.
    open([](Window&, App&) -> AnyElement {
        return div()
            .absolute()
            .left(px(20))
            .top(px(20))
            .w(px(40))
            .h(px(40))
            .bg(rgb(kRedPixel))
            .shadow({BoxShadow{rgb(kBluePixel), {10, 10}, 0, 0}});
    });
    const RgbaImage shot = image();
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    EXPECT_EQ(rgb_at(shot, int(40 * scale), int(40 * scale)), kRedPixel);   // the box covers it
    EXPECT_EQ(rgb_at(shot, int(65 * scale), int(65 * scale)), kBluePixel);  // offset shadow
    EXPECT_EQ(rgb_at(shot, int(15 * scale), int(15 * scale)), kWhitePixel);
}

// Records the text style it sees in each phase.
class TextStyleProbe : public Element {
public:
    // The vector is borrowed, not owned. It has to outlive the frames this element is drawn in, so
    // tests keep it as a local outside the build closure.
    explicit TextStyleProbe(std::vector<TextStyle>* seen) : seen_(seen) {}
    LayoutId request_layout(Window& window, App&) override {
        // One entry is added in each of the three phases, so a single frame leaves three entries
        // per probe.
        seen_->push_back(window.text_style());
        Style style;
        style.width = px(10);
        style.height = px(10);
        // The probe is a leaf of fixed size with no child layouts. It has a real box, so that
        // prepaint and paint are reached like those of other elements.
        return window.request_layout(style, {});
    }
    void prepaint(Bounds, Window& window, App&) override { seen_->push_back(window.text_style()); }
    void paint(Bounds, Window& window, App&) override { seen_->push_back(window.text_style()); }

private:
    std::vector<TextStyle>* seen_;
};

TEST_F(DivTest, TextStyleRefinementsReachTheSubtreeInEveryPhase) {
    std::vector<TextStyle> inside;
    std::vector<TextStyle> outside;
    open([&](Window&, App&) -> AnyElement {
        // Cleared on each build so that the lists hold the last frame only. Otherwise the size
        // checks below would depend on how many frames were drawn.
        inside.clear();
        outside.clear();
        return div()
            .child(div()
                       .text_size(px(22))
                       .text_color(rgb(kBluePixel))
                       .child(div().child(TextStyleProbe(&inside))))
            .child(TextStyleProbe(&outside));
    });
    // Three entries mean the style was in force during layout, prepaint and paint. The probe sits
    // one plain div below the styled one, so the style must also pass through a box that sets no
    // text style itself.
    ASSERT_EQ(inside.size(), 3u);
    for (const TextStyle& style : inside) {
        EXPECT_FLOAT_EQ(style.font_size, 22);
        EXPECT_EQ(style.color, rgb(kBluePixel));
    }
    // The second probe is a later sibling of the styled div. Seeing blue here would mean that the
    // refinement leaked out of its subtree in one of the phases.
    ASSERT_EQ(outside.size(), 3u);
    for (const TextStyle& style : outside)
        EXPECT_NE(style.color, rgb(kBluePixel));
}

// ---- Hover, group hover, active

TEST_F(DivTest, HoverStyleAppliesWhileThePointerIsOver) {
    std::vector<bool> hover_events;
    // The hover callback edits the box's Style for the frame being drawn. It does not change the
    // base style, so the red background is back once the pointer has left.
    open([&](Window&, App&) -> AnyElement {
        return div()
            .id("box")
            .w(px(50))
            .h(px(50))
            .bg(rgb(kRedPixel))
            .hover([](Style& s) { s.background = solid_background(rgb(kGreenPixel)); })
            .on_hover([&](bool hovered, Window&, App&) { hover_events.push_back(hovered); });
    });
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    EXPECT_EQ(rgb_at(image(), int(25 * scale), int(25 * scale)), kRedPixel);
    move_to({25, 25});
    EXPECT_EQ(rgb_at(image(), int(25 * scale), int(25 * scale)), kGreenPixel);
    move_to({150, 150});
    EXPECT_EQ(rgb_at(image(), int(25 * scale), int(25 * scale)), kRedPixel);
    // on_hover reports changes only: one true on entering and one false on leaving. The initial
    // state, with the pointer not over the box, is not reported.
    EXPECT_EQ(hover_events, (std::vector<bool>{true, false}));
}

TEST_F(DivTest, AStateStyleMayChangeTheOpacity) {
    // The base opacity is 0.5 and the hover style raises it to 1. The opacity used for painting
    // therefore has to be read after the state styles are applied; read earlier, the hovered box
    // would still be mixed with white.
    open([](Window&, App&) -> AnyElement {
        return div()
            .id("dimmed")
            .w(px(50))
            .h(px(50))
            .bg(rgb(kBluePixel))
            .opacity(0.5f)
            .hover([](Style& s) { s.opacity = 1; });
    });
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    EXPECT_NEAR(image().color_at(int(25 * scale), int(25 * scale)).r, 0.5, 0.02);
    move_to({25, 25});
    EXPECT_EQ(rgb_at(image(), int(25 * scale), int(25 * scale)), kBluePixel);
}

TEST_F(DivTest, GroupHoverStylesMembersWhenTheGroupIsHovered) {
    // The name passed to group() links the container to the group_hover() of its descendants. The
    // label covers x 0 to 100 and the badge 100 to 150, so the pointer can be inside the group
    // without touching the badge.
    open([](Window&, App&) -> AnyElement {
        return div()
            .id("row")
            .group("row")
            .flex()
            .flex_row()
            .w(px(150))
            .h(px(40))
            .child(div().id("label").w(px(100)).h(px(40)))
            .child(div()
                       .id("badge")
                       .w(px(50))
                       .h(px(40))
                       .bg(rgb(kRedPixel))
                       .group_hover("row", [](Style& s) {
                           s.background = solid_background(rgb(kGreenPixel));
                       }));
    });
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    // Takes a fresh image on each call, because the badge's colour is compared across several
    // frames.
    auto badge = [&] { return rgb_at(image(), int(125 * scale), int(20 * scale)); };
    EXPECT_EQ(badge(), kRedPixel);
    move_to({20, 20});  // over the label, inside the group
    EXPECT_EQ(badge(), kGreenPixel);
    // This point is below the 40 px high group, so the group is no longer hovered and the member
    // loses the style.
    move_to({20, 100});
    EXPECT_EQ(badge(), kRedPixel);
}

TEST_F(DivTest, ActiveStyleLastsWhileTheButtonIsDown) {
    open([](Window&, App&) -> AnyElement {
        return div().id("button").w(px(50)).h(px(50)).bg(rgb(kRedPixel)).active([](Style& s) {
            s.background = solid_background(rgb(kBluePixel));
        });
    });
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    auto pixel = [&] { return rgb_at(image(), int(25 * scale), int(25 * scale)); };
    press({25, 25});
    EXPECT_EQ(pixel(), kBluePixel);
    // The pointer leaves the box with the button held and the release happens outside it. The
    // active state must end on that release too, or the box would stay blue with no button down.
    move_to({150, 150}, MouseButton::Left);
    release({150, 150});
    EXPECT_EQ(pixel(), kRedPixel);
}

TEST_F(DivTest, CursorStyleFollowsTheHoveredBox) {
    open([](Window&, App&) -> AnyElement {
        return div().id("link").w(px(50)).h(px(50)).cursor(CursorStyle::PointingHand);
    });
    // The cursor is a property of the window, worked out from what is under the pointer. Where no
    // box asks for a cursor it falls back to the arrow.
    move_to({25, 25});
    EXPECT_EQ(with_window([](Window& window) { return window.cursor_style(); }),
              CursorStyle::PointingHand);
    move_to({150, 150});
    EXPECT_EQ(with_window([](Window& window) { return window.cursor_style(); }),
              CursorStyle::Arrow);
}

// ---- Mouse listeners and clicks

TEST_F(DivTest, ClicksCarryTheirCountAndNeedPressAndReleaseOnTheElement) {
    std::vector<std::size_t> clicks;
    // The target covers x 0 to 50 and its neighbour 50 to 100. The neighbour has a click listener
    // of its own, so presses that cross between the two involve two clickable boxes.
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .flex_row()
            .child(div().id("target").w(px(50)).h(px(50)).on_click(
                [&](const ClickEvent& event, Window&, App&) {
                    clicks.push_back(event.click_count());
                }))
            .child(div().id("other").w(px(50)).h(px(50)).on_click(
                [](const ClickEvent&, Window&, App&) {}));
    });
    click({10, 10}, 1);
    click({10, 10}, 2);
    // The counts are those passed to click(), carried from the mouse events into the ClickEvent. A
    // count of 2 arrives as a second call, after the one for the first click.
    EXPECT_EQ(clicks, (std::vector<std::size_t>{1, 2}));

    // Pressed on the target, released on the other box: no click on either.
    press({10, 10});
    // The move keeps the left button held, so this is one gesture that starts on one box and ends
    // on the other.
    move_to({75, 10}, MouseButton::Left);
    release({75, 10});
    // Pressed elsewhere, released on the target: no click either.
    press({75, 10});
    move_to({10, 10}, MouseButton::Left);
    release({10, 10});
    EXPECT_EQ(clicks.size(), 2u);

    // Leaving and coming back before the release is still a click; another button going down
    // and up meanwhile does not end it.
    press({10, 10});
    move_to({75, 10}, MouseButton::Left);
    move_to({20, 20}, MouseButton::Left);
    send(MouseDownEvent{MouseButton::Right, {20, 20}, {}, 1, false});
    send(MouseUpEvent{MouseButton::Right, {20, 20}, {}, 1});
    // The right button went down and up over the target while the left one was held. Its release
    // must neither report a click nor clear the pending left press.
    EXPECT_EQ(clicks.size(), 2u);
    release({20, 20});
    // The last click carries count 1, taken from its own press and release; it does not continue
    // from the earlier double click.
    EXPECT_EQ(clicks, (std::vector<std::size_t>{1, 2, 1}));
}

// Every event in these tests is followed by a frame, as a hover or active style would cause.
TEST_F(DivTest, BoxesWithoutIdsKeepTheirClickAcrossFramesEachItsOwn) {
    std::vector<std::string> clicks;
    open([&](Window&, App&) -> AnyElement {
        // `name` is copied into the listener because the listener runs after the build has
        // returned, when this parameter is gone. `clicks` belongs to the test and is captured by
        // reference.
        auto button = [&](std::string name) {
            return div()
                .w(px(50))
                .h(px(50))
                .bg(rgb(kRedPixel))
                .active([](Style& s) { s.background = solid_background(rgb(kBluePixel)); })
                .on_click(
                    [&clicks, name](const ClickEvent&, Window&, App&) { clicks.push_back(name); });
        };
        // Both boxes come from the same lambda and have no id, so only their place in the tree
        // tells them apart. The pressed state recorded in one frame has to be found again in the
        // next, for the same box.
        return div().flex().flex_row().child(button("a")).child(button("b"));
    });
    click({10, 10});
    click({60, 10});
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b"}));
    // If the two boxes shared their pressed state, the press on "a" would count for "b" and the
    // release over "b" would log a click.
    press({10, 10});
    move_to({60, 10}, MouseButton::Left);
    release({60, 10});
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b"}));
}

TEST_F(DivTest, AReleaseThatEndsADragIsNoClickForTheSourceOrItsAncestors) {
    std::vector<std::string> clicks;
    open([&](Window&, App&) -> AnyElement {
        // Returns a listener that holds its own copy of the name, so the handle and the card can
        // log into the same list in call order.
        auto log = [&clicks](std::string name) {
            return [&clicks, name](const ClickEvent&, Window&, App&) { clicks.push_back(name); };
        };
        return div()
            .id("card")
            .w(px(150))
            .h(px(100))
            .on_click(log("card"))
            .child(div()
                       .id("handle")
                       .w(px(40))
                       .h(px(40))
                       .on_click(log("handle"))
                       .on_drag(1, [](const int&, Point, Window&, App&) -> AnyElement {
                           return div().w(px(5)).h(px(5));
                       }));
    });
    press({10, 10});
    // A move of 20 px with the button held is well past the drag threshold, so the press becomes a
    // drag.
    move_to({30, 10}, MouseButton::Left);
    ASSERT_TRUE(app_.has_active_drag());
    move_to({20, 20}, MouseButton::Left);  // back over the handle
    // The release is over the handle, and so over the card as well. By position alone both would
    // get a click; the drag that took place has to cancel both.
    release({20, 20});
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_TRUE(clicks.empty());
    // An ordinary click afterwards shows that the drag left nothing behind that blocks clicks. It
    // bubbles, so the handle logs before the card.
    click({20, 20});
    EXPECT_EQ(clicks, (std::vector<std::string>{"handle", "card"}));
}

TEST_F(DivTest, MouseDownOutFiresOnlyForPressesOutside) {
    int outside = 0;
    open([&](Window&, App&) -> AnyElement {
        return div().id("menu").w(px(50)).h(px(50)).on_mouse_down_out(
            [&](const MouseDownEvent&, Window&, App&) { ++outside; });
    });
    // The listener hears presses anywhere in the window except on its own box, which is what lets
    // a menu close itself. The first press is inside the 50 px box and must not count.
    press({10, 10});
    release({10, 10});
    EXPECT_EQ(outside, 0);
    press({120, 120});
    release({120, 120});
    EXPECT_EQ(outside, 1);
}

TEST_F(DivTest, CaptureRunsParentFirstBubbleRunsChildFirstAndStopPropagationEndsIt) {
    std::vector<std::string> order;
    bool child_stops = false;
    open([&](Window&, App&) -> AnyElement {
        // `order` is captured by reference and `name` by copy, so the listeners write to one
        // shared list after the build has returned.
        auto log = [&](std::string name) {
            return [&order, name](const MouseDownEvent&, Window&, App&) { order.push_back(name); };
        };
        return div()
            .id("parent")
            .w(px(100))
            .h(px(100))
            .capture_mouse_down(MouseButton::Left, log("parent-capture"))
            .on_mouse_down(MouseButton::Left, log("parent-bubble"))
            .child(div()
                       .id("child")
                       .w(px(50))
                       .h(px(50))
                       .capture_mouse_down(MouseButton::Left, log("child-capture"))
                       .on_mouse_down(MouseButton::Left,
                                      [&](const MouseDownEvent&, Window& window, App&) {
                                          order.push_back("child-bubble");
                                          // `child_stops` is read when the event arrives, so the
                                          // test can switch it without opening another window.
                                          if (child_stops)
                                              window.stop_propagation();
                                      }));
    });
    press({10, 10});
    release({10, 10});
    EXPECT_EQ(order, (std::vector<std::string>{"parent-capture", "child-capture", "child-bubble",
                                               "parent-bubble"}));

    order.clear();
    child_stops = true;
    press({10, 10});
    release({10, 10});
    // Propagation is stopped in the child's bubble listener, after both capture listeners have
    // run. Only the parent's bubble call is left to drop.
    EXPECT_EQ(order, (std::vector<std::string>{"parent-capture", "child-capture", "child-bubble"}));

    // Outside the child only the parent hears the press.
    order.clear();
    press({80, 80});
    release({80, 80});
    // The point (80, 80) is in the parent's 100 px box but outside the child's 50 px one. The
    // child's capture listener stays silent too, since capture listeners also depend on the hit
    // test.
    EXPECT_EQ(order, (std::vector<std::string>{"parent-capture", "parent-bubble"}));
}

// ---- Scrolling

// A scroll area 100 px high holding `rows` rows of 20 px.
Div scroll_list(std::string id, std::size_t rows, std::optional<ScrollHandle> handle) {
    // The height of the content is rows * 20, so the largest scroll distance is rows * 20 - 100,
    // and 0 when that is negative: 300 for 20 rows, 100 for 10 and 0 for 3. The tests below take
    // their limits from this.
    std::vector<AnyElement> items;
    for (std::size_t i = 0; i < rows; ++i) {
        // flex_none() keeps a row at 20 px. If rows could shrink, a column of 20 might be squeezed
        // into the 100 px and leave nothing to scroll.
        items.emplace_back(div().id("row", i).h(px(20)).flex_none());
    }
    Div list = div().id(std::move(id)).flex().flex_col().w(px(100)).h(px(100)).overflow_y_scroll();
    // Without a handle the area keeps its offset in its own state, which
    // AScrollAreaWithoutAHandleKeepsItsOwnOffsetWithOrWithoutAnId checks.
    if (handle)
        list.track_scroll(*handle);
    list.children(std::move(items));
    return list;
}

TEST_F(DivTest, WheelLinesMoveByTheLineHeightAndClampAtTheEnds) {
    ScrollHandle handle;
    open([&](Window&, App&) -> AnyElement { return scroll_list("list", 20, handle); });
    // 20 rows of 20 px less the 100 px viewport give 300. max_offset() is positive although the
    // offsets themselves run from 0 down to -300.
    EXPECT_FLOAT_EQ(handle.max_offset().height, 300);
    EXPECT_FLOAT_EQ(handle.bounds().size.height, 100);
    const float step = line_step();

    EXPECT_TRUE(wheel({50, 50}, ScrollDelta::Kind::Lines, -2));
    // Offsets are negative when scrolled down. The rows move by the same amount, so row 0 now
    // starts above the area.
    EXPECT_FLOAT_EQ(handle.offset().y, -2 * step);
    expect_bounds(bounds_of("list/row.0"), {{0, -2 * step}, {100, 20}});

    // Pixel deltas are applied as they are, without the line height. A positive value moves back
    // towards the top.
    EXPECT_TRUE(wheel({50, 50}, ScrollDelta::Kind::Pixels, 5));
    EXPECT_FLOAT_EQ(handle.offset().y, -2 * step + 5);

    wheel({50, 50}, ScrollDelta::Kind::Lines, -1000);
    EXPECT_FLOAT_EQ(handle.offset().y, -300);
    // At the end the area cannot move: the event is not taken.
    EXPECT_FALSE(wheel({50, 50}, ScrollDelta::Kind::Lines, -1));
    EXPECT_FLOAT_EQ(handle.offset().y, -300);

    // Far more than the distance left, so the offset stops at 0 and no gap opens above the first
    // row.
    wheel({50, 50}, ScrollDelta::Kind::Lines, 1000);
    EXPECT_FLOAT_EQ(handle.offset().y, 0);

    // Outside the area nothing moves.
    EXPECT_FALSE(wheel({150, 150}, ScrollDelta::Kind::Lines, -1));
    EXPECT_FLOAT_EQ(handle.offset().y, 0);
}

TEST_F(DivTest, AnInnerAreaAtItsEndLetsTheWheelThroughToTheOuterArea) {
    ScrollHandle outer;
    ScrollHandle inner;
    // The outer content is the 100 px inner area plus the 300 px filler, 400 in a 150 px viewport,
    // so it can scroll by 250. The inner area has 10 rows, 200 px in 100, so it can scroll by 100.
    open([&](Window&, App&) -> AnyElement {
        return div()
            .id("outer")
            .flex()
            .flex_col()
            .w(px(120))
            .h(px(150))
            .overflow_y_scroll()
            .track_scroll(outer)
            .child(scroll_list("inner", 10, inner).flex_none())
            .child(div().id("filler").h(px(300)).flex_none());
    });
    ASSERT_FLOAT_EQ(outer.max_offset().height, 250);
    // Inside the inner area, wheel down: the inner area takes it while it can move.
    wheel({50, 50}, ScrollDelta::Kind::Pixels, -60);
    EXPECT_FLOAT_EQ(inner.offset().y, -60);
    EXPECT_FLOAT_EQ(outer.offset().y, 0);
    // The inner area needs only 40 of these 60 px to reach its end. The remaining 20 are dropped
    // and not passed on, so the outer offset is still 0.
    wheel({50, 50}, ScrollDelta::Kind::Pixels, -60);
    EXPECT_FLOAT_EQ(inner.offset().y, -100);  // at its end (max 100)
    EXPECT_FLOAT_EQ(outer.offset().y, 0);
    // The inner area cannot move at all now, so it leaves the event alone and the outer area takes
    // the full 60 px.
    wheel({50, 50}, ScrollDelta::Kind::Pixels, -60);
    EXPECT_FLOAT_EQ(inner.offset().y, -100);
    EXPECT_FLOAT_EQ(outer.offset().y, -60);
}

// Smooth scrolling reads `lines x L - offset.y` in its wheel listener as the position before
// the default step, and takes the step back from there. That must hold at the ends too, where a
// clamped step would lose the start position.
TEST_F(DivTest, WheelListenersSeeTheUnclampedStepAndTheOffsetIsClampedAfterThem) {
    // One wheel event tried at a given start position. The flag chooses between letting the
    // default step stand and having the listener undo it.
    struct Case {
        float position;  // scrolled distance before the event (max 300)
        float lines;     // positive: towards the top
        bool take_back;  // the listener restores the position and takes the event
    };
    // The first and last positions are combined with steps that point out of the range, where
    // clamping would hide the start. Positions 10 and 295 lie close enough to an end that three
    // lines overshoot it.
    const Case cases[] = {
        {0, 3, false},    {0, 3, true},    {150, 3, false}, {150, -3, true},
        {300, -3, false}, {300, -3, true}, {10, 3, false},  {295, -3, true},
    };
    ScrollHandle handle;
    bool take_back = false;
    std::vector<float> seen_from;
    open([&](Window&, App&) -> AnyElement {
        // The div's own text size does not change the step: it is the window's line height.
        return scroll_list("list", 20, handle)
            .text_size(px(40))
            .on_scroll_wheel([&](const ScrollWheelEvent& event, Window& window, App&) {
                // The default step has already been added to the offset here, but not clamped.
                // From position 10 with 3 lines of height L the offset is -10 + 3L, so 3L - (-10 +
                // 3L) gives back 10. With a clamped offset of 0 the result would be 3L, and the
                // start would be lost.
                const float from = event.delta.delta.y * line_step() - handle.offset().y;
                seen_from.push_back(from);
                if (take_back) {
                    // Puts the offset back to the recovered start. Stopping propagation then marks
                    // the event as taken, which is the only reason it counts as handled when the
                    // position did not change.
                    handle.set_offset({0, -from});
                    window.stop_propagation();
                }
            });
    });
    const float step = line_step();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " lines " << c.lines
                                        << (c.take_back ? " taken back" : ""));
        // The start position is set directly and a frame is drawn, so the layout and the handle
        // agree before the wheel event arrives.
        handle.set_offset({0, -c.position});
        draw();
        take_back = c.take_back;
        // Cleared so that the size check proves that the listener ran exactly once for this event.
        seen_from.clear();
        const bool handled = wheel({50, 50}, ScrollDelta::Kind::Lines, c.lines);
        ASSERT_EQ(seen_from.size(), 1u);
        EXPECT_FLOAT_EQ(seen_from[0], c.position);
        // Without take-back the step is clamped to the range: from 295, three lines down give -295
        // - 3L, which ends at -300. With take-back the start position must be unchanged.
        const float expected =
            c.take_back ? -c.position : std::clamp(-c.position + c.lines * step, -300.0f, 0.0f);
        EXPECT_FLOAT_EQ(handle.offset().y, expected);
        // Taken by the listener, or moved by the step: the event goes no further.
        EXPECT_EQ(handled, c.take_back || expected != -c.position);
    }
}

TEST_F(DivTest, TheOffsetFollowsContentThatShrinksAndNeverLeavesItsRange) {
    ScrollHandle handle;
    std::size_t rows = 20;
    open([&](Window&, App&) -> AnyElement { return scroll_list("list", rows, handle); });
    // The very end of the 300 px range, so that any loss of content leaves the offset out of
    // range.
    handle.set_offset({0, -300});
    draw();
    EXPECT_FLOAT_EQ(handle.offset().y, -300);

    rows = 10;  // max 100
    // The handle still asks for -300 while the content now allows only -100. Layout pulls it in
    // during this same frame, so row 9 is drawn at 180 - 100 = 80, flush with the bottom, and no
    // empty area is shown.
    draw();
    EXPECT_FLOAT_EQ(handle.max_offset().height, 100);
    EXPECT_FLOAT_EQ(handle.offset().y, -100);
    expect_bounds(bounds_of("list/row.9"), {{0, 80}, {100, 20}});

    rows = 3;  // fits: nothing to scroll
    draw();
    // The three rows take 60 px of 100. The maximum is 0 and not -40, so the clamp keeps a valid
    // range and the offset returns to 0.
    EXPECT_FLOAT_EQ(handle.max_offset().height, 0);
    EXPECT_FLOAT_EQ(handle.offset().y, 0);
    EXPECT_EQ(handle.child_count(), 3u);

    // Offsets out of range are pulled in by the next frame; non-finite ones are ignored.
    rows = 20;
    // A positive offset would open a gap above the first row. The next frame brings it back to 0.
    handle.set_offset({0, 50});
    draw();
    EXPECT_FLOAT_EQ(handle.offset().y, 0);
    handle.set_offset({0, -120});
    // Set after a valid offset and before the next frame, so this shows that the call is ignored:
    // -120 must survive and not be replaced by NaN, infinity or 0.
    handle.set_offset({std::nanf(""), std::numeric_limits<float>::infinity()});
    draw();
    EXPECT_FLOAT_EQ(handle.offset().y, -120);
    EXPECT_FLOAT_EQ(handle.offset().x, 0);  // x does not scroll here
    // The generation goes up by one with a drawn frame, even when the offset and the content stay
    // the same.
    const std::uint64_t generation = handle.generation();
    draw();
    EXPECT_EQ(handle.generation(), generation + 1);
}

TEST_F(DivTest, ScrollToItemRevealsTheChildAtTheNextFrame) {
    ScrollHandle handle;
    open([&](Window&, App&) -> AnyElement { return scroll_list("list", 20, handle); });
    // The request is only noted on the handle. It needs the rows' bounds, so it takes effect in
    // the next draw: the bottom at 220 less the 100 px viewport gives a distance of 120.
    handle.scroll_to_item(10);  // rows 200..220: scrolls until its bottom is at 100
    draw();
    EXPECT_FLOAT_EQ(handle.offset().y, -120);
    expect_bounds(handle.bounds_for_item(10), {{0, 80}, {100, 20}});
    // At a distance of 120 the first visible row is 120 / 20 = 6.
    EXPECT_EQ(handle.top_item(), 6u);
    EXPECT_EQ(handle.child_count(), 20u);

    // Row 2 covers 40 to 60, above the visible part 120 to 220, so the distance becomes 40.
    handle.scroll_to_item(2);  // above: its top comes to the top
    draw();
    EXPECT_FLOAT_EQ(handle.offset().y, -40);
    // With a distance of 40 the area shows 40 to 140, and row 4 covers 80 to 100. An item that is
    // fully visible must not be moved to an edge.
    handle.scroll_to_item(4);  // already visible: nothing moves
    draw();
    EXPECT_FLOAT_EQ(handle.offset().y, -40);
    // Index 20 is one past the last child. It gives an empty result.
    EXPECT_FALSE(handle.bounds_for_item(20).has_value());
}

TEST_F(DivTest, AScrollAreaWithoutAHandleKeepsItsOwnOffsetWithOrWithoutAnId) {
    open([](Window&, App&) -> AnyElement {
        // This area has neither an id nor a handle, so its offset can only be kept by its place in
        // the tree. The list beside it has an id but no handle either.
        Div area = div().flex().flex_col().w(px(100)).h(px(100)).overflow_y_scroll();
        for (std::size_t i = 0; i < 20; ++i)
            area.child(div().id("cell", i).h(px(20)).flex_none());
        return div()
            .flex()
            .flex_row()
            .child(scroll_list("list", 20, std::nullopt))
            .child(std::move(area));
    });
    // The two areas get different distances, so a shared or swapped offset would show in the
    // bounds. The extra draw after the events checks that both offsets last into a later frame.
    wheel({50, 50}, ScrollDelta::Kind::Pixels, -30);
    wheel({150, 50}, ScrollDelta::Kind::Pixels, -50);
    draw();
    expect_bounds(bounds_of("list/row.0"), {{0, -30}, {100, 20}});
    expect_bounds(bounds_of("cell.0"), {{100, -50}, {100, 20}});
}

TEST_F(DivTest, BorderedScrollAreasClipTheirContentInsideTheBorder) {
    ScrollHandle handle;
    // The box covers 20 to 120 on both axes, and its 6 px border leaves 26 to 114 for the content.
    open([&](Window&, App&) -> AnyElement {
        return div()
            .id("box")
            .absolute()
            .left(px(20))
            .top(px(20))
            .w(px(100))
            .h(px(100))
            .border(px(6))
            .border_color(rgb(kBluePixel))
            .overflow_y_scroll()
            .track_scroll(handle)
            .child(div().id("content").h(px(400)).flex_none().w_full().bg(rgb(kRedPixel)));
    });
    // Scrolled by 100, the 400 px content runs from -74 to 326, past both the top and the bottom
    // border. Content painted over a border would turn the samples there red.
    handle.set_offset({0, -100});
    draw();
    const RgbaImage shot = image();
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    auto at = [&](float x, float y) { return rgb_at(shot, int(x * scale), int(y * scale)); };
    EXPECT_EQ(at(70, 70), kRedPixel);
    EXPECT_EQ(at(70, 22), kBluePixel);   // top border over scrolled content
    EXPECT_EQ(at(70, 117), kBluePixel);  // bottom border
    EXPECT_EQ(at(22, 70), kBluePixel);   // left border
}

// ---- Keyed animations in overlays

// An animation's start is element state under its id: a frame without the id forgets it, so the
// id coming back plays the animation again. Inside a deferred overlay the element is laid out
// twice a frame (in the tree, then as an overlay) and still built once, at the same progress.
TEST_F(DivTest, AKeyedAnimationInAnOverlayPlaysOnceAndAgainWhenItsIdComesBack) {
    using namespace std::chrono_literals;
    // Leaving the element out of one frame is how the test makes its id disappear.
    bool shown = true;
    std::vector<float> deltas;
    open([&](Window&, App&) -> AnyElement {
        Div root = div();
        if (shown) {
            // The 80 px menu at 150 would end at 230 in a 200 px window. Snapping with a margin of
            // 8 moves it to 200 - 8 - 80 = 112 on both axes.
            root.child(
                deferred(anchored()
                             .position({150, 150})
                             .snap_to_window_with_margin(8)
                             .child(with_animation(element_id("pop"), Animation{100ms, linear},
                                                   div().id("menu").size(px(80)).bg(rgb(kRedPixel)),
                                                   [&](Div menu, float delta) {
                                                       // The callback runs when the animated element is
                                                       // built, so the length of `deltas` counts builds and
                                                       // its last value is the current progress.
                                                       deltas.push_back(delta);
                                                       return menu;
                                                   }))));
        }
        return root;
    });
    // Moves the stored start into the past, so the animation gets older without the test having to
    // sleep. The state exists only after a frame with the animation has been drawn.
    auto age = [&](std::chrono::nanoseconds by) {
        with_window([&](Window& window) {
            auto state = window.element_state<AnimationState>(GlobalElementId{{element_id("pop")}});
            ASSERT_TRUE(state->started.has_value());
            *state->started -= by;
        });
    };
    // One build per frame, and the progress measured from the first frame.
    auto frame = [&] {
        // Compares the count around a single draw, so building the element once for each of its
        // two layouts would fail here.
        const std::size_t before = deltas.size();
        draw();
        EXPECT_EQ(deltas.size(), before + 1);
        return deltas.back();
    };
    // open() has already drawn the first frame. Progress is linear over 100 ms, so a value under
    // 0.5 means that fewer than 50 ms have passed since the start.
    EXPECT_LT(frame(), 0.5f);
    expect_bounds(bounds_of("menu"), {{112, 112}, {80, 80}});

    age(1s);
    EXPECT_FLOAT_EQ(frame(), 1);
    EXPECT_FLOAT_EQ(frame(), 1);  // done: it stays at its end

    shown = false;
    // This frame must be drawn while the element is missing, because the state is dropped by a
    // frame that does not use it. Setting the flag back without drawing would leave the finished
    // animation at 1.
    draw();
    shown = true;
    EXPECT_LT(frame(), 0.5f);
}

// ---- Focus, key contexts, actions

TEST_F(DivTest, KeystrokesReachActionListenersInTheFocusedContext) {
    // The binding is limited to the "Editor" context, so ctrl-k becomes a Confirm only while that
    // context lies on the path to the focused element.
    app_.keymap().add_binding(*KeyBinding::make("ctrl-k", div_test::Confirm{}, "Editor"));
    std::optional<FocusHandle> focus;
    int confirmed = 0;
    std::vector<std::string> keys;
    open([&](Window& window, App&) -> AnyElement {
        // The handle is created in the first build, where a window is available, and reused later.
        // A new handle in each build would not be the one that holds the focus.
        if (!focus)
            focus = window.focus_handle();
        return div()
            .key_context("Workspace")
            .capture_key_down([&](const KeyDownEvent& event, Window&, App&) {
                keys.push_back("capture " + event.keystroke.key);
            })
            .on_key_up([&](const KeyUpEvent& event, Window&, App&) {
                keys.push_back("up " + event.keystroke.key);
            })
            .child(div()
                       .id("editor")
                       .key_context("Editor")
                       .track_focus(*focus)
                       .w(px(50))
                       .h(px(50))
                       .bg(rgb(kRedPixel))
                       .focus([](Style& s) { s.background = solid_background(rgb(kGreenPixel)); })
                       .on_action<div_test::Confirm>(
                           [&](const div_test::Confirm&, Window&, App&) { ++confirmed; })
                       .on_key_down([&](const KeyDownEvent& event, Window&, App&) {
                           keys.push_back(event.keystroke.key);
                       }));
    });
    // Not focused: the editor's context is not on the focus path.
    send(KeyDownEvent{*parse_keystroke("ctrl-k"), false});
    // Nothing has been focused yet, so the path lacks the "Editor" context and the keystroke is
    // not turned into the action.
    EXPECT_EQ(confirmed, 0);

    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    EXPECT_EQ(rgb_at(image(), int(25 * scale), int(25 * scale)), kRedPixel);
    click({10, 10});  // a press on a focusable element focuses it
    EXPECT_TRUE(with_window([&](Window& window) { return window.is_focused(*focus); }));
    EXPECT_EQ(rgb_at(image(), int(25 * scale), int(25 * scale)), kGreenPixel);  // focus style
    EXPECT_TRUE(send(KeyDownEvent{*parse_keystroke("ctrl-k"), false}));
    EXPECT_EQ(confirmed, 1);
    // The earlier ctrl-k keystrokes may have been logged as well. They are dropped so that the
    // list describes the plain "x" only.
    keys.clear();
    // "x" has no binding, so it goes to the key listeners and not to an action.
    send(KeyDownEvent{*parse_keystroke("x"), false});
    send(KeyUpEvent{*parse_keystroke("x")});
    // The ancestor's capture listener first, the focused element's bubble listener next; the
    // key up bubbles to the ancestor.
    EXPECT_EQ(keys, (std::vector<std::string>{"capture x", "x", "up x"}));
}

TEST_F(DivTest, AnOwnMouseDownListenerCanKeepAPressFromMovingTheFocus) {
    std::optional<FocusHandle> editor;
    std::optional<FocusHandle> trigger;
    open([&](Window& window, App&) -> AnyElement {
        // Both handles are made together on the first build, so testing one of them is enough.
        if (!editor) {
            editor = window.focus_handle();
            trigger = window.focus_handle();
        }
        return div()
            .flex()
            .flex_row()
            .child(div().id("editor").w(px(50)).h(px(50)).track_focus(*editor))
            .child(div().id("trigger").w(px(50)).h(px(50)).track_focus(*trigger).on_mouse_down(
                MouseButton::Left,
                [](const MouseDownEvent&, Window& w, App&) { w.prevent_default(); }));
    });
    click({10, 10});
    EXPECT_TRUE(with_window([&](Window& window) { return window.is_focused(*editor); }));
    // The trigger tracks a focus handle too, so this press would normally focus it. Its own
    // listener calls prevent_default() before the default focus change happens, and the editor
    // keeps the focus.
    click({60, 10});
    EXPECT_TRUE(with_window([&](Window& window) { return window.is_focused(*editor); }));
}

TEST_F(DivTest, TabIndexOrdersFocusMoves) {
    std::vector<FocusHandle> handles;
    open([&](Window& window, App&) -> AnyElement {
        if (handles.empty()) {
            for (int i = 0; i < 3; ++i)
                handles.push_back(window.focus_handle());
        }
        // The tab index deliberately differs from the tree order: field 1 has index 0, field 2 has
        // 1 and field 0 has 2.
        const int order[] = {2, 0, 1};
        Div row = div().flex().flex_row();
        for (std::size_t i = 0; i < 3; ++i) {
            row.child(div()
                          .id("field", i)
                          .w(px(20))
                          .h(px(20))
                          .track_focus(handles[i])
                          .tab_index(order[i]));
        }
        return row;
    });
    std::vector<std::size_t> visited;
    for (int step = 0; step < 4; ++step) {
        // With nothing focused, the first call picks the lowest index. The fourth call starts from
        // the highest and wraps round, which gives 1, 2, 0, 1.
        with_window([](Window& window) { window.focus_next(); });
        draw();
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (with_window([&](Window& window) { return window.is_focused(handles[i]); })) {
                visited.push_back(i);
            }
        }
    }
    EXPECT_EQ(visited, (std::vector<std::size_t>{1, 2, 0, 1}));
}

// ---- Tooltip

TEST_F(DivTest, TooltipShowsAfterTheDelayAndHidesWhenThePointerLeaves) {
    int builds = 0;
    open([&](Window&, App&) -> AnyElement {
        return div().id("icon").w(px(30)).h(px(30)).tooltip([&](Window&, App&) -> AnyElement {
            ++builds;
            return div().id("tip").w(px(60)).h(px(20)).bg(rgb(kBluePixel));
        });
    });
    move_to({10, 10});
    // The frame drawn by the move comes before the delay has passed, so no tooltip may be there
    // yet.
    EXPECT_FALSE(bounds_of("tip").has_value());
    // Runs the foreground tasks until the condition holds. The condition draws, because a due
    // tooltip can only be found once a frame contains it.
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw();
        return bounds_of("tip").has_value();
    }));
    const Bounds tip = *bounds_of("tip");
    EXPECT_GT(tip.top(), 10);  // below the pointer
    EXPECT_LE(tip.right(), 200);

    move_to({150, 150});
    EXPECT_FALSE(bounds_of("tip").has_value());
    // Only a lower bound is checked, because the tooltip may be built again for each frame in
    // which it is shown.
    EXPECT_GE(builds, 1);
}

// The owner has no id here: its timer must survive the frames drawn while it runs.
TEST_F(DivTest, TooltipNearTheWindowEdgeStaysInside) {
    open([&](Window&, App&) -> AnyElement {
        return div().absolute().left(px(170)).top(px(170)).w(px(30)).h(px(30)).tooltip(
            [](Window&, App&) -> AnyElement {
                return div().id("tip").w(px(80)).h(px(20)).bg(rgb(kBluePixel));
            });
    });
    // An 80 by 20 tooltip placed at this pointer would reach x 275 and y 215 in a 200 px window,
    // so it has to be moved on both axes.
    move_to({195, 195});
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw();
        return bounds_of("tip").has_value();
    }));
    const Bounds tip = *bounds_of("tip");
    EXPECT_GE(tip.left(), 0);
    EXPECT_GE(tip.top(), 0);
    EXPECT_LE(tip.right(), 200);
    EXPECT_LE(tip.bottom(), 200);
}

TEST_F(DivTest, TooltipTimersEndWithTheirElementAndAShownTooltipGoesWithItsOwner) {
    bool owner_shown = true;
    int builds = 0;
    open([&](Window&, App&) -> AnyElement {
        Div root = div().w(px(200)).h(px(200));
        if (owner_shown) {
            root.child(
                div().id("icon").w(px(60)).h(px(60)).tooltip([&](Window&, App&) -> AnyElement {
                    ++builds;
                    return div().id("tip").w(px(40)).h(px(20)).bg(rgb(kBluePixel));
                }));
        }
        return root;
    });
    auto& foreground = app_.foreground();
    // Gives work posted to the Qt event loop a few rounds to arrive, so that pending_work() is
    // read after starts and cancellations have settled.
    auto settle_posts = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };

    // The pending timer is cancelled when its element goes: no task outlives it.
    move_to({10, 10});
    settle_posts();
    // Checks that the timer really is pending. Without this, the later count of 0 could just mean
    // that none was started.
    ASSERT_GE(foreground.pending_work(), 1u);
    owner_shown = false;
    draw();
    settle_posts();
    EXPECT_EQ(foreground.pending_work(), 0u);
    EXPECT_TRUE(foreground.run_until_idle());
    draw();
    // The work has run until idle, so a timer that survived its element would have built the
    // tooltip by now.
    EXPECT_EQ(builds, 0);

    // Shown at the pointer's latest position over the element; gone with its owner.
    owner_shown = true;
    draw();
    move_to({10, 10});
    // A second move inside the 60 px icon. The tooltip's left edge must then be 40, from this
    // position, and not 10, from where the hover began.
    move_to({40, 30});
    ASSERT_TRUE(foreground.run_until([&] {
        draw();
        return bounds_of("tip").has_value();
    }));
    const Bounds tip = *bounds_of("tip");
    EXPECT_FLOAT_EQ(tip.left(), 40);
    EXPECT_GT(tip.top(), 30);
    // The pointer has not moved, so only the disappearance of the owner can take the tooltip away.
    owner_shown = false;
    draw();
    EXPECT_FALSE(bounds_of("tip").has_value());
    settle_posts();
    EXPECT_EQ(foreground.pending_work(), 0u);
}

// ---- Drag and drop

struct CardPayload {
    std::string title;
};

TEST_F(DivTest, InternalDragCarriesATypedPayloadToTheDropTarget) {
    std::vector<std::string> dropped;
    std::vector<Bounds> move_bounds;
    int ints_dropped = 0;
    // The source covers x 0 to 50. After the 20 px gap the target covers 70 to 120, which is the
    // box the move event has to report.
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .flex_row()
            .gap(px(20))
            .child(div()
                       .id("source")
                       .w(px(50))
                       .h(px(50))
                       .bg(rgb(kRedPixel))
                       .on_drag(CardPayload{"alpha"},
                                [](const CardPayload&, Point, Window&, App&) -> AnyElement {
                                    // The preview is small and has no background, so it does not
                                    // change the pixels sampled on the target.
                                    return div().id("preview").w(px(10)).h(px(10));
                                }))
            .child(
                div()
                    .id("target")
                    .w(px(50))
                    .h(px(50))
                    .bg(rgb(kRedPixel))
                    .drag_over<CardPayload>(
                        [](Style& s) { s.background = solid_background(rgb(kGreenPixel)); })
                    .on_drag_move<CardPayload>([&](const DragMoveEvent<CardPayload>& event, Window&,
                                                   App&) { move_bounds.push_back(event.bounds); })
                    .on_drop<int>([&](const int&, Window&, App&) { ++ints_dropped; })
                    .on_drop<CardPayload>([&](const CardPayload& card, Window&, App&) {
                        dropped.push_back(card.title);
                    }));
    });
    const float scale = with_window([](Window& window) { return window.scale_factor(); });
    press({10, 10});
    // A move of (1, 1) is about 1.4 px and stays a press. The next one, 20 px on each axis from
    // the press, starts the drag.
    move_to({11, 11}, MouseButton::Left);  // under the threshold
    EXPECT_FALSE(app_.has_active_drag());
    move_to({30, 30}, MouseButton::Left);
    ASSERT_TRUE(app_.has_active_drag());
    EXPECT_TRUE(app_.active_drag()->is<CardPayload>());
    move_to({90, 20}, MouseButton::Left);
    // The pointer is at (90, 20) and the sample at (80, 40), both on the target. The drag_over
    // style applies because the type of the payload matches.
    EXPECT_EQ(rgb_at(image(), int(80 * scale), int(40 * scale)), kGreenPixel);
    ASSERT_FALSE(move_bounds.empty());
    expect_bounds(move_bounds.back(), {{70, 0}, {50, 50}});
    release({90, 20});
    EXPECT_EQ(dropped, (std::vector<std::string>{"alpha"}));
    // The target also listens for int drops. Listeners are chosen by the payload's type, so this
    // one must stay silent for a CardPayload.
    EXPECT_EQ(ints_dropped, 0);
    EXPECT_FALSE(app_.has_active_drag());
    // The drop ends the drag, so the target loses its drag_over style although the pointer is
    // still over it.
    EXPECT_EQ(rgb_at(image(), int(80 * scale), int(40 * scale)), kRedPixel);
}

TEST_F(DivTest, DragsStartAtTheThresholdFromALeftPress) {
    struct Case {
        Point to;
        std::optional<MouseButton> held;
        bool starts;
    };
    // The press is at (10, 10). A distance of 2.9 px is too short and exactly 3 is enough. In the
    // diagonal case each axis moves only 2.2 px, but the straight distance is about 3.1, so the
    // axes are not tested separately.
    const Case cases[] = {
        {{12.9f, 10}, MouseButton::Left, false},
        {{13, 10}, MouseButton::Left, true},
        {{12.2f, 12.2f}, MouseButton::Left, true},  // 3.1 px diagonally
        {{40, 40}, std::nullopt, false},            // the button came up unseen
    };
    open([&](Window&, App&) -> AnyElement {
        return div().id("source").w(px(50)).h(px(50)).on_drag(
            std::string("payload"), [](const std::string&, Point, Window&, App&) -> AnyElement {
                return div().w(px(5)).h(px(5));
            });
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        press({10, 10});
        move_to(c.to, c.held);
        EXPECT_EQ(app_.has_active_drag(), c.starts);
        if (c.starts) {
            EXPECT_TRUE(app_.active_drag()->is<std::string>());
        }
        // No box accepts the payload, and the release still ends the drag. That also leaves a
        // clean state for the next case.
        release(c.to);
        EXPECT_FALSE(app_.has_active_drag());
    }
    // A right press never drags.
    press({10, 10}, 1, MouseButton::Right);
    // Far beyond the threshold with its own button held, so only the choice of button can prevent
    // the drag.
    move_to({40, 40}, MouseButton::Right);
    EXPECT_FALSE(app_.has_active_drag());
    release({40, 40}, 1, MouseButton::Right);
}

struct DragPreviewView {
    std::string label;
    // Runs for the view on each frame that draws it, while the DragPreviewView itself is made once
    // when the drag starts.
    AnyElement render(Window&, Context<DragPreviewView>&) {
        return div().id("view-preview").w(px(12)).h(px(12)).bg(rgb(kBluePixel));
    }
};

TEST_F(DivTest, AViewPreviewIsBuiltOnceWhenTheDragStarts) {
    int view_builds = 0;
    int element_builds = 0;
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .flex_row()
            .child(div().id("by-view").w(px(50)).h(px(50)).on_drag(
                CardPayload{"v"},
                [&](const CardPayload& card, Point offset, Window&, App& app) {
                    ++view_builds;
                    // The offset is the press position within the source. The source is at (0, 0),
                    // so the press at (10, 20) gives the same numbers.
                    EXPECT_FLOAT_EQ(offset.x, 10);
                    EXPECT_FLOAT_EQ(offset.y, 20);
                    // Returning a view hands over something that lasts for the whole drag, so this
                    // callback is not needed again. The element callback below returns a one-frame
                    // element and has to be called for each frame. The label is copied into the
                    // factory.
                    return app.make<DragPreviewView>(
                        [label = card.title](Context<DragPreviewView>&) {
                            return DragPreviewView{label};
                        });
                }))
            .child(div()
                       .id("by-element")
                       .w(px(50))
                       .h(px(50))
                       .on_drag(CardPayload{"e"},
                                [&](const CardPayload&, Point, Window&, App&) -> AnyElement {
                                    ++element_builds;
                                    return div().id("element-preview").w(px(12)).h(px(12));
                                }));
    });
    press({10, 20});
    move_to({30, 30}, MouseButton::Left);
    move_to({90, 60}, MouseButton::Left);
    move_to({100, 70}, MouseButton::Left);
    // Three moves were drawn during the drag, but the callback ran only for the one that started
    // it.
    EXPECT_EQ(view_builds, 1);
    // Drawn where the element was, moved with the pointer.
    expect_bounds(bounds_of("view-preview"), {{90, 50}, {12, 12}});
    // The preview sits at the pointer less the press offset: (100 - 10, 70 - 20) = (90, 50). The
    // release removes it.
    release({100, 70});
    EXPECT_FALSE(bounds_of("view-preview").has_value());
    EXPECT_EQ(view_builds, 1);

    // The second source starts at x 50, so the press offset is (10, 10). With the pointer at (80,
    // 30) its preview is at (70, 20).
    press({60, 10});
    move_to({70, 20}, MouseButton::Left);
    move_to({80, 30}, MouseButton::Left);
    EXPECT_GE(element_builds, 2);  // one per frame of the drag
    expect_bounds(bounds_of("element-preview"), {{70, 20}, {12, 12}});
    release({80, 30});
}

TEST_F(DivTest, ExternalFilesDroppedOnTheElementArriveAsPaths) {
    std::vector<std::string> paths;
    open([&](Window&, App&) -> AnyElement {
        // Files dragged in from outside use the same on_drop as internal drags, with ExternalPaths
        // as the payload type.
        return div().id("drop").w(px(50)).h(px(50)).on_drop<ExternalPaths>(
            [&](const ExternalPaths& dropped, Window&, App&) { paths = dropped.paths; });
    });
    // A drop at a point outside the 50 px box. It carries the same path as the second event, so
    // only the position decides whether the listener is called.
    FileDropEvent outside{FileDropEvent::Phase::Dropped, {150, 150}, {{"/tmp/a.txt"}}, {}, {}, {}};
    send(outside);
    EXPECT_TRUE(paths.empty());
    // The Dropped phase alone is enough here: the listener is called without any earlier drag
    // event for these files.
    FileDropEvent inside{FileDropEvent::Phase::Dropped, {20, 20}, {{"/tmp/a.txt"}}, {}, {}, {}};
    send(inside);
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a.txt"}));
}

}  // namespace
}  // namespace qm::uikit
