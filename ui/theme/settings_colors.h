#pragma once
// The colour values of the settings' colour controls and the arithmetic between them.
//
// Two colour text forms meet here and must not be confused:
// - configuration colours, the form colour settings are stored and shown in: "#AARRGGBB"
//   (alpha first) or "#RRGGBB" (alpha FF); read by parse_argb_hex, written upper case by
//   format_argb_hex;
// - theme colours, the form of the design tokens and of colours derived from them: "#RRGGBB" or
//   "#RRGGBBAA" (alpha last); read by parse_theme_color.
// So "#11223344" is alpha 0x11 as a configuration colour and alpha 0x44 as a theme colour.
//
// The picker works in hue/saturation/value (HsvaColor); the conversions to and from bytes keep a
// grey's hue where it was, so dragging the value to black and back does not lose the hue.
// Everything here is pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/color.h"

namespace qm {

// Four bytes: alpha, red, green, blue.
struct ArgbColor {
    std::uint8_t a = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const ArgbColor&) const = default;
};

// The picker's working colour: hue in degrees (0..359.99), saturation, value and alpha in 0..1.
struct HsvaColor {
    float h = 0;
    float s = 0;
    float v = 0;
    float a = 1;

    bool operator==(const HsvaColor&) const = default;
};

// A theme colour: red, green and blue as whole numbers 0..255, alpha 0..1.
struct ThemeRgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    bool operator==(const ThemeRgba&) const = default;
};

// The largest hue a HsvaColor stores (360 would be the same colour as 0).
inline constexpr float kMaxStoredHue = 359.99f;
// A difference at most this small counts as none when testing for grey and black.
inline constexpr float kColorEpsilon = 1.1920929e-7f;

// A configuration colour text: white space around it ignored, then "#" and exactly six or eight
// hex digits of either case ("#RRGGBB" is alpha FF, "#AARRGGBB" alpha first). None otherwise.
std::optional<ArgbColor> parse_argb_hex(std::string_view text);

// "#AARRGGBB" in upper-case hex digits.
std::string format_argb_hex(ArgbColor color);

// A typed colour text as the configuration stores it: "#AARRGGBB" when it parses, otherwise the
// text unchanged (the core then refuses it with its own message).
std::string normalized_argb_hex_text(std::string_view text);

// The bytes of a hue/saturation/value colour: channels and alpha rounded half away from zero
// and clamped to 0..255; a hue outside 0..360 lands in the last sextant; NaN gives 0.
ArgbColor hsva_to_argb(HsvaColor color);

// The picker colour of `color`. A grey (or black) keeps `previous.h` as its hue; the alpha is
// the colour's own, or `previous.a` when `keep_alpha` is set (a screen pixel is opaque and
// leaves the picker's alpha alone). A picker opened afresh passes HsvaColor{} (hue 0).
HsvaColor argb_to_hsva(ArgbColor color, const HsvaColor& previous, bool keep_alpha);

// The UI colour of `color` (hue as a fraction of the turn; a grey has hue 0).
uikit::Hsla argb_to_hsla(ArgbColor color);

// A validated theme colour text: "#RRGGBB" (alpha 1) or "#RRGGBBAA" (alpha last), white space
// around it ignored. Any other text is a broken invariant and stops the program with
// "validated theme color".
ThemeRgba parse_theme_color(std::string_view text);

}  // namespace qm
