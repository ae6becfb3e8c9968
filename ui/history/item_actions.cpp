#include "ui/history/item_actions.h"

#include <algorithm>
#include <utility>

#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "ui/history/action_launchers.h"
#include "ui/history/action_tasks.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_menus.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/surface_navigation.h"
#include "ui/lists/history_selection.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

constexpr std::string_view kUnknownOperation = "Unknown operation";

bool row_loaded(std::span<const HistoryRow> rows, const std::string& id) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const HistoryRow& row) { return row.item.id == id; });
}

bool list_current(const HistoryListView& list) {
    return list.list.applied_generation == list.list.request_generation;
}

// The window's state checks of a row control (hover buttons, path and link clicks). An open
// editor window holds the other controls back; its own Edit hands it the next row.
bool row_controls_allowed(const ClipboardPreview& view, bool edit = false) {
    return !view.preview_mode() && !history_actions_blocked(view) &&
           !view.context_menu_popup_open &&
           (edit || !view.windows.get<ItemEditorOpener>()->editor_open()) && view.list;
}

// The shared steps of a captured copy or open: the session snapshot, or its text on the
// error line.
std::optional<ClipboardSessionSnapshot> capture_session(ClipboardPreview& view,
                                                        Context<ClipboardPreview>& cx) {
    auto session = view.live->operations->capture_clipboard_session();
    if (session)
        return std::move(*session);
    view.error_message = std::move(session.error());
    cx.notify();
    return std::nullopt;
}

void run_hover_action(ClipboardPreview& view, HoverActionKind kind, const HistoryRowRef& row,
                      Window& window, Context<ClipboardPreview>& cx) {
    if (!row_controls_allowed(view, kind == HoverActionKind::Edit))
        return;
    {
        const HistoryListView& list = view.list->read(cx.app());
        if (row.generation != list.list.request_generation || !list_current(list) ||
            list.rows().empty() || !row_loaded(list.rows(), row.id))
            return;
    }
    switch (kind) {
        case HoverActionKind::Copy:
            if (auto session = capture_session(view, cx))
                launch_copy_item(view, window, cx, std::move(*session), row.id);
            return;
        case HoverActionKind::Paste: {
            auto target = view.live->operations->resolve_paste_target(std::nullopt);
            if (!target) {
                view.error_message = std::move(target.error());
                cx.notify();
                return;
            }
            launch_paste_item(view, window, cx, std::move(*target), row.id);
            return;
        }
        case HoverActionKind::Edit:
            open_item_editor(view, row.id, false, window, cx);
            return;
        case HoverActionKind::PinToggle:
            launch_toggle_pin(view, window, cx, row.id);
            return;
        case HoverActionKind::Favorite:
            launch_favorite_item(view, window, cx, row.id);
            return;
        case HoverActionKind::Delete:
            launch_delete_item(view, window, cx, row.id);
            return;
    }
    launch_delete_item(view, window, cx, row.id);
}

void run_entry_click(ClipboardPreview& view, const HistoryRowRef& row, bool file_row,
                     const RowEntryRequest& entry, Window& window, Context<ClipboardPreview>& cx) {
    if (!row_controls_allowed(view) || view.suppress_clicks_until > cx.app().now())
        return;  // a drag that just ended: its release is no click
    {
        const HistoryListView& list = view.list->read(cx.app());
        const auto rows = list.rows();
        if (row.generation != list.list.request_generation || !list_current(list) ||
            row.index >= rows.size() || rows[row.index].item.id != row.id)
            return;
    }
    auto session = capture_session(view, cx);
    if (!session)
        return;
    if (file_row && entry.file) {
        launch_open_item_path(view, window, cx, std::move(*session), row.id, entry.target);
        return;
    }
    LinkTarget target =
        entry.path ? LinkTarget(LinkPath{entry.target}) : LinkTarget(LinkUri{entry.target});
    launch_open_link(view, window, cx, std::move(*session), std::move(target));
}

// The list's row actions on the window. They arrive inside the list's own update, so each runs
// one effect cycle later, when the window can read and change the list.
class WindowHistoryListActions final : public HistoryListActions {
public:
    WindowHistoryListActions(uikit::WeakEntity<ClipboardPreview> view,
                             uikit::AnyWindowHandle window, uikit::Poster poster)
        : view_(std::move(view)), window_(window), poster_(std::move(poster)) {}

    Expected<void, std::string> run_row_action(HoverActionKind kind,
                                               const HistoryRowRef& row) override {
        post([kind, row](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
            run_hover_action(view, kind, row, window, cx);
        });
        return {};
    }

    Expected<void, std::string> run_row_click(const std::string& /*id*/, int click_count,
                                              std::int32_t execute_mode) override {
        // 2: a click copies; 3: a double click pastes; 1 and any other value: a click pastes.
        std::string_view operation;
        if (execute_mode == 2) {
            if (click_count == 1)
                operation = "copy";
        } else if (execute_mode == 3) {
            if (click_count == 2)
                operation = "paste";
        } else if (click_count == 1) {
            operation = "paste";
        }
        if (operation.empty())
            return {};
        post([operation = std::string(operation)](ClipboardPreview& view, Window& window,
                                                  Context<ClipboardPreview>& cx) {
            if (view.suppress_clicks_until > cx.app().now())
                return;  // a drag just ended: its release is no click
            run_list_operation(view, operation, window, cx);
        });
        return {};
    }

