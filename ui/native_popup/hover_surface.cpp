/*
 * Paints the hover popup into a premultiplied BGRA canvas and measures the text that sizes it. A
 * paint copies in a cached card background, draws the picture, then the text through either the
 * link layout or a one-entry cache of plain layouts, makes the inside of the card opaque and
 * blends the scroll thumb on top. Link clicks work in two stages: a paint stages a record of where
 * the link layout went, and commit_drawn_layout makes it the record that hover_surface_link_at
 * tests. Measuring uses the same layout state as painting, so it can replace a layout that an
 * earlier paint left there.
 */
#include "ui/native_popup/hover_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/util/utf.h"

namespace qm {

namespace {

// Font height before scaling; at scale 1.5 the text is laid out 21 pixels high.
constexpr double kFontLogicalSize = 14;

// Zero, negative, infinite and NaN scales count as 1, so the geometry derived from the result
// stays finite and positive for ordinary scales.
double usable_scale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

// Rounds half away from zero: scale 1.25 gives 17.5, hence 18 pixels. The clamp comes before the
// cast, so a huge scale cannot overflow the integer.
std::int32_t hover_font_pixels(double scale) {
    const double px = std::round(usable_scale(scale) * kFontLogicalSize);
    return static_cast<std::int32_t>(std::clamp(px, 1.0, 10000.0));
}

// Clamping before the cast matters: converting a double outside the byte's range would be
// undefined.
std::uint8_t channel_byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

uikit::Rgba to_rgba(HoverRgb c) {
    return uikit::Rgba{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1};
}

// Signed distance from a point to the edge of a rounded rectangle centred at (cx, cy) with half
// sizes hw, hh and corner radius r; negative inside.
double rounded_rect_distance(double px, double py, double cx, double cy, double hw, double hh,
                             double r) {
    // qx and qy measure how far the point lies beyond the rectangle through the corner centres.
    // With hw 10, r 4 and a point 12 to the right of the centre, qx is 6 and qy negative, so the
    // result is 6 - 4 = 2 pixels outside.
    const double qx = std::abs(px - cx) - hw + r;
    const double qy = std::abs(py - cy) - hh + r;
    // The hypot term acts beyond the corner centres and gives round corners; the min term acts
    // when both qx and qy are negative, deep inside, where the nearest straight edge decides.
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// The pixel columns [first, last) of row centre `py` whose centres lie strictly inside the
// rounded rectangle; an empty span when none do.
std::pair<std::int32_t, std::int32_t> inside_span(double py, double cx, double cy, double hw,
                                                  double hh, double r, std::int32_t width) {
    // Written as negations so that a NaN half size also gives an empty span.
    if (!(hw > 0) || !(hh > 0))
        return {0, 0};
    const double dy = std::abs(py - cy);
    if (dy >= hh)
        return {0, 0};
    double half = hw;
    // Rows within r of the top or bottom edge cross the corner arcs and are narrower. With hw 10,
    // hh 10, r 4 and dy 9, ey is 3 and half is 6 + sqrt(16 - 9), about 8.65.
    if (dy > hh - r) {
        const double ey = dy - (hh - r);
        half = hw - r + std::sqrt(std::max(r * r - ey * ey, 0.0));
    }
    // Centres x + 0.5 with |x + 0.5 - cx| < half.
    const auto first = static_cast<std::int32_t>(std::floor(cx - half - 0.5) + 1);
    // Floor plus one on the left and ceil on the right leave out centres exactly on the edge. For
    // cx 5 and half 2.5 the span is [3, 7): the centres 2.5 and 7.5 lie on the edge and are
    // excluded.
    const auto last = static_cast<std::int32_t>(std::ceil(cx + half - 0.5));
    return {std::clamp(first, 0, width), std::clamp(last, 0, width)};
}

// Rectangles that do not overlap give one with swapped edges, which empty() reports, so callers
// must test that or go through to_bounds.
HoverPixelRect intersect(const HoverPixelRect& a, const HoverPixelRect& b) {
    return HoverPixelRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
}

// An empty or inverted rectangle becomes a zero size, never a negative one, so a clip made from it
// has no area.
uikit::Bounds to_bounds(const HoverPixelRect& r) {
    if (r.empty())
        return uikit::Bounds{{static_cast<float>(r.left), static_cast<float>(r.top)}, {0, 0}};
    return uikit::Bounds{
        {static_cast<float>(r.left), static_cast<float>(r.top)},
        {static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top)}};
}

// Eases from 0 to 1 with zero slope at both ends: 0.25 gives about 0.16 and 0.5 gives 0.5. It
// expects u within 0..1, which its callers ensure by clamping.
double smoothstep(double u) {
    return u * u * (3 - 2 * u);
}

// Rounds a measured length up, so 12.1 becomes 13 and no partial pixel is lost. The cap is applied
// as a double because a float cannot hold 2147483647 exactly, and the cast would overflow just
// above it.
std::int32_t ceil_to_int(float value, std::int32_t at_least) {
    if (!std::isfinite(value))
        return at_least;
    return std::max(at_least, static_cast<std::int32_t>(
                                  std::min(std::ceil(static_cast<double>(value)), 2147483647.0)));
}

}  // namespace

// Both fills must stay grey: render_hover_background reads the red channel alone and uses it for
// all three.
HoverCardColors hover_card_colors(bool dark) {
    if (dark)
        return HoverCardColors{{27, 27, 27},       {72, 75, 82},    28.0 / 255,
                               {0xF0, 0xF0, 0xF0}, {102, 179, 255}, {0xF0, 0xF0, 0xF0}};
    return HoverCardColors{{250, 250, 250},    {212, 216, 222}, 22.0 / 255,
                           {0x1C, 0x1C, 0x1C}, {0, 89, 204},    {0x1C, 0x1C, 0x1C}};
}

// At scale 1.3 the margin is 10.4 rounded up to 11. render_hover_background derives its margin by
// the same rule; the two must agree or the scroll indicator would no longer line up with the card.
std::int32_t hover_card_margin(double scale) {
    if (!std::isfinite(scale) || !(scale > 0))
        return 8;
    return std::max(static_cast<std::int32_t>(std::min(std::ceil(8 * scale), 1.0e9)), 1);
}

// ---------------------------------------------------------------------------------------------
// Background, pill and indicator

std::vector<std::uint8_t> render_hover_background(std::int32_t width, std::int32_t height,
                                                  double scale, bool dark) {
    const std::int32_t n = std::max(width, 0);
    const std::int32_t h = std::max(height, 0);
    // Zero bytes are transparent pixels, so the early return below yields a fully transparent
    // window. The factors are widened before multiplying to keep the product out of 32-bit
    // arithmetic.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * static_cast<std::size_t>(h) * 4, 0);
    const double s = usable_scale(scale);
    const double m = std::max(std::ceil(8 * s), 1.0);
    // Without room between the two margins there is no card: at scale 1 a window 16 pixels wide or
    // high stays transparent.
    if (n <= 2 * m || h <= 2 * m)
        return out;
    const HoverCardColors colors = hover_card_colors(dark);
    const double fill = colors.fill.r;  // the fill is grey
    const double cx = n / 2.0;
    const double cy = h / 2.0;
    const double hw = (n - 2 * m) / 2;
    const double hh = (h - 2 * m) / 2;
    // The radius may not exceed a half side, or the distance formula would no longer describe the
    // shape of a small card.
    const double r = std::min({8 * s, hw, hh});
    // The solid interior: the card shrunk by s + 0.5 on every side.
    const double shrink = s + 0.5;
    // Deeper than s + 0.5 the formulas below give full fill and no border, so these pixels can be
    // copied without computing a distance. On a very small card the half sizes turn negative, the
    // span is empty and each pixel takes the long way.
    const double inner_hw = hw - shrink;
    const double inner_hh = hh - shrink;
    const double inner_r =
        std::min({std::max(r - shrink, 0.0), std::max(inner_hw, 0.0), std::max(inner_hh, 0.0)});
    const std::uint8_t solid[4] = {channel_byte(fill), channel_byte(fill), channel_byte(fill), 255};

    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * n * 4;
        const double py = y + 0.5;
        const auto [first, last] = inside_span(py, cx, cy, inner_hw, inner_hh, inner_r, n);
        for (std::int32_t x = 0; x < n; ++x) {
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            if (x >= first && x < last) {
                std::memcpy(p, solid, 4);
                continue;
            }
            const double d = rounded_rect_distance(x + 0.5, py, cx, cy, hw, hh, r);
            // Coverage of the card, falling from 1 to 0 over the pixel that straddles the edge; a
            // centre exactly on the edge gets one half.
            const double a = std::clamp(0.5 - d, 0.0, 1.0);
            // The shadow fades to zero at m - 0.5, the distance from the card's straight edge to
            // the centre of the outermost pixel, so it is not cut off visibly at the window
            // border.
            const double k = 1 - std::min(std::max(d, 0.0) / std::max(m - 0.5, 0.5), 1.0);
            // The shadow shows only where the card does not cover. In the dark theme at scale 1, a
            // pixel with d 1.5 has a 0 and k 0.8, so alpha is 28 x 0.512, rounded to 14.
            const double alpha =
                std::min(std::round((a + colors.shadow_peak * k * k * k * (1 - a)) * 255), 255.0);
            // Coverage of the fill, which is the card shrunk by the border width s; what remains
            // of a is border. At scale 1, d -0.5 gives f 0 and b 1, pure border, and d -1.5 gives
            // pure fill.
            const double f = std::clamp(0.5 - (s + d), 0.0, 1.0);
            const double b = std::max(a - f, 0.0);
            const auto channel = [&](double border) {
                // A premultiplied channel may not exceed its alpha, which separate rounding could
                // otherwise cause. The shadow is black and adds to alpha alone.
                return channel_byte(std::min({std::round(f * fill + b * border), 255.0, alpha}));
            };
            p[0] = channel(colors.border.b);
            p[1] = channel(colors.border.g);
            p[2] = channel(colors.border.r);
            p[3] = channel_byte(alpha);
        }
    }
    return out;
}

