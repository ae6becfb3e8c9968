#pragma once
// The small bordered text button of the management pages (text actions, category and process
// filter editors) and its chip. Both are plain divs the caller finishes: it attaches the click
// listener (also to a disabled button: the listener re-tests the condition that enables it) and
// may give a chip the background of a selected entry.
//
//   theme_button("edit:3", "Edit", !deleting, palette)
//       .on_click([weak](const ClickEvent&, Window&, App& app) { ... });
//   theme_chip("group:all", "All", palette).bg(theme_color_hsla(palette.tab_active));
//
// Look: corner radius 5, padding 5 above and below and 10 left and right, a 1 px border in the
// palette's borderSecondary on every side, text size 12, the label as the only child. Enabled:
// the pointing-hand cursor and the palette's hover colour as background under the pointer.
// Disabled: drawn at opacity 0.4, with neither.

#include <string>

#include "ui/preview/theme_tokens.h"
#include "uikit/div.h"

namespace qm::widgets {

inline constexpr float kThemeButtonRadius = 5;
inline constexpr float kThemeButtonPaddingY = 5;
inline constexpr float kThemeButtonPaddingX = 10;
inline constexpr float kThemeButtonTextSize = 12;
inline constexpr float kThemeButtonDisabledOpacity = 0.4f;

// A button with element id `id` showing `label`, enabled or not.
uikit::Div theme_button(std::string id, std::string label, bool enabled,
                        const ThemeTokens& palette);

// The same box in its enabled look; it has no disabled state.
uikit::Div theme_chip(std::string id, std::string label, const ThemeTokens& palette);

}  // namespace qm::widgets
