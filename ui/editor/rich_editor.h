#pragma once
// The visual rich editor: the entity behind the editor window's visual page for HTML items and
// its rich content page for messenger items. It owns the content being edited (an HTML edit
// document, a parsed messenger rich-edit document, or the parse error of a messenger text that
// does not parse), two text canvases (the document canvas that shows the content and the
// single-line value input of the toolbar, widgets::NativeCanvas), its undo history of whole
// content snapshots, and the editing state that lives between canvas events.
//
// Every edit works on a copy of the content and swaps it in only when the whole edit succeeded;
// the document canvas text is always the flattening of the content, and `text` is the
// serialisation of the content after every committed change. A refused edit stays visible in
// the canvas as a pending edit with its message until the next edit or undo.
//
// The files of the rich editor: rich_editor.cpp (creation, serialisation), rich_editor_nodes
// (canvas nodes), rich_editor_history (undo, editing helpers), rich_editor_load (loading,
// clearing, theming), rich_editor_events (canvas events), rich_editor_references,
// rich_editor_paste, rich_editor_autofill, rich_editor_commands, rich_editor_toolbar; their pure
// rules in model/. The window reaches it through editor_rich.h, which keeps the window's names;
// this editor lives in qm::rich beside it. UI thread only, but for the clipboard read of a
// paste, which runs on the background executor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "ui/editor/editor_paint_record.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_paste_sanitiser.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/native_canvas.h"
#include "ui/widgets/text_undo_history.h"
#include "ui/widgets/tween.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/window.h"

namespace qm::rich {

// What the editor edits: 0 for an item of kind "HtmlClipItem", 1 for every messenger item.
enum class RichContentMode : std::uint8_t {
    Html = 0,
    Im = 1,
};

// Why a messenger text does not parse (its message is chosen when shown, in the UI language);
// the document canvas is then empty and read-only and `text` keeps the raw loaded text.
struct InvalidRichContent {
    RichEditError error;

    bool operator==(const InvalidRichContent&) const = default;
};

// The content: an HTML document, a messenger document, or the parse error. Only the first
// counts as HTML.
using RichContent = std::variant<HtmlEditDocument, RichEditDocument, InvalidRichContent>;

// What the value input currently edits.
enum class ValueInputTargetKind : std::uint8_t {
    None = 0,
    HtmlImageSource = 1,  // key_a: the image index
    HtmlLink = 2,         // key_a, key_b: the run's source start and end
    ImObjectPath = 3,     // key_a: the messenger node id
    NotComputed = 4,      // the value every reset puts there
};

struct ValueInputTarget {
    ValueInputTargetKind kind = ValueInputTargetKind::NotComputed;
    std::uint64_t key_a = 0;
    std::uint64_t key_b = 0;

    bool operator==(const ValueInputTarget&) const = default;
};

// Formatting switched at a collapsed caret, applied to the next typed text. Subscript and
// superscript share one entry.
struct PendingInlineStyle {
    InlineFormat format;
    bool on = true;

    bool operator==(const PendingInlineStyle&) const = default;
};

// One undo or redo step: complete copies, never references into the live content. An HTML
// document whose source is the entry's text is not kept: its runs, blocks and segments take many
// times the source, so that a hundred steps of a large document would take gigabytes; the
// document is scanned from the text again when the entry is restored (a scan of a source always
// gives the same document).
struct RichUndoEntry {
    // A UTF-16 caret to restore instead of the selection (absent in ordinary snapshots).
    std::optional<std::uint64_t> restore_caret;
    RichContent content;
    // True when `content` is left empty and the HTML document is the scan of `text`.
    bool html_from_text = false;
    std::string text;
    bool selection_valid = true;
    bool reversed = false;
    std::size_t selection_start = 0;  // canvas bytes
    std::size_t selection_end = 0;
    // The caret (start when reversed, else end) in UTF-16 units of the canvas text.
    std::uint64_t caret_utf16 = 0;
};

// The undo kinds: text edits merge with the previous text edit; commands never merge.
inline constexpr std::uint8_t kRichUndoTextEdit = 0;
inline constexpr std::uint8_t kRichUndoCommand = 3;
// The history keeps at most this many undo entries.
inline constexpr std::size_t kRichUndoLimit = 100;

// An undo or redo list of the rich editor, oldest first. The newest entry is kept whole; each
// older one keeps its text only as how it differs from the text of the entry after it, so that a
// hundred steps of a large document hold one copy of its text and what the steps changed.
// Reading an older entry rebuilds its text from the newest one.
class RichUndoStack {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    // Entry `index`, its text rebuilt.
    RichUndoEntry operator[](std::size_t index) const;
    RichUndoEntry front() const { return (*this)[0]; }
    const RichUndoEntry& back() const { return items_.back().entry; }
    // Pushes `entry`; the entry it follows keeps only how its text differs from the new one's.
    void push_back(RichUndoEntry entry);
    // Takes the newest entry off; the one before it gets its whole text again.
    RichUndoEntry take_back();
    void erase_oldest() { items_.erase(items_.begin()); }
    // The text bytes the list keeps: the newest entry's text and both sides of every difference.
    std::size_t text_bytes() const;

