/*
 * Carries a paste from the clipboard into the rich editor. The start captures the request and the
 * clipboard source, a background task reads the source and chooses an outcome, and a coroutine
 * then looks for the window in which the document canvas has the focus. There the outcome lands
 * only if a freshly taken ticket equals the one from the start and the editor is settled. Plain
 * text goes through the canvas like typing, while a fragment is inserted into the HTML model,
 * followed by a canvas rebuild and an undo entry.
 */
#include "ui/editor/rich_editor_paste.h"

#include <string>
#include <utility>
#include <variant>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "ui/editor/model/rich_paste_model.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_paste_sanitiser.h"
#include "ui/widgets/text_edit.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using widgets::NativeCanvas;

namespace {

// The App's clipboard for rich pastes.
struct RichPasteSourceGlobal {
    // May be empty; rich_paste_source then hands out the unavailable source instead.
    RichPasteSource read;
};

// Tells whether an offset falls between UTF-8 characters. Continuation bytes have the top bits 10,
// so in "é" (C3 A9) offset 1 reads A9, A9 & C0 is 80, and the offset is refused. Both ends of the
// text pass, and an offset beyond the end is refused before any byte is read.
bool paste_on_boundary(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset == text.size()) {
        return true;
    }
    if (offset > text.size()) {
        return false;
    }
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Everything but the ticket that must hold before a paste result may land.
bool paste_settled(const RichEditor& editor, uikit::Window& window, const App& app) {
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    const NativeCanvas& value = app.read(editor.value_input);
    const widgets::ByteRange selection = canvas.edit.selected_range;
    if (selection.start > selection.end || !paste_on_boundary(canvas.text(), selection.start) ||
        !paste_on_boundary(canvas.text(), selection.end)) {
        return false;
    }
    if (canvas.composing() || value.composing()) {
        return false;
    }
    if (std::holds_alternative<InvalidRichContent>(editor.content)) {
        return false;
    }
    // The content must serialize to exactly the stored text, or the paste would build on a state
    // that the two do not share.
    if (serialize_rich_content(editor) != editor.text) {
        return false;
    }
    if (!canvas.focus_handle.is_focused(window) || value.focus_handle.is_focused(window)) {
        return false;
    }
    // With an edit pending the canvas may be ahead of the content, so their texts are compared
    // only without one.
    return editor.pending_edit.has_value() || flatten_rich_content(editor) == canvas.text();
}

}  // namespace

RichPasteSource unavailable_rich_paste_source() {
    return [] { return std::optional<ClipboardSnapshot>(); };
}

RichPasteSource host_rich_paste_source(std::shared_ptr<const EditorHost> host) {
    // The closure shares ownership of the host, which keeps it alive while a background read still
    // holds the source.
    return [host = std::move(host)]() -> std::optional<ClipboardSnapshot> {
        return host->read_clipboard_snapshot();
    };
}

void install_rich_paste_source(App& app, RichPasteSource source) {
    app.set_global(RichPasteSourceGlobal{std::move(source)});
}

RichPasteSource rich_paste_source(App& app) {
    if (!app.has_global<RichPasteSourceGlobal>()) {
        return unavailable_rich_paste_source();
    }
    const RichPasteSource& read = app.global<RichPasteSourceGlobal>().read;
    return read ? read : unavailable_rich_paste_source();
}

// Picks what to paste; monostate means nothing. Messenger mode and a pending edit take plain text
// only, a preformatted target prefers plain text, and elsewhere non-empty markup goes before plain
// text.
RichPasteOutcome choose_rich_paste_outcome(const std::optional<ClipboardSnapshot>& snapshot,
                                           const RichPasteRequest& request) {
    if (!snapshot) {
        return std::monostate{};
    }
    std::optional<std::string> markup;
    if (snapshot->html) {
        // CF_HTML wraps the markup in a header, so just its fragment is used. If it cannot be
        // parsed, markup stays unset and the choice falls back to plain text; other HTML is taken
        // whole.
        if (is_cf_html(*snapshot->html)) {
            if (std::optional<ParsedCfHtml> parsed = parse_cf_html(*snapshot->html)) {
                markup = std::move(parsed->fragment);
            }
        } else {
            markup = *snapshot->html;
        }
    }
    if (request.messenger_mode || request.pending_edit) {
        if (snapshot->text && !snapshot->text->empty()) {
            return RichPastePlainText{*snapshot->text};
        }
        return std::monostate{};
    }
    RichPasteFragment fragment;
    if (request.preformatted_target) {
        std::string text;
        if (snapshot->text) {
            text = *snapshot->text;
        } else if (markup) {
            // Markup serves here only when the snapshot has no plain text, and then just the text
            // of its sanitized form is kept.
            text = sanitize_pasted_html(*markup).text;
        }
        fragment = plain_text_paste_fragment(text, true);
    } else if (markup && !markup->empty()) {
        fragment = sanitize_pasted_html(*markup);
    } else {
        fragment = plain_text_paste_fragment(snapshot->text.value_or(std::string()), false);
    }
    if (fragment.text.empty()) {
        return std::monostate{};
    }
    return fragment;
}

