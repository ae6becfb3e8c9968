#pragma once
// Colours and fills: straight (not premultiplied) RGBA with components from 0 to 1, and the
// background of a box, which is a solid colour or a two-stop linear gradient.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm::uikit {

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    bool operator==(const Rgba&) const = default;

    // The same colour with its alpha multiplied by `factor`.
    Rgba opacity(float factor) const { return {r, g, b, a * factor}; }
    bool is_transparent() const { return a <= 0; }
};

// 0xRRGGBB, fully opaque.
Rgba rgb(std::uint32_t hex);
// 0xRRGGBBAA.
Rgba rgba(std::uint32_t hex);
// "#RRGGBB" or "#RRGGBBAA" (alpha last, either letter case); nullopt for anything else.
std::optional<Rgba> parse_hex_color(std::string_view text);
// The colour as 0xRRGGBBAA, each channel rounded to the nearest byte.
std::uint32_t to_rgba8(Rgba color);

// A colour as hue, saturation, lightness and alpha, each from 0 to 1 (the form the theme
// colours are computed in); it converts to Rgba wherever a colour is asked for.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;

    bool operator==(const Hsla&) const = default;

    Rgba to_rgba() const;
    operator Rgba() const { return to_rgba(); }  // NOLINT(google-explicit-constructor)
};

inline constexpr Rgba kTransparent{0, 0, 0, 0};
inline constexpr Rgba kBlack{0, 0, 0, 1};
inline constexpr Rgba kWhite{1, 1, 1, 1};

// One stop of a gradient: a colour at a position from 0 to 1 along the gradient line.
struct ColorStop {
    Rgba color;
    float position = 0;

    bool operator==(const ColorStop&) const = default;
};

// What fills a box or a path.
struct Background {
    enum class Kind { Solid, LinearGradient };
    Kind kind = Kind::Solid;
    Rgba solid;
    // Gradient only: the direction in degrees as in CSS (0 = towards the top, 90 = towards the
    // right), its first and last stops, and the stops between them in position order (none for
    // a two-colour gradient). One gradient of many stops fills a shape without the seams that
    // abutting shapes leave along their antialiased common edges.
    float angle = 0;
    ColorStop from;
    ColorStop to;
    std::vector<ColorStop> between;

    bool operator==(const Background&) const = default;
    bool is_transparent() const;
    // The same fill with every colour's alpha multiplied by `factor`.
    Background opacity(float factor) const;
};

inline Background solid_background(Rgba color) {
    return {Background::Kind::Solid, color};
}
Background linear_gradient(float angle_degrees, ColorStop from, ColorStop to);
// A gradient through `stops` (at least two, in position order); fewer than two give a solid
// fill in the one colour, or a transparent one.
Background linear_gradient(float angle_degrees, std::span<const ColorStop> stops);

}  // namespace qm::uikit
