#pragma once
// The colour vocabulary of item bodies: the trim of Unicode white space and the byte-order mark,
// the CSS colour grammar (hex forms; rgb(), rgba(), hsl(), hsla() in comma and space syntax,
// with comments, percentages, angle units and "none"), and the finders of colour literals in
// running text, in bounded segments of a text, and as the whole text. Pure functions; offsets
// are UTF-8 byte offsets on character boundaries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"
#include "ui/html_values/html_values.h"

namespace qm {

// Rgba8 (four bytes: red, green, blue, alpha) is the colour type of ui/html_values.

// One colour literal of a text: a trimmed copy of its characters, its byte range start..end in
// the scanned text, and its colour (absent when it has a colour's shape but does not parse).
struct ColorLiteral {
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<Rgba8> color;

    bool operator==(const ColorLiteral&) const = default;
};

// trim_whitespace_and_bom (core/util/text.h) is the trim of this vocabulary: leading and
// trailing U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF go; U+0085 stays.

// The colour of a CSS colour text, or nothing.
std::optional<Rgba8> parse_css_color(std::string_view text);

// The colour literals of running text, in order, not overlapping.
std::vector<ColorLiteral> find_color_literals(std::string_view text);
// The same, but no literal crosses one of `offsets` (offsets outside the text or inside a
// character are ignored); the literals' offsets are into the whole text.
std::vector<ColorLiteral> find_color_literals_in_segments(std::string_view text,
                                                          std::span<const std::size_t> offsets);
// The literal covering the whole trimmed text when the text is one colour value.
std::optional<ColorLiteral> match_whole_text_color(std::string_view text);

}  // namespace qm
