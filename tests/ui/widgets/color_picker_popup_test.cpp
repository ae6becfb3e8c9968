// The colour picker popup in an offscreen window: the controls edit the working colour, the
// popup closes with one event carrying a change only when the colour moved, and the eyedropper's
// picks are applied only while they are still the popup's current one (the scripted picker of
// platform/sim stands in for the screen).
#include "ui/widgets/color_picker_popup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_screen_color_pick.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::color_popup_test {
namespace {

using namespace uikit;
using widgets::ColorPopupCloseReason;
using widgets::SettingsColorPopup;
using widgets::SettingsColorPopupEvent;

// A window with the field's swatch (the anchor) and the popup, recording the popup's events.
struct ColorDemo {
    // Set while the popup is open. Clearing it and notifying is what takes the popup off the
    // window.
    std::optional<Entity<SettingsColorPopup>> popup;
    std::vector<SettingsColorPopupEvent> events;
    // Kept in the view beside the popup, so that it lasts as long as the view that handles the
    // events.
    Subscription subscription;
    Bounds anchor{{20, 20}, {32, 32}};

    AnyElement render(Window&, Context<ColorDemo>&) {
        Div root = widgets_test::popup_demo_root(anchor);
        if (popup) {
            root.child(AnyView(*popup));
        }
        return AnyElement(std::move(root));
    }
};

// Tests fill this with designated initializers, which must follow the declaration order, so new
// fields need care about their place.
struct ColorPopupOptions {
    std::string text = "#FF3366CC";
    std::vector<ArgbColor> recent;
    bool dark = false;
    bool english = false;
    Size window = {360, 420};
    std::optional<Bounds> anchor;
    // none: the window has no native id (the offscreen window has none either)
    std::optional<platform::WindowId> window_id = 77;
};

class ColorPickerPopupTest : public ::testing::Test {
protected:
    void open(ColorPopupOptions options = {}) {
        // App time stands still unless a test moves `now_`, so motions and fades do not depend on
        // how fast the test runs.
        app_.set_clock([this] { return now_; });
        WindowOptions window_options;
        window_options.centered_size = options.window;
        window_options.show = false;
        window_options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        const ThemeTokens& theme = options.dark ? tokens.themes.dark : tokens.themes.light;
        widgets::ColorPopupLook look{derive_settings_control_palette(theme),
                                     theme_color_hsla(theme.text),
                                     theme_color_hsla(theme.accent),
                                     theme_color_hsla(theme.error),
                                     theme,
                                     options.english};
        // The closure holds its own share of the picker, so a pick can still reach it whichever
        // owner lets go first.
        auto picker = picker_;
        widgets::ScreenColorPickFn pick = [picker](platform::WindowId owner,
                                                   platform::PickStillCurrent still_current) {
            return picker->pick(owner, std::move(still_current));
        };
        // Copied out of `options`, because the closure is called on a later click, when the
        // parameter no longer exists.
        const std::optional<platform::WindowId> id = options.window_id;
        widgets::PopupWindowIdFn window_id =
            [id](Window&) -> Expected<platform::WindowId, std::string> {
            if (!id) {
                return std::unexpected(std::string("no native window"));
            }
            return *id;
        };
        auto opened = app_.open_window<ColorDemo>(window_options, [&](Window& window, App& app) {
            return app.make<ColorDemo>([&](Context<ColorDemo>& cx) {
                ColorDemo demo;
                // The anchor must be settled before the popup is created, as the same value places
                // the popup and draws the swatch.
                if (options.anchor) {
                    demo.anchor = *options.anchor;
                }
                auto popup =
                    widgets::new_settings_color_popup("Color", options.text, options.recent, look,
                                                      demo.anchor, pick, window_id, cx.app());
                // The handler does what an owner must: it copies the event, drops the popup and
                // asks for a redraw. Without the reset the closed popup would stay in the view.
                demo.subscription = cx.template subscribe<SettingsColorPopupEvent>(
                    popup, [](ColorDemo& self, const Entity<SettingsColorPopup>&,
                              const SettingsColorPopupEvent& event, Context<ColorDemo>& dcx) {
                        self.events.push_back(event);
                        self.popup.reset();
                        dcx.notify();
                    });
                // Keyboard input starts at the square, and the tab counts in the tests build on
                // that.
                window.focus(app.read(popup).square_focus);
                demo.popup = popup;
                return demo;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // A second handle besides the view's one. It lets tests read the popup's state after it
        // has closed and the view has let go of it.
        popup_ = window_.root_view(app_).value().read(app_).popup.value();
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    void dispatch(const InputEvent& event) {
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { window.dispatch_input(event, app); });
        draw();
    }
    // `held` marks the event as a key repeat, which the closing keys ignore.
    void press(std::string_view keystroke, bool held = false) {
        auto parsed = parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value()) << keystroke;
        dispatch(KeyDownEvent{*parsed, held});
    }
    // The first move has no button pressed, so the pointer is in place, and any old drag has
    // ended, before the press.
    void mouse_down(Point p) {
        dispatch(MouseMoveEvent{p, std::nullopt, {}});
        dispatch(MouseDownEvent{MouseButton::Left, p, {}, 1, false});
    }
    // The move reports the left button as held; without that the popup takes the drag as finished.
    void drag_to(Point p) { dispatch(MouseMoveEvent{p, MouseButton::Left, {}}); }
    void mouse_up(Point p) { dispatch(MouseUpEvent{MouseButton::Left, p, {}, 1}); }
    void click(Point p) {
        mouse_down(p);
        mouse_up(p);
    }
    // Types `text` into the focused field as the input method does.
    void type(std::string_view text) {
        (void)window_.any().update(app_, [&](Window& window, App&) {
            // Text goes through the focused input handler, not through key events, so a test must
            // first move the focus to the hex field.
            auto handler = window.focused_input_handler();
            ASSERT_TRUE(handler) << "no focused input";
            handler->replace_text_in_range(std::nullopt, std::string(text), window, app_);
        });
        draw();
    }
    // Read from the root view, which outlives the popup, so the events are still there after
    // closing.
    std::vector<SettingsColorPopupEvent> events() {
        return window_.root_view(app_).value().read(app_).events;
    }
    const SettingsColorPopup& popup() { return app_.read(*popup_); }
    std::string hex_text() { return app_.read(popup().hex_input).text(); }
    std::optional<InspectedElement> element(std::string_view id) {
        auto elements =
            window_.any().update(app_, [](Window& window, App&) { return window.inspect(); });
        return widgets_test::find_inspected(elements.value_or(std::vector<InspectedElement>{}), id);
    }
    // Reports a missing element but returns an empty one, so the test goes on. Use `element` where
    // absence is a valid result.
    InspectedElement must_find(std::string_view id) {
        auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(InspectedElement{});
    }
    // A window that can no longer be updated counts as not focused.
    bool is_focused(const FocusHandle& handle) {
        return window_.any()
            .update(app_, [&](Window& window, App&) { return window.is_focused(handle); })
            .value_or(false);
    }
    // Moves the clock one second forward for good, so later steps of the same test start from the
    // new time.
    void save(const std::string& name) {
        const std::filesystem::path dir = std::filesystem::path(test::test_root()) / "color-popup";
        std::filesystem::create_directories(dir);
        // Past the entry motion and the hover fades.
        now_ += std::chrono::seconds(1);
        draw();
        auto image = window_.any().update(
            app_, [](Window& window, App&) { return window.render_to_image(); });
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->save_png((dir / (name + ".png")).string()).has_value());
    }
    // Runs the UI thread until `condition` holds.
    void run_until(const std::function<bool()>& condition) {
        // Each round draws before it checks, so the condition sees a frame that includes the work
        // done so far.
        ASSERT_TRUE(app_.foreground().run_until([&] {
            draw();
            return condition();
        }));
    }

    // Declared before the app, so it is destroyed after it; the handles below the app are released
    // before it.
    std::shared_ptr<platform::SimScreenColorPicker> picker_ =
        std::make_shared<platform::SimScreenColorPicker>();
    App app_;
    Instant now_ = std::chrono::steady_clock::now();
    WindowHandle<ColorDemo> window_;
    std::optional<Entity<SettingsColorPopup>> popup_;
};

// Builds the expected event. "Color" is the field name `open` gives the popup, and leaving out the
// text means that no change is expected.
SettingsColorPopupEvent closed(ColorPopupCloseReason reason,
                               std::optional<std::string> text = std::nullopt) {
    SettingsColorPopupEvent event{reason, std::nullopt};
    if (text) {
        event.change = std::pair(std::string("Color"), *text);
    }
    return event;
}

TEST(ColorPopupPlacement, OpensBelowWhenTheEstimatedHeightFitsElseTowardsTheLargerSpace) {
    using widgets::place_color_popup;
    const Size viewport{400, 600};
    struct Case {
        const char* name;
        Bounds anchor;
        bool recent;
        widgets::ColorPopupPlacement expected;
    };
    // In an expected placement the bool is true for upward. The y is then 4 above the swatch (300
    // - 4 = 296), otherwise 4 below it (292 + 32 + 4 = 328). With recent colours at y 292 there is
    // 264 below, short of 290, against 292 - 12 = 280 above, so it opens upward.
    const Case cases[] = {
        // 600 - 300 - 32 - 4 - 8 = 256 below: not enough for 264, but more than the 256 above
        // is not true (above = 300 - 12 = 288), so upward.
        {"little room below", {{20, 300}, {32, 32}}, false, {{20, 296}, true}},
        // 264 + 4 + 8 below the swatch is exactly enough without recent colours...
        {"exactly enough", {{20, 292}, {32, 32}}, false, {{20, 328}, false}},
        // ...but not with them (290), and above is larger.
        {"recent row needs more", {{20, 292}, {32, 32}}, true, {{20, 288}, true}},
        // Not enough either way, below is larger: downward.
        {"neither fits", {{20, 100}, {32, 32}}, true, {{20, 136}, false}},
        // The left edge stays inside the window.
        {"left clamp", {{-50, 10}, {32, 32}}, false, {{8, 46}, false}},
        {"right clamp", {{390, 10}, {32, 32}}, false, {{400 - 8 - 242, 46}, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_color_popup(c.anchor, viewport, c.recent), c.expected) << c.name;
    }
}

TEST_F(ColorPickerPopupTest, ATextThatIsNoColourOpensOnWhiteAndClosesWithoutAChange) {
    open({.text = "red"});
    EXPECT_EQ(popup().starting, (ArgbColor{255, 255, 255, 255}));
    EXPECT_EQ(hex_text(), "#FFFFFFFF");
    press("enter");
    // The working colour never left the white start, so confirming reports no change and the
    // owner's "red" is not overwritten.
    EXPECT_EQ(events(), (std::vector{closed(ColorPopupCloseReason::Confirmed)}));
    EXPECT_FALSE(element("settings-color-popup").has_value());
}

TEST_F(ColorPickerPopupTest, HalfTransparentRedPutsTheAlphaThumbHalfway) {
    open({.text = "#80FF0000"});
    const InspectedElement strip = must_find("settings-color-alpha");
    // 0x80 is 128, and 128 / 255 is 0.50196.
    EXPECT_NEAR(popup().working.a, 0.50196f, 1e-4f);
    EXPECT_NEAR(popup().working.h, 0, 1e-4f);
    // The preview shows the same colour twice: the working colour is the starting one.
    EXPECT_EQ(hsva_to_argb(popup().working), popup().starting);
    // Below the swatch, at its left edge.
    const InspectedElement box = must_find("settings-color-popup");
    EXPECT_NEAR(box.bounds.left(), 20, 0.5f);
    // The window is 420 high, which leaves 420 - 20 - 32 - 12 = 356 below the swatch, enough to
    // open downward.
    EXPECT_NEAR(box.bounds.top(), 20 + 32 + 4, 0.5f);
    EXPECT_NEAR(box.bounds.size.width, widgets::kColorPopupWidth, 0.5f);
    EXPECT_NEAR(strip.bounds.size.width, widgets::kColorSquareWidth, 0.5f);
}

TEST_F(ColorPickerPopupTest, PressesAndDragsStayInsideTheirRanges) {
    open({.text = "#FF808080"});
    const Bounds hue = must_find("settings-color-hue").bounds;
    // One pixel inside the strip must already give exactly 0, so the ends of the range can be
    // reached without hitting the very edge.
    click({hue.left() + 1, hue.center().y});
    EXPECT_EQ(popup().working.h, 0);
    EXPECT_TRUE(is_focused(popup().hue_focus));
    click({hue.right() - 1, hue.center().y});
    EXPECT_FLOAT_EQ(popup().working.h, kMaxStoredHue);

    const Bounds square = must_find("settings-color-square").bounds;
    mouse_down(square.center());
    EXPECT_TRUE(is_focused(popup().square_focus));
    EXPECT_NEAR(popup().working.s, 0.5f, 0.01f);
    // The drag goes on outside the square and the popup; the values stop at the corner.
    drag_to({square.right() + 80, square.top() - 60});
    // The point is 80 right of and 60 above the square. Saturation and value are each limited to
    // 1, while the drag stays with the square until the button goes up.
    EXPECT_EQ(popup().working.s, 1);
    EXPECT_EQ(popup().working.v, 1);
    EXPECT_EQ(popup().drag, widgets::ColorDragTarget::Square);
    mouse_up({square.right() + 80, square.top() - 60});
    EXPECT_EQ(popup().drag, widgets::ColorDragTarget::None);
    // The marker's left edge stops at 214 (square width less half the marker).
    EXPECT_EQ(hex_text(), format_argb_hex(hsva_to_argb(popup().working)));

    const Bounds alpha = must_find("settings-color-alpha").bounds;
    mouse_down({alpha.left(), alpha.center().y});
    // The left edge is fully transparent and the right edge opaque; the drag below runs 40 px past
    // the end and stops at 1.
    EXPECT_EQ(popup().working.a, 0);
    drag_to({alpha.right() + 40, alpha.center().y});
    EXPECT_EQ(popup().working.a, 1);
    // A move without the button held ends the drag.
    dispatch(MouseMoveEvent{{alpha.left(), alpha.center().y}, std::nullopt, {}});
    EXPECT_EQ(popup().drag, widgets::ColorDragTarget::None);
    // The pointer is back at the left edge, where a drag would give 0. Alpha stays 1, so the drag
    // must end before the position is applied.
    EXPECT_EQ(popup().working.a, 1);
}

TEST_F(ColorPickerPopupTest, KeysMoveTheFocusedControlAndCloseOnce) {
    open({.text = "#FF3366CC"});
    // For 3366CC this is hue 220, saturation 0.75 and value 0.8. The steps below lead to 0.76, 0.7
    // and 230, well inside the ranges, so no limit interferes.
    const HsvaColor start = popup().working;
    press("right");  // square: saturation + 0.01
    EXPECT_NEAR(popup().working.s, start.s + 0.01f, 1e-5f);
    press("shift-down");  // value - 0.1
    EXPECT_NEAR(popup().working.v, start.v - 0.1f, 1e-5f);
    press("tab");
    EXPECT_TRUE(is_focused(popup().hue_focus));
    press("shift-right");  // hue + 10 degrees
    EXPECT_NEAR(popup().working.h, start.h + 10, 1e-3f);
    press("tab");
    press("left");  // alpha - 0.01
    EXPECT_NEAR(popup().working.a, 0.99f, 1e-5f);
    press("tab");  // the hex input: arrows are its own
    // Taken after the earlier steps, so the comparison shows that the arrow moved the text caret
    // and left the colour alone.
    const HsvaColor at_input = popup().working;
    press("left");
    EXPECT_EQ(popup().working, at_input);
    // The focus order is square, hue, alpha, hex input, and then the square again.
    press("tab");
    EXPECT_TRUE(is_focused(popup().square_focus));
    press("shift-tab");  // from the square back to the hex input
    press("shift-tab");
    EXPECT_TRUE(is_focused(popup().alpha_focus));
    // Modified keys and held closing keys do nothing.
    press("ctrl-enter");
    // Escape still held from an earlier press must not close a popup that has just appeared.
    press("escape", /*held=*/true);
    EXPECT_TRUE(events().empty());
    // Escape drops every edit.
    press("escape");
    // The colour has changed in four ways, yet the event carries no change, and it is the only
    // event.
    EXPECT_EQ(events(), (std::vector{closed(ColorPopupCloseReason::Cancelled)}));
}

TEST_F(ColorPickerPopupTest, MovingAwayAndBackConfirmsWithoutAChange) {
    open({.text = "#FF3366CC"});
    press("right");
    press("left");
    press("enter");
    // A change is judged by comparing the final colour with the starting one, not by whether edits
    // took place.
    EXPECT_EQ(events(), (std::vector{closed(ColorPopupCloseReason::Confirmed)}));
}

TEST_F(ColorPickerPopupTest, TheHexInputTakesOnlyWholeColoursAndIsRewrittenOnLeaving) {
    open({.text = "#FF000000"});
    // Three tabs lead from the square over hue and alpha to the hex input.
    press("tab");
    press("tab");
    press("tab");
    ASSERT_TRUE(window_.any()
                    .update(app_,
                            [&](Window& window, App&) {
                                return window.contains_focus(
                                    app_.read(popup().hex_input).focus_handle);
                            })
                    .value_or(false));
    // Selects the old text, so that what is typed replaces it instead of being added to it.
    press("ctrl-a");
    type("#12345");
    // Five digits are no whole colour, so the working colour stays black while the field keeps
    // what was typed.
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{255, 0, 0, 0}));
    type("6ff");
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{0x12, 0x34, 0x56, 0xFF}));
    // The eight digits are read as alpha, red, green and blue. The field keeps its lower case
    // while focused, so the text does not change under the user's caret.
    EXPECT_EQ(hex_text(), "#123456ff");
    press("tab");  // leaves the input for the square
    EXPECT_EQ(hex_text(), "#123456FF");
    // A press outside keeps the colour.
    click({340, 400});
    // The popup covers x 20 to 262, so 340 is outside it. Unlike Escape, an outside press keeps
    // the edit and reports it.
    EXPECT_EQ(events(), (std::vector{closed(ColorPopupCloseReason::ClosedOutside, "#123456FF")}));
}

