#pragma once
// The parts of a confirmation card drawn over a window: the card itself (a column of the title,
// the description and a row of buttons), its title and description lines, and its bordered text
// buttons, a destructive one in the error colour.

#include <string>

#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/div.h"

namespace qm {

// The card: a bordered, shadowed column at most 420 px wide. Its caller adds the children and
// what a press on it does.
uikit::Div dialog_card(const ThemeTokens& palette, std::string id);
// The card's title line, and its description in the secondary text colour and the small size.
uikit::Div dialog_title(std::string id, std::string title);
uikit::Div dialog_description(const ThemeTokens& palette, const TypographyTokens& type,
                              std::string id, std::string description);
// A text button of the card's button row; `danger` colours its label as an error.
uikit::Div dialog_button(const ThemeTokens& palette, std::string id, std::string label,
                         bool danger);

}  // namespace qm
