#pragma once
// The settings window's frame: the background layers, the title bar (title, search box, close
// button), the page column, the scrollable content column and the status bar, with the hover
// fades of the window's own rows and buttons and its keys (Tab, PageUp, PageDown).

#include <chrono>
#include <string>
#include <string_view>

#include "ui/settings/settings_window.h"

namespace qm {

// `chinese` or `english` by the process's UI language, owned, for the texts of the frame.
std::string settings_window_text(std::string_view chinese, std::string_view english);

// `color` with its alpha scaled by `fade` (held to 0..1): a hover fill part way in.
uikit::Hsla settings_faded(uikit::Hsla color, float fade);

// Appends the icon `name` of the tokens' icon map to `parent`; nothing when the map lacks it.
void add_settings_icon(uikit::Div& parent, const DesignTokens& tokens, std::string_view name,
                       uikit::Rgba color, float size);

// How long a hover fade of the window's own elements takes.
inline constexpr std::chrono::milliseconds kSettingsWindowHoverFade{120};

// The eased hover value (0..1, 120 ms) of a window element.
float settings_hover_progress(SettingsWindow& window, std::string_view element_id, uikit::App& app);

// The hover listener of the window element `id`: keeps the window's hovered ids up to date and
// repaints when they changed; holds the window weakly.
uikit::HoverListener settings_window_hover_listener(std::string id,
                                                    uikit::Context<SettingsWindow>& cx);

// The root element of the window.
uikit::AnyElement render_settings_window(SettingsWindow& window, uikit::Window& w,
                                         uikit::Context<SettingsWindow>& cx);

// The widths a viewport width gives: at most 700 px the window is narrow, with a page column of
// at most 122 px and a content padding of 14 px. The column widens to `page_rows_width` (the
// widest row of the page list with its padding, settings_page_rows_width) so that no page name
// is cut, up to two fifths of the viewport, which leaves the content its room at the window's
// smallest width.
struct SettingsFrameLayout {
    bool narrow = false;
    float page_column_width = 0;
    float content_padding_x = 0;
    bool operator==(const SettingsFrameLayout&) const = default;
};
SettingsFrameLayout settings_frame_layout(const SettingsTokens& metrics, float viewport_width,
                                          float page_rows_width = 0);

// The width the page column needs to show each of its rows whole (the rows the column lists
// now: while searching the "All results" row and the pages with matches, with their count
// badges), its padding and its border included; labels are measured as the active row draws
// them (semibold), so that selecting a page never cuts its name.
float settings_page_rows_width(const SettingsWindow& window, const DesignTokens& tokens,
                               bool searching, uikit::Window& w);

// What the pieces of one frame paint with.
struct SettingsFrame {
    const ThemeTokens& theme;  // the effective variant of the dark flag
    SettingsControlPalette palette;
    const DesignTokens& tokens;  // the effective tokens
    float viewport_width = 0;
    SettingsFrameLayout layout;
    bool searching = false;
    bool custom_background = false;
};

// The page column, the content column and the status bar of one frame.
uikit::Div render_page_column(SettingsWindow& window, const SettingsFrame& frame, uikit::Window& w,
                              uikit::Context<SettingsWindow>& cx);
uikit::Div render_content_column(SettingsWindow& window, const SettingsFrame& frame,
                                 uikit::Window& w, uikit::Context<SettingsWindow>& cx);
uikit::Div render_status_bar(SettingsWindow& window, const SettingsFrame& frame, uikit::Window& w,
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
