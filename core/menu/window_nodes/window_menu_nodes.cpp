#include "core/menu/window_nodes/window_menu_nodes.h"

#include <optional>
#include <utility>
#include <variant>

#include "core/menu/nodes/menu_settings_node.h"
#include "core/menu/window_nodes/window_action_nodes.h"
#include "core/menu/windows/window_labels.h"
#include "core/util/screen_point.h"

namespace qm {

std::string window_icon_spec(const WindowMenuEntry& entry) {
    if (entry.process_path.empty()) {
        return std::string(kWindowFallbackIcon);
    }
    return "icon:" + entry.process_path;
}

MenuNode build_window_node(const WindowMenuEntry& entry) {
    MenuNode node =
        new_folder_node_owned(window_state_title(entry), "window", window_node_payload(entry),
                              window_icon_spec(entry), menu_loaders::WindowActions{entry.handle});
    node.description = entry.title;
    node.has_context_menu = true;
    return node;
}

MenuNode build_window_group_node(const std::vector<WindowMenuEntry>& entries) {
    if (entries.empty()) {
        // Callers always hand in a group's windows. An empty group must not carry an empty
        // window list, which would stand for every window on the desktop: it lists nothing.
        MenuNode node =
            new_folder_node_owned(std::string(), "window-group", window_handle_payload(0),
                                  std::string(kWindowFallbackIcon), menu_loaders::NoChildren{});
        node.has_context_menu = true;
        return node;
    }
    menu_loaders::WindowList loader;
    loader.windows.reserve(entries.size());
    for (const WindowMenuEntry& entry : entries) {
        loader.windows.push_back(entry.handle);
    }
    const WindowMenuEntry& representative =
        entries.front().is_minimized ? entries.back() : entries.front();
    MenuNode node = new_folder_node_owned(window_process_title(representative), "window-group",
                                          window_node_payload(representative),
                                          window_icon_spec(representative), std::move(loader));
    node.description = representative.title;
    node.has_context_menu = true;
    return node;
}

std::vector<MenuNode> build_window_row_nodes(const std::vector<WindowListItem>& rows) {
    std::vector<MenuNode> nodes;
    nodes.reserve(rows.size() + 2);
    for (const WindowListItem& row : rows) {
        if (const auto* entry = std::get_if<WindowMenuEntry>(&row)) {
            nodes.push_back(build_window_node(*entry));
        } else {
            nodes.push_back(build_window_group_node(std::get<WindowGroup>(row).entries));
        }
    }
    return nodes;
}

platform::WindowId window_under_cursor(const WindowDesktop& desktop) {
    if (desktop.headless) {
        return 0;
    }
    const std::optional<ScreenPoint> cursor = desktop.windows->cursor_position();
    if (!cursor) {
        return 0;
    }
    const platform::WindowId at_point = desktop.windows->window_from_point(cursor->x, cursor->y);
    if (at_point == 0) {
        return 0;
    }
    const platform::WindowId root = desktop.windows->root_ancestor(at_point);
    return root != 0 ? root : at_point;
}

std::vector<MenuNode> build_window_menu_nodes(const MenuBuildContext& context,
                                              const WindowDesktop& desktop,
                                              bool for_window_category) {
    std::vector<WindowListItem> rows;
    if (for_window_category) {
        const platform::WindowId extra =
            context.target_window != 0 ? context.target_window : window_under_cursor(desktop);
        rows = list_windows(desktop, context.window_to_leave_out, context.menu.grouping, extra);
    } else {
        const platform::WindowId foreground = desktop.windows->foreground_window();
        rows = group_windows_by_process(
            collect_listed_windows(desktop, context.window_to_leave_out, foreground),
            context.menu.grouping);
    }

    std::vector<MenuNode> nodes = build_window_row_nodes(rows);
    if (for_window_category) {
        nodes.push_back(new_separator_node());
        nodes.push_back(build_menu_settings_node("menu_global"));
    }
    return nodes;
}

MenuBuildResult build_window_menu_root(const MenuBuildContext& context,
                                       const WindowDesktop& desktop) {
    MenuBuildResult result;
    result.items = build_window_menu_nodes(context, desktop, true);
    return result;
}

}  // namespace qm
