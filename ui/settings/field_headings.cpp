/*
 * Turns a field's JSON and stored texts into the pieces a settings row is built from: headings,
 * description lines, chip data, key captions and theme preview cards. The JSON lookups test a
 * value's type before reading it, so a malformed entry gives an empty text or is skipped. Headings
 * and choice options share one member lookup, and a number chip derives its label, id, stored
 * value and selection from a single preset. Nothing here keeps state between calls; the preview
 * card reads its selection and hover progress from the scope it is given.
 */
#include "ui/settings/field_headings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "core/util/text.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kHeadingGap = 4;
constexpr float kHeadingLabelSize = 13;
constexpr float kHeadingDescriptionSize = 12;
constexpr float kHeadingDescriptionLineHeight = 1.45f;

struct HotkeyCaption {
    std::string_view name;
    std::string_view caption;
};
// Names are matched exactly, including case. Digit keys have no entry because hotkey_part_label
// handles the "D5" form by rule before it searches here.
constexpr std::array<HotkeyCaption, 12> kHotkeyCaptions{{
    {"Win", "Super"},
    {"Oem3", "`"},
    {"OemPlus", "="},
    {"OemPipe", "\\"},
    {"OemMinus", "-"},
    {"OemComma", ","},
    {"OemQuotes", "'"},
    {"OemPeriod", "."},
    {"OemQuestion", "/"},
    {"OemSemicolon", ";"},
    {"OemOpenBrackets", "["},
    {"OemCloseBrackets", "]"},
}};

}  // namespace

std::string field_text_member(const Json& field, std::string_view member) {
    if (!field.is_object())
        return {};
    const auto found = field.find(member);
    // The type is tested before the copy, so a member holding a number or null counts as missing:
    // {"label": 5} gives the empty text.
    if (found == field.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

uikit::Div field_heading_block(const Json& field, const ThemeTokens& theme,
                               uikit::Hsla description_color) {
    uikit::Div block = uikit::div();
    block.flex()
        .flex_col()
        .flex_none()
        .gap(px(kHeadingGap))
        .child(uikit::div()
                   .text_size(px(kHeadingLabelSize))
                   .text_color(theme_color_hsla(theme.text))
                   .child(uikit::text(field_text_member(field, "label"))))
        .child(uikit::div()
                   .text_size(px(kHeadingDescriptionSize))
                   .line_height(kHeadingDescriptionLineHeight)
                   .text_color(description_color)
                   .child(uikit::text(field_text_member(field, "description"))));
    return block;
}

std::vector<uikit::AnyElement> field_heading_blocks(const Json& fields, const ThemeTokens& theme,
                                                    uikit::Hsla description_color) {
    std::vector<uikit::AnyElement> blocks;
    if (!fields.is_array())
        return blocks;
    for (const Json& field : fields)
        blocks.emplace_back(field_heading_block(field, theme, description_color));
    return blocks;
}

std::vector<uikit::AnyElement> description_line_elements(std::string_view text) {
    std::vector<uikit::AnyElement> elements;
    // The lines belong to the temporary result, which lives until the loop ends, so their text can
    // be moved into the elements.
    for (std::string& line : split_form_text_lines(text))
        elements.emplace_back(uikit::div().flex_none().child(uikit::text(std::move(line))));
    return elements;
}

std::string hotkey_part_label(std::string_view part) {
    // The length test keeps longer names starting with D out of this rule: "D5" becomes "5", while
    // "Down" and a lone "D" fall through and show as they are.
    if (part.size() == 2 && part.front() == 'D')
        return std::string(part.substr(1));
    for (const HotkeyCaption& entry : kHotkeyCaptions) {
        if (entry.name == part)
            return std::string(entry.caption);
    }
    return std::string(part);
}

std::vector<std::string> hotkey_key_captions(std::string_view text) {
    std::vector<std::string> captions;
    std::size_t start = 0;
    // Each pass takes the text up to the next "+". "Ctrl+Shift+D5" has its separators at 4 and 10,
    // so the parts start at 0, 5 and 11; the last search finds none and ends the loop.
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string_view part =
            text.substr(start, plus == std::string_view::npos ? text.size() - start : plus - start);
        const std::string_view trimmed = trim_unicode(part);
        // The last part is dropped when blank, so "Ctrl+" gives one caption and an empty text
        // gives none. Blank parts before a separator are kept: "+A" gives an empty caption and
        // "A".
        if (plus == std::string_view::npos) {
            if (!trimmed.empty())
                captions.push_back(hotkey_part_label(trimmed));
            break;
        }
        captions.push_back(hotkey_part_label(trimmed));
        start = plus + 1;
    }
    return captions;
}

ChoiceOption choice_option(const Json& item) {
    if (!item.is_object())
        return {};
    ChoiceOption option;
    option.key = field_text_member(item, "key");
    const auto name = item.find("name");
    // An empty `name` is still a text and gives an empty label; the key stands in when `name` is
    // missing or of another type.
    option.label = name != item.end() && name->is_string() ? name->get<std::string>() : option.key;
    return option;
}

// Ignoring ASCII case matches the lower-casing in theme_preview_fill, so a stored "Dark" selects
// the option "dark".
bool choice_option_selected(std::string_view option_key, std::string_view value) {
    return equals_ascii_ci(option_key, value);
}

std::string choice_option_id(std::string_view field_key, std::string_view option_key) {
    std::string id = "choice-";
    id.append(field_key).append("-").append(option_key);
    return id;
}

std::string preset_number_text(double number) {
    // Fixed notation writes out all the zeros of very large and very small doubles, which takes
    // over 300 characters at the extremes; a short buffer would make the conversion fail and the
    // label empty.
    std::array<char, 400> buffer{};
    // Without a precision argument the result is the shortest text that reads back as the same
    // double: 2.5 gives "2.5" and 5.0 gives "5".
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                            std::chars_format::fixed);
    if (error != std::errc())
        return {};
    // to_chars writes no terminating zero, so `end` supplies the length.
    return std::string(buffer.data(), end);
}

