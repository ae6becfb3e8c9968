// The list builders of a settings form row: headings, description lines, shortcut captions,
// option and preset chips and the theme-mode preview cards (drawn in a small window, in both
// themes and languages, with their hover fade run on a stepped clock).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/util/json.h"
#include "tests/support/rgba_checks.h"
#include "tests/support/test_root.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/field_headings.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

// Table of inputs for split_form_text_lines, followed by a check that the element builder splits
// the same way.
TEST(FieldHeadings, DescriptionLinesSplitAtLineFeedsDroppingCarriageReturns) {
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // A line feed ends a line instead of separating two, so "one\r\ntwo\r\n" gives two lines and a
    // lone "\n" gives one empty line. A carriage return is dropped just before a line feed; in
    // "end\r" no feed follows, so it stays.
    const std::vector<Case> cases = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"\n", {""}},
        {"a\rb\n", {"a\rb"}},  // a carriage return elsewhere stays
        {"end\r", {"end\r"}},
    };
    // The text is printed as JSON, so line feeds and carriage returns appear as escapes in a
    // failure message.
    for (const Case& c : cases)
        EXPECT_EQ(split_form_text_lines(c.text), c.lines) << Json(std::string(c.text)).dump();
    // One element per line: the feed at the end adds no third one.
    EXPECT_EQ(description_line_elements("a\nb\n").size(), 2u);
}

