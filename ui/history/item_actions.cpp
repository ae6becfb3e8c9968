#include "ui/history/item_actions.h"

#include <utility>

#include "core/util/unavailable.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_actions.h"
#include "ui/history/surface_navigation.h"
#include "ui/lists/history_selection.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using OperationResult = Expected<Json, std::string>;

constexpr std::string_view kUnknownOperation = "Unknown operation";

// The host operations of the named actions; pin and delete go id by id, the first failure
// ending the run.
OperationResult named_action_job(const HistoryOperationCall& call, const HostCore& host,
                                 const std::string& action, const std::vector<std::string>& ids,
                                 std::optional<WindowHandle> source) {
    if (action == "copy")
        return call_history_operation(call, host, "clip.items.copy", Json{{"ids", ids}});
    if (action == "paste") {
        Json params{{"id", ids.empty() ? std::string() : ids.front()}};
        // Named as the history window's request, the host pastes into the window the user came
        // from and lets the history window leave the screen by its dismiss behaviour.
        if (source)
            params["sourceHandle"] = static_cast<std::int64_t>(*source);
        return call_history_operation(call, host, "clip.items.paste", params);
    }
    const char* method = action == "pin"      ? "clip.items.pin.toggle"
                         : action == "delete" ? "clip.items.delete"
                                              : nullptr;
    if (method == nullptr)
        return std::unexpected(std::string(kUnknownOperation));
    OperationResult last = Json{{"ok", true}};
    for (const std::string& id : ids) {
        last = call_history_operation(call, host, method, Json{{"id", id}});
        if (!last)
            return last;
    }
    return last;
}

// Starts the host operation of an item action on `ids` for the window; its result is applied
// only while the window's list, error text and action sequence are what they were now.
void start_item_operation(ClipboardPreview& view, std::string action, std::vector<std::string> ids,
                          uikit::WeakEntity<ClipboardPreview> weak_view, App& app) {
    if (view.preview_mode() || !view.live || !view.history_actions || !view.list || ids.empty())
        return;
    const HostCore host = view.live->host;
    const std::uint64_t generation = view.list->read(app).list.request_generation;
    const std::optional<std::string> error_snapshot = view.error_message;
    const std::optional<WindowHandle> source = clipboard_window_handle(host);
    const bool reload = action == "pin" || action == "delete";
    view.history_actions->update(app, [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        const std::uint64_t sequence = ++actions.action_sequence;
        HistoryOperationJob job = [call = history_operation_router(acx.app()), host, action, ids, source] {
            return named_action_job(call, host, action, ids, source);
        };
        HistoryOperationApply apply = [weak_view, sequence, generation, error_snapshot, reload](
                                HistoryActions& self, Context<HistoryActions>& scx,
                                OperationResult result) {
            if (self.action_sequence != sequence)
                return;  // a newer action was started
            bool current = false;
            (void)weak_view.update(scx.app(), [&](ClipboardPreview& v, Context<ClipboardPreview>&) {
                if (v.quit.quitting || v.favorites_mode || !v.list)
                    return;
                current = v.list->read(scx.app()).list.request_generation == generation &&
                          v.error_message == error_snapshot;
            });
            if (!current)
                return;
            if (!result) {
                emit_history_actions_error(scx, std::move(result.error()));
                return;
            }
            emit_history_actions_error(scx, std::nullopt);
            if (reload)
                emit_history_changed(scx);
        };
        run_history_operation(actions, acx, std::move(job), std::move(apply));
    });
}

// The list's row actions on the window. They arrive inside the list's own update, so each runs
// one effect cycle later, when the window can read and change the list.
class WindowHistoryListActions final : public HistoryListActions {
public:
    WindowHistoryListActions(uikit::WeakEntity<ClipboardPreview> view,
                             uikit::AnyWindowHandle window, uikit::Poster poster)
        : view_(std::move(view)), window_(window), poster_(std::move(poster)) {}

    Expected<void, std::string> run_row_action(HoverActionKind kind,
                                               const std::string& id) override {
        switch (kind) {
            case HoverActionKind::Copy:
                return later_item_operation("copy", id);
            case HoverActionKind::Paste:
                return later_item_operation("paste", id);
            case HoverActionKind::PinToggle:
                return later_item_operation("pin", id);
            case HoverActionKind::Delete:
                return later_item_operation("delete", id);
            case HoverActionKind::Edit:
                post([id](ClipboardPreview& view, uikit::Window& window,
                          Context<ClipboardPreview>& cx) {
                    open_item_editor(view, id, window, cx);
                });
                return {};
            case HoverActionKind::Favorite:
                return std::unexpected(operation_unavailable_message("Adding to favorites"));
        }
        return {};
    }

