#pragma once
// The colour arithmetic every view draws with: validated colour texts ("#RRGGBB" of the design
// tokens, "#RRGGBBAA" the program formats itself, alpha last) turned into the UI colour or
// into 0..255 components, the mix of two such colours, the blend and the hue-aware
// interpolation of two UI colours, the glass variant of a palette, and the
// entrance step that fades an element in while it slides into place.
//
// A text that is not a validated colour is a programming error here, not bad input: the
// callers pass design tokens checked when they were loaded, or texts formatted by this module.
// Such a text stops the program with "validated theme color".

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/preview/theme_tokens.h"
#include "uikit/color.h"
#include "uikit/style.h"

namespace qm {

// A colour as four channels on the 0..255 scale (alpha too).
struct HexComponents {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    bool operator==(const HexComponents&) const = default;
};

// The UI colour of a colour text: any number of leading "#" skipped, eight digits RRGGBBAA,
// otherwise RRGGBB with alpha 1. Allocates nothing.
uikit::Hsla theme_color_hsla(std::string_view text);
// The same colour in red, green and blue: what element colours and opacity() take.
uikit::Rgba theme_color_rgba(std::string_view text);

// Red, green and blue (0..1) as hue, saturation and lightness, with `alpha` as given.
uikit::Hsla rgb_to_hsla(float r, float g, float b, float alpha);

// The components of a colour text that starts with exactly one "#": nine characters are
// #RRGGBBAA, any other length #RRGGBB with alpha 255.
HexComponents hex_color_rgba(std::string_view text);

// The alpha-weighted mix of two colour texts as "#RRGGBBAA" (upper case): weight 0 gives the
// first, 1 the second; two fully transparent colours give "#00000000".
std::string mix_hex_colors(std::string_view first, std::string_view second, double weight);

// `b` mixed over `a` with weight `t`, alpha-weighted in RGB: blend(a, b, 0) is a, blend(a, b, 1)
// is b for colours that are not transparent; two weightless colours give all zeros.
uikit::Hsla blend_hsla_colors(uikit::Hsla a, uikit::Hsla b, float t);

// From `from` to `to` at `t`: hue along the shorter way round (a transparent end takes the other
// end's hue, saturation and lightness), the rest linear.
uikit::Hsla lerp_hsla(uikit::Hsla from, uikit::Hsla to, float t);

// The contrast of two colours by their relative luminance, (L1 + 0.05) / (L2 + 0.05) with the
// lighter one first: 1 for the same colour, 21 for black and white. Alpha is ignored.
float contrast_ratio(uikit::Hsla a, uikit::Hsla b);

// `color` when it reaches the contrast `minimum` against the opaque `background`, else the least
// mix of it towards black or white (the end that contrasts more with the background) that does,
// or that end itself. What a line of text takes so that it reads on any theme.
uikit::Hsla legible_color(uikit::Hsla color, uikit::Hsla background, float minimum);

// Components rounded half away from zero into 0..255 and written "#RRGGBBAA" (upper case).
std::string format_hex_rgba(const HexComponents& color);

// The palette of a window that shows its background picture through it: the background fully
// transparent ("#00000000"), the surface-like colours (surface, secondary, tertiary, selected,
// hover, searchBackground, tabActive, titleActive) faded to k x (1 - 0.85 x blend / 100) of
// their alpha with k from 0.60 to 0.76, selected, hover and tabActive first mixed towards the
// accent or borderSecondary; every other colour as it was. `blend` is a percentage, 0..100.
ThemeTokens glass_theme_colors(const ThemeTokens& colors, std::uint8_t blend);

// How far the entrance step slides an element in from the right, in pixels.
inline constexpr float kEntranceSlidePx = 18;

// One step of the entrance: at `progress` (0 to 1) the element's opacity is `progress` and its
// left inset (1 - progress) x 18 px, so it fades in while sliding into place from the right.
uikit::Style entrance_animation_step(uikit::Style style, float progress);

// The same step on an element that carries a style (a div, an image, ...), for with_animation.
template <class E>
E entrance_animation_step(E element, float progress) {
    element.style() = entrance_animation_step(std::move(element.style()), progress);
    return element;
}

}  // namespace qm
