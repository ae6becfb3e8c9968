#include "ui/history/history_actions.h"

#include <exception>
#include <utility>

#include "core/host/service/ui_language_service.h"
#include "core/util/unavailable.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/surface_navigation.h"
#include "ui/lists/history_selection.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using OperationResult = Expected<Json, std::string>;
using OperationJob = std::function<OperationResult()>;
using ApplyResult =
    std::move_only_function<void(HistoryActions&, Context<HistoryActions>&, OperationResult)>;

constexpr std::string_view kUnknownOperation = "Unknown operation";
constexpr std::string_view kOperationFailed = "Operation failed.";

// The router the App holds, or one that refuses every method.
HistoryOperationCall router_of(App& app) {
    if (app.has_global<HistoryOperationRouter>() && app.global<HistoryOperationRouter>().call)
        return app.global<HistoryOperationRouter>().call;
    return [](const HostCore&, std::string_view, const Json&) -> OperationResult {
        return std::unexpected(operation_unavailable_message("The history operation router"));
    };
}

// A job never throws into the executor: whatever escapes an operation is its failure.
OperationResult guarded_call(const HistoryOperationCall& call, const HostCore& host,
                             std::string_view method, const Json& params) {
    try {
        return call(host, method, params);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string(kOperationFailed));
    }
}

uikit::Task<void> operation_task(uikit::WeakEntity<HistoryActions> self,
                                 std::shared_ptr<HistoryOperationWorker> worker, OperationJob job,
                                 ApplyResult apply, uikit::AsyncApp cx) {
    uikit::BackgroundTask<OperationResult> pending = cx.app().background().spawn(std::move(job));
    OperationResult result = co_await pending;
    worker->finish(result);
    (void)self.update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        apply(actions, acx, std::move(result));
    });
}

// Hands one operation to the worker: the job runs on the background executor, `apply` on the UI
// thread with its result while the entity lives.
void run_operation(HistoryActions& actions, Context<HistoryActions>& cx, OperationJob job,
                   ApplyResult apply) {
    actions.worker->begin();
    cx.app()
        .foreground()
        .spawn([self = cx.weak_entity(), worker = actions.worker, job = std::move(job),
                apply = std::move(apply)](uikit::AsyncApp& acx) mutable {
            return operation_task(std::move(self), std::move(worker), std::move(job),
                                  std::move(apply), acx);
        })
        .detach();
}

OperationJob method_job(App& app, const HostCore& host, std::string method, Json params) {
    return [call = router_of(app), host, method = std::move(method), params = std::move(params)] {
        return guarded_call(call, host, method, params);
    };
}

// The host operations of the named actions; pin and delete go id by id, the first failure
// ending the run.
OperationResult named_action_job(const HistoryOperationCall& call, const HostCore& host,
                                 const std::string& action, const std::vector<std::string>& ids,
                                 std::optional<WindowHandle> source) {
    if (action == "copy")
        return guarded_call(call, host, "clip.items.copy", Json{{"ids", ids}});
    if (action == "paste") {
        Json params{{"id", ids.empty() ? std::string() : ids.front()}};
        // Named as the history window's request, the host pastes into the window the user came
        // from and lets the history window leave the screen by its dismiss behaviour.
        if (source)
            params["sourceHandle"] = static_cast<std::int64_t>(*source);
        return guarded_call(call, host, "clip.items.paste", params);
    }
    const char* method = action == "pin"      ? "clip.items.pin.toggle"
                         : action == "delete" ? "clip.items.delete"
                                              : nullptr;
    if (method == nullptr)
        return std::unexpected(std::string(kUnknownOperation));
    OperationResult last = Json{{"ok", true}};
    for (const std::string& id : ids) {
        last = guarded_call(call, host, method, Json{{"id", id}});
        if (!last)
            return last;
    }
    return last;
}

void emit_error_text(Context<HistoryActions>& cx, std::optional<std::string> error) {
    cx.emit(HistoryActionsEvent{HistoryActionsEvent::Kind::ErrorText, false, std::move(error)});
}

void emit_history_changed(Context<HistoryActions>& cx) {
    cx.emit(HistoryActionsEvent{HistoryActionsEvent::Kind::HistoryChanged, false, std::nullopt});
}

