// The list appearance as the settings store it: the slot with the older display mode, density,
// the user's own appearance with its tolerant reader and writer, the image preview height, the
// row appearance of each slot, the execute mode and the image hover switch.
#include "ui/lists/list_appearance.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

using HA = HoverAction;

// Feeds small JSON settings to the appearance readers and compares the typed results, mostly by
// table. Text goes through parse into a Json value, then a reader turns it into an appearance, a
// mode or a switch, and resolve_row_appearance reduces the appearance to what a row needs. The
// cases pin down tolerance: missing, mistyped or out-of-range values must give a defined fallback
// instead of an error. Round trips through the writer and the name functions check that what is
// stored reads back unchanged.
Json parse(const char* text) {
    return Json::parse(text);
}

// One settings text and the three values expected from it. The settings stay raw JSON so that a
// case can hold wrong types or a root that is not an object.
struct AppearanceCase {
    const char* name;
    const char* settings;  // JSON
    // A slot that is missing, blank or not a string hands the choice to the older display mode,
    // where "minimal" means Simple. A slot with text decides by itself: "standard" stays Standard
    // even beside a minimal display mode.
    ListAppearanceSlot slot;
    bool relaxed;
    // Zero, negative and non-numeric heights give 160; positive ones are rounded and held within
    // 40 to 640. The sign is judged before rounding: 0.2 counts as positive and becomes 40,
    // although it would round to 0.
    std::int32_t height;
};

TEST(ListAppearance, ReadsSlotDensityAndImageHeightFromTheSettings) {
    // The extreme heights guard the number conversion. 1e300 must be limited before it is narrowed
    // to an integer, and 18446744073709551615 must not be read as signed, since it would turn into
    // -1 and give 160 instead of 640.
    const AppearanceCase cases[] = {
        {"empty map", "{}", ListAppearanceSlot::Standard, false, 160},
        {"not an object", "[1, 2]", ListAppearanceSlot::Standard, false, 160},
        {"null settings", "null", ListAppearanceSlot::Standard, false, 160},
        {"custom in capitals with spaces", R"({"clipListAppearanceSlot": "  Custom  "})",
         ListAppearanceSlot::Custom, false, 160},
        {"minimal slot", R"({"clipListAppearanceSlot": " Minimal "})", ListAppearanceSlot::Simple,
         false, 160},
        {"simple slot", R"({"clipListAppearanceSlot": "SIMPLE"})", ListAppearanceSlot::Simple,
         false, 160},
        {"unknown slot", R"({"clipListAppearanceSlot": "fancy"})", ListAppearanceSlot::Standard,
         false, 160},
        {"empty slot, MINIMAL display mode",
         R"({"clipListAppearanceSlot": "", "clipListDisplayMode": "MINIMAL"})",
         ListAppearanceSlot::Simple, false, 160},
        {"blank slot, minimal display mode",
         "{\"clipListAppearanceSlot\": \" \\u3000\\t\", \"clipListDisplayMode\": \" minimal\"}",
         ListAppearanceSlot::Simple, false, 160},
        {"slot of another type counts as missing",
         R"({"clipListAppearanceSlot": 2, "clipListDisplayMode": "minimal"})",
         ListAppearanceSlot::Simple, false, 160},
        {"slot wins over the display mode",
         R"({"clipListAppearanceSlot": "standard", "clipListDisplayMode": "minimal"})",
         ListAppearanceSlot::Standard, false, 160},
        {"display mode other than minimal", R"({"clipListDisplayMode": "compact"})",
         ListAppearanceSlot::Standard, false, 160},
        {"relaxed in capitals with blanks", R"({"clipListLayoutDensity": "  RELAXED "})",
         ListAppearanceSlot::Standard, true, 160},
        {"density standard is compact", R"({"clipListLayoutDensity": "standard"})",
         ListAppearanceSlot::Standard, false, 160},
        {"density of another type", R"({"clipListLayoutDensity": true})",
         ListAppearanceSlot::Standard, false, 160},
        {"height 0", R"({"clipListImagePreviewMaxHeightPx": 0})", ListAppearanceSlot::Standard,
         false, 160},
        {"height -5", R"({"clipListImagePreviewMaxHeightPx": -5})", ListAppearanceSlot::Standard,
         false, 160},
        {"height -0.4", R"({"clipListImagePreviewMaxHeightPx": -0.4})",
         ListAppearanceSlot::Standard, false, 160},
        {"height 12", R"({"clipListImagePreviewMaxHeightPx": 12})", ListAppearanceSlot::Standard,
         false, 40},
        {"height 12.4", R"({"clipListImagePreviewMaxHeightPx": 12.4})",
         ListAppearanceSlot::Standard, false, 40},
        {"height 0.2 is positive", R"({"clipListImagePreviewMaxHeightPx": 0.2})",
         ListAppearanceSlot::Standard, false, 40},
        {"height 1000", R"({"clipListImagePreviewMaxHeightPx": 1000})",
         ListAppearanceSlot::Standard, false, 640},
        {"height 700", R"({"clipListImagePreviewMaxHeightPx": 700})", ListAppearanceSlot::Standard,
         false, 640},
        {"height 100.5 rounds half away from zero", R"({"clipListImagePreviewMaxHeightPx": 100.5})",
         ListAppearanceSlot::Standard, false, 101},
        {"height 200.49", R"({"clipListImagePreviewMaxHeightPx": 200.49})",
         ListAppearanceSlot::Standard, false, 200},
        {"height as a string", R"({"clipListImagePreviewMaxHeightPx": "200"})",
         ListAppearanceSlot::Standard, false, 160},
        {"height beyond 64 bits", R"({"clipListImagePreviewMaxHeightPx": 1e300})",
         ListAppearanceSlot::Standard, false, 640},
        {"height as the largest unsigned",
         R"({"clipListImagePreviewMaxHeightPx": 18446744073709551615})",
         ListAppearanceSlot::Standard, false, 640},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message; the expectations below print only the differing
        // values.
        SCOPED_TRACE(c.name);
        const ListAppearance appearance = read_list_appearance(parse(c.settings));
        EXPECT_EQ(appearance.slot, c.slot);
        EXPECT_EQ(appearance.relaxed, c.relaxed);
        EXPECT_EQ(appearance.image_preview_max_height_px, c.height);
    }
}