void fill_hover_pill(std::span<std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                     std::size_t stride, HoverRectF rect, HoverRgb color, double opacity) {
    // The negated comparisons also turn away NaN in the opacity or the rectangle, before any value
    // is cast to an integer.
    if (pixels.empty() || width <= 0 || height <= 0 || !(opacity > 0) ||
        !(rect.left < rect.right) || !(rect.top < rect.bottom))
        return;
    const auto clip = [](double v, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // Rounding outwards takes in partly covered edge pixels; clip then keeps the loops within the
    // window.
    const std::int32_t x0 = clip(std::floor(rect.left), width);
    const std::int32_t x1 = clip(std::ceil(rect.right), width);
    const std::int32_t y0 = clip(std::floor(rect.top), height);
    const std::int32_t y1 = clip(std::ceil(rect.bottom), height);
    const double hw = (rect.right - rect.left) / 2;
    const double hh = (rect.bottom - rect.top) / 2;
    const double cx = rect.left + hw;
    const double cy = rect.top + hh;
    // Half of the shorter side as radius is what makes the ends fully round.
    const double r = std::min(hw, hh);
    const double strength = std::min(opacity, 1.0);
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        // Stops at the first row that would run past the buffer. Later rows lie further on, so
        // none of them could fit either.
        if (row + static_cast<std::size_t>(x1) * 4 > pixels.size())
            break;
        for (std::int32_t x = x0; x < x1; ++x) {
            const double d = rounded_rect_distance(x + 0.5, y + 0.5, cx, cy, hw, hh, r);
            const double c = std::clamp(0.5 - d, 0.0, 1.0) * strength;
            if (!(c > 0))
                continue;
            std::uint8_t* p = pixels.data() + row + static_cast<std::size_t>(x) * 4;
            // Source-over blending, where color times c is the premultiplied source. Indicator 240
            // over fill 27 at c 0.3 gives 72 + 18.9, stored as 91.
            p[0] = channel_byte(color.b * c + p[0] * (1 - c));
            p[1] = channel_byte(color.g * c + p[1] * (1 - c));
            p[2] = channel_byte(color.r * c + p[2] * (1 - c));
            // Where the pixel below is already opaque, alpha stays 255.
            p[3] = channel_byte(255 * c + p[3] * (1 - c));
        }
    }
}

