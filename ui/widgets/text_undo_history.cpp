#include "ui/widgets/text_undo_history.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace qm::widgets {

namespace {

constexpr std::int64_t kJoinWindowNanoseconds = 500'000'000;

bool is_boundary(std::string_view text, std::size_t offset) {
    return offset <= text.size() && code_point_floor(text, offset) == offset;
}

// before[0, start) + inserted + before[old_end, ...) is after, every cut on a code point.
bool edit_agrees(std::string_view before, std::string_view after, std::size_t start,
                 std::size_t old_end, std::string_view inserted) {
    if (start > old_end || old_end > before.size())
        return false;
    const std::size_t new_end = start + inserted.size();
    if (after.size() != before.size() - (old_end - start) + inserted.size())
        return false;
    if (!is_boundary(before, start) || !is_boundary(before, old_end) ||
        !is_boundary(after, start) || !is_boundary(after, new_end))
        return false;
    return before.substr(0, start) == after.substr(0, start) &&
           after.substr(start, inserted.size()) == inserted &&
           before.substr(old_end) == after.substr(new_end);
}

// Strictly less than half a second after `previous`.
bool within_join_window(EditTimestamp previous, EditTimestamp now) {
    const std::int64_t seconds = now.seconds - previous.seconds;
    const std::int64_t nanos = std::int64_t(now.nanoseconds) - std::int64_t(previous.nanoseconds);
    const std::int64_t total = seconds * 1'000'000'000 + nanos;
    return total >= 0 && total < kJoinWindowNanoseconds;
}

// The open group's step told from `before` is told from `after` instead, the text that replacing
// bytes start..old_end of `before` with `inserted_size` bytes made: its splice grows to cover
// both edits.
void join_newest_step(TextUndoStep& step, std::string_view before, std::string_view after,
                      std::size_t start, std::size_t old_end, std::size_t inserted_size) {
    const TextSplice& old = step.change;
    const std::size_t old_stop = old.start + old.replaced.size();
    const std::size_t low = std::min(old.start, start);
    const std::size_t high = std::max(old_stop, old_end);
    std::string restored;
    restored.reserve(high - low - old.replaced.size() + old.text.size());
    restored.append(before.substr(low, old.start - low));
    restored.append(old.text);
    restored.append(before.substr(old_stop, high - old_stop));
    step.change = make_text_splice(after, low, high - (old_end - start) + inserted_size, restored);
}

void reset_to(TextUndoHistory& history, TextStateSnapshot state) {
    history.undo_stack.clear();
    history.redo_stack.clear();
    history.last_state = std::move(state);
    history.last_time.reset();
}

}  // namespace

void normalize_snapshot_selection(TextStateSnapshot& state) {
    std::size_t a = code_point_floor(state.text, state.selected_range.start);
    std::size_t b = code_point_floor(state.text, state.selected_range.end);
    if (a > b)
        std::swap(a, b);
    state.selected_range = {a, b};
    if (a == b)
        state.selection_reversed = false;
}

