// The form model's rules: the editor kind of every field the core's forms hold, the value text,
// the number normalisation, the slider range, choice picks, picker replies and the first message
// of a reply.

#include "ui/settings/settings_form_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/config/service/settings_form_service.h"
#include "core/host/host_handle.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/host_state_access.h"

namespace qm {
namespace {

// Every configuration id the core serves a form for.
const std::vector<std::string> kFormModelConfigIds = {
    "clip",  "quickPaste", "trigger",     "global",    "homeGlobal", "dataLocation",
    "panel", "user",       "menu_global", "menu_file", "textAction"};

// A field as the core would send it, paired with the editor kind it must get.
struct KindCase {
    Json field;
    FieldEditorKind kind;
};

// A known formEditor wins over inputType, so imagefile with folder is an image file. The slider is
// the exception that still looks at the input: with boolean it becomes a switch. Unknown editors
// and ones that are not text, such as 7, fall back to inputType. Anything left over, including a
// null field, is read-only and must not throw.
TEST(FormModelKind, FormEditorDecidesBeforeInputType) {
    const std::vector<KindCase> cases = {
        {{{"formEditor", "hotkey"}, {"inputType", "text"}}, FieldEditorKind::Hotkey},
        {{{"formEditor", "filterItems"}, {"inputType", "text"}}, FieldEditorKind::CategoryTabs},
        {{{"formEditor", "fileMenuPaths"}, {"inputType", "text"}, {"value", "a\nb"}},
         FieldEditorKind::PathList},
        {{{"formEditor", "color"}, {"inputType", "text"}}, FieldEditorKind::Color},
        {{{"formEditor", "imagefile"}, {"inputType", "folder"}}, FieldEditorKind::ImageFile},
        {{{"formEditor", "slider"}, {"inputType", "boolean"}}, FieldEditorKind::Switch},
        {{{"formEditor", "slider"}, {"inputType", "number"}}, FieldEditorKind::Slider},
        {{{"formEditor", "numberPresets"}, {"inputType", "number"}}, FieldEditorKind::Number},
        {{{"formEditor", "default"}, {"inputType", "number"}}, FieldEditorKind::Number},
        {{{"formEditor", 7}, {"inputType", "number"}}, FieldEditorKind::Number},
        {{{"inputType", "folder"}}, FieldEditorKind::Folder},
        {{{"inputType", "enum"}}, FieldEditorKind::Choice},
        {{{"formEditor", "processnames"}, {"inputType", "text"}, {"value", "a.exe"}},
         FieldEditorKind::Text},
        {{{"inputType", "text"}, {"value", "one line"}}, FieldEditorKind::Text},
        {{{"inputType", "text"}, {"value", 5}}, FieldEditorKind::Text},
        {{{"inputType", "text"}, {"value", "two\nlines"}}, FieldEditorKind::ReadOnly},
        {{{"inputType", "password"}}, FieldEditorKind::ReadOnly},
        {{{"key", "k"}}, FieldEditorKind::ReadOnly},
        {Json(), FieldEditorKind::ReadOnly},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(settings_field_editor_kind(c.field), c.kind) << c.field.dump();
}

// Each (formEditor, inputType) pair the core's forms use, with the kind it gets; a pair a form
// starts to use and this table does not know fails the test.
TEST(FormModelKind, EveryPairTheCoreEmitsHasItsKind) {
    // The rows for an empty editor and for "default" match, because both leave the decision to
    // inputType. The pair is the whole key; value-dependent kinds are worked out in the loop
    // below.
    const std::map<std::pair<std::string, std::string>, FieldEditorKind> expected = {
        {{"", "boolean"}, FieldEditorKind::Switch},
        {{"", "number"}, FieldEditorKind::Number},
        {{"", "enum"}, FieldEditorKind::Choice},
        {{"", "text"}, FieldEditorKind::Text},
        {{"", "folder"}, FieldEditorKind::Folder},
        {{"default", "boolean"}, FieldEditorKind::Switch},
        {{"default", "number"}, FieldEditorKind::Number},
        {{"default", "enum"}, FieldEditorKind::Choice},
        {{"default", "text"}, FieldEditorKind::Text},
        {{"default", "folder"}, FieldEditorKind::Folder},
        {{"hotkey", "text"}, FieldEditorKind::Hotkey},
        {{"slider", "number"}, FieldEditorKind::Slider},
        {{"color", "text"}, FieldEditorKind::Color},
        {{"imagefile", "text"}, FieldEditorKind::ImageFile},
        {{"fileMenuPaths", "text"}, FieldEditorKind::PathList},
        {{"filterItems", "text"}, FieldEditorKind::CategoryTabs},
        {{"numberPresets", "number"}, FieldEditorKind::Number},
        {{"processnames", "text"}, FieldEditorKind::Text},
    };
    test::SettingsTestHost host;
    // Set before the first form is requested, so that forms reading the default data root find it
    // inside the test host's own folder.
    test::set_default_data_root(host.core, host.folder / "default");
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::string& id : kFormModelConfigIds) {
        auto reply = get_settings_form(host.core, Json{{"configId", id}});
        ASSERT_TRUE(reply.has_value()) << id << ": " << reply.error().message;
        for (const Json& field : reply->at("fields")) {
            // A missing editor and one that is not text both become an empty string, which selects
            // the first rows of the table. The type check comes before get, which would throw on
            // another type.
            const std::string editor =
                field.contains("formEditor") && field["formEditor"].is_string()
                    ? field["formEditor"].get<std::string>()
                    : "";
            const std::string input = field.value("inputType", "");
            const auto pair = std::make_pair(editor, input);
            seen.insert(pair);
            const auto known = expected.find(pair);
            // This has to be a fatal assertion: known is dereferenced just below, and that would
            // be undefined for the end iterator.
            ASSERT_NE(known, expected.end())
                << id << ": the pair (" << editor << ", " << input << ") is not in the table";
            // A text field whose value holds a line feed is shown read-only.
            const bool multi_line =
                input == "text" && field.contains("value") && field["value"].is_string() &&
                field["value"].get<std::string>().find('\n') != std::string::npos;
            // A field whose service this process lacks is shown as unavailable, whatever it is.
            const FieldEditorKind kind = field.contains("unavailable") ? FieldEditorKind::Unavailable
                                         : multi_line && known->second == FieldEditorKind::Text
                                             ? FieldEditorKind::ReadOnly
                                             : known->second;
            // The order of the choice matters. An unavailable service outranks everything, then a
            // line feed turns Text into ReadOnly, and otherwise the table decides. A path list
            // with several lines keeps its own editor, because the line feed rule applies only
            // where the table says Text.
            EXPECT_EQ(settings_field_editor_kind(field), kind) << id << " " << field.dump();
        }
    }
    // The loop above catches pairs missing from the table; this looks the other way for three
    // editors that must still occur in some form. Other rows of the table may go unseen without
    // failing.
    for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
             {"numberPresets", "number"}, {"processnames", "text"}, {"hotkey", "text"}})
        EXPECT_TRUE(seen.contains(pair)) << pair.first << " is no longer emitted";
}