TEST(ListAppearance, EmptySettingsGiveTheDefaultsWithTheSimplePresetAsCustom) {
    const ListAppearance appearance = read_list_appearance(Json::object());
    EXPECT_EQ(appearance, ListAppearance{});
    // The default object already carries the simple preset as its custom part, so reading empty
    // settings and constructing a ListAppearance must stay in step.
    EXPECT_EQ(appearance.custom, simple_appearance_preset());
}

TEST(ListAppearance, TheCustomSlotWithoutAStoredAppearanceShowsTheSimplePreset) {
    const ListAppearance appearance =
        read_list_appearance(parse(R"({"clipListAppearanceSlot": "custom"})"));
    EXPECT_EQ(appearance.slot, ListAppearanceSlot::Custom);
    // A missing custom appearance is replaced as a whole by the simple preset, so choosing the
    // custom slot before storing anything gives minimal hairline rows.
    EXPECT_EQ(appearance.custom, simple_appearance_preset());
}

TEST(ListAppearance, AStoredAppearanceThatIsNotAnObjectTakesEachFieldsDefault) {
    // These are the defaults of the single fields, and they differ from the simple preset: Rounded
    // instead of Hairline and the standard layout instead of the minimal one. Only the three hover
    // actions and the two hidden details agree.
    const ClipListCustomAppearance per_field{
        RowChrome::Rounded, false, false, false, {HA::Primary, HA::Pin, HA::Delete}};
    EXPECT_EQ(read_list_appearance(parse(R"({"clipListCustomAppearance": "hairline"})")).custom,
              per_field);
    // Null counts as absent and gives the whole preset, while the string above is present but
    // unusable and gives the field defaults.
    EXPECT_EQ(read_list_appearance(parse(R"({"clipListCustomAppearance": null})")).custom,
              simple_appearance_preset());
}

