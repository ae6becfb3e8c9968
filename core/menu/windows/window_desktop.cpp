#include "core/menu/windows/window_desktop.h"

#include "platform/api/platform.h"

namespace qm {

WindowDesktop WindowDesktop::of(const platform::Platform& platform, bool headless) {
    return WindowDesktop{.windows = platform.windows,
                         .desktop = platform.desktop_windows,
                         .processes = platform.processes,
                         .display = platform.display,
                         .headless = headless};
}

}  // namespace qm
