/*
 * Runs the history's add-text and clear dialogs, and the banner and undo of a deferred clear. A
 * submit hands an operation to a background worker and spawns a task that awaits the reply and
 * applies it in an update of the entity. Counters captured at submit are compared when the reply
 * arrives, so a late reply leaves a newer dialog alone. Failures are also recorded by the worker;
 * a drain shows those above the last applied sequence. Changes, messages and the dialog's state
 * reach the window as events.
 */
#include "ui/history/history_actions.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>
#include <variant>

#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/time.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/surface_navigation.h"
#include "ui/history/window_extras.h"
#include "ui/native/tool_window.h"
#include "ui/theme/theme_colors.h"

namespace qm {

using uikit::App;
using uikit::AsyncApp;
using uikit::Context;
using uikit::Task;
using uikit::WeakEntity;
using RouterResult = Expected<Json, std::string>;

namespace {

// The add-text editor's height and spacing (the input's own defaults are 220 and 8 px).
constexpr float kAddTextInputHeight = 160;
constexpr float kAddTextInputSpacing = 8;

// Milliseconds since the Unix epoch by the system clock (0 before the epoch).
std::int64_t now_unix_ms() {
    return std::max<std::int64_t>(unix_millis(now_utc()), 0);
}

const ThemeTokens& palette_of(const DesignTokens& tokens, bool dark) {
    return dark ? tokens.themes.dark : tokens.themes.light;
}

// The editor's colours in the input's order: its background, text, selection and caret.
void apply_history_input_colours(widgets::MultilineInput& input, const ThemeTokens& palette) {
    input.background_color = theme_color_hsla(palette.tertiary);
    input.text_color = theme_color_hsla(palette.text);
    input.selection_color = theme_color_hsla(palette.selected);
    input.caret_color = theme_color_hsla(palette.accent);
}

// Whether the text input is being updated right now (a step that touches it then does nothing).
bool input_updating(const HistoryActions& actions, const App& app) {
    // The input's own events can lead back into this code, and an entity must not be updated again
    // from inside its own update.
    return actions.text_input && app.is_updating(actions.text_input->id());
}

// Skips fn without a word when there is no input or it is being updated. Callers must not rely on
// fn having run.
template <class F>
void update_input(HistoryActions& actions, App& app, F&& fn) {
    if (!actions.text_input || input_updating(actions, app))
        return;
    actions.text_input->update(app, std::forward<F>(fn));
}

void set_input_read_only(HistoryActions& actions, bool read_only, App& app) {
    update_input(actions, app,
                 [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                     // The setter runs only on a real change; the repaint is requested either way.
                     if (input.read_only() != read_only)
                         widgets::set_multiline_read_only(input, read_only, icx);
                     icx.notify();
                 });
}

// The open flag has a meaning for DialogOpenChanged and the text for Message; the other events
// leave them at their defaults.
void emit_event(Context<HistoryActions>& cx, HistoryActionsEvent::Kind kind, bool open = false,
                std::string text = {}) {
    cx.emit(HistoryActionsEvent{kind, open, std::move(text)});
}

// The callback is optional; when it is not set, the editor counts as closed.
bool clipboard_editor_open(const HistoryActions& actions) {
    return actions.editor_open && actions.editor_open();
}

// Re-applies the window's no-activate policy as the host state says; the failure text.
std::optional<std::string> reapply_no_activate(const HistoryActions& actions, App& app) {
    // An empty result stands for success and also for nothing to do, without a window or host.
    // Text comes back only when posting the policy failed.
    if (!actions.window || !actions.host)
        return std::nullopt;
    const bool no_activate = actions.host->no_focus_session_shown();
    std::optional<std::string> failure;
    (void)actions.window->update(app, [&](uikit::Window& window, App&) {
        if (NativeResult posted = post_noactivate_policy(window, no_activate); !posted)
            failure = std::move(posted.error());
    });
    return failure;
}

// After the update that opened a dialog: while it is still that dialog, the editor (add text) or
// the dialog takes the window's keyboard focus. The window keeps its no-focus keyboard session:
// the host routes the keys it takes into the window's own key handling, which hands them to the
// focused element, so the dialog needs no focus of its own from the host and the search takes
// the keys again as soon as the dialog closes.
void focus_history_dialog(HistoryActions& actions, std::uint64_t generation,
                          Context<HistoryActions>& cx) {
    // This runs deferred, so the dialog may have been closed, or replaced by another, since it was
    // requested. Without the generation test, an old request would move the focus of a newer
    // dialog.
    if (!actions.active || !history_dialog_open(actions) ||
        actions.dialog_generation != generation || !actions.window)
        return;
    (void)actions.window->update(cx.app(), [&](uikit::Window& window, App& app) {
        if (actions.dialog_kind == HistoryDialogKind::AddText && actions.text_input)
            actions.text_input->read(app).focus_handle.focus(window);
        else
            actions.focus_handle.focus(window);
    });
}

// The input as a fresh dialog shows it, its text kept: the selection at the start, no scroll,
// no composition.
void reset_input_view(HistoryActions& actions, App& app) {
    // Goes through update_input, so nothing is reset while the input is being updated. The
    // selection becomes the empty range at 0, and a composition left from the last use is
    // forgotten.
    update_input(actions, app,
                 [](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                     input.edit.selected_range = {};
                     input.edit.selection_reversed = false;
                     input.edit.marked_range.reset();
                     input.scroll_y = 0;
                     input.scroll_to_caret = true;
                     icx.notify();
                 });
}

// No answer means that the reply channel ended without one. It is turned into an ordinary failure
// with the worker-unavailable text, so the functions that apply replies handle just success and
// error.
HistoryOperationReply reply_or_unavailable(std::optional<HistoryOperationReply> answer) {
    if (answer)
        return std::move(*answer);
    return std::unexpected(history_worker_unavailable_text());
}

// ----- The three tasks that apply the worker's replies

void apply_add_text_reply(HistoryActions& actions, std::uint64_t sequence,
                          HistoryOperationReply outcome, std::uint64_t submit_generation,
                          std::uint64_t dialog_generation, std::uint64_t text_revision,
                          Context<HistoryActions>& cx) {
    App& app = cx.app();
    // Sent before the dialog is checked: the text is in the history even if the user has closed
    // the dialog since, and the list has to show it.
    if (outcome)
        emit_event(cx, HistoryActionsEvent::Kind::HistoryChanged);
    // The dialog was closed, reopened or submitted again meanwhile: it is left alone (a failure
    // reaches the user through the drain).
    if (actions.submit_generation != submit_generation ||
        actions.dialog_generation != dialog_generation)
        return;
    actions.busy = false;
    // Ends the read-only state that submit_add_text set, unless a quit has locked the dialogs in
    // the meantime.
    set_input_read_only(actions, actions.exit_locked, app);
    if (outcome) {
        // An edit made while the job ran keeps the dialog open with the newer text.
        if (actions.text_revision == text_revision && !input_updating(actions, app))
            close_history_dialog(actions, cx);
    } else {
        // A further submit passes this number to the worker along with the corrected text, and a
        // cancel uses it to forget the failure. The record itself is kept here, unlike after a
        // failed clear, so that open_add_text_dialog can offer the text again.
        actions.retry_of = sequence;
        // Keeps the drain from showing the same failure a second time. The maximum is taken
        // because a later failure may have raised the mark already: with the mark at 9, a reply
        // for 7 leaves it at 9.
        actions.last_applied_sequence = std::max(actions.last_applied_sequence, sequence);
        show_history_action_message(actions, outcome.error(), cx);
        // Puts the keyboard focus back into the editor, so the user can correct the text at once.
        if (actions.window && actions.text_input) {
            (void)actions.window->update(app, [&](uikit::Window& window, App& wapp) {
                actions.text_input->read(wapp).focus_handle.focus(window);
            });
        }
    }
    cx.notify();
}

// Takes its arguments by value because they must outlive the wait in the coroutine's frame;
// references to the caller's variables would dangle. The entity is held weakly, so a running job
// does not keep it alive, and if it is gone when the reply comes the update is dropped.
Task<void> run_add_text_task(WeakEntity<HistoryActions> self, std::uint64_t sequence,
                             UiReplyReceiver<HistoryOperationReply> reply,
                             std::uint64_t submit_generation, std::uint64_t dialog_generation,
                             std::uint64_t text_revision, AsyncApp cx) {
    std::optional<HistoryOperationReply> answer = co_await reply;
    HistoryOperationReply outcome = reply_or_unavailable(std::move(answer));
    (void)self.update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        apply_add_text_reply(actions, sequence, std::move(outcome), submit_generation,
                             dialog_generation, text_revision, acx);
    });
}

