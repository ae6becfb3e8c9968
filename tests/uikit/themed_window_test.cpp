// Windows drawn from the built-in design tokens (palette colours and layout sizes reach elements
// through them), and the view of uikit/README.md, kept here so that the README stays true.
#include <fmt/format.h>

#include <string>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/keymap.h"
#include "uikit/keystroke.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// Increment is used as counter::Increment in two places: as the value bound to a keystroke and as
// the type that on_action handles.
QM_UIKIT_ACTIONS(counter, Increment)

// The README's view: a key context, a typed action handled by a method and text that follows
// the state.
struct Counter {
    // The only state of the view; render turns it into text anew each time.
    int count = 0;
    void increment(const counter::Increment&, Window&, Context<Counter>& cx) {
        ++count;
        cx.notify();
    }
    AnyElement render(Window&, Context<Counter>& cx) {
        // The id is what the test looks up through inspect, while the key context has to match the
        // third argument of KeyBinding::make for the keystroke to reach increment. The two strings
        // are independent and differ in case.
        return div()
            .id("counter")
            .key_context("Counter")
            .flex()
            .flex_col()
            .gap(px(8))
            .p(px(12))
            .bg(rgb(0x202020))
            .text_color(rgb(0xffffff))
            .on_action<counter::Increment>(cx.listener(&Counter::increment))
            .child(text(fmt::format("{} clicks", count)));
    }
};

TEST(ReadmeView, KeystrokeBoundInItsContextUpdatesTheText) {
    App app;
    auto binding = KeyBinding::make("ctrl-=", counter::Increment{}, "Counter");
    ASSERT_TRUE(binding.has_value()) << binding.error();
    app.keymap().add_bindings({*binding});
    WindowOptions options;
    options.show = false;
    auto window = app.open_window<Counter>(options, [](Window&, App& owner) {
        return owner.make<Counter>([](Context<Counter>&) { return Counter{}; });
    });
    ASSERT_TRUE(window.has_value()) << window.error();

    // Draws before inspecting, so the text read back reflects the current count. A missing element
    // gives a text of its own, which fails the comparison with a readable message.
    auto text_of_counter = [&] {
        return window->any()
            .update(app,
                    [](Window& w, App& a) {
                        w.draw(a);
                        for (const auto& element : w.inspect())
                            if (element.id == "counter")
                                return element.text.value_or("");
                        return std::string("(no counter)");
                    })
            .value();
    };
    // Besides checking the start value, this call draws the view once, so the element tree with
    // its key context has been built before the key is sent.
    EXPECT_EQ(text_of_counter(), "0 clicks");

    auto keystroke = parse_keystroke("ctrl-=");
    ASSERT_TRUE(keystroke.has_value());
    const bool handled =
        window->any()
            .update(app,
                    [&](Window& w, App& a) {
                        return w.dispatch_input(KeyDownEvent{*keystroke, false}, a);
                    })
            .value();
    EXPECT_TRUE(handled);
    // The format has no singular, hence "1 clicks".
    EXPECT_EQ(text_of_counter(), "1 clicks");
}

// A history-row-like tree painted with a palette of the design tokens: the row, its selected
// state and its accent badge take exactly the palette's colours, and the row's padding is the
// layout tokens' row padding.
struct ThemedRows {
    // Held by value, so the view keeps its own palette and sizes and does not depend on the loaded
    // tokens staying alive.
    ThemeTokens palette;
    LayoutTokens layout;
    AnyElement render(Window&, Context<ThemedRows>&) {
        // A malformed colour in the tokens makes value() throw, so it fails the test instead of
        // painting some default.
        auto color = [](const std::string& hex) { return parse_hex_color(hex).value(); };
        auto row = [&](std::size_t index, bool selected) {
            // The index becomes part of the id, so the second row is found as "list/row.1". Each
            // row reuses the id "badge"; the path through its parent tells them apart.
            return div()
                .id(element_id("row", index))
                .flex()
                .flex_row()
                .items_center()
                .px_(px(layout.row_padding_x))
                .py(px(layout.row_padding_y))
                .rounded(layout.row_radius)
                .bg(color(selected ? palette.selected : palette.surface))
                .child(div().id("badge").size(px(12)).bg(color(palette.accent)));
        };
        return div()
            .id("list")
            .size_full()
            .flex()
            .flex_col()
            .bg(color(palette.background))
            .child(row(0, false))
            .child(row(1, true));
    }
};

// The parameter picks the palette: true for dark, false for light.
class ThemedWindow : public ::testing::TestWithParam<bool> {};

TEST_P(ThemedWindow, ElementsTakeThePaletteColoursAndLayoutSizes) {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value()) << tokens.error();
    const bool dark = GetParam();
    const ThemeTokens& palette = dark ? tokens->themes.dark : tokens->themes.light;

    App app;
    WindowOptions options;
    options.show = false;
    // The pixel lookup below divides by this same 300 and 200, so the numbers have to change
    // together.
    options.centered_size = {300, 200};
    auto window = app.open_window<ThemedRows>(options, [&](Window&, App& owner) {
        return owner.make<ThemedRows>([&](Context<ThemedRows>&) {
            return ThemedRows{palette, tokens->layout};
        });
    });
    ASSERT_TRUE(window.has_value()) << window.error();
    auto [elements, image] = window->any()
                                 .update(app,
                                         [](Window& w, App& a) {
                                             // Draws first, then takes the elements and the
                                             // picture in the same update, so both describe one
                                             // frame and element bounds can be looked up in the
                                             // image.
                                             w.draw(a);
                                             return std::pair(w.inspect(), w.render_to_image());
                                         })
                                 .value();

    auto find = [&](const std::string& id) {
        for (const auto& element : elements)
            if (element.id == id)
                return element;
        // ASSERT macros need a function that returns void, so the lambda records the failure and
        // hands back an empty element.
        ADD_FAILURE() << "no element " << id;
        return InspectedElement{};
    };
    const auto selected = find("list/row.1");
    const auto badge = find("list/row.1/badge");
    EXPECT_EQ(selected.background, parse_hex_color(palette.selected));
    EXPECT_EQ(badge.background, parse_hex_color(palette.accent));
    // The badge is the row's first child, so the distance between their left edges is the row's
    // horizontal padding.
    EXPECT_FLOAT_EQ(badge.bounds.origin.x - selected.bounds.origin.x, tokens->layout.row_padding_x);

    // Pixels: the badge's centre is the accent colour, the row's padding the selected colour.
    auto pixel = [&](Point p) {
        // Scales window coordinates to image pixels, since the image may be larger than the
        // window: at 600 pixels for a width of 300, x 10 reads column 20.
        return to_rgba8(
            image.color_at(int(p.x * image.width / 300), int(p.y * image.height / 200)));
    };
    EXPECT_EQ(pixel(badge.bounds.center()), to_rgba8(*parse_hex_color(palette.accent)));
    // Two pixels in from the left is still inside the padding, and halfway down the row keeps
    // clear of the rounded corners.
    EXPECT_EQ(pixel({selected.bounds.origin.x + 2, selected.bounds.center().y}),
              to_rgba8(*parse_hex_color(palette.selected)));
}

// Bool() gives false and then true, so each palette gets its own test.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ThemedWindow, ::testing::Bool());

}  // namespace
}  // namespace qm::uikit
