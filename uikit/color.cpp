/*
 * Converts packed hex numbers, hex text and hue-saturation-lightness values to straight float
 * RGBA, packs colours back into bytes, and builds the fills made of them. Components are left
 * unclamped until to_rgba8, where to_byte forces them into range. The span form of linear_gradient
 * builds on the two-stop form and then adds the stops between.
 */
#include "uikit/color.h"

#include <algorithm>
#include <cmath>

#include "core/util/color_text.h"

namespace qm::uikit {
namespace {

// `shift` is the bit position of the wanted byte: 0x336699 with shift 16 gives 0x33 = 51, and 51 /
// 255 = 0.2.
float channel(std::uint32_t hex, int shift) {
    return static_cast<float>((hex >> shift) & 0xffu) / 255.0f;
}

std::uint32_t to_byte(float component) {
    // NaN and out-of-range components clamp rather than wrap.
    float clamped = std::isnan(component) ? 0.0f : std::clamp(component, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(std::lround(clamped * 255.0f));
}

// One channel of the HSL to RGB conversion: `t` is the hue shifted by a third for red and blue.
float hue_channel(float p, float q, float t) {
    // For a hue from 0 to 1 the shifted value is less than one turn outside that range, so a
    // single wrap is enough: -1/3 becomes 2/3.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

}  // namespace

Rgba Hsla::to_rgba() const {
    if (s <= 0)
        return {l, l, l, a};
    // q and p are the highest and lowest channel values. With s = 1 and l = 0.5, q = 1 and p = 0,
    // so h = 0 gives pure red.
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    return {hue_channel(p, q, h + 1.0f / 3), hue_channel(p, q, h), hue_channel(p, q, h - 1.0f / 3),
            a};
}

Rgba rgb(std::uint32_t hex) {
    return {channel(hex, 16), channel(hex, 8), channel(hex, 0), 1.0f};
}

Rgba rgba(std::uint32_t hex) {
    return {channel(hex, 24), channel(hex, 16), channel(hex, 8), channel(hex, 0)};
}

std::optional<Rgba> parse_hex_color(std::string_view text) {
    const auto color = parse_hash_hex_color(text);
    if (!color)
        return std::nullopt;
    return color->has_alpha ? rgba(color->value) : rgb(color->value);
}

std::uint32_t to_rgba8(Rgba color) {
    return to_byte(color.r) << 24 | to_byte(color.g) << 16 | to_byte(color.b) << 8 |
           to_byte(color.a);
}

bool Background::is_transparent() const {
    if (kind == Kind::Solid)
        return solid.is_transparent();
    // With no stops between, all_of is true and the two ends decide.
    return from.color.is_transparent() && to.color.is_transparent() &&
           std::ranges::all_of(between,
                               [](const ColorStop& stop) { return stop.color.is_transparent(); });
}

Background Background::opacity(float factor) const {
    Background result = *this;
    result.solid = solid.opacity(factor);
    result.from.color = from.color.opacity(factor);
    result.to.color = to.color.opacity(factor);
    for (ColorStop& stop : result.between)
        stop.color = stop.color.opacity(factor);
    return result;
}

Background linear_gradient(float angle_degrees, ColorStop from, ColorStop to) {
    Background background;
    background.kind = Background::Kind::LinearGradient;
    background.angle = angle_degrees;
    background.from = from;
    background.to = to;
    return background;
}

Background linear_gradient(float angle_degrees, std::span<const ColorStop> stops) {
    // Also guards the range below, which would run backwards with fewer than two stops.
    if (stops.size() < 2)
        return solid_background(stops.empty() ? kTransparent : stops.front().color);
    Background background = linear_gradient(angle_degrees, stops.front(), stops.back());
    background.between.assign(stops.begin() + 1, stops.end() - 1);
    return background;
}

}  // namespace qm::uikit
