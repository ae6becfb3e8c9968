#pragma once
// The card under the quick-paste list's active row: a flat rounded rectangle at rest, a
// three-colour gradient tilted 15 degrees from the vertical while emphasised, framed by a 1-px
// ring and a top highlight that cross-fades with the intensity. The gradient's two stop
// intervals are cut into segments (bands along its direction): an interval whose ends differ
// in alpha and colour is subdivided so that the fill blends the way the alpha-weighted mix
// does. The card is filled as one path with one gradient through every segment's ends.

#include <vector>

#include "uikit/color.h"
#include "uikit/geometry.h"

namespace qm::uikit {
class Window;
}

namespace qm {

struct HighlightCardStyle {
    uikit::Hsla rest_fill;
    uikit::Hsla gradient_start;  // at 0, the top-left side
    uikit::Hsla gradient_mid;    // at 0.55
    uikit::Hsla gradient_end;    // at 1, the bottom-right side
    uikit::Hsla ring;
    uikit::Hsla top_highlight_rest;
    uikit::Hsla top_highlight_active;
    float intensity = 0;  // 0..1

    bool operator==(const HighlightCardStyle&) const = default;
};

// One band of the gradient: `from` at `start`, `to` at `end` (0..1, start < end).
struct GradientSegment {
    uikit::Hsla from;
    uikit::Hsla to;
    float start = 0;
    float end = 0;

    bool operator==(const GradientSegment&) const = default;
};

// Appends the segments of [start, end] in position order (at most 256 from depth 0).
void subdivide_gradient_segment(uikit::Hsla from, uikit::Hsla to, unsigned depth,
                                std::vector<GradientSegment>& out, float start, float end);

// Paints the card for an element of `bounds` (the card is the bounds grown by 1 px) into the
// window's scene of the current frame.
void paint_highlight_card(const HighlightCardStyle& style, uikit::Bounds bounds,
                          uikit::Window& window);

}  // namespace qm
