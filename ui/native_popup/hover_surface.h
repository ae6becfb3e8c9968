#pragma once
// The hover popup's pixels: a rounded card with a one-pixel border and a soft shadow on a
// transparent window, the preview's picture (or the current frame of an animation) at the top,
// the text with its links coloured and underlined, and a fading scroll indicator; and the
// measuring of a preview's text that sizes the popup.
//
// The surface belongs to the popup window and is used only on the popup's thread, under the
// window's surface lock: it keeps its canvas, its background (rendered once per size, scale and
// theme), the link text state and the record of the link layout last drawn, which click tests
// read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "ui/native_popup/hover_text_links.h"
#include "uikit/offscreen_canvas.h"

namespace qm {

// A colour of the card, 0..255 per channel.
struct HoverRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const HoverRgb&) const = default;
};

// The card's colours per theme.
struct HoverCardColors {
    HoverRgb fill;
    HoverRgb border;
    double shadow_peak = 0;  // the shadow's strongest alpha, 0..1
    HoverRgb text;
    HoverRgb link;
    HoverRgb indicator;
};
HoverCardColors hover_card_colors(bool dark);

// The card's distance from the window edge at a scale (physical pixels per logical pixel): the
// smallest integer not below 8 x scale, at least 1; 8 when the scale is not a finite positive
// number.
std::int32_t hover_card_margin(double scale);

// The frame of the preview's picture to draw: `width` x `height` pixels of opaque BGRA, rows top
// to bottom.
struct HoverFramePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> bytes;
};

// What one paint draws, from the shown preview and the popup's display state.
struct HoverPaintRequest {
    // The preview text (UTF-16) and whether it was cut from a longer one.
    std::u16string_view text;
    bool truncated = false;
    bool dark = false;
    // The picture's current frame; none for a text preview.
    std::optional<HoverFramePixels> frame;
    // The popup generation of the shown preview (recorded with the link layout drawn).
    std::uint64_t generation = 0;
    double scale = 1;
    // Distance of picture and text from the window edge.
    std::int32_t inset = 0;
    // The picture's drawn size.
    std::int32_t image_width = 0;
    std::int32_t image_height = 0;
    // Vertical scroll of the text; the range is the largest offset.
    std::int32_t scroll_offset = 0;
    std::int32_t scroll_range = 0;
    // Milliseconds since the last wheel scroll (the scroll indicator's fade); none: never
    // scrolled.
    std::optional<double> wheel_elapsed_ms;
};

// A rectangle in window pixels: left and top inclusive, right and bottom exclusive.
struct HoverPixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const HoverPixelRect&) const = default;
    bool empty() const { return left >= right || top >= bottom; }
    bool contains(std::int32_t x, std::int32_t y) const {
        return left <= x && x < right && top <= y && y < bottom;
    }
};

// Where a link layout was drawn: for the preview of `generation`, with its top-left at
// (origin_x, origin_y) and cut to `clip`.
struct HoverDrawnLayout {
    std::uint64_t generation = 0;
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    HoverPixelRect clip;

    bool operator==(const HoverDrawnLayout&) const = default;
};

// The pixels of a paint: the window's width x height pixels at the start of `bytes`, 32-bit
// BGRA with premultiplied alpha, rows top to bottom and `stride` bytes apart.
struct HoverSurfacePixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;
    std::span<const std::uint8_t> bytes;
};

class HoverSurface {
public:
    // The last paint's pixels (empty before the first).
    HoverSurfacePixels pixels() const;

    HoverLinkTextState& link_text() { return link_text_; }
    const HoverLinkTextState& link_text() const { return link_text_; }

    // The link layout of the last paint that was presented, which clicks are tested against.
    const std::optional<HoverDrawnLayout>& current_layout() const { return current_layout_; }
    // The link layout of the last paint, before it is presented.
    const std::optional<HoverDrawnLayout>& staged_layout() const { return staged_layout_; }
    // The last paint reached the screen: its layout record becomes the current one.
    void commit_drawn_layout() { current_layout_ = staged_layout_; }

