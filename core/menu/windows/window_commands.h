#pragma once
// What the user asks of another program's window from the super menu: bring it to the front
// (or start its program again when it is in front already), keep it above the others, minimize,
// maximize, let the pointer through, center it on its monitor's work area, close it, end its
// process, close every listed window of a class, end every process of a name. Each acts at once
// on the window named and only while it is still a window; in a headless process each one
// succeeds without touching the desktop. A zero handle succeeds and does nothing.

#include <functional>
#include <string>
#include <string_view>

#include "core/menu/windows/window_desktop.h"
#include "core/util/expected.h"

namespace qm {

// The check of the menu session an operation runs for, repeated between its steps; its
// failure text ends the operation. Empty: no session to check.
using WindowSessionCheck = std::function<Expected<void, std::string>()>;
// Opens a file or program the way the desktop opens it; the text for the user on failure.
using WindowLaunchOpener = std::function<Expected<void, std::string>(std::string_view target)>;

// The failure of a refused activation (UI language).
std::string window_focus_failed_text();

// Restores the window when minimized and, unless it is the foreground window, asks for the
// foreground; window_focus_failed_text() when the desktop refused.
Expected<void, std::string> activate_window(const WindowDesktop& desktop,
                                            platform::WindowId window);
// activate_window, except for a window that is in front and not minimized: then opens the
// launch text (when not blank) or the window's own executable, starting its program again.
Expected<void, std::string> activate_or_launch_window(const WindowDesktop& desktop,
                                                      platform::WindowId window,
                                                      std::string_view launch_text,
                                                      const WindowLaunchOpener& open);
Expected<void, std::string> set_window_topmost(const WindowDesktop& desktop,
                                               platform::WindowId window, bool on);
Expected<void, std::string> set_window_minimized(const WindowDesktop& desktop,
                                                 platform::WindowId window, bool on);
Expected<void, std::string> set_window_maximized(const WindowDesktop& desktop,
                                                 platform::WindowId window, bool on);
// Lets pointer input through the window (on) or takes it again (off).
Expected<void, std::string> set_window_click_through(const WindowDesktop& desktop,
                                                     platform::WindowId window, bool on);
// The same for a window of this program (the quick-paste overlay).
Expected<void, std::string> set_window_transparent_flag(const WindowDesktop& desktop,
                                                        platform::WindowId window, bool on);
// Moves the window to the middle of the work area of the monitor nearest to it (integer halves
// truncated toward zero) and raises it.
Expected<void, std::string> center_window_on_work_area(const WindowDesktop& desktop,
                                                       platform::WindowId window);
// Asks the window's program to close it.
Expected<void, std::string> close_window(const WindowDesktop& desktop, platform::WindowId window);
// Ends the process that owns the window: "process not found" when there is none; refused for
// this program itself and for another user's process.
Expected<void, std::string> kill_window_process(const WindowDesktop& desktop,
                                                platform::WindowId window);
// Asks every listed window whose class is `class_name` (byte for byte) to close.
Expected<void, std::string> close_windows_of_class(const WindowDesktop& desktop,
                                                   std::string_view class_name,
                                                   const WindowSessionCheck& session);
// Ends every process whose executable's stem equals `name` ignoring ASCII case, windows or not.
// A process that may not be ended is skipped.
Expected<void, std::string> kill_processes_by_name(const WindowDesktop& desktop,
                                                   std::string_view name,
                                                   const WindowSessionCheck& session);

}  // namespace qm