void apply_clear_reply(HistoryActions& actions, std::uint64_t sequence,
                       const HistoryOperationReply& outcome, std::uint64_t submit_generation,
                       std::uint64_t dialog_generation, Context<HistoryActions>& cx) {
    // The banner is brought up to date whatever became of the dialog, since the host's pending
    // status may already have changed with this job.
    sync_deferred_clear_state(actions, cx);
    if (outcome)
        emit_event(cx, HistoryActionsEvent::Kind::HistoryChanged);
    // Both counters must match: the submit counter rules out an earlier submission, the dialog
    // counter a dialog opened since. Otherwise busy belongs to someone else and must not be
    // cleared here.
    if (actions.submit_generation == submit_generation &&
        actions.dialog_generation == dialog_generation) {
        // The input needs no unlocking, because submitting a clear does not make it read-only.
        actions.busy = false;
        if (outcome) {
            close_history_dialog(actions, cx);
        } else {
            actions.last_applied_sequence = std::max(actions.last_applied_sequence, sequence);
            show_history_action_message(actions, outcome.error(), cx);
            // Shown here: the drain must not show it a second time.
            if (actions.worker)
                forget_history_failure(*actions.worker, sequence);
        }
    }
    cx.notify();
}

// The same pattern as run_add_text_task, without a text revision, since a clear has no text that
// could change during the wait.
Task<void> run_history_clear_task(WeakEntity<HistoryActions> self, std::uint64_t sequence,
                                  UiReplyReceiver<HistoryOperationReply> reply,
                                  std::uint64_t submit_generation, std::uint64_t dialog_generation,
                                  AsyncApp cx) {
    std::optional<HistoryOperationReply> answer = co_await reply;
    const HistoryOperationReply outcome = reply_or_unavailable(std::move(answer));
    (void)self.update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        apply_clear_reply(actions, sequence, outcome, submit_generation, dialog_generation, acx);
    });
}

