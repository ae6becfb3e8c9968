#include "ui/panel/panel_native_events.h"

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/drop/service/native_drop_import.h"
#include "core/util/operation_error_text.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_window.h"

namespace qm {

using uikit::App;
using uikit::Window;

namespace {

// After a drop, clicks on items wait this long.
constexpr std::chrono::milliseconds kPanelDragOutClickSuppression{300};

// Whether a command, a dialog or the settings page would be disturbed by a reload now.
bool panel_busy(const PanelWindow& panel, const PanelDragHandlers& handlers) {
    return panel.command.in_flight || (handlers.dialog_open && handlers.dialog_open(panel)) ||
           (handlers.settings_shown && handlers.settings_shown(panel));
}

void reload(PanelWindow& panel, Window& window, App& app, const PanelDragHandlers& handlers) {
    if (handlers.reload_page)
        handlers.reload_page(panel, window, app);
}

void reload_or_mark(PanelWindow& panel, Window& window, App& app,
                    const PanelDragHandlers& handlers) {
    if (panel_busy(panel, handlers))
        panel.page.reload_pending = true;
    else
        reload(panel, window, app, handlers);
}

void apply_imported(PanelWindow& panel, native_events::DropImported& imported, Window& window,
                    App& app, const PanelDragHandlers& handlers) {
    const std::uint64_t generation = imported.route.snapshot.presentation_generation;
    const bool current = generation == panel.drop_route_generation &&
                         panel.host->is_native_drop_request_current(imported.route);
    // The import's own change reloads the page (a new drop route) before its result arrives;
    // the result still belongs to the presentation shown (the channel is this window's, and
    // every route of an earlier presentation has a lower generation).
    const bool reloaded_since =
        generation >= panel.presentation_drop_floor && is_panel_presentation_current(panel);
    if (!current && !reloaded_since)
        return;
    panel.system_drag_hover.reset();
    if (!imported.outcome) {
        panel.notice = std::string(operation_error_message(imported.outcome.error()));
        window.refresh();
        return;
    }
    // The page that reloads shows the folder that took the drop, the new favorites selected.
    panel.page.pending_selection = std::move(imported.outcome->ids);
    const std::optional<std::string>& folder = imported.route.target_folder;
    if (folder && *folder != panel.page.folder_id.value_or(panel.page.favorite_id)) {
        std::string favorite_id = panel.page.favorite_id;
        std::optional<std::vector<std::string>> path;
        if (handlers.find_folder_path)
            path = handlers.find_folder_path(panel.page.tree, panel.page.favorite_id, *folder);
        if (path && !path->empty()) {
            favorite_id = path->front();
            panel.page.navigation_path = std::move(*path);
        } else if (handlers.owning_root) {
            if (auto owner = handlers.owning_root(panel.page.layout, *folder))
                favorite_id = std::move(*owner);
        }
        panel.page.folder_id = *folder == favorite_id ? std::nullopt : folder;
        panel.page.favorite_id = std::move(favorite_id);
        panel.page.search_text.clear();
        panel.pending_search_text = std::string();
    }
    reload_or_mark(panel, window, app, handlers);
    window.refresh();
}

void apply_applied(PanelWindow& panel, native_events::DragApplied& applied, Window& window,
                   App& app, const PanelDragHandlers& handlers) {
    if (!panel.drag.armed_drop)
        return;
    const PanelArmedDrop armed = *std::exchange(panel.drag.armed_drop, std::nullopt);
    const PanelPresentationKey key = panel.presentation_key();
    if (!is_panel_presentation_current(panel) || key.reset_generation != armed.reset_generation ||
        key.load_generation != armed.load_generation ||
        key.presentation_generation != armed.presentation_generation)
        return;
    panel.drag.origin.reset();
    end_panel_drag(panel, window, app, handlers);
    if (!applied.outcome) {
        reload_or_mark(panel, window, app, handlers);
        panel.notice = std::string(operation_error_message(applied.outcome.error()));
        window.refresh();
        return;
    }
    // The result carries no undo of its own: the last drag's undo no longer applies.
    panel.drag.undo.reset();
    if (panel_busy(panel, handlers)) {
        panel.page.reload_pending = true;
        window.refresh();
        return;
    }
    std::string favorite_id = panel.page.favorite_id;
    if (armed.target_path && !armed.target_path->empty()) {
        favorite_id = armed.target_path->front();
        panel.page.navigation_path = *armed.target_path;
    } else if (armed.target.folder && handlers.owning_root) {
        if (auto owner = handlers.owning_root(panel.page.layout, *armed.target.folder))
            favorite_id = std::move(*owner);
    }
    panel.page.favorite_id = favorite_id;
    panel.page.folder_id = armed.target.folder == favorite_id ? std::nullopt : armed.target.folder;
    panel.page.search_text.clear();
    panel.pending_search_text = std::string();
    reload(panel, window, app, handlers);
    window.refresh();
}

void apply_hover(PanelWindow& panel, const native_events::DragHover& hover, Window& window) {
    if (hover.entering) {
        if (hover.snapshot.presentation_generation == panel.drop_route_generation &&
            is_snapshot_current(hover.snapshot)) {
            panel.system_drag_hover = hover.snapshot.sequence;
            window.refresh();
        }
        return;
    }
    if (panel.system_drag_hover == hover.snapshot.sequence) {
        panel.system_drag_hover.reset();
        window.refresh();
    }
}

void apply_outgoing(PanelWindow& panel, native_events::OutgoingDragFinished& finished,
                    Window& window) {
    if (finished.presentation_generation != panel.drop_route_generation)
        return;
    // A later drag of the panel's own already running keeps its own hand-over.
    const std::optional<ContentDrag>& running = panel.drag.active_drag;
    if (!running || drag_finish_state(*running) != DragFinish::Live)
        panel.drag.system_drag_out = false;
    panel.click_suppression_deadline =
        std::chrono::steady_clock::now() + kPanelDragOutClickSuppression;
    if (!finished.outcome)
        panel.notice = std::string(operation_error_message(finished.outcome.error()));
    window.refresh();
}

}  // namespace

void apply_panel_native_event(PanelWindow& panel, NativeInteractionEvent event, Window& window,
                              App& app, const PanelDragHandlers& handlers) {
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, native_events::DropImported>) {
                apply_imported(panel, e, window, app, handlers);
            } else if constexpr (std::is_same_v<E, native_events::DragApplied>) {
                apply_applied(panel, e, window, app, handlers);
            } else if constexpr (std::is_same_v<E, native_events::DragHover>) {
                apply_hover(panel, e, window);
            } else if constexpr (std::is_same_v<E, native_events::OutgoingDragFinished>) {
                apply_outgoing(panel, e, window);
            } else {
                panel.notice = std::move(e.text);
                window.refresh();
            }
        },
        event);
}

}  // namespace qm