// A history operation succeeded: the window's error line clears and the list reloads.
void emit_operation_done(Context<HistoryActions>& cx) {
    emit_error_text(cx, std::nullopt);
    emit_history_changed(cx);
}

// The dialog's own operation failed: the dialog stays open with the error, which the window's
// error line shows too.
void show_dialog_error(HistoryActions& actions, std::string error, Context<HistoryActions>& cx) {
    actions.dialog_error = error;
    emit_error_text(cx, std::move(error));
    cx.notify();
}

void set_input_read_only(HistoryActions& actions, bool read_only, App& app) {
    if (!actions.add_text_input)
        return;
    actions.add_text_input->update(
        app, [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
            if (input.read_only() != read_only)
                widgets::set_multiline_read_only(input, read_only, icx);
        });
}

bool input_composing(const HistoryActions& actions, const App& app) {
    return actions.add_text_input && actions.add_text_input->read(app).composing();
}

bool locked(const HistoryActions& actions) {
    return actions.working || actions.quitting;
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
        OperationJob job = [call = router_of(acx.app()), host, action, ids, source] {
            return named_action_job(call, host, action, ids, source);
        };
        ApplyResult apply = [weak_view, sequence, generation, error_snapshot, reload](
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
                emit_error_text(scx, std::move(result.error()));
                return;
            }
            emit_error_text(scx, std::nullopt);
            if (reload)
                emit_history_changed(scx);
        };
        run_operation(actions, acx, std::move(job), std::move(apply));
    });
}

