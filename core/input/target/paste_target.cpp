#include "core/input/target/paste_target.h"

#include <algorithm>
#include <thread>

#include <spdlog/logger.h>

#include "platform/api/window_system.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

class SteadyInputClock final : public InputClock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::now();
    }
    void sleep_for(std::chrono::milliseconds duration) const override {
        std::this_thread::sleep_for(duration);
    }
};

// What the checks read of a window, one query after the other.
struct WindowProbe {
    platform::ProcessId process_id = 0;
    bool is_window = false;
    bool visible = false;
    bool minimized = false;
    platform::WindowId foreground = 0;
};

WindowProbe probe_window(const platform::WindowSystem& windows, platform::WindowId window) {
    WindowProbe probe;
    if (const auto owner = windows.window_owner(window)) {
        probe.process_id = owner->process_id;
    }
    probe.is_window = windows.is_window(window);
    probe.visible = windows.is_window_visible(window);
    probe.minimized = windows.is_window_minimized(window);
    probe.foreground = windows.foreground_window();
    return probe;
}

// The window is still the one captured: a window, shown, with the same owner.
bool still_same_window(const WindowProbe& probe, const InputTarget& target) {
    return probe.is_window && probe.visible && probe.process_id == target.process_id;
}

bool in_front(const WindowProbe& probe, const InputTarget& target) {
    return !probe.minimized && probe.foreground == target.window;
}

}  // namespace

InputClock::~InputClock() = default;

std::shared_ptr<const InputClock> steady_input_clock() {
    static const auto clock = std::make_shared<const SteadyInputClock>();
    return clock;
}

Expected<InputTarget, std::string> capture_input_target(const TargetDesktop& desktop,
                                                        platform::WindowId window) {
    if (desktop.headless) {
        return InputTarget{.window = window, .process_id = 0};
    }
    if (window == 0 || !desktop.windows) {
        return fail(kNoInputTargetText);
    }
    const platform::WindowSystem& windows = *desktop.windows;
    const auto owner = windows.window_owner(window);
    const platform::ProcessId process = owner ? owner->process_id : 0;
    if (!windows.is_window(window) || !windows.is_window_visible(window) || process == 0) {
        return fail(kNoInputTargetText);
    }
    if (process == desktop.own_process) {
        return fail(kTargetIsOwnWindowText);
    }
    return InputTarget{.window = window, .process_id = process};
}

Expected<void, std::string> ensure_target_focused(const TargetDesktop& desktop,
                                                  const InputTarget& target) {
    if (desktop.headless) {
        return {};
    }
    if (!desktop.windows) {
        return fail(kTargetChangedText);
    }
    const WindowProbe probe = probe_window(*desktop.windows, target.window);
    if (!still_same_window(probe, target)) {
        return fail(kTargetChangedText);
    }
    if (!in_front(probe, target)) {
        return fail(kTargetNotFocusedText);
    }
    return {};
}

Expected<void, std::string> ensure_target_alive(const TargetDesktop& desktop,
                                                const InputTarget& target) {
    if (desktop.headless) {
        return {};
    }
    if (!desktop.windows ||
        !still_same_window(probe_window(*desktop.windows, target.window), target)) {
        return fail(kTargetChangedText);
    }
    return {};
}

Expected<void, std::string> activate_input_target(const TargetDesktop& desktop,
                                                  const InputTarget& target) {
    if (desktop.headless) {
        return {};
    }
    if (!desktop.windows) {
        return fail(kTargetChangedText);
    }
    platform::WindowSystem& windows = *desktop.windows;
    const WindowProbe before = probe_window(windows, target.window);
    if (!still_same_window(before, target)) {
        return fail(kTargetChangedText);
    }
    if (in_front(before, target)) {
        return {};
    }
    // One request restores a minimized window and brings it forward.
    const bool requested = windows.activate_window(target.window);
    if (wait_for_target_foreground(desktop, target.window)) {
        const WindowProbe after = probe_window(windows, target.window);
        if (!still_same_window(after, target)) {
            return fail(kTargetChangedText);
        }
        if (in_front(after, target)) {
            return {};
        }
        return fail(kTargetNotFocusedText);
    }
    const WindowProbe after = probe_window(windows, target.window);
    if (desktop.log) {
        desktop.log->debug(
            "Paste target activation did not complete: target_hwnd={} target_pid={} "
            "before_foreground={} after_foreground={} requested={} visible={} minimized={}",
            target.window, target.process_id, before.foreground, after.foreground, requested,
            after.visible, after.minimized);
    }
    return fail(kTargetActivationTimeoutText);
}

bool wait_for_target_foreground(const TargetDesktop& desktop, platform::WindowId window) {
    if (!desktop.windows) {
        return false;
    }
    const platform::WindowSystem& windows = *desktop.windows;
    const InputClock& clock = *desktop.clock;
    const auto start = clock.now();
    const auto deadline = start + kTargetForegroundWait;
    while (true) {
        if (windows.foreground_window() == window && !windows.is_window_minimized(window)) {
            return true;
        }
        const auto now = clock.now();
        if (now >= deadline) {
            return false;
        }
        if (!windows.is_window(window)) {
            if (desktop.log) {
                desktop.log->debug(
                    "Paste target message probe failed: target_hwnd={} foreground={} "
                    "error=not a window remaining_ms={}",
                    window, windows.foreground_window(),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
            }
            return false;
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        clock.sleep_for(std::min(std::chrono::milliseconds(2), remaining));
    }
}

}  // namespace qm
