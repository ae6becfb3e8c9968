#pragma once
// Text widths the quick-paste overlay sizes its preview with: the widest line of a text shaped
// by the window's text system. Lines end at LF (a CR before it goes with it; a final LF starts no
// empty line).

#include <string_view>

namespace qm::uikit {
class Window;
}

namespace qm {

// The widest line at 12 logical pixels in `font_family`, plus 16 for every colour literal the
// item content layout draws as a swatch.
float measure_preview_text_width(std::string_view text, std::string_view font_family,
                                 uikit::Window& window);

// The widest line in `font_family` at `size`, weight 400; 0 for an empty text.
float measure_text_block_width(uikit::Window& window, std::string_view text,
                               std::string_view font_family, float size);

}  // namespace qm
