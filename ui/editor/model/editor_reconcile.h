#pragma once
// Bringing the draft and a record the host stored back together after a save, without losing
// what the user typed meanwhile or what an input method is still composing.
//
// A field takes the stored value only when the user left it as it was sent and no input that
// edits it composes; everything else keeps the user's value. The fields that changed tell the
// window which inputs to refresh, so untouched inputs keep their caret and selection.

#include <cstdint>
#include <string_view>

#include "ui/editor/model/editor_types.h"

namespace qm {

// A set of draft fields.
class DraftFieldSet {
public:
    constexpr DraftFieldSet() = default;

    constexpr void insert(DraftField field) { bits_ |= bit(field); }
    constexpr bool contains(DraftField field) const { return (bits_ & bit(field)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const DraftFieldSet&) const = default;

private:
    static constexpr std::uint16_t bit(DraftField field) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(field));
    }
    std::uint16_t bits_ = 0;
};

// Which inputs hold an uncommitted input-method composition at this moment (and whether the
// rich editor reports an error, which protects its field the same way).
struct CompositionFacts {
    bool title = false;       // the title input composes
    bool link_title = false;  // the link-name input composes
    bool file_paths = false;  // any file-path input composes
    bool rich = false;        // the rich surface or its metadata input composes
    bool rich_error = false;  // the rich editor holds an error
    bool content = false;     // the content canvas composes
};

// The draft fields that must keep the user's value now. `kind` is the loaded record's exact
// "kind" (empty when there is none); `tab` the content tab shown.
DraftFieldSet protected_draft_fields(const CompositionFacts& facts, std::string_view kind,
                                     ContentTab tab);

struct DraftReconciliation {
    EditorDraft draft;      // the reconciled draft
    DraftFieldSet changed;  // fields whose value differs from the current draft
};

// For each field in draft order: when `current` still equals `sent` and the field is not
// protected, the field takes `stored` (the draft of the record the save returned); otherwise
// it keeps `current`.
DraftReconciliation reconcile_draft(const EditorDraft& current, const EditorDraft& sent,
                                    const EditorDraft& stored, DraftFieldSet protected_fields);

// `changed` without the fields the rich editor shows (HTML, messenger XML) and the plain text
// derived from them. A save whose content the rich editor still shows as it was sent comes back
// as the host's rewrite of that same content (a fragment wrapped as a clipboard document, the
// plain text computed from it); the rich editor keeps its caret and undo history then instead of
// reloading.
DraftFieldSet without_rich_content_fields(DraftFieldSet changed);

// The inputs a reconciliation refreshes.
struct InputRefresh {
    bool title = false;       // replace the title input's text as one undoable step
    bool link_title = false;  // the same for the link-name input
    bool file_paths = false;  // rebuild the file-path inputs
    bool content = false;     // reload the content editors for the current tab
};
// `content_composing`: the content canvas or either canvas of the rich editor composes now,
// which holds the content editors' reload back.
InputRefresh inputs_to_refresh(DraftFieldSet changed, bool content_composing);

}  // namespace qm
