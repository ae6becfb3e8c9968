// A demo window with the themed button and tooltip: the looks come from the design tokens,
// hovering and pressing change the look, a click runs the handler, a disabled button neither
// changes its look nor runs its handler, and the tooltip shows after the pointer rests.
#include "ui/widgets/button.h"

#include <string>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tooltip.h"
#include "uikit/div.h"

namespace qm {
namespace {

using namespace uikit;

// The bool parameter picks the dark theme when true and the light one when false, so each test
// body runs once per theme.
class ButtonDemo : public test_support::ViewWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        palette_ = GetParam() ? tokens->themes.dark : tokens->themes.light;
        layout_ = tokens->layout;
        // The tokens must be stored before this call, because the view closure reads `palette_`
        // and `layout_` through `this`. The nested ids join into global ones, so the buttons are
        // found as "dialog/save" and "dialog/delete".
        open_view(
            [this](Window&, App&) -> AnyElement {
                return div()
                    .id("dialog")
                    .size_full()
                    .flex()
                    .flex_row()
                    .gap(px(8))
                    .p(px(20))
                    .bg(theme_color_hsla(palette_.surface))
                    .child(button("save", "Save",
                                  button_look(palette_, layout_, ButtonVariant::Primary))
                               .on_click([this](const ClickEvent&, Window&, App&) { ++saves_; })
                               .tooltip(themed_tooltip("Save the entry",
                                                       tooltip_look(palette_, layout_))))
                    .child(button("delete", "Delete",
                                  button_look(palette_, layout_, ButtonVariant::Standard))
                               .on_click([this](const ClickEvent&, Window&, App&) { ++deletes_; })
                               .disabled(true));
            },
            {240, 120});
        draw_window();
    }

    // Redraws after the event, so that the next `element` call inspects a frame that already
    // reflects it.
    void send(const InputEvent& event) {
        with_window([&](Window& window) { window.dispatch_input(event, app_); });
        draw_window();
    }
    void move_to(Point p) { send(MouseMoveEvent{p, std::nullopt, {}}); }
    // Moves first, so the button is under the pointer before the mouse button goes down, as with a
    // real mouse.
    void press(Point p) {
        move_to(p);
        send(MouseDownEvent{MouseButton::Left, p, {}, 1, false});
    }
    void release(Point p) { send(MouseUpEvent{MouseButton::Left, p, {}, 1}); }

    // The element whose global id is `id` or ends with "/" + `id`.
    std::optional<InspectedElement> element(const std::string& id) {
        // The "/" in the suffix keeps "save" from matching an id such as "autosave", while
        // "tooltip" is found under whatever parent it hangs. The first match wins.
        for (auto& e : with_window([](Window& window) { return window.inspect(); }))
            if (e.id == id || e.id.ends_with("/" + id))
                return e;
        return std::nullopt;
    }
    // Throws when no element has the id, so a missing button ends the test here instead of
    // yielding a made-up point.
    Point centre_of(const std::string& id) { return element(id).value().bounds.center(); }

    ThemeTokens palette_;
    LayoutTokens layout_;
    int saves_ = 0;
    int deletes_ = 0;
};

TEST_P(ButtonDemo, TakesItsLookFromTheTokensAndChangesItOnHoverAndPress) {
    const ButtonLook primary = button_look(palette_, layout_, ButtonVariant::Primary);
    const ButtonLook standard = button_look(palette_, layout_, ButtonVariant::Standard);
    auto save = element("dialog/save");
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->background, std::optional<Rgba>(primary.background));
    EXPECT_EQ(uikit::to_rgba8(primary.background),
              uikit::to_rgba8(theme_color_hsla(palette_.accent)));
    EXPECT_FLOAT_EQ(save->bounds.size.height, layout_.chip_height);
    EXPECT_EQ(element("dialog/delete")->background, std::optional<Rgba>(standard.background));

    // The centre is taken once and reused, so hover, press and release all land on one point.
    const Point at = centre_of("dialog/save");
    move_to(at);
    EXPECT_EQ(element("dialog/save")->background, std::optional<Rgba>(primary.hover_background));
    press(at);
    EXPECT_EQ(element("dialog/save")->background, std::optional<Rgba>(primary.pressed_background));
    release(at);
    EXPECT_EQ(saves_, 1);

    // Disabled: the look stays, the handler does not run.
    const Point off = centre_of("dialog/delete");
    move_to(off);
    EXPECT_EQ(element("dialog/delete")->background, std::optional<Rgba>(standard.background));
    press(off);
    EXPECT_EQ(element("dialog/delete")->background, std::optional<Rgba>(standard.background));
    release(off);
    EXPECT_EQ(deletes_, 0);
    // Still 1 from the first click: the events sent to the disabled button did not reach its
    // neighbour either.
    EXPECT_EQ(saves_, 1);
}

TEST_P(ButtonDemo, TheTooltipShowsAfterThePointerRestsAndGoesWhenItLeaves) {
    const Point at = centre_of("dialog/save");
    move_to(at);
    // Checked straight after the move, before the foreground loop has run, so a tooltip without a
    // delay would fail here.
    EXPECT_FALSE(element("tooltip").has_value());
    // Draws before each check, because the tooltip can be inspected only once a frame contains it.
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw_window();
        return element("tooltip").has_value();
    }));
    const InspectedElement tip = *element("tooltip");
    const TooltipLook look = tooltip_look(palette_, layout_);
    EXPECT_EQ(tip.background, std::optional<Rgba>(look.background));
    EXPECT_GT(tip.bounds.top(), at.y);  // below the pointer
    // 240 is the window width given to `open_view`, so the tooltip must not run past the right
    // edge.
    EXPECT_LE(tip.bounds.right(), 240);

    // With 20 px of padding in a 240 by 120 window the content ends at 220 by 100, so this point
    // lies off both buttons but still inside the window.
    move_to({230, 110});
    EXPECT_FALSE(element("tooltip").has_value());
    EXPECT_EQ(saves_, 0);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ButtonDemo, ::testing::Bool());

}  // namespace
}  // namespace qm
