#include "platform/x11/x11_platform.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_input_sender.h"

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
    desktop.platform->input_sender = std::make_shared<X11InputSender>(*connection);
    return desktop;
}

}  // namespace qm::platform::x11
