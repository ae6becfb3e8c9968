#pragma once
// The one settings window of the process as a window module (owner "settings") and the
// process's settings opener: a settings route opens the window (or brings the open one forward
// on the route's page) and hands it the history window's look; the look and the configuration
// changes of the host's batches reach the open window; the window state report takes its probe
// snapshot; and a close that a route or the quit asks for waits until the window has saved its
// pending writes and closed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/settings_window.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_openers.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class SettingsWindowOpener final : public SettingsOpener {
public:
    // `tokens` are the history window's design tokens (fixed for the process).
    SettingsWindowOpener(uikit::App& app, SettingsWindowEnvironment environment,
                         DesignTokens tokens);

    // Applies a settings route: the route's old spellings rewritten, its page opened or focused
    // and the look passed on after it, then the route handed to the window. A route that names
    // no page is refused with unserved_route_message().
    Expected<void, std::string> open_settings(std::string_view route) override;
    // "textaction?actionId=3" opens the settings window's text-actions page with that query.
    Expected<void, std::string> open_text_actions(std::string_view route) override;
    // The window closes (keeping the main surface) once its writes are saved; answered at once
    // when none is open.
    bool settings_open() const override;
    std::optional<Json> settings_report(uikit::App& app) override;

    // The quit's close of the open window (it hides the main surface): none while none is
    // open.
    std::optional<SettingsLeaveWait> close_for_quit(uikit::App& app);

    // The history window's look: its dark flag at its start, then its look after every batch,
    // which the open window receives when it changed; a batch that changed the configuration
    // makes the open window's forms read theirs again. Both reach the window as deferred
    // updates.
    void set_history_dark(bool dark);
    void follow_history_batch(const HostBatchFollow& batch);

    // Where a failure to bring the settings window forward (which runs after the route was
    // applied) is shown: the asking window's error line.
    void show_notices_in(SettingsNoticeSink sink);

    // The open settings window, if any.
    std::optional<uikit::WindowHandle<SettingsWindow>> window() const;
    // The open window's elements by id (screen rectangles, as element_controls gives them) for
    // the desktop tests; none while no window is open.
    std::optional<Json> window_controls();

private:
    struct Look {
        std::shared_ptr<const LoadedBackground> background;
        WindowBackgroundSettings settings;
        bool dark = false;
        bool operator==(const Look&) const = default;
    };

    // Schedules handing the current look to the open window.
    void pass_look_later();

    uikit::App& app_;
    SettingsWindowEnvironment environment_;
    DesignTokens tokens_;
    SettingsWindowSlot slot_;
    Look look_;
};

// The settings window as a window module (owner "settings"): it puts `opener` into the process's
// settings slot, takes the history window's theme as it opens and its look and configuration
// changes after each batch, reports the open window's elements as the report's
// "settingsControls" member (null while none is open), and closes the open window for the quit
// once its writes are saved.
std::shared_ptr<WindowModule> settings_window_module(std::shared_ptr<SettingsWindowOpener> opener);

}  // namespace qm
