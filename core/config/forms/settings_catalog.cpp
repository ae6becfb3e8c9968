/*
 * Builds the list of settings pages from a fixed table, choosing one of two labels for each entry
 * by the language of the process.
 */
#include "core/config/forms/settings_catalog.h"

#include <array>
#include <string_view>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {
namespace {

struct CatalogEntry {
    std::string_view id;
    std::string_view chinese;
    std::string_view english;
};

// The order here is the order of the answer. Ids must match config_id_writes_record letter for
// letter; "dataLocation" and "textAction" name no record there.
constexpr std::array<CatalogEntry, 10> kCatalog{{
    {"global", "全局", "Global"},
    {"trigger", "触发", "Triggers"},
    {"quickPaste", "便捷粘贴", "Quick paste"},
    {"clip", "剪贴板", "Clipboard"},
    {"panel", "面板", "Panel"},
    {"user", "文件管理器", "File manager"},
    {"menu_global", "超级菜单", "Super menu"},
    {"menu_file", "文件菜单", "File menu"},
    {"dataLocation", "数据管理", "Data management"},
    {"textAction", "文本操作", "Text actions"},
}};

}  // namespace

Json get_settings_catalog() {
    // The catalogue has no host to ask: it reads the language in effect for the whole process.
    const bool chinese = process_resolved_ui_language() == UiLanguageCode::Chinese;
    // The language was read once above, so one answer does not mix labels; a later change shows at
    // the next call.
    Json configs = Json::array();
    for (const CatalogEntry& entry : kCatalog) {
        configs.push_back(
            Json{{"id", entry.id}, {"label", chinese ? entry.chinese : entry.english}});
    }
    return Json{{"configs", std::move(configs)}};
}

}  // namespace qm
