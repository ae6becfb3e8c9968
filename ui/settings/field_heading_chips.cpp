// The form-bound builders of field_headings.h: option chips, preset chips and theme preview
// cards, which act on the form when clicked.
#include "ui/settings/field_headings.h"

#include <utility>

#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/widgets/settings_controls.h"

namespace qm {
namespace {

// A chip or card click that acts: not the second or later click of a multi-click, and not while
// the form is locked.
bool heading_click_acts(const SettingsForm& form, const uikit::ClickEvent& event) {
    // A double-click arrives as counts 1 and 2, so only its first click writes. The lock is read
    // at click time, which matters because chips and cards get their handler even when drawn in a
    // locked form.
    return event.click_count() <= 1 && !form.locked;
}

// Null stands for a field that is no object or has no `selectionItems` array. Otherwise the
// pointer leads into `field` itself, so it must not be kept longer than that object.
const Json* selection_items(const Json& field) {
    if (!field.is_object())
        return nullptr;
    const auto items = field.find("selectionItems");
    return items != field.end() && items->is_array() ? &*items : nullptr;
}

}  // namespace

// Gives one chip per entry, in the order of the entries; without a list the result is empty and
// the caller draws an empty group.
std::vector<uikit::AnyElement> render_choice_option_chips(SettingsForm& form, const Json& field,
                                                          std::string_view value, uikit::Window&,
                                                          uikit::Context<SettingsForm>& cx) {
    std::vector<uikit::AnyElement> chips;
    const Json* items = selection_items(field);
    if (items == nullptr)
        return chips;
    const std::string key = field_key(field).value_or("");
    const ThemeTokens& theme = settings_form_theme(form);
    for (const Json& item : *items) {
        // The option's key is read for the selection and for the chip's id before it is moved into
        // the click handler; moving it earlier would leave both with a moved-from string.
        ChoiceOption option = choice_option(item);
        const bool selected = choice_option_selected(option.key, value);
        uikit::Div chip =
            render_settings_chip(form, choice_option_id(key, option.key), std::move(option.label),
                                 selected, !form.embedded, theme, cx);
        // The handler owns copies of both keys, since `field` and `option` are gone or out of
        // reach by the time of a click. It writes the option's own key, not the `value` used for
        // the selection test.
        chip.on_click(cx.listener([key, option_key = std::move(option.key)](
                                      SettingsForm& f, const uikit::ClickEvent& event,
                                      uikit::Window& window, uikit::Context<SettingsForm>& fcx) {
            if (heading_click_acts(f, event))
                update_settings_field_value(f, key, Json(option_key), window, fcx);
        }));
        chips.emplace_back(std::move(chip));
    }
    return chips;
}

// Differs from the option chips in that the presets are first turned into id, label, selected
// state and stored value by number_preset_chips, and a click goes through set_number_field_value
// instead of the plain field update.
std::vector<uikit::AnyElement> render_number_preset_chips(SettingsForm& form, const Json& field,
                                                          const Json& presets, uikit::Window&,
                                                          uikit::Context<SettingsForm>& cx) {
    std::vector<uikit::AnyElement> chips;
    const std::string key = field_key(field).value_or("");
    const ThemeTokens& theme = settings_form_theme(form);
    // Taken by non-const reference so that the id and the stored value can be moved out; each
    // preset is used for just one chip.
    for (NumberPresetChip& preset : number_preset_chips(field, presets)) {
        uikit::Div chip = render_settings_chip(form, std::move(preset.id), preset.label,
                                               preset.selected, !form.embedded, theme, cx);
        chip.on_click(cx.listener([key, stored = std::move(preset.stored)](
                                      SettingsForm& f, const uikit::ClickEvent& event,
                                      uikit::Window& window, uikit::Context<SettingsForm>& fcx) {
            if (heading_click_acts(f, event))
                set_number_field_value(f, key, stored, window, fcx);
        }));
        chips.emplace_back(std::move(chip));
    }
    return chips;
}

// Works like the option chips and writes the same kind of value, but each entry becomes a preview
// card, which also receives the option's key.
std::vector<uikit::AnyElement> render_theme_preview_cards(SettingsForm& form, const Json& field,
                                                          std::string_view value, uikit::Window&,
                                                          uikit::Context<SettingsForm>& cx) {
    std::vector<uikit::AnyElement> cards;
    const Json* items = selection_items(field);
    if (items == nullptr)
        return cards;
    const std::string key = field_key(field).value_or("");
    const ThemeTokens& theme = settings_form_theme(form);
    // Built once ahead of the loop because every card shares the same form, theme and palette.
    const widgets::SettingsControlScope scope =
        settings_control_scope(form, theme, settings_form_palette(form), cx);
    for (const Json& item : *items) {
        ChoiceOption option = choice_option(item);
        uikit::Div card =
            theme_preview_card(scope, choice_option_id(key, option.key), std::move(option.label),
                               option.key, choice_option_selected(option.key, value));
        // The key is moved only now, after the card's id, its preview and the selection test have
        // used it.
        card.on_click(cx.listener([key, option_key = std::move(option.key)](
                                      SettingsForm& f, const uikit::ClickEvent& event,
                                      uikit::Window& window, uikit::Context<SettingsForm>& fcx) {
            if (heading_click_acts(f, event))
                update_settings_field_value(f, key, Json(option_key), window, fcx);
        }));
        cards.emplace_back(std::move(card));
    }
    return cards;
}

}  // namespace qm
