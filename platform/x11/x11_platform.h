#pragma once
// The desktop of a live process on an X server: the X11 display and window system over one
// connection, the X11 clipboard over its own, the remaining services taken from `base`.

#include <memory>
#include <string>

#include "core/util/expected.h"
#include "platform/api/platform.h"
#include "platform/x11/x11_input_hooks.h"
#include "platform/x11/x11_window_system.h"

namespace qm::platform::x11 {

// The platform of a live process and the X11 window system inside it (for what the interface
// does not carry: class, title, foreground notifications).
struct X11Desktop {
    std::shared_ptr<Platform> platform;
    std::shared_ptr<X11WindowSystem> windows;
    // The hooks, for the program's injected-input marker (set_xtest_extra_info).
    std::shared_ptr<X11InputHooks> input_hooks;
};

// Opens the display named by DISPLAY and puts its Display, WindowSystem, InputSender, Clipboard,
// global hotkeys (posted through base's thread messages), input hooks (on a connection of
// their own, whose grabs stay apart from the hotkeys') and the screen colour picker (a
// connection per pick) over `base`; the error text when no X server answers.
Expected<X11Desktop, std::string> open_x11_desktop(const Platform& base);

}  // namespace qm::platform::x11
