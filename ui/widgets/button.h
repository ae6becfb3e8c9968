#pragma once
// The text button every window uses: themed from the palette and the layout tokens, with hover
// and pressed looks, a disabled state (dimmed, no hover or pressed look, no clicks) and an
// optional tooltip. A component: put it into a div with child(...).
//
//   child(button("save", "Save", button_look(palette, layout, ButtonVariant::Primary))
//             .on_click(cx.listener(&Dialog::save))
//             .tooltip(themed_tooltip("Save the entry", tooltip_look(palette, layout))))

#include <cstdint>
#include <string>

#include "ui/preview/layout_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"

namespace qm {

enum class ButtonVariant : std::uint8_t {
    Standard,  // a quiet button on the window's surface
    Primary,   // the accent-coloured button of a dialog's main action
};

// A button's colours and metrics.
struct ButtonLook {
    uikit::Rgba background;
    uikit::Rgba hover_background;
    uikit::Rgba pressed_background;
    uikit::Rgba text;
    uikit::Rgba border;
    float height = 24;
    float padding_x = 8;
    float radius = 6;
    float disabled_opacity = 0.5f;

    bool operator==(const ButtonLook&) const = default;
};

// Standard: the secondary colour, tertiary when hovered, neutral-active when pressed, the text
// colour and the border colour. Primary: the accent, lightened by 12 % when hovered and
// darkened by 12 % when pressed, with white text and no visible border. Height, padding and
// radius are the layout's chip metrics.
ButtonLook button_look(const ThemeTokens& palette, const LayoutTokens& layout,
                       ButtonVariant variant);

class Button {
public:
    Button(uikit::ElementId id, std::string label, ButtonLook look);

    // Runs on a click while the button is enabled.
    Button&& on_click(uikit::ClickListener listener) &&;
    // A disabled button draws dimmed and ignores the pointer.
    Button&& disabled(bool disabled) &&;
    // Shown after the pointer rests on the button (also while disabled, to say why).
    Button&& tooltip(uikit::TooltipBuilder build) &&;

    uikit::AnyElement into_element() &&;

private:
    uikit::ElementId id_;
    std::string label_;
    ButtonLook look_;
    uikit::ClickListener on_click_;
    uikit::TooltipBuilder tooltip_;
    bool disabled_ = false;
};

// A button with the element id `id` (its state and its name in inspection).
Button button(uikit::ElementId id, std::string label, ButtonLook look);
Button button(std::string id, std::string label, ButtonLook look);

}  // namespace qm
