#pragma once
// The history window's pages with the settings window: the history window's settings routes open
// the one settings window of the process (or bring the open one forward on the route's page) and
// hand it the history window's look; the look and the configuration changes of the host's
// batches reach the open window; the window's state report takes its probe snapshot; and a close
// that a route or the quit asks for waits until the window has saved its pending writes and
// closed.
//
// These pages must be the outermost: the route handling looks for their asynchronous close on
// the pages it holds. The quit asks the settings window to close through its module.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_window_pages.h"
#include "ui/history/quit_gate.h"
#include "ui/history/window_routes.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/settings_window.h"
#include "ui/windows/window_module.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class SettingsWindowPages final : public ForwardingWindowPages, public SettingsCloseWait {
public:
    // `tokens` are the history window's design tokens (fixed for the process).
    SettingsWindowPages(std::shared_ptr<HistoryWindowPages> inner, uikit::App& app,
                        SettingsWindowEnvironment environment, DesignTokens tokens);

    // Applies a settings route: the route's old spellings rewritten, its page opened or focused
    // and the look passed on after it, then the route handed to the window. A route that names
    // no page is refused with the history window's own notice.
    Expected<void, std::string> open_settings(std::string_view route) override;
    // The close at once: true when none is open or it closed now, false while it still saves
    // its writes (it closes once they are saved), the refusal's text otherwise.
    Expected<bool, std::string> request_settings_close() override;
    bool settings_open() const override;
    std::optional<Json> settings_report(uikit::App& app) override;
    // "textaction?actionId=3" opens the settings window's text-actions page with that query.
    Expected<void, std::string> open_text_actions(std::string_view route) override;

    // A management page takes the settings window's place: the window closes (keeping the main
    // surface) once its writes are saved.
    LeaveReplyReceiver request_settings_window_close(uikit::App& app) override;

    // The quit's close of the open window (it hides the main surface): none while none is
    // open.
    std::optional<SettingsLeaveWait> close_for_quit(uikit::App& app);

    // The history window's look: its dark flag at its start, then its look after every batch,
    // which the open window receives when it changed; a batch that changed the configuration
    // makes the open window's forms read theirs again. Both reach the window as deferred
    // updates.
    void set_history_dark(bool dark);
    void follow_history_batch(const HostBatchFollow& batch);

    // A failure to bring the settings window forward (which runs after the route was applied)
    // is shown as the history window's error line.
    void show_notices_in(uikit::WindowHandle<ClipboardPreview> history);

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
    LeaveReplyReceiver close_window(bool hide_main_surface, uikit::App& app);

    uikit::App& app_;
    SettingsWindowEnvironment environment_;
    DesignTokens tokens_;
    SettingsWindowSlot slot_;
    Look look_;
};

// The settings window as a window module (owner "settings"): it takes the history window's
// theme as it opens and its look and configuration changes after each batch, reports the open
// window's elements as the report's "settingsControls" member (null while none is open), and
// closes the open window for the quit once its writes are saved.
std::shared_ptr<WindowModule> settings_window_module(std::shared_ptr<SettingsWindowPages> pages);

}  // namespace qm
