/*
 * Checks how a JSON text of design tokens is turned into typed records, and how it is refused.
 * Most checks start from the embedded built-in document: they load it as it is, edit it as a JSON
 * value, or replace one piece of its text, and then compare the tokens or the error text. Faults
 * in decoding are expected with a common prefix, while broken value rules are expected as bare
 * sentences. The first tests pin down the built-in document itself, and later ones rely on its
 * counts, line ends and key order. The last test covers a separate lookup that works on parsed
 * JSON.
 */
#include "ui/preview/design_tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/util/json.h"

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Starts the error for text that cannot be decoded: bad syntax, wrong types, missing or repeated
// fields. The rule texts below are compared whole and without it, so a test can tell the two
// stages apart.
constexpr std::string_view kPrefix = "Invalid clipboard design tokens: ";
constexpr std::string_view kSchemaRule = "Unsupported clipboard design tokens schemaVersion.";
constexpr std::string_view kDimensionRule =
    "Clipboard design tokens require positive dimensions and a font.";
constexpr std::string_view kLayoutRule = "Clipboard layout tokens must be non-negative numbers.";
constexpr std::string_view kTitlebarRule =
    "Clipboard titlebar search tokens require positive sizes and an ordered search range.";
constexpr std::string_view kColorRule = "Clipboard theme colors must use #RRGGBB.";

// Uses EXPECT rather than ASSERT because an ASSERT macro needs a function that returns void. If
// parsing fails, the failure is recorded and the caller goes on with an empty value.
Json builtin_json() {
    auto parsed = parse_json_strict(assets::design_tokens_document());
    EXPECT_TRUE(parsed.has_value());
    return parsed ? *parsed : Json();
}

// The built-in document after a change to its JSON value.
std::string changed_document(const std::function<void(Json&)>& change) {
    // Parsed anew on each call, so a change made for one case cannot leak into the next.
    Json document = builtin_json();
    change(document);
    // Writing the value out again loses the original spelling and spacing. It also cannot express
    // a repeated key or a number such as 3e0, so tests that need those edit the text through
    // replaced_document.
    return document.dump(2);
}

