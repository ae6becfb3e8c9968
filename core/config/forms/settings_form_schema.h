#pragma once
// The settings forms the core serves to the settings window: configuration ids as the window
// may write them, resolved to the eleven canonical ids, and the form of one id built from the
// current records: {configId, configLabel, fields, messages}. The clip, trigger, quickPaste and
// dataLocation forms are laid out here; the general, panel, folder-history, super-menu and
// file-menu forms take their field lists from settings_form_sections.h.
// The fields built here have the members key, label, description, group, inputType, order,
// min, max, step, presets, options, selectionItems, stretchControl, formEditor, value, in this
// order; members set after a field was made keep their places.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/config/forms/settings_form_sections.h"
#include "core/config/records/clip_config.h"
#include "core/config/records/global_config.h"
#include "core/config/records/global_hotkeys.h"
#include "core/config/records/quick_paste_config.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// The id trimmed, "." turned into "_", and the aliases menu, menu_favor, menu_window (to
// menu_global) and hotkeys in any letter case (to trigger) mapped.
std::string normalize_config_id(std::string_view text);

// The canonical id (matched ignoring ASCII case after normalisation), or NotFound
// "Unknown config id: " followed by the normalised id.
OperationResult<std::string> resolve_config_id(std::string_view text);

// A field with the given texts and value, every other member at its initial value; the input
// types "select" and "checkbox" are written as "enum" and "boolean".
Json build_settings_field(std::string_view key, std::string_view label,
                          std::string_view description, std::string_view group,
                          std::string_view input_type, std::int32_t order, Json value);

// A "number" field with an integer value and integer bounds and step.
Json build_number_field(std::string_view key, std::string_view label, std::string_view description,
                        std::string_view group, std::int32_t order, std::int32_t value,
                        std::uint32_t min, std::uint32_t max, std::uint32_t step);

// An "enum" field showing the stored text as it is, with its options' values and items.
Json build_choice_field(std::string_view key, std::string_view label, std::string_view description,
                        std::string_view group, std::int32_t order, std::string_view value,
                        std::span<const SettingsChoiceOption> options, FormLanguage language);

// A "text" field edited as a list of process names, taking the full row.
Json build_process_names_field(std::string_view key, std::string_view label,
                               std::string_view description, std::string_view group,
                               std::int32_t order, std::string_view value);

// The form of a canonical configuration id from the current records. `data_folder` is the
// configured data folder for the dataLocation form (empty for the built-in default);
// `normalize_filter_items` completes the category tabs of the clipboard form. Never fails:
// "global" and any id it does not know get the general form's fields.
Json build_settings_form(std::string_view config_id, const ClipConfigDto& clip,
                         const QuickPasteConfig& quick_paste, const GlobalHotkeys& hotkeys,
                         std::string_view data_folder, const GlobalConfigSet& global,
                         std::span<const ClipFilterItemDto> filter_items,
                         const ClipFilterItemsNormalizer& normalize_filter_items,
                         FormLanguage language);

}  // namespace qm
