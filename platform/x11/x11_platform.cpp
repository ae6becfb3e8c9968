#include "platform/x11/x11_platform.h"

#include <unistd.h>

#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_desktop_windows.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_hotkey_registrar.h"
#include "platform/x11/x11_input_sender.h"
#include "platform/x11/x11_screen_color_pick.h"

namespace qm::platform::x11 {

Expected<X11Desktop, std::string> open_x11_desktop(const Platform& base) {
    auto connection = X11Connection::open();
    if (!connection) {
        return std::unexpected(std::move(connection.error()));
    }
    // The clipboard keeps a connection of its own: its event thread serves other programs'
    // requests and must not wait behind the window system's events. Its own process is the real
    // one, the process the X server names as the client of our windows.
    auto clipboard = open_x11_clipboard("", static_cast<ProcessId>(getpid()));
    if (!clipboard) {
        return std::unexpected(std::move(clipboard.error().message));
    }
    X11Desktop desktop;
    desktop.platform = std::make_shared<Platform>(base);
    desktop.windows = std::make_shared<X11WindowSystem>(*connection);
    desktop.platform->display = std::make_shared<X11Display>(*connection);
    desktop.platform->windows = desktop.windows;
    desktop.platform->desktop_windows = std::make_shared<X11DesktopWindows>(desktop.windows);
    auto own_input = std::make_shared<OwnInputLedger>();
    desktop.platform->input_sender = std::make_shared<X11InputSender>(*connection, own_input);
    desktop.platform->clipboard = std::move(*clipboard);
    desktop.platform->hotkeys =
        std::make_shared<X11HotkeyRegistrar>(*connection, base.thread_messages);
    auto hooks_connection = X11Connection::open();
    if (!hooks_connection) {
        return std::unexpected(std::move(hooks_connection.error()));
    }
    desktop.input_hooks = std::make_shared<X11InputHooks>(std::move(*hooks_connection));
    desktop.input_hooks->set_own_input(std::move(own_input));
    desktop.platform->input_hooks = desktop.input_hooks;
    // Each pick opens a connection of its own on the thread that asks.
    desktop.platform->screen_color_picker = std::make_shared<X11ScreenColorPicker>();
    return desktop;
}

}  // namespace qm::platform::x11