TEST(ListAppearance, TextReadersTrimUnicodeBlanksAndIgnoreAsciiCase) {
    // The leading bytes are the UTF-8 form of U+3000, the ideographic space. Trimming has to work
    // on whole code points, because a byte-wise check for ASCII blanks would leave them and the
    // name would not match.
    EXPECT_EQ(parse_appearance_slot("\xE3\x80\x80simple\n"), ListAppearanceSlot::Simple);
    EXPECT_EQ(parse_appearance_slot("MINIMAL"), ListAppearanceSlot::Simple);
    EXPECT_EQ(parse_appearance_slot("custom"), ListAppearanceSlot::Custom);
    EXPECT_EQ(parse_appearance_slot(""), ListAppearanceSlot::Standard);
    // The whole word must match; a known name as a prefix is not enough.
    EXPECT_EQ(parse_appearance_slot("customised"), ListAppearanceSlot::Standard);
    EXPECT_TRUE(display_mode_is_minimal(" MiniMal "));
    EXPECT_FALSE(display_mode_is_minimal("minimalist"));
    // The two vocabularies differ: "minimal" is accepted both as a slot and as a display mode, but
    // "simple" only as a slot.
    EXPECT_FALSE(display_mode_is_minimal("simple"));
    EXPECT_TRUE(density_is_relaxed("\trelaxed"));
    EXPECT_FALSE(density_is_relaxed("relax"));
    EXPECT_FALSE(density_is_relaxed("compact"));

    EXPECT_EQ(parse_row_chrome(" FLUSH"), RowChrome::Flush);
    EXPECT_EQ(parse_row_chrome("Hairline "), RowChrome::Hairline);
    EXPECT_EQ(parse_row_chrome("rounded"), RowChrome::Rounded);
    EXPECT_EQ(parse_row_chrome(""), RowChrome::Rounded);
    // An unknown chrome falls back to Rounded, since a row needs some chrome to be drawn.
    EXPECT_EQ(parse_row_chrome("square"), RowChrome::Rounded);

    EXPECT_EQ(parse_hover_action(" PIN "), HA::Pin);
    EXPECT_EQ(parse_hover_action("Favorite"), HA::Favorite);
    // An unknown action gives no value instead of a default, which lets the list reader skip it.
    // "copy" is the icon of a button kind, not a stored action name; the stored name for that
    // button is "primary".
    EXPECT_EQ(parse_hover_action("copy"), std::nullopt);
    EXPECT_EQ(parse_hover_action(""), std::nullopt);
    EXPECT_EQ(parse_hover_action("pin5"), std::nullopt);
}

TEST(ListAppearance, StoredNamesReadBackAsTheirValues) {
    // The name functions and the parsers are separate mappings, and this loop ties them together.
    // A new enum value has to be added to the list here by hand to be covered.
    for (auto slot :
         {ListAppearanceSlot::Standard, ListAppearanceSlot::Simple, ListAppearanceSlot::Custom})
        EXPECT_EQ(parse_appearance_slot(appearance_slot_name(slot)), slot);
    for (auto chrome : {RowChrome::Rounded, RowChrome::Hairline, RowChrome::Flush})
        EXPECT_EQ(parse_row_chrome(row_chrome_name(chrome)), chrome);
    for (auto action : {HA::Primary, HA::Edit, HA::Pin, HA::Favorite, HA::Delete})
        EXPECT_EQ(parse_hover_action(hover_action_name(action)), action);
}

