// The list builders of a settings form row: headings, description lines, shortcut captions,
// option and preset chips and the theme-mode preview cards.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "ui/settings/field_headings.h"

namespace qm {
namespace {

TEST(FieldHeadings, DescriptionLinesSplitAtLineFeedsDroppingCarriageReturns) {
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(description_lines(c.text), c.lines) << Json(std::string(c.text)).dump();
    EXPECT_EQ(description_line_elements("a\nb\n").size(), 2u);
}

TEST(FieldHeadings, ShortcutCaptionsShowTheCharactersOnTheKeyCaps) {
    struct Case {
        std::string_view text;
        std::vector<std::string> captions;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Shift+D5", {"Ctrl", "Shift", "5"}},
        {"Alt + Oem3", {"Alt", "`"}},
        {"Ctrl+OemPlus", {"Ctrl", "="}},
        {"Win+OemPipe", {"Win", "\\"}},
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
    const Json items = Json::parse(R"([
        {"key": "dark", "name": "Dark"},
        {"key": "auto"},
        {"name": "No key"},
        {"key": 3, "name": "Number key"},
        "not an object"
    ])");
    EXPECT_EQ(choice_option(items[0]), (ChoiceOption{"dark", "Dark"}));
    EXPECT_EQ(choice_option(items[1]), (ChoiceOption{"auto", "auto"}));
    EXPECT_EQ(choice_option(items[2]), (ChoiceOption{"", "No key"}));
    EXPECT_EQ(choice_option(items[3]), (ChoiceOption{"", "Number key"}));
    EXPECT_EQ(choice_option(items[4]), (ChoiceOption{"", ""}));
    EXPECT_EQ(choice_option_id("UiThemeMode", ""), "choice-UiThemeMode-");
    EXPECT_EQ(choice_option_id("UiThemeMode", "dark"), "choice-UiThemeMode-dark");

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

TEST(FieldHeadings, PresetsStoreWhatTheFieldWouldAndAreSelectedByThatValue) {
    const Json integer_field = Json::parse(R"({"key": "MaxItemSize", "max": 5, "value": 5})");
    const std::vector<NumberPresetChip> capped =
        number_preset_chips(integer_field, Json::parse(R"([10, "20", 2.6, null, 3])"));
    ASSERT_EQ(capped.size(), 3u);  // the text and null entries are skipped
    EXPECT_EQ(capped[0].label, "10");
    EXPECT_EQ(capped[0].id, "preset-MaxItemSize-10");
    EXPECT_EQ(capped[0].stored, Json(5));
    EXPECT_TRUE(capped[0].selected);  // 10 is stored as 5, the current value
    EXPECT_EQ(capped[1].label, "2.6");
    EXPECT_EQ(capped[1].stored, Json(3));  // rounded for an integer field
    EXPECT_FALSE(capped[1].selected);
    EXPECT_EQ(capped[2].stored, Json(3));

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
    EXPECT_TRUE(number_preset_chips(mixed, Json::parse("{}")).empty());
}

TEST(FieldHeadings, ThemePreviewsFillByTheLowerCasedKey) {
    const uikit::Background dark = theme_preview_fill("DARK");
    EXPECT_EQ(dark, uikit::solid_background(uikit::rgb(0x1f2937)));
    EXPECT_EQ(theme_preview_fill("light"), uikit::solid_background(uikit::rgb(0xf3f4f6)));
    EXPECT_EQ(theme_preview_fill("Auto"), uikit::linear_gradient(135, {uikit::rgb(0xf3f4f6), 0.5f},
                                                                 {uikit::rgb(0x1f2937), 0.5f}));
    EXPECT_EQ(theme_preview_fill("custom"),
              uikit::linear_gradient(135, {uikit::rgb(0xdbeafe), 0}, {uikit::rgb(0xfce7f3), 1}));
}

}  // namespace
}  // namespace qm