RichPasteOutcome read_clipboard_for_rich_paste(const RichPasteSource& source,
                                               const RichPasteRequest& request) {
    return choose_rich_paste_outcome(source ? source() : std::nullopt, request);
}

// Checks the ticket and the settled state first, and a mismatch drops the paste without a message.
void apply_rich_paste_outcome(RichEditor& editor, const RichEditTicket& ticket,
                              RichPasteOutcome outcome, uikit::Window& window,
                              Context<RichEditor>& cx) {
    App& app = cx.app();
    if (!(take_rich_edit_ticket(editor, app) == ticket) || !paste_settled(editor, window, app)) {
        return;
    }
    if (auto* plain = std::get_if<RichPastePlainText>(&outcome)) {
        // Typed into the canvas, which commits it like typing.
        editor.document_canvas.update(app, [&](NativeCanvas& canvas, Context<NativeCanvas>& ccx) {
            widgets::replace_canvas_text_in_range(canvas, std::nullopt, plain->text, ccx);
        });
        return;
    }
    auto* fragment = std::get_if<RichPasteFragment>(&outcome);
    if (fragment == nullptr) {
        return;
    }
    // Taken before the insertion, which changes the content in place; the undo entry needs the
    // earlier state.
    RichUndoEntry before = snapshot_rich_editor(editor, app);
    auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr) {
        return;
    }
    const HtmlEditResult<std::uint64_t> caret =
        insert_rich_paste_fragment(*html, ticket.selection_start, ticket.selection_end, *fragment);
    // A failed insertion shows its message and leaves without a rebuild or an undo entry.
    if (!caret) {
        editor.error_message = html_edit_error_message(caret.error());
        cx.notify();
        return;
    }
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    // The paste can shift the offsets that identify a target, so equal keys no longer prove the
    // same item. This must precede the rebuild, whose sync then computes the value anew.
    if (editor.value_target.kind != ValueInputTargetKind::None) {
        editor.value_target.kind = ValueInputTargetKind::NotComputed;
    }
    editor.error_message.reset();
    build_rich_canvas_nodes(editor, *caret, *caret, false, cx);
    push_rich_editor_undo(editor, std::move(before), kRichUndoTextEdit, cx);
    cx.notify();
}

// The parameters are held by value so that they outlive the wait for the read. The weak handle
// does not keep the editor alive; if it is gone afterwards, the paste ends here.
uikit::Task<void> apply_rich_paste(uikit::WeakEntity<RichEditor> editor, RichEditTicket ticket,
                                   uikit::BackgroundTask<RichPasteOutcome> read,
                                   uikit::AsyncApp cx) {
    RichPasteOutcome outcome = co_await read;
    App& app = cx.app();
    const std::optional<uikit::Entity<RichEditor>> strong = editor.upgrade();
    if (!strong) {
        co_return;
    }
    const uikit::Entity<NativeCanvas> canvas = app.read(*strong).document_canvas;
    for (const uikit::AnyWindowHandle& handle : app.windows()) {
        bool applied = false;
        (void)handle.update(app, [&](uikit::Window& window, App& a) {
            if (!a.read(canvas).focus_handle.is_focused(window)) {
                return;
            }
            // Set even if the editor then refuses the outcome: the outcome has been moved from, so
            // no second window may try. If no window has the canvas focused, nothing is pasted.
            applied = true;
            (void)editor.update(a, [&](RichEditor& e, Context<RichEditor>& ecx) {
                apply_rich_paste_outcome(e, ticket, std::move(outcome), window, ecx);
            });
        });
        if (applied) {
            break;
        }
    }
}

// The mode and flags are fixed when the paste starts, and changes made during the read are left to
// the ticket check.
void start_rich_paste(RichEditor& editor, RichEditTicket ticket, bool had_pending_edit,
                      bool preformatted, Context<RichEditor>& cx) {
    const RichPasteRequest request{
        .messenger_mode = editor.mode == RichContentMode::Im,
        .preformatted_target = preformatted,
        .pending_edit = had_pending_edit,
    };
    // Fetched here so that the background task works on its own copy and needs no access to the
    // App.
    RichPasteSource source = rich_paste_source(cx.app());
    auto read = cx.app().background().spawn([source = std::move(source), request] {
        return read_clipboard_for_rich_paste(source, request);
    });
    cx.spawn([ticket = std::move(ticket), read = std::move(read)](
                 uikit::WeakEntity<RichEditor> self, uikit::AsyncApp& app) mutable {
          return apply_rich_paste(std::move(self), std::move(ticket), std::move(read), app);
      }).detach();
}

}  // namespace qm::rich