TEST(CustomAppearance, ReadsHoverActionsInOrderEachOnce) {
    struct Case {
        const char* name;
        // A null pointer means the key is missing, while the text "null" is parsed into a JSON
        // null. Both give the default actions, but they reach the reader in different ways.
        const char* value;  // JSON, or nullptr for an absent value
        std::vector<HoverAction> actions;
    };
    // Absent and null give the three default actions, but any other value that is not an array
    // gives none. In an array the first mention fixes the place: ["Delete", "delete", "copy", 3,
    // "pin"] becomes Delete, Pin. The stored order is kept at this stage, and nested arrays are
    // not flattened.
    const Case cases[] = {
        {"absent", nullptr, {HA::Primary, HA::Pin, HA::Delete}},
        {"null", "null", {HA::Primary, HA::Pin, HA::Delete}},
        {"a string", R"("pin")", {}},
        {"an object", R"({"0": "pin"})", {}},
        {"empty array", "[]", {}},
        {"duplicates, unknown names and numbers skipped",
         R"(["Delete", "delete", "copy", 3, "pin"])",
         {HA::Delete, HA::Pin}},
        {"all five in a stored order",
         R"(["favorite", "primary", " EDIT ", "delete", "pin", "edit"])",
         {HA::Favorite, HA::Primary, HA::Edit, HA::Delete, HA::Pin}},
        {"nested arrays and nulls skipped", R"([["pin"], null, "edit"])", {HA::Edit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value == nullptr) {
            EXPECT_EQ(read_hover_actions(nullptr), c.actions);
        } else {
            // The reader takes a pointer, so the parsed value needs a name and must live until the
            // call is done.
            const Json value = parse(c.value);
            EXPECT_EQ(read_hover_actions(&value), c.actions);
        }
    }
}

TEST(CustomAppearance, ReadsEachFieldTolerantly) {
    struct Case {
        const char* name;
        const char* value;
        ClipListCustomAppearance expected;
    };
    const std::vector<HoverAction> fallback{HA::Primary, HA::Pin, HA::Delete};
    // Each field falls back by itself, so one bad value does not discard the others: an unknown
    // layout still keeps the hairline chrome. The booleans accept only real JSON booleans; "true"
    // and 1 both read as false. A mistyped hoverActions gives no buttons, whereas a missing one
    // gives the fallback three.
    const Case cases[] = {
        {"null", "null", simple_appearance_preset()},
        {"a string", R"("hairline")", {RowChrome::Rounded, false, false, false, fallback}},
        {"a number", "7", {RowChrome::Rounded, false, false, false, fallback}},
        {"an array", R"(["hairline"])", {RowChrome::Rounded, false, false, false, fallback}},
        {"an empty object", "{}", {RowChrome::Rounded, false, false, false, fallback}},
        {"every field",
         R"({"chrome": " FLUSH ", "layout": "Minimal ", "showProcess": true,
             "showTime": true, "hoverActions": ["edit", "favorite"]})",
         {RowChrome::Flush, true, true, true, {HA::Edit, HA::Favorite}}},
        {"fields of other types",
         R"({"chrome": 2, "layout": true, "showProcess": "true", "showTime": 1,
             "hoverActions": "pin"})",
         {RowChrome::Rounded, false, false, false, {}}},
        {"unknown layout is standard",
         R"({"chrome": "hairline", "layout": "compact"})",
         {RowChrome::Hairline, false, false, false, fallback}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json value = parse(c.value);
        EXPECT_EQ(read_custom_appearance(&value), c.expected);
    }
    // No stored value behaves like a JSON null and not like an empty object, which would give
    // Rounded chrome and the standard layout.
    EXPECT_EQ(read_custom_appearance(nullptr), simple_appearance_preset());
}

TEST(CustomAppearance, WritesTheFiveKeysInOrderAndReadsBackTheSame) {
    // The comparison is on the dumped text, so the order of the keys and the lower-case names are
    // part of what is checked. The minimal flag is written as the word "minimal" or "standard",
    // not as a boolean.
    EXPECT_EQ(dump_json_compact(write_custom_appearance(simple_appearance_preset())),
              R"({"chrome":"hairline","layout":"minimal","showProcess":false,"showTime":false,)"
              R"("hoverActions":["primary","pin","delete"]})");
    EXPECT_EQ(dump_json_compact(write_custom_appearance(standard_appearance_preset())),
              R"({"chrome":"rounded","layout":"standard","showProcess":true,"showTime":true,)"
              R"("hoverActions":["primary","edit","pin","favorite","delete"]})");
    // Differs from both presets, so a writer or reader that slipped in a preset value would be
    // noticed. The empty action list must be written as [] and not left out, because a missing key
    // reads back as the three default buttons.
    const ClipListCustomAppearance own{RowChrome::Flush, false, true, false, {}};
    const Json written = write_custom_appearance(own);
    EXPECT_EQ(dump_json_compact(written),
              R"({"chrome":"flush","layout":"standard","showProcess":true,"showTime":false,)"
              R"("hoverActions":[]})");
    EXPECT_EQ(read_custom_appearance(&written), own);
}

TEST(RowAppearance, EachSlotResolvesToItsPresetOrTheUsersOwn) {
    ListAppearance appearance;
    // The stored appearance is set before any slot is chosen and stays in place throughout, so the
    // preset slots must be seen to ignore it.
    appearance.custom = ClipListCustomAppearance{RowChrome::Flush, false, true, false, {}};

    appearance.slot = ListAppearanceSlot::Standard;
    // The order of the fields changes on the way: the stored form begins with the chrome, the row
    // form with the actions and ends with the chrome. The three flags between them are the minimal
    // layout, the process and the time.
    EXPECT_EQ(resolve_row_appearance(appearance),
              (RowAppearance{{HA::Primary, HA::Edit, HA::Pin, HA::Favorite, HA::Delete},
                             false,
                             true,
                             true,
                             RowChrome::Rounded}));
    appearance.slot = ListAppearanceSlot::Simple;
    EXPECT_EQ(resolve_row_appearance(appearance),
              (RowAppearance{
                  {HA::Primary, HA::Pin, HA::Delete}, true, false, false, RowChrome::Hairline}));
    // The custom slot with an empty hover list gives rows without action buttons.
    appearance.slot = ListAppearanceSlot::Custom;
    // The user's values pass through unchanged, and the empty action list is not replaced by a
    // preset.
    EXPECT_EQ(resolve_row_appearance(appearance),
              (RowAppearance{{}, false, true, false, RowChrome::Flush}));
}

