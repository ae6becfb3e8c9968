/*
 * Builds a colour swatch from two layers in a clipped, bordered box: a checkerboard canvas, then a
 * fill in the colour.
 */
#include "ui/widgets/color_swatch.h"

#include <algorithm>

#include "ui/widgets/alpha_checkerboard.h"
#include "uikit/canvas.h"

namespace qm::widgets {

uikit::Div color_swatch(uikit::Hsla color, uikit::Hsla border, float width, float height,
                        float radius, float cell_size) {
    using uikit::px;
    // The layers sit inside the 1 px border, so their corners are 1 px tighter: radius 6 gives 5,
    // while 0.5 gives 0 instead of a negative radius.
    const float inner_radius = std::max(radius - 1.0f, 0.0f);
    const CanvasPaint paint = paint_checkerboard_canvas(cell_size, inner_radius);
    uikit::Canvas backdrop =
        uikit::canvas([](uikit::Bounds, uikit::Window&, uikit::App&) {},
                      [paint](uikit::Bounds bounds, uikit::Window& window, uikit::App& app) {
                          paint(bounds, window, app);
                      });
    backdrop.size_full();

    // Absolute placement lets the fill cover the backdrop instead of being laid out beside it; it
    // must stay the later child.
    uikit::Div fill = uikit::div();
    fill.absolute()
        .top(px(0))
        .left(px(0))
        .w(uikit::relative(1.0f))
        .h(uikit::relative(1.0f))
        .rounded(inner_radius)
        .bg(color);

    uikit::Div swatch = uikit::div();
    swatch.relative()
        .w(px(width))
        .h(px(height))
        .flex_none()
        .border(1.0f)
        .border_color(border)
        .rounded(radius)
        .overflow_hidden()
        .child(std::move(backdrop))
        .child(std::move(fill));
    return swatch;
}

}  // namespace qm::widgets