TEST(FormModelValueText, ShowsEachValueAsItsInputWould) {
    // A missing value and null both give empty text, and whole floats lose their fraction, so 12.0
    // reads 12. The largest unsigned 64-bit number must keep all its digits, which a detour
    // through double would round up to 18446744073709551616. Arrays and objects appear as compact
    // JSON.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"key", "k"}}, ""},
        {Json{{"value", nullptr}}, ""},
        {Json{{"value", "text"}}, "text"},
        {Json{{"value", 12}}, "12"},
        {Json{{"value", 12.0}}, "12"},
        {Json{{"value", -3.0}}, "-3"},
        {Json{{"value", 0.5}}, "0.5"},
        {Json{{"value", 0.1}}, "0.1"},
        {Json{{"value", 18446744073709551615ull}}, "18446744073709551615"},
        {Json{{"value", true}}, "true"},
        {Json{{"value", Json::array({1, 2})}}, "[1,2]"},
        {Json{{"value", Json{{"a", 1}}}}, "{\"a\":1}"},
    };
    for (const auto& [field, text] : cases)
        EXPECT_EQ(settings_field_value_text(field), text) << field.dump();
}

TEST(FormModelClamp, BoundsRoundingAndType) {
    // These two fields differ only in the type of their current value. That type, not the type of
    // the new number, decides whether the result is an integer or a float.
    const Json integer{{"value", 5}, {"min", 0}, {"max", 10}};
    const Json floating{{"value", 0.5}, {"min", 0}, {"max", 10}};
    EXPECT_EQ(clamp_field_number(integer, 2.5), Json(3));
    // Checked separately because Json compares 3 and 3.0 as equal, so the line above would accept
    // a float as well.
    EXPECT_TRUE(clamp_field_number(integer, 2.5).is_number_integer());
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Rounding to even would give 2
    // and -2. This field has no bounds, so nothing but the rounding acts on the number.
    EXPECT_EQ(clamp_field_number(Json{{"value", 5}}, -2.5), Json(-3));
    EXPECT_EQ(clamp_field_number(floating, 2.5), Json(2.5));
    // A whole number entered in a float field must stay a float, or the field would change its
    // type with the first such edit.
    EXPECT_TRUE(clamp_field_number(floating, 3).is_number_float());
    EXPECT_EQ(clamp_field_number(integer, 99), Json(10));
    EXPECT_EQ(clamp_field_number(integer, -99), Json(0));
    EXPECT_EQ(clamp_field_number(integer, std::nan("")), Json(0));  // NaN takes the bound
    EXPECT_EQ(clamp_field_number(Json{{"value", 5u}}, 7.4), Json(7));
    // Beyond the signed 64-bit range an integer field saturates.
    EXPECT_EQ(clamp_field_number(Json{{"value", 1}}, 1e300),
              Json(std::numeric_limits<std::int64_t>::max()));
    // A float or non-number field keeps a float; a non-finite result is null.
    EXPECT_EQ(clamp_field_number(Json{{"value", "x"}}, 4.25), Json(4.25));
    // Without a max nothing limits infinity, and JSON has no way to write it, so null stands for
    // the result.
    EXPECT_TRUE(clamp_field_number(Json{{"value", 0.5}}, INFINITY).is_null());
    // Bounds that are not numbers are ignored.
    EXPECT_EQ(clamp_field_number(Json{{"value", 1}, {"min", "0"}, {"max", nullptr}}, -4), Json(-4));
}

