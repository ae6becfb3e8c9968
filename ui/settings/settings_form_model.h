#pragma once
// The model of a settings form as the core sends it: each field is kept as the JSON object the
// core built (settings.form.get / settings.form.update), keys in their received order, and read
// through the rules below, never mapped onto a fixed record, so keys the form does not read
// survive every save. Here: the editor kind of a field, the text its value shows, the number
// normalisation, the slider range, whether a choice pick writes, the picker reply, the first
// message of a reply, the value comparison of the write path, and the one notice line of a form.
//
// Everything here is pure (JSON in, JSON out) except `pending_field_input_value`, which reads
// the editor a form holds for a field.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "core/util/json.h"

namespace qm::uikit {
class App;
}

namespace qm {

struct SettingsForm;

// The control a field gets. The numbers are part of the form's contract with its window and
// probes: keep them.
enum class FieldEditorKind : std::uint8_t {
    Switch = 0,
    Choice = 1,
    Number = 2,
    Slider = 3,
    Text = 4,
    Hotkey = 5,
    Folder = 6,
    ImageFile = 7,
    Color = 8,
    PathList = 9,
    CategoryTabs = 10,
    ReadOnly = 11,
    // A setting the process does not carry out: its row says why ("unavailable") and offers no
    // control.
    Unavailable = 12,
};

// The kind of `field`: Unavailable when it carries an "unavailable" text, else decided by its
// "formEditor" first, then its "inputType": "hotkey",
// "filterItems", "fileMenuPaths", "color", "imagefile"; then "boolean", "number" (a slider when
// formEditor is "slider"), "folder", "enum", "text" (read-only when its value is a string holding
// a line feed); anything else is ReadOnly. A missing or non-text formEditor reads as "default".
FieldEditorKind settings_field_editor_kind(const Json& field);

// Whether a field of `kind` is edited in a single-line text input (Number, Text, Folder,
// ImageFile, Color).
bool is_input_editor_kind(FieldEditorKind kind);

// The text shown for the field's "value": empty for null or missing, a string as it is, an
// integral number without decimals (also a float such as 12.0), another number in the shortest
// form that reads back the same, anything else as compact JSON.
std::string settings_field_value_text(const Json& field);

// The text of a bare JSON value by the same rule.
std::string settings_value_text(const Json& value);

// The JSON number to store for `x` in `field`: clamped into "min" / "max" (where numbers; a NaN
// takes the bound), then rounded half away from zero to a signed 64-bit integer when the field's
// current value is an integer (saturating), else kept as a float (null when not finite).
Json clamp_field_number(const Json& field, double x);

// The range of a slider field.
struct FieldSliderRange {
    double min = 0;
    double max = 100;
    double step = 1;

    bool operator==(const FieldSliderRange&) const = default;
};

// The field's slider range: "min" (finite, else 0), "max" (finite, else 100), "step" (positive
// and finite, else 1); none when max - min is negative or not finite, or (max - min) / step is
// not finite.
std::optional<FieldSliderRange> field_slider_range(const Json& field);

// Whether picking the option `option_key` of a Choice field must write: the key must be one of
// the field's "selectionItems"; then true when the value differs from it as a JSON string or the
// field's key is in `failed_keys` (a failed write is retried by picking the same option again).
bool choice_pick_writes(std::string_view option_key, const Json& field,
                        const std::set<std::string>& failed_keys);

// The path of a file or folder picker reply ({"cancelled", "path"}): none when cancelled or when
// "path" is not a string or holds only blanks; otherwise the path untrimmed.
std::optional<std::string> picked_path_from_reply(const Json& reply);

// Whether two field values are the same for the write path and the refresh: two numbers compare
// as doubles (5 equals 5.0), anything else structurally.
bool form_values_equal(const Json& a, const Json& b);

// The field's "key" when it is a string.
std::optional<std::string> field_key(const Json& field);

// The field's "value"; null when it has none.
Json field_value_or_null(const Json& field);

// The field's "label" when a string, else its key (the name of a field in validation messages).
std::string field_display_name(const Json& field);

// ----- The notice line

enum class FormStatusKind : std::uint8_t {
    InputNotice = 0,        // raised by the form itself (a validation error has `problem` set)
    FormNotice = 1,         // the first message of the core's reply
    CategoryTabsSaved = 2,  // the category tabs were saved through their own editor
    SaveFailed = 3,         // a field write failed; `text` is the failure
    Empty = 4,              // no notice
};

struct FormStatus {
    FormStatusKind kind = FormStatusKind::Empty;
    bool problem = false;
    std::string text;

    static FormStatus input_notice(bool problem, std::string text);
    static FormStatus form_notice(bool problem, std::string text);
    static FormStatus category_tabs_saved();
    static FormStatus save_failed(std::string text);
    static FormStatus empty();

    bool operator==(const FormStatus&) const = default;
};

// The first message of a form reply whose "text" is a string, as a FormNotice (problem set for
// level "warning" or "error"); none without one.
std::optional<FormStatus> first_form_message(const Json& reply);

// ----- Committing an editor

// What an editor holds for its field: nothing to commit, a value, or an error text.
struct NothingToCommit {
    bool operator==(const NothingToCommit&) const = default;
};
struct PendingValueError {
    std::string text;

    bool operator==(const PendingValueError&) const = default;
};
using PendingFieldValue = std::variant<NothingToCommit, Json, PendingValueError>;

// The refusal while an input composes, in the form's UI language (1 Chinese, 2 English).
std::string composing_refusal_text(std::uint8_t language);

// What committing the editor of `field` in `form` would write: nothing for the kinds drawn
// straight from the field and for input kinds without an input; the composition refusal while
// the input (or a path-list row) composes; a colour in canonical "#AARRGGBB" form when it parses,
// else as typed; a number clamped, or "<label>: Enter a valid number." when it does not read as a
// finite number; the text as typed; the path-list rows trimmed, empty ones dropped, joined by
// line feeds.
PendingFieldValue pending_field_input_value(const SettingsForm& form, const Json& field,
                                            const uikit::App& app);

}  // namespace qm
