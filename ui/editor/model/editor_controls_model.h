#pragma once
// The arithmetic behind the editor window's small controls, kept apart from the views so that
// each rule can be checked on its own: the character and line counter of a text body, the icon
// file that stands for an item kind, and the colours of a button's hover fade (the blend of its
// base and hover backgrounds at a fade value, and the lighter accent the primary button fades
// to).
//
// Everything here is a pure function of its arguments.

#include <cstdint>
#include <string_view>

#include "uikit/color.h"

namespace qm {

// The characters and lines of a text body as the editor counts them.
struct CharLineCount {
    std::uint64_t chars = 0;
    std::uint64_t lines = 0;

    bool operator==(const CharLineCount&) const = default;
};

// Characters are Unicode scalar values (every UTF-8 byte that is not a continuation byte
// counts once; CR LF is two characters). Lines are the line breaks plus one, CR LF, CR and LF
// each counting as one break; the empty text has 0 lines.
CharLineCount count_chars_and_lines(std::string_view text);

// The icon file that stands for an item kind ("TextClipItem" -> "text.svg", a favorite folder's
// pseudo-kind "FavoriteClipItem" -> "folder-closed.svg"); "clipboard.svg" for every kind it does
// not know, the messenger rich text and the empty kind included.
std::string_view clip_kind_icon(std::string_view kind);

// The background of a button at fade value `fade` (clamped to 0..1) between its base and its
// hover colour: a transparent end takes the other end's hue, saturation and lightness so that
// only the alpha fades; otherwise the hue moves the shorter way round the colour circle and the
// other channels linearly.
uikit::Hsla hover_fade_background(uikit::Hsla base, uikit::Hsla hover, float fade);

// The hover colour of the primary button: `color` in RGB with each channel (clamped to 0..1)
// multiplied by 1.08 and capped at 1, its alpha kept.
uikit::Hsla lighten_for_hover(uikit::Hsla color);

}  // namespace qm
