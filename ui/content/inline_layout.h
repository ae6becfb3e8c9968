#pragma once
// The inline-flow layout of item bodies: text runs and atomic boxes (pictures, chips, colour
// swatches) wrapped together into lines at a width. The UI kit's text element cannot wrap boxes
// with words, so bodies that hold boxes are laid out here. The layout is a pure function of its
// inputs and of text measurement. Offsets are UTF-8 byte offsets on character boundaries.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/content/content_colors.h"
#include "ui/content/content_image.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/text_system.h"

namespace qm {

// Every fit test of the layout and of its element allows this much, so that rounding in the
// shaper never wraps or cuts a piece that fits.
inline constexpr float kInlineFitTolerance = 0.001f;

// A picture shown inline (a step icon, a messenger picture).
struct InlineImageAtom {
    bool explicit_id = false;  // `image_id` came from the caller's list of image ids
    std::size_t image_id = 0;
    ImageHolder image;
    float natural_width = 0;  // carried along, not read by the layout
    float natural_height = 0;
    float width = 0;  // display size before fitting
    float height = 0;

    bool operator==(const InlineImageAtom&) const = default;
};

// A small labelled chip (also the image-unavailable placeholder).
struct InlineChipAtom {
    std::string label;
    std::optional<std::string> detail;
    bool placeholder = false;

    bool operator==(const InlineChipAtom&) const = default;
};

// A colour literal shown with its colour.
struct InlineSwatchAtom {
    std::string text;  // the literal as written
    std::size_t source_start = 0;
    std::size_t source_end = 0;
    std::optional<Rgba8> color;

    bool operator==(const InlineSwatchAtom&) const = default;
};

using InlineAtomicKind = std::variant<InlineImageAtom, InlineChipAtom, InlineSwatchAtom>;

// A run of text with one style; `link` indexes the links of the linked text it came from.
struct InlineTextFragment {
    std::optional<std::size_t> link;
    bool highlighted = false;
    std::string text;

    bool operator==(const InlineTextFragment&) const = default;
};

// A box that is never split.
struct InlineAtomicFragment {
    std::optional<std::size_t> link;
    bool highlighted = false;
    InlineAtomicKind kind;

    bool operator==(const InlineAtomicFragment&) const = default;
};

// A hard line break.
struct InlineLineBreak {
    bool operator==(const InlineLineBreak&) const = default;
};

using InlineFragment = std::variant<InlineTextFragment, InlineAtomicFragment, InlineLineBreak>;

// How a body is laid out: at most `max_lines` lines (0 counts as 1), `width` when the layout
// asks for a content size, the font size in px and the line-height factor.
struct InlineFlowStyle {
    std::uint64_t max_lines = 1;
    float width = 0;
    float font_size = 13;
    float line_height = 1.35f;

    bool operator==(const InlineFlowStyle&) const = default;
};

// A piece of a text fragment placed on a line: bytes start..end of the fragment's text.
struct InlineTextPiece {
    std::string text;
    std::size_t fragment = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const InlineTextPiece&) const = default;
};

// An atomic fragment placed on a line.
struct InlineAtomicPiece {
    std::size_t fragment = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const InlineAtomicPiece&) const = default;
};

using InlinePlacedItem = std::variant<InlineTextPiece, InlineAtomicPiece>;

struct InlineLine {
    std::vector<InlinePlacedItem> items;  // left to right
    float y = 0;                          // top of the line box
    float width = 0;                      // advance after trailing white space was trimmed
    float height = 0;

    bool operator==(const InlineLine&) const = default;
};

struct InlineLayout {
    std::vector<InlineLine> lines;  // top to bottom
    float width = 0;                // the available width after clamping (at least 1)
    float height = 0;               // the sum of the line heights

    bool operator==(const InlineLayout&) const = default;
};

// The measuring a layout needs: the text system and the font.
struct InlineMeasure {
    uikit::TextSystem& text_system;
    uikit::Font font;
};

// Lays the fragments out at `available_width` (at least 1 px). No line is built that would
// start at or below `max_height` (it could never be seen); the height then still exceeds
// `max_height`, so a caller clipping there knows that content was cut.
InlineLayout layout_inline_flow(std::span<const InlineFragment> fragments,
                                const InlineFlowStyle& style, bool preserve_whitespace,
                                const InlineMeasure& measure, float available_width,
                                float max_height = std::numeric_limits<float>::infinity());
// The width of the text shaped as one line.
float measure_line_width(std::string_view text, const InlineMeasure& measure, float font_size);
// The widest line and the height (lines x line height) of a text cut at CR, LF, U+2028, U+2029.
uikit::Size measure_text_block(std::string_view text, const InlineMeasure& measure, float font_size,
                               float line_height_px);
// Every run of ASCII white space (space, tab, LF, FF, CR) as one space; nothing trimmed.
std::string collapse_ascii_whitespace(std::string_view text);
// The byte length of the line break at byte `at` of the text (CR LF 2, CR or LF 1, U+2028 or
// U+2029 3), 0 when none starts there.
std::size_t line_break_length(std::string_view text, std::size_t at);

// A byte range start..end of a text.
struct InlineTextRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const InlineTextRange&) const = default;
};

// The visual lines of a text: cut at CR LF (one break), CR, LF, U+2028 and U+2029 (the text
// after the last break, even empty, is a line), and inside each hard line before a grapheme
// whose line would pass `limit` px (a line holds at least one grapheme). Swatch texts and
// clamped text blocks are measured and drawn with it.
std::vector<InlineTextRange> split_visual_lines(std::string_view text, const InlineMeasure& measure,
                                                float font_size, float limit);
// The byte length of the longest prefix of whole graphemes whose single-line width is at most
// `limit` px (0 when not even the first grapheme fits).
std::size_t fit_grapheme_prefix(std::string_view text, const InlineMeasure& measure,
                                float font_size, float limit);

}  // namespace qm