void apply_undo_reply(HistoryActions& actions, std::uint64_t sequence,
                      const HistoryOperationReply& outcome, std::uint64_t undo_generation,
                      Context<HistoryActions>& cx) {
    // The undo has a counter of its own because it may run beside a dialog submission; opening or
    // closing a dialog does not make its reply stale.
    if (actions.undo_generation != undo_generation)
        return;
    actions.undo_running = false;
    sync_deferred_clear_state(actions, cx);
    if (outcome) {
        emit_event(cx, HistoryActionsEvent::Kind::HistoryChanged);
    } else if (actions.active) {
        // Here the user sees the failure now, so it is marked as applied and removed from the
        // worker's table; the drain would otherwise repeat it.
        actions.last_applied_sequence = std::max(actions.last_applied_sequence, sequence);
        show_history_action_message(actions, outcome.error(), cx);
        if (actions.worker)
            forget_history_failure(*actions.worker, sequence);
    }
    // A failure while the view is hidden stays in the worker's table for the drain.
    cx.notify();
}

Task<void> run_history_undo_task(WeakEntity<HistoryActions> self, std::uint64_t sequence,
                                 UiReplyReceiver<HistoryOperationReply> reply,
                                 std::uint64_t undo_generation, AsyncApp cx) {
    std::optional<HistoryOperationReply> answer = co_await reply;
    const HistoryOperationReply outcome = reply_or_unavailable(std::move(answer));
    (void)self.update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>& acx) {
        apply_undo_reply(actions, sequence, outcome, undo_generation, acx);
    });
}

// Clear lets the user choose either mode, while ClearAll and ClearUnpinned each stand for one;
// submit_history_clear enforces that.
bool is_clear_dialog(HistoryDialogKind kind) {
    return kind == HistoryDialogKind::Clear || kind == HistoryDialogKind::ClearAll ||
           kind == HistoryDialogKind::ClearUnpinned;
}

}  // namespace

// ----- The captured copies

// The flush tries the waiting copies once more at once; what still waits refuses this quit
// with its count and the store's error (the next quit goes through, and the shut-down gives
// them their last attempt).
QuitWriter captured_copies_quit_writer(std::shared_ptr<const HistoryWindowOperations> host) {
    // Only the flush is set. This writer has no exit lock, so it holds no new work back while a
    // quit runs.
    QuitWriter writer;
    writer.name = "captured copies";
    writer.flush = [host = std::move(host)](App& app) {
        LeaveReply reply = make_leave_reply(app);
        const std::shared_ptr<ClipboardMonitorHandle> monitor = host->clipboard_monitor();
        if (!monitor) {
            // An empty value reports success: without a monitor there are no waiting copies to
            // store.
            reply.sender.send({});
            return std::move(reply.receiver);
        }
        // The store thread may keep the reply until its next attempt ends.
        auto sender = std::make_shared<LeaveReplySender>(std::move(reply.sender));
        // Returns without waiting for the outcome. The callback shares ownership of the sender, so
        // the sender lives until the store has answered, even though this function is long done by
        // then.
        monitor->request_store_flush([sender](Expected<void, CaptureFlushFailure> outcome) {
            if (outcome) {
                sender->send({});
                return;
            }
            // The refusal has two parts split by a line feed: how many copies still wait, then the
            // store's own error.
            sender->send(std::unexpected(copies_not_stored_text(outcome.error().waiting) + "\n" +
                                         outcome.error().error));
        });
        return std::move(reply.receiver);
    };
    return writer;
}

// ----- The entity

