#pragma once
// The panel's embedded settings page: the forms of the configuration ids "panel" and "global"
// in place of the folder and its items, left again only once every write the forms queued has
// settled (back to the panel, the panel's close, the program's exit).
//
// The forms themselves belong to the settings window's form machinery, reached through
// PanelSettingsForms; when it refuses to make a form, the page stays closed with the refusal as
// the panel's notice.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class PanelWindow;

// One embedded settings form.
class PanelSettingsForm {
public:
    virtual ~PanelSettingsForm() = default;
    virtual uikit::AnyElement render(uikit::Window& window, uikit::App& app) = 0;
    // The panel's appearance handed on: whether the window shows a background picture, its
    // background settings, the window-level tokens and the theme.
    virtual void set_appearance(bool background_image, const WindowBackgroundSettings& settings,
                                const DesignTokens& tokens, bool dark, uikit::App& app) = 0;
};

// A granted leave: one ticket per form, opaque to the panel.
struct PanelSettingsLeave {
    std::vector<std::shared_ptr<PanelSettingsForm>> forms;
    std::shared_ptr<void> tickets;
};

// The settings window's form machinery as the panel uses it.
class PanelSettingsForms {
public:
    virtual ~PanelSettingsForms() = default;
    // A new form that loads the configuration `config_id` (over the host the machinery was
    // made for).
    virtual Expected<std::shared_ptr<PanelSettingsForm>, std::string> new_settings_form(
        const DesignTokens& tokens, bool dark, std::string_view config_id, uikit::Window& window,
        uikit::App& app) = 0;
    // Asks each form once whether it may leave; the first refusal's text (the refusing form
    // shows it too, and no form leaves).
    virtual Expected<PanelSettingsLeave, std::string> request_settings_leave(
        const std::vector<std::shared_ptr<PanelSettingsForm>>& forms, uikit::Window& window,
        uikit::App& app) = 0;
    // Waits until every write the leave's forms queued has been handled, then finishes the
    // leave: none when every form has left, else the first failure's text.
    virtual uikit::Task<std::optional<std::string>> settle_settings_leave(PanelSettingsLeave leave,
                                                                          uikit::AsyncApp& cx) = 0;
};

// What the panel keeps of its settings page.
struct PanelSettingsState {
    // The machinery that makes and leaves the forms: the panel window's (FavoritePanelOptions).
    std::shared_ptr<PanelSettingsForms> machinery;
    // The two forms ("panel", "global") while the page is open.
    std::optional<std::vector<std::shared_ptr<PanelSettingsForm>>> forms;
    // A leave is waiting for the forms' writes.
    bool leaving = false;
    // The close that waits for the page to leave, with the generations of the request.
    struct ClosePending {
        std::uint64_t reset_generation = 0;
        std::uint64_t load_generation = 0;
        std::uint64_t presentation_generation = 0;
    };
    std::optional<ClosePending> close_after_settings;
    uikit::Task<void> leave_task;
    // The page's scroll position.
    uikit::ScrollHandle scroll;
};

}  // namespace qm
