#pragma once
// The foreground changes of an X server as the hook thread takes them: the X11 window system's
// one foreground notification, handed back when the hook is removed. X11 reports no window
// restored from minimized apart from its activation, so every report is a foreground change.

#include <memory>
#include <string>
#include <utility>

#include "core/input/service/hook_thread.h"
#include "core/util/expected.h"
#include "platform/api/input_hooks.h"
#include "platform/x11/x11_window_system.h"

namespace qm {

class X11ForegroundEvents final : public ForegroundEvents {
public:
    explicit X11ForegroundEvents(std::shared_ptr<platform::x11::X11WindowSystem> windows)
        : windows_(std::move(windows)) {}

    Expected<platform::HookHandle, std::string> install_foreground_hook(Handler handler) override {
        windows_->on_foreground_changed(
            [handler = std::move(handler)](platform::WindowId window) { handler(window, true); });
        return platform::HookHandle([windows = windows_]() -> Expected<void, std::string> {
            windows->on_foreground_changed({});
            return {};
        });
    }

private:
    std::shared_ptr<platform::x11::X11WindowSystem> windows_;
};

}  // namespace qm
