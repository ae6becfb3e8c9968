// The home page's settings form in a process without the settings form machinery.

#include "ui/management/management_settings_form.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

ManagementSettingsForms unavailable_management_settings_forms() {
    return [](const DesignTokens&, bool, std::string_view, uikit::Window&,
              uikit::App&) -> Expected<std::shared_ptr<ManagementSettingsForm>, std::string> {
        return std::unexpected(
            std::string(process_ui_text("设置表单在此进程中不可用。",
                                        "The settings forms are not available in this process.")));
    };
}

}  // namespace qm