    Expected<void, std::string> run_entry_action(const HistoryRowRef& row, bool file_row,
                                                 const RowEntryRequest& entry) override {
        post([row, file_row, entry](ClipboardPreview& view, Window& window,
                                    Context<ClipboardPreview>& cx) {
            run_entry_click(view, row, file_row, entry, window, cx);
        });
        return {};
    }

    Expected<void, std::string> open_row_menu(const HistoryRowRef& row,
                                              uikit::Point /*position*/) override {
        post([row](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
            open_row_context_menu(view, row, window, cx);
        });
        return {};
    }

    Expected<void, std::string> open_list_area_menu(uikit::Point /*position*/) override {
        post([](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
            qm::open_list_area_menu(view, window, cx);
        });
        return {};
    }

private:
    void post(HistoryViewStep step) {
        poster_.post([view = view_, window = window_, step = std::move(step)](App& app) mutable {
            update_history_view(view, window, app, std::move(step));
        });
    }

    uikit::WeakEntity<ClipboardPreview> view_;
    uikit::AnyWindowHandle window_;
    uikit::Poster poster_;
};

}  // namespace

// ----- targeting

void select_single_row(ClipboardPreview& view, std::size_t index, App& app) {
    if (!view.list)
        return;
    view.list->update(app, [&](HistoryListView& list, Context<HistoryListView>& lcx) {
        const auto rows = list.rows();
        if (index >= rows.size())
            return;
        std::vector<std::string> ids;
        ids.reserve(rows.size());
        for (const HistoryRow& row : rows)
            ids.push_back(row.item.id);
        const HistorySelection selected = qm::select_single_row(ids, index);
        list.list.selection.focus_id = ids[index];
        list.list.selection.selected_ids = selected.selected_ids;
        list.list.selection.range_anchor = index;
        lcx.notify();
    });
}

std::vector<std::string> target_item_ids(const ClipboardPreview& view, const App& app) {
    if (!view.list)
        return {};
    const HistorySelectionState& selection = view.list->read(app).list.selection;
    if (!selection.selected_ids.empty())
        return selection.selected_ids;
    if (!selection.focus_id.empty())
        return {selection.focus_id};
    return {};
}

// ----- captured list operations

ActionResult run_captured_list_operation(const ActionCalls& calls, ListOperation operation) {
    Json params = Json::object();
    params["id"] = operation.item_id;
    params["ids"] = Json(operation.item_ids);
    params["sourceHandle"] = operation.source_handle;
    if (operation.operation == "pin")
        return toggle_pins_body(calls, operation.item_ids);
    if (operation.operation == "delete")
        return delete_items_body(calls, operation.item_ids);
    if (operation.operation == "copy" && operation.clipboard_session)
        return calls.items->copy_items(params, *operation.clipboard_session);
    if (operation.operation == "paste" && operation.paste_target)
        return calls.items->paste_item(params, *operation.paste_target);
    return std::unexpected(std::string(kUnknownOperation));
}

void run_list_operation(ClipboardPreview& view, std::string_view operation, Window& window,
                        Context<ClipboardPreview>& cx,
                        const std::optional<SurfaceRequestEnvelope>& request) {
    if (view.preview_mode() || history_actions_blocked(view) || view.context_menu_popup_open ||
        !view.list)
        return;
    App& app = cx.app();
    const HistoryListView& list = view.list->read(app);
    const std::string focus = list.list.selection.focus_id;
    const bool composing =
        list.composing || (view.search_input && view.search_input->read(app).composing());
    if (focus.empty() || !row_loaded(list.rows(), focus) || composing || !list_current(list) ||
        list.list.loading)
        return;

    const HistoryWindowOperations& host = *view.live->operations;
    ++view.action_seq;
    ActionLaunch launch;
    launch.stamp = current_action_stamp(view, app);
    launch.reload_after_success = operation == "pin" || operation == "delete";
    launch.view = cx.weak_entity();
    launch.window = window.handle();

    ListOperation captured;
    captured.operation = std::string(operation);
    captured.item_id = focus;
    captured.item_ids =
        operation == "paste" ? std::vector<std::string>{focus} : target_item_ids(view, app);
    captured.source_handle = host.history_window_handle().value_or(0);
    if (operation == "copy") {
        auto session = host.capture_clipboard_session();
        if (!session) {
            view.error_message = std::move(session.error());
            cx.notify();
            return;
        }
        captured.clipboard_session = std::move(*session);
    } else if (operation == "paste") {
        auto target = host.resolve_paste_target(request);
        if (!target) {
            view.error_message = std::move(target.error());
            cx.notify();
            return;
        }
        captured.paste_target = std::move(*target);
    }
    ActionBody body = [calls = history_action_calls(view),
                       captured = std::move(captured)]() mutable {
        return run_captured_list_operation(calls, std::move(captured));
    };
    spawn_history_action_task(app, std::move(body), std::move(launch));
}

std::shared_ptr<HistoryListActions> make_history_list_actions(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window, App& app) {
    return std::make_shared<WindowHistoryListActions>(std::move(view), window,
                                                      app.foreground().poster());
}

}  // namespace qm
