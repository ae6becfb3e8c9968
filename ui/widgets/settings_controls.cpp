#include "ui/widgets/settings_controls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::px;

// Channels whose ends differ by no more than this have nothing left to move.
constexpr float kSettingsMotionEpsilon = 1.1920929e-7f;

constexpr float kControlRadius = 8;
constexpr float kSegmentedChipRadius = 5;
constexpr float kButtonPaddingX = 10;
constexpr float kButtonTextSize = 12;
constexpr float kEmbeddedChipTextSize = 12;
constexpr float kChipTextSize = 13;
constexpr float kChipPaddingY = 3;
constexpr float kCaptionTextSize = 12;

constexpr float kHelpMaxWidth = 340;
constexpr float kHelpPadding = 10;
constexpr float kHelpRadius = 6;
constexpr float kHelpTextSize = 12;
constexpr float kHelpLineHeight = 1.45f;

float clamp_unit(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

std::uint32_t duration_ns(std::chrono::nanoseconds duration) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(duration.count(), 0, UINT32_MAX));
}

void install_hover(const SettingsControlScope& scope, uikit::Div& element, const std::string& id) {
    if (scope.hover_listener)
        element.on_hover(scope.hover_listener(id));
}

uikit::Hsla palette_color(const SettingsControlScope& scope, SettingsPaletteEntry entry) {
    return scope.palette.hsla(entry);
}

}  // namespace

std::size_t SettingsAnimationKeyHash::operator()(const SettingsAnimationKey& key) const {
    return std::hash<std::string>{}(key.id) * 31u + key.channel;
}

float animate_control_value(SettingsControlMotion& motion, std::string_view id,
                            std::uint8_t channel, std::chrono::nanoseconds duration, float target,
                            uikit::Instant now, bool reduced_motion) {
    return animate_keyed_value(motion.animations, SettingsAnimationKey{std::string(id), channel},
                               duration_ns(duration), now, target, reduced_motion);
}

float animate_control_hover(SettingsControlMotion& motion, std::string_view id,
                            std::chrono::nanoseconds duration, uikit::Instant now,
                            bool reduced_motion) {
    const float target = motion.hovered_ids.contains(std::string(id)) ? 1.0f : 0.0f;
    return animate_control_value(motion, id, kHoverChannel, duration, target, now, reduced_motion);
}

bool set_control_hovered(SettingsControlMotion& motion, const std::string& id, bool hovered) {
    return hovered ? motion.hovered_ids.insert(id).second : motion.hovered_ids.erase(id) > 0;
}

bool settings_animations_running(const SettingsControlMotion& motion, uikit::Instant now) {
    return std::ranges::any_of(motion.animations, [now](const auto& entry) {
        const BezierTween& tween = entry.second;
        if (std::abs(tween.to - tween.from) <= kSettingsMotionEpsilon ||
            tween.duration <= std::chrono::nanoseconds::zero())
            return false;
        if (now < tween.start)
            return true;
        return now - tween.start < tween.duration;
    });
}

uikit::Hsla blend_settings_colors(uikit::Hsla a, uikit::Hsla b, float t) {
    return lerp_hsla(a, b, clamp_unit(t));
}

float SettingsControlScope::animate(std::string_view id, std::uint8_t channel,
                                    std::chrono::nanoseconds duration, float target) const {
    return clamp_unit(
        animate_control_value(motion, id, channel, duration, target, now, reduced_motion));
}

float SettingsControlScope::hover(std::string_view id, std::chrono::nanoseconds duration) const {
    return clamp_unit(animate_control_hover(motion, id, duration, now, reduced_motion));
}