double hover_scroll_indicator_opacity(double t) {
    if (!std::isfinite(t) || t < 0)
        return 0;
    if (t < 90)
        return smoothstep(std::clamp(t / 90, 0.0, 1.0));
    if (t < 900)
        return 1;
    if (t < 1140)
        return 1 - smoothstep(std::clamp((t - 900) / 240, 0.0, 1.0));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// HoverSurface

HoverSurfacePixels HoverSurface::pixels() const {
    // The size is the window's while the stride is the canvas's, which may be wider, so readers
    // must step by stride and not by width x 4.
    if (!canvas_)
        return {};
    return HoverSurfacePixels{width_, height_, canvas_->stride(), canvas_->pixels()};
}

std::int32_t HoverSurface::canvas_width() const {
    return canvas_ ? canvas_->width() : 0;
}

std::int32_t HoverSurface::canvas_height() const {
    return canvas_ ? canvas_->height() : 0;
}

// Holds one layout, so the returned reference is valid only until a call with another text, wrap,
// size or theme replaces it. The theme is part of the key because the text colour is built into
// the layout.
const uikit::CanvasTextLayout& HoverSurface::plain_layout(std::u16string_view text,
                                                          std::optional<float> wrap,
                                                          std::int32_t font_size, bool dark) {
    if (plain_ && plain_->font_size == font_size && plain_->dark == dark && plain_->wrap == wrap &&
        plain_->text == text)
        return plain_->layout;
    const std::int32_t width = wrap ? static_cast<std::int32_t>(*wrap) : 0;
    uikit::CanvasTextLayout layout(
        to_utf8(text),
        uikit::CanvasFont{std::string(kHoverFontFamily), static_cast<float>(font_size)}, wrap,
        to_rgba(hover_card_colors(dark).text));
    // The new layout is complete before the old entry is dropped.
    plain_.reset();
    plain_.emplace(
        PlainLayout{std::u16string(text), width, font_size, dark, wrap, std::move(layout)});
    return plain_->layout;
}

Expected<bool, std::string> paint_hover_surface(HoverSurface& surface, std::int32_t width,
                                                std::int32_t height,
                                                const HoverPaintRequest& request) {
    if (width <= 0 || height <= 0)
        return false;
    // Checked before the surface is touched, so a mismatched frame leaves the earlier pixels and
    // records as they were. A frame of 2 x 3 pixels must have exactly 24 bytes.
    if (request.frame) {
        const HoverFramePixels& frame = *request.frame;
        const std::size_t needed = static_cast<std::size_t>(frame.width) * frame.height * 4;
        if (frame.width == 0 || frame.height == 0 || frame.bytes.size() != needed)
            return std::unexpected("Hover frame of " + std::to_string(frame.width) + " x " +
                                   std::to_string(frame.height) + " pixels has " +
                                   std::to_string(frame.bytes.size()) + " bytes");
    }
    const std::int32_t px = hover_font_pixels(request.scale);

    // The canvas is kept while it holds the window, replaced when it is narrower or lower.
    if (!surface.canvas_ || surface.canvas_->width() < width ||
        surface.canvas_->height() < height) {
        // The new canvas is held locally until it exists; on failure the surface keeps its old
        // canvas and size.
        auto canvas = uikit::OffscreenCanvas::create(width, height);
        if (!canvas)
            return std::unexpected("Could not create hover drawing surface: " + canvas.error());
        surface.canvas_ = std::move(*canvas);
    }
    surface.width_ = width;
    surface.height_ = height;
    uikit::OffscreenCanvas& canvas = *surface.canvas_;
    // A paint that stops at a failed picture returns with its clip still set, so the clip is
    // cleared here.
    canvas.set_clip(std::nullopt);
    // Without this, a paint that draws no links would let commit_drawn_layout bring back an older
    // link record.
    surface.staged_layout_.reset();

    // Background, cached per theme, size and scale.
    HoverSurface::Background& background = surface.background_;
    // The theme is an empty optional before the first render, so it differs from either value and
    // forces that render.
    if (background.dark != request.dark || background.width != width ||
        background.height != height || background.scale != request.scale) {
        background.pixels = render_hover_background(width, height, request.scale, request.dark);
        background.width = width;
        background.height = height;
        background.dark = request.dark;
        background.scale = request.scale;
    }
    const std::span<std::uint8_t> bytes = canvas.pixels();
    const std::size_t stride = canvas.stride();
    // Rows are copied one at a time because the canvas stride can be larger than a window row. The
    // copy also wipes out the previous paint within the window.
    const std::size_t row_bytes = static_cast<std::size_t>(std::min(width, background.width)) * 4;
    for (std::int32_t y = 0; y < std::min(height, background.height); ++y) {
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * stride,
                    background.pixels.data() + static_cast<std::size_t>(y) * background.width * 4,
                    row_bytes);
    }

    const HoverCardColors colors = hover_card_colors(request.dark);
    const std::int32_t inset = request.inset;
    const HoverPixelRect client{0, 0, width, height};
    const HoverPixelRect inset_rect =
        intersect(HoverPixelRect{inset, inset, width - inset, height - inset}, client);
    canvas.set_clip(to_bounds(inset_rect));

    const std::int32_t margin = hover_card_margin(request.scale);
    // Scrolling moves the text's origin up, possibly above the window: inset 12 and offset 30 give
    // -18, and the clip hides what sticks out.
    std::int32_t text_top = inset - request.scroll_offset;
    if (request.frame) {
        const HoverFramePixels& frame = *request.frame;
        const uikit::Bounds dest{
            {static_cast<float>((width - request.image_width) / 2), static_cast<float>(inset)},
            {static_cast<float>(request.image_width), static_cast<float>(request.image_height)}};
        auto drawn = canvas.draw_picture(
            dest, uikit::BgraPixels{static_cast<int>(frame.width), static_cast<int>(frame.height),
                                    frame.bytes});
        if (!drawn)
            return std::unexpected(drawn.error());
        // A caption starts below the picture with a gap of inset - margin, the same as between
        // card edge and picture. With inset 20, picture height 100 and margin 8 it starts at 132,
        // the picture ending at 120. The scroll offset plays no part here.
        text_top = request.image_height + 2 * inset - margin;
    }
    // The bottom lies scroll_range below the visible area, making room for the full height of the
    // scrolled text.
    const HoverPixelRect text_rect{inset, text_top, width - inset,
                              request.scroll_range + height - inset};

    if (!request.text.empty()) {
        HoverLinkTextState& links = surface.link_text_;
        if (hover_text_has_links(links, request.text, request.truncated)) {
            const HoverLinkLayout& layout = build_hover_link_layout(
                links, request.text, width - 2 * inset, px, request.truncated, request.dark);
            // This is both the drawing clip and the area that takes clicks, so links scrolled out
            // of view do not respond.
            const HoverPixelRect bound = intersect(intersect(text_rect, inset_rect), client);
            if (!bound.empty()) {
                canvas.set_clip(to_bounds(bound));
                canvas.clear(to_rgba(colors.fill));
                canvas.draw_text(layout.layout,
                                 {static_cast<float>(inset), static_cast<float>(text_top)});
                // A repaint that puts the layout in the same place for the same generation, such
                // as a step of the indicator's fade, yields an equal record, and links stay
                // clickable without a gap.
                const HoverDrawnLayout record{request.generation, inset, text_top, bound};
                surface.staged_layout_ = record;
                // No click may be tested against a layout that this paint replaces.
                if (surface.current_layout_ != record)
                    surface.current_layout_.reset();
            }
        } else {
            // At least one pixel, since an inset of half the window or more would leave a zero or
            // negative wrap width.
            const float wrap = static_cast<float>(std::max(text_rect.right - text_rect.left, 1));
            const uikit::CanvasTextLayout& layout =
                surface.plain_layout(request.text, wrap, px, request.dark);
            canvas.set_clip(to_bounds(intersect(text_rect, inset_rect)));
            canvas.draw_text(layout, {static_cast<float>(inset), static_cast<float>(text_top)});
            // Plain text has nothing to click, so the old record goes at once instead of waiting
            // for the commit.
            surface.current_layout_.reset();
            surface.staged_layout_.reset();
        }
    }
    canvas.set_clip(std::nullopt);

    // The inside of the card is opaque whatever was drawn there.
    for (std::int32_t y = inset_rect.top; y < inset_rect.bottom; ++y) {
        // inset_rect was cut to the client area, so these writes stay within the window's part of
        // the canvas.
        std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = inset_rect.left; x < inset_rect.right; ++x)
            row[static_cast<std::size_t>(x) * 4 + 3] = 255;
    }

    // Scroll indicator: text previews that scroll, after a wheel turn.
    if (!request.frame && request.scroll_range > 0 && request.wheel_elapsed_ms) {
        const double opacity = hover_scroll_indicator_opacity(*request.wheel_elapsed_ms);
        const double s = usable_scale(request.scale);
        const double gap = 3 * s;
        // The track runs inside the card, a gap from its top and bottom edges. At scale 1, height
        // 200 and margin 8 it is 200 - 22 = 178 pixels long.
        const double track = height - 2 * (margin + gap);
        const double viewport = height - 2.0 * inset;
        if (track > 0 && viewport > 0) {
            const double range = request.scroll_range;
            // Limited to the track because std::clamp needs its lower bound not to exceed the
            // upper one.
            const double shortest = std::min(24 * s, track);
            // The thumb takes the share of the track that the viewport has of the whole text. With
            // track 178, viewport 176 and range 176 it is 89 long.
            const double thumb = std::clamp(track * viewport / (viewport + range), shortest, track);
            const double offset = std::min(std::max<double>(request.scroll_offset, 0), range);
            // Maps offset 0 to the top of the track and the full range to its end. In the same
            // example offset 88 puts the thumb at 11 + 0.5 x 89 = 55.5. The range is above zero
            // here, so the division is defined.
            const double top = margin + gap + offset / range * (track - thumb);
            const double right = width - margin - gap;
            fill_hover_pill(bytes, width, height, stride,
                            HoverRectF{right - 4 * s, top, right, top + thumb}, colors.indicator,
                            opacity * 0.3);
        }
    }
    return true;
}