HistoryActions::HistoryActions(std::shared_ptr<const HistoryWindowOperations> host_in,
                               DesignTokens tokens_in, bool dark_in, Context<HistoryActions>& cx)
    : tokens(std::move(tokens_in)),
      last_sync(std::chrono::steady_clock::now()),
      focus_handle(cx.app()),
      host(std::move(host_in)),
      dark(dark_in) {
    App& app = cx.app();
    // Reads the members tokens and dark, which are set by now; the parameter tokens_in has already
    // been moved from.
    text_input = app.make<widgets::MultilineInput>([&](Context<widgets::MultilineInput>& in) {
        widgets::MultilineInput input = widgets::new_multiline_input(in.app());
        input.height = kAddTextInputHeight;
        // A size of zero or less in the tokens is raised to 1.
        input.font_size = std::max(tokens.typography.font_size, 1.0f);
        input.padding_x = kAddTextInputSpacing;
        apply_history_input_colours(input, palette_of(tokens, dark));
        return input;
    });
    // Kept in the entity, so the subscription lasts as long as the entity does.
    subscriptions.push_back(cx.subscribe<widgets::MultilineInputEvent>(
        *text_input, [](HistoryActions& self, const uikit::Entity<widgets::MultilineInput>&,
                        const widgets::MultilineInputEvent& event, Context<HistoryActions>& acx) {
            handle_add_text_input_event(self, event, acx);
        }));
    // Without a host, as in the design preview, there is no worker and no banner, and the submit
    // functions return before doing anything.
    if (host) {
        // A clear that was scheduled earlier may still be waiting, so the banner is there from the
        // first draw.
        pending_clear = parse_pending_clear(host->pending_clear_status());
        worker = acquire_history_worker(app, *host);
    }
    if (pending_clear)
        remaining_seconds = pending_clear_seconds(pending_clear->expires_at_unix_ms, now_unix_ms());

    // The quit gate waits for the worker through the registry's writer; this one only holds
    // the dialogs back while the quit runs. Called on the UI thread outside this entity's own
    // updates.
    QuitWriter writer;
    writer.name = "history actions";
    // Holds the entity weakly: the registry must not keep it alive, and a call after its end does
    // nothing. The application is captured by reference and has to outlive the writer.
    writer.set_exit_lock = [self = cx.weak_entity(), &app](bool locked) {
        (void)self.update(app, [&](HistoryActions& actions, Context<HistoryActions>& acx) {
            set_history_exit_lock(actions, locked, acx);
        });
    };
    // The registration is stored in a member so that it stays in force while the entity lives.
    exit_lock_writer =
        register_quit_writer(app, QuitWriterKind::HistoryOperations, std::move(writer));
    if (host) {
        captured_copies_writer = register_quit_writer(app, QuitWriterKind::CapturedCopies,
                                                      captured_copies_quit_writer(host));
    }
}

uikit::Entity<HistoryActions> create_history_actions(
    std::shared_ptr<const HistoryWindowOperations> host, const DesignTokens& tokens, bool dark,
    App& app) {
    return app.make<HistoryActions>([&](Context<HistoryActions>& cx) {
        // The object is returned by value and may be moved into its place. For that reason the
        // constructor gives lasting callbacks the entity's handle and not its own address; keep to
        // this when adding one.
        return HistoryActions(std::move(host), tokens, dark, cx);
    });
}

// A dialog kind alone is not enough: while the view is hidden, no dialog counts as open.
bool history_dialog_open(const HistoryActions& actions) {
    return actions.active && actions.dialog_kind != HistoryDialogKind::None;
}

void set_history_view_active(HistoryActions& actions, bool active, Context<HistoryActions>& cx) {
    // Set before the branch because both paths read it. On hiding, close_history_dialog finds the
    // view inactive and so leaves the host's chrome and the focus policy alone.
    actions.active = active;
    if (active) {
        // Catches up on what happened while the view was hidden: the clear may have run or been
        // undone, and failures may have gathered in the worker's table.
        sync_deferred_clear_state(actions, cx);
        drain_history_operation_results(actions, cx);
        cx.notify();
    } else {
        // Also runs when no dialog is shown. A job that is still running goes on, but its reply
        // will no longer touch the dialog.
        close_history_dialog(actions, cx);
    }
}

void refresh_history_actions_if_due(HistoryActions& actions, Context<HistoryActions>& cx) {
    // The period counts from the last sync of any origin, since sync_deferred_clear_state sets the
    // time stamp. A sync made for another reason therefore puts off the next one due here.
    if (!actions.active ||
        std::chrono::steady_clock::now() - actions.last_sync < kHistoryActionsSyncPeriod)
        return;
    sync_deferred_clear_state(actions, cx);
    drain_history_operation_results(actions, cx);
}

// Tells whether the passing of time alone can change what is shown: a countdown in the banner, a
// submission or undo awaiting its reply, or worker jobs in flight. When false, there is nothing
// here to refresh by the clock.
bool history_actions_wait_on_clock(const HistoryActions& actions) {
    if (!actions.active)
        return false;
    if (actions.pending_clear || actions.busy || actions.undo_running)
        return true;
    // The temporary returned by lock() lives until the end of the statement, so the count is read
    // under the lock and the lock is released right after.
    return actions.worker && actions.worker->state->lock()->in_flight > 0;
}

// Does the work of refresh_history_actions_if_due without waiting for the period; a hidden view is
// still left alone.
void sync_history_actions_now(HistoryActions& actions, Context<HistoryActions>& cx) {
    if (!actions.active)
        return;
    sync_deferred_clear_state(actions, cx);
    drain_history_operation_results(actions, cx);
}

// ----- Dialogs

