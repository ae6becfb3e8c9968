#pragma once
// The edit report a plain text field (SearchInput, MultilineInput) gives an owner that keeps
// its own undo history: once the owner switches `reporting.enabled` on, every change of the
// field's committed text is also emitted as one TextFieldEdit event (before the field's own
// Changed event): which bytes of the text before the change were replaced by what, the
// selections around it, and what made it (typing, deleting, the paste action, the commit of an
// input-method composition).
//
// A composition is reported once, when it ends: the updates in between are gathered in one
// region (canvas_edit_recording.h's PendingRegion), and the commit reports the whole composed
// change against the text and selection the field had when the composition began. Text the
// owner sets is never reported (the owner knows it) and forgets an open region.
//
// The report carries no copy of the text: the owner holds the text before the change (its
// history's baseline) and rebuilds the text after it from the replaced range and the inserted
// bytes. UI thread, inside an update of the field.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/widgets/canvas_edit_recording.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_undo_history.h"

namespace qm::widgets {

// One change of a field's committed text: bytes start..old_end of the text before it became
// `inserted`.
struct TextFieldEdit {
    std::size_t start = 0;
    std::size_t old_end = 0;
    std::string inserted;
    EditKind kind = EditKind::Typing;
    ByteRange selection_before;
    bool reversed_before = false;
    ByteRange selection_after;
    bool reversed_after = false;

    bool operator==(const TextFieldEdit&) const = default;
};

// The field's half of the report.
struct TextEditReporting {
    // The owner asked for TextFieldEdit events.
    bool enabled = false;
    // The kind the next plain replace reports (the paste action sets Paste); reset after it.
    EditKind pending_kind = EditKind::Typing;
    // The open composition's region: old offsets are those of the text when it began.
    std::optional<PendingRegion> composition;
    // The selection when the open composition began.
    ByteRange selection_before_composition;
    bool reversed_before_composition = false;
};

// The selection of the edit state, taken just before an edit.
struct SelectionBefore {
    ByteRange range;
    bool reversed = false;
};
inline SelectionBefore selection_before(const TextEditState& state) {
    return {state.selected_range, state.selection_reversed};
}

// After a replace that was applied to `state` (`applied`, `before` taken just before it, with
// `was_composing` telling whether a composition was open then): the report of the change, or
// none when reporting is off or nothing changed. A replace into an open composition ends it and
// reports the whole composed change as one Composition edit.
std::optional<TextFieldEdit> report_replacement(TextEditReporting& reporting,
                                                const TextEditState& state,
                                                const TextReplacement& applied,
                                                SelectionBefore before, bool was_composing);

// After a composition update (replace-and-mark) was applied to `state`: the region grows (or
// opens, remembering `before`). When the update ended the composition (it marked nothing), the
// report of the whole composed change, as report_composition_end gives it.
std::optional<TextFieldEdit> report_composition_update(TextEditReporting& reporting,
                                                       const TextEditState& state,
                                                       const TextReplacement& applied,
                                                       SelectionBefore before);

// After the composition ended keeping its text: the report of the whole composed change, or
// none when reporting is off, no region is open or the text is what it was when it began.
std::optional<TextFieldEdit> report_composition_end(TextEditReporting& reporting,
                                                    const TextEditState& state);

// The owner replaced the text: an open region no longer describes it.
inline void forget_reported_composition(TextEditReporting& reporting) {
    reporting.composition.reset();
    reporting.pending_kind = EditKind::Typing;
}

}  // namespace qm::widgets
