#include "platform/x11/x11_platform.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_hotkey_registrar.h"

namespace qm::platform::x11 {

Expected<X11Desktop, std::string> open_x11_desktop(const Platform& base) {
    auto connection = X11Connection::open();
    if (!connection) {
        return std::unexpected(std::move(connection.error()));
    }
    X11Desktop desktop;
    desktop.platform = std::make_shared<Platform>(base);
    desktop.windows = std::make_shared<X11WindowSystem>(*connection);
    desktop.platform->display = std::make_shared<X11Display>(*connection);
    desktop.platform->windows = desktop.windows;
    desktop.platform->hotkeys =
        std::make_shared<X11HotkeyRegistrar>(*connection, base.thread_messages);
    auto hooks_connection = X11Connection::open();
    if (!hooks_connection) {
        return std::unexpected(std::move(hooks_connection.error()));
    }
    desktop.input_hooks = std::make_shared<X11InputHooks>(std::move(*hooks_connection));
    desktop.platform->input_hooks = desktop.input_hooks;
    return desktop;
}

}  // namespace qm::platform::x11