void open_history_dialog(HistoryActions& actions, HistoryDialogKind kind,
                         Context<HistoryActions>& cx) {
    App& app = cx.app();
    const bool shown = history_dialog_open(actions);
    // Refused during a quit and while a submission runs, whose reply would otherwise meet a
    // different dialog. Replacing a dialog already on screen is also refused while the input is
    // being updated.
    if (kind == HistoryDialogKind::None || actions.exit_locked || actions.busy ||
        (shown && input_updating(actions, app)))
        return;
    // Only a fresh opening resets the editor's view; changing from one open dialog to another
    // keeps selection and scroll position.
    if (!shown)
        reset_input_view(actions, app);
    actions.active = true;
    actions.dialog_kind = kind;
    // Separates this dialog from the one before, even of the same kind. A request made for
    // generation 5 no longer matches once this is 6.
    ++actions.dialog_generation;
    actions.dialog_error.reset();
    // The window reports the open dialog to the host as an overlay of its own (it follows
    // DialogOpenChanged), so that the routed keys keep reaching it.
    emit_event(cx, HistoryActionsEvent::Kind::DialogOpenChanged, true);
    // Focus is set after the current update has finished. The generation is captured after the
    // increment, so it names this very dialog.
    app.defer([self = cx.weak_entity(), generation = actions.dialog_generation](App& later) {
        (void)self.update(later, [&](HistoryActions& a, Context<HistoryActions>& acx) {
            focus_history_dialog(a, generation, acx);
        });
    });
    cx.notify();
}

void open_add_text_dialog(HistoryActions& actions, Context<HistoryActions>& cx) {
    App& app = cx.app();
    // The same tests as in open_history_dialog, made here first because the code below replaces
    // the text and retry_of. Were the opening refused only afterwards, the text of the running or
    // open dialog would be lost.
    if (actions.exit_locked || actions.busy ||
        (history_dialog_open(actions) && input_updating(actions, app)))
        return;
    // A text that could not be added earlier takes precedence over an empty editor: the oldest
    // failure comes back with its text and its line-by-line setting.
    std::optional<RecordedHistoryFailure> failure;
    if (actions.worker)
        failure = oldest_add_text_failure(*actions.worker);
    if (failure) {
        // Relies on oldest_add_text_failure returning add-text operations alone; std::get throws
        // for any other alternative.
        const auto& add = std::get<HistoryOperation::AddText>(failure->operation.value);
        actions.dialog_text = add.text;
        actions.line_by_line = add.line_by_line;
        actions.retry_of = failure->sequence;
    } else {
        actions.dialog_text.clear();
        actions.line_by_line = true;
        actions.retry_of.reset();
    }
    ++actions.text_revision;
    // dialog_text already holds the new text at this point, so a Changed event carrying the same
    // text is ignored by handle_add_text_input_event and is not taken for an edit by the user.
    update_input(actions, app,
                 [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                     if (input.read_only())
                         widgets::set_multiline_read_only(input, false, icx);
                     widgets::set_multiline_text(input, actions.dialog_text, icx);
                     icx.notify();
                 });
    open_history_dialog(actions, HistoryDialogKind::AddText, cx);
    // Must follow the opening, which clears dialog_error; shown earlier, the message would be
    // wiped at once.
    if (failure) {
        actions.last_applied_sequence = std::max(actions.last_applied_sequence, failure->sequence);
        show_history_action_message(actions, std::move(failure->text), cx);
    }
}

void handle_add_text_input_event(HistoryActions& actions, const widgets::MultilineInputEvent& event,
                                 Context<HistoryActions>& cx) {
    switch (event.kind) {
        case widgets::MultilineInputEvent::Kind::Changed:
            // Lets through real edits only. An event that repeats the known text must not raise
            // the revision, since a raised revision keeps the dialog open after a successful add.
            if (actions.active && actions.dialog_kind == HistoryDialogKind::AddText &&
                event.text != actions.dialog_text) {
                actions.dialog_text = event.text;
                ++actions.text_revision;
                // The message concerned the text as it was submitted, so the first edit removes
                // it.
                actions.dialog_error.reset();
                cx.notify();
            }
            break;
        case widgets::MultilineInputEvent::Kind::Submit:
            submit_add_text(actions, cx);
            break;
        case widgets::MultilineInputEvent::Kind::Escape:
            cancel_history_dialog(actions, cx);
            break;
    }
}

void submit_add_text(HistoryActions& actions, Context<HistoryActions>& cx) {
    App& app = cx.app();
    if (!actions.active || actions.dialog_kind != HistoryDialogKind::AddText || actions.busy ||
        actions.exit_locked || input_updating(actions, app) || !actions.text_input)
        return;
    if (!actions.worker || !actions.host)
        return;  // the design preview adds nothing
    // Read from the input itself and not from the last event, so what is submitted is what the
    // editor shows at this moment.
    actions.dialog_text = actions.text_input->read(app).text();
    // Raised before the task captures it below, so the reply can be matched to this submission.
    ++actions.submit_generation;
    actions.busy = true;
    actions.dialog_error.reset();
    // retry_of is empty for a new text; after a failure it carries the sequence of the failed job
    // that this submission follows up.
    HistorySubmission submission = submit_history_operation(
        app, *actions.worker, *actions.host,
        HistoryOperation{HistoryOperation::AddText{actions.dialog_text, actions.line_by_line}},
        actions.retry_of);
    // Holds the text still while the job runs; apply_add_text_reply or close_history_dialog lifts
    // this again.
    set_input_read_only(actions, true, app);
    // The counters are copied now and compared with the live ones when the reply arrives. If the
    // text went from revision 3 to 4 meanwhile, a success leaves the dialog open. The detached
    // task belongs to nobody and ends with the reply.
    cx.spawn([sequence = submission.sequence, reply = std::move(submission.reply),
              submit_generation = actions.submit_generation,
              dialog_generation = actions.dialog_generation, text_revision = actions.text_revision](
                 WeakEntity<HistoryActions> self, AsyncApp& acx) mutable {
          return run_add_text_task(std::move(self), sequence, std::move(reply), submit_generation,
                                   dialog_generation, text_revision, acx);
      }).detach();
    cx.notify();
}

