#pragma once
// The text-undo history a text canvas may own, and how one applied edit is recorded in it:
// typing and deleting that touch the previous edit within half a second join its undo step;
// pastes, input-method compositions and whole-text replacements always stand alone. One undo or
// redo step pops a state from one stack and pushes the canvas's current state onto the other; a
// history that no longer knows the canvas's text silently starts over from that text.
//
// Pure and UI-thread agnostic: it holds texts and byte offsets only.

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

// A stack holding kUndoTrimAt or more steps is cut to its newest kUndoKeepAfterTrim before the
// next push.
inline constexpr std::size_t kUndoTrimAt = 120;
inline constexpr std::size_t kUndoKeepAfterTrim = 101;

// How one text differs from a neighbouring one: bytes start..start + replaced.size() of the
// neighbour are `text` in this one. Made with the bytes both share at the ends left out, so that
// a rewrite of a whole text keeps only what it changed.
struct TextSplice {
    std::size_t start = 0;
    std::string text;
    std::string replaced;

    bool operator==(const TextSplice&) const = default;
};

// The splice that makes `text` of the bytes start..end of `neighbour`, put in their place; the
// common ends of the two left out.
TextSplice make_text_splice(std::string_view neighbour, std::size_t start, std::size_t end,
                            std::string_view text);

// `neighbour` with the splice applied: the text the splice was made for.
void apply_text_splice(std::string& neighbour, const TextSplice& splice);

// The splice that takes the spliced text back to `neighbour` (applied after `splice`).
TextSplice reverse_text_splice(const TextSplice& splice);

// One state of a stack: how its text differs from the state next to it towards the present, and
// its selection.
struct TextUndoStep {
    TextSplice change;
    ByteRange selected_range;
    bool selection_reversed = false;

    bool operator==(const TextUndoStep&) const = default;
};

// Walks an undo stack from its oldest entry, each entry made whole as it is read (the stacks
// keep differences, so there is no stored entry to point at).
template <typename Stack, typename Value>
class UndoStackIterator {
public:
    UndoStackIterator(const Stack* stack, std::size_t index) : stack_(stack), index_(index) {}
    Value operator*() const { return (*stack_)[index_]; }
    UndoStackIterator& operator++() {
        ++index_;
        return *this;
    }
    bool operator==(const UndoStackIterator&) const = default;

private:
    const Stack* stack_;
    std::size_t index_;
};

// An undo or redo stack, oldest first. Each step keeps only how its text differs from the step
// after it (the newest step: from the history's recorded state), so that a step of a large text
// costs what the edit changed, not another copy of the text. Reading a state rebuilds its text
// from the recorded one (a copy of the text and the splices of the newer steps).
class TextUndoStack {
public:
    explicit TextUndoStack(const std::optional<TextStateSnapshot>* present = nullptr)
        : present_(present) {}
    // Copies keep the steps; the stack still reads the recorded state of its own history.
    TextUndoStack(const TextUndoStack&) = delete;
    TextUndoStack& operator=(const TextUndoStack& other) {
        steps_ = other.steps_;
        return *this;
    }
    TextUndoStack& operator=(TextUndoStack&& other) noexcept {
        steps_ = std::move(other.steps_);
        return *this;
    }
    TextUndoStack(const std::optional<TextStateSnapshot>* present, std::vector<TextUndoStep> steps)
        : present_(present), steps_(std::move(steps)) {}

    std::size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }
    void clear() { steps_.clear(); }
    // The state of step `index`, rebuilt.
    TextStateSnapshot operator[](std::size_t index) const;
    TextStateSnapshot front() const { return (*this)[0]; }
    TextStateSnapshot back() const { return (*this)[steps_.size() - 1]; }

    // The steps themselves.
    const std::vector<TextUndoStep>& steps() const { return steps_; }
    std::vector<TextUndoStep>& steps() { return steps_; }
    // Pushes a step, first cutting a stack of kUndoTrimAt or more steps to its newest
    // kUndoKeepAfterTrim (the oldest steps are relative to the newer ones, so the rest stay whole).
    void push(TextUndoStep step);
    // The text bytes the steps keep (both sides of every splice).
    std::size_t text_bytes() const;

    using const_iterator = UndoStackIterator<TextUndoStack, TextStateSnapshot>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, steps_.size()}; }

    bool operator==(const TextUndoStack& other) const { return steps_ == other.steps_; }

private:
    const std::optional<TextStateSnapshot>* present_;
    std::vector<TextUndoStep> steps_;
};

struct TextUndoHistory {
    TextUndoStack undo_stack{&last_state};  // oldest first
    TextUndoStack redo_stack{&last_state};
    // The state after the last recorded edit, the one the newest steps are told from.
    std::optional<TextStateSnapshot> last_state;
    // The bytes the last undo step covers in the text after it.
    ByteRange last_range;
    // When the last edit that others may join was made (none after a paste or a composition).
    std::optional<EditTimestamp> last_time;

    TextUndoHistory() = default;
    TextUndoHistory(const TextUndoHistory& other)
        : undo_stack(&last_state, other.undo_stack.steps()),
          redo_stack(&last_state, other.redo_stack.steps()),
          last_state(other.last_state),
          last_range(other.last_range),
          last_time(other.last_time) {}
    TextUndoHistory(TextUndoHistory&& other) noexcept
        : undo_stack(&last_state, std::move(other.undo_stack.steps())),
          redo_stack(&last_state, std::move(other.redo_stack.steps())),
          last_state(std::move(other.last_state)),
          last_range(other.last_range),
          last_time(other.last_time) {}
    TextUndoHistory& operator=(const TextUndoHistory&) = default;
    TextUndoHistory& operator=(TextUndoHistory&&) noexcept = default;

    bool operator==(const TextUndoHistory&) const = default;
};

// The text bytes both stacks of the history keep (the recorded state not counted).
inline std::size_t text_history_step_bytes(const TextUndoHistory& history) {
    return history.undo_stack.text_bytes() + history.redo_stack.text_bytes();
}

// The selection made safe to store: each end capped at the text and moved back to the start of
// its code point, the smaller first; reversed only while the selection is not empty.
void normalize_snapshot_selection(TextStateSnapshot& state);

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
