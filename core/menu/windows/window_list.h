#pragma once
// The top-level windows a user thinks of as the open applications: shown, activatable windows
// with a title, front-most first, plus the foreground window even when it would be left out;
// each described by one look at it (WindowMenuEntry). One row of the list is a window, or, with
// grouping on, every window of one process name together. Nothing here keeps state: every call
// reads the desktop anew, on whatever thread calls it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/menu/windows/window_desktop.h"

namespace qm {

// The longest title and class read, in UTF-16 units.
inline constexpr std::size_t kWindowTitleMaxUnits = 255;
inline constexpr std::size_t kWindowClassMaxUnits = 127;

// One listed window as it was when it was read.
struct WindowMenuEntry {
    std::string title;
    std::string process_name;  // the file name of process_path; empty when the process is unknown
    std::string process_path;
    std::string class_name;
    platform::WindowId handle = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool is_foreground = false;
    bool is_topmost = false;
    bool is_minimized = false;
    bool is_maximized = false;
    bool is_explorer = false;  // a window of one of the known file managers
    bool is_click_through = false;
    std::uint8_t alpha = 255;

    bool operator==(const WindowMenuEntry&) const = default;
};

// Two or more windows of one process name, in list order.
struct WindowGroup {
    std::vector<WindowMenuEntry> entries;

    bool operator==(const WindowGroup&) const = default;
};

// One row of the window list.
using WindowListItem = std::variant<WindowMenuEntry, WindowGroup>;

// What names a window for the menu's opener: process name, class and title; `extra` is always
// left empty here (the opener fills it).
struct WindowIdentity {
    std::string process_name;
    std::string class_name;
    std::string title;
    std::optional<std::string> extra;

    bool operator==(const WindowIdentity&) const = default;
};

// Whether the texts are equal once ASCII letters A-Z are folded to lower case (other characters
// compare unchanged).
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The process name of an executable's path: its last component whole, dots and all (a Linux
// executable has no extension: "python3.11" of "/usr/bin/python3.11"); empty when the path ends
// in "/", "." or "..".
std::string process_name_of_path(std::string_view path);

// The listing rules, first that applies decides: a window that never takes the focus, one of
// the shell's plumbing classes, or one of the launcher's own floating windows is never listed;
// the foreground window is; a tool window, a hidden one or one whose title is blank is not.
bool is_listable_window(bool is_foreground, bool visible, bool tool_window, bool no_activate,
                        std::string_view class_name, std::string_view title,
                        std::string_view process_name);

// The process name and path of the window's owning process; both empty when it is unknown.
std::pair<std::string, std::string> lookup_window_process(const WindowDesktop& desktop,
                                                          platform::WindowId window);

// The entry of a window, without the listing rules; none only for a null handle.
std::optional<WindowMenuEntry> build_window_entry(const WindowDesktop& desktop,
                                                  platform::WindowId window,
                                                  platform::WindowId foreground);

// The listed windows front-most first, without `left_out`. Empty in a headless process.
std::vector<WindowMenuEntry> collect_listed_windows(const WindowDesktop& desktop,
                                                    platform::WindowId left_out,
                                                    platform::WindowId foreground);

// The entries as rows: one per entry with grouping off; with it on, the windows of one process
// name (ASCII letters compared without case) together, in the order of their first window; a
// process with one window stays a plain row.
std::vector<WindowListItem> group_windows_by_process(std::vector<WindowMenuEntry> entries,
                                                     bool grouping);

// The rows of the window list; `extra` (when given and not headless) is added last unless it is
// listed already, whatever the listing rules say of it.
std::vector<WindowListItem> list_windows(const WindowDesktop& desktop, platform::WindowId left_out,
                                         bool grouping, platform::WindowId extra);

// The handles of the listed windows in list order.
std::vector<platform::WindowId> list_window_handles(const WindowDesktop& desktop,
                                                    platform::WindowId left_out);

// One window's entry when it is a top-level window that would be listed; none otherwise.
std::optional<WindowMenuEntry> snapshot_window_info(const WindowDesktop& desktop,
                                                    platform::WindowId window);

// The window's process name, class and title; empty texts for a null or gone window.
WindowIdentity read_window_identity(const WindowDesktop& desktop, platform::WindowId window);

// Whether the two windows belong to one window tree (the same window, one inside the other, or
// the same top-level window).
bool is_same_window_tree(const WindowDesktop& desktop, platform::WindowId a, platform::WindowId b);

}  // namespace qm
