#pragma once
// The menus of the super menu that a favorite can stand for: a favorite that runs one of six of
// the launcher's own actions opens the menu that action shows instead (window management, the
// bookmarks, the file menu, the reopen list, the text actions, adding the selection). The window
// management and add-selection entries are also entries of the super menu's root.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/menu/nodes/menu_node.h"
#include "core/menu/nodes/menu_node_loader.h"
#include "core/util/json.h"

namespace qm {

// The launcher's own action ids of the six menus, as the launcher names them in the action data
// its favorites carry (lower case; looked up after trimming and lower-casing ASCII letters).
inline constexpr std::string_view kLauncherWindowMenuActionId =
    "960366fa-e46c-4df8-bcf2-75006f60edbf";
inline constexpr std::string_view kLauncherBookmarksMenuActionId =
    "76e7f10d-bcf4-460c-af62-2f67c51537d4";
inline constexpr std::string_view kLauncherFileMenuActionId =
    "67002b2c-aa8e-450e-86da-6bdca1dc9111";
inline constexpr std::string_view kLauncherReopenMenuActionId =
    "f2ed66bd-c531-4980-ad4d-f3cb2d0508fa";
inline constexpr std::string_view kLauncherTextMenuActionId =
    "b8c3a2ea-5d67-4b57-887e-051685c0544a";
inline constexpr std::string_view kLauncherAddSelectionMenuActionId =
    "a2861786-c722-42c9-9516-5fb97061ee7d";

// The icon of the file menu's entry when a favorite stands for it.
inline constexpr std::string_view kFileMenuEntryIcon = "fa:Light_FolderTree";

enum class BuiltinLauncherMenu : std::uint8_t {
    WindowManagement,
    Bookmarks,
    FileMenu,
    Reopen,
    Text,
    AddSelection,
};

// The menu the launcher action stands for: none when the action runs with a parameter, and none
// unless the id, trimmed and with ASCII letters lowered, is exactly one of the six ids above.
std::optional<BuiltinLauncherMenu> builtin_menu_of_launcher_action(std::string_view action_id,
                                                                   bool has_execute_param);

// "窗口管理": a folder (role "window", loader WindowList of every listable window) with a context
// menu, payload {"windowHandle": the window in front when it was built, "root": true}.
MenuNode build_window_management_node(WindowHandle foreground_window);

// "添加选中": a folder (role "favor-add", loader FavorAdd) of the ways to add the clipboard or an
// open page to the favorites, with a context menu; the payload names the folder they add to.
MenuNode build_add_selection_node(Json payload);

}  // namespace qm
