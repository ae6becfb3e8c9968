#pragma once
// What the state reports of the windows tell a desktop test about their elements: the screen
// rectangles of the controls it clicks, by the last segment of their element ids, in device
// pixels (what xdotool moves the pointer in).

#include <functional>
#include <optional>
#include <string_view>

#include "core/util/json.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The window's elements whose last id segment `wanted` takes ({"x", "y", "width", "height"}
// on the screen), by that segment. A repeated element keeps its index ("favorite-row.3") when
// it is wanted with it, else it is asked again without the index.
Json element_controls(uikit::Window& window, const std::function<bool(std::string_view)>& wanted);

// A menu popup: whether it shows, and the entries of its window as controls (by menu id).
Json menu_popup_controls(bool shown, const std::optional<uikit::AnyWindowHandle>& popup,
                         uikit::App& app);

}  // namespace qm
