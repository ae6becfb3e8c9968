#pragma once
// The parts of a settings form row that are lists of things: the heading blocks (label and
// description) of fields, a multi-line description shown line by line, the option chips of a
// choice field, the preset chips of a number field, the captions of a shortcut's key caps and
// the preview cards of the theme-mode choice. Each builder walks its list and yields one element
// per entry; the form places them in its own containers (option chips in the segmented frame).
//
// A chip or card click acts on the form through a weak handle: an option chip writes the
// option's key (the second and later clicks of a multi-click are ignored), a preset chip sets
// the field's number, a preview card writes the option's key. None acts while the form is
// locked.

#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/preview/theme_tokens.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// ----- Pure parts

// A field's text member (`label`, `description`): the empty text when missing or not a text.
std::string field_text_member(const Json& field, std::string_view member);

// The heading block of one field: a column (gap 4, neither growing nor shrinking) holding the
// label at 13 px in `text` and the description at 12 px, line height 1.45, in
// `description_color`; both texts always present.
uikit::Div field_heading_block(const Json& field, const ThemeTokens& theme,
                               uikit::Hsla description_color);
// One heading block per field of `fields` (an array; anything else gives none).
std::vector<uikit::AnyElement> field_heading_blocks(const Json& fields, const ThemeTokens& theme,
                                                    uikit::Hsla description_color);

// One element per line of split_form_text_lines (neither growing nor shrinking) holding the
// line's text.
std::vector<uikit::AnyElement> description_line_elements(std::string_view text);

// The caption of one trimmed part of a shortcut text: "D" and one more character shows that
// character, the Oem key names show their characters ("Oem3" "`", "OemPlus" "=", ...), the
// stored "Win" its Linux name "Super", any other part shows itself (exact, case-sensitive
// comparisons).
std::string hotkey_part_label(std::string_view part);
// The captions of a stored shortcut text ("Ctrl+Shift+D5" gives Ctrl, Shift, 5): split at "+",
// each part trimmed; an empty part after the last "+" gives none, empty parts elsewhere an empty
// caption.
std::vector<std::string> hotkey_key_captions(std::string_view text);

// One option of a choice field: its key (the item's text `key`, else empty) and its label (the
// item's text `name`, else the key). An item that is not an object has both empty.
struct ChoiceOption {
    std::string key;
    std::string label;

    bool operator==(const ChoiceOption&) const = default;
};
ChoiceOption choice_option(const Json& item);

// Whether `option_key` is the current `value`, ASCII letters compared without case.
bool choice_option_selected(std::string_view option_key, std::string_view value);

// "choice-<key>-<option key>".
std::string choice_option_id(std::string_view field_key, std::string_view option_key);

// A preset number written shortest, without exponent and without a fraction when integral
// (5, 2.5, 0.001).
std::string preset_number_text(double number);

// One preset chip of a number field: its label (the preset as written), element id
// "preset-<key>-<label>", the number the field stores for it (kept within `min` and `max`,
// rounded when the field's value is an integer) and whether that is the field's value now
// (numbers compared as doubles).
struct NumberPresetChip {
    std::string label;
    std::string id;
    Json stored;
    bool selected = false;
};
// The chips of `presets` (entries that are not numbers skipped) for `field`.
std::vector<NumberPresetChip> number_preset_chips(const Json& field, const Json& presets);

// The fill of a theme preview box by its option key (lower-cased): "custom" a 135° gradient
// #dbeafe to #fce7f3, "dark" #1f2937, "auto" a 135° split of #f3f4f6 and #1f2937 at 50 %,
// anything else #f3f4f6.
uikit::Background theme_preview_fill(std::string_view option_key);

// The preview card of one theme-mode option `option_key` (element id `id`): a column that
// shares its row equally (padding 8, gap 6, radius 8, 1 px border, pointing hand) holding a
// sketch of a window over the mode's fill and the label at 12 px, weight 500. Selection and hover
// ease over 160 ms; border = blend(blend(control border, selected border, s), borderSecondary,
// w), background = blend(blend(control background, selected fill, s), hover fill, w) with
// w = (1 - s) x hover. The hover listener is installed; no click handler.
uikit::Div theme_preview_card(const widgets::SettingsControlScope& scope, std::string id,
                              std::string label, std::string_view option_key, bool selected);

// ----- Form-bound builders

// The option chips of a choice field, one per `selectionItems` entry, ids "choice-<key>-<option>";
// compact (segmented) in a full form, standard in an embedded one. A click writes the option's
// key with update_settings_field_value.
std::vector<uikit::AnyElement> render_choice_option_chips(SettingsForm& form, const Json& field,
                                                          std::string_view value,
                                                          uikit::Window& window,
                                                          uikit::Context<SettingsForm>& cx);

// The preset chips of a number field, one per number in `presets`, ids "preset-<key>-<number>",
// labelled with the preset as written and selected when the field's value equals the preset as
// the field would store it; a click sets that number with set_number_field_value.
std::vector<uikit::AnyElement> render_number_preset_chips(SettingsForm& form, const Json& field,
                                                          const Json& presets,
                                                          uikit::Window& window,
                                                          uikit::Context<SettingsForm>& cx);

// The preview cards of the theme-mode choice, one per `selectionItems` entry, ids
// "choice-<key>-<option>": a sketch of a window in the mode's colours above the label; a click
// writes the option's key with update_settings_field_value.
std::vector<uikit::AnyElement> render_theme_preview_cards(SettingsForm& form, const Json& field,
                                                          std::string_view value,
                                                          uikit::Window& window,
                                                          uikit::Context<SettingsForm>& cx);

}  // namespace qm
