#pragma once
// The HTML preview as drawn beside the quick-paste list: the preview's blocks as a vertical
// stack of paragraphs (list markers, indentation, one styled text per stretch of runs, images),
// tables (equal columns, nested tables laid out against their cell) and rules. Stateless: the
// element tree is rebuilt from the immutable preview on every frame. UI thread only.

#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "ui/preview/design_tokens.h"
#include "ui/quick_paste/html_preview_model.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/style.h"
#include "uikit/text_element.h"

namespace qm {

// The monospace family of preformatted paragraphs and of the colour card's text.
inline constexpr std::string_view kPreviewMonospaceFamily = "DejaVu Sans Mono";

// The stack of `blocks` (the preview's own, or a table cell's) in `width` x `height`.
uikit::AnyElement render_html_preview_blocks(const OverlayHtmlPreview& preview,
                                             std::span<const HtmlPreviewBlock> blocks,
                                             const DesignTokens& tokens, bool use_dark_palette,
                                             float width, float height);

// One paragraph: its marker, then its content (text stretches and images).
uikit::AnyElement render_html_paragraph(const OverlayHtmlPreview& preview,
                                        const HtmlParagraph& paragraph, bool use_dark_palette,
                                        float width, float height);

// One styled text over consecutive Text and LineBreak inlines (a line break is a line feed);
// the runs' colours are drawn under the light palette only.
uikit::AnyElement build_paragraph_text(std::span<const HtmlInline> inlines, bool use_dark_palette);

// What stands in for an image that is loaded but cannot be drawn.
uikit::AnyElement image_failed_placeholder();

// The left padding of a paragraph: min(indent, 8) x 14 + min(quote depth, 8) x 8.
float html_paragraph_padding(const HtmlParagraph& paragraph);
// The text of a list marker ("•", "7.", "-3."), empty for none.
std::string html_list_marker_text(const ListMarker& marker);

// What a paragraph's content sets on the text it inherits: the family of its first text run
// (else the monospace family for a pre paragraph), the size of that run held to 8..48 px, and
// the alignment (justified text is drawn left-aligned).
uikit::TextStyleRefinement html_paragraph_text_style(const HtmlParagraph& paragraph);

// The text of a stretch of runs (a line break is a line feed; images are skipped) and one
// highlight per run with its weight, slant and decorations and, under the light palette only,
// its colours. A decoration takes the run's colour when it is drawn, else `text_color`, the
// colour the text inherits.
struct HtmlParagraphText {
    std::string text;
    std::vector<uikit::TextHighlight> highlights;
};
HtmlParagraphText html_paragraph_text(std::span<const HtmlInline> inlines, bool use_dark_palette,
                                      uikit::Rgba text_color);

}  // namespace qm
