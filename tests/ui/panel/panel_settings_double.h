#pragma once
// A settings form machinery for the tests of the panel's settings page: it makes plain forms (or
// refuses with a text), grants or refuses leaves, and counts what it was asked. Its settle
// finishes on the next turn of the UI thread with the failure text it was given.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/panel/panel_settings.h"
#include "uikit/div.h"

namespace qm::test {

class PlainSettingsForm final : public PanelSettingsForm {
public:
    uikit::AnyElement render(uikit::Window&, uikit::App&) override {
        return uikit::div().id("settings-form");
    }
    void set_appearance(bool background, const WindowBackgroundSettings&, const DesignTokens&, bool,
                        uikit::App&) override {
        ++appearances;
        last_background = background;
    }
    int appearances = 0;
    bool last_background = false;
};

class ScriptedSettingsForms final : public PanelSettingsForms {
public:
    Expected<std::shared_ptr<PanelSettingsForm>, std::string> new_settings_form(
        const DesignTokens&, bool, std::string_view config_id, uikit::Window&,
        uikit::App&) override {
        config_ids.emplace_back(config_id);
        if (form_refusal)
            return std::unexpected(*form_refusal);
        return std::make_shared<PlainSettingsForm>();
    }
    Expected<PanelSettingsLeave, std::string> request_settings_leave(
        const std::vector<std::shared_ptr<PanelSettingsForm>>& forms, uikit::Window&,
        uikit::App&) override {
        ++leave_requests;
        if (leave_refusal)
            return std::unexpected(*leave_refusal);
        return PanelSettingsLeave{.forms = forms, .tickets = nullptr};
    }
    uikit::Task<std::optional<std::string>> settle_settings_leave(PanelSettingsLeave,
                                                                  uikit::AsyncApp&) override {
        ++settles;
        co_return settle_failure;
    }

    std::optional<std::string> form_refusal;
    std::optional<std::string> leave_refusal;
    std::optional<std::string> settle_failure;
    std::vector<std::string> config_ids;
    int leave_requests = 0;
    int settles = 0;
};

}  // namespace qm::test
