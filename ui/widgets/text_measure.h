#pragma once
// One-line text measurement for views that size tabs, chips and previews before they lay them
// out: the width of a text shaped on one line in a given family at weight 400.

#include <string_view>

#include "uikit/window.h"

namespace qm::widgets {

// The width in px of `text` laid out on one line in `family` at weight 400 and `font_size`,
// with the window's text system.
float measure_text_width(uikit::Window& window, std::string_view text, std::string_view family,
                         float font_size);

}  // namespace qm::widgets
