// The rich editor's toolbar and keyboard commands (see rich_editor_commands.h).
#include "ui/editor/rich_editor_commands.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_edits.h"
#include "ui/editor/model/rich_canvas_model.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/editor/model/rich_im_edit.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_canvas_text.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets::NativeCanvas;

namespace {

// The document canvas's selection as the commands read it.
struct RichCommandSelection {
    std::size_t start = 0;
    std::size_t end = 0;
    bool reversed = false;
    // Kept apart from start and end because it is the canvas's own idea of the caret; pending
    // styles are later matched against it.
    std::size_t caret = 0;
};

// Copies the values out, so a command can go on using them after the canvas has been rebuilt.
RichCommandSelection rich_command_selection(const RichEditor& editor, const App& app) {
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    return {canvas.edit.selected_range.start, canvas.edit.selected_range.end,
            canvas.edit.selection_reversed, canvas.caret()};
}

// Superscript and subscript share one slot because text cannot wait to be both; every other kind
// matches itself alone.
bool rich_command_slot_matches(InlineFormatKind a, InlineFormatKind b) {
    const auto slot = [](InlineFormatKind kind) {
        return kind == InlineFormatKind::Superscript ? InlineFormatKind::Subscript : kind;
    };
    return slot(a) == slot(b);
}

// A missing text, an empty one and one of nothing but whitespace all count as blank, the empty one
// because all_of holds for an empty range.
bool rich_command_blank(const std::optional<std::string>& text) {
    if (!text) {
        return true;
    }
    return std::ranges::all_of(*text, [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

void rich_command_focus(const RichEditor& editor, Window& window, const App& app) {
    app.read(editor.document_canvas).focus_handle.focus(window);
}

// Adds a value for the value input, or-ing the target-changed flag into one not applied yet.
void rich_command_schedule_value(RichEditor& editor, std::string text, bool target_changed) {
    // Worked out before value_text is replaced. If a first call said the target changed and a
    // second one does not, the newer text wins but the flag stays set.
    const bool flag = target_changed || (editor.value_text && editor.value_text->target_changed);
    editor.value_text = PendingValueText{std::move(text), flag};
}

// Installs `content` after a command and records the snapshot as one undo step; the nodes are
// rebuilt with the given selection.
void rich_command_commit(RichEditor& editor, RichContent content, RichUndoEntry snapshot,
                         std::size_t start, std::size_t end, bool reversed,
                         Context<RichEditor>& cx) {
    // The content has to be in place before the nodes are rebuilt from the editor. The snapshot
    // must have been taken by the caller before the change, as the old content is lost here.
    editor.content = std::move(content);
    build_rich_canvas_nodes(editor, start, end, reversed, cx);
    push_rich_editor_undo(editor, std::move(snapshot), kRichUndoCommand, cx);
}

}  // namespace

// True while either input is composing or a refused edit waits. The commands stop on it because
// the canvas may then show text the document does not have, and offsets would point to the wrong
// place.
bool rich_editor_unsettled(const RichEditor& editor, const App& app) {
    return app.read(editor.document_canvas).composing() ||
           app.read(editor.value_input).composing() || editor.pending_edit.has_value();
}

// With a range selected the format changes the document at once and makes an undo step. With a
// bare caret the document stays as it is and the format is kept as a pending style for text typed
// there.
void apply_inline_format(RichEditor& editor, InlineFormat format, Window& window,
                         Context<RichEditor>& cx) {
    // Comes before the unsettled test, so a command that is then dropped raises the revision too.
    ++editor.revision;
    if (rich_editor_unsettled(editor, cx.app())) {
        return;
    }
    bool on = true;
    switch (format.kind) {
        // Colours do not toggle: a value sets the colour, even over the same one, and a blank
        // value takes it off.
        case InlineFormatKind::Color:
        case InlineFormatKind::Background:
            on = !rich_command_blank(format.text);
            break;
        // A link is set only when an address is given and the link is not active yet; a blank
        // address or an active link switches it off.
        case InlineFormatKind::Link:
            on = !rich_command_blank(format.text) &&
                 !is_inline_format_active(editor, format, cx.app());
            break;
        default:
            on = !is_inline_format_active(editor, format, cx.app());
            break;
    }
    // Only a format being switched on needs a valid value. The check runs ahead of both branches,
    // so a bad value can neither reach the document nor wait as a pending style.
    if (on) {
        if (auto checked = check_inline_format_value(format); !checked) {
            editor.error_message = html_edit_error_message(checked.error());
            cx.notify();
            return;
        }
    }

    const RichCommandSelection selection = rich_command_selection(editor, cx.app());
    if (selection.start < selection.end) {
        // Inline formats on a range exist for HTML content alone; other content ends the command
        // here without a message.
        auto* html = std::get_if<HtmlEditDocument>(&editor.content);
        if (html == nullptr) {
            return;
        }
        // The format works on its own copy and swaps it in only on success, handing back the
        // document it replaced: that one becomes the undo entry's content, so the document is
        // copied once.
        RichUndoEntry snapshot = snapshot_rich_editor_state(editor, cx.app());
        // Filled by the call below with the document as it was, and then moved into the snapshot,
        // which up to that point holds only the editor's state.
        HtmlEditDocument previous;
        if (auto applied = apply_inline_format_to_range(*html, selection.start, selection.end,
                                                        format, on, &previous);
            applied) {
            store_rich_undo_content(snapshot, std::move(previous));
            build_rich_canvas_nodes(editor, selection.start, selection.end, selection.reversed, cx);
            push_rich_editor_undo(editor, std::move(snapshot), kRichUndoCommand, cx);
        } else {
            editor.error_message = html_edit_error_message(applied.error());
        }
    } else {
        // Records where the pending styles belong. They hold for this place only, and a later
        // command or autofill compares its own selection with it.
        const PendingStyleAnchor anchor{selection.reversed, selection.start, selection.end,
                                        selection.caret};
        // Styles add up while the caret stays put: bold and then italic leaves both waiting. If
        // the caret has moved in between, bold is cleared and italic waits alone.
        const bool same_caret =
            editor.pending_style_anchor &&
            editor.pending_style_anchor->selection_start == anchor.selection_start &&
            editor.pending_style_anchor->selection_end == anchor.selection_end &&
            editor.pending_style_anchor->reversed == anchor.reversed;
        if (!same_caret) {
            editor.pending_styles.clear();
        }
        // An older entry for the same slot goes first, so each kind waits at most once by this
        // path. Choosing subscript after superscript leaves just the subscript entry.
        std::erase_if(editor.pending_styles, [&](const PendingInlineStyle& style) {
            return rich_command_slot_matches(style.format.kind, format.kind);
        });
        // Entries with on set to false are kept as well, since they switch off a format that the
        // text around the caret would pass on. The format is moved here, after its last use for
        // matching.
        editor.pending_styles.push_back(PendingInlineStyle{std::move(format), on});
        editor.pending_style_anchor = anchor;
        // Marks a break in the history, so text typed with the new style does not join the undo
        // step of the typing before it.
        editor.history.last_kind = kRichUndoCommand;
        editor.error_message.reset();
    }
    // Reached after success and after a failed range edit alike, so typing can go on in the
    // document in either case.
    rich_command_focus(editor, window, cx.app());
    cx.notify();
}

// Edits a copy and commits it only on success; a failure leaves the document and shows a message.
// The exception is clearing the formatting at a bare caret, which changes pending styles instead
// of blocks.
void apply_rich_block_command(RichEditor& editor, RichBlockCommand command, std::uint8_t parameter,
                              Window&, Context<RichEditor>& cx) {
    ++editor.revision;
    if (rich_editor_unsettled(editor, cx.app())) {
        return;
    }
    const RichCommandSelection selection = rich_command_selection(editor, cx.app());
    // With nothing selected there is no text to clear, so every inline kind is queued as switched
    // off for what is typed next. This returns before the content type is looked at.
    if (command == RichBlockCommand::ClearFormatting && selection.start >= selection.end) {
        editor.pending_styles.clear();
        for (const InlineFormatKind kind :
             {InlineFormatKind::Bold, InlineFormatKind::Italic, InlineFormatKind::Underline,
              InlineFormatKind::Strike, InlineFormatKind::Subscript, InlineFormatKind::Superscript,
              InlineFormatKind::Code}) {
            editor.pending_styles.push_back(
                PendingInlineStyle{InlineFormat{kind, std::nullopt}, false});
        }
        // These kinds carry a text value, so their entries hold a string where the ones above have
        // none.
        for (const InlineFormatKind kind :
             {InlineFormatKind::Color, InlineFormatKind::Background, InlineFormatKind::Link}) {
            editor.pending_styles.push_back(
                PendingInlineStyle{InlineFormat{kind, std::string()}, false});
        }
        // Replaces any earlier anchor, matching the list that was emptied and refilled just above.
        editor.pending_style_anchor =
            PendingStyleAnchor{selection.reversed, selection.start, selection.end, selection.caret};
        editor.history.last_kind = kRichUndoCommand;
        editor.error_message.reset();
        cx.notify();
        return;
    }
    // Taken before the edit, because undo has to bring back this content and selection.
    RichUndoEntry snapshot = snapshot_rich_editor(editor, cx.app());
    const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr) {
        cx.notify();
        return;
    }
    HtmlEditDocument copy = clone_html_document(*html);
    if (auto applied =
            apply_block_command_to_html(copy, selection.start, selection.end, command, parameter);
        applied) {
        // The selection is passed on with its old offsets, so the same range stays selected and
        // the command can be repeated on it.
        rich_command_commit(editor, std::move(copy), std::move(snapshot), selection.start,
                            selection.end, selection.reversed, cx);
    } else {
        editor.error_message = html_edit_error_message(applied.error());
    }
    cx.notify();
}

// Turns a relative step into one absolute level and hands it to the block command, which gives
// that level to all the selected blocks. The unsettled test, the revision and the undo step are
// left to that command.
void shift_block_indent(RichEditor& editor, int delta, Window& window, Context<RichEditor>& cx) {
    const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr) {
        return;
    }
    const RichCommandSelection selection = rich_command_selection(editor, cx.app());
    std::vector<std::uint8_t> levels;
    for (const HtmlBlockRef& ref : block_refs_at_range(*html, selection.start, selection.end)) {
        // A reference that no longer resolves counts as level 0, so the list keeps one entry for
        // each block touched.
        const std::optional<HtmlBlock> block = resolve_html_block_ref(*html, ref);
        levels.push_back(block ? block->indent : 0);
    }
    apply_rich_block_command(editor, RichBlockCommand::Indent,
                             rich_shifted_indent_level(levels, delta), window, cx);
}

// Writes the text of the value input into the selected image or node. Both content types go
// through a copy and meet again at the end, where either the error is shown or the copy is
// committed.
void update_reference_path(RichEditor& editor, Window& window, Context<RichEditor>& cx) {
    if (rich_editor_unsettled(editor, cx.app())) {
        return;
    }
    RichUndoEntry snapshot = snapshot_rich_editor(editor, cx.app());
    const std::string value = cx.app().read(editor.value_input).text();
    const RichCommandSelection selection = rich_command_selection(editor, cx.app());
    std::optional<std::string> error;
    RichContent changed;
    // The meaning of key_a depends on the kind: an image index for HTML, a node id for the other
    // content. Testing content and kind together keeps one from being used as the other.
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
        html != nullptr && editor.selected_item.kind == RichSelectedItemKind::HtmlImage) {
        HtmlEditDocument copy = clone_html_document(*html);
        if (auto rewritten = rewrite_html_image_source(copy, editor.selected_item.key_a, value);
            !rewritten) {
            error = html_edit_error_message(rewritten.error());
        }
        // Moved even when the rewrite failed, which does no harm because a set error keeps it from
        // being committed.
        changed = std::move(copy);
    } else if (const auto* im = std::get_if<RichEditDocument>(&editor.content);
               im != nullptr && editor.selected_item.kind == RichSelectedItemKind::ImNode) {
        RichEditDocument copy = *im;
        if (auto set = set_rich_edit_element_path(copy, editor.selected_item.key_a, value); !set) {
            error = rich_edit_error_text(set.error());
        }
        changed = std::move(copy);
    } else {
        // No matching selection: the command ends without an undo step, a message or a change of
        // focus.
        return;
    }
    if (error) {
        editor.error_message = std::move(error);
    } else {
        rich_command_commit(editor, std::move(changed), std::move(snapshot), selection.start,
                            selection.end, selection.reversed, cx);
    }
    rich_command_focus(editor, window, cx.app());
    cx.notify();
}

