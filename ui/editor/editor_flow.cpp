// The save outcome, the close, the favorite's cancel, the item switch, the release of the window
// and the pending open request of an editor window.

#include "ui/editor/editor_flow.h"

#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/free_memory.h"
#include "core/util/operation_error_text.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_load_apply.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_save_request.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_transitions.h"

namespace qm {

namespace {

// Queues a command on the window's writer; false when there is no writer or it refused.
bool flow_send_to_writer(EditorWindow& editor, EditorWriteCommand command) {
    return editor.writer != nullptr && editor.writer->send(std::move(command));
}

// Hands a favorite's session to the writer, which gives it back unless the key's last save
// failed. A writer that refuses (it never started) holds no failed save, so the session is given
// back here instead of being left registered for the rest of the run.
void flow_queue_session_release(EditorWindow& editor, SharedEditSession lease) {
    if (!lease)
        return;
    if (!flow_send_to_writer(
            editor, EditorWriteCommand{EditorWriteCommand::Release{editor.item_key, lease}}))
        release_edit_session(*lease);
}

void flow_end_chrome_guard(EditorWindow& editor) {
    if (auto guard = std::exchange(editor.chrome_guard, nullptr))
        end_editing_chrome(*guard);
}

bool flow_rich_error(const EditorWindow& editor, uikit::App& app) {
    return rich_error(editor.rich_editor.read(app)).has_value();
}

}  // namespace

void cancel_editor_file_pick(EditorWindow& editor) {
    if (editor.file_pick_token)
        editor.file_pick_token->store(false, std::memory_order_release);
}

void release_editor_session(EditorWindow& editor) {
    if (auto lease = std::exchange(editor.session, nullptr))
        release_edit_session(*lease);
}

void resolve_exit_waiters(EditorWindow& editor, const ExitAnswer& answer) {
    // A waiter whose receiver went away drops the copy.
    auto waiters = std::exchange(editor.exit_waiters, {});
    for (auto& waiter : waiters)
        waiter.send(answer);
}

EditorWriteStart begin_editor_write(EditorWindow& editor, uikit::Context<EditorWindow>& cx) {
    editor.saving = true;
    editor.notice.reset();
    cx.notify();
    return EditorWriteStart{uikit::make_ui_reply<SaveOutcome>(cx.app()),
                            CapturedEditorSave{editor.item_key, editor.load_generation,
                                               editor.edit_version,
                                               clone_editor_draft(editor.draft)}};
}

SaveOutcome editor_write_answer(std::optional<SaveOutcome> answer) {
    return answer ? std::move(*answer)
                  : SaveOutcome(std::unexpected(std::string(kEditorWriterUnavailableText)));
}

uikit::Task<void> await_editor_save_reply(uikit::UiReplyReceiver<SaveOutcome> reply,
                                          uikit::WeakEntity<EditorWindow> editor,
                                          uikit::AnyWindowHandle window,
                                          CapturedEditorSave captured, uikit::AsyncApp cx) {
    std::optional<SaveOutcome> answer = co_await reply;
    SaveOutcome outcome = editor_write_answer(std::move(answer));
    uikit::App& app = cx.app();
    (void)window.update(app, [&](uikit::Window& w, uikit::App& wapp) {
        (void)editor.update(wapp, [&](EditorWindow& view, uikit::Context<EditorWindow>& vcx) {
            apply_editor_save_result(view, std::move(outcome), captured, w, vcx);
        });
    });
}

void apply_editor_save_result(EditorWindow& editor, SaveOutcome outcome,
                              const CapturedEditorSave& captured, uikit::Window& window,
                              uikit::Context<EditorWindow>& cx) {
    if (editor_outcome_is_stale(editor.closing, editor.load_generation, captured.load_generation,
                                editor.item_key, captured.key))
        return;
    editor.saving = false;
    if (!outcome) {
        // The draft stays as it is; the user decides again. Leaving a history item from now on
        // keeps the draft as a new item, and the notice says so.
        editor.save_failed = true;
        std::string text = editor_failure_text(outcome.error());
        // A gone writer could not keep it either.
        if (!editor.item_key.is_favorite && outcome.error() != kEditorWriterUnavailableText) {
            editor.keep_on_leave = true;
            text += '\n';
            text += leave_keeps_draft_text();
        }
        resolve_exit_waiters(editor, text);
        editor.notice = std::move(text);
        editor.post_save = PostSaveNone{};
        cx.notify();
        return;
    }
    editor.save_failed = false;
    editor.keep_on_leave = false;
    reconcile_saved_record(editor, *outcome, captured.sent, window, cx);

    const bool composing = any_input_composing(editor, cx.app());
    const AfterSaveDecision decision = decide_after_successful_save(SaveSuccessFacts{
        .composing = composing,
        .exit_waiters = !editor.exit_waiters.empty(),
        .unsaved = editor_has_unsaved_changes(editor.item_detail, editor.item_key.is_favorite,
                                              editor.draft),
        .captured_version = captured.edit_version,
        .current_version = editor.edit_version,
        .action = editor.post_save,
    });
    editor.post_save = decision.action;
    switch (decision.step) {
        case AfterSaveStep::RefuseComposing: {
            std::string text = finish_composing_before_exit_text();
            resolve_exit_waiters(editor, text);
            editor.notice = std::move(text);
            break;
        }
        case AfterSaveStep::SaveAgain:
            start_editor_save(editor, window, cx);
            break;
        case AfterSaveStep::CommitClose:
            commit_editor_close(editor, window, cx);
            break;
        case AfterSaveStep::OpenTarget:
            release_editor_session(editor);
            begin_item_load(editor, *decision.target, window, cx);
            break;
        case AfterSaveStep::Nothing:
            break;
    }
    cx.notify();
}

std::string leave_keeps_draft_text() {
    return std::string(
        process_ui_text("再次关闭编辑器或再次退出程序，编辑的内容将另存为历史记录中的新条目。",
                        "Close the editor or quit again to keep your text as a new "
                        "item in the history."));
}

namespace {

// The UI task of one keep: the window closes once the draft is stored, else shows the failure.
uikit::Task<void> await_editor_keep_reply(uikit::UiReplyReceiver<SaveOutcome> reply,
                                          uikit::WeakEntity<EditorWindow> editor,
                                          uikit::AnyWindowHandle window,
                                          CapturedEditorSave captured, uikit::AsyncApp cx) {
    std::optional<SaveOutcome> answer = co_await reply;
    SaveOutcome outcome = editor_write_answer(std::move(answer));
    (void)window.update(cx.app(), [&](uikit::Window& w, uikit::App& wapp) {
        (void)editor.update(wapp, [&](EditorWindow& view, uikit::Context<EditorWindow>& vcx) {
            if (editor_outcome_is_stale(view.closing, view.load_generation,
                                        captured.load_generation, view.item_key, captured.key))
                return;
            view.saving = false;
            if (outcome) {
                view.keep_on_leave = false;
                view.save_failed = false;
                commit_editor_close(view, w, vcx);
                return;
            }
            std::string text = editor_failure_text(outcome.error());
            resolve_exit_waiters(view, text);
            view.notice = std::move(text);
            view.post_save = PostSaveNone{};
            vcx.notify();
        });
    });
}

}  // namespace

void start_editor_keep(EditorWindow& editor, uikit::Window& window,
                       uikit::Context<EditorWindow>& cx) {
    if (editor.saving || !editor.item_detail)
        return;
    auto [reply, captured] = begin_editor_write(editor, cx);
    EditorWriteCommand::KeepAsNew keep{editor.item_key, *editor.item_detail,
                                       std::move(reply.sender), clone_editor_draft(editor.draft),
                                       nullptr};
    // A refused send drops the reply's sender: the task then reports the worker as unavailable.
    (void)flow_send_to_writer(editor, EditorWriteCommand{std::move(keep)});
    auto task = [receiver = std::move(reply.receiver), handle = window.handle(),
                 captured = std::move(captured)](uikit::WeakEntity<EditorWindow> weak,
                                                 uikit::AsyncApp& acx) mutable {
        return await_editor_keep_reply(std::move(receiver), std::move(weak), handle,
                                       std::move(captured), acx);
    };
    cx.spawn(std::move(task)).detach();
}

void commit_editor_close(EditorWindow& editor, uikit::Window& window,
                         uikit::Context<EditorWindow>& cx) {
    cancel_editor_file_pick(editor);
    editor.closing = true;
    release_editor_session(editor);
    flow_end_chrome_guard(editor);
    resolve_exit_waiters(editor, std::nullopt);
    window.remove_window();
    cx.notify();
}

void editor_cancel_clicked(EditorWindow& editor, uikit::Window& window,
                           uikit::Context<EditorWindow>& cx) {
    if (!editor.item_key.is_favorite) {
        request_editor_close(editor, window, cx);
        return;
    }
    if (editor.saving || any_input_composing(editor, cx.app()))
        return;
    editor.pending_open.reset();
    editor.save_failed = false;
    cancel_editor_file_pick(editor);
    editor.closing = true;
    (void)flow_send_to_writer(editor,
                              EditorWriteCommand{EditorWriteCommand::Discard{editor.item_key}});
    flow_queue_session_release(editor, std::exchange(editor.session, nullptr));
    flow_end_chrome_guard(editor);
    resolve_exit_waiters(editor, std::string(kExitCancelledByEditorText));
    window.remove_window();
    cx.notify();
}

void switch_editor_item(EditorWindow& editor, EditorItemKey target, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx) {
    const bool same = target == editor.item_key;
    const bool composing = !same && any_input_composing(editor, cx.app());
    const bool rich_error = !same && !composing && flow_rich_error(editor, cx.app());
    const SwitchStep step =
        decide_item_switch(same, composing, editor.item_key.is_favorite, rich_error, editor.saving);
    switch (step) {
        case SwitchStep::SameItem:
            if (std::holds_alternative<SwitchAfterOwnSave>(editor.post_save) ||
                std::holds_alternative<SwitchAfterRunningSave>(editor.post_save))
                editor.post_save = PostSaveNone{};
            return;
        case SwitchStep::Dropped:
            return;
        case SwitchStep::RichRefused:
            (void)rich_error_gate(editor, cx);
            return;
        case SwitchStep::SaveThenSwitch:
        case SwitchStep::AfterRunningSave:
        case SwitchStep::DiscardAndOpen:
            break;
    }
    cancel_editor_file_pick(editor);
    resolve_exit_waiters(editor, exit_cancelled_item_changed_text());
    switch (step) {
        case SwitchStep::SaveThenSwitch:
            editor.post_save = SwitchAfterOwnSave{std::move(target)};
            if (!editor.saving)
                start_editor_save(editor, window, cx);
            break;
        case SwitchStep::AfterRunningSave:
            editor.post_save = SwitchAfterRunningSave{std::move(target)};
            break;
        case SwitchStep::DiscardAndOpen:
            (void)flow_send_to_writer(
                editor, EditorWriteCommand{EditorWriteCommand::Discard{editor.item_key}});
            flow_queue_session_release(editor, std::exchange(editor.session, nullptr));
            begin_item_load(editor, std::move(target), window, cx);
            break;
        default:
            break;
    }
    cx.notify();
}

void finish_editor_on_release(EditorWindow& editor, uikit::App& app) {
    // The window's document, canvases and layout (for a big item, many times its size) are
    // freed once this release is through; the allocator would keep their pages for the process's
    // life unless told to give them back.
    app.post([](uikit::App&) { give_back_free_memory(); });
    cancel_editor_file_pick(editor);
    resolve_exit_waiters(editor, std::string(kEditorDestroyedText));
    flow_end_chrome_guard(editor);
    const ReleaseStep step =
        decide_window_release(editor.closing, editor.session != nullptr,
                              editor.item_detail.has_value(), editor.item_key.is_favorite);
    switch (step) {
        case ReleaseStep::Shutdown:
            break;
        case ReleaseStep::ReleaseThenShutdown:
            release_editor_session(editor);
            break;
        case ReleaseStep::QueueReleaseThenShutdown:
            flow_queue_session_release(editor, std::exchange(editor.session, nullptr));
            break;
        case ReleaseStep::FinalSaveThenShutdown: {
            if (editor.keep_on_leave) {
                // Its save failed and the user was told: the draft becomes a new item.
                EditorWriteCommand::KeepAsNew keep{editor.item_key, *editor.item_detail,
                                                   std::nullopt, clone_editor_draft(editor.draft),
                                                   std::exchange(editor.session, nullptr)};
                if (!flow_send_to_writer(editor, EditorWriteCommand{std::move(keep)}))
                    spdlog::warn("{}", kFinalSaveNotQueuedText);
                break;
            }
            // Saved whether or not the draft differs: the worker makes no host call then, and
            // gives the session back either way once nothing failed (a failure keeps the draft
            // as a new item).
            EditorWriteCommand::Save save{editor.item_key, *editor.item_detail, std::nullopt,
                                          clone_editor_draft(editor.draft),
                                          std::exchange(editor.session, nullptr)};
            if (!flow_send_to_writer(editor, EditorWriteCommand{std::move(save)}))
                spdlog::warn("{}", kFinalSaveNotQueuedText);
            break;
        }
    }
    (void)flow_send_to_writer(editor, EditorWriteCommand{EditorWriteCommand::Shutdown{}});
}

void queue_open_request(EditorWindow& editor, EditorItemKey key, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx) {
    const bool frozen =
        open_requests_frozen(editor.closing, !editor.exit_waiters.empty(), editor.post_save);
    switch (decide_queue_open(key.id, frozen, editor.pending_open, key)) {
        case QueueOpenStep::Dropped:
            return;
        case QueueOpenStep::Kept:
            break;
        case QueueOpenStep::Replaced:
            editor.pending_open = std::move(key);
            editor.save_failed = false;
            break;
    }
    advance_open_request(editor, window, cx);
}

void advance_open_request(EditorWindow& editor, uikit::Window& window,
                          uikit::Context<EditorWindow>& cx) {
    const bool frozen =
        open_requests_frozen(editor.closing, !editor.exit_waiters.empty(), editor.post_save);
    if (frozen || !editor.pending_open)
        return;
    const bool same = *editor.pending_open == editor.item_key;
    const bool composing = !same && any_input_composing(editor, cx.app());
    const bool rich_error = !same && !composing && flow_rich_error(editor, cx.app());
    switch (decide_advance_open(frozen, editor.pending_open, editor.item_key, composing, rich_error,
                                editor.save_failed)) {
        case AdvanceOpenStep::Nothing:
        case AdvanceOpenStep::HeldBack:
            return;
        case AdvanceOpenStep::SameItem:
        case AdvanceOpenStep::Switch:
            break;
    }
    EditorItemKey target = std::move(*editor.pending_open);
    editor.pending_open.reset();
    switch_editor_item(editor, std::move(target), window, cx);
}

}  // namespace qm
