// The home page: quick-open buttons, the host's link status, window behaviour, log and process
// actions, and the embedded global settings.

#include <array>
#include <utility>

#include "ui/management/management_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

namespace {

struct MenuButton {
    std::string_view key;
    std::string_view chinese;
    std::string_view english;
};

constexpr std::array<MenuButton, 7> kMenuButtons = {{
    {"super", "超级菜单", "Super Menu"},
    {"bookmarks", "书签", "Bookmarks"},
    {"file", "文件", "Files"},
    {"window", "窗口", "Windows"},
    {"text", "文本", "Text"},
    {"favor", "收藏", "Favorites"},
    {"clipboard", "剪贴板菜单", "Clipboard menu"},
}};

bool status_flag(const Json& status, std::string_view key) {
    if (!status.is_object())
        return false;
    const auto it = status.find(std::string(key));
    return it != status.end() && it->is_boolean() && it->get<bool>();
}

Div wrapping_row() {
    Div row = uikit::div();
    row.flex().flex_row().flex_wrap().gap(px(8));
    return row;
}

// A button that sends `command` to the host when clicked.
Div command_button(ManagementPage& page, std::string label, std::string id, Json command,
                   Context<ManagementPage>& cx) {
    return render_management_button(std::move(label), std::move(id), true, page.read_only,
                                    management_palette(page))
        .on_click(
            cx.listener([command = std::move(command)](ManagementPage& p, const uikit::ClickEvent&,
                                                       Window&, Context<ManagementPage>& pcx) {
                run_window_host_command(p, command, pcx);
            }));
}

Div heading(std::string text) {
    return uikit::div()
        .font_weight(uikit::FontWeight::Semibold)
        .child(uikit::text(std::move(text)));
}

}  // namespace

bool home_tray_shown(const Json& status) {
    if (!status.is_object())
        return true;
    const auto it = status.find("showTrayIcon");
    return !(it != status.end() && it->is_boolean() && !it->get<bool>());
}

bool home_exit_selected(const Json& status) {
    if (!status.is_object())
        return false;
    const auto it = status.find("closeBehavior");
    return it != status.end() && it->is_string() && it->get<std::string>() == "ExitApplication";
}

std::string home_status_line(const Json& status) {
    // The launcher link (the pipe session with the Ulvoran launcher) and the command pipe (the
    // pipe server that takes verbs from outside), named for what they are.
    return management_text("启动器连接（Ulvoran）：", "Launcher link (Ulvoran): ") +
           (status_flag(status, "ulvoranRpcConnected")
                ? management_text("已连接", "connected")
                : management_text("未连接", "not connected")) +
           " · " + management_text("命令管道：", "Command pipe: ") +
           (status_flag(status, "verbRpcListenerReady") ? management_text("已就绪", "ready")
                                                        : management_text("未就绪", "not ready"));
}

uikit::AnyElement render_home_page(ManagementPage& page, Window& window,
                                   Context<ManagementPage>& cx) {
    const ThemeTokens& palette = management_palette(page);
    Div column = uikit::div();
    column.id("home-page").flex().flex_col().gap(px(12)).p(px(14));

    // 1. Heading and line.
    column.child(heading(management_text("首页", "Home")).text_size(16));
    column.child(uikit::div()
                     .text_color(theme_color_hsla(palette.text_muted))
                     .child(uikit::text(management_text(
                         "快捷打开剪贴板、超级面板与各类超级菜单",
                         "Open clipboard history, panels and Super Menu categories"))));

    // 2. Quick-open buttons.
    Div quick = wrapping_row();
    quick.id("home-quick-open");
    quick.child(command_button(page, management_text("剪贴板", "Clipboard"), "home-clip",
                               management_host_command("openClipboard"), cx));
    quick.child(command_button(page, management_text("超级面板", "Panel"), "home-panel",
                               management_host_command("openPanel"), cx));
    for (const MenuButton& menu : kMenuButtons) {
        Json command = management_host_command("openMenu");
        command["menu"] = std::string(menu.key);
        quick.child(command_button(page, management_text(menu.chinese, menu.english),
                                   "home-menu:" + std::string(menu.key), std::move(command), cx));
    }
    column.child(std::move(quick));

    // 3. Status line.
    column.child(
        uikit::div().id("home-status").child(uikit::text(home_status_line(page.host_status))));

    // 4. Window behaviour.
    column.child(heading(management_text("窗口行为", "Window behavior")));
    const bool tray_shown = home_tray_shown(page.host_status);
    Json tray_command = management_host_command("setShowTrayIcon");
    tray_command["show"] = !tray_shown;
    column.child(
        wrapping_row().child(command_button(page,
                                            std::string(tray_shown ? "☑" : "☐") + " " +
                                                management_text("显示托盘图标", "Show tray icon"),
                                            "toggle-tray", std::move(tray_command), cx)));
    const bool exit_selected = home_exit_selected(page.host_status);
    Div behaviours = wrapping_row();
    behaviours.items_center();
    // The pair says what happens on closing the window; without its label it reads as two
    // unrelated commands.
    behaviours.child(
        uikit::div()
            .id("close-behavior-label")
            .child(uikit::text(management_text("关闭窗口时：", "When the window closes:"))));
    for (const bool exit : {false, true}) {
        const std::string value = exit ? "exitApplication" : "minimizeToTray";
        std::string label =
            exit         ? management_text("退出程序", "Exit application")
            : tray_shown ? management_text("缩小到托盘", "Minimize to tray")
                         : management_text("关闭后在后台运行", "Keep running in the background");
        Json command = management_host_command("setCloseBehavior");
        command["behavior"] = value;
        Div button =
            command_button(page, std::move(label), "close:" + value, std::move(command), cx);
        if (exit == exit_selected)
            button.bg(theme_color_hsla(palette.selected));
        behaviours.child(std::move(button));
    }
    column.child(std::move(behaviours));

    // 5. Log and process actions.
    Div actions = wrapping_row();
    actions.child(command_button(page, management_text("查看日志", "View log"), "home-log",
                                 management_host_command("openLog"), cx));
    actions.child(render_management_button(management_text("复制日志", "Copy log"), "home-copy-log",
                                           true, page.read_only, palette)
                      .on_click(cx.listener(
                          [](ManagementPage& p, const uikit::ClickEvent&, Window&,
                             Context<ManagementPage>& pcx) { start_latest_log_copy(p, pcx); })));
    actions.child(command_button(page, management_text("重启", "Restart"), "home-restart",
                                 management_host_command("restart"), cx));
    actions.child(command_button(page, management_text("退出", "Exit"), "home-exit",
                                 management_host_command("exit"), cx));
    column.child(std::move(actions));

    // 6. Global settings.
    column.child(
        uikit::div()
            .id("home-settings")
            .h(px(440))
            .flex_none()
            .flex()
            .flex_col()
            .overflow_hidden()
            .child(page.settings_form
                       ? page.settings_form->render(window, cx.app())
                       : uikit::AnyElement(
                             uikit::div()
                                 .text_color(theme_color_hsla(palette.text_muted))
                                 .child(uikit::text(page.settings_form_error.value_or(""))))));
    return column;
}

}  // namespace qm
