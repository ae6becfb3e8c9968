#pragma once
// The popup window on an X server: an override-redirect window on a connection of its own, read
// only by the thread that opened it. The window manager never sees it, so it never takes the
// focus (nothing here ever sets the input focus, and WM_HINTS says it takes no input); it is
// marked a tooltip (_NET_WM_WINDOW_TYPE_TOOLTIP) for compositors, and not a menu, since a mapped
// menu window counts as an open menu of its application (X11WindowSystem::menu_state).
//
// With a compositing manager (the selection _NET_WM_CM_S<screen> has an owner when the window
// is opened) the window has a 32-bit ARGB visual of its own and is translucent; otherwise it has
// the screen's default visual (or another 24-bit true-colour one), the alpha of the pixels is
// dropped and the caller flattens them first.
//
// Events: presses and releases of buttons 1-3 (8 and 9, the side buttons, as 4 and 5), wheel
// buttons 4/5 as turns of +120/-120 (their releases and the horizontal buttons 6/7 are dropped),
// pointer motion (a run of motions comes out as the last one), and exposures. An exposure is
// answered from the last pixels presented; it comes out of `wait` only while none were.
//
// A press on the window starts the server's implicit grab, which no other client can take (its
// grab fails with AlreadyGrabbed): such a press always ends with its release, or with the window
// unmapped by `hide`, which reports nothing. `pointer_cancel` comes when another client's grab
// takes the pointer from over the window (the server reports a leave of mode Grab): a press
// that starts another client's passive grab, which never reaches the popup, or an active grab
// while the pointer rests on it.

#include <memory>
#include <string>

#include "core/util/expected.h"
#include "platform/api/popup_window.h"

namespace qm::platform::x11 {

// Opens the popup window on a new connection to `display_name` (the DISPLAY variable when
// empty), owned by the calling thread; unmapped, 1x1 at 0,0. An error text when no X server
// answers there or the window cannot be made.
Expected<std::unique_ptr<PopupWindow>, std::string> open_x11_popup_window(
    std::string display_name, const PopupWindowSpec& spec);

}  // namespace qm::platform::x11