// The add-text field in the palette's colours: the card's own look, not the input's defaults.
void style_add_text_input(widgets::MultilineInput& input, const ThemeTokens& palette) {
    input.background_color = theme_color_hsla(palette.background);
    input.text_color = theme_color_hsla(palette.text);
    input.selection_color = uikit::Rgba(theme_color_hsla(palette.accent)).opacity(0.3f);
    input.caret_color = theme_color_hsla(palette.accent);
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
                run_operation(
                    actions, acx,
                    method_job(acx.app(), host, file ? "clip.shell.openPath" : "clip.shell.openUri",
                               std::move(params)),
                    [](HistoryActions&, Context<HistoryActions>& scx, OperationResult result) {
                        if (!result)
                            emit_error_text(scx, std::move(result.error()));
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

HistoryActionDialogKind dialog_kind_for(int kind) {
    return kind == 0 ? HistoryActionDialogKind::AddText : HistoryActionDialogKind::ChooseClear;
}

void apply_clear_report(HistoryActions& actions, const Json& report, Context<HistoryActions>& cx);

}  // namespace

// ----- router and worker

void install_history_operation_router(App& app, HistoryOperationCall call) {
    app.set_global(HistoryOperationRouter{std::move(call)});
}

void HistoryOperationWorker::begin() {
    ++pending_;
}

void HistoryOperationWorker::finish(const Expected<Json, std::string>& result) {
    if (pending_ > 0)
        --pending_;
    if (!result && !first_failure_)
        first_failure_ = result.error();
    answer_if_idle();
}

void HistoryOperationWorker::request_flush(Reply reply) {
    waiting_.push_back(std::move(reply));
    answer_if_idle();
}

void HistoryOperationWorker::answer_if_idle() {
    if (pending_ != 0 || waiting_.empty())
        return;
    std::vector<Reply> replies = std::exchange(waiting_, {});
    const std::optional<std::string> failure = std::exchange(first_failure_, std::nullopt);
    for (Reply& reply : replies) {
        if (failure)
            reply(std::unexpected(*failure));
        else
            reply(Expected<void, std::string>{});
    }
}

// ----- the captured copies

// The flush tries the waiting copies once more at once; what still waits refuses this quit
// with its count and the store's error (the next quit goes through, and the shut-down gives
// them their last attempt).
QuitWriter captured_copies_quit_writer(const HostCore& host) {
    QuitWriter writer;
    writer.name = "captured copies";
    writer.flush = [state = host.state](App& app) {
        LeaveReply reply = make_leave_reply(app);
        const std::shared_ptr<ClipboardMonitorHandle> monitor =
            state->lock()->clipboard_monitor_thread;
        if (!monitor) {
            reply.sender.send({});
            return std::move(reply.receiver);
        }
        // The store thread may keep the reply until its next attempt ends.
        auto sender = std::make_shared<LeaveReplySender>(std::move(reply.sender));
        monitor->request_store_flush([sender](Expected<void, CaptureFlushFailure> outcome) {
            if (outcome) {
                sender->send({});
                return;
            }
            sender->send(std::unexpected(copies_not_stored_text(outcome.error().waiting) + "\n" +
                                         outcome.error().error));
        });
        return std::move(reply.receiver);
    };
    return writer;
}

// ----- the entity

HistoryActions::HistoryActions(std::optional<HostCore> host_in, DesignTokens tokens_in,
                               bool dark_in, Context<HistoryActions>& cx)
    : host(std::move(host_in)),
      focus_handle(cx.app()),
      tokens(std::move(tokens_in)),
      dark(dark_in) {
    add_text_input =
        cx.app().make<widgets::MultilineInput>([&](Context<widgets::MultilineInput>& in) {
            widgets::MultilineInput input = widgets::new_multiline_input(in.app());
            style_add_text_input(input, dark ? tokens.themes.dark : tokens.themes.light);
            return input;
        });
    subscriptions.push_back(cx.subscribe<widgets::MultilineInputEvent>(
        *add_text_input,
        [](HistoryActions& self, const uikit::Entity<widgets::MultilineInput>&,
           const widgets::MultilineInputEvent& event, Context<HistoryActions>& acx) {
            if (event.kind == widgets::MultilineInputEvent::Kind::Submit)
                submit_add_text(self, acx);
            else if (event.kind == widgets::MultilineInputEvent::Kind::Escape)
                cancel_history_action_dialog(self, acx);
        }));
    App& app = cx.app();
    QuitWriter writer;
    writer.name = "history operations";
    writer.flush = [worker = worker](App& flush_app) {
        LeaveReply reply = make_leave_reply(flush_app);
        worker->request_flush(
            [sender = std::move(reply.sender)](Expected<void, std::string> outcome) mutable {
                sender.send(std::move(outcome));
            });
        return std::move(reply.receiver);
    };
    // Called by the quit on the UI thread, outside this entity's own updates.
    writer.set_exit_lock = [self = cx.weak_entity(), &app](bool locked_flag) {
        (void)self.update(app, [&](HistoryActions& actions, Context<HistoryActions>& acx) {
            set_history_actions_exit_lock(actions, locked_flag, acx);
        });
    };
    quit_writer = register_quit_writer(app, QuitWriterKind::HistoryOperations, std::move(writer));
    if (host) {
        captured_copies_writer = register_quit_writer(app, QuitWriterKind::CapturedCopies,
                                                      captured_copies_quit_writer(*host));
    }
}

uikit::Entity<HistoryActions> make_history_actions(std::optional<HostCore> host,
                                                   const DesignTokens& tokens, bool dark,
                                                   App& app) {
    return app.make<HistoryActions>([&](Context<HistoryActions>& cx) {
        return HistoryActions(std::move(host), tokens, dark, cx);
    });
}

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

void open_history_dialog(ClipboardPreview& view, int kind, uikit::Window& window,
                         Context<ClipboardPreview>& cx) {
    if (view.list)
        view.list->update(cx.app(), [](HistoryListView& list, Context<HistoryListView>&) {
            list.cancel_list_hover();
        });
    if (view.favorites_mode || view.quit.quitting || !view.history_actions)
        return;
    view.open_menu = false;
    view.row_menu_open = false;
    view.context_menu_popup_open = false;
    view.category_editor_open = false;
    cx.notify();
    const HistoryActionDialogKind dialog = dialog_kind_for(kind);
    cx.app().defer([actions = *view.history_actions, handle = window.handle(), dialog](App& app) {
        (void)handle.update(app, [&](uikit::Window& w, App& wapp) {
            actions.update(wapp, [&](HistoryActions& a, Context<HistoryActions>& acx) {
                open_history_action_dialog(a, dialog, w, acx);
            });
        });
    });
}

std::shared_ptr<HistoryListActions> make_history_list_actions(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window, App& app) {
    return std::make_shared<WindowHistoryListActions>(std::move(view), window,
                                                      app.foreground().poster());
}

// ----- the dialog slot

bool history_dialog_open(const HistoryActions& actions) {
    return actions.active && actions.dialog_kind != HistoryActionDialogKind::None;
}

void open_history_action_dialog(HistoryActions& actions, HistoryActionDialogKind kind,
                                uikit::Window& window, Context<HistoryActions>& cx) {
    if (locked(actions) || kind == HistoryActionDialogKind::None)
        return;
    const bool was_open = history_dialog_open(actions);
    if (was_open && input_composing(actions, cx.app()))
        return;
    actions.active = true;
    actions.dialog_kind = kind;
    actions.dialog_error.reset();
    if (kind == HistoryActionDialogKind::AddText && actions.add_text_input)
        actions.add_text_input->read(cx.app()).focus_handle.focus(window);
    else
        actions.focus_handle.focus(window);
    if (!was_open)
        cx.emit(HistoryActionsEvent{HistoryActionsEvent::Kind::OverlayChanged, true, std::nullopt});
    cx.notify();
}

void cancel_history_action_dialog(HistoryActions& actions, Context<HistoryActions>& cx) {
    if (!history_dialog_open(actions) || locked(actions) || input_composing(actions, cx.app()))
        return;
    deactivate_history_actions(actions, cx);
}

void deactivate_history_actions(HistoryActions& actions, Context<HistoryActions>& cx) {
    const bool was_open = actions.dialog_kind != HistoryActionDialogKind::None;
    actions.dialog_kind = HistoryActionDialogKind::None;
    actions.working = false;
    ++actions.request_sequence;
    set_input_read_only(actions, actions.quitting, cx.app());
    if (was_open)
        cx.emit(
            HistoryActionsEvent{HistoryActionsEvent::Kind::OverlayChanged, false, std::nullopt});
    cx.notify();
}

void submit_add_text(HistoryActions& actions, Context<HistoryActions>& cx) {
    if (!actions.active || actions.dialog_kind != HistoryActionDialogKind::AddText ||
        locked(actions) || input_composing(actions, cx.app()) || !actions.add_text_input)
        return;
    if (!actions.host)
        return;  // the design preview adds nothing
    const std::string text = actions.add_text_input->read(cx.app()).text();
    const std::uint64_t sequence = ++actions.request_sequence;
    actions.working = true;
    actions.dialog_error.reset();
    set_input_read_only(actions, true, cx.app());
    Json params{{"text", text}, {"lineByLine", actions.one_record_per_line}};
    run_operation(
        actions, cx, method_job(cx.app(), *actions.host, "clip.items.addText", std::move(params)),
        [sequence, text](HistoryActions& self, Context<HistoryActions>& scx,
                         OperationResult result) {
            // The host answers ok false, storing nothing, for a text without content.
            std::optional<std::string> failure;
            if (!result)
                failure = std::move(result.error());
            else if (result->is_object() && result->value("ok", true) == false)
                failure =
                    std::string(process_ui_text("没有可添加的文本。", "There is no text to add."));
            if (!failure)
                emit_operation_done(scx);
            if (self.request_sequence != sequence)
                return;  // closed, reopened or submitted again meanwhile
            self.working = false;
            set_input_read_only(self, self.quitting, scx.app());
            if (failure) {
                show_dialog_error(self, std::move(*failure), scx);
                return;
            }
            // An edit made while the request ran keeps the dialog open with the newer text.
            if (self.add_text_input && self.add_text_input->read(scx.app()).text() == text) {
                self.add_text_input->update(scx.app(), [](widgets::MultilineInput& input,
                                                          Context<widgets::MultilineInput>& icx) {
                    widgets::clear_multiline_text(input, icx);
                });
                deactivate_history_actions(self, scx);
            }
            scx.notify();
        });
    cx.notify();
}

void start_history_clear(HistoryActions& actions, ClearScope scope, Context<HistoryActions>& cx) {
    const HistoryActionDialogKind kind = actions.dialog_kind;
    if (kind == HistoryActionDialogKind::AddText || kind == HistoryActionDialogKind::None ||
        !actions.active || locked(actions))
        return;
    if (kind != HistoryActionDialogKind::ChooseClear &&
        static_cast<std::uint8_t>(kind) != static_cast<std::uint8_t>(scope))
        return;  // a confirmation of the other scope
    if (!actions.host)
        return;  // the design preview clears nothing
    const std::uint64_t sequence = ++actions.request_sequence;
    actions.working = true;
    actions.dialog_error.reset();
    const char* method =
        scope == ClearScope::All ? "clip.items.clear.all" : "clip.items.clear.nonTop";
    run_operation(
        actions, cx, method_job(cx.app(), *actions.host, method, Json::object()),
        [sequence](HistoryActions& self, Context<HistoryActions>& scx, OperationResult result) {
            if (result) {
                apply_clear_report(self, *result, scx);
                emit_operation_done(scx);
            }
            if (self.request_sequence != sequence)
                return;
            self.working = false;
            if (!result) {
                show_dialog_error(self, std::move(result.error()), scx);
                return;
            }
            deactivate_history_actions(self, scx);
        });
    cx.notify();
}

void undo_history_clear(HistoryActions& actions, Context<HistoryActions>& cx) {
    if (!actions.pending_clear || !actions.host || actions.quitting)
        return;
    const std::string clear_id = actions.pending_clear->clear_id;
    actions.pending_clear.reset();
    actions.pending_clear_expiry = {};
    run_operation(
        actions, cx,
        method_job(cx.app(), *actions.host, "clip.items.clear.cancel", Json{{"clearId", clear_id}}),
        [](HistoryActions&, Context<HistoryActions>& scx, OperationResult result) {
            if (!result) {
                emit_error_text(scx, std::move(result.error()));
                return;
            }
            emit_operation_done(scx);
        });
    cx.notify();
}

void set_history_actions_exit_lock(HistoryActions& actions, bool locked_flag,
                                   Context<HistoryActions>& cx) {
    actions.quitting = locked_flag;
    set_input_read_only(actions, locked_flag || actions.working, cx.app());
    cx.notify();
}

namespace {

uikit::Task<void> clear_expiry_task(uikit::WeakEntity<HistoryActions> self, std::string clear_id,
                                    std::chrono::milliseconds wait, uikit::AsyncApp cx) {
    co_await cx.app().foreground().timer(wait);
    (void)self.update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        if (actions.pending_clear && actions.pending_clear->clear_id == clear_id) {
            actions.pending_clear.reset();
            acx.notify();
        }
    });
}

void apply_clear_report(HistoryActions& actions, const Json& report, Context<HistoryActions>& cx) {
    if (!report.is_object())
        return;
    DeferredClearState state;
    state.clear_id = report.value("clearId", std::string());
    state.mode = report.value("mode", std::string());
    state.item_count = report.value("itemCount", std::int64_t{0});
    state.expires_at_unix_ms = report.value("expiresAtUnixMs", std::int64_t{0});
    const std::int64_t delay_ms = report.value("delayMs", std::int64_t{0});
    if (state.clear_id.empty() || delay_ms <= 0) {
        actions.pending_clear.reset();
        actions.pending_clear_expiry = {};
        return;
    }
    actions.pending_clear = state;
    actions.pending_clear_expiry =
        cx.spawn([clear_id = state.clear_id, delay_ms](uikit::WeakEntity<HistoryActions> self,
                                                       uikit::AsyncApp& acx) {
            return clear_expiry_task(std::move(self), clear_id, std::chrono::milliseconds(delay_ms),
                                     acx);
        });
    cx.notify();
}

}  // namespace

void set_history_actions_theme(HistoryActions& actions, bool dark, Context<HistoryActions>& cx) {
    if (actions.dark == dark)
        return;
    actions.dark = dark;
    if (actions.add_text_input) {
        const ThemeTokens& palette =
            dark ? actions.tokens.themes.dark : actions.tokens.themes.light;
        actions.add_text_input->update(
            cx.app(), [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                style_add_text_input(input, palette);
                icx.notify();
            });
    }
    cx.notify();
}

}  // namespace qm
