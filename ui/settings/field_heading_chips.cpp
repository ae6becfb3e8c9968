// The form-bound builders of field_headings.h: option chips, preset chips and theme preview
// cards, which act on the form when clicked.
#include "ui/settings/field_headings.h"

#include <algorithm>
#include <utility>

#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

// A chip or card click that acts: not the second or later click of a multi-click, and not while
// the form is locked.
bool heading_click_acts(const SettingsForm& form, const uikit::ClickEvent& event) {
    return event.click_count() <= 1 && !form.locked;
}

const Json* selection_items(const Json& field) {
    if (!field.is_object())
        return nullptr;
    const auto items = field.find("selectionItems");
    return items != field.end() && items->is_array() ? &*items : nullptr;
}

}  // namespace

// ----- Form-bound builders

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
        ChoiceOption option = choice_option(item);
        const bool selected = choice_option_selected(option.key, value);
        uikit::Div chip =
            render_settings_chip(form, choice_option_id(key, option.key), std::move(option.label),
                                 selected, !form.embedded, theme, cx);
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

std::vector<uikit::AnyElement> render_number_preset_chips(SettingsForm& form, const Json& field,
                                                          const Json& presets, uikit::Window&,
                                                          uikit::Context<SettingsForm>& cx) {
    std::vector<uikit::AnyElement> chips;
    const std::string key = field_key(field).value_or("");
    const ThemeTokens& theme = settings_form_theme(form);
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

std::vector<uikit::AnyElement> render_theme_preview_cards(SettingsForm& form, const Json& field,
                                                          std::string_view value, uikit::Window&,
                                                          uikit::Context<SettingsForm>& cx) {
    namespace sp = settings_palette;
    std::vector<uikit::AnyElement> cards;
    const Json* items = selection_items(field);
    if (items == nullptr)
        return cards;
    const std::string key = field_key(field).value_or("");
    const ThemeTokens& theme = settings_form_theme(form);
    const SettingsControlPalette& palette = settings_form_palette(form);
    const uikit::Hsla text = theme_color_hsla(theme.text);
    const uikit::Hsla bar = blend_hsla_colors(theme_color_hsla("#9ca3af"), text, 0.12f);
    const uikit::Hsla line = blend_hsla_colors(theme_color_hsla("#d1d5db"), text, 0.10f);
    for (const Json& item : *items) {
        ChoiceOption option = choice_option(item);
        const std::string id = choice_option_id(key, option.key);
        const bool selected = choice_option_selected(option.key, value);
        const float s =
            std::clamp(animate_form_value(form, id, widgets::kChipSelectionChannel,
                                          widgets::kChipSelectionFade, selected ? 1.0f : 0.0f, cx),
                       0.0f, 1.0f);
        const float h =
            std::clamp(animate_hover(form, id, widgets::kSettingsHoverFade, cx), 0.0f, 1.0f);
        const float w = std::clamp((1.0f - s) * h, 0.0f, 1.0f);

        uikit::Div preview = uikit::div();
        preview.w_full()
            .min_h(px(44))
            .flex()
            .flex_col()
            .flex_none()
            .p(px(6))
            .gap(px(4))
            .rounded(6.0f)
            .bg(theme_preview_fill(option.key))
            .child(uikit::div().h(px(5)).rounded(4.0f).bg(bar))
            .child(
                uikit::div()
                    .flex()
                    .flex_col()
                    .gap(px(4))
                    .child(uikit::div().w_full().h(px(4)).rounded(3.0f).bg(line))
                    .child(uikit::div().w(uikit::relative(0.7f)).h(px(4)).rounded(3.0f).bg(line)));

        uikit::Div card = uikit::div();
        card.id(id)
            .flex()
            .flex_col()
            .flex_1()
            .min_w(px(0))
            .p(px(8))
            .gap(px(6))
            .rounded(8.0f)
            .border(1.0f)
            .border_color(widgets::blend_settings_colors(
                widgets::blend_settings_colors(palette.hsla(sp::kControlBorder),
                                               palette.hsla(sp::kChipSelectedBorder), s),
                theme_color_hsla(theme.border_secondary), w))
            .bg(widgets::blend_settings_colors(
                widgets::blend_settings_colors(palette.hsla(sp::kControlBackground),
                                               palette.hsla(sp::kChipSelectedBackground), s),
                palette.hsla(sp::kControlHoverBackground), w))
            .text_color(text)
            .cursor(uikit::CursorStyle::PointingHand)
            .child(std::move(preview))
            .child(uikit::div()
                       .text_size(px(12))
                       .font_weight(uikit::FontWeight::Medium)
                       .child(uikit::text(std::move(option.label))));
        card.on_hover(settings_form_listener(id, cx));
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
