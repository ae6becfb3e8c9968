#pragma once
// Where the hover popup goes and how large it is. Every rule is in logical pixels scaled by the
// owner window's scale: a text preview sits beside the hovered row, an image preview beside the
// whole owner window, and both stay inside the work area of the monitor nearest to the row. The
// functions are pure: the window layer supplies the monitors, the owner window's rectangle and
// the measured text, and applies the result.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "ui/hover/hover_registry.h"

namespace qm {

class HoverSurface;
struct HoverPopupContent;

// One monitor: its whole area and its work area (without panels and docks).
struct HoverMonitor {
    HoverScreenRect bounds;
    HoverScreenRect work_area;
};

// The work area of the monitor nearest to the rectangle: the one it overlaps most, else the one
// closest to it (the first listed on a tie); none without monitors.
std::optional<HoverScreenRect> hover_work_area_for(const HoverScreenRect& anchor,
                                                   std::span<const HoverMonitor> monitors);

// The popup's layout quantities in physical pixels at a scale (a scale that is not a positive
// finite number counts as 1).
struct HoverLayoutMetrics {
    std::int32_t margin = 0;   // the card's distance from the window edge
    std::int32_t spacing = 0;  // the content's distance from the card edge
    std::int32_t chrome = 0;   // 2 x (spacing + margin), on both axes
    std::int32_t gap = 0;      // between the anchor (or the owner window) and the popup
    std::int32_t font_height = 0;
    std::int32_t max_width = 0;
    std::int32_t max_height = 0;
    std::int32_t text_width_limit = 0;

    bool operator==(const HoverLayoutMetrics&) const = default;
};
HoverLayoutMetrics hover_layout_metrics(double scale, bool image, const HoverScreenRect& work_area);

// The top-left corner of a text preview of width x height: right of the anchor, else left of
// it, else overlapping it horizontally and above it when there is room; always clamped into the
// work area (its left and top edges winning over the right and bottom ones).
std::pair<std::int32_t, std::int32_t> place_text_popup(const HoverScreenRect& anchor,
                                                       const HoverScreenRect& work_area,
                                                       std::int32_t width, std::int32_t height,
                                                       std::int32_t gap);

// The measured size of the preview text laid out at most `max_width` wide with a font
// `font_height` pixels high.
using HoverTextMeasure = std::function<std::pair<std::int32_t, std::int32_t>(
    std::int32_t max_width, std::int32_t font_height)>;
// The same for an image's caption; none when it cannot be measured within the width.
using HoverCaptionMeasure = std::function<std::optional<std::pair<std::int32_t, std::int32_t>>(
    std::int32_t max_width, std::int32_t font_height)>;

// The scroll state of a shown preview: the text's vertical offset, the wheel delta not yet turned
// into scrolling and the largest offset (0: no scrolling). A new preview starts at the top.
struct HoverScrollState {
    std::int32_t offset = 0;
    std::int32_t wheel_remainder = 0;
    std::int32_t range = 0;

    bool operator==(const HoverScrollState&) const = default;
};

// Where and how large the popup is shown.
struct HoverPopupPlacement {
    HoverScreenRect rect;          // the popup window's rectangle on the screen
    std::int32_t image_width = 0;  // the drawn image size (0 for text)
    std::int32_t image_height = 0;
    HoverScrollState scroll;
    std::int32_t inset = 0;  // spacing + margin: window edge to content

    bool operator==(const HoverPopupPlacement&) const = default;
};

// A text preview: the text measured at the text width limit (less the chrome), the popup as
// high as the text but at most the maximum height (the hidden part becomes the scroll range)
// and at least one line, placed by place_text_popup.
HoverPopupPlacement place_hover_text_popup(const HoverScreenRect& anchor,
                                           const HoverScreenRect& work_area, double scale,
                                           const HoverTextMeasure& measure);

// An image preview of an image_width x image_height picture beside the owner window: the side
// that holds it (right first), the picture scaled down to the space and height left (never up)
// with its caption below. None when it does not fit (no room beside the owner, no height left
// for the picture, a caption that cannot be measured): the popup is then hidden.
std::optional<HoverPopupPlacement> place_hover_image_popup(
    const HoverScreenRect& anchor, const HoverScreenRect& owner, const HoverScreenRect& work_area,
    double scale, std::int32_t image_width, std::int32_t image_height,
    const HoverCaptionMeasure& measure_caption);

// The placement of a shown content, measured with the popup's surface (under its lock): an
// image preview when the content has an image (beside `owner`, the owner window's rectangle),
// else a text preview. None when an image preview does not fit.
std::optional<HoverPopupPlacement> place_hover_popup(
    HoverSurface& surface, const HoverPopupContent& content, const HoverScreenRect& anchor,
    const HoverScreenRect& owner, const HoverScreenRect& work_area, double scale);

}  // namespace qm
