#pragma once
// The window nodes of the super menu: one folder per listed window, which opens that window's
// actions, or, with grouping by process on, one folder per process with several windows, which
// opens its windows. The lists are read from the desktop when they are built; a window that
// opens or closes later shows up only in a later list.

#include <string>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/windows/window_desktop.h"
#include "core/menu/windows/window_list.h"

namespace qm {

// "fa:Light_WindowRestore", the icon of a window whose program is unknown.
inline constexpr std::string_view kWindowFallbackIcon = "fa:Light_WindowRestore";

// "icon:" followed by the entry's process path; kWindowFallbackIcon when that path is empty.
std::string window_icon_spec(const WindowMenuEntry& entry);

// The window's folder: titled with its state marks, role "window", the window's icon and
// payload {"windowHandle"}, its full title as description, a context menu, and the window's
// actions as children.
MenuNode build_window_node(const WindowMenuEntry& entry);

// The folder of a process's windows (at least one entry), role "window-group", with every
// entry's handle in order as its children. Title, icon, payload and description come from the
// representative: the last window when the first one is minimised, the first one otherwise.
// An empty list gives an untitled folder with no children.
MenuNode build_window_group_node(const std::vector<WindowMenuEntry>& entries);

// One node per row of a window list, in row order: a window's folder for a single window, a
// group's folder for a group.
std::vector<MenuNode> build_window_row_nodes(const std::vector<WindowListItem>& rows);

// The top-level window under the mouse pointer: the root of the window at the pointer, or that
// window itself when it has no root; 0 when the pointer or a window there cannot be found, and
// always 0 in a headless process.
platform::WindowId window_under_cursor(const WindowDesktop& desktop);

// The window nodes, one per row of the window list (grouped by process when the context's
// menu settings say so), leaving out the context's window to leave out.
// - for_window_category: the root items of the "window" menu. The context's target window, or
//   when that is 0 the window under the pointer, is added when it is not listed already; the
//   list ends with a separator and the "menu_global" settings entry.
// - otherwise: the windows the main root shows in place when the window menu is expanded
//   there, with no added window and nothing after them.
std::vector<MenuNode> build_window_menu_nodes(const MenuBuildContext& context,
                                              const WindowDesktop& desktop,
                                              bool for_window_category);

// The root of the "window" menu: the window category's nodes, no message.
MenuBuildResult build_window_menu_root(const MenuBuildContext& context,
                                       const WindowDesktop& desktop);

}  // namespace qm
