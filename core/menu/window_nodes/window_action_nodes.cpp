#include "core/menu/window_nodes/window_action_nodes.h"

#include <cstdint>
#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/window_nodes/window_menu_nodes.h"
#include "core/menu/windows/window_labels.h"
#include "core/menu/windows/window_list.h"

namespace qm {

namespace {

// The window facts the action list shows; those of a plain opaque window when it is gone.
struct WindowActionState {
    bool topmost = false;
    bool minimized = false;
    bool maximized = false;
    bool click_through = false;
    bool explorer = false;
    double alpha = 255;
};

MenuNode window_command(std::string_view title, std::string role, WindowHandle window,
                        std::string icon) {
    return new_command_node_with_icon(title, std::move(role), window_handle_payload(window),
                                      std::move(icon));
}

// The window payload with one more key.
Json window_payload_with(WindowHandle window, const char* key, const std::string& value) {
    Json payload = window_handle_payload(window);
    payload[key] = value;
    return payload;
}

// "End every <name> process", or for the file manager "Restart <name>".
std::string explorer_kill_title(const WindowMenuEntry& entry, bool explorer) {
    if (process_ui_is_chinese()) {
        return explorer ? "重启" + entry.process_name : "结束所有 " + entry.process_name + " 进程";
    }
    return explorer ? "Restart " + entry.process_name
                    : "End every " + entry.process_name + " process";
}

// "Copy <property>:  <value>" (the property named in lower case in English).
std::string copy_property_title(const std::string& label, const std::string& value) {
    if (process_ui_is_chinese()) {
        return "复制" + label + ":  " + value;
    }
    std::string name = label;
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') {
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    }
    return "Copy " + name + ":  " + value;
}

}  // namespace

Json window_handle_payload(WindowHandle window) {
    Json payload = Json::object();
    payload["windowHandle"] = static_cast<std::int64_t>(window);
    return payload;
}

MenuNode new_window_check_node(std::string_view title, std::string role, WindowHandle window,
                               bool checked) {
    MenuNode node = new_command_node(title, std::move(role), window_handle_payload(window));
    node.kind = MenuNodeKind::Check;
    node.is_checked = checked;
    node.keep_open_on_invoke = true;
    return node;
}

std::vector<MenuNode> build_window_action_nodes(const WindowDesktop& desktop, WindowHandle window) {
    const std::optional<WindowMenuEntry> snapshot = snapshot_window_info(desktop, window);
    WindowActionState state;
    if (snapshot) {
        state.topmost = snapshot->is_topmost;
        state.minimized = snapshot->is_minimized;
        state.maximized = snapshot->is_maximized;
        state.click_through = snapshot->is_click_through;
        state.explorer = is_explorer_entry(*snapshot);
        state.alpha = snapshot->alpha;
    }

    std::vector<MenuNode> nodes;
    nodes.reserve(9);
    nodes.push_back(new_window_check_node(process_ui_text("置顶", "On top"), "window-topmost",
                                          window, state.topmost));
    nodes.push_back(new_window_check_node(process_ui_text("最小化", "Minimize"), "window-min",
                                          window, state.minimized));
    nodes.push_back(new_window_check_node(process_ui_text("最大化", "Maximize"), "window-max",
                                          window, state.maximized));
    if (!state.explorer) {
        nodes.push_back(new_window_check_node(process_ui_text("鼠标穿透", "Click-through"),
                                              "window-penetrate", window, state.click_through));
    }
    nodes.push_back(new_separator_node());

    MenuNode center = window_command(process_ui_text("居中", "Center"), "window-center", window,
                                     "fa:Regular_SquareFull");
    center.description =
        process_ui_string("移动到当前窗口中心", "Moves it to the middle of the current window");
    nodes.push_back(std::move(center));

    MenuNode opacity = new_command_node(process_ui_text("不透明度", "Opacity"), "window-opacity",
                                        window_handle_payload(window));
    opacity.kind = MenuNodeKind::Value;
    opacity.slider = MenuSlider{
        .min = kWindowOpacityMin, .max = kWindowOpacityMax, .step = 1, .current = state.alpha};
    opacity.keep_open_on_invoke = true;
    nodes.push_back(std::move(opacity));

    nodes.push_back(window_command(process_ui_text("关闭窗口", "Close window"), "window-close",
                                   window, "fa:Light_Times:red"));
    nodes.push_back(window_command(process_ui_text("结束进程", "End process"), "window-kill",
                                   window,
                                   snapshot ? window_icon_spec(*snapshot) : "fa:Light_Times"));
    return nodes;
}

