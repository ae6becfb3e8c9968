/*
 * Runs two callbacks under the canvas's own text style: the first computes a state once the bounds
 * are known, the second draws with it at the style's opacity.
 */
#include "uikit/canvas.h"

#include <utility>

#include "uikit/window.h"

namespace qm::uikit {

Canvas::Canvas(PrepaintFn prepaint, PaintFn paint)
    : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}

LayoutId Canvas::request_layout(Window& window, App&) {
    // Drops the state of the previous pass; without a prepaint callback, paint_ then receives
    // null.
    state_.reset();
    return window.request_layout(style_, {});
}

void Canvas::prepaint(Bounds bounds, Window& window, App& app) {
    window.with_text_style(style_.text, [&] {
        if (prepaint_)
            state_ = prepaint_(bounds, window, app);
    });
}

void Canvas::paint(Bounds bounds, Window& window, App& app) {
    if (!paint_)
        return;
    window.with_text_style(style_.text, [&] {
        window.with_element_opacity(style_.opacity,
                                    [&] { paint_(bounds, state_.get(), window, app); });
    });
}

}  // namespace qm::uikit
