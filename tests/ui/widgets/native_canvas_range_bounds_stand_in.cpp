// Test-only: the painting's range bounds for the input method's queries, for the editing tests
// while the canvas library has no painting file. Remove this file when native_canvas_paint.cpp
// joins the canvas library (it defines the same function).

#include "ui/widgets/native_canvas.h"

namespace qm::widgets {

std::optional<uikit::Bounds> canvas_range_bounds(NativeCanvas&, Utf16Range, uikit::Bounds,
                                                 uikit::Window&) {
    return std::nullopt;
}

}  // namespace qm::widgets
