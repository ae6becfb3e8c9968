#pragma once
// The screen colour picker on an X server. Each pick opens a connection of its own on the
// calling thread, takes one picture of the root window (GetImage), covers the screen with an
// override-redirect window showing that picture and a magnified view of the pixels around the
// pointer, and grabs the keyboard and the pointer (retrying for about a second while another
// client holds them). A left click answers the clicked pixel of the picture, Escape answers
// nothing; the event loop wakes every few tens of milliseconds to ask the still-current check,
// and closes with nothing once it answers false.

#include <functional>
#include <string>

#include "platform/api/screen_color_pick.h"

namespace qm::platform::x11 {

class X11ScreenColorPicker final : public ScreenColorPicker {
public:
    // `display` names the X display ("": the one DISPLAY names).
    explicit X11ScreenColorPicker(std::string display = "");

    // Called on the picking thread once the picker shows and holds the keyboard and the pointer
    // (for the desktop tests, which then move and click as the user would).
    void set_on_ready(std::function<void()> on_ready) { on_ready_ = std::move(on_ready); }

    ScreenColorPickResult pick(WindowId owner, PickStillCurrent still_current) override;

private:
    std::string display_;
    std::function<void()> on_ready_;
};

}  // namespace qm::platform::x11