// Finds the object's place on the canvas first, then deletes it from a copy. On success the caret
// is put where the object stood and the value input is emptied, since its target is gone.
void remove_selected_object(RichEditor& editor, Window& window, Context<RichEditor>& cx) {
    if (rich_editor_unsettled(editor, cx.app())) {
        return;
    }
    RichUndoEntry snapshot = snapshot_rich_editor(editor, cx.app());
    std::optional<std::string> error;
    RichContent changed;
    std::size_t removed_at = 0;
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
        html != nullptr && editor.selected_item.kind == RichSelectedItemKind::HtmlImage) {
        const std::uint64_t index = editor.selected_item.key_a;
        // The position must be read from the document before the deletion, as afterwards no piece
        // exists for the image.
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(*html);
        const auto piece = std::ranges::find_if(canvas.pieces, [index](const HtmlCanvasPiece& p) {
            return p.as_image() != nullptr && p.as_image()->image == index;
        });
        if (piece == canvas.pieces.end()) {
            return;
        }
        removed_at = piece->canvas_start;
        HtmlEditDocument copy = clone_html_document(*html);
        if (auto deleted = delete_html_image(copy, index); !deleted) {
            error = html_edit_error_message(deleted.error());
        }
        changed = std::move(copy);
    } else if (const auto* im = std::get_if<RichEditDocument>(&editor.content);
               im != nullptr && editor.selected_item.kind == RichSelectedItemKind::ImNode) {
        const std::uint64_t id = editor.selected_item.key_a;
        const ImCanvasText canvas = flatten_im_document(*im);
        const auto item = std::ranges::find_if(
            canvas.items, [id](const ImCanvasItem& i) { return i.is_object && i.node_id == id; });
        if (item == canvas.items.end()) {
            return;
        }
        // The node is checked in the document as well as on the canvas, and only images, files and
        // emoji may be removed this way; anything else ends the command quietly.
        const auto node =
            std::ranges::find_if(im->nodes, [id](const RichEditNode& n) { return n.id == id; });
        if (node == im->nodes.end() ||
            (node->kind != RichEditNodeKind::Image && node->kind != RichEditNodeKind::File &&
             node->kind != RichEditNodeKind::Emoji)) {
            return;
        }
        removed_at = item->canvas_start;
        RichEditDocument copy = *im;
        if (auto deleted = delete_rich_edit_node(copy, id); !deleted) {
            error = rich_edit_error_text(deleted.error());
        }
        changed = std::move(copy);
    } else {
        return;
    }
    // On failure the object stays selected and the value input keeps its text, so the user can go
    // on from the same state.
    if (error) {
        editor.error_message = std::move(error);
    } else {
        // The selection is reset before the rebuild, because its key would name an object that no
        // longer exists or, with image indexes, a different one.
        editor.selected_item = RichSelectedItem{};
        rich_command_schedule_value(editor, std::string(), true);
        editor.value_target = ValueInputTarget{};
        rich_command_commit(editor, std::move(changed), std::move(snapshot), removed_at, removed_at,
                            false, cx);
    }
    rich_command_focus(editor, window, cx.app());
    cx.notify();
}

