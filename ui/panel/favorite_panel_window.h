#pragma once
// The program's favorite panel window: made on the host's first request to show the panel, then
// kept (hidden between showings) and presented again. The history window drains the host's
// requests and hands the panel's to it through the request table; after every batch of host
// events the panel's frame step brings it in step with the host's panel state. UI thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/config/window_state_files.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "ui/panel/panel_settings.h"
#include "ui/panel/panel_window.h"
#include "ui/preview/design_tokens.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

// What the panel window is made with.
struct FavoritePanelOptions {
    // What the panel asks of the host (never null).
    std::shared_ptr<const FavoritePanelHost> host;
    DesignTokens tokens;
    std::shared_ptr<WindowStateStore> window_states;
    // Attaches a window's native interactions (the hover owner of its previews); none: the
    // panel shows no previews.
    PanelInteractionService interactions;
    // The settings window's form machinery for the embedded settings page (never null).
    std::shared_ptr<PanelSettingsForms> settings_forms;
};

class FavoritePanelWindow {
public:
    FavoritePanelWindow(uikit::App& app, FavoritePanelOptions options);

    // The host's show request: opens the window the first time, then presents it with the
    // history window's appearance (its native tasks run while the request is still current).
    Expected<void, std::string> show(const SurfaceRequestEnvelope& request);
    // The host's hide request: the presentation reset and the window hidden.
    void hide();
    // A panel request the history window drained (back, refresh, settings, routed key, window
    // move, activation, input-route release).
    void apply(const SurfaceRequestEnvelope& envelope);
    // After a batch of host events: the frame step, while the window exists.
    void follow();
    // After a favorites change: the panel's page reloads (now or once nothing is in the way).
    void favorites_changed();

    // Another window asks for the panel on `folder_id` (empty: without a folder): the host's
    // panel show, which queues the show request; a refusal also shows "页面不存在" as a warning
    // toast.
    Expected<void, std::string> open_on_folder(std::string_view folder_id);
    // Whether the host shows the panel and its window exists.
    bool shown() const;

    // The panel's state report (panel_report.h); null before its window was made.
    Json report();

    // How the panel window attaches its native interactions (set once the previews started).
    void set_interactions(PanelInteractionService service) {
        options_.interactions = std::move(service);
    }

    // The history window's appearance as it last told it: its theme, and its background picture
    // with its settings (handed on to the panel when they change).
    void set_history_dark(bool dark) { dark_ = dark; }
    void set_history_background(std::shared_ptr<const LoadedBackground> picture,
                                const WindowBackgroundSettings& settings);
    bool history_dark() const { return dark_; }

    const std::optional<uikit::WindowHandle<PanelWindow>>& window() const { return slot_; }

    // The quit's wait for the settings page (settle_panel_settings_for_exit); none at once
    // without a window.
    uikit::UiReplyReceiver<std::optional<std::string>> settle_settings_for_exit();

private:
    Expected<uikit::WindowHandle<PanelWindow>, std::string> open();
    uikit::Task<void> follow_until_ready(uikit::AsyncApp cx);

    // How often, and how many times, a show steps the panel until it is ready (the history
    // window's tick takes over after that).
    static constexpr std::chrono::milliseconds kReadyStepPeriod{2};
    static constexpr int kReadySteps = 25;

    uikit::App& app_;
    FavoritePanelOptions options_;
    bool dark_ = false;
    std::shared_ptr<const LoadedBackground> background_;
    WindowBackgroundSettings background_settings_;
    std::optional<uikit::WindowHandle<PanelWindow>> slot_;
    // After a show: the frame step every few milliseconds until the panel is ready, so that the
    // page shows without waiting for the history window's next tick.
    uikit::Task<void> ready_task_;
};

// Makes `window` the window of the panel's requests (owner "favorite-panel") and a follower of
// the input-route releases the history window owns. A failed show is told to the user through
// the draining window's notice.
void register_favorite_panel_requests(WindowRequestRegistry& registry,
                                      std::shared_ptr<FavoritePanelWindow> window);

// The panel as a window module (owner "favorite-panel"): it serves the requests above, after
// each batch takes the history window's look, reloads on a favorites change and runs its frame
// step, and reports its state as the report's "panel" member.
std::shared_ptr<WindowModule> favorite_panel_window_module(
    std::shared_ptr<FavoritePanelWindow> window);

}  // namespace qm
