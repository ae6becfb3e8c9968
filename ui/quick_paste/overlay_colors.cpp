/*
 * Turns theme colour texts into the finished colours, shadows and small elements that the overlay
 * draws. Nothing is kept between calls: each function reads the theme colours it needs again and
 * returns plain values. The row and the pinned badge treat progress alike, holding it to 0..1 with
 * NaN as 0, so both move in step when given the same number. The inner ring is split in two: an
 * element that fixes colour and radius, and a paint step that runs once the bounds are known.
 */
#include "ui/quick_paste/overlay_colors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/theme/theme_colors.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/scene.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The gold of pinned rows, and the dark brown their badge's digits are drawn in (7:1 on it).
constexpr std::string_view kPinnedGold = "#d4a017";
constexpr std::string_view kPinnedBadgeDigits = "#2b1d00";

// A NaN fails both comparisons and comes back as NaN, so callers test for it first.
float overlay_clamp_unit(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

uikit::Hsla with_alpha_factor(uikit::Hsla color, float factor) {
    color.a *= factor;
    return color;
}

}  // namespace

// Works out the rest and active ends first, then interpolates every colour with the same t. Only
// the fill depends on `pinned`.
ActiveRowColors active_row_colors(const ThemeTokens& theme, bool pinned, float progress) {
    const uikit::Hsla tertiary = theme_color_hsla(theme.tertiary);
    const uikit::Hsla accent = theme_color_hsla(theme.accent);
    const uikit::Hsla border = theme_color_hsla(theme.border);
    const uikit::Hsla border_secondary = theme_color_hsla(theme.border_secondary);
    const uikit::Hsla text = theme_color_hsla(theme.text);

    uikit::Hsla fill_rest = tertiary;
    uikit::Hsla fill_active = blend_hsla_colors(tertiary, accent, 0.24f);
    if (pinned) {
        const uikit::Hsla gold = theme_color_hsla(kPinnedGold);
        fill_rest = blend_hsla_colors(tertiary, gold, 0.22f);
        fill_active =
            blend_hsla_colors(blend_hsla_colors(tertiary, accent, 3.0f / 11.0f), gold, 0.34f);
    }
    const uikit::Hsla text_rest = theme_color_hsla(theme.text_secondary);
    const uikit::Hsla text_active = text;

    // A progress that is not a number counts as the rest look.
    const float t = std::isnan(progress) ? 0.0f : overlay_clamp_unit(progress);
    return {
        .border = lerp_hsla(border, blend_hsla_colors(border, accent, 0.68f), t),
        .fill = lerp_hsla(fill_rest, fill_active, t),
        .text = lerp_hsla(text_rest, text_active, t),
        .border_secondary =
            lerp_hsla(border_secondary, blend_hsla_colors(border_secondary, accent, 0.45f), t),
        .accent = with_alpha_factor(accent, overlay_clamp_unit(0.58f * t)),
    };
}

// Only the halo follows progress: at 0.5 it has 0.2 of the gold's alpha, at 1 it has 0.4.
PinnedBadgeColors pinned_badge_colors(float progress) {
    const uikit::Hsla gold = theme_color_hsla(kPinnedGold);
    const float t = std::isnan(progress) ? 0.0f : overlay_clamp_unit(progress);
    return {
        .face = gold,
        .halo = with_alpha_factor(gold, 0.4f * t),
        .digits = theme_color_hsla(kPinnedBadgeDigits),
    };
}

void paint_inner_ring(uikit::Bounds bounds, uikit::Hsla color, float radius,
                      uikit::Window& window) {
    // For example, 100 x 40 at (10, 10) with radius 8 becomes 98 x 38 at (11, 11) with radius 7. A
    // box under 2 px wide or high gets size 0, not a negative one.
    const uikit::Bounds inset{
        {bounds.origin.x + 1, bounds.origin.y + 1},
        {std::max(bounds.size.width - 2, 0.0f), std::max(bounds.size.height - 2, 0.0f)}};
    window.paint_quad(uikit::quad(inset, uikit::Corners<float>::all(std::max(radius - 1, 0.0f)),
                                  uikit::solid_background(uikit::kTransparent),
                                  uikit::Edges<float>::all(1), color));
}

// The colour text is resolved here, and the paint callback captures the result by value because it
// runs after this function has returned.
uikit::AnyElement inner_ring_element(std::string_view color, float radius) {
    const uikit::Hsla ring = with_alpha_factor(theme_color_hsla(color), 0.08f);
    auto ring_canvas =
        uikit::canvas([](uikit::Bounds, uikit::Window&, uikit::App&) {},
                      [ring, radius](uikit::Bounds bounds, uikit::Window& window, uikit::App&) {
                          paint_inner_ring(bounds, ring, radius, window);
                      });
    // Absolute placement keeps the ring out of the layout of its siblings.
    ring_canvas.absolute().top(uikit::px(0)).left(uikit::px(0)).size_full();
    return ring_canvas;
}

// The drop shadow is the same for every theme; only the ring takes `color`.
std::array<uikit::BoxShadow, 2> preview_panel_shadows(std::string_view color) {
    const uikit::Hsla ring = with_alpha_factor(theme_color_hsla(color), 0.12f);
    return {
        uikit::BoxShadow{uikit::Hsla{0, 0, 0, 0.18f}, {0, 10}, 28, 0},
        uikit::BoxShadow{ring, {0, 0}, 0, 1},
    };
}

uikit::AnyElement overlay_image_fallback() {
    return uikit::div().child(
        uikit::text(std::string(process_ui_text("[图片加载失败]", "[Image failed to load]"))));
}

// `t` is written as given, without clamping, and the other style fields pass through unchanged.
uikit::Style overlay_fade_step(uikit::Style style, float t) {
    style.opacity = t;
    return style;
}

// The contrast is measured against the surface colour only, so it says nothing about text on a
// row's fill.
uikit::Hsla quick_paste_hint_color(const ThemeTokens& theme) {
    return legible_color(theme_color_hsla(theme.text_muted), theme_color_hsla(theme.surface),
                         kQuickPasteHintContrast);
}

}  // namespace qm
