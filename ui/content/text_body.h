#pragma once
// The text body of an item (history and favorites rows, the item card, the footers of file and
// step bodies): the body text with its content links and search hits, clamped to a number of
// lines. A text holding colour literals is shown as inline fragments with a colour swatch per
// literal; any other text with the UI kit's text element, links underlined in the link colour
// and hits on the highlight colour. Both show an "Open" button over a hovered link.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ui/content/content_colors.h"
#include "ui/content/content_model.h"
#include "ui/content/inline_flow_element.h"
#include "ui/content/inline_layout.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/element.h"

namespace qm {

// One stretch of the plain rendering: linked, highlighted, both or neither.
struct LinkRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool linked = false;
    bool highlighted = false;

    bool operator==(const LinkRun&) const = default;
};

// The body element: ids "native-color-inline-<id>-primary|secondary" (swatch rendering) or
// "native-inline-<id>-primary|secondary" (plain rendering); `secondary` also draws the swatch
// rendering's text in the palette's secondary text colour.
uikit::AnyElement render_text_body(std::string_view id, bool secondary, const LinkedText& text,
                                   const InlineFlowStyle& style, const ThemeVariants& themes,
                                   bool dark, LinkOpenCallback open, HoverTargetSinkPtr sink);

// The fragments of the swatch rendering.
std::vector<InlineFragment> build_color_inline_fragments(const LinkedText& text,
                                                         std::span<const ColorLiteral> literals);
// The runs of the plain rendering.
std::vector<LinkRun> build_link_runs(const LinkedText& text);

// The part of a text that a body clamped to `style` can show: at most max(max_lines, 1) hard
// lines (with the break after the last one, so that the body still knows more follows) within
// a byte budget of max_lines rows derived from the width, cut on a character boundary; links
// and highlights clipped to it. render_text_body lays out and draws only this part, so a
// 30-MiB text or a 1-MiB line shapes a few KiB.
LinkedText visible_text_prefix(const LinkedText& text, const InlineFlowStyle& style);
// render_text_body without that cut: every byte of the text is laid out. The reference the cut
// is checked against; not for texts of unknown size.
uikit::AnyElement render_text_body_uncut(std::string_view id, bool secondary,
                                         const LinkedText& text, const InlineFlowStyle& style,
                                         const ThemeVariants& themes, bool dark,
                                         LinkOpenCallback open, HoverTargetSinkPtr sink);

}  // namespace qm
