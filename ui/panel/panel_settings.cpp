/*
 * Supplies the settings form machinery for a process that has none. Making a form fails with a
 * text in the interface language, which the panel shows as its notice, so its settings page stays
 * closed.
 */
#include "ui/panel/panel_settings.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

namespace {

class UnavailablePanelSettingsForms final : public PanelSettingsForms {
public:
    Expected<std::shared_ptr<PanelSettingsForm>, std::string> new_settings_form(
        const HostCore&, const DesignTokens&, bool, std::string_view, uikit::Window&,
        uikit::App&) override {
        return std::unexpected(std::string(process_ui_text(
            "此进程中没有设置表单。", "The settings forms are not available in this process.")));
    }
    Expected<PanelSettingsLeave, std::string> request_settings_leave(
        const std::vector<std::shared_ptr<PanelSettingsForm>>& forms, uikit::Window&,
        uikit::App&) override {
        // Grants at once and hands the forms back without tickets, as nothing here queues writes.
        return PanelSettingsLeave{.forms = forms, .tickets = nullptr};
    }
    uikit::Task<std::optional<std::string>> settle_settings_leave(PanelSettingsLeave,
                                                                  uikit::AsyncApp&) override {
        // No text means that the leave succeeded.
        co_return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<PanelSettingsForms> unavailable_panel_settings_forms() {
    // The class holds no state, so one instance is shared by its callers.
    static const auto machinery = std::make_shared<UnavailablePanelSettingsForms>();
    return machinery;
}

}  // namespace qm
