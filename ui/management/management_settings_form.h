#pragma once
// The home page's embedded settings form (the configuration id "homeGlobal"). The forms belong
// to the settings window's form machinery, which the composition of the process hands to the
// management window (ui/app); a process without it refuses every form, and the home page shows
// the refusal in the form's place.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

class ManagementSettingsForm {
public:
    virtual ~ManagementSettingsForm() = default;
    virtual uikit::AnyElement render(uikit::Window& window, uikit::App& app) = 0;
    // The window's tokens and dark flag.
    virtual void set_look(const DesignTokens& tokens, bool dark, uikit::Window& window,
                          uikit::App& app) = 0;
    // The form's dark flag as it draws now.
    virtual bool dark(const uikit::App& app) const = 0;
};

// Makes a loaded form of `config_id` for `window` (over the host the maker was built for): the
// form, or the text shown in its place.
using ManagementSettingsForms =
    std::function<Expected<std::shared_ptr<ManagementSettingsForm>, std::string>(
        const DesignTokens& tokens, bool dark, std::string_view config_id, uikit::Window& window,
        uikit::App& app)>;

// Every form refused with "设置表单在此进程中不可用。" / "The settings forms are not available in
// this process.".
ManagementSettingsForms unavailable_management_settings_forms();

}  // namespace qm
