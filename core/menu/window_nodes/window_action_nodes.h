#pragma once
// What the super menu offers for one window, and the children of the three window loaders.
// The nodes only describe the actions; the roles, payload keys, check states and slider values
// below are what the invoke and value handlers read when the user picks one:
// - the action list (a window node's children): the toggles "window-topmost", "window-min",
//   "window-max" and (not for a file-manager window) "window-penetrate", a separator,
//   "window-center", the opacity slider "window-opacity", "window-close" and "window-kill";
// - the more-actions list (also offered by the window nodes' context menus): "window-open-exe"
//   (file-manager windows), "window-close-class", "window-kill-all", "window-locate" and the
//   "window-copy" entries of the window's properties;
// - a window list: the window nodes of stored handles, or of every listed window.
// Every action node carries {"windowHandle": handle} in its payload. The window state is read
// from the desktop when the list is built; nothing here keeps state or takes a lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/nodes/menu_node_loader.h"
#include "core/menu/windows/window_desktop.h"

namespace qm {

// The opacity slider's bounds; the value request clamps to the same.
inline constexpr double kWindowOpacityMin = 26;
inline constexpr double kWindowOpacityMax = 255;

// {"windowHandle": window} with the handle as a JSON integer.
Json window_handle_payload(WindowHandle window);

// A toggle: kind "Check" with the title, role and window payload, checked as given, kept open
// on invoke; no icon, no description.
MenuNode new_window_check_node(std::string_view title, std::string role, WindowHandle window,
                               bool checked);

// The children of a WindowActions loader. A window that is gone (or no longer listed) still
// gets the list, built as for a plain window: toggles unchecked, the click-through toggle
// present, the slider at 255 and "fa:Light_Times" on the kill entry.
std::vector<MenuNode> build_window_action_nodes(const WindowDesktop& desktop, WindowHandle window);

// The children of a WindowMoreActions loader and the window part of the window nodes' context
// menus; empty when the window is gone.
std::vector<MenuNode> build_window_more_actions(const WindowDesktop& desktop, WindowHandle window);

// Advances `next` past the handles that no longer name a listed window and gives the window
// node of the first one that does (leaving `next` after it); none when the handles run out.
std::optional<MenuNode> next_listed_window_node(const WindowDesktop& desktop,
                                                std::vector<WindowHandle>::const_iterator& next,
                                                std::vector<WindowHandle>::const_iterator end);

// The children of a WindowList loader: the window nodes of the stored handles still listed, in
// stored order; with no handles, the nodes of every listed window now (front-most first,
// without the context's window to leave out, grouped by process as the context's settings say).
std::vector<MenuNode> build_window_list_nodes(const MenuBuildContext& context,
                                              const WindowDesktop& desktop,
                                              const std::vector<WindowHandle>& handles);

// The children of the three window loaders (WindowActions, WindowList, WindowMoreActions):
// the nodes in order, no extra nodes, no message. None for a loader of another kind.
std::optional<MenuBuildResult> load_window_node_children(const MenuNodeLoader& loader,
                                                         const MenuBuildContext& context,
                                                         const WindowDesktop& desktop);

}  // namespace qm
