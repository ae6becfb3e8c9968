/*
 * Builds a text button in two stages: button_look resolves theme and layout tokens into plain
 * colours and sizes, then Button gathers the optional settings until into_element moves everything
 * into a Div. The setters and into_element work on rvalues, so calls chain on a temporary and a
 * button is converted once. A look holds resolved colours, so it does not follow later changes to
 * the palette.
 */
#include "ui/widgets/button.h"

#include <utility>

#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {

ButtonLook button_look(const ThemeTokens& palette, const LayoutTokens& layout,
                       ButtonVariant variant) {
    ButtonLook look;
    look.height = layout.chip_height;
    look.padding_x = layout.chip_padding_x;
    look.radius = layout.chip_radius;
    if (variant == ButtonVariant::Primary) {
        look.background = theme_color_hsla(palette.accent);
        // Accent #336699 mixed with 12 % white gives #4B78A5FF; theme_color_hsla reads the eight
        // digits.
        look.hover_background = theme_color_hsla(mix_hex_colors(palette.accent, "#FFFFFF", 0.12));
        look.pressed_background = theme_color_hsla(mix_hex_colors(palette.accent, "#000000", 0.12));
        look.text = theme_color_hsla("#FFFFFF");
        // The border blends into the fill at rest, yet still takes up its 1 px as in the other
        // variant.
        look.border = look.background;
        return look;
    }
    look.background = theme_color_hsla(palette.secondary);
    look.hover_background = theme_color_hsla(palette.tertiary);
    look.pressed_background = theme_color_hsla(palette.neutral_active);
    look.text = theme_color_hsla(palette.text);
    look.border = theme_color_hsla(palette.border);
    return look;
}

Button::Button(uikit::ElementId id, std::string label, ButtonLook look)
    : id_(std::move(id)), label_(std::move(label)), look_(look) {}

Button&& Button::on_click(uikit::ClickListener listener) && {
    on_click_ = std::move(listener);
    // Returns a reference to the same object, so a temporary must be consumed within the same full
    // expression.
    return std::move(*this);
}

Button&& Button::disabled(bool disabled) && {
    disabled_ = disabled;
    return std::move(*this);
}

Button&& Button::tooltip(uikit::TooltipBuilder build) && {
    tooltip_ = std::move(build);
    return std::move(*this);
}

uikit::AnyElement Button::into_element() && {
    using namespace uikit;
    Div box = div();
    box.id(std::move(id_))
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .h(px(look_.height))
        .px_(px(look_.padding_x))
        .rounded(look_.radius)
        .border(1.0f)
        .border_color(look_.border)
        .bg(look_.background)
        .text_color(look_.text)
        .whitespace_nowrap()
        .child(text(std::move(label_)));
    // Attached before the disabled branch returns, so a disabled button keeps its tooltip.
    if (tooltip_)
        box.tooltip(std::move(tooltip_));
    // Returning early leaves out the hover and pressed styles and drops the click listener.
    if (disabled_) {
        box.opacity(look_.disabled_opacity).cursor(CursorStyle::Arrow);
        return AnyElement(std::move(box));
    }
    // Copied into locals so that the style callbacks do not refer to this button, which may be
    // gone when they run.
    const Rgba hover = look_.hover_background;
    const Rgba pressed = look_.pressed_background;
    box.cursor(CursorStyle::PointingHand)
        .hover([hover](Style& s) { s.background = solid_background(hover); })
        .active([pressed](Style& s) { s.background = solid_background(pressed); });
    if (on_click_)
        box.on_click(std::move(on_click_));
    return AnyElement(std::move(box));
}

Button button(uikit::ElementId id, std::string label, ButtonLook look) {
    return Button(std::move(id), std::move(label), look);
}

Button button(std::string id, std::string label, ButtonLook look) {
    return Button(uikit::element_id(std::move(id)), std::move(label), look);
}

}  // namespace qm
