// The editor window's event handlers and the transitions they funnel into: recording an edit,
// requesting the close, starting a save, the rich-editor gate and the quit gate's question.

#include "ui/editor/editor_events.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_flow.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_content_model.h"
#include "ui/editor/model/editor_frame_model.h"
#include "ui/editor/model/editor_save_request.h"
#include "ui/editor/model/editor_transitions.h"
#include "ui/editor/model/editor_write_worker.h"

namespace qm {

namespace {

// Runs `step` with the editor's window when it is still open; from the handlers of the inputs,
// which are called without it.
template <class F>
void events_with_window(uikit::AnyWindowHandle window, uikit::App& app, F&& step) {
    (void)window.update(app, [&](uikit::Window& w, uikit::App&) { step(w); });
}

std::string events_canvas_text(const uikit::Entity<EditorCanvas>& canvas, uikit::App& app) {
    return canvas_text(app, canvas);
}

// Submit and Cancel of every text input.
bool events_submit_or_cancel(EditorWindow& editor, EditorCanvasEvent::Kind kind,
                             uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx) {
    // A Submit or Cancel counts as handled even when the window is gone and the step does not run,
    // so the input handlers stop there and write nothing to the draft. Changed gives false and
    // lets the handler go on to read the new text.
    if (kind == EditorCanvasEvent::Kind::Submit) {
        events_with_window(window, cx.app(),
                           [&](uikit::Window& w) { start_editor_save(editor, w, cx); });
        return true;
    }
    if (kind == EditorCanvasEvent::Kind::Cancel) {
        events_with_window(window, cx.app(),
                           [&](uikit::Window& w) { request_editor_close(editor, w, cx); });
        return true;
    }
    return false;
}

// Takes the post-save action of a save that found no item loaded and acts on it at once.
void events_act_without_item(EditorWindow& editor, uikit::Window& window,
                             uikit::Context<EditorWindow>& cx) {
    // The action is taken out and replaced by PostSaveNone before it runs, so a later save cannot
    // find it and carry it out a second time.
    const PostSaveAction action = std::exchange(editor.post_save, PostSaveNone{});
    const NoItemDecision decision = decide_no_item_action(action);
    switch (decision.step) {
        case NoItemStep::CommitClose:
            commit_editor_close(editor, window, cx);
            break;
        case NoItemStep::OpenTarget:
            // The target is dereferenced unchecked: the decision must carry one whenever its step
            // is OpenTarget.
            begin_item_load(editor, *decision.target, window, cx);
            break;
        case NoItemStep::Nothing:
            break;
    }
}

}  // namespace

// Callers write the draft field first and call this last, so the re-render it asks for shows the
// new value. The version moves by one per call. Because the notice is cleared here, a caller with
// a text to show must set it after this call, as the rich editor's EditFailed branch does.
void note_editor_draft_edit(EditorWindow& editor, uikit::Context<EditorWindow>& cx) {
    ++editor.edit_version;
    editor.notice.reset();
    cx.notify();
}

void on_title_input_event(EditorWindow& editor, const EditorCanvasEvent& event,
                          uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx) {
    if (events_submit_or_cancel(editor, event.kind, window, cx))
        return;
    if (event.kind != EditorCanvasEvent::Kind::Changed)
        return;
    // The text is read from the input, not from the event.
    editor.draft.title = events_canvas_text(editor.title_input, cx.app());
    // Where the link title follows the title, it is copied from the draft, which already has the
    // new text. The assignment above must therefore come first, and both fields change under one
    // step of the edit version.
    if (title_edit_follows_link_title(editor.item_key.is_favorite,
                                      editor_detail_kind(editor.item_detail)))
        editor.draft.link_title = editor.draft.title;
    note_editor_draft_edit(editor, cx);
}

void on_link_title_input_event(EditorWindow& editor, const EditorCanvasEvent& event,
                               uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx) {
    if (events_submit_or_cancel(editor, event.kind, window, cx))
        return;
    if (event.kind != EditorCanvasEvent::Kind::Changed)
        return;
    editor.draft.link_title = events_canvas_text(editor.link_title_input, cx.app());
    note_editor_draft_edit(editor, cx);
}

void on_content_canvas_event(EditorWindow& editor, const EditorCanvasEvent& event,
                             uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx) {
    if (events_submit_or_cancel(editor, event.kind, window, cx))
        return;
    if (event.kind != EditorCanvasEvent::Kind::Changed)
        return;
    // One canvas serves several draft fields. Which one an edit belongs to depends on the open tab
    // and the kind of the loaded item, worked out afresh for each event.
    const ContentCanvasTarget target =
        content_canvas_destination(editor.content_tab, editor_detail_kind(editor.item_detail));
    // An edit with no destination leaves before the canvas text is read, and neither moves the
    // edit version nor clears the notice.
    if (target == ContentCanvasTarget::Nothing)
        return;
    std::string text = events_canvas_text(editor.content_canvas, cx.app());
    switch (target) {
        case ContentCanvasTarget::BodyText:
            editor.draft.body_text = std::move(text);
            break;
        case ContentCanvasTarget::HtmlData:
            // HTML is the one target that also needs the old value: the new data is made from the
            // stored data together with the edited source, where the other targets simply take
            // over the text.
            editor.draft.html_data = html_source_edited(editor.draft.html_data, text);
            break;
        case ContentCanvasTarget::QqRichText:
            editor.draft.qq_rich_text = std::move(text);
            break;
        case ContentCanvasTarget::ExecuteParam:
            editor.draft.execute_param = std::move(text);
            break;
        case ContentCanvasTarget::StepData:
            editor.draft.step_data = std::move(text);
            break;
        case ContentCanvasTarget::Command:
            editor.draft.command = std::move(text);
            break;
        case ContentCanvasTarget::LinkUrl:
            editor.draft.link_url = std::move(text);
            break;
        case ContentCanvasTarget::BulkPaths:
            // The bulk panel's text is no draft field: only the panel re-renders.
            editor.bulk_paths_text = std::move(text);
            // Returning here skips note_editor_draft_edit, so typing in the bulk panel keeps the
            // notice and the edit version. With the version at 7 it is still 7 after ten typed
            // characters.
            cx.notify();
            return;
        case ContentCanvasTarget::Nothing:
            return;
    }
    note_editor_draft_edit(editor, cx);
}

void on_rich_editor_event(EditorWindow& editor, const RichEditorEvent& event,
                          uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx) {
    switch (event.kind) {
        case RichEditorEvent::Kind::Changed: {
            // Without a loaded item, or for a kind with no rich field, there is no destination and
            // the change is dropped without counting as an edit.
            const std::optional<DraftField> field = rich_content_destination(
                editor.item_detail.has_value(), editor_detail_kind(editor.item_detail));
            if (!field)
                return;
            // rich_saved_form pairs a text of the rich editor with the form to store for it. If
            // the event's text equals the first, the draft gets the second. With the pair (A, B),
            // an edit to C stores C, and going back to A stores B again rather than A.
            const bool saved_form =
                editor.rich_saved_form && editor.rich_saved_form->first == event.text;
            *draft_text_member(editor.draft, *field) =
                saved_form ? editor.rich_saved_form->second : event.text;
            note_editor_draft_edit(editor, cx);
            return;
        }
        case RichEditorEvent::Kind::EditFailed:
            // The order matters: this call clears the notice, so the failure text has to be set
            // after it. The failure then answers the waiting quit gate and drops the post-save
            // action, so a close or switch asked for earlier does not go ahead on a draft whose
            // edit failed.
            note_editor_draft_edit(editor, cx);
            editor.notice = event.text;
            resolve_exit_waiters(editor, event.text);
            editor.post_save = PostSaveNone{};
            cx.notify();
            return;
        case RichEditorEvent::Kind::Submitted:
            events_with_window(window, cx.app(),
                               [&](uikit::Window& w) { start_editor_save(editor, w, cx); });
            return;
        case RichEditorEvent::Kind::Cancelled:
            events_with_window(window, cx.app(),
                               [&](uikit::Window& w) { request_editor_close(editor, w, cx); });
            return;
    }
}

void request_editor_close(EditorWindow& editor, uikit::Window& window,
                          uikit::Context<EditorWindow>& cx) {
    // During a composition the request is dropped whole: no post-save action is recorded, so the
    // user has to ask again once the composition ends.
    if (any_input_composing(editor, cx.app()))
        return;
    // Closing wins over an item waiting to be opened and over a file pick still under way, so both
    // are dropped before any save starts.
    editor.pending_open.reset();
    cancel_editor_file_pick(editor);
    if (editor.keep_on_leave) {
        // The last save failed and the notice said what leaving does: keep the draft as a new
        // item and close.
        editor.post_save = PostSaveNone{};
        start_editor_keep(editor, window, cx);
        return;
    }
    // The close is recorded before the save starts, because start_editor_save may use it at once:
    // with no item loaded it takes the action and carries it out, and on a rich-editor error it
    // resets it. If a save is already running, recording the action is all that happens here.
    editor.save_failed = false;
    editor.post_save = PostSaveClose{editor.edit_version};
    if (!editor.saving)
        start_editor_save(editor, window, cx);
}

void start_editor_save(EditorWindow& editor, uikit::Window& window,
                       uikit::Context<EditorWindow>& cx) {
    // The rich-editor error is tested first because the gate also sets the notice and answers the
    // exit waiters. The composition is looked up only when there is no such error.
    const bool rich_error = rich_error_gate(editor, cx);
    const bool composing = !rich_error && any_input_composing(editor, cx.app());
    switch (
        decide_save_start(rich_error, editor.saving, composing, editor.item_detail.has_value())) {
        case SaveStartStep::RichErrorRefused:
            // A refused save also gives up the close or switch that was to follow it, so the
            // window stays open with the error in its notice.
            editor.post_save = PostSaveNone{};
            return;
        case SaveStartStep::AlreadySaving:
        case SaveStartStep::Composing:
            // Both cases leave post_save as it is, so a close recorded while a save is running is
            // not lost when a second save is asked for.
            return;
        case SaveStartStep::NothingLoaded:
            events_act_without_item(editor, window, cx);
            return;
        case SaveStartStep::Send:
            break;
    }
    // The reply has two ends: the sender travels with the command to the writer, the receiver goes
    // to the task below.
    auto [reply, captured] = begin_editor_write(editor, cx);
    // The command carries its own clone of the draft, so the user can go on typing while the save
    // is queued without changing what it writes.
    EditorWriteCommand::Save save{editor.item_key, *editor.item_detail, std::move(reply.sender),
                                  clone_editor_draft(editor.draft), nullptr};
    // A refused send drops the reply's sender: the reply task then reports the worker as
    // unavailable.
    if (editor.writer)
        (void)editor.writer->send(EditorWriteCommand{std::move(save)});
    // The task holds the editor weakly and the window by handle, so a save still waiting for its
    // reply does not keep the editor alive.
    auto task = [receiver = std::move(reply.receiver), handle = window.handle(),
                 captured = std::move(captured)](uikit::WeakEntity<EditorWindow> weak,
                                                 uikit::AsyncApp& acx) mutable {
        return await_editor_save_reply(std::move(receiver), std::move(weak), handle,
                                       std::move(captured), acx);
    };
    // Detached, the task runs on after this function returns, with no task object kept in the
    // editor.
    cx.spawn(std::move(task)).detach();
}

bool rich_error_gate(EditorWindow& editor, uikit::Context<EditorWindow>& cx) {
    const std::optional<std::string> error = rich_error(editor.rich_editor.read(cx.app()));
    if (!error)
        return false;
    editor.notice = *error;
    resolve_exit_waiters(editor, *error);
    cx.notify();
    return true;
}

uikit::UiReplyReceiver<ExitAnswer> request_editor_exit(uikit::AnyWindowHandle window,
                                                       uikit::App& app) {
    uikit::UiReply<ExitAnswer> reply = uikit::make_ui_reply<ExitAnswer>(app);
    // The sender is needed in two places, inside the update when the editor can be asked and after
    // it when it cannot. It is therefore held out here and moved into the waiters only on the path
    // that waits.
    std::optional<uikit::UiReplySender<ExitAnswer>> sender(std::move(reply.sender));
    std::string failure = "the window's root view is not an editor window";
    auto updated = window.update(app, [&](uikit::Window& w, uikit::App& wapp) {
        std::optional<uikit::Entity<EditorWindow>> root = w.root_view<EditorWindow>();
        if (!root)
            return false;
        wapp.update(*root, [&](EditorWindow& editor, uikit::Context<EditorWindow>& cx) {
            switch (decide_exit_request(editor.closing, any_input_composing(editor, wapp))) {
                case ExitRequestStep::AnswerSuccess:
                    // An empty answer means success: an editor already closing has nothing left to
                    // ask.
                    sender->send(std::nullopt);
                    break;
                case ExitRequestStep::RefuseComposing: {
                    std::string text = finish_composing_before_exit_text();
                    editor.notice = text;
                    sender->send(std::move(text));
                    cx.notify();
                    break;
                }
                case ExitRequestStep::WaitForClose:
                    // The waiter is queued before the close is requested, because the request can
                    // answer it within the same call: with an error in the rich editor,
                    // start_editor_save runs rich_error_gate, which resolves the exit waiters.
                    // Queued afterwards, this waiter would miss that answer.
                    editor.exit_waiters.push_back(std::move(*sender));
                    request_editor_close(editor, w, cx);
                    break;
            }
        });
        return true;
    });
    if (!updated)
        failure = std::move(updated.error());
    // Two failures end here: the update did not run, and its error replaces the default text, or
    // it ran and found another root view. In both the sender is still unused, so the caller gets
    // its answer.
    if (!updated || !*updated) {
        std::string text(kEditorWindowUnavailablePrefix);
        text += failure;
        sender->send(std::move(text));
    }
    return std::move(reply.receiver);
}

bool handle_editor_window_keys(EditorWindow& editor, const uikit::KeyDownEvent& event,
                               uikit::Window& window, uikit::Context<EditorWindow>& cx) {
    const uikit::Keystroke& stroke = event.keystroke;
    const EditorKeyPress press{.key = stroke.key,
                               .control = stroke.modifiers.control,
                               .alt = stroke.modifiers.alt,
                               .shift = stroke.modifiers.shift,
                               .super_key = stroke.modifiers.platform,
                               .function = stroke.modifiers.function,
                               .repeat = event.is_held};
    const bool drag = cx.app().has_active_drag();
    // The composition is looked up only when no drag is active.
    const bool composing = !drag && any_input_composing(editor, cx.app());
    switch (editor_window_key_action(press, drag, composing)) {
        case EditorKeyAction::EndDrag:
            editor.path_drop_marker = PathDropMarker{};
            // The drop marker and the App's active drag are separate state, so both are cleared;
            // otherwise the drop line would stay on its row after the drag had ended.
            cx.app().active_drag().reset();
            window.refresh();
            cx.notify();
            return true;
        case EditorKeyAction::Close:
            request_editor_close(editor, window, cx);
            // True means the key was taken, even if the request itself did nothing, for instance
            // because a save was already running.
            return true;
        case EditorKeyAction::Save:
            start_editor_save(editor, window, cx);
            return true;
        case EditorKeyAction::PassOn:
            break;
    }
    return false;
}

bool editor_window_should_close(uikit::Window& window, uikit::App& app) {
    std::optional<uikit::Entity<EditorWindow>> root = window.root_view<EditorWindow>();
    if (!root)
        return true;
    app.update(*root, [&](EditorWindow& editor, uikit::Context<EditorWindow>& cx) {
        request_editor_close(editor, window, cx);
    });
    // The close is refused whatever request_editor_close did, since the save has to finish first;
    // the window is closed later by the save flow.
    return false;
}

}  // namespace qm
