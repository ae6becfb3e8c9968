#pragma once
// The settings entry every root list of the super menu ends with, and that several context
// menus offer: a command that opens one settings page.

#include <string_view>

#include "core/menu/nodes/menu_node.h"

namespace qm {

// A command node with role "setting", icon "fa:Light_Cog" and payload {"page": page}, the page
// carried as given. Titled by the page, compared exactly: "menu", "menu_global" and
// "menu_window" give "全局菜单设置", "menu_file" gives "文件菜单设置", "textAction" and
// "textaction" give "文本操作设置", any other page "设置".
MenuNode build_menu_settings_node(std::string_view page);

}  // namespace qm