TextSplice make_text_splice(std::string_view neighbour, std::size_t start, std::size_t end,
                            std::string_view text) {
    std::string_view replaced = neighbour.substr(start, end - start);
    const std::size_t limit = std::min(replaced.size(), text.size());
    // Whole blocks compared first: a rewrite of a large text mostly shares long ends.
    constexpr std::size_t kBlock = 4096;
    std::size_t head = 0;
    while (head + kBlock <= limit && std::memcmp(replaced.data() + head, text.data() + head,
                                                 kBlock) == 0)
        head += kBlock;
    while (head < limit && replaced[head] == text[head])
        ++head;
    std::size_t tail = 0;
    while (tail + kBlock <= limit - head &&
           std::memcmp(replaced.data() + replaced.size() - tail - kBlock,
                       text.data() + text.size() - tail - kBlock, kBlock) == 0)
        tail += kBlock;
    while (tail < limit - head &&
           replaced[replaced.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    return {start + head, std::string(text.substr(head, text.size() - head - tail)),
            std::string(replaced.substr(head, replaced.size() - head - tail))};
}

void apply_text_splice(std::string& neighbour, const TextSplice& splice) {
    neighbour.replace(splice.start, splice.replaced.size(), splice.text);
}

TextSplice reverse_text_splice(const TextSplice& splice) {
    return {splice.start, splice.replaced, splice.text};
}

TextStateSnapshot TextUndoStack::operator[](std::size_t index) const {
    TextStateSnapshot state;
    if (present_ != nullptr && *present_)
        state.text = (*present_)->text;
    for (std::size_t i = steps_.size(); i-- > index;)
        apply_text_splice(state.text, steps_[i].change);
    state.selected_range = steps_[index].selected_range;
    state.selection_reversed = steps_[index].selection_reversed;
    return state;
}

void TextUndoStack::push(TextUndoStep step) {
    if (steps_.size() >= kUndoTrimAt)
        steps_.erase(steps_.begin(), steps_.end() - std::ptrdiff_t(kUndoKeepAfterTrim));
    steps_.push_back(std::move(step));
}

std::size_t TextUndoStack::text_bytes() const {
    std::size_t bytes = 0;
    for (const TextUndoStep& step : steps_)
        bytes += step.change.text.size() + step.change.replaced.size();
    return bytes;
}

TextStateSnapshot snapshot_text_state(const TextEditState& state) {
    return {state.text, state.selected_range, state.selection_reversed};
}

EditTimestamp monotonic_edit_timestamp() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return {seconds.count(), static_cast<std::uint32_t>(nanos.count())};
}

void record_text_edit(TextUndoHistory& history, TextStateSnapshot before, TextStateSnapshot after,
                      std::size_t start, std::size_t old_end, std::string_view inserted,
                      EditKind kind, EditTimestamp now) {
    normalize_snapshot_selection(before);
    normalize_snapshot_selection(after);
    if (history.last_state && history.last_state->text != before.text)
        reset_to(history, before);
    if (before.text == after.text) {
        history.last_state = std::move(after);
        return;
    }
    if (!edit_agrees(before.text, after.text, start, old_end, inserted)) {
        reset_to(history, std::move(after));
        return;
    }
    const bool typing = kind == EditKind::Typing || kind == EditKind::Deletion;
    const std::size_t new_end = start + inserted.size();
    const ByteRange previous = history.last_range;
    const bool joins = typing && history.last_time && within_join_window(*history.last_time, now) &&
                       old_end >= previous.start && start <= previous.end;
    if (joins) {
        const std::size_t end =
            previous.end > old_end ? new_end + (previous.end - old_end) : new_end;
        history.last_range = {std::min(start, previous.start), end};
        if (!history.undo_stack.empty())
            join_newest_step(history.undo_stack.steps().back(), before.text, after.text, start,
                             old_end, inserted.size());
    } else {
        history.undo_stack.push({make_text_splice(after.text, start, new_end,
                                                  std::string_view(before.text)
                                                      .substr(start, old_end - start)),
                                 before.selected_range, before.selection_reversed});
        history.last_range = {start, new_end};
    }
    history.redo_stack.clear();
    history.last_state = std::move(after);
    if (typing)
        history.last_time = now;
    else
        history.last_time.reset();
}

void reset_text_history(TextUndoHistory& history, TextStateSnapshot state) {
    normalize_snapshot_selection(state);
    history.undo_stack.clear();
    history.redo_stack.clear();
    history.last_state = std::move(state);
    history.last_range = {};
    history.last_time.reset();
}

bool sync_text_history(TextUndoHistory& history, TextStateSnapshot& state) {
    normalize_snapshot_selection(state);
    if (history.last_state && history.last_state->text == state.text) {
        history.last_state->selected_range = state.selected_range;
        history.last_state->selection_reversed = state.selection_reversed;
        return true;
    }
    reset_text_history(history, state);
    return false;
}

std::optional<TextStateSnapshot> step_text_history(TextUndoHistory& history,
                                                   TextStateSnapshot current,
                                                   TextHistoryStep step) {
    if (!sync_text_history(history, current))
        return std::nullopt;
    TextUndoStack& source = step == TextHistoryStep::Undo ? history.undo_stack : history.redo_stack;
    TextUndoStack& target = step == TextHistoryStep::Undo ? history.redo_stack : history.undo_stack;
    if (source.empty())
        return std::nullopt;
    TextUndoStep popped = std::move(source.steps().back());
    source.steps().pop_back();
    // The current state becomes the newest step of the other stack, told from the shown one.
    target.push({reverse_text_splice(popped.change), current.selected_range,
                 current.selection_reversed});
    TextStateSnapshot shown{std::move(current.text), popped.selected_range,
                            popped.selection_reversed};
    apply_text_splice(shown.text, popped.change);
    history.last_state = shown;
    history.last_time.reset();
    return shown;
}

}  // namespace qm::widgets