TEST(RowAppearance, TheListLayoutKeyIsTheResolvedLayoutFlag) {
    // The key is 0 for the standard layout and 1 for the minimal one. It follows the resolved
    // slot, so the older display mode alone is enough to make it 1.
    EXPECT_EQ(resolved_list_layout(Json::object()), 0);
    EXPECT_EQ(resolved_list_layout(parse(R"({"clipListDisplayMode": "minimal"})")), 1);
    EXPECT_EQ(resolved_list_layout(parse(R"({"clipListAppearanceSlot": "simple"})")), 1);
    // A stored own appearance only counts in the custom slot.
    EXPECT_EQ(resolved_list_layout(parse(R"({"clipListAppearanceSlot": "standard",
        "clipListCustomAppearance": {"layout": "minimal"}})")),
              0);
    // With the custom slot the stored layout decides. Here it is spelled out as standard, which
    // separates this case from a custom slot with nothing stored, where the result is 1.
    EXPECT_EQ(resolved_list_layout(parse(R"({"clipListAppearanceSlot": "custom",
        "clipListCustomAppearance": {"layout": "standard"}})")),
              0);
    EXPECT_EQ(resolved_list_layout(parse(R"({"clipListAppearanceSlot": "custom",
        "clipListCustomAppearance": {"layout": "minimal"}})")),
              1);
    // The custom slot without a stored appearance is the simple preset: minimal.
    EXPECT_EQ(resolved_list_layout(parse(R"({"clipListAppearanceSlot": "custom"})")), 1);
}

TEST(ListSettings, ExecuteModeTakesTheLow32BitsOfASigned64BitInteger) {
    struct Case {
        const char* settings;
        std::int32_t mode;
    };
    // The integer must fit a signed 64-bit value and is then cut to 32 bits: 4294967298 is 2^32 +
    // 2 and gives 2, and 9223372036854775807 has its low 32 bits all set and gives -1. One more no
    // longer fits and gives the default 1. Fractions are not converted, so 2.0 is also 1, unlike
    // the image height, which accepts them. Unknown modes such as 7 pass through; the reader does
    // not check the range.
    const Case cases[] = {
        {"{}", 1},
        {R"({"clipListExecuteMode": 2})", 2},
        {R"({"clipListExecuteMode": 3})", 3},
        {R"({"clipListExecuteMode": 7})", 7},
        {R"({"clipListExecuteMode": -1})", -1},
        {R"({"clipListExecuteMode": 4294967298})", 2},
        {R"({"clipListExecuteMode": 9223372036854775807})", -1},
        {R"({"clipListExecuteMode": 9223372036854775808})", 1},
        {R"({"clipListExecuteMode": 2.0})", 1},
        {R"({"clipListExecuteMode": "2"})", 1},
        {R"({"clipListExecuteMode": true})", 1},
        {R"({"clipListExecuteMode": null})", 1},
        {"[2]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(read_execute_mode(parse(c.settings)), c.mode);
    }
}

// The preview is on unless it is turned off explicitly, so a damaged setting cannot disable it.
// The text "false", the number 0 and null all leave it on.
TEST(ListSettings, OnlyTheBooleanFalseTurnsImageHoverPreviewsOff) {
    EXPECT_TRUE(image_hover_preview_enabled(Json::object()));
    EXPECT_TRUE(
        image_hover_preview_enabled(parse(R"({"clipListImageHoverPreviewEnabled": true})")));
    EXPECT_FALSE(
        image_hover_preview_enabled(parse(R"({"clipListImageHoverPreviewEnabled": false})")));
    EXPECT_TRUE(
        image_hover_preview_enabled(parse(R"({"clipListImageHoverPreviewEnabled": "false"})")));
    EXPECT_TRUE(image_hover_preview_enabled(parse(R"({"clipListImageHoverPreviewEnabled": 0})")));
    EXPECT_TRUE(
        image_hover_preview_enabled(parse(R"({"clipListImageHoverPreviewEnabled": null})")));
    // Settings that are not an object hold no switch to read, so the default applies here too.
    EXPECT_TRUE(image_hover_preview_enabled(Json::array()));
}

}  // namespace
}  // namespace qm
