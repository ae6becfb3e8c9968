/*
 * Edits a copy of the document and moves it into the editor only when the insertion succeeded, so
 * a refusal leaves the content as it was and just sets the error message. On success the canvas is
 * rebuilt from the new content, and then the undo entry taken before the change is pushed. Both
 * outcomes focus the document canvas, if a window was given, and notify.
 */
#include "ui/editor/rich_editor_references.h"

#include <string>
#include <utility>
#include <variant>

#include "ui/editor/model/rich_im_edit.h"
#include "ui/editor/rich_editor_core.h"
#include "uikit/app.h"

namespace qm::rich {

namespace {

bool references_composing(const RichEditor& editor, const uikit::App& app) {
    return app.read(editor.document_canvas).composing() || app.read(editor.value_input).composing();
}

}  // namespace

void insert_rich_reference(RichEditor& editor, bool is_image, uikit::Window* window,
                           uikit::Context<RichEditor>& cx) {
    uikit::App& app = cx.app();
    if (references_composing(editor, app) || editor.pending_edit) {
        return;
    }
    const bool html = std::holds_alternative<HtmlEditDocument>(editor.content);
    const bool im = std::holds_alternative<RichEditDocument>(editor.content);
    if (!im && !(html && is_image)) {
        return;
    }
    // Taken before anything changes, because the undo step pushed at the end must hold the state
    // ahead of the insertion.
    RichUndoEntry before = snapshot_rich_editor(editor, app);
    const std::string path = app.read(editor.value_input).text();
    const widgets::NativeCanvas& canvas = app.read(editor.document_canvas);
    const std::size_t start = canvas.edit.selected_range.start;
    const std::size_t end = canvas.edit.selected_range.end;

    std::optional<std::string> error;
    std::size_t caret = 0;
    if (im) {
        RichEditDocument copy = std::get<RichEditDocument>(editor.content);
        Expected<void, std::string> placed = place_im_reference(copy, start, end, is_image, path);
        if (placed) {
            editor.content = std::move(copy);
            // A selection starting at 5 puts the caret at 8, wherever the selection ended; the
            // HTML branch uses the position its placement returns instead.
            caret = start + 3;
        } else {
            error = std::move(placed.error());
        }
    } else {
        HtmlEditDocument copy = clone_html_document(std::get<HtmlEditDocument>(editor.content));
        Expected<std::uint64_t, HtmlEditError> placed =
            place_html_image_reference(copy, start, end, path);
        if (placed) {
            editor.content = std::move(copy);
            caret = *placed;
        } else {
            error = html_edit_error_message(placed.error());
        }
    }

    if (error) {
        editor.error_message = std::move(error);
    } else {
        // Discarded before the rebuild, since it was worked out against the content just replaced.
        editor.value_target.kind = ValueInputTargetKind::NotComputed;
        build_rich_canvas_nodes(editor, caret, caret, false, cx);
        push_rich_editor_undo(editor, std::move(before), kRichUndoCommand, cx);
    }
    if (window != nullptr) {
        app.read(editor.document_canvas).focus_handle.focus(*window);
    }
    cx.notify();
}

}  // namespace qm::rich
