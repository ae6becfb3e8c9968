#pragma once
// The settings window's frame: the background layers, the title bar (title, search box, close
// button), the page column, the scrollable content column and the status bar, with the hover
// fades of the window's own rows and buttons and its keys (Tab, PageUp, PageDown).

#include "ui/settings/settings_window.h"

namespace qm {

// The eased hover value (0..1, 120 ms) of a window element.
float settings_hover_progress(SettingsWindow& window, std::string_view element_id, uikit::App& app);

// The root element of the window.
uikit::AnyElement render_settings_window(SettingsWindow& window, uikit::Window& w,
                                         uikit::Context<SettingsWindow>& cx);

// The status line of the bar: its text and whether it is the failed, idle or saving case.
enum class SettingsStatusCase : std::uint8_t { Failed, Idle, Saving };
struct SettingsStatusLine {
    SettingsStatusCase status = SettingsStatusCase::Idle;
    std::string text;
    bool operator==(const SettingsStatusLine&) const = default;
};
SettingsStatusLine settings_status_line(const SettingsWindow& window, const uikit::App& app);

}  // namespace qm