TEST_F(ColorPickerPopupTest, SwatchesTakeTheirColourAndShowWhichIsSelected) {
    // Colours list alpha first, then red, green and blue, so the second recent one is
    // half-transparent black.
    open({.text = "#FF3366CC", .recent = {{255, 0x12, 0xAB, 0x34}, {0x80, 0, 0, 0}}});
    click(must_find("settings-color-recent-0").bounds.center());
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{255, 0x12, 0xAB, 0x34}));
    EXPECT_EQ(hex_text(), "#FF12AB34");
    // The last preset is transparent white; taking it keeps nothing of the old alpha.
    click(must_find("settings-color-preset-11").bounds.center());
    // All four channels come from the swatch, and the white survives in the working colour even at
    // alpha 0.
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{0, 255, 255, 255}));
    EXPECT_FALSE(events().size());
    // A press on the swatch that opened the popup is left to the swatch.
    click({30, 30});
    // The swatch covers 20..52 in both directions, so the press at 30, 30 hits it. Closing here as
    // well would have the popup and its swatch both answer one press.
    EXPECT_TRUE(events().empty());
    press("enter");
    EXPECT_EQ(events(), (std::vector{closed(ColorPopupCloseReason::Confirmed, "#00FFFFFF")}));
}

TEST_F(ColorPickerPopupTest, APickedPixelKeepsTheAlphaAndAGreyKeepsTheHue) {
    open({.text = "#80FF0000"});
    // The answer is queued before the click, because the picker takes it once the pick runs.
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{0x80, 0x80, 0x80}));
    click(must_find("settings-color-eyedropper").bounds.center());
    // The flag is set by the click itself; the answer arrives later, through the foreground loop.
    EXPECT_TRUE(popup().picking);
    run_until([&] { return !popup().picking; });
    EXPECT_EQ(picker_->owners(), (std::vector<platform::WindowId>{77}));
    // A screen pixel has no alpha, so 0x80 comes from the starting colour and the pixel supplies
    // the other three channels.
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(popup().working.h, 0);
    EXPECT_EQ(hex_text(), "#80808080");
    EXPECT_TRUE(is_focused(popup().square_focus));
    // The token is back at 0 once the pick is over, the same value it takes when the popup closes,
    // so no running pick counts as current.
    EXPECT_EQ(popup().pick_token->load(), 0u);
}

