#pragma once
// What the X server tells about a window beyond the window system: its owner's executable
// (/proc/<pid>/exe) and its WM_CLASS class. X11 has no window that refuses activation as such.

#include <memory>
#include <string>
#include <utility>

#include "core/clipboard/capture/source_identification.h"
#include "core/util/expected.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_system.h"

namespace qm {

class X11WindowFacts final : public WindowFacts {
public:
    explicit X11WindowFacts(std::shared_ptr<const platform::x11::X11WindowSystem> windows)
        : windows_(std::move(windows)) {}

    Expected<std::string, std::string> executable_name(platform::ProcessId process) const override {
        return platform::x11::process_executable_name(process);
    }
    Expected<std::string, std::string> window_class(platform::WindowId window) const override {
        return windows_->window_class(window);
    }
    bool takes_no_activation(platform::WindowId) const override { return false; }

private:
    std::shared_ptr<const platform::x11::X11WindowSystem> windows_;
};

}  // namespace qm