// Each text is cut at its plus signs, the parts are trimmed, and known key names are replaced by
// what is printed on the key.
TEST(FieldHeadings, ShortcutCaptionsShowTheCharactersOnTheKeyCaps) {
    struct Case {
        std::string_view text;
        std::vector<std::string> captions;
    };
    // "Alt + Oem3" becomes "Alt" and "Oem3" after trimming, and the second is then shown as a
    // backtick. The D is dropped from a part of two characters, whatever the other one is, so "D5"
    // gives "5" and "Dx" gives "x", while "D" and "Delete" stay whole.
    const std::vector<Case> cases = {
        {"Ctrl+Shift+D5", {"Ctrl", "Shift", "5"}},
        {"Alt + Oem3", {"Alt", "`"}},
        {"Ctrl+OemPlus", {"Ctrl", "="}},
        {"Win+OemPipe", {"Super", "\\"}},  // the Win key by its Linux name
        {"OemMinus+OemComma+OemQuotes+OemPeriod", {"-", ",", "'", "."}},
        {"OemQuestion+OemSemicolon+OemOpenBrackets+OemCloseBrackets", {"/", ";", "[", "]"}},
        {"Ctrl+A", {"Ctrl", "A"}},
        {"Ctrl+oem3", {"Ctrl", "oem3"}},  // case-sensitive
        {"Ctrl+Delete", {"Ctrl", "Delete"}},
        {"Ctrl+", {"Ctrl"}},             // nothing after the last "+"
        {"Ctrl++A", {"Ctrl", "", "A"}},  // an empty part elsewhere
        {"", {}},
        {"D", {"D"}},
        {"Dx", {"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hotkey_key_captions(c.text), c.captions) << c.text;
}

TEST(FieldHeadings, OptionsTakeTheirKeyAndNameAndMatchIgnoringAsciiCase) {
    // One complete option and four with something missing or of the wrong type, as the reader must
    // return an option for each of them without failing.
    const Json items = Json::parse(R"([
        {"key": "dark", "name": "Dark"},
        {"key": "auto"},
        {"name": "No key"},
        {"key": 3, "name": "Number key"},
        "not an object"
    ])");
    // A missing name falls back to the key, so "auto" is shown as itself. A missing key or one
    // that is not a text becomes empty while the name is kept, and an entry that is not an object
    // gives two empty texts.
    EXPECT_EQ(choice_option(items[0]), (ChoiceOption{"dark", "Dark"}));
    EXPECT_EQ(choice_option(items[1]), (ChoiceOption{"auto", "auto"}));
    EXPECT_EQ(choice_option(items[2]), (ChoiceOption{"", "No key"}));
    EXPECT_EQ(choice_option(items[3]), (ChoiceOption{"", "Number key"}));
    EXPECT_EQ(choice_option(items[4]), (ChoiceOption{"", ""}));
    // The id joins a fixed prefix, the field key and the option key; an empty option key leaves
    // the dash at the end.
    EXPECT_EQ(choice_option_id("UiThemeMode", ""), "choice-UiThemeMode-");
    EXPECT_EQ(choice_option_id("UiThemeMode", "dark"), "choice-UiThemeMode-dark");

    // The whole text has to match, so "dark" does not select "darker", and an empty value selects
    // an option with an empty key.
    EXPECT_TRUE(choice_option_selected("Dark", "dark"));
    EXPECT_TRUE(choice_option_selected("", ""));
    EXPECT_FALSE(choice_option_selected("dark", "darker"));
    // Only ASCII letters fold.
    EXPECT_FALSE(choice_option_selected("\xC3\x89", "\xC3\xA9"));
}

TEST(FieldHeadings, PresetNumbersAreWrittenShortWithoutExponent) {
    EXPECT_EQ(preset_number_text(5), "5");
    EXPECT_EQ(preset_number_text(2.5), "2.5");
    EXPECT_EQ(preset_number_text(0.001), "0.001");
    EXPECT_EQ(preset_number_text(1e21), "1000000000000000000000");
    EXPECT_EQ(preset_number_text(-12), "-12");
    EXPECT_EQ(preset_number_text(0.1 + 0.2), "0.30000000000000004");
}

// A chip keeps the preset as written for its label and id, but stores and compares the value after
// the field's own limits and rounding were applied.
TEST(FieldHeadings, PresetsStoreWhatTheFieldWouldAndAreSelectedByThatValue) {
    const Json integer_field = Json::parse(R"({"key": "MaxItemSize", "max": 5, "value": 5})");
    // The maximum turns 10 into 5, and 2.6 is rounded to 3. The presets 2.6 and 3 therefore store
    // the same number, and neither is selected while the value is 5.
    const std::vector<NumberPresetChip> capped =
        number_preset_chips(integer_field, Json::parse(R"([10, "20", 2.6, null, 3])"));
    ASSERT_EQ(capped.size(), 3u);  // the text and null entries are skipped
    EXPECT_EQ(capped[0].label, "10");
    // The id uses the number as written and not the stored one, so two presets that store the same
    // value still get different ids.
    EXPECT_EQ(capped[0].id, "preset-MaxItemSize-10");
    EXPECT_EQ(capped[0].stored, Json(5));
    EXPECT_TRUE(capped[0].selected);  // 10 is stored as 5, the current value
    EXPECT_EQ(capped[1].label, "2.6");
    EXPECT_EQ(capped[1].stored, Json(3));  // rounded for an integer field
    EXPECT_FALSE(capped[1].selected);
    EXPECT_EQ(capped[2].stored, Json(3));

    // This field has a fractional value and no maximum, so the 2.6 that was rounded above is
    // stored unchanged and matches the current value.
    const Json float_field = Json::parse(R"({"key": "Scale", "value": 2.6})");
    const std::vector<NumberPresetChip> floats =
        number_preset_chips(float_field, Json::parse("[2.6, 1]"));
    ASSERT_EQ(floats.size(), 2u);
    EXPECT_EQ(floats[0].stored, Json(2.6));
    EXPECT_TRUE(floats[0].selected);
    EXPECT_EQ(floats[1].label, "1");
    EXPECT_FALSE(floats[1].selected);

    // A value stored as a float and a preset stored as an integer compare as numbers.
    const Json mixed = Json::parse(R"({"key": "K", "value": 3.0, "min": 0})");
    EXPECT_TRUE(number_preset_chips(mixed, Json::parse("[3]"))[0].selected);
    // Presets that are not an array give no chips.
    EXPECT_TRUE(number_preset_chips(mixed, Json::parse("{}")).empty());
}

// Letter case in the key is ignored, as "DARK" and "Auto" show.
TEST(FieldHeadings, ThemePreviewsFillByTheLowerCasedKey) {
    const uikit::Background dark = theme_preview_fill("DARK");
    EXPECT_EQ(dark, uikit::solid_background(uikit::rgb(0x1f2937)));
    EXPECT_EQ(theme_preview_fill("light"), uikit::solid_background(uikit::rgb(0xf3f4f6)));
    // Both colour stops sit at 0.5, which makes a hard edge: one half in the light colour, the
    // other in the dark one. The custom preview has its stops at 0 and 1 and so blends across the
    // whole card.
    EXPECT_EQ(theme_preview_fill("Auto"), uikit::linear_gradient(135, {uikit::rgb(0xf3f4f6), 0.5f},
                                                                 {uikit::rgb(0x1f2937), 0.5f}));
    EXPECT_EQ(theme_preview_fill("custom"),
              uikit::linear_gradient(135, {uikit::rgb(0xdbeafe), 0}, {uikit::rgb(0xfce7f3), 1}));
}

// ----- Chips in a form

class FieldHeadingChipsInAForm : public settings_test::FormWindowFixture,
                                 public ::testing::WithParamInterface<bool> {};

// Runs once per theme; the parameter is true for dark.
TEST_P(FieldHeadingChipsInAForm, AnOptionChipWritesItsKeyAndShowsItSelected) {
    // A fatal failure inside open() would merely return from open(), so this wrapper is what ends
    // the test when the form did not open.
    ASSERT_NO_FATAL_FAILURE(open({.config_id = "panel", .dark = GetParam()}));
    ASSERT_TRUE(element("choice-PanelStyle-panelstyle2").has_value());
    click("choice-PanelStyle-panelstyle2");
    // The form takes the new value on the click itself, before settle(); the stored value is
    // compared after it.
    EXPECT_EQ(field_value("PanelStyle"), Json("panelstyle2"));
    settle();
    EXPECT_EQ(stored_value("PanelStyle"), Json("panelstyle2"));
    // The chip eases to the selected colours.
    ASSERT_TRUE(wait_until(
        [&] { return !widgets::settings_animations_running(form().motion, app_->now()); }));
    // Derived from the same theme the form was opened with, so the expected colour follows the
    // test parameter.
    const SettingsControlPalette palette =
        derive_settings_control_palette(GetParam() ? tokens_.themes.dark : tokens_.themes.light);
    // Looked up again, because the earlier result describes the chip as it was drawn before the
    // click.
    const auto chip = element("choice-PanelStyle-panelstyle2");
    ASSERT_TRUE(chip.has_value());
    ASSERT_TRUE(chip->background.has_value());
    // A selected option chip wears the hover background of a control, unlike the selected theme
    // card further down, which has a background of its own.
    const uikit::Rgba selected = palette.hsla(settings_palette::kControlHoverBackground);
    // The small tolerance leaves room for rounding when the colour is converted to red, green,
    // blue and alpha.
    EXPECT_NEAR(chip->background->r, selected.r, 2e-3);
    EXPECT_NEAR(chip->background->a, selected.a, 2e-3);
    save_picture(std::string("panel-style-chips-") + (GetParam() ? "dark" : "light"));
}

TEST_P(FieldHeadingChipsInAForm, APresetChipWritesTheNumberAndALockedFormIgnoresIt) {
    ASSERT_NO_FATAL_FAILURE(
        open({.config_id = "clip", .dark = GetParam(), .language = UiLanguageCode::Chinese}));
    // The form is open in Chinese, yet the chip is found by the same id: ids are made from the
    // field key and the number, not from translated text.
    ASSERT_TRUE(element("preset-MaxItemSize-9999").has_value());
    click("preset-MaxItemSize-9999");
    settle();
    EXPECT_EQ(stored_value("MaxItemSize"), Json(9999));
    save_picture(std::string("max-item-presets-") + (GetParam() ? "dark" : "light"));

    with_form(
        [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) { f.locked = true; });
    // 500 differs from the 9999 written before, so a click that got past the lock would show in
    // the form's value or in the stored one.
    click("preset-MaxItemSize-500");
    settle();
    EXPECT_EQ(field_value("MaxItemSize"), Json(9999));
    EXPECT_EQ(stored_value("MaxItemSize"), Json(9999));
}

// Bool() yields false and then true, so the light theme runs first.
INSTANTIATE_TEST_SUITE_P(LightAndDark, FieldHeadingChipsInAForm, ::testing::Bool());

// ----- Theme preview cards

using namespace std::chrono_literals;

struct ThemeCardLabels {
    // The order here is the order in which the cards are drawn.
    std::vector<std::pair<std::string, std::string>> options;  // key, label
};

// The keys are the same in both languages and just the labels change, so the tests can find a card
// by its key whatever the language.
ThemeCardLabels theme_card_labels(bool english) {
    if (english)
        return {{{"light", "Light"}, {"dark", "Dark"}, {"auto", "System"}, {"custom", "Custom"}}};
    return {{{"light", "浅色"}, {"dark", "深色"}, {"auto", "跟随系统"}, {"custom", "自定义"}}};
}

// Draws the cards straight from their builder, without a settings form. The fixture itself holds
// what a form would supply: the theme, the palette, the hover motion and the time. The parameters
// are dark first, then english.
class ThemePreviewCards : public uikit::test_support::ViewWindowTest,
                          public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        const auto [dark, english] = GetParam();
        theme_ = dark ? tokens_.themes.dark : tokens_.themes.light;
        palette_ = derive_settings_control_palette(theme_);
        labels_ = theme_card_labels(english);
        // The clock reads the member at each call, so adding to now_ moves the animations. It is
        // installed before the view opens, so the first draw already uses it.
        app_.set_clock([this] { return now_; });
        open_view(
            [this](uikit::Window&, uikit::App& app) -> uikit::AnyElement {
                // Made anew for each draw, whereas the hover state sits in motion_, outside the
                // view callback, and so lasts from one draw to the next.
                const widgets::SettingsControlScope scope{
                    motion_,
                    theme_,
                    palette_,
                    tokens_.settings,
                    app.now(),
                    false,
                    false,
                    [this](const std::string& id) -> uikit::HoverListener {
                        // The id is copied into the listener, which runs long after this call has
                        // returned; a reference to the parameter would dangle by then.
                        return [this, id](bool hovered, uikit::Window& window, uikit::App&) {
                            // A redraw is requested only when the hover state really changed.
                            if (widgets::set_control_hovered(motion_, id, hovered))
                                window.refresh();
                        };
                    }};
                uikit::Div row = uikit::div();
                row.id("cards").w(uikit::px(560)).flex().flex_row().gap(uikit::px(10));
                // The current value is written "Dark" and the option key "dark", so the selected
                // card is found only because the match ignores letter case.
                for (const auto& [key, label] : labels_.options)
                    row.child(theme_preview_card(scope, choice_option_id("UiThemeMode", key), label,
                                                 key, choice_option_selected(key, "Dark")));
                return uikit::div()
                    .size_full()
                    .p(uikit::px(16))
                    .bg(theme_color_hsla(theme_.background))
                    .text_color(theme_color_hsla(theme_.text))
                    .child(std::move(row));
            },
            {600, 140});
        draw_window();
    }

    std::optional<uikit::InspectedElement> card(std::string_view key) {
        const std::string id = choice_option_id("UiThemeMode", key);
        const std::vector<uikit::InspectedElement> all =
            with_window([](uikit::Window& w) { return w.inspect(); });
        // An element's id ends with its own name after a slash; including the slash keeps the
        // match to a whole name and not the tail of a longer one.
        for (const uikit::InspectedElement& e : all)
            if (e.id.ends_with("/" + id))
                return e;
        return std::nullopt;
    }
    // Draws after the event, so that a hover change it caused is part of the picture inspected
    // next.
    void send(const uikit::InputEvent& event) {
        with_window([&](uikit::Window& w) { w.dispatch_input(event, app_); });
        draw_window();
    }
    static void expect_colour(std::optional<uikit::Rgba> actual, uikit::Rgba expected,
                              std::string_view what) {
        test::expect_rgba_near(actual, expected, what);
    }
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "settings-field-headings";
        std::filesystem::create_directories(folder);
        const uikit::RgbaImage image =
            with_window([](uikit::Window& w) { return w.render_to_image(); });
        const auto [dark, english] = GetParam();
        // Theme and language both go into the file name, so the four runs do not overwrite each
        // other's pictures.
        const std::string file =
            name + (dark ? "-dark" : "-light") + (english ? "-en" : "-zh") + ".png";
        EXPECT_TRUE(image.save_png((folder / file).string()).has_value()) << file;
    }

    DesignTokens tokens_;
    ThemeTokens theme_;
    SettingsControlPalette palette_;
    ThemeCardLabels labels_;
    widgets::SettingsControlMotion motion_;
    uikit::Instant now_{std::chrono::seconds(50)};
};

