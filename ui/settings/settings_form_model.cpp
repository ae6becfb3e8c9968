/*
 * Turns the JSON description of a field into the form's decisions: which editor it gets, what text
 * it shows and which value may be written. The member readers at the top treat a missing or
 * wrongly typed member as absent, and the rest builds on them. The editor kind steers both the
 * choice check and the commit. On commit, the field's key leads to its live editor in the form,
 * and the outcome is a JSON value, a refusal text or nothing to commit. The form and the field are
 * only read here; storing a result is left to the caller.
 */
#include "ui/settings/settings_form_model.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/config/forms/setting_ranges.h"
#include "core/util/text.h"
#include "ui/settings/settings_form.h"
#include "ui/theme/settings_colors.h"

namespace qm {
namespace {

// The view points into the field's own string, so it must not outlive the field. A missing member
// and an empty string look the same here; callers that must tell them apart also ask member().
std::string_view string_member(const Json& field, std::string_view key) {
    if (!field.is_object())
        return {};
    const auto it = field.find(key);
    if (it == field.end() || !it->is_string())
        return {};
    return it->get_ref<const std::string&>();
}

// A member that is present but null gives a non-null pointer, so absence and JSON null stay
// distinct. The pointer is valid only while the field is left unchanged.
const Json* member(const Json& field, std::string_view key) {
    if (!field.is_object())
        return nullptr;
    const auto it = field.find(key);
    return it == field.end() ? nullptr : &*it;
}

std::optional<double> number_member(const Json& field, std::string_view key) {
    const Json* value = member(field, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

// The stored type decides, not the amount: 12 is an integer value, 12.0 is not. clamp_field_number
// uses this to keep integer fields integral.
bool is_integer_value(const Json& value) {
    return value.is_number_integer() || value.is_number_unsigned();
}

// The text as a 64-bit float: the whole text, an optional leading "+", decimal or exponent
// forms and "inf"/"nan"; an overflow reads as infinite.
std::optional<double> parse_form_number(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so one plus is removed first: "+5"
    // reads as 5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Checked before the error code so that trailing text is refused: "12px" stops at "p". "1e999"
    // is consumed whole, passes this test and becomes infinity below, which the commit then
    // refuses as not finite.
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc{})
        return std::nullopt;
    return value;
}

// Callers must exclude NaN, which fails both comparisons and would reach the cast.
std::int64_t saturating_round(double x) {
    const double rounded = std::round(x);  // halves away from zero
    // As a double this literal is 2^63, one more than the largest 64-bit integer, hence ">=".
    // Casting an out-of-range double is undefined, so both ends saturate before the cast.
    if (rounded >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

FieldEditorKind settings_field_editor_kind(const Json& field) {
    // A string reason takes precedence over any editor or input type, even when the string is
    // empty.
    if (const Json* reason = member(field, "unavailable"); reason != nullptr && reason->is_string())
        return FieldEditorKind::Unavailable;
    // A missing or non-string member becomes "default", which matches none of the special editors,
    // so inputType decides. An unknown editor name takes the same route.
    const std::string_view editor = [&] {
        const std::string_view text = string_member(field, "formEditor");
        return member(field, "formEditor") != nullptr && member(field, "formEditor")->is_string()
                   ? text
                   : std::string_view("default");
    }();
    if (editor == "hotkey")
        return FieldEditorKind::Hotkey;
    if (editor == "filterItems")
        return FieldEditorKind::CategoryTabs;
    if (editor == "fileMenuPaths")
        return FieldEditorKind::PathList;
    if (editor == "color")
        return FieldEditorKind::Color;
    if (editor == "imagefile")
        return FieldEditorKind::ImageFile;
    const std::string_view input = string_member(field, "inputType");
    if (input == "boolean")
        return FieldEditorKind::Switch;
    if (input == "number")
        return editor == "slider" ? FieldEditorKind::Slider : FieldEditorKind::Number;
    if (input == "folder")
        return FieldEditorKind::Folder;
    if (input == "enum")
        return FieldEditorKind::Choice;
    // The kind depends on the current value: "ab" is editable, while "a\nb" is shown read-only and
    // so is never committed from an input.
    if (input == "text") {
        const Json* value = member(field, "value");
        const bool multi_line =
            value != nullptr && value->is_string() &&
            value->get_ref<const std::string&>().find('\n') != std::string::npos;
        return multi_line ? FieldEditorKind::ReadOnly : FieldEditorKind::Text;
    }
    return FieldEditorKind::ReadOnly;
}

// These are the kinds whose pending text is looked up in form.text_inputs. Path lists are left out
// because they keep their own rows and are handled before this test.
bool is_input_editor_kind(FieldEditorKind kind) {
    return kind == FieldEditorKind::Number || kind == FieldEditorKind::Text ||
           kind == FieldEditorKind::Folder || kind == FieldEditorKind::ImageFile ||
           kind == FieldEditorKind::Color;
}

std::string settings_value_text(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The limit lies below 2^63 (about 9.223e18), so the cast cannot overflow. Larger or
        // fractional numbers, such as 12.5, fall through to the JSON text.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18) {
            // 12.0 shows as 12 (and -0.0 as 0).
            return std::to_string(static_cast<std::int64_t>(number));
        }
    }
    return dump_json_compact(value);
}

std::string settings_field_value_text(const Json& field) {
    const Json* value = member(field, "value");
    return value == nullptr ? std::string() : settings_value_text(*value);
}

// Bounds are applied first, then the type of the current value picks the result type: a field
// holding 3 turns 4.6 into 5, one holding 3.0 keeps 4.6. NaN takes the minimum if there is one,
// else the maximum; with neither it ends as null for integer fields.
Json clamp_field_number(const Json& field, double x) {
    if (const auto min = number_member(field, "min"); min && (std::isnan(x) || x < *min))
        x = *min;
    if (const auto max = number_member(field, "max"); max && (std::isnan(x) || x > *max))
        x = *max;
    const Json* value = member(field, "value");
    if (value != nullptr && is_integer_value(*value)) {
        if (std::isnan(x))
            return nullptr;
        return saturating_round(x);
    }
    return finite_number_or_null(x);
}

// Missing or non-finite members leave the defaults of FieldSliderRange in place. A step must be
// above zero, which also keeps the division below from dividing by zero.
std::optional<FieldSliderRange> field_slider_range(const Json& field) {
    FieldSliderRange range;
    if (const auto min = number_member(field, "min"); min && std::isfinite(*min))
        range.min = *min;
    if (const auto max = number_member(field, "max"); max && std::isfinite(*max))
        range.max = *max;
    if (const auto step = number_member(field, "step"); step && std::isfinite(*step) && *step > 0)
        range.step = *step;
    // Reversed bounds give no range, while equal bounds give a span of 0 and are accepted. The
    // quotient is tested too, because a huge span over a tiny step can overflow: 1e300 / 1e-10 is
    // infinite.
    const double span = range.max - range.min;
    if (!std::isfinite(span) || span < 0 || !std::isfinite(span / range.step))
        return std::nullopt;
    return range;
}

bool choice_pick_writes(std::string_view option_key, const Json& field,
                        const std::set<std::string>& failed_keys) {
    if (settings_field_editor_kind(field) != FieldEditorKind::Choice)
        return false;
    const Json* items = member(field, "selectionItems");
    if (items == nullptr || !items->is_array() || items->empty())
        return false;
    bool offered = false;
    for (const Json& item : *items) {
        // The extra type test matters for an empty option key: string_member also returns empty
        // for an item without a key, which would otherwise count as a match.
        if (string_member(item, "key") == option_key && member(item, "key")->is_string()) {
            offered = true;
            break;
        }
    }
    if (!offered)
        return false;
    const Json* value = member(field, "value");
    if (value == nullptr || !value->is_string() ||
        value->get_ref<const std::string&>() != option_key)
        return true;
    // Picking the value already held normally writes nothing. If the field's key is among the
    // failed ones, the same pick writes again, so it works as a retry.
    const auto key = field_key(field);
    return key && failed_keys.contains(*key);
}

// A true "cancelled" wins even if a path is present. A blank path counts as no pick; any other is
// returned untrimmed.
std::optional<std::string> picked_path_from_reply(const Json& reply) {
    const Json* cancelled = member(reply, "cancelled");
    if (cancelled != nullptr && cancelled->is_boolean() && cancelled->get<bool>())
        return std::nullopt;
    const Json* path = member(reply, "path");
    if (path == nullptr || !path->is_string())
        return std::nullopt;
    const std::string& text = path->get_ref<const std::string&>();
    if (is_blank(text))
        return std::nullopt;
    return text;
}

// Two numbers compare as doubles, so 3 equals 3.0 whichever way each is stored. A number never
// equals its text form.
bool form_values_equal(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number())
        return a.get<double>() == b.get<double>();
    return a == b;
}

std::optional<std::string> field_key(const Json& field) {
    const Json* key = member(field, "key");
    if (key == nullptr || !key->is_string())
        return std::nullopt;
    return key->get<std::string>();
}

// Merges an absent value with a null one, for callers that need no distinction.
Json field_value_or_null(const Json& field) {
    const Json* value = member(field, "value");
    return value == nullptr ? Json() : *value;
}

// The key stands in only when the label is missing or not a string; an empty label is kept.
std::string field_display_name(const Json& field) {
    const Json* label = member(field, "label");
    if (label != nullptr && label->is_string())
        return label->get<std::string>();
    return std::string(string_member(field, "key"));
}

// ----- The notice line

FormStatus FormStatus::input_notice(bool problem, std::string text) {
    return {FormStatusKind::InputNotice, problem, std::move(text)};
}
FormStatus FormStatus::form_notice(bool problem, std::string text) {
    return {FormStatusKind::FormNotice, problem, std::move(text)};
}
FormStatus FormStatus::category_tabs_saved() {
    return {FormStatusKind::CategoryTabsSaved, false, {}};
}
FormStatus FormStatus::save_failed(std::string text) {
    return {FormStatusKind::SaveFailed, true, std::move(text)};
}
FormStatus FormStatus::empty() {
    return {};
}

// Order in the reply decides, not severity: the first message with a string text is used, and
// those without one are skipped. A missing or other level yields a plain notice.
std::optional<FormStatus> first_form_message(const Json& reply) {
    const Json* messages = member(reply, "messages");
    if (messages == nullptr || !messages->is_array())
        return std::nullopt;
    for (const Json& message : *messages) {
        const Json* text = member(message, "text");
        if (text == nullptr || !text->is_string())
            continue;
        const std::string_view level = string_member(message, "level");
        return FormStatus::form_notice(level == "warning" || level == "error",
                                       text->get<std::string>());
    }
    return std::nullopt;
}

// ----- Committing an editor

std::string composing_refusal_text(std::uint8_t language) {
    return language == 2 ? "Finish composing text before saving or leaving."
                         : "请先完成输入法组合，再保存或离开。";
}

PendingFieldValue pending_field_input_value(const SettingsForm& form, const Json& field,
                                            const uikit::App& app) {
    const FieldEditorKind kind = settings_field_editor_kind(field);
    const auto key = field_key(field);
    if (!key)
        return NothingToCommit{};
    if (kind == FieldEditorKind::PathList) {
        // No entry means nothing to commit, whereas an entry whose rows are all blank commits an
        // empty string and so clears the list.
        const auto rows = form.path_list_rows.find(*key);
        if (rows == form.path_list_rows.end())
            return NothingToCommit{};
        std::string joined;
        bool first = true;
        for (const PathListRow& row : rows->second) {
            const widgets::SearchInput& input = row.input.read(app);
            // Tested before the blank check, so one composing row refuses the whole list and no
            // half-composed path is saved.
            if (input.composing())
                return PendingValueError{composing_refusal_text(form.language)};
            const std::string_view line = trim_unicode(input.text());
            if (line.empty())
                continue;
            // The separator goes in only after a kept row, so skipped rows leave no empty lines: "
            // a ", "" and "b" give "a\nb".
            if (!first)
                joined += '\n';
            joined += line;
            first = false;
        }
        return Json(std::move(joined));
    }
    if (!is_input_editor_kind(kind))
        return NothingToCommit{};
    const auto found = form.text_inputs.find(*key);
    if (found == form.text_inputs.end())
        return NothingToCommit{};
    const widgets::SearchInput& input = found->second.read(app);
    if (input.composing())
        return PendingValueError{composing_refusal_text(form.language)};
    const std::string& text = input.text();
    switch (kind) {
        case FieldEditorKind::Color:
            return Json(normalized_argb_hex_text(text));
        case FieldEditorKind::Number: {
            const auto number = parse_form_number(trim_unicode(text));
            // The parser lets "inf", "nan" and overflowing text through as numbers; they are
            // stopped here, before the range test and the clamp.
            if (!number || !std::isfinite(*number)) {
                return PendingValueError{
                    field_display_name(field) + ": " +
                    (form.language == 2 ? "Enter a valid number." : "请输入有效数字。")};
            }
            // A typed number outside the field's bounds is refused with them, never fitted.
            const auto min = number_member(field, "min");
            const auto max = number_member(field, "max");
            if (min && max && (*number < *min || *number > *max)) {
                const FormLanguage language =
                    form.language == 2 ? FormLanguage::English : FormLanguage::Chinese;
                return PendingValueError{
                    numeric_range_refusal(field_display_name(field), *min, *max, language)};
            }
            // With both bounds present the number is already inside them, and this call only fits
            // its type: 4.6 becomes 5 in an integer field. With a single bound the test above is
            // skipped and the clamp applies it: a minimum of 1 turns 0 into 1.
            return clamp_field_number(field, *number);
        }
        // Text, folder and image file inputs are committed exactly as typed, surrounding spaces
        // included.
        default:
            return Json(text);
    }
}

}  // namespace qm
