/*
 * Paints checkerboards into the window as separate quads, measured from the bounds at paint time.
 * paint_alpha_checkerboard draws both colours cell by cell and stretches the last row and column
 * over the remainder; paint_rounded_checkerboard fills a rounded base and lays only every other
 * cell on it, cut at the edges. The two factories return callbacks that capture their values by
 * copy, so these can run after the caller has returned, and both callbacks draw the first kind of
 * board.
 */
#include "ui/widgets/alpha_checkerboard.h"

#include <algorithm>
#include <cmath>

#include "uikit/scene.h"
#include "uikit/window.h"

namespace qm {

void paint_alpha_checkerboard(uikit::Window& window, uikit::Bounds bounds, float cell_size,
                              float corner_radius) {
    const float width = bounds.size.width;
    const float height = bounds.size.height;
    // Negated comparisons also turn away NaN, which would otherwise reach the integer casts below.
    if (!(cell_size > 0) || !(width > 0) || !(height > 0))
        return;
    // Width 20 with cell 6 gives 3 columns, the last one 20 - 12 = 8 wide; width 4 gives floor 0,
    // raised to a single column 4 wide.
    const int columns = std::max(1, static_cast<int>(std::floor(width / cell_size)));
    const int rows = std::max(1, static_cast<int>(std::floor(height / cell_size)));
    const float radius = std::max(0.0f, corner_radius);
    const uikit::Rgba light = uikit::rgb(kCheckerLight);
    const uikit::Rgba dark = uikit::rgb(kCheckerDark);
    for (int row = 0; row < rows; ++row) {
        const float top = static_cast<float>(row) * cell_size;
        const float cell_height = row == rows - 1 ? height - top : cell_size;
        for (int column = 0; column < columns; ++column) {
            const float left = static_cast<float>(column) * cell_size;
            const float cell_width = column == columns - 1 ? width - left : cell_size;
            const bool first_row = row == 0;
            const bool last_row = row == rows - 1;
            const bool first_column = column == 0;
            const bool last_column = column == columns - 1;
            // The order is top left, top right, bottom right, bottom left. With a single row or
            // column one cell is both first and last, so it takes several rounded corners.
            const uikit::Corners<float> radii{
                first_row && first_column ? radius : 0, first_row && last_column ? radius : 0,
                last_row && last_column ? radius : 0, last_row && first_column ? radius : 0};
            const uikit::Bounds cell{{bounds.origin.x + left, bounds.origin.y + top},
                                     {cell_width, cell_height}};
            window.paint_quad(uikit::quad(
                cell, radii, uikit::solid_background((row + column) % 2 == 0 ? light : dark), {},
                uikit::kTransparent));
        }
    }
}

void paint_rounded_checkerboard(uikit::Window& window, uikit::Bounds bounds, uikit::Rgba base,
                                uikit::Rgba cell, float corner_radius, float cell_size) {
    const float width = bounds.size.width;
    const float height = bounds.size.height;
    if (!(cell_size > 0) || !(width > 0) || !(height > 0))
        return;
    // Clamping to half the smaller side keeps opposite corner arcs from overlapping. NaN and
    // infinity become 0 beforehand, as clamp would pass NaN on.
    const float radius = std::isfinite(corner_radius)
                             ? std::clamp(corner_radius, 0.0f, std::min(width, height) / 2)
                             : 0.0f;
    window.paint_quad(uikit::quad(bounds, uikit::Corners<float>::all(radius),
                                  uikit::solid_background(base), {}, uikit::kTransparent));
    // How far the corner circle cuts into a strip whose middle lies `distance` from the nearer
    // top or bottom edge.
    const auto corner_inset = [radius](float distance) {
        // Circle geometry: with radius 8 and distance 0.5, dy is 7.5 and the inset 8 - sqrt(64 -
        // 56.25), about 5.2. From a distance of one radius on, the side is straight.
        if (distance >= radius)
            return 0.0f;
        const float dy = radius - distance;
        return radius - std::sqrt(std::max(0.0f, radius * radius - dy * dy));
    };
    const auto paint_span = [&](int row, float top, float strip_height, float inset) {
        // Starting at row % 2 and stepping by 2 visits just the cells whose row plus column is
        // even: 0, 2, 4 in row 0 and 1, 3, 5 in row 1.
        for (int column = row % 2; static_cast<float>(column) * cell_size < width; column += 2) {
            const float left = std::max(static_cast<float>(column) * cell_size, inset);
            const float right = std::min(static_cast<float>(column + 1) * cell_size, width - inset);
            // A cell lying wholly inside the corner cut has no width left.
            if (right <= left)
                continue;
            window.paint_quad(uikit::fill(
                {{bounds.origin.x + left, bounds.origin.y + top}, {right - left, strip_height}},
                cell));
        }
    };
    for (int row = 0; static_cast<float>(row) * cell_size < height; ++row) {
        const float top = static_cast<float>(row) * cell_size;
        const float bottom = std::min(top + cell_size, height);
        // Rows clear of both arcs need one quad per cell; only rows touching an arc pay for the 1
        // px strips.
        if (top >= radius && bottom <= height - radius) {
            paint_span(row, top, bottom - top, 0);
            continue;
        }
        for (float strip = top; strip < bottom; strip += 1) {
            // A fractional row ends in a thinner strip: 6.5 px makes six strips of 1 and one of
            // 0.5.
            const float strip_height = std::min(1.0f, bottom - strip);
            const float middle = strip + strip_height / 2;
            // Taking the nearer edge lets one inset formula serve the top and bottom corners.
            paint_span(row, strip, strip_height, corner_inset(std::min(middle, height - middle)));
        }
    }
}

CanvasPaint paint_checkerboard_canvas(float cell_size, float corner_radius) {
    return [cell_size, corner_radius](uikit::Bounds bounds, uikit::Window& window, uikit::App&) {
        paint_alpha_checkerboard(window, bounds, cell_size, corner_radius);
    };
}

CanvasPaint paint_alpha_slider_track(uikit::Hsla color) {
    return [color](uikit::Bounds bounds, uikit::Window& window, uikit::App&) {
        constexpr float kTrackCell = 6;
        constexpr float kTrackRadius = 6;
        paint_alpha_checkerboard(window, bounds, kTrackCell, kTrackRadius);
        // Both stops share hue, saturation and lightness, so only alpha varies along the track.
        const uikit::Hsla clear{color.h, color.s, color.l, 0};
        const uikit::Hsla opaque{color.h, color.s, color.l, 1};
        window.paint_quad(
            uikit::quad(bounds, uikit::Corners<float>::all(bounds.size.height / 2),
                        uikit::linear_gradient(90, {clear.to_rgba(), 0}, {opaque.to_rgba(), 1}), {},
                        uikit::kTransparent));
    };
}

}  // namespace qm
