#pragma once
// How X11 windows describe themselves: the class (second string of WM_CLASS), the title
// (_NET_WM_NAME, else WM_NAME), the role (WM_WINDOW_ROLE, which GTK sets on its file chooser)
// and whether the window is a dialog (_NET_WM_WINDOW_TYPE_DIALOG, or WM_TRANSIENT_FOR set: a
// window that stands for another); the managed clients front to back (_NET_CLIENT_LIST_STACKING
// reversed, else _NET_CLIENT_LIST in its order).

#include <memory>
#include <optional>
#include <vector>

#include "platform/api/window_descriptions.h"
#include "platform/x11/x11_connection.h"

namespace qm::platform::x11 {

class X11WindowDescriptions final : public WindowDescriptions {
public:
    explicit X11WindowDescriptions(std::shared_ptr<X11Connection> connection);

    std::optional<WindowDescription> describe_window(WindowId window) const override;
    std::vector<WindowId> top_level_windows() const override;

private:
    std::shared_ptr<X11Connection> connection_;
};

}  // namespace qm::platform::x11
