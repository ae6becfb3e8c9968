// The settings form's shared controls in a gallery window, offscreen: the settings button, the
// standard and segmented chips, the boxed input frame, the number steppers, the caption, the
// swatch, the switch and the slider, in both themes and with Chinese and English labels. Checked
// through the window's element tree, with the hover fades run on a stepped clock, the slider
// dragged and stepped with keys; a picture of each variant is saved under the test root.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/rgba_checks.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/settings_controls.h"
#include "ui/widgets/settings_slider.h"
#include "ui/widgets/settings_switch.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm::widgets {
namespace {

using namespace std::chrono_literals;
using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::InspectedElement;
using uikit::Point;
using uikit::Window;

struct GalleryLabels {
    std::string button;
    std::string chip_on;
    std::string chip_off;
    std::string caption;
};

GalleryLabels gallery_labels(bool english) {
    if (english)
        return {"Clear", "Compact", "Relaxed",
                "Edit using Customize in the category bar, where every tab can be renamed"};
    return {"清除", "紧凑", "宽松", "在分类栏「自定义」中编辑，每个分类都可以在那里重新命名和排序"};
}

// The gallery: one of each control, drawn from the motion state it keeps.
struct ControlsGallery {
    ControlsGallery(Entity<SearchInput> gallery_input, Entity<SettingsSlider> gallery_slider)
        : input(std::move(gallery_input)), slider(std::move(gallery_slider)) {}

    DesignTokens tokens;
    bool dark = false;
    GalleryLabels labels;
    SettingsControlMotion motion;
    bool switch_on = true;
    bool chip_on_selected = true;
    Entity<SearchInput> input;
    Entity<SettingsSlider> slider;
    std::vector<SettingsSliderChanged> slider_events;
    uikit::Subscription slider_subscription;

    const ThemeTokens& theme() const { return dark ? tokens.themes.dark : tokens.themes.light; }

