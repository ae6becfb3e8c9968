#pragma once
// The settings window's "dataLocation" page: a ManagementPage over the route "dataLocation",
// embedded (no tabs), shown as the page's whole content. The settings window reaches it through
// SettingsDataPage (ui/settings/settings_window.h): its path input, its folder choice, its data
// operations (a save of the data location, a clear or undo), its error texts, the read-only
// switch of a leave and the window's look.

#include <memory>

#include "ui/management/management_page.h"
#include "ui/settings/settings_window.h"

namespace qm {

// The page view behind a settings window's data page.
class ManagementSettingsDataPage final : public SettingsDataPage {
public:
    ManagementSettingsDataPage(uikit::Entity<ManagementPage> page, uikit::App& app);
    ~ManagementSettingsDataPage() override;

    uikit::AnyElement render(uikit::Window& window, uikit::App& app) override;
    bool path_input_composing(const uikit::App& app) const override;
    uikit::FocusHandle path_input_focus(uikit::App& app) override;
    bool folder_choice_open() const override;
    bool data_operation_running() const override;
    std::optional<std::string> messages() const override;
    void set_leave(bool leaving, uikit::App& app) override;
    void set_look(const DesignTokens& tokens, bool dark, uikit::App& app) override;
    void scroll_with(uikit::ScrollHandle handle, uikit::App& app) override;
    uikit::Subscription observe(std::function<void(uikit::App&)> changed) override;

    const uikit::Entity<ManagementPage>& page() const { return page_; }

    // The settings window's observers of the page.
    struct Relay;

private:
    uikit::Entity<ManagementPage> page_;
    uikit::App* app_;
    std::shared_ptr<Relay> relay_;
    // The entity that observes the page for the relay; kept as long as this object lives.
    std::shared_ptr<void> relay_entity_;
};

// The factory the composition root gives the settings window: a ManagementPage for
// "dataLocation" over `host` with the window's tokens and dark flag, embedded.
SettingsDataPageFactory management_settings_data_pages(HostCore host);

}  // namespace qm