std::optional<HoverLink> hover_surface_link_at(const HoverSurface& surface,
                                               std::uint64_t generation, std::int32_t x,
                                               std::int32_t y) {
    const std::optional<HoverDrawnLayout>& record = surface.current_layout();
    // The generation test rejects clicks meant for another preview than the one the record was
    // drawn for.
    if (!record || record->generation != generation || !record->clip.contains(x, y))
        return std::nullopt;
    // Subtracting the recorded origin turns window pixels into layout coordinates, which takes
    // scrolling into account.
    const HoverLink* link =
        hover_link_at(surface.link_text(), uikit::Point{static_cast<float>(x - record->origin_x),
                                                        static_cast<float>(y - record->origin_y)});
    if (!link)
        return std::nullopt;
    // Returns a copy, so the result does not depend on the link state staying unchanged.
    return *link;
}

// ---------------------------------------------------------------------------------------------
// Measuring

std::pair<std::int32_t, std::int32_t> measure_hover_text(HoverSurface& surface,
                                                         std::u16string_view text, bool truncated,
                                                         bool dark, std::int32_t max_width,
                                                         std::int32_t font_height) {
    if (text.empty())
        return {font_height, font_height};
    if (auto linked = measure_hover_link_text(surface.link_text_, text, max_width, font_height,
                                              truncated, dark))
        return *linked;
    const std::int32_t px = std::max(font_height, 1);
    const uikit::CanvasTextLayout& unwrapped = surface.plain_layout(text, std::nullopt, px, dark);
    // Width and line count must be read now: the next plain_layout call may replace the layout
    // that unwrapped refers to.
    const float widest = unwrapped.size().width;
    const std::size_t lines = unwrapped.lines().size();
    // The font height wins over max_width when the two conflict, so the result can be wider than
    // max_width if that is smaller than the font height.
    std::int32_t width =
        std::max(std::min(max_width, ceil_to_int(widest, font_height)), font_height);
    const uikit::CanvasTextLayout* wrapped =
        &surface.plain_layout(text, static_cast<float>(std::max(width, 1)), px, dark);
    // Line breaking counts the overhang of a line's last glyph past its advance, so a line laid
    // out exactly as wide as it measured can break once more: widen it by the pixels that takes.
    for (std::int32_t extra = 0;
         extra < font_height && width < max_width && wrapped->lines().size() > lines; ++extra) {
        // Stops once the line count is back to the unwrapped one, at max_width, or after
        // font_height extra pixels. Text that truly needs wrapping has normally reached max_width
        // already and skips the loop.
        ++width;
        wrapped = &surface.plain_layout(text, static_cast<float>(width), px, dark);
    }
    // The last layout stays cached, so a paint with the same text, font size, theme and wrap width
    // need not lay it out again.
    return {width, ceil_to_int(wrapped->size().height, font_height)};
}

std::optional<std::pair<std::int32_t, std::int32_t>> measure_hover_caption(
    HoverSurface& surface, std::u16string_view caption, bool truncated, bool dark,
    std::int32_t max_width, std::int32_t font_height) {
    if (caption.empty())
        return std::pair{0, 0};
    if (auto linked = measure_hover_link_text(surface.link_text_, caption, max_width, font_height,
                                              truncated, dark))
        return linked;
    // Checked after the empty caption, which measures (0, 0) whatever the width.
    if (max_width < 1)
        return std::nullopt;
    // Laid out once at the full width, without the widening loop of measure_hover_text; the size
    // is copied out of the cached layout.
    const uikit::Size size =
        surface.plain_layout(caption, static_cast<float>(max_width), std::max(font_height, 1), dark)
            .size();
    // White space hanging at a wrap is not drawn: the caption is at most as wide as its width.
    const std::int32_t width = std::min(ceil_to_int(size.width, 0), max_width);
    const std::int32_t height = ceil_to_int(size.height, 0);
    // With 0 as the lower bound above, a non-finite or zero measurement ends here as no result,
    // not as a caption without area.
    if (width < 1 || height < 1)
        return std::nullopt;
    return std::pair{width, height};
}

}  // namespace qm