    AnyElement render(Window&, Context<ControlsGallery>& cx) {
        const ThemeTokens& t = theme();
        const SettingsControlPalette palette = derive_settings_control_palette(t);
        // The owner's colours for its input and slider.
        input.update(cx.app(), [&t](SearchInput& field, Context<SearchInput>&) {
            field.background_color = uikit::kTransparent;
            field.text_color = theme_color_hsla(t.text);
            field.placeholder_color = theme_color_hsla(t.text_muted);
        });
        slider.update(cx.app(), [&palette](SettingsSlider& s, Context<SettingsSlider>&) {
            s.colors = settings_slider_colors(palette);
        });
        const SettingsControlScope scope{
            motion,
            t,
            palette,
            tokens.settings,
            cx.app().now(),
            false,
            false,
            [&cx](const std::string& id) -> uikit::HoverListener {
                return cx.listener(
                    [id](ControlsGallery& g, bool hovered, Window&, Context<ControlsGallery>& gcx) {
                        if (set_control_hovered(g.motion, id, hovered))
                            gcx.notify();
                    });
            }};
        using uikit::px;
        uikit::Div number = uikit::div();
        number.id("number-frame")
            .flex()
            .flex_row()
            .items_center()
            .h(px(tokens.settings.control_height))
            .rounded(8.0f)
            .border(1.0f)
            .border_color(palette.hsla(settings_palette::kControlBorder))
            .bg(palette.hsla(settings_palette::kControlBackground))
            .overflow_hidden()
            .child(number_stepper(scope, "Limit", kStepperMinus))
            .child(uikit::div().w(px(80)).flex().justify_center().child(uikit::text("120")))
            .child(number_stepper(scope, "Limit", kStepperPlus));
        const bool switch_value = switch_on;
        AnyElement page =
            uikit::div()
                .id("gallery")
                .size_full()
                .flex()
                .flex_col()
                .gap(px(10))
                .p(px(16))
                .bg(theme_color_hsla(t.background))
                .text_color(theme_color_hsla(t.text))
                .child(uikit::div()
                           .flex()
                           .flex_row()
                           .items_center()
                           .gap(px(8))
                           .child(settings_button(scope, "clear-Folder", labels.button))
                           .child(settings_chip(scope, "chip-on", labels.chip_on, chip_on_selected,
                                                false))
                           .child(settings_chip(scope, "chip-off", labels.chip_off, false, false))
                           .child(settings_segmented_frame(palette)
                                      .id("segments")
                                      .w(px(220))
                                      .child(settings_chip(scope, "seg-on", labels.chip_on, true,
                                                           true))
                                      .child(settings_chip(scope, "seg-off", labels.chip_off, false,
                                                           true))))
                .child(uikit::div()
                           .flex()
                           .flex_row()
                           .items_center()
                           .gap(px(8))
                           .child(std::move(number))
                           .child(settings_switch(scope, "Enabled", switch_value)
                                      .on_click(cx.listener([](ControlsGallery& g,
                                                               const uikit::ClickEvent&, Window&,
                                                               Context<ControlsGallery>& gcx) {
                                          g.switch_on = !g.switch_on;
                                          gcx.notify();
                                      })))
                           .child(settings_switch(scope, "Off", false))
                           .child(color_swatch(theme_color_hsla("#3366CC80"),
                                               palette.hsla(settings_palette::kControlBorder), 28,
                                               20, 4, 4)
                                      .id("swatch")))
                .child(
                    uikit::div()
                        .id("caption-row")
                        .w(px(600))
                        .flex()
                        .flex_row()
                        .child(settings_caption(scope, labels.caption, t.text_muted).id("caption")))
                .child(uikit::div().w(px(300)).flex().flex_row().child(
                    boxed_input_frame(scope, uikit::AnyView(input), input.id(), false)))
                .child(settings_help_box(t, labels.caption + " " + labels.caption))
                .child(uikit::div()
                           .id("slider-row")
                           .w(px(300))
                           .flex()
                           .flex_row()
                           .child(uikit::AnyView(slider)));
        if (settings_animations_running(motion, cx.app().now()))
            cx.notify();
        return page;
    }
};

class SettingsControlsGallery
    : public ::testing::TestWithParam<std::tuple<bool /*dark*/, bool /*english*/>> {
protected:
    void SetUp() override {
        app_.set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {720, 420};
        options.show = false;
        options.focus = false;
        const auto [dark, english] = GetParam();
        auto opened = app_.open_window<ControlsGallery>(options, [dark = dark, english = english](
                                                                     Window&, App& app) {
            auto input = app.make<SearchInput>(
                [](Context<SearchInput>& cx) { return new_search_input(cx.app()); });
            auto slider = app.make<SettingsSlider>([](Context<SettingsSlider>& cx) {
                return new_settings_slider(cx.app(), "slider-Opacity", SliderRange{0, 100, 5}, 40);
            });
            return app.make<ControlsGallery>([=](Context<ControlsGallery>& cx) {
                ControlsGallery g(input, slider);
                g.tokens = widgets_test::document_tokens();
                g.dark = dark;
                g.labels = gallery_labels(english);
                g.slider_subscription = cx.template subscribe<SettingsSliderChanged>(
                    slider, [](ControlsGallery& self, const Entity<SettingsSlider>&,
                               const SettingsSliderChanged& event,
                               Context<ControlsGallery>&) { self.slider_events.push_back(event); });
                return g;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    void draw() {
        (void)window_->any().update(app_, [this](Window& w, App&) { w.draw(app_); });
    }
    void send(const uikit::InputEvent& event) {
        (void)window_->any().update(app_, [&](Window& w, App&) { w.dispatch_input(event, app_); });
        draw();
    }
    void move_to(Point p) { send(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    void click(Point p) {
        move_to(p);
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        draw();
    }
    std::optional<InspectedElement> element(std::string_view id) {
        std::vector<InspectedElement> elements;
        (void)window_->any().update(app_, [&](Window& w, App&) { elements = w.inspect(); });
        return widgets_test::find_inspected(elements, id);
    }
    InspectedElement require(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(InspectedElement{});
    }
    static Point centre(const InspectedElement& e) {
        return {e.bounds.left() + e.bounds.size.width / 2,
                e.bounds.top() + e.bounds.size.height / 2};
    }
    template <class F>
    auto gallery(F&& fn) {
        return window_
            ->update(app_,
                     [&](ControlsGallery& g, Window&, Context<ControlsGallery>&) { return fn(g); })
            .value();
    }
    SettingsControlPalette palette() {
        return gallery(
            [](ControlsGallery& g) { return derive_settings_control_palette(g.theme()); });
    }
    ThemeTokens theme() {
        return gallery([](ControlsGallery& g) { return g.theme(); });
    }
    SettingsSlider slider() {
        const Entity<SettingsSlider> s = gallery([](ControlsGallery& g) { return g.slider; });
        return s.read(app_);
    }
    std::vector<SettingsSliderChanged> slider_events() {
        return gallery([](ControlsGallery& g) { return g.slider_events; });
    }
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "settings-controls";
        std::filesystem::create_directories(folder);
        uikit::RgbaImage image;
        (void)window_->any().update(app_, [&](Window& w, App&) { image = w.render_to_image(); });
        const auto [dark, english] = GetParam();
        const std::string file =
            name + (dark ? "-dark" : "-light") + (english ? "-en" : "-zh") + ".png";
        EXPECT_TRUE(image.save_png((folder / file).string()).has_value()) << file;
    }

    static uikit::Rgba rgba(uikit::Hsla c) { return c; }
    static void expect_colour(std::optional<uikit::Rgba> actual, uikit::Rgba expected,
                              std::string_view what) {
        test::expect_rgba_near(actual, expected, what);
    }

    App app_;
    uikit::Instant now_{std::chrono::seconds(100)};
    std::optional<uikit::WindowHandle<ControlsGallery>> window_;
};

TEST_P(SettingsControlsGallery, ChipsShowRestAndSelectedColoursAndASelectedChipIgnoresHover) {
    namespace sp = settings_palette;
    const SettingsControlPalette p = palette();
    expect_colour(require("chip-on").background, rgba(p.hsla(sp::kChipSelectedBackground)),
                  "selected chip");
    expect_colour(require("chip-off").background, rgba(p.hsla(sp::kControlBackground)),
                  "resting chip");
    expect_colour(require("seg-on").background, rgba(p.hsla(sp::kControlHoverBackground)),
                  "selected segment");
    const std::optional<uikit::Rgba> resting_segment = require("seg-off").background;
    EXPECT_TRUE(!resting_segment || resting_segment->a < 1e-4) << "a resting segment is clear";
    // Two segments share the group's row equally.
    EXPECT_NEAR(require("seg-on").bounds.size.width, require("seg-off").bounds.size.width, 0.5f);
    EXPECT_EQ(require("chip-on").bounds.size.height, 32);
    save_picture("controls");

    // Hovering fades the resting chip to the hover fill over 160 ms; the selected one keeps its
    // colours.
    move_to(centre(require("chip-off")));
    expect_colour(require("chip-off").background, rgba(p.hsla(sp::kControlBackground)),
                  "hover fade starts at rest");
    advance(80ms);
    const uikit::Rgba half = require("chip-off").background.value_or(uikit::Rgba{});
    EXPECT_NE(half, rgba(p.hsla(sp::kControlBackground)));
    advance(100ms);
    expect_colour(require("chip-off").background, rgba(p.hsla(sp::kControlHoverBackground)),
                  "hovered chip");
    move_to(centre(require("chip-on")));
    advance(200ms);
    expect_colour(require("chip-on").background, rgba(p.hsla(sp::kChipSelectedBackground)),
                  "hovered selected chip");
    save_picture("controls-hover");
}

TEST_P(SettingsControlsGallery, UnselectingAHoveredChipFadesTheSelectionOutAndTheHoverIn) {
    namespace sp = settings_palette;
    const SettingsControlPalette p = palette();
    move_to(centre(require("chip-on")));
    advance(200ms);
    expect_colour(require("chip-on").background, rgba(p.hsla(sp::kChipSelectedBackground)),
                  "selected under the pointer");
    gallery([](ControlsGallery& g) {
        g.chip_on_selected = false;
        return 0;
    });
    (void)window_->update(
        app_, [](ControlsGallery&, Window&, Context<ControlsGallery>& cx) { cx.notify(); });
    draw();
    advance(80ms);
    const uikit::Rgba halfway = require("chip-on").background.value_or(uikit::Rgba{});
    EXPECT_NE(halfway, rgba(p.hsla(sp::kChipSelectedBackground)));
    EXPECT_NE(halfway, rgba(p.hsla(sp::kControlHoverBackground)));
    advance(100ms);
    expect_colour(require("chip-on").background, rgba(p.hsla(sp::kControlHoverBackground)),
                  "unselected under the pointer");
}

TEST_P(SettingsControlsGallery, AButtonFirstDrawnHoveredShowsTheHoverColourAtOnce) {
    namespace sp = settings_palette;
    const SettingsControlPalette p = palette();
    expect_colour(require("clear-Folder").background, rgba(p.hsla(sp::kControlBackground)),
                  "resting button");
    // A button id the motion state has never drawn, already hovered: no fade in.
    gallery([](ControlsGallery& g) {
        g.motion.hovered_ids.insert("clear-Folder");
        g.motion.animations.clear();
        return 0;
    });
    (void)window_->update(
        app_, [](ControlsGallery&, Window&, Context<ControlsGallery>& cx) { cx.notify(); });
    draw();
    expect_colour(require("clear-Folder").background, rgba(p.hsla(sp::kControlHoverBackground)),
                  "first drawn hovered");
    // Leaving fades back over 160 ms.
    move_to({700, 290});
    gallery([](ControlsGallery& g) {
        set_control_hovered(g.motion, "clear-Folder", false);
        return 0;
    });
    (void)window_->update(
        app_, [](ControlsGallery&, Window&, Context<ControlsGallery>& cx) { cx.notify(); });
    draw();
    advance(80ms);
    EXPECT_NE(require("clear-Folder").background,
              std::optional(rgba(p.hsla(sp::kControlBackground))));
    advance(100ms);
    expect_colour(require("clear-Folder").background, rgba(p.hsla(sp::kControlBackground)),
                  "faded back");
}

TEST_P(SettingsControlsGallery, SteppersAreSquareInsideTheFrameAndHoverOnTheirOwn) {
    const InspectedElement minus = require("step-Limit-\u2212");
    const InspectedElement plus = require("step-Limit-+");
    EXPECT_EQ(minus.bounds.size.width, 30);
    EXPECT_EQ(minus.bounds.size.height, 30);
    EXPECT_EQ(plus.bounds.size.width, 30);
    const InspectedElement frame = require("number-frame");
    EXPECT_EQ(frame.bounds.size.height, 32);
    EXPECT_EQ(frame.bounds.size.width, 30 + 80 + 30 + 2);

    namespace sp = settings_palette;
    const SettingsControlPalette p = palette();
    move_to(centre(plus));
    advance(200ms);
    expect_colour(require("step-Limit-+").background, rgba(p.hsla(sp::kControlHoverBackground)),
                  "hovered plus");
    expect_colour(require("step-Limit-\u2212").background, rgba(p.hsla(sp::kControlBackground)),
                  "minus at rest");
}

TEST_P(SettingsControlsGallery, ALongCaptionStopsAtTheControlWidth) {
    const InspectedElement caption = require("caption");
    EXPECT_LE(caption.bounds.size.width, 260.0f);
    EXPECT_GT(caption.bounds.size.width, 200.0f);
    EXPECT_LE(caption.bounds.size.height, 20.0f);  // one line
}

TEST_P(SettingsControlsGallery, SwitchKnobSlidesAndTheTrackTakesTheAccent) {
    const ThemeTokens t = theme();
    const InspectedElement on = require("switch-Enabled");
    EXPECT_EQ(on.bounds.size.width, 36);
    EXPECT_EQ(on.bounds.size.height, 20);
    expect_colour(on.background, rgba(theme_color_hsla(t.accent)), "on track");
    expect_colour(require("switch-Off").background, rgba(theme_color_hsla(t.tertiary)),
                  "off track");
    // Knob: diameter 14, 3 px in from the left when off and 3 px from the right when on.
    const InspectedElement off_knob = require("switch-Off-knob");
    EXPECT_EQ(off_knob.bounds.size.width, 14);
    EXPECT_EQ(off_knob.bounds.left() - require("switch-Off").bounds.left(), 3);
    EXPECT_EQ(require("switch-Enabled-knob").bounds.left() - on.bounds.left(), 3 + 16);

    click(centre(on));
    // The knob slides over 180 ms from where it stood.
    EXPECT_EQ(require("switch-Enabled-knob").bounds.left() - on.bounds.left(), 3 + 16);
    advance(90ms);
    const float mid = require("switch-Enabled-knob").bounds.left() - on.bounds.left();
    EXPECT_GT(mid, 3);
    EXPECT_LT(mid, 19);
    advance(100ms);
    EXPECT_EQ(require("switch-Enabled-knob").bounds.left() - on.bounds.left(), 3);
    expect_colour(require("switch-Enabled").background, rgba(theme_color_hsla(t.tertiary)),
                  "switched off");
}

TEST_P(SettingsControlsGallery, TheSwatchAndTheBoxedInputFrameTheirContents) {
    const InspectedElement swatch = require("swatch");
    EXPECT_EQ(swatch.bounds.size.width, 28);
    EXPECT_EQ(swatch.bounds.size.height, 20);
    const uikit::EntityId input_id = gallery([](ControlsGallery& g) { return g.input.id(); });
    const InspectedElement frame = require(boxed_input_id(input_id));
    EXPECT_EQ(frame.bounds.size.height, 32);
    EXPECT_EQ(frame.bounds.size.width, 300);
    EXPECT_EQ(boxed_input_id(7), "boxed-input-7");
}

TEST_P(SettingsControlsGallery, TheHelpBoxWrapsAt340InTheThemesSecondaryColours) {
    const ThemeTokens t = theme();
    const InspectedElement help = require("settings-help");
    EXPECT_EQ(help.bounds.size.width, 340);
    EXPECT_GT(help.bounds.size.height, 2 * 10 + 12 * 1.45f);  // wrapped onto several lines
    expect_colour(help.background, rgba(theme_color_hsla(t.secondary)), "help box");
}

TEST_P(SettingsControlsGallery, TheSliderDragsInStepsAndReportsTheFinalValueOnce) {
    const InspectedElement track = require("slider-Opacity");
    const float left = track.bounds.left() + 7;  // the thumb's centre travels inside its radius
    const float width = track.bounds.size.width - 14;
    const float y = centre(track).y;
    const auto x_of = [&](double value) { return left + static_cast<float>(value / 100) * width; };

    send(uikit::MouseMoveEvent{{x_of(61), y}, std::nullopt, {}});
    send(uikit::MouseDownEvent{uikit::MouseButton::Left, {x_of(61), y}, {}, 1, false});
    EXPECT_TRUE(slider().dragging);
    EXPECT_EQ(slider().value, 60);  // snapped to the step of 5
    send(uikit::MouseMoveEvent{{x_of(88), y}, uikit::MouseButton::Left, {}});
    EXPECT_EQ(slider().value, 90);
    // Past the end of the track: clamped.
    send(uikit::MouseMoveEvent{{track.bounds.right() + 100, y}, uikit::MouseButton::Left, {}});
    EXPECT_EQ(slider().value, 100);
    send(uikit::MouseMoveEvent{{x_of(72), y}, uikit::MouseButton::Left, {}});
    send(uikit::MouseUpEvent{uikit::MouseButton::Left, {x_of(72), y}, {}, 1});
    EXPECT_FALSE(slider().dragging);
    EXPECT_EQ(slider().value, 70);
    const std::vector<SettingsSliderChanged> events = slider_events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].value, 60);
    EXPECT_TRUE(events[0].dragging);
    EXPECT_EQ(events[3].value, 70);
    EXPECT_TRUE(events[3].dragging);
    EXPECT_EQ(events[4].value, 70);
    EXPECT_FALSE(events[4].dragging);
    save_picture("slider");

    // Keys step a focused slider.
    (void)window_->any().update(app_, [&](Window& w, App&) { w.focus(slider().focus_handle); });
    const auto key = [&](std::string name) {
        send(uikit::KeyDownEvent{uikit::Keystroke{{}, std::move(name), std::nullopt}, false});
    };
    key("right");
    EXPECT_EQ(slider().value, 75);
    key("home");
    EXPECT_EQ(slider().value, 0);
    key("left");
    EXPECT_EQ(slider().value, 0);
    key("end");
    EXPECT_EQ(slider().value, 100);
    EXPECT_EQ(slider_events().back().value, 100);
    EXPECT_FALSE(slider_events().back().dragging);
}

TEST_P(SettingsControlsGallery, ADisabledSliderTakesNoDragAndDisablingEndsARunningDrag) {
    const InspectedElement track = require("slider-Opacity");
    const float y = centre(track).y;
    send(uikit::MouseDownEvent{
        uikit::MouseButton::Left, {track.bounds.left() + 20, y}, {}, 1, false});
    ASSERT_TRUE(slider().dragging);
    const std::size_t before = slider_events().size();
    const Entity<SettingsSlider> s = gallery([](ControlsGallery& g) { return g.slider; });
    s.update(app_, [](SettingsSlider& slider, Context<SettingsSlider>& cx) {
        EXPECT_TRUE(set_slider_enabled(slider, false, cx));
        EXPECT_FALSE(set_slider_enabled(slider, false, cx));
    });
    draw();
    EXPECT_FALSE(slider().dragging);
    send(uikit::MouseMoveEvent{{track.bounds.right() - 10, y}, uikit::MouseButton::Left, {}});
    send(uikit::MouseUpEvent{uikit::MouseButton::Left, {track.bounds.right() - 10, y}, {}, 1});
    send(uikit::MouseDownEvent{
        uikit::MouseButton::Left, {track.bounds.right() - 10, y}, {}, 1, false});
    EXPECT_FALSE(slider().dragging);
    EXPECT_EQ(slider_events().size(), before);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, SettingsControlsGallery,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// ----- Slider arithmetic

TEST(SettingsSliderArithmetic, ValuesSnapToTheStepFromTheMinimumAndStayInRange) {
    struct Case {
        SliderRange range;
        double value;
        double expected;
    };
    const std::vector<Case> cases = {
        {{0, 100, 5}, 62.4, 60},   {{0, 100, 5}, 62.5, 65},    {{0, 100, 5}, -3, 0},
        {{0, 100, 5}, 1000, 100},  {{3, 20, 5}, 19.9, 18},  // 18 is the last step in range
        {{0, 1, 0.1}, 0.3, 0.3},   {{0, 1, 0.1}, 0.26, 0.3},   {{10, 10, 1}, 4, 10},
        {{0, 100, 0}, 33.3, 33.3}, {{0, 100, -1}, 33.3, 33.3}, {{0, 100, 5}, NAN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(snap_slider_value(c.range, c.value), c.expected)
            << c.range.min << ".." << c.range.max << " step " << c.range.step << " value "
            << c.value;
    }
    EXPECT_DOUBLE_EQ(slider_value_at({0, 100, 5}, 150, 100, 200), 25);
    EXPECT_DOUBLE_EQ(slider_value_at({0, 100, 5}, 50, 100, 200), 0);
    EXPECT_DOUBLE_EQ(slider_value_at({0, 100, 5}, 400, 100, 200), 100);
    EXPECT_DOUBLE_EQ(slider_value_at({0, 100, 5}, 150, 100, 0), 0);
    EXPECT_FLOAT_EQ(slider_fraction({20, 40, 1}, 25), 0.25f);
    EXPECT_FLOAT_EQ(slider_fraction({20, 20, 1}, 25), 0);
    EXPECT_DOUBLE_EQ(slider_step_value({0, 1, 0.1}, 0.2, 1), 0.3);
    EXPECT_DOUBLE_EQ(slider_step_value({0, 10, 0}, 4.5, -1), 3.5);
    EXPECT_DOUBLE_EQ(slider_step_value({0, 10, 2}, 10, 1), 10);
}

// ----- Shared frames

TEST(SettingsRowFrame, PaddingRadiusHeightAndGapFollowTheMetrics) {
    const SettingsTokens metrics = widgets_test::document_tokens().settings;
    const uikit::Style beside = settings_row_frame(false, false, metrics).style();
    EXPECT_EQ(beside.padding.top, uikit::px(8));
    EXPECT_EQ(beside.padding.left, uikit::px(10));
    EXPECT_EQ(beside.corner_radii, uikit::Corners<float>::all(6));
    EXPECT_EQ(beside.min_height, uikit::px(48));
    EXPECT_EQ(beside.gap.width, 18);
    EXPECT_EQ(beside.align_items, uikit::Align::Center);
    EXPECT_EQ(beside.flex_direction, uikit::FlexDirection::Row);

    const uikit::Style embedded = settings_row_frame(true, true, metrics).style();
    EXPECT_EQ(embedded.padding.top, uikit::px(12));
    EXPECT_EQ(embedded.min_height, uikit::px(56));
    EXPECT_EQ(embedded.flex_direction, uikit::FlexDirection::Column);
    EXPECT_EQ(embedded.gap.width, 8);
    EXPECT_EQ(embedded.corner_radii, uikit::Corners<float>{});
}

}  // namespace
}  // namespace qm::widgets