// The selection is "Dark", so that card is compared with the selected background and the other
// three with the plain one.
TEST_P(ThemePreviewCards, TheSelectedCardIsTintedTheOthersShareTheRowAndHoverFades) {
    namespace sp = settings_palette;
    expect_colour(card("dark")->background, palette_.hsla(sp::kChipSelectedBackground), "dark");
    for (const std::string_view key : {"light", "auto", "custom"})
        expect_colour(card(key)->background, palette_.hsla(sp::kControlBackground), key);
    const float width = card("light")->bounds.size.width;
    for (const std::string_view key : {"dark", "auto", "custom"})
        EXPECT_NEAR(card(key)->bounds.size.width, width, 0.5f) << key;
    // Three gaps of 10 leave 530 of the row's 560, which makes 132.5 for each of the four cards.
    EXPECT_NEAR(width, (560 - 3 * 10) / 4.0f, 0.5f);
    // Padding 8, preview at least 44, gap 6, a label line.
    EXPECT_GE(card("light")->bounds.size.height, 8 + 44 + 6 + 12 + 8);
    save_picture("theme-cards");

    // The position is taken from the drawn bounds, so the pointer hits the card even if the layout
    // changes.
    const uikit::Point over = card("auto")->bounds.center();
    send(uikit::MouseMoveEvent{over, std::nullopt, {}});
    // The pointer has only started the fade; time has to be moved on and the view drawn again
    // before the full hover colour can be read.
    now_ += 200ms;
    draw_window();
    expect_colour(card("auto")->background, palette_.hsla(sp::kControlHoverBackground),
                  "hovered auto");
    // The selected card does not react to the pointer.
    send(uikit::MouseMoveEvent{card("dark")->bounds.center(), std::nullopt, {}});
    now_ += 200ms;
    draw_window();
    expect_colour(card("dark")->background, palette_.hsla(sp::kChipSelectedBackground),
                  "hovered dark");
    // The same pointer move that entered the dark card left this one, so the one step of time also
    // carries its fade back to the plain background.
    expect_colour(card("auto")->background, palette_.hsla(sp::kControlBackground), "left auto");
    save_picture("theme-cards-hover");
}

// Two booleans combined make four runs: each theme in each language.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ThemePreviewCards,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace
}  // namespace qm