TEST_F(ColorPickerPopupTest, AnErrorShowsUntilTheNextPickStarts) {
    open({.english = true});
    // The picker's failure, made in Chinese, reads in English in the English UI.
    picker_->queue_answer(std::unexpected(std::string(platform::kScreenPickNoFocus)));
    click(must_find("settings-color-eyedropper").bounds.center());
    run_until([&] { return !popup().picking; });
    EXPECT_EQ(popup().error_message, "The screen color picker did not get the keyboard focus.");
    // A failed pick leaves the popup open, so the user can read the message and try again.
    EXPECT_TRUE(element("settings-color-popup").has_value());
    save("error-light-en");

    // Holding the pick keeps it unfinished while the clicks below are made.
    picker_->hold_picks(true);
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{1, 2, 3}));
    click(must_find("settings-color-eyedropper").bounds.center());
    // The pick is still held, so the message is cleared when a pick starts, not when its answer
    // comes.
    EXPECT_EQ(popup().error_message, std::nullopt);
    // A second click while picking starts nothing.
    click(must_find("settings-color-eyedropper").bounds.center());
    // The list also counts the failed pick, so 2 means that the held one has reached the picker.
    run_until([&] { return picker_->owners().size() == 2; });
    picker_->release();
    run_until([&] { return !popup().picking; });
    EXPECT_EQ(picker_->owners().size(), 2u);
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{255, 1, 2, 3}));
}

