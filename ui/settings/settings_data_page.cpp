// The seam of the "dataLocation" page: the factory of a process without the management view,
// and the busy test the window's guards ask.

#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/settings/settings_window.h"

namespace qm {

SettingsDataPageFactory unavailable_settings_data_pages() {
    return [](const HostCore&, const DesignTokens&, bool, uikit::Window&,
              uikit::App&) -> Expected<std::shared_ptr<SettingsDataPage>, std::string> {
        return std::unexpected(std::string(process_ui_text(
            "数据管理页面尚不可用。", "The data management page is not available yet.")));
    };
}

bool settings_data_page_busy(const SettingsDataPage* page, const uikit::App& app) {
    return page != nullptr && (page->path_input_composing(app) || page->folder_choice_open() ||
                               page->data_operation_running());
}

}  // namespace qm