// Moves the selected image, file or emoji by one anchor in the given direction. The checks on kind
// and node come first and cost nothing; the snapshot is made only after the editor proves settled.
void move_im_object(RichEditor& editor, int direction, Window& window, Context<RichEditor>& cx) {
    const auto* im = std::get_if<RichEditDocument>(&editor.content);
    if (im == nullptr || editor.selected_item.kind != RichSelectedItemKind::ImNode) {
        return;
    }
    const std::uint64_t id = editor.selected_item.key_a;
    const auto node =
        std::ranges::find_if(im->nodes, [id](const RichEditNode& n) { return n.id == id; });
    if (node == im->nodes.end() ||
        (node->kind != RichEditNodeKind::Image && node->kind != RichEditNodeKind::File &&
         node->kind != RichEditNodeKind::Emoji)) {
        return;
    }
    if (rich_editor_unsettled(editor, cx.app())) {
        return;
    }
    RichUndoEntry snapshot = snapshot_rich_editor(editor, cx.app());
    // No anchor means there is nowhere to go in that direction, and the command ends without an
    // undo step. The snapshot taken above is simply dropped.
    const auto anchor = im_object_move_anchor(*im, id, direction);
    if (!anchor) {
        return;
    }
    const RichCommandSelection selection = rich_command_selection(editor, cx.app());
    RichEditDocument copy = *im;
    if (auto moved = move_rich_edit_node(copy, id, *anchor); moved) {
        // The selection keeps its old offsets and does not follow the moved object.
        rich_command_commit(editor, std::move(copy), std::move(snapshot), selection.start,
                            selection.end, selection.reversed, cx);
    } else {
        editor.error_message = rich_edit_error_text(moved.error());
    }
    rich_command_focus(editor, window, cx.app());
    cx.notify();
}