    Expected<void, std::string> run_row_click(const std::string& /*id*/, int click_count,
                                              std::int32_t execute_mode) override {
        // 2: a click copies; 3: a double click pastes; 1 and any other value: a click pastes.
        std::string_view action;
        if (execute_mode == 2) {
            if (click_count == 1)
                action = "copy";
        } else if (execute_mode == 3) {
            if (click_count == 2)
                action = "paste";
        } else if (click_count == 1) {
            action = "paste";
        }
        if (action.empty())
            return {};
        post([action = std::string(action)](ClipboardPreview& view, uikit::Window& window,
                                            Context<ClipboardPreview>& cx) {
            if (view.suppress_clicks_until > cx.app().now())
                return;  // a drag just ended: its release is no click
            run_item_action(view, action, window, cx);
        });
        return {};
    }

    Expected<void, std::string> run_entry_action(const std::string& /*id*/, bool /*file_row*/,
                                                 const RowEntryRequest& entry) override {
        const bool file = entry.file;
        post([file, target = entry.target](ClipboardPreview& view, uikit::Window&,
                                           Context<ClipboardPreview>& cx) {
            if (view.preview_mode() || !view.live || !view.history_actions)
                return;
            const HostCore host = view.live->host;
            view.history_actions->update(cx.app(), [&](HistoryActions& actions,
                                                       Context<HistoryActions>& acx) {
                Json params = file ? Json{{"path", target}} : Json{{"uri", target}};
                run_history_operation(
                    actions, acx,
                    history_method_job(acx.app(), host, file ? "clip.shell.openPath" : "clip.shell.openUri",
                               std::move(params)),
                    [](HistoryActions&, Context<HistoryActions>& scx, OperationResult result) {
                        if (!result)
                            emit_history_actions_error(scx, std::move(result.error()));
                    });
            });
        });
        return {};
    }

    Expected<void, std::string> open_row_menu(const std::string& /*id*/,
                                              uikit::Point /*position*/) override {
        return std::unexpected(operation_unavailable_message("The row menu"));
    }

private:
    using WindowStep = std::move_only_function<void(ClipboardPreview&, uikit::Window&,
                                                    Context<ClipboardPreview>&)>;

    void post(WindowStep step) {
        poster_.post([view = view_, window = window_, step = std::move(step)](App& app) mutable {
            (void)window.update(app, [&](uikit::Window& w, App& wapp) {
                (void)view.update(wapp, [&](ClipboardPreview& v, Context<ClipboardPreview>& cx) {
                    step(v, w, cx);
                });
            });
        });
    }

    Expected<void, std::string> later_item_operation(std::string action, const std::string& id) {
        post([action = std::move(action), id](ClipboardPreview& view, uikit::Window&,
                                              Context<ClipboardPreview>& cx) {
            if (view.quit.quitting)
                return;
            start_item_operation(view, action, {id}, cx.weak_entity(), cx.app());
        });
        return {};
    }

    uikit::WeakEntity<ClipboardPreview> view_;
    uikit::AnyWindowHandle window_;
    uikit::Poster poster_;
};

}  // namespace

// ----- targeting and item actions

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

void run_item_action(ClipboardPreview& view, std::string_view action, uikit::Window& window,
                     Context<ClipboardPreview>& cx) {
    if (action == "addText" || action == "clearHistory") {
        open_history_dialog(view, action == "addText" ? 0 : 1, window, cx);
        return;
    }
    if (view.preview_mode() || view.favorites_mode || view.quit.quitting || view.modal_pending ||
        view.actions_overlay_open || view.modal_open || view.context_menu_popup_open || !view.list)
        return;
    App& app = cx.app();
    const HistoryListView& list = view.list->read(app);
    const std::string& focus = list.list.selection.focus_id;
    bool focus_loaded = false;
    for (const HistoryRow& row : list.rows()) {
        if (!focus.empty() && row.item.id == focus) {
            focus_loaded = true;
            break;
        }
    }
    const bool composing =
        list.composing || (view.search_input && view.search_input->read(app).composing());
    if (!focus_loaded || composing || list.list.request_generation != list.list.applied_generation)
        return;
    if (action == "paste" && list.list.loading)
        return;
    if (action == "favorite") {
        view.error_message = operation_unavailable_message("Adding to favorites");
        cx.notify();
        return;
    }
    std::vector<std::string> ids =
        action == "paste" ? std::vector<std::string>{focus} : target_item_ids(view, app);
    start_item_operation(view, std::string(action), std::move(ids), cx.weak_entity(), app);
}

Expected<void, std::string> open_list_context_menu(ClipboardPreview& view,
                                                   std::vector<std::string> /*target_ids*/) {
    if (view.preview_mode())
        return {};
    return std::unexpected(operation_unavailable_message("The row menu"));
}

std::shared_ptr<HistoryListActions> make_history_list_actions(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window, App& app) {
    return std::make_shared<WindowHistoryListActions>(std::move(view), window,
                                                      app.foreground().poster());
}

}  // namespace qm
