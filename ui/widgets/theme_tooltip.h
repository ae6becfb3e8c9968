#pragma once
// The hover tooltip of the settings pages' controls: the shared tooltip box (tooltip.h) in
// colours taken from one theme palette, attached to an element in one call.
//
//   return attach_theme_tooltip(theme_chip("tab-add", "+", palette),
//                               theme_tooltip_look(palette), "Add a category");

#include <string>

#include "ui/preview/theme_tokens.h"
#include "ui/widgets/tooltip.h"
#include "uikit/div.h"

namespace qm::widgets {

// The palette's text colour as the box, its surface colour as the text, the tooltip's default
// metrics.
TooltipLook theme_tooltip_look(const ThemeTokens& palette);

// `element` with a hover tooltip showing `text` in `look`.
uikit::Div attach_theme_tooltip(uikit::Div element, const TooltipLook& look, std::string text);

}  // namespace qm::widgets