// The built-in text with one exact piece replaced (the piece must occur).
std::string replaced_document(std::string_view from, std::string_view to) {
    std::string text(assets::design_tokens_document());
    // Finds the first occurrence only, so a piece that stands in several sections is changed just
    // where it comes first.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // When the piece is absent the text comes back unchanged, after the failure above has named
    // the piece.
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Returns the error of a load that must fail. If the load succeeds, the failure is recorded and an
// empty string comes back, so the caller's prefix and substring checks fail too instead of reading
// an error that is not there.
std::string load_error(std::string_view text) {
    auto loaded = load_design_tokens(text);
    EXPECT_FALSE(loaded.has_value());
    return loaded ? std::string() : loaded.error();
}

TEST(DesignTokens, BuiltInDocumentLoadsWithItsValues) {
    auto loaded = load_design_tokens(assets::design_tokens_document());
    // ASSERT ends the test here on failure, so the dereference below is reached only with a value
    // present.
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const DesignTokens& tokens = *loaded;
    EXPECT_EQ(tokens.schema_version, 1u);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between 420 and 640 would otherwise split the macro's arguments.
    EXPECT_EQ(tokens.window, (WindowTokens{420, 640}));
    EXPECT_EQ(tokens.typography, (TypographyTokens{"Microsoft YaHei UI", "Microsoft YaHei UI", 13,
                                                   11, 11, 12, 1.45f, 500}));
    EXPECT_EQ(tokens.titlebar_search, (TitlebarSearchTokens{24, 90, 180, 48}));
    // The values are given by position, so reordering the members of the record breaks this
    // comparison even if the document stays the same.
    EXPECT_EQ(tokens.settings, (SettingsTokens{780, 580, 560, 420, 146, 38,  8,  22, 20, 24, 13, 12,
                                               10,  14,  12,  18,  32,  260, 32, 10, 36, 20, 320}));
    EXPECT_EQ(tokens.scrollbar,
              (ScrollbarTokens{12, 4, 8, 3, 24, 900, 90, 240, 0.3f, 0.45f, 0.58f, 0.06f}));
    EXPECT_EQ(tokens.themes.light.background, "#f5f7fb");
    EXPECT_EQ(tokens.themes.light.warning, "#b7791f");
    EXPECT_EQ(tokens.themes.dark.background, "#1b1b1b");
    EXPECT_EQ(tokens.themes.dark.accent, "#66a4ff");
    EXPECT_EQ(tokens.themes.dark.warning, "#e0a84a");
}

TEST(DesignTokens, BuiltInPalettesHoldTheTwentyColours) {
    auto loaded = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(loaded.has_value());
    // Both tables follow the order of kThemeColorFields. Index 9, for example, is the accent:
    // #3e7cf0 in the light table and #66a4ff in the dark one. A new colour has to be inserted at
    // the same index in both.
    const std::array<std::string_view, kThemeColorCount> light = {
        "#f5f7fb", "#ffffff", "#f3f5fa", "#e9edf6", "#1a1f2b", "#3a4358", "#5d6983",
        "#d7deeb", "#bcc7dc", "#3e7cf0", "#d2a11f", "#e8effd", "#f9fafc", "#dfe8fa",
        "#f4f6fa", "#f3f5fa", "#9aa7c1", "#d93025", "#e4e6eb", "#b7791f"};
    const std::array<std::string_view, kThemeColorCount> dark = {
        "#1b1b1b", "#262626", "#2a2a2a", "#343434", "#f4f4f4", "#c8c8c8", "#bcbcbc",
        "#3f3f3f", "#5b5b5b", "#66a4ff", "#f0c94c", "#2e3540", "#2b2b2b", "#242b36",
        "#252525", "#2a2a2a", "#5f5f5f", "#ff5f5f", "#3a3a3a", "#e0a84a"};
    for (std::size_t i = 0; i < kThemeColorCount; ++i) {
        // One field entry serves both palettes, because its member pointer can be applied to
        // either object; its key names the colour in a failure.
        const auto& field = kThemeColorFields[i];
        EXPECT_EQ(loaded->themes.light.*field.member, light[i]) << field.key;
        EXPECT_EQ(loaded->themes.dark.*field.member, dark[i]) << field.key;
    }
}

TEST(DesignTokens, BuiltInLayoutHoldsTheSixtyFourValues) {
    auto loaded = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(loaded.has_value());
    // Listed in the order of kLayoutTokenFields, since the loop below pairs values with fields by
    // a running index. A value inserted in the wrong place shifts each one after it.
    const std::array<float, kLayoutTokenCount> expected = {
        36, 6,  6,  24, 7,  4,  6,   24,  2,  3, 3, 28, 7, 16,  8,   7,  28, 6,   1,  26, 4,  5,
        8,  7,  2,  4,  8,  14, 9,   13,  14, 1, 3, 3,  8, 320, 180, 4,  4,  6,   4,  6,  30, 16,
        16, 16, 10, 28, 24, 34, 160, 104, 24, 8, 2, 6,  6, 2,   40,  12, 9,  120, 12, 8};
    std::size_t i = 0;
    record_json::for_each_field(kLayoutTokenFields, [&](const auto& field) {
        // The cast lets one float table cover the whole-number field as well; that field is
        // checked again below in its own type.
        EXPECT_EQ(static_cast<float>(loaded->layout.*field.member), expected[i]) << field.key;
        ++i;
    });
    EXPECT_EQ(loaded->layout.text_max_lines, 3u);
}

TEST(DesignTokens, BuiltInIconMapHasFiftyNamesWithFourAliases) {
    auto loaded = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(loaded.has_value());
    // Seeded with the four names whose file is not simply the name plus ".svg". The loops below
    // add the regular ones: 41, then 5, which makes 50.
    std::map<std::string, std::string> expected = {
        {"chevron-down", "collapse.svg"},
        {"folder", "folder-open.svg"},
        {"grid", "all.svg"},
        {"sliders", "settings.svg"},
    };
    for (const std::string name :
         {"search",        "filter",        "edit",  "all",         "text",        "image",
          "file",          "pin",           "paste", "delete",      "plus",        "settings",
          "collapse",      "chevron-right", "pause", "close",       "clipboard",   "copy",
          "pin-top",       "unpin-top",     "star",  "code",        "sort",        "folder-open",
          "folder-closed", "cloud",         "broom", "level-up",    "list",        "keyboard",
          "link",          "gear",          "more",  "panel-right", "play",        "layout-sidebar",
          "open-panel",    "tree",          "check", "refresh",     "chevron-left"}) {
        expected.emplace(name, name + ".svg");
    }
    // The window actions of the super menu's windows hub.
    for (const std::string name :
         {"window-minimize", "window-maximize", "click-through", "opacity", "end-process"}) {
        expected.emplace(name, name + ".svg");
    }
    // Checks the expected table before it is used. emplace ignores a name that is already there,
    // so one listed twice would show up here as a count below 50.
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(loaded->icons, expected);
}

TEST(DesignTokens, BuiltInTextIsAsciiWithCrLfLines) {
    const std::string_view text = assets::design_tokens_document();
    EXPECT_EQ(text.size(), 10'849u);
    EXPECT_TRUE(text.ends_with("}\r\n"));
    EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lines;
            // Testing i > 0 first keeps the look at the previous byte inside the text when a line
            // feed is the very first byte.
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
    EXPECT_EQ(lines, 406u);
}

TEST(DesignTokens, BuiltInSectionsStandInOrderWithTheirUnreadSections) {
    const Json document = builtin_json();
    std::vector<std::string> keys;
    // Depends on Json keeping keys in document order. The tests that write records as arrays need
    // the same property.
    for (const auto& [key, value] : document.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys,
                ::testing::ElementsAre("schemaVersion", "window", "typography", "layout",
                                       "titlebarSearch", "editorDock", "settingsNavigationProposal",
                                       "settings", "themes", "icons", "scrollbar"));
    // Of these 79 keys, 64 are read into the layout record. The other 15 are the standardRow keys
    // that the array test takes out by name.
    EXPECT_EQ(document["layout"].size(), 79u);
    EXPECT_EQ(document["layout"]["standardRowPinRadius"], 2);
    EXPECT_EQ(document["editorDock"].size(), 94u);
    EXPECT_EQ(document["editorDock"]["propRowGap"], 12);
    EXPECT_EQ(document["settingsNavigationProposal"].size(), 67u);
    EXPECT_EQ(document["settingsNavigationProposal"]["descriptionLineHeight"], 1.75);
    EXPECT_EQ(document["settingsNavigationProposal"]["menuControlWidth"], 180);
}

// One edit to the built-in document and the exact error it must give. The name is printed on
// failure, as the cases share a single loop.
struct RuleCase {
    std::string name;
    std::function<void(Json&)> change;
    std::string_view expected;  // empty: the document still loads
};

TEST(DesignTokens, AppliesTheRulesInOrderWithTheirTexts) {
    // Cases come on both sides of each limit. A minSearchWidth of 180 equals the upper end and
    // loads, while 200 passes it and fails; a navGap of 0 loads, but a window height of 0 does
    // not. A value of 1e39 becomes infinite as a float: the window width accepts that, the layout
    // and the title bar button size refuse it.
    const std::vector<RuleCase> cases = {
        {"schema 2 before a later fault",
         [](Json& d) {
             // Three faults at once: the version, a zero height and a short colour. Getting only
             // the schema text shows that the version is judged before the other two.
             d["schemaVersion"] = 2;
             d["window"]["height"] = 0;
             d["themes"]["dark"]["text"] = "#fff";
         },
         kSchemaRule},
        {"font family of spaces", [](Json& d) { d["typography"]["fontFamily"] = "   "; },
         kDimensionRule},
        {"font family of ideographic space",
         [](Json& d) { d["typography"]["fontFamily"] = "\u3000"; }, kDimensionRule},
        {"window height 0", [](Json& d) { d["window"]["height"] = 0; }, kDimensionRule},
        {"line height -1", [](Json& d) { d["typography"]["lineHeight"] = -1; }, kDimensionRule},
        {"font size 0", [](Json& d) { d["typography"]["fontSize"] = 0; }, kDimensionRule},
        {"empty fallback family", [](Json& d) { d["typography"]["fallbackFontFamily"] = ""; }, ""},
        {"small font size 0", [](Json& d) { d["typography"]["smallFontSize"] = 0; }, ""},
        {"window width beyond float range", [](Json& d) { d["window"]["width"] = 1e39; }, ""},
        {"layout -1", [](Json& d) { d["layout"]["navGap"] = -1; }, kLayoutRule},
        {"layout beyond float range", [](Json& d) { d["layout"]["rowRadius"] = 1e39; },
         kLayoutRule},
        {"layout 0", [](Json& d) { d["layout"]["navGap"] = 0; }, ""},
        {"unread layout key -1", [](Json& d) { d["layout"]["standardRowGap"] = -1; }, ""},
        {"layout before colours",
         [](Json& d) {
             // The negative width breaks the layout rule and "pin" breaks the colour rule; the
             // layout text must win.
             d["layout"]["pinWidth"] = -0.5;
             d["themes"]["light"]["pin"] = "pin";
         },
         kLayoutRule},
        {"search range reversed", [](Json& d) { d["titlebarSearch"]["minSearchWidth"] = 200; },
         kTitlebarRule},
        {"drag width 0", [](Json& d) { d["titlebarSearch"]["minDragWidth"] = 0; }, kTitlebarRule},
        {"button size beyond float range",
         [](Json& d) { d["titlebarSearch"]["buttonSize"] = 1e39; }, kTitlebarRule},
        {"search range equal", [](Json& d) { d["titlebarSearch"]["minSearchWidth"] = 180; }, ""},
        {"three-digit colour", [](Json& d) { d["themes"]["light"]["text"] = "#fff"; }, kColorRule},
        {"colour without #", [](Json& d) { d["themes"]["dark"]["border"] = "3f3f3f0"; },
         kColorRule},
        {"letter beyond F", [](Json& d) { d["themes"]["dark"]["hover"] = "#2b2b2g"; }, kColorRule},
        {"trailing space", [](Json& d) { d["themes"]["light"]["accent"] = "#3e7cf0 "; },
         kColorRule},
        {"eight digits", [](Json& d) { d["themes"]["dark"]["warning"] = "#e0a84aff"; }, kColorRule},
        {"mixed case", [](Json& d) { d["themes"]["light"]["accent"] = "#3E7cF0"; }, ""},
    };
    for (const auto& test_case : cases) {
        auto loaded = load_design_tokens(changed_document(test_case.change));
        if (test_case.expected.empty()) {
            EXPECT_TRUE(loaded.has_value())
                << test_case.name << ": " << (loaded ? "" : loaded.error());
        } else {
            // ASSERT leaves the whole test, not just this case, so the cases after a wrongly
            // accepted document are not run.
            ASSERT_FALSE(loaded.has_value()) << test_case.name;
            // Compares the full text, so a rule error that gained the decoding prefix would fail
            // here.
            EXPECT_EQ(loaded.error(), test_case.expected) << test_case.name;
        }
    }
}

TEST(DesignTokens, NumbersBeyondTheFloatRangeBecomeInfinite) {
    auto loaded = load_design_tokens(changed_document([](Json& d) {
        // Larger than the greatest float, about 3.4e38, but still an ordinary double, so it
        // survives being written out as JSON. The infinite width passes the rule, which leaves the
        // height as the cause of the error.
        d["window"]["width"] = 1e39;
        d["window"]["height"] = -0.0;
    }));
    // -0 is not above zero.
    EXPECT_EQ(loaded.error(), kDimensionRule);

    // 1e400 is beyond double as well, so it cannot be set on a Json value and has to be put in as
    // text.
    loaded = load_design_tokens(replaced_document("\"width\": 420", "\"width\": 1e400"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_TRUE(std::isinf(loaded->window.width));
    EXPECT_GT(loaded->window.width, 0);

    // As a double this is still above zero. It fails because the rule looks at the value after
    // conversion to float, whose smallest positive value is about 1.4e-45.
    loaded = load_design_tokens(replaced_document("\"lineHeight\": 1.45", "\"lineHeight\": 1e-60"));
    EXPECT_EQ(loaded.error(), kDimensionRule);  // rounds to zero
}

TEST(DesignTokens, FloatFieldsRoundToTheNearestFloat) {
    auto loaded = load_design_tokens(replaced_document("\"width\": 420", "\"width\": 420.7e0"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Exact equality is meant: the loaded number must be the same float the compiler makes from
    // 420.7f, with no tolerance.
    EXPECT_EQ(loaded->window.width, 420.7f);
    EXPECT_EQ(loaded->typography.line_height, 1.45f);
}

TEST(DesignTokens, MissingFieldFailsWithThePrefixAndItsName) {
    auto error = load_error(changed_document([](Json& d) { d.erase("scrollbar"); }));
    EXPECT_THAT(error, StartsWith(kPrefix));
    EXPECT_THAT(error, HasSubstr("missing field `scrollbar`"));
    // Only the presence of a position is checked. The text was written out again after the edit,
    // so its line numbers need not match the built-in document.
    EXPECT_THAT(error, HasSubstr("line "));
    EXPECT_THAT(error, HasSubstr("column "));

    error = load_error(changed_document([](Json& d) { d["themes"]["dark"].erase("warning"); }));
    EXPECT_THAT(error, HasSubstr("missing field `warning`"));

    // The first missing field in declaration order is named.
    error = load_error(changed_document([](Json& d) {
        d["layout"].erase("navGap");
        d["layout"].erase("titleBarGap");
    }));
    EXPECT_THAT(error, HasSubstr("missing field `titleBarGap`"));
}

TEST(DesignTokens, KeyGivenTwiceFailsExceptInTheIconMap) {
    // A Json object holds one value per key, so the repeat has to be made in the text. Both values
    // here are 4, which shows that even a harmless repeat is refused.
    auto error =
        load_error(replaced_document("\"navGap\": 4,", "\"navGap\": 4,\r\n\"navGap\": 4,"));
    EXPECT_THAT(error, StartsWith(kPrefix));
    EXPECT_THAT(error, HasSubstr("duplicate field `navGap`"));

    error = load_error(replaced_document("\"accent\": \"#3e7cf0\",",
                                         "\"accent\": \"#3e7cf0\", \"accent\": \"#000000\","));
    EXPECT_THAT(error, HasSubstr("duplicate field `accent`"));

    error = load_error(
        replaced_document("\"schemaVersion\": 1,", "\"schemaVersion\": 1, \"schemaVersion\": 1,"));
    EXPECT_THAT(error, HasSubstr("duplicate field `schemaVersion`"));

    auto loaded = load_design_tokens(
        replaced_document("\"sliders\": \"settings.svg\"",
                          "\"sliders\": \"settings.svg\", \"search\": \"magnifier.svg\""));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // A repeated icon name is no fault. It adds no entry, so the count stays at 50, and the name
    // ends up with the new file.
    EXPECT_EQ(loaded->icons.at("search"), "magnifier.svg");
    EXPECT_EQ(loaded->icons.size(), 50u);
}

TEST(DesignTokens, SkipsUnknownKeysAtEveryLevel) {
    auto loaded = load_design_tokens(changed_document([](Json& d) {
        d["futureSection"] = Json::parse(R"({"a": [1, {"b": null}, "x"], "c": true})");
        d["themes"]["light"]["shadow"] = Json::parse(R"([[], {}])");
        d["themes"]["extra"] = 5;
        d["window"]["depth"] = "deep";
        // Null is accepted here because the key is unknown and its value is skipped. For a known
        // number such as rowRadius, null is a type fault.
        d["scrollbar"]["thumbRadius"] = nullptr;
    }));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Comparing whole token sets shows that the skipped values leave no trace in the result.
    EXPECT_EQ(*loaded, *load_design_tokens(assets::design_tokens_document()));

    // A key differing only in case is unknown, so the real one is missing.
    const auto error = load_error(replaced_document("\"navGap\": 4,", "\"NavGap\": 4,"));
    EXPECT_THAT(error, HasSubstr("missing field `navGap`"));
}

TEST(DesignTokens, RecordsMayBeWrittenAsArraysOfExactlyTheirFieldCount) {
    const auto builtin = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(builtin.has_value());
    // Drops the keys and keeps the values in document order. In the array form position alone
    // picks the field, so this works only while the document lists its keys in the order in which
    // the records declare them.
    const auto values_of = [](const Json& object) {
        Json array = Json::array();
        for (const auto& [key, value] : object.items()) {
            array.push_back(value);
        }
        return array;
    };
    // Takes the object by value, so the erasing happens on a copy and the caller's document stays
    // whole.
    const auto without = [](Json object, std::initializer_list<std::string_view> keys) {
        for (const auto key : keys) {
            object.erase(std::string(key));
        }
        return object;
    };

    // The root in declaration order: the two unread sections left out.
    const Json root =
        values_of(without(builtin_json(), {"editorDock", "settingsNavigationProposal"}));
    // 11 sections less the 2 unread ones. An array has no names by which an unknown value could be
    // skipped, so those must go first.
    ASSERT_EQ(root.size(), 9u);
    auto loaded = load_design_tokens(root.dump());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, *builtin);

    // Removes the last value, the scrollbar section. The error then reports the length found, 8,
    // beside the 9 that are needed.
    Json eight = root;
    eight.erase(eight.size() - 1);
    auto error = load_error(eight.dump());
    EXPECT_THAT(error, StartsWith(kPrefix));
    EXPECT_THAT(error, HasSubstr("invalid length 8, expected struct DesignTokens with 9 elements"));

    // One value too many is refused as well, unlike an unknown key in the object form.
    Json ten = root;
    ten.push_back(1);
    EXPECT_THAT(load_error(ten.dump()), HasSubstr("struct DesignTokens with 9 elements"));

    // Palettes and the layout as arrays.
    loaded = load_design_tokens(changed_document([&](Json& d) {
        // The new array is built in full from both palettes before the assignment replaces the
        // themes it was read from. Light comes first because position now decides which is which.
        d["themes"] =
            Json::array({values_of(d["themes"]["light"]), values_of(d["themes"]["dark"])});
        // Taking out the 15 unread keys leaves 79 - 15 = 64 values, exactly the field count. If
        // one of them stayed, the array would be too long.
        d["layout"] = values_of(without(
            d["layout"],
            {"standardRowPaddingX", "standardRowPaddingY", "standardRowGap", "standardRowRadius",
             "standardRowBorderWidth", "standardRowHeaderHeight", "standardRowHeaderGap",
             "standardRowHeaderMarginBottom", "standardRowMetadataGap",
             "standardRowMetadataMinWidth", "standardRowActionGap", "standardRowActionSize",
             "standardRowActionPaddingX", "standardRowActionRadius", "standardRowPinRadius"}));
    }));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, *builtin);

    error = load_error(changed_document([&](Json& d) {
        Json palette = values_of(d["themes"]["dark"]);
        palette.erase(palette.size() - 1);
        d["themes"]["dark"] = palette;
    }));
    EXPECT_THAT(error,
                HasSubstr("invalid length 19, expected struct ThemeTokens with 20 elements"));

    error = load_error(changed_document([&](Json& d) {
        Json palette = values_of(d["themes"]["dark"]);
        palette.push_back("#000000");
        d["themes"]["dark"] = palette;
    }));
    EXPECT_THAT(error, HasSubstr("struct ThemeTokens with 20 elements"));

    error = load_error(changed_document(
        [&](Json& d) { d["themes"] = Json::array({values_of(d["themes"]["light"])}); }));
    EXPECT_THAT(error, HasSubstr("struct ThemeVariants with 2 elements"));

    error = load_error(changed_document([&](Json& d) {
        Json layout = Json::array();
        // The number 1 is valid for both the float fields and the whole-number field, so the only
        // fault is the count of 63.
        for (std::size_t i = 0; i < 63; ++i) {
            layout.push_back(1);
        }
        d["layout"] = layout;
    }));
    EXPECT_THAT(error,
                HasSubstr("invalid length 63, expected struct LayoutTokens with 64 elements"));
}

TEST(DesignTokens, RecordOfTheWrongJsonTypeNamesTheRecord) {
    // A record may be an object or an array. A string, a number or a boolean in its place gives an
    // error naming the expected record, not one of its fields.
    auto error = load_error(changed_document([](Json& d) { d["layout"] = "wide"; }));
    EXPECT_THAT(error, HasSubstr("invalid type: string \"wide\", expected struct LayoutTokens"));
    error = load_error(changed_document([](Json& d) { d["themes"] = 3; }));
    EXPECT_THAT(error, HasSubstr("expected struct ThemeVariants"));
    error = load_error(changed_document([](Json& d) { d["themes"]["light"] = true; }));
    EXPECT_THAT(error, HasSubstr("expected struct ThemeTokens"));
}

TEST(DesignTokens, IntegerFieldsTakeOnlyWholeNumbersInRange) {
    // Works by text replacement because the spelling matters: 3.0 and 3e0 equal 3 in value but are
    // refused for a whole-number field, and the error quotes them as written.
    struct Case {
        std::string_view from;
        std::string_view to;
        std::string_view fault;  // empty: loads
    };
    // The limits are those of unsigned 32-bit and 16-bit integers: 4294967295 loads for
    // textMaxLines and 4294967296 fails, 65535 loads for textWeight and 65536 fails. The long
    // schemaVersion does not fit in 64 bits either and must still give an ordinary error. A float
    // field such as rowRadius takes 6.5.
    const std::vector<Case> cases = {
        {"\"textMaxLines\": 3", "\"textMaxLines\": 3.0", "invalid type: floating point `3.0`"},
        {"\"textMaxLines\": 3", "\"textMaxLines\": 3e0", "invalid type: floating point `3e0`"},
        {"\"textMaxLines\": 3", "\"textMaxLines\": -1", "invalid value: integer `-1`"},
        {"\"textMaxLines\": 3", "\"textMaxLines\": 4294967296", "invalid value: integer"},
        {"\"textMaxLines\": 3", "\"textMaxLines\": 4294967295", ""},
        {"\"textMaxLines\": 3", "\"textMaxLines\": \"3\"", "invalid type: string \"3\""},
        {"\"textWeight\": 500", "\"textWeight\": 65535", ""},
        {"\"textWeight\": 500", "\"textWeight\": 65536", "invalid value: integer `65536`"},
        {"\"schemaVersion\": 1", "\"schemaVersion\": 1.0", "invalid type: floating point"},
        {"\"schemaVersion\": 1", "\"schemaVersion\": 99999999999999999999999", "invalid value"},
        {"\"rowRadius\": 6", "\"rowRadius\": 6.5", ""},
        {"\"rowRadius\": 6", "\"rowRadius\": \"6\"", "invalid type: string \"6\""},
        {"\"rowRadius\": 6", "\"rowRadius\": null", "invalid type: null"},
        {"\"fontFamily\": \"Microsoft YaHei UI\"", "\"fontFamily\": 5",
         "invalid type: integer `5`"},
    };
    for (const auto& test_case : cases) {
        auto loaded = load_design_tokens(replaced_document(test_case.from, test_case.to));
        if (test_case.fault.empty()) {
            EXPECT_TRUE(loaded.has_value())
                << test_case.to << ": " << (loaded ? "" : loaded.error());
        } else {
            ASSERT_FALSE(loaded.has_value()) << test_case.to;
            EXPECT_THAT(loaded.error(), StartsWith(kPrefix)) << test_case.to;
            EXPECT_THAT(loaded.error(), HasSubstr(test_case.fault)) << test_case.to;
        }
    }
    auto loaded = load_design_tokens(
        replaced_document("\"textMaxLines\": 3", "\"textMaxLines\": 4294967295"));
    ASSERT_TRUE(loaded.has_value());
    // Compared as an unsigned integer because a float cannot hold this number; it would round up
    // to 4294967296. An equal result shows that the value did not pass through a float.
    EXPECT_EQ(loaded->layout.text_max_lines, 4'294'967'295u);
}

TEST(DesignTokens, OnlyWhiteSpaceMayFollowTheDocument) {
    std::string text(assets::design_tokens_document());
    EXPECT_TRUE(load_design_tokens(text + " \t\r\n\n").has_value());
    auto error = load_error(text + "x");
    EXPECT_THAT(error, StartsWith(kPrefix));
    EXPECT_THAT(error, HasSubstr("trailing characters"));
    EXPECT_THAT(error, HasSubstr("line 407, column 1"));
    // A second complete JSON value counts as trailing text too.
    EXPECT_THAT(load_error(text + "{}"), HasSubstr("trailing characters"));
}

TEST(DesignTokens, SyntaxFaultsNameTheirLineAndColumn) {
    // The comma after the window width removed: the fault is the key on line 5.
    auto error = load_error(replaced_document("\"width\": 420,", "\"width\": 420"));
    EXPECT_THAT(error, StartsWith(kPrefix));
    // Columns count from 1, so four characters stand before the key on its line.
    EXPECT_THAT(error, HasSubstr("line 5, column 5"));
    EXPECT_THAT(load_error(""), StartsWith(kPrefix));
    // These three bytes are the UTF-8 byte-order mark. It is refused with its own message rather
    // than skipped.
    EXPECT_THAT(load_error("\xEF\xBB\xBF" + std::string(assets::design_tokens_document())),
                HasSubstr("byte-order mark"));
    EXPECT_THAT(load_error(replaced_document("\"#f5f7fb\"", "\"#f5f7fb")), StartsWith(kPrefix));
    // JSON allows no leading zero, so 0420 must fail rather than be read as 420 or as octal.
    EXPECT_THAT(load_error(replaced_document("\"width\": 420", "\"width\": 0420")),
                StartsWith(kPrefix));
    EXPECT_THAT(load_error(replaced_document("\"hitWidth\": 12,", "\"hitWidth\": 12,,")),
                StartsWith(kPrefix));
    EXPECT_THAT(load_error(replaced_document("\"trackAlpha\": 0.06", "\"trackAlpha\": 0.06,")),
                HasSubstr("trailing comma"));
}

TEST(DesignTokens, StringEscapesAreDecoded) {
    auto loaded = load_design_tokens(replaced_document(
        "\"fallbackFontFamily\": \"Microsoft YaHei UI\"",
        R"("fallbackFontFamily": "Noto \"Sans\" \u5fae\u8f6f \ud83d\udccb\/\\\t")"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->typography.fallback_font_family,
              "Noto \"Sans\" \xE5\xBE\xAE\xE8\xBD\xAF \xF0\x9F\x93\x8B/\\\t");
    // The first half of a surrogate pair without its second half stands for no character, so it is
    // an error.
    EXPECT_THAT(load_error(replaced_document("\"fallbackFontFamily\": \"Microsoft YaHei UI\"",
                                             R"("fallbackFontFamily": "\ud83d")")),
                HasSubstr("surrogate"));
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it.
    EXPECT_THAT(load_error(replaced_document("\"fallbackFontFamily\": \"Microsoft YaHei UI\"",
                                             "\"fallbackFontFamily\": \"\xC3\x28\"")),
                HasSubstr("UTF-8"));
}

TEST(DesignTokens, DeeplyNestedUnknownValueIsSkippedWithoutRecursion) {
    // One call per level would need 100,000 nested calls and could exhaust the stack. The value
    // sits under an unknown key, so it is the skipping of values that is put to the test.
    const std::string nested = std::string(100'000, '[') + std::string(100'000, ']');
    auto loaded = load_design_tokens(replaced_document(
        "\"schemaVersion\": 1,", "\"schemaVersion\": 1, \"deep\": " + nested + ","));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
}

TEST(DesignTokens, EditorDockLookupTakesFiniteNonNegativeNumbersOnly) {
    const Json document = builtin_json();
    // The last argument is what comes back when no usable number is found. It differs from the
    // stored 480, so the two outcomes cannot be confused.
    EXPECT_EQ(editor_dock_number(document, "width", 1), 480.0f);
    EXPECT_EQ(editor_dock_number(document, "propRowGap", 1), 12.0f);
    EXPECT_EQ(editor_dock_number(document, "noSuchKey", 7.5f), 7.5f);

    Json changed = document;
    changed["editorDock"]["width"] = -1;
    changed["editorDock"]["height"] = "480";
    // A stored zero is a real value and must be returned, not replaced by the default of 3.
    changed["editorDock"]["zero"] = 0;
    changed["editorDock"]["fraction"] = 2.5;
    // A JSON boolean is not a number, so true gives the default and not 1.
    changed["editorDock"]["flag"] = true;
    EXPECT_EQ(editor_dock_number(changed, "width", 3), 3.0f);
    EXPECT_EQ(editor_dock_number(changed, "height", 3), 3.0f);
    EXPECT_EQ(editor_dock_number(changed, "zero", 3), 0.0f);
    EXPECT_EQ(editor_dock_number(changed, "fraction", 3), 2.5f);
    EXPECT_EQ(editor_dock_number(changed, "flag", 3), 3.0f);

    // Neither a root nor an editorDock section that is an array may cause a failure; both lead to
    // the default of 4.
    EXPECT_EQ(editor_dock_number(Json::array({1}), "width", 4), 4.0f);
    EXPECT_EQ(editor_dock_number(Json::parse(R"({"editorDock": [480]})"), "width", 4), 4.0f);
    // 1e39 is finite and positive as a double, so it is accepted, and it turns infinite only on
    // conversion to float. The result is therefore infinity and not the default.
    EXPECT_EQ(editor_dock_number(Json::parse(R"({"editorDock": {"width": 1e39}})"), "width", 4),
              std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace qm
