#pragma once
// The row of the history and favorites lists: a box inset from the list's edges with rounded
// corners, drawn in the palette's `selected` colour while selected and in its `hover` colour
// while the pointer is over it. The caller adds the row's content, height and click handling.

#include "ui/preview/layout_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"

namespace qm {

// What a row draws with, taken once per render from the tokens.
struct ListRowStyle {
    uikit::Rgba hover;
    uikit::Rgba selected;
    float inset_x = 0;  // `rowInsetX`
    float radius = 0;   // `rowRadius`
};

// The row style of a palette and the layout tokens (colours that do not parse are transparent).
ListRowStyle list_row_style(const ThemeTokens& palette, const LayoutTokens& layout);

// A row with id `id` (give rows of a virtual list ("row", ix)).
uikit::Div list_row(uikit::ElementId id, const ListRowStyle& style, bool selected);

}  // namespace qm
