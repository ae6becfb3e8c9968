#pragma once
// The settings window's page leave and close: a page switch and a close both become the window's
// pending leave, which checks the window's guards and every form's, commits the forms' edits,
// marks them leaving, and waits (20 ms steps) until no form has pending writes before it
// switches the page or closes. Everybody who asked for a close is answered exactly once.

#include <optional>
#include <string>

#include "ui/settings/settings_window.h"

namespace qm {

// Starts (or retargets) the pending leave; its outcome reaches the leave waiters.
void begin_settings_page_leave(SettingsWindow& window, SettingsLeaveRequest request,
                               uikit::Window& w, uikit::Context<SettingsWindow>& cx);

// The wait loop of a pending leave (20 ms steps until no form has pending writes).
uikit::Task<void> spawn_settings_page_leave_wait(SettingsWindow& window, uikit::Window& w,
                                                 uikit::Context<SettingsWindow>& cx);

// Completes the pending leave: a failure keeps the page with the reason as the window's message;
// success switches the page or closes the window.
void finish_settings_page_leave(SettingsWindow& window, uikit::Window& w,
                                uikit::Context<SettingsWindow>& cx);

// Another window asks the settings window to close: answered with none once it closed, or with
// why it did not ("Settings window is unavailable: " and the failure when it is gone).
SettingsLeaveWait request_settings_window_close(uikit::WindowHandle<SettingsWindow> handle,
                                                bool hide_main_surface, uikit::App& app);

// The close button and the system's close request: "ExitApplication" exits the program,
// otherwise a close that hides the main surface.
void handle_settings_close_request(SettingsWindow& window, uikit::Window& w,
                                   uikit::Context<SettingsWindow>& cx);

// The data page's refusal of a leave: its path input composes, its folder choice is open.
std::optional<std::string> data_page_leave_guard(const SettingsDataPage& page,
                                                 const uikit::App& app);

// Tab and Shift+Tab: the search input, the visible forms' controls, the data page's path input.
void cycle_settings_focus(SettingsWindow& window, bool backwards, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx);

// The window's state for the history window's QA snapshot (its "settings" member).
Json settings_probe_snapshot(const SettingsWindow& window, const uikit::App& app);

}  // namespace qm
