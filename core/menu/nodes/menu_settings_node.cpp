#include "core/menu/nodes/menu_settings_node.h"

#include <string>

namespace qm {

namespace {

std::string_view settings_node_title(std::string_view page) {
    if (page == "menu" || page == "menu_global" || page == "menu_window") {
        return "全局菜单设置";
    }
    if (page == "menu_file") {
        return "文件菜单设置";
    }
    if (page == "textAction" || page == "textaction") {
        return "文本操作设置";
    }
    return "设置";
}

}  // namespace

MenuNode build_menu_settings_node(std::string_view page) {
    Json payload = Json::object();
    payload["page"] = std::string(page);
    return new_command_node_with_icon(settings_node_title(page), "setting", std::move(payload),
                                      "fa:Light_Cog");
}

}  // namespace qm