TEST(FormModelSliderRange, DefaultsAndUnusableRanges) {
    // Each part has its own default: min 0, max 100, step 1. A bound that is not a number, or a
    // step of zero or less, is replaced alone and leaves the others as given.
    EXPECT_EQ(field_slider_range(Json::object()), (FieldSliderRange{0, 100, 1}));
    EXPECT_EQ(field_slider_range(Json{{"min", 10}, {"max", 40}, {"step", 5}}),
              (FieldSliderRange{10, 40, 5}));
    EXPECT_EQ(field_slider_range(Json{{"min", 10}, {"max", 40}, {"step", 0}}),
              (FieldSliderRange{10, 40, 1}));
    // Equal bounds are still a range; only a minimum above the maximum is refused.
    EXPECT_EQ(field_slider_range(Json{{"min", 5}, {"max", 5}}), (FieldSliderRange{5, 5, 1}));
    EXPECT_EQ(field_slider_range(Json{{"min", "a"}, {"step", -1}}), (FieldSliderRange{0, 100, 1}));
    EXPECT_FALSE(field_slider_range(Json{{"min", 50}, {"max", 10}}).has_value());
    // Each bound is finite, but their distance of 2e308 exceeds the largest double. In the next
    // case the span is finite and the step count, 1e300 / 1e-300, overflows. Both give no range,
    // so a caller has to check before using one.
    EXPECT_FALSE(field_slider_range(Json{{"min", -1e308}, {"max", 1e308}}).has_value());
    EXPECT_FALSE(field_slider_range(Json{{"max", 1e300}, {"step", 1e-300}}).has_value());
}

