// Until the canvas's painting is built into the canvas library, the moves tests link this in its
// place: the candidate-window rectangle of any range is the element's bounds. Delete this file
// when native_canvas_paint.cpp joins the library (the linker then reports the duplicate).
#include "ui/widgets/native_canvas.h"

namespace qm::widgets {

std::optional<uikit::Bounds> canvas_range_bounds(NativeCanvas&, Utf16Range,
                                                 uikit::Bounds element_bounds, uikit::Window&) {
    return element_bounds;
}

}  // namespace qm::widgets
