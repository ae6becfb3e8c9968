/*
 * Turns adding, renaming and deleting a process preset into background writes and brings each
 * outcome back into the editor. A change is built on a copy of the preset list, wrapped in an
 * intent, registered and handed to a background job, while a receipt task waits for the result.
 * The editor's own list and enabled id change only when a receipt reports success. The saving flag
 * admits one write at a time, and the generation, write id and revision counters decide whether a
 * late receipt still applies. A failed write stays in the registry under failed_write_id, and a
 * retry rebuilds its intent from the kept snapshot and the newest text.
 */
#include "ui/process_filters/process_preset_save.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/process_filters/process_preset_model.h"
#include "uikit/ui_reply.h"

namespace qm {
namespace {

using uikit::Context;

// Reasons for which retry_failed_process_preset_save refuses to rebuild a kept intent. Nothing is
// submitted in these cases and failed_write_id stays set, so the user can correct the draft and
// try again.
constexpr std::string_view kAddDraftEmpty =
    "The saved process preset draft has no selected processes.";
constexpr std::string_view kAddedPresetMissing =
    "The original added process preset is missing from its accepted snapshot.";
constexpr std::string_view kRenamedPresetMissing =
    "The original renamed process preset is missing from its accepted snapshot.";
constexpr std::string_view kRenameDraftMissing = "The original rename draft is unavailable.";
constexpr std::string_view kDeleteTargetKept =
    "The accepted delete snapshot still contains its target.";

// Keys of the receipt tasks' wake-up handles: each task registers under its own key.
std::atomic<std::uint64_t> receipt_wait_keys{0};

// An input that has not been created yet counts as not composing, so it does not block a save.
bool input_composing(const std::optional<uikit::Entity<widgets::SearchInput>>& input,
                     const uikit::App& app) {
    return input && input->read(app).composing();
}

std::string input_text(const std::optional<uikit::Entity<widgets::SearchInput>>& input,
                       const uikit::App& app) {
    return input ? input->read(app).text() : std::string();
}

// Leaves saving and failed_write_id alone, so showing a message does not change which write a
// later retry picks up.
void show_save_error(ProcessFilterEditor& editor, std::string text,
                     Context<ProcessFilterEditor>& cx) {
    editor.error_text = std::move(text);
    cx.notify();
}

// Clears the target, the focus-out member and the focus request together, so no part of a closed
// rename lingers. It does not notify; the callers do that afterwards.
void close_rename(ProcessFilterEditor& editor) {
    editor.rename_target_id.reset();
    editor.rename_focus_out = {};
    editor.focus_rename = false;
}

// Whether the editor's failed write recovers as `operation` on `target`.
bool failed_write_is(ProcessFilterEditor& editor, ProcessPresetOperation operation,
                     std::string_view target) {
    // Both operation and target must match: after a failed rename of "a", deleting "a" is a new
    // change and not a retry. A write the registry can no longer recover counts as no match.
    if (!editor.failed_write_id || !editor.registry)
        return false;
    auto recovered = recover_failed_process_preset_write(*editor.registry, *editor.failed_write_id);
    return recovered && recovered->intent.operation == operation &&
           recovered->intent.target_id == target;
}

// Runs until the write leaves Pending, then passes the outcome to apply_process_preset_receipt. It
// holds the editor weakly, so waiting does not keep a dropped editor alive.
uikit::Task<void> process_preset_receipt_task(uikit::WeakEntity<ProcessFilterEditor> editor,
                                              ProcessPresetWriteHandle write,
                                              ProcessPresetReceiptCapture captured,
                                              uikit::AsyncApp cx) {
    // The atomic increment gives each task a key of its own, starting at 1, even when several
    // tasks wait at once.
    const std::uint64_t key = ++receipt_wait_keys;
    Expected<ProcessPresetWriteState, std::string> receipt = read_process_preset_receipt(write);
    // A failed read ends the loop as well; the error then travels on in `receipt` and is applied
    // as a failed write.
    while (receipt && receipt->kind == ProcessPresetWriteState::Kind::Pending) {
        uikit::UiReply<bool> reply = uikit::make_ui_reply<bool>(cx.app());
        auto sender = std::make_shared<uikit::UiReplySender<bool>>(std::move(reply.sender));
        // When no wake-up was registered the task does not suspend, and the state is read again at
        // once. Suspending then would wait for a signal that nobody was asked to send.
        if (wait_for_process_preset_receipt(write, key, [sender] { sender->send(true); })) {
            // Drops the task's own reference, leaving the sender to the registered callback, so
            // this coroutine does not keep the channel open by itself while it waits.
            sender.reset();
            uikit::UiReplyReceiver<bool> receiver = std::move(reply.receiver);
            (void)co_await receiver;
        }
        // The wake-up carries no result, only the hint to look again, so the state is always taken
        // from the write itself.
        receipt = read_process_preset_receipt(write);
    }
    (void)editor.update(cx.app(), [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& ecx) {
        apply_process_preset_receipt(e, captured, std::move(receipt), ecx);
    });
}

}  // namespace

std::optional<ProcessPresetRenameDraft> current_rename_draft(const ProcessFilterEditor& editor,
                                                             const uikit::App& app) {
    if (!editor.rename_target_id)
        return std::nullopt;
    return ProcessPresetRenameDraft{*editor.rename_target_id, input_text(editor.rename_input, app)};
}

void store_process_preset_recovery_draft(ProcessFilterEditor& editor, const uikit::App& app) {
    // The handle stays set after a receipt has been applied, so edits made after a failure still
    // reach that write's recovery draft.
    if (!editor.receipt)
        return;
    keep_process_preset_recovery_draft(editor.receipt,
                                       {editor.draft, current_rename_draft(editor, app)});
}

void save_and_enable_process_preset(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    // While a failed write is held, this action retries it, whatever its operation was, instead of
    // adding another preset.
    if (editor.failed_write_id) {
        retry_failed_process_preset_save(editor, cx);
        return;
    }
    // Both inputs are checked because both texts go into the snapshot; unfinished IME text would
    // otherwise be saved as a name.
    if (editor.closed || editor.saving || input_composing(editor.name_input, cx.app()) ||
        input_composing(editor.rename_input, cx.app()))
        return;
    const std::string id =
        unique_process_preset_id(editor.presets, process_preset_id_seed(editor.presets.size()));
    // A draft without ticked members gives no preset, and the save ends silently with nothing
    // registered.
    std::optional<ProcessPreset> preset = preset_from_draft(editor.draft, id);
    if (!preset)
        return;
    std::vector<ProcessPreset> snapshot = editor.presets;
    snapshot.push_back(*preset);
    // An open rename is saved in the same write. With presets A and B, A being renamed to "X" and
    // a new draft C, the snapshot is A named "X", B, C. The result is ignored because an unchanged
    // name is no obstacle to the add.
    if (editor.rename_target_id)
        (void)rename_preset_in_list(snapshot, *editor.rename_target_id,
                                    input_text(editor.rename_input, cx.app()));
    // The new id is passed twice: as the preset to enable after the save and as the target of the
    // add.
    make_process_preset_intent(editor, std::move(snapshot), preset->id, true, preset->id, cx);
}

void commit_process_preset_rename(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (editor.closed || editor.saving || input_composing(editor.rename_input, cx.app()) ||
        !editor.rename_target_id)
        return;
    const std::string target = *editor.rename_target_id;
    // Only a failed rename of this same preset is retried here; another kept failure lets the new
    // rename go on to submission.
    if (failed_write_is(editor, ProcessPresetOperation::Rename, target)) {
        retry_failed_process_preset_save(editor, cx);
        return;
    }
    std::vector<ProcessPreset> snapshot = editor.presets;
    // False means the displayed name would stay the same, so the field closes without a write.
    if (!rename_preset_in_list(snapshot, target, input_text(editor.rename_input, cx.app()))) {
        close_rename(editor);
        cx.notify();
        return;
    }
    // The target is still in the snapshot, which is how make_process_preset_intent recognises a
    // rename. The enabled preset is passed through unchanged.
    make_process_preset_intent(editor, std::move(snapshot), editor.enabled_id, false, target, cx);
}

void delete_process_preset(ProcessFilterEditor& editor, std::string_view preset_id,
                           Context<ProcessFilterEditor>& cx) {
    if (editor.closed || editor.saving)
        return;
    if (failed_write_is(editor, ProcessPresetOperation::Delete, preset_id)) {
        retry_failed_process_preset_save(editor, cx);
        return;
    }
    // Builds the list without the target and keeps the order of the rest; editor.presets stays
    // complete until the write succeeds.
    std::vector<ProcessPreset> snapshot;
    for (const ProcessPreset& preset : editor.presets) {
        if (preset.id != preset_id)
            snapshot.push_back(preset);
    }
    // The enabled id survives only if its preset does. With "a" and "b" listed and "b" enabled,
    // deleting "a" keeps "b" enabled, while deleting "b" leaves none enabled.
    std::optional<std::string> enabled;
    if (editor.enabled_id && has_preset_id(snapshot, *editor.enabled_id))
        enabled = editor.enabled_id;
    make_process_preset_intent(editor, std::move(snapshot), std::move(enabled), false,
                               std::string(preset_id), cx);
}

void ask_process_preset_delete(ProcessFilterEditor& editor, std::string_view preset_id,
                               Context<ProcessFilterEditor>& cx) {
    if (editor.closed || editor.saving || !has_preset_id(editor.presets, preset_id))
        return;
    // The retry of a failed deletion was confirmed when it was first asked for.
    if (failed_write_is(editor, ProcessPresetOperation::Delete, preset_id)) {
        delete_process_preset(editor, preset_id, cx);
        return;
    }
    // Only records the question; the deletion starts when confirm_process_preset_delete takes this
    // id.
    editor.delete_confirm_id = std::string(preset_id);
    cx.notify();
}

void confirm_process_preset_delete(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (editor.closed || editor.saving || !editor.delete_confirm_id)
        return;
    // Takes the id out of the editor first, so the question is closed whatever the deletion does
    // next. The local string also keeps the text alive for the string_view passed on.
    const std::string target = *std::exchange(editor.delete_confirm_id, std::nullopt);
    delete_process_preset(editor, target, cx);
    // Redraws without the question even when the deletion returned early and did not notify.
    cx.notify();
}

void cancel_process_preset_delete(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (!editor.delete_confirm_id)
        return;
    editor.delete_confirm_id.reset();
    cx.notify();
}

void make_process_preset_intent(ProcessFilterEditor& editor, std::vector<ProcessPreset> snapshot,
                                std::optional<std::string> enabled_id_after_save, bool is_add,
                                std::optional<std::string> target_id,
                                Context<ProcessFilterEditor>& cx) {
    if (editor.closed || editor.saving)
        return;
    ProcessPresetSaveIntent intent;
    // An add must be stated by the caller, since its target is in the snapshot just like that of a
    // rename.
    if (is_add) {
        intent.operation = ProcessPresetOperation::Add;
        intent.target_id = target_id.value_or(std::string());
    } else {
        if (!target_id) {
            show_save_error(editor, std::string(kProcessPresetIntentUnavailable), cx);
            return;
        }
        // Needs the snapshot before it is moved into the intent below. A target that is still
        // listed means Rename, a missing one Delete.
        intent.operation = has_preset_id(snapshot, *target_id) ? ProcessPresetOperation::Rename
                                                               : ProcessPresetOperation::Delete;
        intent.target_id = *target_id;
    }
    intent.snapshot = std::move(snapshot);
    intent.enabled_id_after_save = std::move(enabled_id_after_save);
    intent.draft = editor.draft;
    intent.rename_draft = current_rename_draft(editor, cx.app());
    submit_process_preset_intent(editor, std::move(intent), cx);
}

void submit_process_preset_intent(ProcessFilterEditor& editor, ProcessPresetSaveIntent intent,
                                  Context<ProcessFilterEditor>& cx) {
    if (editor.closed || editor.saving)
        return;
    if (!editor.registry) {
        show_save_error(editor, std::string(kProcessPresetRegistryUnavailable), cx);
        return;
    }
    // A new write uses the editor's writer; a retry replaces it below with the writer of the
    // failed write, so it goes to the same place as the first attempt.
    SharedProcessPresetWriter writer = editor.writer;
    if (editor.failed_write_id) {
        {
            // The lock covers only the lookup and the copy of the writer. The inner block ends it
            // before register_process_preset_write is called with the same registry.
            const auto guard = editor.registry->mutex.lock();
            if (!guard) {
                show_save_error(editor, std::string(kProcessPresetRegistryUnavailable), cx);
                return;
            }
            const auto failed = editor.registry->failed.find(*editor.failed_write_id);
            // The held id may have left the registry's failed map in the meantime; the submission
            // then stops instead of silently becoming a new write.
            if (failed == editor.registry->failed.end()) {
                show_save_error(editor, std::string(kProcessPresetFailedSaveNotCurrent), cx);
                return;
            }
            writer = failed->second->writer;
        }
    }
    const bool is_add = intent.operation == ProcessPresetOperation::Add;
    // Copied before the intent is moved into the registry. The revisions record what the user had
    // typed at this moment, so the receipt can tell later edits apart. The write id is filled in
    // once registration has assigned one.
    ProcessPresetReceiptCapture captured{
        .generation = editor.generation,
        .write_id = 0,
        .snapshot = intent.snapshot,
        .enabled_id_after_save = intent.enabled_id_after_save,
        .rename_draft = intent.rename_draft,
        .draft_revision = editor.draft_revision,
        .rename_revision = editor.rename_revision,
        .is_add = is_add,
    };
    auto registered = register_process_preset_write(*editor.registry, std::move(intent),
                                                    std::move(writer), editor.failed_write_id);
    // Checked before receipt, saving or the task is touched, so a refusal leaves the editor ready
    // for another attempt.
    if (!registered) {
        show_save_error(editor, std::move(registered.error()), cx);
        return;
    }
    ProcessPresetWriteHandle write = std::move(*registered);
    captured.write_id = write->write_id;
    // Receipt and saving are set before the task and the job start, because
    // apply_process_preset_receipt drops an outcome whose write id does not match editor.receipt.
    // failed_write_id stays set until a success clears it.
    editor.receipt = write;
    editor.saving = true;
    editor.error_text.reset();
    cx.notify();
    editor.receipt_task =
        cx.spawn([write, captured = std::move(captured)](
                     uikit::WeakEntity<ProcessFilterEditor> self, uikit::AsyncApp& app) mutable {
            return process_preset_receipt_task(std::move(self), std::move(write),
                                               std::move(captured), app);
        });
    // Comes last because it gives away this function's handle; the receipt task has already copied
    // its own.
    cx.app().background().run(ProcessPresetWriterJob(editor.registry, std::move(write)));
}

void apply_process_preset_receipt(ProcessFilterEditor& editor,
                                  const ProcessPresetReceiptCapture& captured,
                                  Expected<ProcessPresetWriteState, std::string> receipt,
                                  Context<ProcessFilterEditor>& cx) {
    // A closed or reset editor, or one watching another write, ignores the outcome entirely; even
    // saving is left alone, since it may belong to a newer write.
    if (editor.closed || editor.generation != captured.generation || !editor.receipt ||
        editor.receipt->write_id != captured.write_id)
        return;
    editor.saving = false;
    // An unreadable receipt becomes a Failed state with its error as text, so both kinds of
    // failure take the same path below.
    ProcessPresetWriteState state =
        receipt ? std::move(*receipt) : ProcessPresetWriteState::failed(std::move(receipt.error()));
    if (state.kind == ProcessPresetWriteState::Kind::Succeeded) {
        editor.failed_write_id.reset();
        // Uses the list captured at submission, which is the one that was written, and not
        // anything edited since.
        editor.presets = captured.snapshot;
        editor.enabled_id = captured.enabled_id_after_save;
        if (editor.rename_target_id) {
            const bool kept = has_preset_id(editor.presets, *editor.rename_target_id);
            // The open rename counts as finished only if this write carried it and its text was
            // not edited since. Submitted at rename revision 4 and now at 5, the field stays open
            // with the newer text.
            const bool finished = captured.rename_draft &&
                                  captured.rename_draft->preset_id == *editor.rename_target_id &&
                                  captured.rename_revision == editor.rename_revision;
            // A rename whose preset is gone from the saved list closes in any case, since it has
            // no target left.
            if (!kept || finished)
                close_rename(editor);
        }
        cx.emit(ProcessFilterEditorEvent{.kind = ProcessFilterEditorEvent::Kind::Saved,
                                         .presets = captured.snapshot,
                                         .enabled_id = captured.enabled_id_after_save});
        // Finished follows Saved, and only for an add during which neither draft nor rename
        // changed. If the user ticked another process while the write ran, draft_revision differs
        // and only Saved is sent.
        if (captured.is_add && captured.draft_revision == editor.draft_revision &&
            captured.rename_revision == editor.rename_revision)
            cx.emit(ProcessFilterEditorEvent{.kind = ProcessFilterEditorEvent::Kind::Finished});
    } else if (state.kind == ProcessPresetWriteState::Kind::Failed) {
        // The write becomes the held failure only if the registry can still retry it. After a
        // failed retry this replaces the earlier id with that of the latest attempt.
        if (editor.registry &&
            can_retry_process_preset_write(*editor.registry, captured.write_id)) {
            editor.failed_write_id = captured.write_id;
            editor.error_text = std::move(state.error);
        }
    }
    cx.notify();
}

void retry_failed_process_preset_save(ProcessFilterEditor& editor,
                                      Context<ProcessFilterEditor>& cx) {
    if (editor.closed || !editor.failed_write_id || !editor.registry ||
        is_process_filter_editor_busy(editor, cx.app()))
        return;
    const std::uint64_t failed_id = *editor.failed_write_id;
    // Works on a copy of the kept writes, so rebuilding the intent does not alter the registry's
    // record if the retry is refused.
    std::vector<FailedProcessPresetWrite> kept = snapshot_process_preset_writes(*editor.registry);
    const auto found = std::ranges::find_if(
        kept, [&](const FailedProcessPresetWrite& write) { return write.write_id == failed_id; });
    if (found == kept.end())
        return;
    const std::optional<ProcessPresetRenameDraft> rename = current_rename_draft(editor, cx.app());
    ProcessPresetSaveIntent intent = found->intent;
    // Both references point into the local intent, so they may be used only until it is moved into
    // the submission at the end.
    std::vector<ProcessPreset>& snapshot = intent.snapshot;
    const std::string& target = intent.target_id;
    const auto in_snapshot = std::ranges::find_if(
        snapshot, [&](const ProcessPreset& preset) { return preset.id == target; });
    switch (intent.operation) {
        case ProcessPresetOperation::Add: {
            // Builds the preset again from the current draft but under the original id, so
            // corrections made after the failure are saved and the enabled id in the intent still
            // fits.
            std::optional<ProcessPreset> preset = preset_from_draft(editor.draft, target);
            if (!preset) {
                show_save_error(editor, std::string(kAddDraftEmpty), cx);
                return;
            }
            if (in_snapshot == snapshot.end()) {
                show_save_error(editor, std::string(kAddedPresetMissing), cx);
                return;
            }
            *in_snapshot = std::move(*preset);
            break;
        }
        case ProcessPresetOperation::Rename: {
            if (in_snapshot == snapshot.end()) {
                show_save_error(editor, std::string(kRenamedPresetMissing), cx);
                return;
            }
            std::optional<std::string> text;
            // The first source that names this target wins: the rename open now, then the recovery
            // draft kept with the write, then the text first submitted. If the field has been
            // closed since, the recovery text is used.
            const std::array<const std::optional<ProcessPresetRenameDraft>*, 3> sources{
                &rename, &found->recovery.rename, &found->intent.rename_draft};
            for (const std::optional<ProcessPresetRenameDraft>* draft : sources) {
                if (*draft && (*draft)->preset_id == target) {
                    text = (*draft)->text;
                    break;
                }
            }
            if (!text) {
                show_save_error(editor, std::string(kRenameDraftMissing), cx);
                return;
            }
            (void)rename_preset_in_list(snapshot, target, *text);
            break;
        }
        // A deletion has no text to renew; its kept snapshot only has to lack the target already.
        case ProcessPresetOperation::Delete:
            if (in_snapshot != snapshot.end()) {
                show_save_error(editor, std::string(kDeleteTargetKept), cx);
                return;
            }
            break;
    }
    // The new write carries the present draft and rename, so if it fails too, recovery starts from
    // these and not from the first attempt.
    intent.draft = editor.draft;
    intent.rename_draft = rename;
    submit_process_preset_intent(editor, std::move(intent), cx);
}

// Loads a kept failure back into the editor without submitting it. All checks come before the
// first assignment, so an error return leaves the editor as it was.
Expected<void, std::string> recover_process_preset_save_into_editor(
    ProcessFilterEditor& editor, std::uint64_t write_id, Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return std::unexpected(std::string(
            process_ui_text("进程筛选编辑器已关闭。", "The process filter editor has closed.")));
    if (is_process_filter_editor_busy(editor, cx.app()))
        return std::unexpected(std::string(process_ui_text(
            "保存或输入法组合仍在进行。", "Saving or IME composition is still active.")));
    if (!editor.registry)
        return std::unexpected(std::string(kProcessPresetRegistryUnavailable));
    auto recovered = recover_failed_process_preset_write(*editor.registry, write_id);
    if (!recovered)
        return std::unexpected(std::move(recovered.error()));
    // Watching the recovered write again lets store_process_preset_recovery_draft put further
    // edits into that write's recovery draft.
    editor.receipt = recovered->write;
    editor.draft = recovered->recovery.draft;
    // The input holds its own text, so it must be set along with the draft; if it does not exist
    // yet, only the draft is filled.
    if (editor.name_input) {
        editor.name_input->update(
            cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, editor.draft.name, icx);
            });
    }
    if (recovered->recovery.rename) {
        editor.rename_target_id = recovered->recovery.rename->preset_id;
        if (editor.rename_input) {
            editor.rename_input->update(
                cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                    widgets::set_input_text(input, recovered->recovery.rename->text, icx);
                });
        }
        editor.focus_rename = true;
    } else {
        // A rename open before the recovery belongs to other work and is closed, so its text
        // cannot mix with the recovered write.
        close_rename(editor);
    }
    // From here on save_and_enable_process_preset retries this write, and the error of its last
    // attempt is shown again.
    editor.failed_write_id = write_id;
    editor.error_text = std::move(recovered->error);
    cx.notify();
    return {};
}

std::optional<std::uint64_t> newest_failed_process_preset_write(const ProcessFilterEditor& editor) {
    if (!editor.registry)
        return std::nullopt;
    std::vector<FailedProcessPresetWrite> kept = snapshot_process_preset_writes(*editor.registry);
    if (kept.empty())
        return std::nullopt;
    // Taking the last entry as the newest relies on snapshot_process_preset_writes listing the
    // kept writes from oldest to newest.
    return kept.back().write_id;
}

}  // namespace qm