// Does nothing while something is being composed or a refused edit waits, so the focus does not
// change in the middle of input.
void focus_document_canvas(RichEditor& editor, Window& window, Context<RichEditor>& cx) {
    if (rich_editor_unsettled(editor, cx.app())) {
        return;
    }
    rich_command_focus(editor, window, cx.app());
}

// A handler stops the event only when the key was used; otherwise it travels on and does its
// ordinary work, such as typing a space or a tab.
void rich_editor_key_down(RichEditor& editor, const uikit::KeyDownEvent& event, Window& window,
                          Context<RichEditor>& cx) {
    const uikit::Modifiers& m = event.keystroke.modifiers;
    // Repeats from a held key are ignored, so holding an undo shortcut undoes one step.
    // Combinations with alt or the platform key are left to others.
    if (event.is_held || m.alt || m.platform) {
        return;
    }
    const App& app = cx.app();
    const NativeCanvas& document = app.read(editor.document_canvas);
    const NativeCanvas& value = app.read(editor.value_input);
    // During composition the keys belong to the input method, and with the value input focused
    // they edit that field, so undo or tab there must not touch the document.
    if (document.composing() || value.composing() || value.focus_handle.is_focused(window)) {
        return;
    }
    const std::string& key = event.keystroke.key;
    // These flags are read before any command runs, as a command may rebuild the canvas they come
    // from.
    const bool html = editor.mode == RichContentMode::Html;
    const bool document_focused = document.focus_handle.is_focused(window);
    const bool read_only = document.edit.read_only;

    // A refusal by the autofill stops the event too, so the space is not typed when a message is
    // shown. This branch returns in any case, and a space never reaches the shortcuts below.
    if (key == "space" && !m.control && !m.shift) {
        if (html && document_focused && apply_html_list_autofill(editor, window, cx)) {
            window.stop_propagation();
        }
        return;
    }
    // Stopped before the command runs, so the shortcut is used up even if the command does nothing
    // because the editor is unsettled. The document canvas need not have the focus.
    if (m.control && !m.shift && html && (key == "b" || key == "i" || key == "u")) {
        const InlineFormatKind kind = key == "b"   ? InlineFormatKind::Bold
                                      : key == "i" ? InlineFormatKind::Italic
                                                   : InlineFormatKind::Underline;
        window.stop_propagation();
        apply_inline_format(editor, InlineFormat{kind, std::nullopt}, window, cx);
        return;
    }
    // Shift turns undo into redo, the same as the control and y shortcut below. Both work in
    // either content mode.
    if (m.control && key == "z") {
        window.stop_propagation();
        undo_redo_rich_editor(editor, m.shift, &window, cx);
        return;
    }
    if (m.control && !m.shift && key == "y") {
        window.stop_propagation();
        undo_redo_rich_editor(editor, true, &window, cx);
        return;
    }
    // Shift is allowed and passed on, since it changes what the tab means. When the handler
    // declines, the event goes on, so the key can still do its usual work elsewhere.
    if (key == "tab" && !m.control && html && document_focused && !read_only) {
        if (handle_rich_tab(editor, m.shift, window, cx)) {
            window.stop_propagation();
        }
    }
}

}  // namespace qm::rich
