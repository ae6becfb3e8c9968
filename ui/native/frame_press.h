#pragma once
// The left press of a frameless window, answered as the window's frame: a sizing border starts
// the window manager's resize at that edge, the caption its move, anything else goes on to the
// content. The history window (custom frame) is sized by a thin border inside its client area
// and moved through its move loop; other windows by an 8-DIP border (with a sizing frame) and
// their caption regions. A press that caption regions cannot answer yet (no paint since the
// window's size or scale changed) reaches the content.

#include <cstdint>
#include <optional>

#include "ui/native/frame_hit_test.h"
#include "uikit/window.h"

namespace qm {

// What a press at a client point (physical pixels) of the window would do now; none when it
// goes to the content without a frame answer.
std::optional<FrameHit> frame_hit_test(uikit::Window& window, std::int32_t x, std::int32_t y);
// Handles a left press at a client point: true when the frame took it (a move or resize
// started, or a refused border press of a window that cannot be sized now).
bool handle_frame_press(uikit::Window& window, std::int32_t x, std::int32_t y);
// Makes the window's left presses go through handle_frame_press first, and marks its caption
// layout stale when its client size or scale changes (once per window).
void install_frame_press_handling(uikit::Window& window);

}  // namespace qm
