#pragma once
// The row of the history and favorites lists: a box inset from the list's edges by `rowInsetX`
// with `rowRadius` corners, drawn in the palette's `selected` colour while selected and in its
// `hover` colour while the pointer is over it. The caller builds the row's body (its id,
// height, content and click handling); list_row styles it and adds the inset.

#include <string_view>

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

// The row style of "#RRGGBB" colour texts and the two layout numbers (colours that do not
// parse are transparent).
ListRowStyle list_row_style(std::string_view hover, std::string_view selected, float inset_x,
                            float radius);
// The same from a palette and the layout tokens.
ListRowStyle list_row_style(const ThemeTokens& palette, const LayoutTokens& layout);

// The row around `body`, which fills the list's width less the inset on both sides. Give the
// body an id (("row", key) in a virtual list) so that its hover state follows its row.
uikit::Div list_row(const ListRowStyle& style, bool selected, uikit::Div body);

}  // namespace qm
