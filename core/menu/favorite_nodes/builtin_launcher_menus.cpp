#include "core/menu/favorite_nodes/builtin_launcher_menus.h"

#include <array>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::array<std::pair<std::string_view, BuiltinLauncherMenu>, 6> kBuiltinMenus{{
    {kLauncherWindowMenuActionId, BuiltinLauncherMenu::WindowManagement},
    {kLauncherBookmarksMenuActionId, BuiltinLauncherMenu::Bookmarks},
    {kLauncherFileMenuActionId, BuiltinLauncherMenu::FileMenu},
    {kLauncherReopenMenuActionId, BuiltinLauncherMenu::Reopen},
    {kLauncherTextMenuActionId, BuiltinLauncherMenu::Text},
    {kLauncherAddSelectionMenuActionId, BuiltinLauncherMenu::AddSelection},
}};

}  // namespace

std::optional<BuiltinLauncherMenu> builtin_menu_of_launcher_action(std::string_view action_id,
                                                                   bool has_execute_param) {
    if (has_execute_param) {
        return std::nullopt;
    }
    const std::string id = ascii_lower(trim_unicode(action_id));
    for (const auto& [known_id, menu] : kBuiltinMenus) {
        if (id == known_id) {
            return menu;
        }
    }
    return std::nullopt;
}

MenuNode build_window_management_node(WindowHandle foreground_window) {
    Json payload = Json::object();
    payload["windowHandle"] = foreground_window;
    payload["root"] = true;
    MenuNode node =
        new_folder_node(process_ui_text("窗口管理", "Window management"), "window",
                        std::move(payload), "fa:Light_WindowRestore", menu_loaders::WindowList{});
    node.has_context_menu = true;
    return node;
}

MenuNode build_add_selection_node(Json payload) {
    MenuNode node =
        new_folder_node(process_ui_text("添加选中", "Add selection"), "favor-add",
                        std::move(payload), "fa:Light_PlusCircle", menu_loaders::FavorAdd{});
    node.description = process_ui_string("剪贴板或已打开的页面", "The clipboard or an open page");
    node.has_context_menu = true;
    return node;
}

}  // namespace qm
