#pragma once
// The text-undo history a text canvas may own, and how one applied edit is recorded in it:
// typing and deleting that touch the previous edit within half a second join its undo step;
// pastes, input-method compositions and whole-text replacements always stand alone. One undo or
// redo step pops a state from one stack and pushes the canvas's current state onto the other; a
// history that no longer knows the canvas's text silently starts over from that text.
//
// Pure and UI-thread agnostic: it holds copies of texts and byte offsets only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Empties both stacks, closes the typing group and makes `state` (its selection normalised) the
// recorded state.
void reset_text_history(TextUndoHistory& history, TextStateSnapshot state);

// Normalises `state`'s selection. When the recorded state holds the same text, the recorded
// selection becomes `state`'s (the selection may have moved) and true is returned; otherwise the
// history is reset to `state` and false is returned.
bool sync_text_history(TextUndoHistory& history, TextStateSnapshot& state);

// sync_text_history as a value: `state` normalised when the history still knows its text, else
// nothing (the history then starts over from `state`).
inline std::optional<TextStateSnapshot> take_text_history_state(TextUndoHistory& history,
                                                                TextStateSnapshot state) {
    if (!sync_text_history(history, state))
        return std::nullopt;
    return state;
}

// Which way a history step goes.
enum class TextHistoryStep : std::uint8_t { Undo, Redo };

// One undo or redo step from the canvas's current state `current`: the state to show, or none
// when nothing is to be done (the history had lost track of the text and started over from
// `current`, or the step's stack is empty). A step pops the newest state of its stack, pushes
// `current` onto the other stack, makes the popped state the recorded one and closes the typing
// group.
std::optional<TextStateSnapshot> step_text_history(TextUndoHistory& history,
                                                   TextStateSnapshot current, TextHistoryStep step);

inline std::optional<TextStateSnapshot> undo_text_edit(TextUndoHistory& history,
                                                       TextStateSnapshot current) {
    return step_text_history(history, std::move(current), TextHistoryStep::Undo);
}
inline std::optional<TextStateSnapshot> redo_text_edit(TextUndoHistory& history,
                                                       TextStateSnapshot current) {
    return step_text_history(history, std::move(current), TextHistoryStep::Redo);
}

}  // namespace qm::widgets