uikit::Div settings_button(const SettingsControlScope& scope, std::string id, std::string label) {
    const float h = scope.hover(id, kSettingsHoverFade);
    uikit::Div button = uikit::div();
    button.id(id)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(scope.metrics.control_height))
        .px_(px(kButtonPaddingX))
        .rounded(kControlRadius)
        .border(1.0f)
        .border_color(
            blend_settings_colors(palette_color(scope, settings_palette::kControlBorder),
                                  palette_color(scope, settings_palette::kControlHoverBorder), h))
        .bg(blend_settings_colors(palette_color(scope, settings_palette::kControlBackground),
                                  palette_color(scope, settings_palette::kControlHoverBackground),
                                  h))
        .text_size(px(kButtonTextSize))
        .text_color(theme_color_hsla(scope.theme.text_secondary))
        .cursor(uikit::CursorStyle::PointingHand);
    install_hover(scope, button, id);
    if (!label.empty())
        button.child(uikit::text(std::move(label)));
    return button;
}

uikit::Div settings_chip(const SettingsControlScope& scope, std::string id, std::string label,
                         bool selected, bool segmented) {
    const float s =
        scope.animate(id, kChipSelectionChannel, kChipSelectionFade, selected ? 1.0f : 0.0f);
    const float h = scope.hover(id, kSettingsHoverFade);
    const float w = clamp_unit((1.0f - s) * h);
    const uikit::Hsla hover_fill = palette_color(scope, settings_palette::kControlHoverBackground);
    const uikit::Hsla text_secondary = theme_color_hsla(scope.theme.text_secondary);

    uikit::Div chip = uikit::div();
    chip.id(id)
        .flex()
        .flex_row()
        .items_center()
        .min_h(px(scope.metrics.chip_height))
        .max_w(uikit::relative(1.0f))
        .py(px(kChipPaddingY))
        .px_(px(scope.metrics.chip_padding_x))
        .border(1.0f)
        .text_size(px(scope.embedded ? kEmbeddedChipTextSize : kChipTextSize))
        .cursor(uikit::CursorStyle::PointingHand);
    if (segmented) {
        uikit::Hsla transparent = hover_fill;
        transparent.a = 0;
        chip.flex_1()
            .rounded(kSegmentedChipRadius)
            .border_color(uikit::kTransparent)
            .bg(blend_settings_colors(blend_settings_colors(transparent, hover_fill, s), hover_fill,
                                      w))
            .text_color(
                blend_settings_colors(text_secondary, theme_color_hsla(scope.theme.text), s));
        if (selected)
            chip.font_weight(uikit::FontWeight::Semibold);
    } else {
        chip.flex_none()
            .rounded(kControlRadius)
            .border_color(blend_settings_colors(
                blend_settings_colors(palette_color(scope, settings_palette::kControlBorder),
                                      palette_color(scope, settings_palette::kChipSelectedBorder),
                                      s),
                palette_color(scope, settings_palette::kControlHoverBorder), w))
            .bg(blend_settings_colors(
                blend_settings_colors(
                    palette_color(scope, settings_palette::kControlBackground),
                    palette_color(scope, settings_palette::kChipSelectedBackground), s),
                hover_fill, w))
            .text_color(
                blend_settings_colors(text_secondary, theme_color_hsla(scope.theme.accent), s));
    }
    install_hover(scope, chip, id);
    chip.child(uikit::text(std::move(label)));
    return chip;
}

std::string boxed_input_id(uikit::EntityId input_id) {
    return "boxed-input-" + std::to_string(input_id);
}

uikit::Div boxed_input_frame(const SettingsControlScope& scope, uikit::AnyElement input,
                             uikit::EntityId input_id, bool focused) {
    const std::string id = boxed_input_id(input_id);
    const float f = scope.animate(id, kInputFocusChannel, kInputFade, focused ? 1.0f : 0.0f);
    const float h = scope.hover(id, kInputFade);
    uikit::Div frame = uikit::div();
    frame.id(id)
        .flex()
        .flex_row()
        .items_center()
        .flex_1()
        .min_w(px(0))
        .h(px(scope.metrics.control_height))
        .rounded(kControlRadius)
        .border(1.0f)
        .border_color(blend_settings_colors(
            blend_settings_colors(palette_color(scope, settings_palette::kControlBorder),
                                  palette_color(scope, settings_palette::kControlHoverBorder), h),
            palette_color(scope, settings_palette::kControlFocusBorder), f))
        .bg(blend_settings_colors(palette_color(scope, settings_palette::kControlBackground),
                                  palette_color(scope, settings_palette::kControlHoverBackground),
                                  h))
        .overflow_hidden();
    install_hover(scope, frame, id);
    frame.child(std::move(input));
    return frame;
}

