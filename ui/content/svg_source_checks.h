#pragma once
// Cheap text checks on an SVG icon source, run before anything builds a tree: where the root
// element starts, what its width and height attributes say, and whether a dimension is one the
// bounded rasteriser can use. Each refusal is a message; none of them allocates on success
// beyond one lower-cased copy of an attribute value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The most bytes an icon source may have, counted before any decoding.
inline constexpr std::size_t kSvgSourceLimit = 8'388'608;
// The largest dimension, coordinate or extent the rasteriser accepts (itself included).
inline constexpr double kSvgDimensionLimit = 1e9;

// Tab, line feed, carriage return and space: the only white space of these checks.
constexpr bool is_xml_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
// A refusal of the checks, the scan, the tree budget or the rasteriser: `message` as the failure
// of their results.
std::unexpected<std::string> svg_refusal(std::string_view message);

// The text without XML white space at either end.
std::string_view trim_xml_white_space(std::string_view text);

// The text as one decimal floating-point number (optional sign, digits with an optional
// fraction, optional exponent, or the spelled infinity and not-a-number), nothing before or
// after it. A value too large for a double reads as infinity, one too small as zero.
std::optional<double> parse_svg_number(std::string_view text);

// The source from the "<svg" of its root start tag to its end (a view into `source`), after
// byte-order marks, white space, one XML declaration and leading comments; or the message.
Expected<std::string_view, std::string> locate_svg_root(std::string_view source);

// A root width or height attribute value in user units; none when it fixes no size ("100%");
// or the message of a value the bounded path does not handle.
Expected<std::optional<double>, std::string> parse_svg_dimension(std::string_view value);

// The value when it is above 0, finite and at most 1e9; else the message.
Expected<double, std::string> check_intrinsic_dimension(double value);

}  // namespace qm
