#include "core/menu/windows/window_commands.h"

#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/windows/window_list.h"

namespace qm {
namespace {

using platform::WindowId;
using platform::WindowToggle;

Expected<void, std::string> check(const WindowSessionCheck& session) {
    if (session) {
        return session();
    }
    return {};
}

bool is_blank_launch_text(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// Whether a command may act on the window: a window of the desktop, in a process that is not
// headless.
bool acts_on(const WindowDesktop& desktop, WindowId window) {
    return window != 0 && !desktop.headless && desktop.windows->is_window(window);
}

Expected<void, std::string> toggle(const WindowDesktop& desktop, WindowId window,
                                   WindowToggle which, bool on) {
    if (acts_on(desktop, window)) {
        (void)desktop.desktop->set_window_toggle(window, which, on);
    }
    return {};
}

}  // namespace

std::string window_focus_failed_text() {
    return process_ui_string("窗口未能获得焦点。", "The window did not take the focus.");
}

Expected<void, std::string> activate_window(const WindowDesktop& desktop, WindowId window) {
    if (!acts_on(desktop, window)) {
        return {};
    }
    const bool minimized = desktop.windows->is_window_minimized(window);
    const bool in_front = desktop.windows->foreground_window() == window;
    if (in_front) {
        if (minimized) {
            (void)desktop.desktop->set_window_toggle(window, WindowToggle::Minimized, false);
        }
        return {};
    }
    if (!desktop.windows->activate_window(window)) {
        return std::unexpected(window_focus_failed_text());
    }
    return {};
}

Expected<void, std::string> activate_or_launch_window(const WindowDesktop& desktop, WindowId window,
                                                      std::string_view launch_text,
                                                      const WindowLaunchOpener& open) {
    if (window == 0 || desktop.headless) {
        return {};
    }
    const auto snapshot = snapshot_window_info(desktop, window);
    if (!snapshot || !snapshot->is_foreground || snapshot->is_minimized) {
        return activate_window(desktop, window);
    }
    const std::string target =
        is_blank_launch_text(launch_text) ? snapshot->process_path : std::string(launch_text);
    if (!open) {
        return std::unexpected(std::string("Opening programs is not available in this process."));
    }
    return open(target);
}

Expected<void, std::string> set_window_topmost(const WindowDesktop& desktop, WindowId window,
                                               bool on) {
    return toggle(desktop, window, WindowToggle::Topmost, on);
}

Expected<void, std::string> set_window_minimized(const WindowDesktop& desktop, WindowId window,
                                                 bool on) {
    return toggle(desktop, window, WindowToggle::Minimized, on);
}

Expected<void, std::string> set_window_maximized(const WindowDesktop& desktop, WindowId window,
                                                 bool on) {
    return toggle(desktop, window, WindowToggle::Maximized, on);
}

Expected<void, std::string> set_window_click_through(const WindowDesktop& desktop, WindowId window,
                                                     bool on) {
    return toggle(desktop, window, WindowToggle::ClickThrough, on);
}

Expected<void, std::string> set_window_transparent_flag(const WindowDesktop& desktop,
                                                        WindowId window, bool on) {
    return toggle(desktop, window, WindowToggle::ClickThrough, on);
}

Expected<void, std::string> center_window_on_work_area(const WindowDesktop& desktop,
                                                       WindowId window) {
    if (!acts_on(desktop, window)) {
        return {};
    }
    const auto rect = desktop.windows->window_rect(window);
    if (!rect) {
        return std::unexpected(process_ui_string("无法读取窗口的位置和大小。",
                                                 "The window's rectangle cannot be read."));
    }
    const std::int32_t width = rect->right - rect->left;
    const std::int32_t height = rect->bottom - rect->top;
    const auto monitor =
        desktop.display->monitor_nearest(rect->left + width / 2, rect->top + height / 2);
    if (!monitor) {
        return std::unexpected(std::string("GetMonitorInfoW failed"));
    }
    const platform::PixelRect& work = monitor->work_area;
    const std::int32_t x = work.left + ((work.right - work.left) - width) / 2;
    const std::int32_t y = work.top + ((work.bottom - work.top) - height) / 2;
    (void)desktop.desktop->move_window(window, x, y);
    return {};
}

Expected<void, std::string> close_window(const WindowDesktop& desktop, WindowId window) {
    if (acts_on(desktop, window)) {
        (void)desktop.desktop->close_window(window);
    }
    return {};
}

Expected<void, std::string> kill_window_process(const WindowDesktop& desktop, WindowId window) {
    if (window == 0 || desktop.headless) {
        return {};
    }
    const auto owner = desktop.windows->window_owner(window);
    if (!owner || owner->process_id == 0) {
        return std::unexpected(std::string("process not found"));
    }
    return desktop.desktop->end_process(owner->process_id);
}

Expected<void, std::string> close_windows_of_class(const WindowDesktop& desktop,
                                                   std::string_view class_name,
                                                   const WindowSessionCheck& session) {
    QM_TRY(check(session));
    if (class_name.empty()) {
        return {};
    }
    const auto listed = collect_listed_windows(desktop, 0, desktop.windows->foreground_window());
    QM_TRY(check(session));
    std::vector<WindowId> selected;
    for (const WindowMenuEntry& entry : listed) {
        if (entry.class_name == class_name) {
            selected.push_back(entry.handle);
        }
    }
    for (const WindowId window : selected) {
        QM_TRY(check(session));
        if (!desktop.headless) {
            (void)desktop.desktop->close_window(window);
        }
        QM_TRY(check(session));
    }
    QM_TRY(check(session));
    return {};
}

Expected<void, std::string> kill_processes_by_name(const WindowDesktop& desktop,
                                                   std::string_view name,
                                                   const WindowSessionCheck& session) {
    QM_TRY(check(session));
    if (desktop.headless || is_blank_launch_text(name)) {
        return {};
    }
    QM_TRY(check(session));
    const auto processes = desktop.processes->running_processes();
    QM_TRY(check(session));
    for (const platform::RunningProcess& process : processes) {
        std::string stem = process_name_of_path(process.executable_name);
        if (stem.empty()) {
            stem = process.executable_name;
        }
        if (!equal_ignoring_ascii_case(stem, name)) {
            continue;
        }
        QM_TRY(check(session));
        if (process.id == 0) {
            continue;
        }
        QM_TRY(check(session));
        // A process that may not be ended (this program, another user's) is skipped.
        (void)desktop.desktop->end_process(process.id);
        QM_TRY(check(session));
    }
    return {};
}

}  // namespace qm