std::string number_stepper_id(std::string_view key, std::string_view label) {
    std::string id = "step-";
    id.append(key).append("-").append(label);
    return id;
}

uikit::Div number_stepper(const SettingsControlScope& scope, std::string_view key,
                          std::string_view label) {
    const float side = std::max(scope.metrics.control_height - 2.0f, 0.0f);
    uikit::Div button = settings_button(scope, number_stepper_id(key, label), std::string(label));
    button.w(px(side)).h(px(side)).px_(px(0)).border(0.0f).rounded(0.0f).justify_center();
    button.on_mouse_down(uikit::MouseButton::Left,
                         [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                             window.prevent_default();
                         });
    return button;
}

uikit::Div settings_caption(const SettingsControlScope& scope, std::string text,
                            std::string_view color) {
    uikit::Div caption = uikit::div();
    caption.flex()
        .flex_row()
        .items_center()
        .min_w(px(0))
        .max_w(px(scope.metrics.control_width))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .text_size(px(kCaptionTextSize))
        .text_color(theme_color_hsla(color))
        .child(uikit::text(std::move(text)));
    return caption;
}

uikit::Div settings_row_frame(bool stacked, bool embedded, const SettingsTokens& metrics) {
    uikit::Div frame = uikit::div();
    frame.w_full().min_w(px(0)).flex().flex_none();
    if (embedded) {
        frame.py(px(metrics.row_padding_y))
            .min_h(px(metrics.control_height + 2 * metrics.row_padding_y));
    } else {
        frame.py(px(8))
            .px_(px(std::max(metrics.row_padding_x - 4, 0.0f)))
            .rounded(std::max(metrics.card_radius - 4, 0.0f))
            .min_h(px(48));
    }
    if (stacked)
        frame.flex_col().gap(px(8));
    else
        frame.flex_row().gap(px(metrics.row_gap)).items_center();
    return frame;
}

uikit::Div style_settings_control(float min_height) {
    uikit::Div row = uikit::div();
    row.flex()
        .flex_row()
        .items_center()
        .gap(px(9))
        .py(px(7))
        .px_(px(10))
        .min_h(px(min_height))
        .rounded(kControlRadius)
        .text_size(px(14))
        .flex_none()
        .cursor(uikit::CursorStyle::PointingHand);
    return row;
}

uikit::Div settings_segmented_frame(const SettingsControlPalette& palette) {
    uikit::Div frame = uikit::div();
    frame.flex()
        .flex_row()
        .flex_wrap()
        .items_center()
        .min_w(px(0))
        .p(px(3))
        .gap(px(2))
        .border(1.0f)
        .border_color(palette.hsla(SettingsPaletteEntry::ControlBorder))
        .rounded(kControlRadius)
        .bg(palette.hsla(SettingsPaletteEntry::Canvas));
    return frame;
}

uikit::AnyElement settings_help_box(const ThemeTokens& theme, std::string text) {
    uikit::Div box = uikit::div();
    box.id("settings-help")
        .max_w(px(kHelpMaxWidth))
        .p(px(kHelpPadding))
        .rounded(kHelpRadius)
        .border(1.0f)
        .border_color(theme_color_hsla(theme.border_secondary))
        .bg(theme_color_hsla(theme.secondary))
        .text_size(px(kHelpTextSize))
        .line_height(kHelpLineHeight)
        .text_color(theme_color_hsla(theme.text_secondary))
        .child(uikit::text(std::move(text)));
    return uikit::AnyElement(std::move(box));
}

uikit::Div attach_settings_help(uikit::Div element, std::string text, const ThemeTokens& theme) {
    element.tooltip([theme, text = std::move(text)](uikit::Window&, uikit::App&) {
        return settings_help_box(theme, text);
    });
    return element;
}

}  // namespace qm::widgets