TEST(FormModelChoicePick, WritesOnlyOfferedChangesOrRetries) {
    // The current value is a and the options are a and b. Picking b is a change and writes, while
    // picking a again does not, unless the third argument lists the field's key as one whose write
    // failed.
    const Json field{{"key", "Mode"},
                     {"inputType", "enum"},
                     {"value", "a"},
                     {"selectionItems", Json::array({Json{{"key", "a"}}, Json{{"key", "b"}}})}};
    EXPECT_TRUE(choice_pick_writes("b", field, {}));
    EXPECT_FALSE(choice_pick_writes("a", field, {}));
    EXPECT_TRUE(choice_pick_writes("a", field, {"Mode"}));  // a failed write is retried
    EXPECT_FALSE(choice_pick_writes("c", field, {}));       // not offered
    Json no_items = field;
    no_items["selectionItems"] = Json::array();
    // Being different from the current value is not enough: with no options nothing counts as
    // offered, so b is refused here although it was accepted above.
    EXPECT_FALSE(choice_pick_writes("b", no_items, {}));
    Json not_choice = field;
    not_choice["inputType"] = "text";
    EXPECT_FALSE(choice_pick_writes("b", not_choice, {}));
    Json numeric = field;
    // A stored number never equals an option's text, so picking any offered option counts as a
    // change and replaces the odd value.
    numeric["value"] = 1;  // not the option's text
    EXPECT_TRUE(choice_pick_writes("a", numeric, {}));
}

TEST(FormModelPickerReply, PathOnlyWhenChosenAndNotBlank) {
    // Blanks are looked at only to reject a path made of nothing else. A path with other
    // characters comes back untouched, since spaces can belong to a file name. A reply without the
    // cancelled flag counts as chosen.
    EXPECT_EQ(picked_path_from_reply(Json{{"path", " /a b "}}),
              std::optional<std::string>(" /a b "));
    EXPECT_EQ(picked_path_from_reply(Json{{"cancelled", false}, {"path", "/x"}}),
              std::optional<std::string>("/x"));
    EXPECT_FALSE(picked_path_from_reply(Json{{"cancelled", true}, {"path", "/x"}}));
    EXPECT_FALSE(picked_path_from_reply(Json{{"cancelled", false}, {"path", " \t "}}));
    EXPECT_FALSE(picked_path_from_reply(Json{{"path", 3}}));
    // A reply that is not an object gives no path instead of throwing.
    EXPECT_FALSE(picked_path_from_reply(Json::array()));
}

TEST(FormModelFirstMessage, FirstTextMessageWithItsProblemFlag) {
    // No messages list and a list without any usable text both give nothing, so the optional must
    // be tested before it is read.
    EXPECT_FALSE(first_form_message(Json{{"fields", Json::array()}}));
    EXPECT_FALSE(first_form_message(Json{{"messages", Json::array({Json{{"level", "error"}}})}}));
    // The first entry is skipped although it is an error, because its text is not a string. The
    // next one is taken and the later error ignored, so list order decides and not severity.
    const auto warning = first_form_message(
        Json{{"messages", Json::array({Json{{"level", "error"}, {"text", 3}},
                                       Json{{"level", "warning"}, {"text", "taken"}},
                                       Json{{"level", "error"}, {"text", "later"}}})}});
    ASSERT_TRUE(warning);
    // A warning sets the problem flag. The info level and a missing level, checked below, leave it
    // off.
    EXPECT_EQ(*warning, FormStatus::form_notice(true, "taken"));
    EXPECT_EQ(*first_form_message(Json{{"messages", Json::array({Json{{"text", "saved"}}})}}),
              FormStatus::form_notice(false, "saved"));
    EXPECT_EQ(*first_form_message(
                  Json{{"messages", Json::array({Json{{"level", "info"}, {"text", "i"}}})}}),
              FormStatus::form_notice(false, "i"));
}

TEST(FormModelValuesEqual, NumbersAsDoublesElseStructure) {
    // Number types are not told apart, so 5, 5u and 5.0 count as the same value and a reply that
    // merely changes the number's type is no difference. Across other types nothing is converted:
    // the text "5" is not 5, and null is not false.
    EXPECT_TRUE(form_values_equal(Json(5), Json(5.0)));
    EXPECT_TRUE(form_values_equal(Json(5u), Json(5)));
    EXPECT_FALSE(form_values_equal(Json(5), Json("5")));
    EXPECT_TRUE(form_values_equal(Json::array({1, "a"}), Json::array({1, "a"})));
    EXPECT_FALSE(form_values_equal(Json(nullptr), Json(false)));
}

}  // namespace
}  // namespace qm