// Closes without asking, even during a submission; the checks for a user's dismissal are in
// cancel_history_dialog. The job itself is not stopped.
void close_history_dialog(HistoryActions& actions, Context<HistoryActions>& cx) {
    App& app = cx.app();
    // Read before the kind is cleared, as it decides below whether the input has to be made
    // editable again.
    const bool was_shown = actions.dialog_kind != HistoryDialogKind::None;
    actions.dialog_kind = HistoryDialogKind::None;
    actions.busy = false;
    // Lets go of the retry but leaves the failure recorded, so hiding the view does not lose the
    // text. Forgetting it is up to cancel_history_dialog.
    actions.retry_of.reset();
    // Raising both counters makes replies, and the deferred focus of the closed dialog, miss their
    // match. That is what allows busy to be cleared while a job is still running.
    ++actions.dialog_generation;
    ++actions.submit_generation;
    if (was_shown)
        set_input_read_only(actions, actions.exit_locked, app);
    if (actions.host) {
        // The clipboard editor may be open as well; then the host must go on treating the window
        // as modal although this dialog is gone. window_states must be set whenever a host is.
        const bool editing = clipboard_editor_open(actions);
        (void)actions.host->window_state_command(*actions.window_states, "setSpaModalOpen",
                                                 editing);
        // A hidden view must not report itself as the page on display, nor change the window's
        // focus policy.
        if (actions.active) {
            actions.host->report_chrome("/clipboard", editing);
            if (std::optional<std::string> failure = reapply_no_activate(actions, app))
                show_history_action_message(actions, std::move(*failure), cx);
        }
    }
    // Sent even when no dialog was showing, so receivers must accept a repeated closed state.
    emit_event(cx, HistoryActionsEvent::Kind::DialogOpenChanged, false);
    cx.notify();
}

void cancel_history_dialog(HistoryActions& actions, Context<HistoryActions>& cx) {
    // A running submission cannot be dismissed by the user: its result is still to be shown here.
    // The same holds while a quit has the dialogs locked.
    if (!history_dialog_open(actions) || input_updating(actions, cx.app()) || actions.exit_locked ||
        actions.busy)
        return;
    // A dismissed retry drops the failed text for good.
    if (actions.dialog_kind == HistoryDialogKind::AddText && actions.retry_of) {
        if (actions.worker)
            forget_history_failure(*actions.worker, *actions.retry_of);
        actions.retry_of.reset();
    }
    close_history_dialog(actions, cx);
}

void set_history_exit_lock(HistoryActions& actions, bool locked, Context<HistoryActions>& cx) {
    actions.exit_locked = locked;
    // Both reasons count: when a quit is given up during a submission, the input stays read-only
    // until the job's reply comes.
    set_input_read_only(actions, locked || actions.busy, cx.app());
    cx.notify();
}

void set_history_actions_theme(HistoryActions& actions, const DesignTokens& tokens, bool dark,
                               Context<HistoryActions>& cx) {
    actions.tokens = tokens;
    actions.dark = dark;
    // Taken from the stored copy after the assignment, so the reference stays good independently
    // of the caller's tokens.
    const ThemeTokens& palette = palette_of(actions.tokens, dark);
    update_input(actions, cx.app(),
                 [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                     apply_history_input_colours(input, palette);
                     icx.notify();
                 });
    cx.notify();
}

void show_history_action_message(HistoryActions& actions, std::string text,
                                 Context<HistoryActions>& cx) {
    // Copied here first, because the next line moves the text into the event. The stored text
    // stays until a dialog opens, an edit is made or a new submission starts.
    actions.dialog_error = text;
    emit_event(cx, HistoryActionsEvent::Kind::Message, false, std::move(text));
    cx.notify();
}

void drain_history_operation_results(HistoryActions& actions, Context<HistoryActions>& cx) {
    if (!actions.worker)
        return;
    // Works on a snapshot, so removing entries from the worker's table inside the loop does not
    // disturb the iteration.
    for (RecordedHistoryFailure& failure : snapshot_history_failures(*actions.worker)) {
        // The mark moves up with each failure shown, so the snapshot has to be in rising order for
        // none to be passed over. With the mark at 4 and failures 3, 5 and 7, the last two are
        // shown and the mark ends at 7.
        if (failure.sequence <= actions.last_applied_sequence)
            continue;
        actions.last_applied_sequence = failure.sequence;
        const bool add_text =
            std::holds_alternative<HistoryOperation::AddText>(failure.operation.value);
        // Every failure goes out as its own event, while dialog_error keeps just the last one.
        show_history_action_message(actions, std::move(failure.text), cx);
        // A failed add-text stays, to be offered again and seen by the quit gate.
        if (!add_text)
            forget_history_failure(*actions.worker, failure.sequence);
    }
}

// ----- The deferred clear

