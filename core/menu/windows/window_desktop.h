#pragma once
// The parts of the desktop the window list, the window commands and the thumbnails use, handed
// in by the caller: the window system (foreground, tree, rectangle, owner, activation), the
// top-level windows with their states and requests, the processes (executable paths, the
// process table), the monitors (work areas), and whether the process runs headless, where none
// of them touches another program's window.

#include <memory>

#include "platform/api/desktop_windows.h"
#include "platform/api/display.h"
#include "platform/api/processes.h"
#include "platform/api/window_system.h"

namespace qm::platform {
struct Platform;
}  // namespace qm::platform

namespace qm {

struct WindowDesktop {
    std::shared_ptr<platform::WindowSystem> windows;
    std::shared_ptr<platform::DesktopWindows> desktop;
    std::shared_ptr<platform::Processes> processes;
    std::shared_ptr<platform::Display> display;
    bool headless = false;

    // The parts of a platform.
    static WindowDesktop of(const platform::Platform& platform, bool headless);
};

}  // namespace qm
