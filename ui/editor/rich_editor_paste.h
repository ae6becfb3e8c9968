#pragma once
// Ctrl+V in the rich editor. The document canvas only requests a paste; the editor takes an
// edit ticket, reads the clipboard once on the background executor and decides there what to
// paste: sanitised HTML as formatted lines, plain text as plain lines, plain text as
// preformatted lines inside a preformatted block, or the raw text for a messenger document or
// while a refused edit is pending. Back on the UI thread the result is applied only when the
// editor is still in the state the ticket recorded (nothing typed, nothing moved, the document
// canvas still focused); otherwise it is dropped without a word.
//
// The clipboard is reached through a RichPasteSource, one per App: the editor windows install
// the host's clipboard reader; without one every read yields nothing (an unreadable clipboard
// pastes nothing, silently).

#include <functional>
#include <optional>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "ui/editor/editor_host.h"
#include "ui/editor/rich_editor.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm::rich {

// Reads the clipboard once on the calling thread: its Unicode text and HTML data, or nothing
// when it cannot be read (or the process is headless).
using RichPasteSource = std::function<std::optional<ClipboardSnapshot>()>;

// The source without a clipboard: every read yields nothing.
RichPasteSource unavailable_rich_paste_source();

// The host's clipboard, read without the capture services; nothing while the process is
// headless or when the clipboard cannot be opened or read.
RichPasteSource host_rich_paste_source(std::shared_ptr<const EditorHost> host);

// Makes `source` the App's clipboard for rich pastes.
void install_rich_paste_source(uikit::App& app, RichPasteSource source);

// The App's installed source, or the unavailable one.
RichPasteSource rich_paste_source(uikit::App& app);

// What the editor knew when the paste was requested.
struct RichPasteRequest {
    bool messenger_mode = false;
    bool preformatted_target = false;
    bool pending_edit = false;

    bool operator==(const RichPasteRequest&) const = default;
};

// What a clipboard read gives for the request: plain text in plain mode (messenger or pending
// edit; markup ignored); a preformatted target gets the text (else the sanitised markup's
// text) as preformatted lines; otherwise the sanitised markup when there is any (the text is
// then not used), else the text as plain lines. An empty result is nothing.
RichPasteOutcome choose_rich_paste_outcome(const std::optional<ClipboardSnapshot>& snapshot,
                                           const RichPasteRequest& request);

// One read of `source` and the choice above. Runs on a background thread.
RichPasteOutcome read_clipboard_for_rich_paste(const RichPasteSource& source,
                                               const RichPasteRequest& request);

// The UI-thread half of a paste: drops the outcome unless the editor still matches the ticket,
// nothing composes, the content is settled and the document canvas (not the value input) has
// the focus in `window`; then types plain text into the document canvas or inserts a fragment
// into the HTML document at the ticket's selection (one undo step; a refusal becomes the
// error message).
void apply_rich_paste_outcome(RichEditor& editor, const RichEditTicket& ticket,
                              RichPasteOutcome outcome, uikit::Window& window,
                              uikit::Context<RichEditor>& cx);

// The asynchronous task of a paste: awaits the background read, then applies its outcome in an
// update of the editor on the window whose focus is the document canvas (none: dropped).
uikit::Task<void> apply_rich_paste(uikit::WeakEntity<RichEditor> editor, RichEditTicket ticket,
                                   uikit::BackgroundTask<RichPasteOutcome> read,
                                   uikit::AsyncApp cx);

}  // namespace qm::rich
