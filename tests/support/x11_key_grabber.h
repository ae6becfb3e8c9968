#pragma once
// Another X client of a desktop test: its own connection to the X server, grabbing chords on
// the root window the way a program that holds a global hotkey does. The grabs end when the
// object goes (the connection closes).

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_platform.h"

namespace qm::test {

class X11KeyGrabber {
public:
    X11KeyGrabber()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect), keymap_(connection_.get()) {}

    // Grabs `virtual_key` with exactly `modifiers` (X modifier mask) on every keycode of the
    // key; false when the server refused one of them (another client holds it).
    bool grab(std::uint16_t modifiers, std::uint32_t virtual_key) {
        const xcb_window_t root =
            xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
        bool granted = true;
        for (const xcb_keycode_t keycode :
             keymap_.keycodes_of(*platform::x11::keysym_for_virtual_key(virtual_key))) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_.get(),
                xcb_grab_key_checked(connection_.get(), 0, root, modifiers, keycode,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            granted = granted && error == nullptr;
            std::free(error);
        }
        return granted;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    platform::x11::X11Keymap keymap_;
};

}  // namespace qm::test
