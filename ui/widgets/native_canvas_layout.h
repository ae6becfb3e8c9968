#pragma once
// The text canvas laid out: its text cut into visual lines for one width, each line holding
// positioned items (runs of shaped text of one style, and the boxes of inline objects), with
// list markers, block indents, heading sizes, sub- and superscript, image and label-chip boxes
// and the vertical metrics that painting, caret geometry and hit tests read.
//
// Also the small pure readers the layout is made of: the CSS colours a span may carry, the size
// an image takes inside a limit, and two text helpers of the label boxes.

#include <optional>
#include <string>
#include <string_view>

#include "uikit/color.h"

namespace qm::widgets {

// A span's CSS colour as the canvas understands it: after trimming Unicode white space and
// lower-casing ASCII letters, one of the names red, blue, gray/grey, black, white, green,
// yellow and transparent; "#" with 3, 4, 6 or 8 hexadecimal digits (3 and 4 doubled, alpha
// last); or rgb(...)/rgba(...) with 3 or 4 comma-separated components ("N%" is N/100, else
// N/255; a fourth component is the alpha as a plain number), each channel clamped to 0..1.
// Anything else is no colour.
std::optional<uikit::Hsla> parse_canvas_css_color(std::string_view text);

// The size (width, height) scaled by one factor so that it fits `max_width` and, with
// `use_max_height`, `max_height`; never enlarged. A zero dimension sets no limit of its own.
// None for a negative or non-finite size, or a result that no 32-bit float holds.
struct FittedSize {
    float width = 0;
    float height = 0;

    bool operator==(const FittedSize&) const = default;
};
std::optional<FittedSize> fit_natural_size(float width, float height, float max_width,
                                           float max_height, bool use_max_height);

// Every occurrence of the character `a` or `b` replaced by the ASCII byte `replacement`.
std::string replace_chars(std::string_view text, char32_t a, char32_t b, char replacement);

// The text without the ")" characters it ends with.
std::string_view trim_trailing_close_parens(std::string_view text);

}  // namespace qm::widgets
