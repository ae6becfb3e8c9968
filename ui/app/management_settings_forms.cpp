#include "ui/app/management_settings_forms.h"

#include <memory>
#include <utility>

#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

class EmbeddedManagementForm final : public ManagementSettingsForm {
public:
    explicit EmbeddedManagementForm(uikit::Entity<SettingsForm> form) : form_(std::move(form)) {}

    uikit::AnyElement render(uikit::Window&, App&) override {
        return uikit::AnyElement(uikit::AnyView(form_));
    }
    void set_look(const DesignTokens& tokens, bool dark, uikit::Window& window, App& app) override {
        form_.update(app, [&](SettingsForm& form, Context<SettingsForm>& cx) {
            set_settings_form_look(form, tokens, dark, std::nullopt, window, cx);
        });
    }
    bool dark(const App& app) const override { return app.read(form_).dark; }

private:
    uikit::Entity<SettingsForm> form_;
};

}  // namespace

ManagementSettingsForms live_management_settings_forms(const HostCore& host) {
    return [host = core_settings_host(host)](
               const DesignTokens& tokens, bool dark, std::string_view config_id,
               uikit::Window& window,
               App& app) -> Expected<std::shared_ptr<ManagementSettingsForm>, std::string> {
        uikit::Entity<SettingsForm> form =
            new_settings_form(app, window.handle(), host, tokens, dark, std::nullopt);
        // A failed read stays in the form as its notice.
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& cx) {
            (void)load_settings_form(f, config_id, window, cx);
        });
        return std::make_shared<EmbeddedManagementForm>(std::move(form));
    };
}

}  // namespace qm
