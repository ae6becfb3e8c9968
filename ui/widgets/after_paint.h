#pragma once
// An element that watches where another is laid out: it wraps a child without a box of its
// own (the layout, prepaint and paint are the child's) and, each time the child has painted,
// hands a callback the bounds the child was laid out at. UI thread only.

#include <functional>

#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

using AfterPaintFn = std::function<void(uikit::Bounds, uikit::Window&, uikit::App&)>;

// `child`, calling `after` with the child's bounds each time it has painted.
uikit::AnyElement after_paint(uikit::AnyElement child, AfterPaintFn after);

}  // namespace qm
