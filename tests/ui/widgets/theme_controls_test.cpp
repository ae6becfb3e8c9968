// The management pages' shared controls: the control palette's mixes, the bordered button and
// chip, and the choice popup's keys, mouse, single close event and placement.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_root.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/choice_popup.h"
#include "ui/widgets/smooth_wheel.h"
#include "ui/widgets/theme_button.h"
#include "ui/widgets/theme_tooltip.h"
#include "ui/widgets/tween.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"

namespace qm {
namespace {

using namespace uikit;
using namespace std::chrono_literals;
using widgets::ChoiceItem;
using widgets::ChoiceNavigation;
using widgets::ChoicePopup;
using widgets::ChoicePopupEvent;

// ----- Control palette

ThemeTokens control_palette_fixture() {
    // The greys are chosen so that mixes can be worked by hand: border is 100, border_secondary
    // 200 and surface 255 on each channel, and text_muted is 119. A change here shifts the whole
    // expected table below.
    ThemeTokens t;
    t.background = "#000000";
    t.surface = "#FFFFFF";
    t.secondary = "#102030";
    t.border = "#646464";
    t.border_secondary = "#C8C8C8";
    t.accent = "#0080FF";
    t.text_muted = "#777777";
    return t;
}

// Components run from 0 to 255 and are doubles, so a case can state a fractional alpha such as
// 127.5. Leaving out the alpha gives an opaque colour.
HexComponents control_components(double r, double g, double b, double a = 255) {
    return {r, g, b, a};
}

// Exact equality works here because opaque mixes come out as whole numbers. Colours 10 and 13 are
// mixed over colour 8, so an error in colour 8 shows up in three rows. Colour 12 is 90 % surface
// with 10 % accent: green is 229.5 + 12.8 = 242.3, which rounds to 242.
TEST(SettingsControlPalette, SixteenColoursByTheirMixesRoundedWhenOpaque) {
    const SettingsControlPalette p = derive_settings_control_palette(control_palette_fixture());
    // colour 8 = 80 % border (100) + 20 % borderSecondary (200) = 120.
    const std::vector<std::pair<std::size_t, HexComponents>> expected = {
        {0, control_components(0, 0, 0)},
        {1, control_components(255, 255, 255)},
        {2, control_components(166, 166, 166)},  // 65 % of 255 = 165.75
        {3, control_components(75, 75, 75)},     // 75 % of 100
        {4, control_components(255, 255, 255)},
        {5, control_components(75, 75, 75)},
        {6, control_components(170, 170, 170)},  // 55 % 100 + 45 % 255 = 169.75
        {7, control_components(255, 255, 255)},
        {8, control_components(120, 120, 120)},
        {9, control_components(16, 32, 48)},
        {10,
         control_components(84, 122, 161)},  // 0.7 x 120 + 0.3 x (0, 128, 255): 84, 122.4, 160.5
        {11, control_components(0, 128, 255)},
        {12, control_components(230, 242, 255)},  // 229.5, 242.3, 255 (half away from zero)
        {13, control_components(48, 125, 201)},   // 0.4 x 120 + 0.6 x accent: 48, 124.8, 201
        {14, control_components(119, 119, 119)},
        {15, control_components(16, 32, 48, 102)},  // secondary at 0.4 of its alpha
    };
    for (const auto& [index, colour] : expected)
        EXPECT_EQ(p.colors[index], colour) << "colour " << index;
}

TEST(SettingsControlPalette, TranslucentMixesKeepTheirFractions) {
    struct Case {
        std::string name;
        HexComponents first, second;
        // The share of the second colour; the first gets the rest. Black and white at 0.65
        // therefore give 165.75, rounded to 166.
        double weight;
        HexComponents mixed;
    };
    const std::vector<Case> cases = {
        {"opaque rounds", control_components(0, 0, 0), control_components(255, 255, 255), 0.65,
         control_components(166, 166, 166)},
        // The second weighs 0.5 x 0.5 against 0.5 x 1: a third of the colour, alpha 0.75.
        {"half alpha weighs half", control_components(0, 0, 0),
         control_components(255, 0, 0, 127.5), 0.5, control_components(85, 0, 0, 191.25)},
        {"both clear", control_components(1, 2, 3, 0), control_components(4, 5, 6, 0), 0.3,
         HexComponents{}},
        {"weight zero keeps the first", control_components(10, 20, 30, 100),
         control_components(200, 200, 200), 0, control_components(10, 20, 30, 100)},
    };
    for (const Case& c : cases) {
        const HexComponents m = mix_control_colors(c.first, c.second, c.weight);
        // Translucent results are fractions, so they are compared within a tiny tolerance instead
        // of exactly.
        EXPECT_NEAR(m.r, c.mixed.r, 1e-9) << c.name;
        EXPECT_NEAR(m.g, c.mixed.g, 1e-9) << c.name;
        EXPECT_NEAR(m.b, c.mixed.b, 1e-9) << c.name;
        EXPECT_NEAR(m.a, c.mixed.a, 1e-9) << c.name;
    }
    // A translucent token flows through: colour 2 of a half-clear surface is not rounded.
    ThemeTokens t = control_palette_fixture();
    // The alpha 0x80 is 128. Colour 2 takes 35 % of the opaque background and 65 % of this
    // surface, so its alpha is 89.25 + 83.2 = 172.45, and its red is 255 x 83.2 / 172.45, about
    // 123.03.
    t.surface = "#FFFFFF80";
    const HexComponents c2 = derive_settings_control_palette(t).colors[2];
    EXPECT_NEAR(c2.a, 0.35 * 255 + 0.65 * 128, 1e-9);
    EXPECT_NEAR(c2.r, 255 * 0.65 * 128 / (0.35 * 255 + 0.65 * 128), 1e-9);
}

TEST(SettingsControlPalette, RgbaIsTheComponentsOnTheUnitScale) {
    const SettingsControlPalette p = derive_settings_control_palette(control_palette_fixture());
    // Colour 11 is the opaque accent, so its alpha byte is FF. Colour 15 has alpha 102, which is
    // 0x66, and shows that the alpha goes through the same scaling as the channels.
    EXPECT_EQ(to_rgba8(p.rgba(11)), 0x0080FFFFu);
    EXPECT_EQ(to_rgba8(p.rgba(15)), 0x10203066u);
}

// ----- Bordered button and chip

class ThemeButtonDemo : public test_support::ViewWindowTest,
                        public ::testing::WithParamInterface<bool> {
protected:
    // The palette is set before the view opens because the view's lambda reads palette_ whenever
    // it runs. The test parameter picks the theme: true is dark, false is light.
    void SetUp() override {
        const DesignTokens tokens = widgets_test::document_tokens();
        palette_ = GetParam() ? tokens.themes.dark : tokens.themes.light;
        open_view(
            [this](Window&, App&) -> AnyElement {
                // Builds a click listener that holds a reference to the counter passed in. The
                // counters are members of the fixture, so the reference stays valid after this
                // render lambda has returned.
                const auto count = [](int& counter) {
                    return [&counter](const ClickEvent&, Window&, App&) { ++counter; };
                };
                // items_start leaves the children at their own height instead of the row's, which
                // the height checks on the button depend on.
                return div()
                    .id("page")
                    .size_full()
                    .flex()
                    .flex_row()
                    .items_start()
                    .gap(px(8))
                    .p(px(20))
                    .bg(theme_color_hsla(palette_.background))
                    .text_color(theme_color_hsla(palette_.text))
                    .child(widgets::theme_button("on", "Edit", true, palette_)
                               .on_click(count(enabled_clicks_)))
                    .child(widgets::theme_button("off", "Delete", false, palette_)
                               .on_click(count(disabled_clicks_)))
                    .child(widgets::attach_theme_tooltip(
                        widgets::theme_chip("chip", "All", palette_)
                            .bg(theme_color_hsla(palette_.tab_active)),
                        widgets::theme_tooltip_look(palette_), "Every action"));
            },
            {300, 100});
        // The first draw lays the page out, so that a test can look up elements before it has sent
        // any input.
        draw_window();
    }

    // Draws after the event, so that an inspection that follows sees the state the event led to.
    void send(const InputEvent& event) {
        with_window([&](Window& window) { window.dispatch_input(event, app_); });
        draw_window();
    }
    // The move comes first so that the target is hovered when the press arrives. No later move
    // takes the pointer away, so the hover colour can still be checked after the click.
    void click(Point p) {
        send(MouseMoveEvent{p, std::nullopt, {}});
        send(MouseDownEvent{MouseButton::Left, p, {}, 1, false});
        send(MouseUpEvent{MouseButton::Left, p, {}, 1});
    }
    // Looks the element up in the current inspection of the window, giving an empty result when
    // the id is not there. Children of the page are named by their path, as in "page/on".
    std::optional<InspectedElement> element(std::string_view id) {
        return widgets_test::find_inspected(
            with_window([](Window& window) { return window.inspect(); }), id);
    }

    ThemeTokens palette_;
    int enabled_clicks_ = 0;
    int disabled_clicks_ = 0;
};

TEST_P(ThemeButtonDemo, BorderedBoxHoverOnlyWhenEnabledAndTheCallerHearsEveryClick) {
    const auto on = element("page/on");
    ASSERT_TRUE(on.has_value());
    // 12 px text + 2 x 5 padding + 2 x 1 border.
    EXPECT_GE(on->bounds.size.height, 12 + 10 + 2);
    // The label's line height is left open between 1 and 1.6 times the 12 px font size, so the box
    // may be from 24 to 31.2 px high.
    EXPECT_LE(on->bounds.size.height, 12 * 1.6f + 10 + 2);
    // No pointer event has been sent yet, so this is the state at rest: an enabled button has no
    // background of its own.
    EXPECT_FALSE(on->background.has_value());

    click(on->bounds.center());
    // The expected colour goes through the same conversion from HSLA as the drawn one, so exact
    // equality holds.
    EXPECT_EQ(element("page/on")->background,
              std::optional<Rgba>(Rgba(theme_color_hsla(palette_.hover))));
    EXPECT_EQ(enabled_clicks_, 1);

    // Disabled: no hover colour, but the listener still runs (it re-tests its own condition).
    click(element("page/off")->bounds.center());
    // The pointer is still over the disabled button here, so an empty background means that
    // hovering did not colour it.
    EXPECT_FALSE(element("page/off")->background.has_value());
    EXPECT_EQ(disabled_clicks_, 1);

    // A chip keeps the background its caller gave it until hovered.
    EXPECT_EQ(element("page/chip")->background,
              std::optional<Rgba>(Rgba(theme_color_hsla(palette_.tab_active))));
}

TEST_P(ThemeButtonDemo, DisabledButtonIsDrawnFaded) {
    const InspectedElement off = *element("page/off");
    const InspectedElement on = *element("page/on");
    const RgbaImage image = with_window([](Window& window) { return window.render_to_image(); });
    // The strongest contrast inside each box (border and glyphs) against the page: the
    // disabled box is drawn at 0.4 opacity, so it stays well below the enabled one.
    const Rgba page = theme_color_hsla(palette_.background);
    // Image pixels per layout pixel. The window is 300 wide, so an image of 600 pixels gives a
    // scale of 2, and the element bounds must be multiplied by it before pixels are read.
    const float scale = static_cast<float>(image.width) / 300.0f;
    // Takes the greatest difference from the page, summed over red, green and blue, rather than an
    // average: most of a box is plain background, which would drown the border and the glyphs.
    const auto distance = [&](const InspectedElement& e) {
        float strongest = 0;
        for (int y = static_cast<int>(e.bounds.top() * scale);
             y < static_cast<int>(e.bounds.bottom() * scale); ++y) {
            for (int x = static_cast<int>(e.bounds.left() * scale);
                 x < static_cast<int>(e.bounds.right() * scale); ++x) {
                const Rgba c = image.color_at(x, y);
                strongest = std::max(strongest, std::abs(c.r - page.r) + std::abs(c.g - page.g) +
                                                    std::abs(c.b - page.b));
            }
        }
        return strongest;
    };
    // At 0.4 opacity the contrast should be near 0.4 of the enabled button's. The limit of 0.6
    // leaves room for the two labels having different glyphs and smoothing.
    EXPECT_LT(distance(off), 0.6f * distance(on));
}

TEST_P(ThemeButtonDemo, TheThemedTooltipShowsInThePaletteInverseColours) {
    // The tooltip need not show on the first frame after the move. run_until keeps going until the
    // condition holds, and the condition draws each time because an element can be found only once
    // a frame contains it.
    send(MouseMoveEvent{element("page/chip")->bounds.center(), std::nullopt, {}});
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw_window();
        return element("tooltip").has_value();
    }));
    const InspectedElement tip = *element("tooltip");
    // Inverse means that the palette's text colour becomes the tooltip's background.
    EXPECT_EQ(tip.background, std::optional<Rgba>(Rgba(theme_color_hsla(palette_.text))));
    EXPECT_EQ(tip.text, std::optional<std::string>("Every action"));
}