    // The canvas' own size (at least the window's; it grows, never shrinks).
    std::int32_t canvas_width() const;
    std::int32_t canvas_height() const;

private:
    friend Expected<bool, std::string> paint_hover_surface(HoverSurface&, std::int32_t,
                                                           std::int32_t, const HoverPaintRequest&);
    friend std::pair<std::int32_t, std::int32_t> measure_hover_text(HoverSurface&,
                                                                    std::u16string_view, bool, bool,
                                                                    std::int32_t, std::int32_t);
    friend std::optional<std::pair<std::int32_t, std::int32_t>> measure_hover_caption(
        HoverSurface&, std::u16string_view, bool, bool, std::int32_t, std::int32_t);

    struct Background {
        std::vector<std::uint8_t> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::optional<bool> dark;  // none before the first render
        double scale = 0;
    };
    // A text without links, laid out for the width, size and theme it was drawn with.
    struct PlainLayout {
        std::u16string text;
        std::int32_t width = 0;
        std::int32_t font_size = 0;
        bool dark = false;
        std::optional<float> wrap;
        uikit::CanvasTextLayout layout;
    };
    const uikit::CanvasTextLayout& plain_layout(std::u16string_view text, std::optional<float> wrap,
                                                std::int32_t font_size, bool dark);

    std::optional<uikit::OffscreenCanvas> canvas_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    Background background_;
    std::optional<PlainLayout> plain_;
    HoverLinkTextState link_text_;
    std::optional<HoverDrawnLayout> current_layout_;
    std::optional<HoverDrawnLayout> staged_layout_;
};

// Paints the popup for a window of width x height pixels. False when the window has no area
// (nothing is painted); an error text when the canvas cannot be made or the frame's bytes do not
// match its size (the previous pixels stay).
Expected<bool, std::string> paint_hover_surface(HoverSurface& surface, std::int32_t width,
                                                std::int32_t height,
                                                const HoverPaintRequest& request);

// The card on a transparent window, rendered into BGRA pixels (premultiplied, width x height,
// rows top to bottom): antialiased rounded card with its border `scale` pixels wide, and the
// shadow in the margin around it.
std::vector<std::uint8_t> render_hover_background(std::int32_t width, std::int32_t height,
                                                  double scale, bool dark);

// A pill (fully rounded ends) blended over the pixels with `opacity`: the scroll indicator's
// thumb. Rectangle: left, top, right, bottom in pixels.
struct HoverRectF {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};
void fill_hover_pill(std::span<std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                     std::size_t stride, HoverRectF rect, HoverRgb color, double opacity);

// The scroll indicator's opacity `elapsed_ms` after a wheel scroll: fading in over 90 ms, full
// until 900 ms, fading out until 1140 ms.
double hover_scroll_indicator_opacity(double elapsed_ms);

// The link under a point of the window (client pixels), tested against the link layout last
// presented: none unless that layout was drawn for `generation`, its clip holds the point and
// the point lies on a link's character.
std::optional<HoverLink> hover_surface_link_at(const HoverSurface& surface,
                                               std::uint64_t generation, std::int32_t x,
                                               std::int32_t y);

// The size of a preview text laid out at most `max_width` wide with the font `font_height`
// pixels high (an empty text: font height by font height). Text with links measures as it is
// drawn with them; plain text is as wide as its widest line, at most `max_width`, and as high as
// it wraps at that width; each at least the font height.
std::pair<std::int32_t, std::int32_t> measure_hover_text(HoverSurface& surface,
                                                         std::u16string_view text, bool truncated,
                                                         bool dark, std::int32_t max_width,
                                                         std::int32_t font_height);

// The size of a picture's caption wrapped at `max_width`: (0, 0) for an empty caption; none
// when it cannot be measured within the width.
std::optional<std::pair<std::int32_t, std::int32_t>> measure_hover_caption(
    HoverSurface& surface, std::u16string_view caption, bool truncated, bool dark,
    std::int32_t max_width, std::int32_t font_height);

}  // namespace qm