TEST_F(ColorPickerPopupTest, ClosingDuringAPickDropsItsLateAnswer) {
    open({.text = "#FF3366CC"});
    // The picker answers a colour even after the popup gave up on it.
    picker_->hold_picks(true, /*end_when_abandoned=*/false);
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{9, 9, 9}));
    click(must_find("settings-color-eyedropper").bounds.center());
    // The pick must have reached the picker before Escape; otherwise the test would cancel a pick
    // that had not started.
    run_until([&] { return picker_->owners().size() == 1; });
    press("escape");
    EXPECT_EQ(events(), (std::vector{closed(ColorPopupCloseReason::Cancelled)}));
    // Closing resets the token, and the running pick learns from it that its answer is no longer
    // wanted.
    EXPECT_EQ(popup().pick_token->load(), 0u);
    picker_->release();
    ASSERT_TRUE(picker_->wait_for_answers(1));
    EXPECT_EQ(picker_->last_still_current(), false);
    // Lets everything queued for the UI thread run first. Without this the checks below could pass
    // before the late answer had a chance to do harm.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_EQ(hsva_to_argb(popup().working), (ArgbColor{255, 0x33, 0x66, 0xCC}));
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(ColorPickerPopupTest, DroppingThePopupAbandonsItsRunningPick) {
    open();
    picker_->hold_picks(true);
    click(must_find("settings-color-eyedropper").bounds.center());
    run_until([&] { return picker_->owners().size() == 1; });
    // The owner drops the popup without closing it (as a reload of the form does).
    (void)window_.root_view(app_).value().update(app_, [](ColorDemo& demo, Context<ColorDemo>& cx) {
        demo.popup.reset();
        cx.notify();
    });
    // This handle alone would keep the popup alive, so both have to go before the pick can be
    // abandoned.
    popup_.reset();
    draw();
    // No answer is queued and `release` is not called, so the pick can end only because the popup
    // is gone.
    ASSERT_TRUE(picker_->wait_for_answers(1));
    EXPECT_EQ(picker_->last_still_current(), false);
    // Dropping is not closing: the owner gets no event and so cannot take it for a confirmed
    // colour.
    EXPECT_TRUE(events().empty());
}

