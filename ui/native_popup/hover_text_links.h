#pragma once
// The web links of a hover preview's text, and the laid-out text that the popup draws them with,
// coloured and underlined, and hit-tests clicks against. Text without links never builds this
// layout (the popup draws it plainly).
//
// Preview texts are UTF-16 code units (the popup's content); link ranges count UTF-16 units.
// Threads: the state belongs to one popup surface and is used only on the popup's thread,
// under the surface's lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uikit/geometry.h"
#include "uikit/offscreen_canvas.h"

namespace qm {

// The family the popup's text is drawn in (CJK characters come from the house's CJK family).
inline constexpr std::string_view kHoverFontFamily = "DejaVu Sans";

// One web link of a preview text.
struct HoverLink {
    // The link's target as the content-link finder gives it (UTF-8); a click opens it.
    std::string target;
    // Where the link is in the preview text, in UTF-16 code units.
    std::uint32_t start = 0;
    std::uint32_t length = 0;

    bool operator==(const HoverLink&) const = default;
};

// The web links of a preview text, in order. `truncated`: the text is the first part of a longer
// one, so its last word may be cut; a link reaching into that word (past the last white space)
// is left out, and a truncated text without white space has none. File paths are no links here.
std::vector<HoverLink> find_hover_links(std::u16string_view text, bool truncated);

// The link text's colours per theme.
uikit::Rgba hover_text_color(bool dark);
uikit::Rgba hover_link_color(bool dark);

// A preview text laid out with its links, and what it was built for.
struct HoverLinkLayout {
    std::u16string text;
    bool truncated = false;
    std::int32_t width = 0;      // the wrap width, at least 1
    std::int32_t font_size = 0;  // pixels
    bool dark = false;           // the colours are part of the layout
    std::vector<HoverLink> links;
    uikit::CanvasTextLayout layout;
    // The layout's size rounded up, each at least the font size.
    std::int32_t measured_width = 0;
    std::int32_t measured_height = 0;
};

// What the popup keeps between paints: the answer of the last link test, and the last layout.
struct HoverLinkTextState {
    struct LinkTest {
        std::u16string text;
        bool truncated = false;
        bool has_links = false;
    };
    std::optional<LinkTest> link_test;
    std::optional<HoverLinkLayout> layout;
    // The links found for the layout's text, as byte ranges of its UTF-8 form.
    std::vector<std::pair<std::size_t, std::size_t>> link_bytes;
};

// Whether the text has at least one link; the answer is kept for the same text and flag.
bool hover_text_has_links(HoverLinkTextState& state, std::u16string_view text, bool truncated);

// Lays the text out (wrapped at `max_width`, at least 1; `font_size` px, at least 1) with its
// links in the link colour and underlined; nothing is done when the state already holds the
// layout for the same text, width, size, flag and theme.
const HoverLinkLayout& build_hover_link_layout(HoverLinkTextState& state, std::u16string_view text,
                                               std::int32_t max_width, std::int32_t font_size,
                                               bool truncated, bool dark);

// The size of a text with links laid out at most `max_width` wide: none when it has no links
// (the caller measures it plainly). The width is that of the text wrapped at `max_width`, and
// the height is measured again at that width.
std::optional<std::pair<std::int32_t, std::int32_t>> measure_hover_link_text(
    HoverLinkTextState& state, std::u16string_view text, std::int32_t max_width,
    std::int32_t font_size, bool truncated, bool dark);

// The link under a point of the state's layout (relative to the layout's top-left): the first
// link holding the character under the point; none off the characters or off the links.
const HoverLink* hover_link_at(const HoverLinkTextState& state, uikit::Point point);

}  // namespace qm
