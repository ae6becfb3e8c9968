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

using uikit::App;
using uikit::Context;
using OperationResult = Expected<Json, std::string>;

namespace {
constexpr std::string_view kOperationFailed = "Operation failed.";
}  // namespace

HistoryOperationCall history_operation_router(App& app) {
    if (app.has_global<HistoryOperationRouter>() && app.global<HistoryOperationRouter>().call)
        return app.global<HistoryOperationRouter>().call;
    return [](const HostCore&, std::string_view, const Json&) -> OperationResult {
        return std::unexpected(operation_unavailable_message("The history operation router"));
    };
}

OperationResult call_history_operation(const HistoryOperationCall& call, const HostCore& host,
                                       std::string_view method, const Json& params) {
    try {
        return call(host, method, params);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string(kOperationFailed));
    }
}

namespace {
uikit::Task<void> operation_task(uikit::WeakEntity<HistoryActions> self,
                                 std::shared_ptr<HistoryOperationWorker> worker,
                                 HistoryOperationJob job, HistoryOperationApply apply,
                                 uikit::AsyncApp cx) {
    uikit::BackgroundTask<OperationResult> pending = cx.app().background().spawn(std::move(job));
    OperationResult result = co_await pending;
    worker->finish(result);
    (void)self.update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        apply(actions, acx, std::move(result));
    });
}
}  // namespace

void run_history_operation(HistoryActions& actions, Context<HistoryActions>& cx,
                           HistoryOperationJob job, HistoryOperationApply apply) {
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

HistoryOperationJob history_method_job(App& app, const HostCore& host, std::string method,
                                       Json params) {
    return [call = history_operation_router(app), host, method = std::move(method),
            params = std::move(params)] {
        return call_history_operation(call, host, method, params);
    };
}

void emit_history_actions_error(Context<HistoryActions>& cx, std::optional<std::string> error) {
    cx.emit(HistoryActionsEvent{HistoryActionsEvent::Kind::ErrorText, false, std::move(error)});
}

void emit_history_changed(Context<HistoryActions>& cx) {
    cx.emit(HistoryActionsEvent{HistoryActionsEvent::Kind::HistoryChanged, false, std::nullopt});
}

namespace {

// A history operation succeeded: the window's error line clears and the list reloads.
void emit_operation_done(Context<HistoryActions>& cx) {
    emit_history_actions_error(cx, std::nullopt);
    emit_history_changed(cx);
}

// The dialog's own operation failed: the dialog stays open with the error, which the window's
// error line shows too.
void show_dialog_error(HistoryActions& actions, std::string error, Context<HistoryActions>& cx) {
    actions.dialog_error = error;
    emit_history_actions_error(cx, std::move(error));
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

// The add-text field in the palette's colours: the card's own look, not the input's defaults.
void style_add_text_input(widgets::MultilineInput& input, const ThemeTokens& palette) {
    input.background_color = theme_color_hsla(palette.background);
    input.text_color = theme_color_hsla(palette.text);
    input.selection_color = uikit::Rgba(theme_color_hsla(palette.accent)).opacity(0.3f);
    input.caret_color = theme_color_hsla(palette.accent);
}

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
    run_history_operation(
        actions, cx, history_method_job(cx.app(), *actions.host, "clip.items.addText", std::move(params)),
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
    run_history_operation(
        actions, cx, history_method_job(cx.app(), *actions.host, method, Json::object()),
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
    run_history_operation(
        actions, cx,
        history_method_job(cx.app(), *actions.host, "clip.items.clear.cancel", Json{{"clearId", clear_id}}),
        [](HistoryActions&, Context<HistoryActions>& scx, OperationResult result) {
            if (!result) {
                emit_history_actions_error(scx, std::move(result.error()));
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
