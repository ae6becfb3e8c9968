#pragma once
// The text-undo history a text canvas may own, and how one applied edit is recorded in it:
// typing and deleting that touch the previous edit within half a second join its undo step;
// pastes, input-method compositions and whole-text replacements always stand alone. The history
// only records; undoing and redoing are its owner's (they push with push_history_snapshot).
//
// Pure and UI-thread agnostic: it holds copies of texts and byte offsets only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/text_edit.h"

namespace qm::widgets {

// The text with its selection, as it stood before or after an edit.
struct TextStateSnapshot {
    std::string text;
    ByteRange selected_range;
    bool selection_reversed = false;

    bool operator==(const TextStateSnapshot&) const = default;
};

// A snapshot of the edit state's text and selection.
TextStateSnapshot snapshot_text_state(const TextEditState& state);

// What made an edit; its byte is what the history compares.
enum class EditKind : std::uint8_t {
    Typing = 0,       // a replace that inserts text, when no kind was chosen
    Deletion = 1,     // a replace that inserts nothing, when no kind was chosen
    Paste = 2,        // chosen by the paste action
    Composition = 3,  // the edit that ends an input-method composition
    Replace = 4,      // the owner replaced the whole text as one step
};

// An instant of a monotonic clock.
struct EditTimestamp {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below 1,000,000,000

    bool operator==(const EditTimestamp&) const = default;
};

// The monotonic clock's current instant.
EditTimestamp monotonic_edit_timestamp();

// An undo step holds the state before it; a stack holding kUndoTrimAt or more entries is cut to
// its newest kUndoKeepAfterTrim before the next push.
inline constexpr std::size_t kUndoTrimAt = 120;
inline constexpr std::size_t kUndoKeepAfterTrim = 101;

struct TextUndoHistory {
    std::vector<TextStateSnapshot> undo_stack;  // oldest first
    std::vector<TextStateSnapshot> redo_stack;
    // The state after the last recorded edit.
    std::optional<TextStateSnapshot> last_state;
    // The bytes the last undo step covers in the text after it.
    ByteRange last_range;
    // When the last edit that others may join was made (none after a paste or a composition).
    std::optional<EditTimestamp> last_time;

    bool operator==(const TextUndoHistory&) const = default;
};

// The selection made safe to store: each end capped at the text and moved back to the start of
// its code point, the smaller first; reversed only while the selection is not empty.
void normalize_snapshot_selection(TextStateSnapshot& state);

// Pushes `state` onto an undo or redo stack, first cutting a stack of kUndoTrimAt or more
// entries to its newest kUndoKeepAfterTrim.
void push_history_snapshot(std::vector<TextStateSnapshot>& stack, TextStateSnapshot state);

// Records the edit that turned `before` into `after` by replacing bytes start..old_end of
// before.text with `inserted`. An edit whose texts do not agree with that description resets
// the history to `after`; a history whose last state is not `before` is first reset to it.
void record_text_edit(TextUndoHistory& history, TextStateSnapshot before, TextStateSnapshot after,
                      std::size_t start, std::size_t old_end, std::string_view inserted,
                      EditKind kind, EditTimestamp now);

}  // namespace qm::widgets