TEST_F(ColorPickerPopupTest, WithoutANativeWindowThePickDoesNotStart) {
    open({.window_id = std::nullopt});
    click(must_find("settings-color-eyedropper").bounds.center());
    EXPECT_FALSE(popup().picking);
    // The text is the error returned by the window id function, shown as it came.
    EXPECT_EQ(popup().error_message, "no native window");
    // The id is asked for before the picker is called, so a failure there starts no pick at all.
    EXPECT_TRUE(picker_->owners().empty());
}

// The popup in both themes and both languages, with recent colours, for a look.
TEST_F(ColorPickerPopupTest, RendersInBothThemesAndLanguages) {
    // Each `open` makes a new window in the same app and points the fixture's handles at it, so
    // the checks below look at the newest window.
    for (const bool dark : {false, true}) {
        for (const bool english : {false, true}) {
            open({.text = "#C03366CC",
                  .recent = {{255, 0x12, 0xAB, 0x34}, {0x80, 0xE8, 0x11, 0x23}, {255, 0, 0, 0}},
                  .dark = dark,
                  .english = english});
            // Hover the eyedropper so its tooltip shows.
            dispatch(MouseMoveEvent{
                must_find("settings-color-eyedropper").bounds.center(), std::nullopt, {}});
            // Three recent colours take the indices 0 to 2, so index 3 must not exist.
            EXPECT_TRUE(element("settings-color-recent-2").has_value());
            EXPECT_FALSE(element("settings-color-recent-3").has_value());
            for (int i = 0; i < 12; ++i) {
                EXPECT_TRUE(element("settings-color-preset-" + std::to_string(i)).has_value()) << i;
            }
            const InspectedElement box = must_find("settings-color-popup");
            // Placement works with an estimated height, so a popup that grew beyond it could run
            // past the window edge. The 0.5 allows for rounding.
            EXPECT_LE(box.bounds.size.height, widgets::kColorPopupHeightWithRecent + 0.5f);
            // Theme and language are both in the name, so the four images do not overwrite one
            // another.
            save(std::string(dark ? "dark" : "light") + (english ? "-en" : "-zh"));
        }
    }
}

}  // namespace
}  // namespace qm::color_popup_test
