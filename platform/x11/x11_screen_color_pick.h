#pragma once
// The screen colour picker on an X server. Each pick opens a connection of its own on the
// calling thread and freezes the whole screen (every monitor: the root window) into a pixmap of
// the server and a picture held here, then covers the screen with one borderless
// override-redirect window (WM_CLASS "StowLarkScreenColorPicker", a crosshair cursor) showing
// the frozen picture and a magnifier panel next to the pointer (x11_color_picker_state.h). The
// picker takes the keyboard and the pointer (its "activation"); a key or a click reaches the
// picker alone until the pick ends, and both are given back on every way out before pick()
// returns, so the next key reaches the application that had the focus.
//
// A left press and release in the picker pick the pixel; Escape or a right press and release
// cancel, and the owner is activated again after either; losing the keyboard or the pointer
// (the window unmapped, say) cancels and leaves the focus where it went. The loop wakes at
// least every 50 ms: the still-current check, the time limit (60 s: nothing) and the patience
// for the keyboard and the pointer (2 s: kScreenPickNoFocus) are asked then.

#include <chrono>
#include <functional>
#include <string>

#include "platform/api/screen_color_pick.h"

namespace qm::platform::x11 {

// How long a pick may wait.
struct ScreenPickLimits {
    // The longest a pick stays up before it ends with nothing.
    std::chrono::milliseconds time_limit{60000};
    // The longest the picker waits to hold the keyboard and the pointer.
    std::chrono::milliseconds focus_patience{2000};
};

// The window class of the picker's window.
inline constexpr const char* kScreenPickerWindowClass = "StowLarkScreenColorPicker";

// The text of an X protocol error code ("BadAlloc (11)").
std::string x_error_text(int code);

class X11ScreenColorPicker final : public ScreenColorPicker {
public:
    // `display` names the X display ("": the one DISPLAY names).
    explicit X11ScreenColorPicker(std::string display = "", ScreenPickLimits limits = {});

    // Called on the picking thread once the picker shows and holds the keyboard and the pointer
    // (for the desktop tests, which then move and click as the user would).
    void set_on_ready(std::function<void()> on_ready) { on_ready_ = std::move(on_ready); }

    ScreenColorPickResult pick(WindowId owner, PickStillCurrent still_current) override;

private:
    std::string display_;
    ScreenPickLimits limits_;
    std::function<void()> on_ready_;
};

}  // namespace qm::platform::x11