// Bool() supplies false and true, so the TEST_P cases above run once with the light theme and once
// with the dark one.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ThemeButtonDemo, ::testing::Bool());

// ----- Choice popup

// A window with an anchor control; the popup opens under it and records its close events.
struct ChoiceDemo {
    // Empty once the popup has closed; render then leaves it out of the tree.
    std::optional<Entity<ChoicePopup>> popup;
    // Outlives the popup, so a second close event would be seen as an extra entry.
    std::vector<ChoicePopupEvent> events;
    // Kept in the view so that the subscription lasts as long as the view that handles its events.
    Subscription subscription;
    Bounds anchor{{20, 20}, {140, 24}};

    AnyElement render(Window&, Context<ChoiceDemo>&) {
        Div root = widgets_test::popup_demo_root(anchor);
        if (popup)
            root.child(AnyView(*popup));
        return AnyElement(std::move(root));
    }
};

// Values and labels differ on purpose: events carry the value, so choosing "Follow the system"
// reports "system". The second item also has a description, which covers both forms of row.
std::vector<ChoiceItem> choice_items() {
    return {{"light", "Light", std::nullopt},
            {"dark", "Dark", std::string("For dim rooms")},
            {"system", "Follow the system", std::nullopt}};
}

class ChoicePopupTest : public ::testing::Test {
protected:
    // Opens a new window with a new popup and draws its first frame, which starts the entry
    // motion. A test may call it again: the handles then point to the new window, whose event list
    // is empty.
    void open(std::string_view selected, Size window_size = {320, 240},
              std::optional<Bounds> anchor = std::nullopt) {
        WindowOptions options;
        // The window is neither shown nor focused by the system, so the tests do not depend on the
        // desktop around them.
        options.centered_size = window_size;
        options.show = false;
        options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        palette_ = derive_settings_control_palette(tokens.themes.light);
        const std::string chosen(selected);
        auto opened = app_.open_window<ChoiceDemo>(options, [&](Window&, App& app) {
            return app.make<ChoiceDemo>([&](Context<ChoiceDemo>& cx) {
                ChoiceDemo demo;
                if (anchor)
                    demo.anchor = *anchor;
                auto popup = widgets::new_settings_choice_popup(
                    "theme-choice", chosen, items_, theme_color_hsla(tokens.themes.light.text),
                    palette_, demo.anchor, cx.app());
                // Stands in for a real owner: the popup reports that it is closing, and the owner
                // drops it. Without the reset it would stay in the tree, and without the notify
                // the view would not be told to render again.
                demo.subscription = cx.template subscribe<ChoicePopupEvent>(
                    popup, [](ChoiceDemo& self, const Entity<ChoicePopup>&,
                              const ChoicePopupEvent& event, Context<ChoiceDemo>& dcx) {
                        self.events.push_back(event);
                        self.popup.reset();
                        dcx.notify();
                    });
                demo.popup = popup;
                return demo;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // The popup is created inside the view's builder, so its handle is read back from the
        // finished view for the tests to use.
        popup_ = window_.root_view(app_).value().read(app_).popup.value();
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    // The clock moves first, so that the frame is drawn at the new time and the motions are
    // sampled there.
    void frame(std::chrono::nanoseconds dt) {
        clock_.advance(dt);
        draw();
    }
    // Draws after the event, so that focus, hover and layout are up to date before the next event
    // or check.
    void dispatch(const InputEvent& event) {
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { window.dispatch_input(event, app); });
        draw();
    }
    // A whole key press: down, then up.
    void press(std::string_view keystroke) {
        // The text form is parsed into a keystroke, so "shift-tab" carries its modifier along.
        auto parsed = parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value()) << keystroke;
        dispatch(KeyDownEvent{*parsed, false});
        dispatch(KeyUpEvent{*parsed});
    }
    void click(Point p) {
        dispatch(MouseMoveEvent{p, std::nullopt, {}});
        dispatch(MouseDownEvent{MouseButton::Left, p, {}, 1, false});
        dispatch(MouseUpEvent{MouseButton::Left, p, {}, 1});
    }
    std::vector<ChoicePopupEvent> events() {
        return window_.root_view(app_).value().read(app_).events;
    }
    const ChoicePopup& popup() { return app_.read(*popup_); }
    std::optional<InspectedElement> element(std::string_view id) {
        // If the window can't be updated the list is taken as empty, and the element counts as not
        // found.
        auto elements =
            window_.any().update(app_, [](Window& window, App&) { return window.inspect(); });
        return widgets_test::find_inspected(elements.value_or(std::vector<InspectedElement>{}), id);
    }

    // Handed to the popup by open, so a test that wants other items must replace them before it
    // calls open.
    std::vector<ChoiceItem> items_ = choice_items();
    // Declared before app_ so that the motion setting is in force when the app is built and is
    // undone after the app is gone. The clock follows the app because it is built on it.
    widgets_test::ReducedMotionEnv motion_{false};
    App app_;
    widgets_test::SteppedClock clock_{app_};
    SettingsControlPalette palette_;
    WindowHandle<ChoiceDemo> window_;
    std::optional<Entity<ChoicePopup>> popup_;
};

// A choice carries its value and no navigation; a dismissal is the reverse, with an empty value
// and the place the focus should go.
ChoicePopupEvent popup_chosen(std::string value) {
    return {ChoicePopupEvent::Kind::Chosen, std::move(value), ChoiceNavigation::Nothing};
}
ChoicePopupEvent popup_dismissed(ChoiceNavigation navigation) {
    return {ChoicePopupEvent::Kind::Dismissed, {}, navigation};
}

// Without a match there is no current row, but the highlight still falls on row 0 so that the keys
// have somewhere to start. An empty list has neither.
TEST(ChoicePopupSelection, TheCurrentValueMatchesIgnoringAsciiCaseOnly) {
    struct Case {
        std::string selected;
        std::vector<ChoiceItem> items;
        std::optional<std::size_t> current;
        std::optional<std::size_t> highlighted;
    };
    const std::vector<Case> cases = {
        {"DARK", choice_items(), 1, 1},
        // Letters outside ASCII must match exactly: É is not é.
        {"\xC3\x89t\xC3\xA9",
         {{"a", "A", std::nullopt}, {"\xC3\xA9t\xC3\xA9", "E", std::nullopt}},
         std::nullopt,
         0},
        {"sepia", choice_items(), std::nullopt, 0},
        {"light", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        App app;
        auto popup = widgets::new_settings_choice_popup("p", c.selected, c.items, kBlack,
                                                        SettingsControlPalette{}, Bounds{}, app);
        EXPECT_EQ(popup.read(app).current, c.current) << c.selected;
        EXPECT_EQ(popup.read(app).highlighted, c.highlighted) << c.selected;
    }
}

// Key steps of the table: "enter" is a press and release, "+enter" a press, "*enter" an
// auto-repeated press, "-enter" a release.
TEST(ChoicePopupKeys, KeysMoveTheHighlightArmOnPressAndChooseOnRelease) {
    // Fields with defaults stand last, so that most rows of the table can leave them out. An empty
    // event means that the steps must not close the popup.
    struct Case {
        std::string name;
        std::string selected;
        std::vector<std::string> keys;
        std::optional<ChoicePopupEvent> event;
        bool focused = true;
        std::vector<ChoiceItem> items = choice_items();
    };
    // Moves stop at the ends instead of wrapping: from row 0, three downs go 1, 2, 2, and space
    // chooses "system". A press arms the highlighted row and its release chooses it. A move in
    // between disarms it, while the release of another key is ignored and leaves it armed, so
    // "+space", "-enter", "-space" still chooses.
    const std::vector<Case> cases = {
        {"enter chooses the current value", "light", {"enter"}, popup_chosen("light")},
        {"down then enter", "light", {"down", "enter"}, popup_chosen("dark")},
        {"down stops at the end",
         "light",
         {"down", "down", "down", "space"},
         popup_chosen("system")},
        {"up stops at the start", "dark", {"up", "up", "enter"}, popup_chosen("light")},
        {"end and home", "", {"end", "home", "down", "enter"}, popup_chosen("dark")},
        {"no match starts at the first", "sepia", {"enter"}, popup_chosen("light")},
        {"escape returns to the anchor",
         "light",
         {"down", "escape"},
         popup_dismissed(ChoiceNavigation::Anchor)},
        {"tab goes to the next control",
         "light",
         {"tab"},
         popup_dismissed(ChoiceNavigation::NextControl)},
        {"shift-tab goes to the previous control",
         "light",
         {"shift-tab"},
         popup_dismissed(ChoiceNavigation::PreviousControl)},
        {"letters and ctrl-enter do nothing", "light", {"a", "ctrl-enter"}, std::nullopt},
        {"a held enter arms once",
         "dark",
         {"+enter", "*enter", "*enter", "-enter"},
         popup_chosen("dark")},
        {"a move drops the armed row", "light", {"+enter", "down", "-enter"}, std::nullopt},
        {"the release must be the same key", "light", {"+space", "-enter"}, std::nullopt},
        {"the armed space waits for its own release",
         "light",
         {"+space", "-enter", "-space"},
         popup_chosen("light")},
        {"shift-enter does nothing", "light", {"shift-enter"}, std::nullopt},
        {"a release without a press does nothing", "light", {"-enter"}, std::nullopt},
        {"a held escape or tab does nothing", "light", {"*escape", "*tab"}, std::nullopt},
        {"without the focus enter does nothing", "light", {"enter"}, std::nullopt, false},
        {"an empty list ignores moves and enter",
         "",
         {"down", "end", "enter", "space"},
         std::nullopt,
         true,
         {}},
        {"an empty list still dismisses with tab",
         "",
         {"tab"},
         popup_dismissed(ChoiceNavigation::NextControl),
         true,
         {}},
    };
    // Calls the key handlers directly, with no window, so the focus is just an argument and each
    // case gets a fresh app and popup.
    for (const Case& c : cases) {
        App app;
        auto popup = widgets::new_settings_choice_popup("p", c.selected, c.items, kBlack,
                                                        SettingsControlPalette{}, Bounds{}, app);
        std::vector<ChoicePopupEvent> events;
        // Exists to own the subscription; the entity must stay alive until the steps are done, or
        // no events would be recorded.
        struct Listener {
            Subscription sub;
        };
        auto listener = app.make<Listener>([&](Context<Listener>& cx) {
            return Listener{cx.template subscribe<ChoicePopupEvent>(
                popup, [&events](Listener&, const Entity<ChoicePopup>&, const ChoicePopupEvent& e,
                                 Context<Listener>&) { events.push_back(e); })};
        });
        for (const std::string& step : c.keys) {
            // Key names begin with a letter or digit here, so a leading sign can only be a mode,
            // and it is cut off before parsing. Without a sign the step runs both handlers, down
            // and then up.
            const char mode = step[0] == '+' || step[0] == '-' || step[0] == '*' ? step[0] : ' ';
            const Keystroke key = parse_keystroke(mode == ' ' ? step : step.substr(1)).value();
            app.update(popup, [&](ChoicePopup& p, Context<ChoicePopup>& cx) {
                if (mode != '-')
                    widgets::choice_popup_key_down(p, KeyDownEvent{key, mode == '*'}, c.focused,
                                                   cx);
                if (mode == ' ' || mode == '-')
                    widgets::choice_popup_key_up(p, KeyUpEvent{key}, c.focused, cx);
            });
        }
        // Keys after the close change nothing and send nothing more.
        app.update(popup, [&](ChoicePopup& p, Context<ChoicePopup>& cx) {
            // Sent in every case. Where the steps have closed the popup, this escape and the
            // choice after it must add nothing; where they have not, the escape closes it and the
            // choice must add nothing. Either way exactly one event is expected.
            widgets::choice_popup_key_down(p, KeyDownEvent{parse_keystroke("escape").value()}, true,
                                           cx);
            widgets::choose_popup_item(p, 0, cx);
        });
        if (c.event) {
            ASSERT_EQ(events.size(), 1u) << c.name;
            EXPECT_EQ(events[0], *c.event) << c.name;
        } else {
            // Only the trailing escape closed it.
            ASSERT_EQ(events.size(), 1u) << c.name;
            EXPECT_EQ(events[0], popup_dismissed(ChoiceNavigation::Anchor)) << c.name;
        }
        // Pins the numeric values at both ends of the enum, so that reordering the enumerators
        // fails here.
        EXPECT_EQ(static_cast<int>(ChoiceNavigation::NextControl), 0);
        EXPECT_EQ(static_cast<int>(ChoiceNavigation::Nothing), 3);
    }
}

// The window was opened without focus, and nothing clicks on the popup. The keys can reach it only
// if it takes the focus inside the window by itself.
TEST_F(ChoicePopupTest, TakesTheFocusSoKeysThroughTheWindowReachIt) {
    open("light");
    frame(200ms);  // past the entry motion
    {
        // A picture of the open popup for a look.
        const std::filesystem::path dir = std::filesystem::path(test::test_root()) / "choice-popup";
        std::filesystem::create_directories(dir);
        auto image = window_.any().update(
            app_, [](Window& window, App&) { return window.render_to_image(); });
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->save_png((dir / "open.png").string()).has_value());
    }
    press("down");
    press("down");
    // Two downs from row 0, checked before enter so that a lost key is told apart from a wrong
    // choice.
    EXPECT_EQ(popup().highlighted, std::optional<std::size_t>(2));
    press("enter");
    EXPECT_EQ(events(), (std::vector<ChoicePopupEvent>{popup_chosen("system")}));
    // The view dropped the popup when the event came, so the next frame no longer holds it.
    EXPECT_FALSE(element("theme-choice").has_value());
}

TEST_F(ChoicePopupTest, AClickChoosesAnItemAndAPressOutsideButNotOnTheAnchorDismisses) {
    // The right edge is at 240, so a popup 168 px wide starts at 72 and fits. The default anchor
    // ends at 160, which would put the left edge at -8 and push the box out of line with the
    // anchor.
    const Bounds at{{100, 20}, {140, 24}};
    open("light", {320, 240}, at);
    // Lets the entry slide finish, as the box would otherwise be measured below its resting place.
    frame(200ms);
    const auto dark = element("theme-choice-item.1");
    ASSERT_TRUE(dark.has_value());
    const auto anchor = element("anchor");
    ASSERT_TRUE(anchor.has_value());
    // Below the anchor, its right edge on the anchor's right edge (168 px wide at least).
    const InspectedElement box = *element("theme-choice");
    EXPECT_NEAR(box.bounds.top(), anchor->bounds.bottom() + widgets::kChoicePopupAnchorGap, 0.5f);
    EXPECT_NEAR(box.bounds.right(), anchor->bounds.right(), 0.5f);
    EXPECT_NEAR(box.bounds.size.width, widgets::kChoicePopupMinWidth, 0.5f);
    click(dark->bounds.center());
    EXPECT_EQ(events(), (std::vector<ChoicePopupEvent>{popup_chosen("dark")}));

    // The choice closed the first popup, so the press outside needs a new one. The anchor is in
    // the same place, so the bounds found earlier still hold.
    open("light", {320, 240}, at);
    // The anchor's own press is left to the anchor: the popup stays open.
    click(anchor->bounds.center());
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(popup().closed);
    // This point is right of and below both the anchor and the box. The dismissal carries no
    // navigation, unlike escape or tab.
    click({300, 230});
    EXPECT_EQ(events(),
              (std::vector<ChoicePopupEvent>{popup_dismissed(ChoiceNavigation::Nothing)}));
}

TEST_F(ChoicePopupTest, ALongListScrollsToKeepTheHighlightInViewAndGlidesOnTheWheel) {
    std::vector<ChoiceItem> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"v" + std::to_string(i), "Value " + std::to_string(i), std::nullopt});
    items_ = many;
    // A window 400 px high leaves more room under the anchor than the popup may use, so its own
    // height limit applies rather than the window's edge.
    open("v0", {320, 400});
    frame(200ms);
    const InspectedElement box = *element("theme-choice");
    EXPECT_LE(box.bounds.size.height, widgets::kChoicePopupMaxHeight + 0.5f);
    // One wheel line down glides there over several frames.
    dispatch(ScrollWheelEvent{box.bounds.center(), {ScrollDelta::Kind::Lines, {0, -1}}, {}});
    // The scroll offset goes negative as the list moves down; the sign is turned so that the
    // position grows with scrolling.
    const auto position = [&] { return -popup().list_scroll.offset().y; };
    frame(16ms);
    // After one frame the list must still be short of a full line; a jump straight to the target
    // would fail here.
    EXPECT_LT(position(), kSmoothWheelLinePx);
    // A hundred frames of 16 ms make 1.6 s, ample time for the glide to settle.
    for (int i = 0; i < 100; ++i)
        frame(16ms);
    EXPECT_NEAR(position(), kSmoothWheelLinePx, 0.5f);
    press("end");
    frame(16ms);
    const InspectedElement last = *element("theme-choice-item.39");
    const InspectedElement list = *element("theme-choice");
    // The half pixel on either side allows for rounding in the layout.
    EXPECT_GE(last.bounds.top(), list.bounds.top() - 0.5f);
    EXPECT_LE(last.bounds.bottom(), list.bounds.bottom() + 0.5f);
    press("enter");
    EXPECT_EQ(events(), (std::vector<ChoicePopupEvent>{popup_chosen("v39")}));
}

// Hover and highlight are separate states: the mouse at rest on row 2 must not change what enter
// would choose, which is still row 0.
TEST_F(ChoicePopupTest, HoverFadesTheRowInWithoutMovingTheHighlight) {
    open("light");
    frame(200ms);
    dispatch(MouseMoveEvent{element("theme-choice-item.2")->bounds.center(), std::nullopt, {}});
    EXPECT_EQ(popup().hovered, std::optional<std::size_t>(2));
    EXPECT_EQ(popup().highlighted, std::optional<std::size_t>(0));
    // Samples the row's tween at the stepped clock's time, giving 0 for no hover colour and 1 for
    // the full one.
    const auto progress = [&](std::size_t row) {
        return sample_bezier_tween(popup().hover_tweens.at(row), clock_.now());
    };
    EXPECT_LT(progress(2), 0.5f);
    // At 60 ms the fade must be under way but not finished; the next 70 ms bring it to 130 ms,
    // where it must have reached its end exactly.
    frame(60ms);
    EXPECT_GT(progress(2), 0.2f);
    EXPECT_LT(progress(2), 1.0f);
    frame(70ms);
    EXPECT_FLOAT_EQ(progress(2), 1.0f);
    // Leaving the row fades it out again.
    dispatch(MouseMoveEvent{{300, 230}, std::nullopt, {}});
    // A move outside the box clears the hover but does not close the popup; dismissing takes a
    // press.
    EXPECT_FALSE(popup().hovered.has_value());
    frame(130ms);
    EXPECT_FLOAT_EQ(progress(2), 0.0f);
}

// No time passes between open and the first check, so the box is seen at the start of its motion,
// lower than its resting place by the full slide distance.
TEST_F(ChoicePopupTest, TheBoxFadesAndSlidesUpIntoPlaceOverItsEntryTime) {
    open("light");
    const float settled = element("anchor")->bounds.bottom() + widgets::kChoicePopupAnchorGap;
    EXPECT_NEAR(element("theme-choice")->bounds.top(), settled + widgets::kChoiceEntrySlidePx,
                0.5f);
    frame(60ms);
    const float midway = element("theme-choice")->bounds.top();
    // The margins of 0.1 px prove that the box is between its two ends, not still at the start or
    // already in place.
    EXPECT_GT(midway, settled + 0.1f);
    EXPECT_LT(midway, settled + widgets::kChoiceEntrySlidePx - 0.1f);
    frame(70ms);
    EXPECT_NEAR(element("theme-choice")->bounds.top(), settled, 0.01f);
}

TEST_F(ChoicePopupTest, AboveItsAnchorTheBoxAlsoRisesIntoPlace) {
    // The anchor ends at 224 in a window 240 high, which leaves almost no room below, so the box
    // opens upward. Its bottom edge is therefore the one measured.
    open("light", {320, 240}, Bounds{{100, 200}, {140, 24}});
    const float settled = 200 - widgets::kChoicePopupAnchorGap;
    // The motion is upward on this side too: the box starts lower than its resting place, nearer
    // the anchor, and does not drop in from above.
    EXPECT_NEAR(element("theme-choice")->bounds.bottom(), settled + widgets::kChoiceEntrySlidePx,
                0.5f);
    frame(130ms);
    EXPECT_NEAR(element("theme-choice")->bounds.bottom(), settled, 0.01f);
}

TEST(ChoicePopupMotion, ReducedMotionShowsTheBoxInPlaceAndRowsAtOnce) {
    // Set before the app is built, as in the fixture above, here with motion reduced.
    widgets_test::ReducedMotionEnv reduced(true);
    App app;
    widgets_test::SteppedClock clock(app);
    auto popup = widgets::new_settings_choice_popup("p", "light", choice_items(), kBlack,
                                                    SettingsControlPalette{},
                                                    Bounds{{20, 20}, {140, 24}}, app);
    WindowOptions options;
    options.centered_size = {320, 240};
    options.show = false;
    options.focus = false;
    auto window = app.open_window<ChoiceDemo>(options, [&](Window&, App& a) {
        return a.make<ChoiceDemo>([&](Context<ChoiceDemo>&) {
            ChoiceDemo demo;
            // No subscription is needed, since nothing in this test closes the popup.
            demo.popup = popup;
            return demo;
        });
    });
    ASSERT_TRUE(window.has_value());
    (void)window->any().update(app, [&](Window& w, App& a) { w.draw(a); });
    // Sets the hover state directly instead of moving the mouse; the notify makes the next draw
    // pick up the change and create the row's tween.
    app.update(popup, [](ChoicePopup& p, Context<ChoicePopup>& cx) {
        p.hovered = 1;
        cx.notify();
    });
    (void)window->any().update(app, [&](Window& w, App& a) { w.draw(a); });
    auto elements = window->any().update(app, [](Window& w, App&) { return w.inspect(); });
    const auto box = widgets_test::find_inspected(elements.value(), "p");
    ASSERT_TRUE(box.has_value());
    // The clock has not moved since the window opened, so the box can be in place only if the
    // entry slide was skipped.
    EXPECT_NEAR(box->bounds.top(), 20 + 24 + widgets::kChoicePopupAnchorGap, 0.5f);
    // The hovered row stands at its hover colour at once.
    const BezierTween& fade = popup.read(app).hover_tweens.at(1);
    // A tween with no duration is at its end from the start, so there is no frame with a partly
    // faded row.
    EXPECT_EQ(fade.duration.count(), 0);
    EXPECT_EQ(fade.to, 1.0f);
}

// The fields of a placement are the point, whether it opens upward, the width and the height
// limit. For an upward popup the point's y is the bottom edge: an anchor at 204 gives 200. The
// height is a limit and not the content's size, as three rows estimated at 118 px still get 240.
TEST(ChoicePopupPlacement, RightAlignedBelowOrAboveAndInsideTheWindow) {
    struct Case {
        std::string name;
        std::size_t rows;
        Bounds anchor;
        Size window;
        widgets::ChoicePopupPlacement placed;
    };
    // The gap to the anchor is 4 px and the margin to the window's edge 8 px. With an anchor
    // ending at 124 in a window of 300, the top is 128 and the height 300 - 128 - 8 = 164. The two
    // quoted estimates fit 36 px a row plus 10. In the 6 px window the margins leave no width, so
    // it is held at 1 and the left edge stands at half the window.
    const std::vector<Case> cases = {
        {"below, right edges together",
         3,
         {{100, 20}, {100, 24}},
         {400, 300},
         {{32, 48}, false, 168, 240}},
        {"a wide anchor sets the width",
         3,
         {{20, 20}, {300, 24}},
         {400, 300},
         {{20, 48}, false, 300, 240}},
        {"room below caps the height",
         3,
         {{100, 100}, {100, 24}},
         {400, 300},
         {{32, 128}, false, 168, 164}},
        // 20 rows estimate 730 px; 40 px below, 192 above: upward, at most 240 high.
        {"upward near the bottom",
         20,
         {{100, 204}, {100, 24}},
         {400, 280},
         {{32, 200}, true, 168, 192}},
        {"up, capped at 240", 20, {{100, 360}, {100, 24}}, {400, 400}, {{32, 356}, true, 168, 240}},
        // Short lists need less room: 3 rows estimate 118 px, which fits the 130 px below.
        {"short lists stay below",
         3,
         {{100, 138}, {100, 24}},
         {400, 304},
         {{32, 166}, false, 168, 130}},
        {"pushed off the left edge",
         3,
         {{0, 20}, {40, 24}},
         {400, 300},
         {{8, 48}, false, 168, 240}},
        {"a narrow window", 3, {{10, 20}, {40, 24}}, {150, 300}, {{8, 48}, false, 134, 240}},
        {"a window of a few pixels", 3, {{0, 0}, {4, 4}}, {6, 300}, {{3, 8}, false, 1, 240}},
    };
    for (const Case& c : cases) {
        std::vector<ChoiceItem> items;
        // The rows are identical and have no description, so the number of rows is what varies the
        // estimated height.
        for (std::size_t i = 0; i < c.rows; ++i)
            items.push_back({"v", "V", std::nullopt});
        EXPECT_EQ(widgets::choice_popup_placement(items, c.anchor, c.window), c.placed) << c.name;
    }
}

TEST_F(ChoicePopupTest, AnEmptyListSaysSoInTheUiLanguage) {
    // Must come before open, which passes the items on to the popup.
    items_.clear();
    open("");
    frame(200ms);
    const auto box = element("theme-choice");
    ASSERT_TRUE(box.has_value());
    // With no rows to give it height, a box of more than 20 px shows that something is drawn in
    // their place.
    EXPECT_GT(box->bounds.size.height, 20.0f);
    press("escape");
    EXPECT_EQ(events(), (std::vector<ChoicePopupEvent>{popup_dismissed(ChoiceNavigation::Anchor)}));
}

TEST_F(ChoicePopupTest, AMovedAnchorMovesTheOpenPopup) {
    open("light");
    frame(200ms);
    // Goes through the popup's own setter while it is open, with no reopening, so the box has to
    // follow on the next draw.
    popup_->update(app_, [](ChoicePopup& p, Context<ChoicePopup>& cx) {
        widgets::set_choice_popup_anchor(p, Bounds{{100, 60}, {140, 24}}, cx);
    });
    draw();
    EXPECT_NEAR(element("theme-choice")->bounds.top(), 60 + 24 + widgets::kChoicePopupAnchorGap,
                0.5f);
    // The moved anchor runs from 100 to 240, so the right edges still line up at the new place.
    EXPECT_NEAR(element("theme-choice")->bounds.right(), 240, 0.5f);
}

}  // namespace
}  // namespace qm