std::optional<PendingClearBanner> parse_pending_clear(const Json& status) {
    if (!status.is_object())
        return std::nullopt;
    const auto id = status.find("clearId");
    // Undoing needs the id, so a status without one, or with an empty one, gives no banner.
    if (id == status.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return std::nullopt;
    const auto count = status.find("itemCount");
    if (count == status.end() || !count->is_number_integer())
        return std::nullopt;
    std::uint64_t item_count = 0;
    // An integer may be held as signed or unsigned, and both are accepted. A signed 3 counts as 3;
    // a signed -2 leaves the count at 0, and a count of 0 means no banner.
    if (count->is_number_unsigned()) {
        item_count = count->get<std::uint64_t>();
    } else if (const std::int64_t signed_count = count->get<std::int64_t>(); signed_count > 0) {
        item_count = static_cast<std::uint64_t>(signed_count);
    }
    if (item_count == 0)
        return std::nullopt;
    PendingClearBanner banner;
    banner.clear_id = id->get<std::string>();
    banner.item_count = item_count;
    const auto mode = status.find("mode");
    // Only the exact text "all" means that pinned records go too. A missing, non-string or unknown
    // mode is read as clearing the unpinned ones.
    banner.non_top = !(mode != status.end() && mode->is_string() &&
                       mode->get_ref<const std::string&>() == "all");
    // An integer beyond the signed range, a number with a fraction or exponent, a missing key or
    // anything else reads as 0.
    const auto expires = status.find("expiresAtUnixMs");
    if (expires != status.end() && expires->is_number_integer()) {
        // A signed value is taken as it is, negative ones included. An unsigned one must fit the
        // signed type: 9223372036854775807 is kept, one more is ignored. Without that test, the
        // cast would turn it negative.
        if (!expires->is_number_unsigned()) {
            banner.expires_at_unix_ms = expires->get<std::int64_t>();
        } else if (const std::uint64_t value = expires->get<std::uint64_t>();
                   value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            banner.expires_at_unix_ms = static_cast<std::int64_t>(value);
        }
    }
    return banner;
}

std::uint64_t pending_clear_seconds(std::int64_t expires_at_unix_ms, std::int64_t now_unix_ms) {
    std::int64_t left = 0;
    // The expiry comes from outside and may be extreme, and a signed overflow would be undefined.
    // On overflow the difference is pinned to the end on the right side: a far future gives the
    // maximum, a far past the minimum and thus 0 seconds.
    if (__builtin_sub_overflow(expires_at_unix_ms, now_unix_ms, &left))
        left = expires_at_unix_ms > now_unix_ms ? std::numeric_limits<std::int64_t>::max()
                                                : std::numeric_limits<std::int64_t>::min();
    if (left <= 0)
        return 0;
    const auto ms = static_cast<std::uint64_t>(left);
    // Rounds up, so 4000 ms gives 4, 4001 ms gives 5 and 1 ms still gives 1. Zero therefore
    // appears only once the expiry has been reached.
    return ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
}

std::string deferred_clear_banner_line(const PendingClearBanner& banner, std::uint64_t seconds) {
    const std::string count = process_ui_count_text(banner.item_count, "条", "item", "items");
    std::string title;
    if (banner.non_top) {
        title = std::string(process_ui_text("已安排清空非置顶记录（",
                                            "Clear scheduled for unpinned records (")) +
                count + std::string(process_ui_text("）", ")"));
    } else {
        title = std::string(
                    process_ui_text("已安排清空全部记录（", "Clear scheduled for all records (")) +
                count + std::string(process_ui_text("）", ")"));
    }
    std::string detail;
    // At 0 seconds the time has come but the host still reports the clear as pending, so the text
    // names no number.
    if (seconds > 0) {
        const std::string s = std::to_string(seconds);
        // The Chinese sentence takes the bare number, while the English one uses the count helper
        // to choose between second and seconds.
        detail = process_ui_is_chinese()
                     ? s + " 秒后永久删除"
                     : "Permanent deletion in " +
                           process_ui_count_text(seconds, "秒", "second", "seconds");
    } else {
        detail = std::string(process_ui_text("即将永久删除", "Permanent deletion is pending"));
    }
    return title + " · " + detail;
}

void sync_deferred_clear_state(HistoryActions& actions, Context<HistoryActions>& cx) {
    // Stamped before the host check, so the period in refresh_history_actions_if_due also holds
    // without a host.
    actions.last_sync = std::chrono::steady_clock::now();
    if (!actions.host)
        return;
    std::optional<PendingClearBanner> parsed =
        parse_pending_clear(actions.host->pending_clear_status());
    if (!parsed) {
        // A banner that disappears means the clear was carried out or called off. The history may
        // differ in either case, so the list is told and not just the banner repainted.
        if (actions.pending_clear) {
            actions.pending_clear.reset();
            actions.remaining_seconds = 0;
            emit_event(cx, HistoryActionsEvent::Kind::HistoryChanged);
            cx.notify();
        } else if (actions.remaining_seconds != 0) {
            actions.remaining_seconds = 0;
            cx.notify();
        }
        return;
    }
    const std::uint64_t seconds = pending_clear_seconds(parsed->expires_at_unix_ms, now_unix_ms());
    // Compares the whole banner, so another id, count, mode or expiry counts as a new clear and
    // announces a change of the history.
    if (!actions.pending_clear || *actions.pending_clear != *parsed) {
        actions.pending_clear = std::move(parsed);
        actions.remaining_seconds = seconds;
        emit_event(cx, HistoryActionsEvent::Kind::HistoryChanged);
        // The same clear with another second, say 5 to 4, needs a repaint but no HistoryChanged.
        // Two syncs within one second cause neither, which keeps the countdown cheap.
        cx.notify();
    } else if (seconds != actions.remaining_seconds) {
        actions.remaining_seconds = seconds;
        cx.notify();
    }
}

void submit_history_clear(HistoryActions& actions, bool non_top, Context<HistoryActions>& cx) {
    const HistoryDialogKind kind = actions.dialog_kind;
    if (!actions.active || !is_clear_dialog(kind) || actions.busy || actions.exit_locked)
        return;
    // A confirmation accepts only its own mode.
    if ((kind == HistoryDialogKind::ClearAll && non_top) ||
        (kind == HistoryDialogKind::ClearUnpinned && !non_top))
        return;
    if (!actions.worker || !actions.host)
        return;  // the design preview clears nothing
    // As in submit_add_text, the counter is raised before the task copies it. No retry number is
    // passed, because failed clears are not offered again.
    ++actions.submit_generation;
    actions.busy = true;
    actions.dialog_error.reset();
    HistorySubmission submission =
        submit_history_operation(cx.app(), *actions.worker, *actions.host,
                                 HistoryOperation{HistoryOperation::Clear{non_top}}, std::nullopt);
    cx.spawn([sequence = submission.sequence, reply = std::move(submission.reply),
              submit_generation = actions.submit_generation,
              dialog_generation = actions.dialog_generation](WeakEntity<HistoryActions> self,
                                                             AsyncApp& acx) mutable {
          return run_history_clear_task(std::move(self), sequence, std::move(reply),
                                        submit_generation, dialog_generation, acx);
      }).detach();
    cx.notify();
}

void undo_history_clear(HistoryActions& actions, Context<HistoryActions>& cx) {
    // A running dialog submission does not hold the undo back.
    if (!actions.active || actions.undo_running || actions.exit_locked || !actions.pending_clear)
        return;
    if (!actions.worker || !actions.host)
        return;
    // A flag apart from busy, so an undo and a dialog submission can run side by side; it holds
    // off a second undo until the reply has come.
    actions.undo_running = true;
    ++actions.undo_generation;
    // Names the clear shown in the banner by its id, so the request stays tied to that one even if
    // the host has since scheduled another.
    HistorySubmission submission = submit_history_operation(
        cx.app(), *actions.worker, *actions.host,
        HistoryOperation{HistoryOperation::CancelClear{actions.pending_clear->clear_id}},
        std::nullopt);
    cx.spawn([sequence = submission.sequence, reply = std::move(submission.reply),
              undo_generation = actions.undo_generation](WeakEntity<HistoryActions> self,
                                                         AsyncApp& acx) mutable {
          return run_history_undo_task(std::move(self), sequence, std::move(reply), undo_generation,
                                       acx);
      }).detach();
    cx.notify();
}

// ----- The window's side

void open_history_dialog(ClipboardPreview& view, HistoryDialogKind kind, uikit::Window& window,
                         Context<ClipboardPreview>& cx) {
    // Comes before the checks, so the hover preview goes away even when the dialog is then
    // refused.
    dismiss_hover(view, cx.app());
    if (view.favorites_mode || view.quit.quitting || !view.history_actions ||
        kind == HistoryDialogKind::None)
        return;
    // Menus, the context popup and the category editor are closed first, so that none of them is
    // left open together with the dialog.
    close_context_menu_popup(view, cx);
    view.open_menu = false;
    view.row_menu_open = false;
    view.context_menu_popup_open = false;
    drop_category_editor(view, cx.app());
    cx.notify();
    (void)window;
    // One effect cycle later: the request may come from inside the list's own update.
    cx.app().defer([actions = *view.history_actions, kind](App& app) {
        actions.update(app, [&](HistoryActions& a, Context<HistoryActions>& acx) {
            if (kind == HistoryDialogKind::AddText)
                open_add_text_dialog(a, acx);
            else
                open_history_dialog(a, kind, acx);
        });
    });
}

void open_history_dialog(ClipboardPreview& view, int kind, uikit::Window& window,
                         Context<ClipboardPreview>& cx) {
    // 0 opens the add-text dialog; every other number opens the Clear dialog that offers both
    // modes.
    open_history_dialog(view, kind == 0 ? HistoryDialogKind::AddText : HistoryDialogKind::Clear,
                        window, cx);
}

// ----- The item actions' guard

RouterResult call_guarded(const std::function<RouterResult()>& operation) {
    // Turns whatever the operation throws into the error side of its result, so callers have one
    // way to handle failure. A standard exception gives its own text, anything else the general
    // message.
    try {
        return operation();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string(kOperationFailedMessage));
    }
}

}  // namespace qm
