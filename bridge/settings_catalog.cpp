#include "bridge/settings_catalog.h"

#include <array>
#include <string_view>

#include "core/host/status/ui_language_service.h"
#include "platform/api/system_info.h"

namespace qm {
namespace {

struct CatalogEntry {
    std::string_view id;
    std::string_view chinese;
    std::string_view english;
};

constexpr std::array<CatalogEntry, 10> kCatalog{{
    {"global", "全局", "Global"},
    {"trigger", "触发", "Triggers"},
    {"quickPaste", "便捷粘贴", "Quick paste"},
    {"clip", "剪贴板", "Clipboard"},
    {"panel", "面板", "Panel"},
    {"user", "资源管理器", "File Explorer"},
    {"menu_global", "超级菜单", "Super menu"},
    {"menu_file", "文件菜单", "File menu"},
    {"dataLocation", "数据管理", "Data management"},
    {"textAction", "文本操作", "Text actions"},
}};

// The catalogue has no host to ask, so the System language is judged from this process's own
// facts, the same ones the host's platform reads on a live desktop.
bool catalog_in_chinese() {
    const UiLanguageCode code = process_ui_language();
    if (code != UiLanguageCode::System) {
        return ui_language_is_chinese(code, nullptr);
    }
    const auto system = platform::process_system_info();
    return ui_language_is_chinese(code, system.get());
}

}  // namespace

Json get_settings_catalog() {
    const bool chinese = catalog_in_chinese();
    Json configs = Json::array();
    for (const CatalogEntry& entry : kCatalog) {
        configs.push_back(
            Json{{"id", entry.id}, {"label", chinese ? entry.chinese : entry.english}});
    }
    return Json{{"configs", std::move(configs)}};
}

}  // namespace qm