std::vector<MenuNode> build_window_more_actions(const WindowDesktop& desktop, WindowHandle window) {
    const std::optional<WindowMenuEntry> snapshot = snapshot_window_info(desktop, window);
    if (!snapshot) {
        return {};
    }
    const WindowMenuEntry& entry = *snapshot;
    const std::string icon = window_icon_spec(entry);
    const bool explorer = is_explorer_entry(entry);

    std::vector<MenuNode> nodes;
    if (explorer) {
        nodes.push_back(new_command_node_owned_with_icon(
            process_ui_is_chinese() ? "打开新的 " + entry.process_name + " 窗口"
                                    : "Open a new " + entry.process_name + " window",
            "window-open-exe", window_payload_with(window, "path", entry.process_path), icon));
    }
    if (!has_guid_like_run(entry.class_name)) {
        MenuNode close_class = new_command_node_owned_with_icon(
            process_ui_is_chinese() ? "关闭所有 " + entry.class_name + " 窗口"
                                    : "Close every " + entry.class_name + " window",
            "window-close-class", window_payload_with(window, "className", entry.class_name), icon);
        close_class.description = process_ui_string(
            "用类名匹配窗口，然后 close", "Finds the windows by class name, then closes them");
        nodes.push_back(std::move(close_class));
    }
    MenuNode kill_all = new_command_node_owned_with_icon(
        explorer_kill_title(entry, explorer), "window-kill-all",
        window_payload_with(window, "processName", entry.process_name), icon);
    kill_all.description = process_ui_string("用进程名匹配进程，然后 kill",
                                             "Finds the processes by name, then ends them");
    nodes.push_back(std::move(kill_all));

    MenuNode locate = new_command_node_with_icon(
        process_ui_text("打开进程所在文件夹", "Open the program's folder"), "window-locate",
        window_payload_with(window, "path", entry.process_path), "fa:Light_FolderOpen");
    locate.description = entry.process_path;
    nodes.push_back(std::move(locate));

    const std::string properties = window_properties_text(entry);
    MenuNode info = new_command_node_with_icon(
        process_ui_text("查看信息", "Window info"), "window-copy",
        window_payload_with(window, "text", properties), "fa:Light_InfoCircle");
    info.description = properties;
    nodes.push_back(std::move(info));

    for (const auto& [label, value] : window_properties(entry)) {
        MenuNode copy = new_command_node_owned_with_icon(
            copy_property_title(label, value), "window-copy",
            window_payload_with(window, "text", value), "fa:Light_Copy");
        copy.description = value;
        copy.is_enabled = !value.empty();
        nodes.push_back(std::move(copy));
    }
    return nodes;
}

std::optional<MenuNode> next_listed_window_node(const WindowDesktop& desktop,
                                                std::vector<WindowHandle>::const_iterator& next,
                                                std::vector<WindowHandle>::const_iterator end) {
    while (next != end) {
        const WindowHandle handle = *next;
        ++next;
        if (std::optional<WindowMenuEntry> entry = snapshot_window_info(desktop, handle)) {
            return build_window_node(*entry);
        }
    }
    return std::nullopt;
}

std::vector<MenuNode> build_window_list_nodes(const MenuBuildContext& context,
                                              const WindowDesktop& desktop,
                                              const std::vector<WindowHandle>& handles) {
    std::vector<MenuNode> nodes;
    if (!handles.empty()) {
        auto next = handles.cbegin();
        while (std::optional<MenuNode> node =
                   next_listed_window_node(desktop, next, handles.cend())) {
            nodes.push_back(std::move(*node));
        }
        return nodes;
    }
    return build_window_row_nodes(
        list_windows(desktop, context.window_to_leave_out, context.menu.grouping, 0));
}

std::optional<MenuBuildResult> load_window_node_children(const MenuNodeLoader& loader,
                                                         const MenuBuildContext& context,
                                                         const WindowDesktop& desktop) {
    MenuBuildResult result;
    if (const auto* actions = std::get_if<menu_loaders::WindowActions>(&loader)) {
        result.items = build_window_action_nodes(desktop, actions->window);
    } else if (const auto* list = std::get_if<menu_loaders::WindowList>(&loader)) {
        result.items = build_window_list_nodes(context, desktop, list->windows);
    } else if (const auto* more = std::get_if<menu_loaders::WindowMoreActions>(&loader)) {
        result.items = build_window_more_actions(desktop, more->window);
    } else {
        return std::nullopt;
    }
    return result;
}

}  // namespace qm