std::vector<NumberPresetChip> number_preset_chips(const Json& field, const Json& presets) {
    std::vector<NumberPresetChip> chips;
    if (!presets.is_array())
        return chips;
    const std::string key = field_key(field).value_or("");
    // Points into `field` and stays null when there is no `value` member; the chips then keep
    // `selected` false.
    const Json* value = nullptr;
    if (field.is_object()) {
        const auto found = field.find("value");
        if (found != field.end())
            value = &*found;
    }
    for (const Json& preset : presets) {
        if (!preset.is_number())
            continue;
        const double number = preset.get<double>();
        NumberPresetChip chip;
        chip.label = preset_number_text(number);
        chip.id = "preset-" + key + "-" + chip.label;
        // The label and id keep the preset as written while `stored` is limited by the field. With
        // a maximum of 10, preset 20 is labelled "20", stores 10 and is selected when the field
        // holds 10.
        chip.stored = clamp_field_number(field, number);
        if (value != nullptr) {
            // Comparing as doubles lets an integer 5 match a stored 5.0. If either side is not a
            // number, plain JSON equality decides.
            chip.selected = value->is_number() && chip.stored.is_number()
                                ? value->get<double>() == chip.stored.get<double>()
                                : *value == chip.stored;
        }
        chips.push_back(std::move(chip));
    }
    return chips;
}

uikit::Div theme_preview_card(const widgets::SettingsControlScope& scope, std::string id,
                              std::string label, std::string_view option_key, bool selected) {
    namespace sp = settings_palette;
    const SettingsControlPalette& palette = scope.palette;
    const uikit::Hsla text = theme_color_hsla(scope.theme.text);
    const uikit::Hsla bar = blend_hsla_colors(theme_color_hsla("#9ca3af"), text, 0.12f);
    const uikit::Hsla line = blend_hsla_colors(theme_color_hsla("#d1d5db"), text, 0.10f);
    // `s` runs from 0 (unselected) to 1 (selected). The same `id` keys this animation, the hover
    // fade, the card element and its hover listener, so they must agree.
    const float s = scope.animate(id, widgets::kChipSelectionChannel, widgets::kChipSelectionFade,
                                  selected ? 1.0f : 0.0f);
    const float h = scope.hover(id, widgets::kSettingsHoverFade);
    // Hover fades out as selection fades in: with s = 0.25 and h = 0.8 the weight is 0.6, and a
    // fully selected card shows no hover colour.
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
        .bg(theme_preview_fill(option_key))
        .child(uikit::div().h(px(5)).rounded(4.0f).bg(bar))
        .child(uikit::div()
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
            theme_color_hsla(scope.theme.border_secondary), w))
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
                   .child(uikit::text(std::move(label))));
    if (scope.hover_listener)
        card.on_hover(scope.hover_listener(id));
    return card;
}

uikit::Background theme_preview_fill(std::string_view option_key) {
    const std::string key = ascii_lower(option_key);
    if (key == "custom")
        return uikit::linear_gradient(135, {uikit::rgb(0xdbeafe), 0}, {uikit::rgb(0xfce7f3), 1});
    if (key == "dark")
        return uikit::solid_background(uikit::rgb(0x1f2937));
    // Both stops sit at 0.5, which makes a hard edge between the light and dark halves instead of
    // a gradual blend.
    if (key == "auto")
        return uikit::linear_gradient(135, {uikit::rgb(0xf3f4f6), 0.5f},
                                      {uikit::rgb(0x1f2937), 0.5f});
    return uikit::solid_background(uikit::rgb(0xf3f4f6));
}

}  // namespace qm
