#pragma once
// What the super menu shows and copies of a listed window: its row titles (with the state marks,
// or led by the process name), the payload that names it, its six-line property sheet; and the
// two tests the window actions use. Pure functions of what they are given.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/menu/windows/window_list.h"
#include "core/util/json.h"

namespace qm {

// The title a row shows: for a file-manager window whose title is a path (at least 11
// characters), the path's last folder name; otherwise the whole title.
std::string window_display_title(const WindowMenuEntry& entry);
// The state marks that apply ("【前台】", "【置顶】", "【最小化】", "【最大化】" in that order)
// followed by the display title.
std::string window_state_title(const WindowMenuEntry& entry);
// "【前台】" for the foreground window, then the process name, a blank and the display title.
std::string window_process_title(const WindowMenuEntry& entry);
// {"windowHandle": handle as a JSON integer}.
Json window_node_payload(const WindowMenuEntry& entry);
// Whether the window is one of the desktop's file managers, known by its window class as the
// file manager's folders are (is_file_manager_window_class).
bool is_explorer_entry(const WindowMenuEntry& entry);
// Whether the text (which holds a "-") has a run of 36 characters of "-", digits and a-f in
// either case: a class name made for one window.
bool has_guid_like_run(std::string_view text);
// The rows "进程路径", "进程名", "类名", "标题", "句柄", "位置" with their values.
std::vector<std::pair<std::string, std::string>> window_properties(const WindowMenuEntry& entry);
// Each row as "label:  value", the rows joined by line feeds.
std::string window_properties_text(const WindowMenuEntry& entry);

}  // namespace qm