    using const_iterator = widgets::UndoStackIterator<RichUndoStack, RichUndoEntry>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, items_.size()}; }

private:
    struct Item {
        // Its text left empty unless it is the newest.
        RichUndoEntry entry;
        // How its text differs from the next entry's (none for the newest).
        widgets::TextSplice change;
    };
    std::vector<Item> items_;
};

struct RichUndoHistory {
    // The kind of the last pushed entry; kRichUndoCommand: the next push never merges.
    std::uint8_t last_kind = kRichUndoCommand;
    uikit::Instant last_time{};
    RichUndoStack undo;  // oldest first
    RichUndoStack redo;  // most recently undone last
};

// The item the selection touches, for the toolbar.
enum class RichSelectedItemKind : std::uint8_t {
    TextRun = 0,    // key_a, key_b: the run's source start and end
    HtmlImage = 3,  // key_a: the image index
    ImNode = 4,     // key_a: the node id
    None = 5,
};

struct RichSelectedItem {
    RichSelectedItemKind kind = RichSelectedItemKind::None;
    std::uint64_t key_a = 0;
    std::uint64_t key_b = 0;

    bool operator==(const RichSelectedItem&) const = default;
};

// The selection at which the pending styles were chosen; they apply only to text inserted there.
struct PendingStyleAnchor {
    bool reversed = false;
    std::size_t selection_start = 0;
    std::size_t selection_end = 0;
    std::size_t caret = 0;

    bool operator==(const PendingStyleAnchor&) const = default;
};

// The text the value input shows at the next render, and whether its target changed.
struct PendingValueText {
    std::string text;
    bool target_changed = false;

    bool operator==(const PendingValueText&) const = default;
};

// The colours the editor window stores after a theme change: the first for HTML, the second for
// messenger content.
struct RichCustomColors {
    uikit::Hsla html;
    uikit::Hsla im;

    bool operator==(const RichCustomColors&) const = default;
};

// The toolbar's pointer state (rich_editor_toolbar.cpp): the tool buttons under the pointer and
// each button's hover fade (120 ms) and active fade (160 ms), by element id. Clearing the editor
// empties all three, re-theming the two fade maps.
struct RichToolbarState {
    std::set<std::string> hovered;
    KeyedTweens<std::string> hover_tweens;
    KeyedTweens<std::string> active_tweens;
};

struct RichEditor {
    RichContent content;
    RichUndoHistory history;
    ValueInputTarget value_target;
    DesignTokens theme;
    // The serialised content: what the window saves.
    std::string text;
    std::vector<PendingInlineStyle> pending_styles;
    std::optional<PendingValueText> value_text;
    // The message of the last refused edit or command; cleared by the next content change, by
    // undo and by load.
    std::optional<std::string> error_message;
    // Present while the document canvas shows an edit the content refused (its message).
    std::optional<std::string> pending_edit;
    RichSelectedItem selected_item;
    std::optional<PendingStyleAnchor> pending_style_anchor;
    uikit::Entity<widgets::NativeCanvas> document_canvas;
    uikit::Entity<widgets::NativeCanvas> value_input;
    std::vector<uikit::Subscription> subscriptions;
    // Bumped on every load, clear, selection change and content change.
    std::uint64_t revision = 0;
    // The editor window's last-paint record, where the toolbar's buttons record their painted
    // bounds for the probe (none outside a window).
    std::shared_ptr<EditorPaintShared> paint;
    std::optional<RichCustomColors> custom_colors;
    bool dark = false;
    RichContentMode mode = RichContentMode::Html;
    ImRichFamily im_family = ImRichFamily::Unknown;
    RichToolbarState toolbar;

