#pragma once
// The tooltip every window shows over its controls: a small box in the palette's inverse
// colours with one line of text. It is handed to a div's tooltip(), which shows it once the
// pointer has rested on the element for uikit's tooltip delay, as a deferred overlay placed
// below the pointer and kept inside the window; a press, a wheel turn or leaving hides it.

#include <string>

#include "ui/preview/layout_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/color.h"
#include "uikit/div.h"

namespace qm {

// The tooltip's colours and metrics.
struct TooltipLook {
    uikit::Rgba background;
    uikit::Rgba text;
    float padding_x = 8;
    float padding_y = 4;
    float radius = 6;
    float font_size = 12;

    bool operator==(const TooltipLook&) const = default;
};

// The palette's text colour as the box and its surface colour as the text; the layout's chip
// padding and radius.
TooltipLook tooltip_look(const ThemeTokens& palette, const LayoutTokens& layout);

// The tooltip content (id "tooltip") for div().tooltip(...).
uikit::TooltipBuilder themed_tooltip(std::string text, TooltipLook look);

}  // namespace qm
