#include "core/menu/nodes/menu_settings_node.h"

#include <string>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

namespace {

std::string_view settings_node_title(std::string_view page) {
    if (page == "menu" || page == "menu_global" || page == "menu_window") {
        return process_ui_text("全局菜单设置", "Menu settings");
    }
    if (page == "menu_file") {
        return process_ui_text("文件菜单设置", "File menu settings");
    }
    if (page == "textAction" || page == "textaction") {
        return process_ui_text("文本操作设置", "Text action settings");
    }
    return process_ui_text("设置", "Settings");
}

}  // namespace

MenuNode build_menu_settings_node(std::string_view page) {
    Json payload = Json::object();
    payload["page"] = std::string(page);
    return new_command_node_with_icon(settings_node_title(page), "setting", std::move(payload),
                                      "fa:Light_Cog");
}

}  // namespace qm