    // The toolbar rows, the document box, the value box and the message lines
    // (rich_editor_toolbar.cpp).
    uikit::AnyElement render(uikit::Window& window, uikit::Context<RichEditor>& cx);
};

// What the editor tells the window.
struct RichEditorEvent {
    enum class Kind : std::uint8_t {
        Changed = 0,     // `text`: the new serialised content
        EditFailed = 1,  // `text`: the refusal message
        Submitted = 2,   // Ctrl+S in the document canvas
        Cancelled = 3,   // Escape in the document canvas
    };
    Kind kind = Kind::Changed;
    std::string text;

    bool operator==(const RichEditorEvent&) const = default;
};

// What asynchronous work checks later: nothing of this may have changed.
struct RichEditTicket {
    std::string text;
    std::string canvas_text;
    std::optional<std::string> pending_edit;
    std::uint64_t revision = 0;
    std::size_t selection_start = 0;
    std::size_t selection_end = 0;
    RichContentMode mode = RichContentMode::Html;
    bool reversed = false;
    ImRichFamily im_family = ImRichFamily::Unknown;

    bool operator==(const RichEditTicket&) const = default;
};

// The result of a paste's clipboard read.
struct RichPastePlainText {
    std::string text;

    bool operator==(const RichPastePlainText&) const = default;
};
// Nothing (monostate), the plain text of plain mode, or a fragment with a non-empty text.
using RichPasteOutcome = std::variant<std::monostate, RichPastePlainText, RichPasteFragment>;

// ----- State (rich_editor.cpp)

// The content serialised: the HTML source, the rendered messenger XML, or `text` when invalid.
std::string serialize_rich_content(const RichEditor& editor);

// ----- Undo history and helpers (rich_editor_history)

// The current state as an undo entry. Its document copy keeps no canvas text (an entry is
// flattened again only when it is restored); an HTML document that is the scan of the entry's
// text is not copied at all.
RichUndoEntry snapshot_rich_editor(const RichEditor& editor, const uikit::App& app);
// The same with the content left empty, for an edit that works on a copy and, once it succeeds,
// moves the content it replaces into the entry (store_rich_undo_content) instead of copying it
// twice.
RichUndoEntry snapshot_rich_editor_state(const RichEditor& editor, const uikit::App& app);
// Moves `content` into the entry as its content, without the canvas text its document keeps;
// an HTML document whose source is the entry's text is dropped instead (html_from_text).
void store_rich_undo_content(RichUndoEntry& entry, RichContent content);
// Pushes `before` unless the content serialises to its text, then marks the change.
void push_rich_editor_undo(RichEditor& editor, RichUndoEntry before, std::uint8_t kind,
                           uikit::Context<RichEditor>& cx);
// The same pushed as at `now` (a caller that asked rich_undo_push_merges with that time).
void push_rich_editor_undo(RichEditor& editor, RichUndoEntry before, std::uint8_t kind,
                           uikit::Instant now, uikit::Context<RichEditor>& cx);
// Whether a push of that kind at `now` would merge into the last entry (and so drop its own).
bool rich_undo_push_merges(const RichUndoHistory& history, std::uint8_t kind, uikit::Instant now);
// Revision + 1, `text` re-serialised, error cleared, Changed emitted, notified.
void mark_rich_content_changed(RichEditor& editor, uikit::Context<RichEditor>& cx);
// What a paste remembers to check when its clipboard read returns.
RichEditTicket take_rich_edit_ticket(const RichEditor& editor, const uikit::App& app);
// The history's pushes: one entry (text edits merge within a second), or the autofill pair.
void push_rich_undo_entry(RichUndoHistory& history, RichUndoEntry entry, std::uint8_t kind,
                          uikit::Instant now);
void push_autofill_undo_pair(RichUndoHistory& history, RichUndoEntry first, RichUndoEntry second,
                             std::uint64_t caret_utf16, uikit::Instant now);

}  // namespace qm::rich
