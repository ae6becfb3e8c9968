#include "ui/widgets/text_undo_history.h"

#include <algorithm>
#include <chrono>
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

void push_history_snapshot(std::vector<TextStateSnapshot>& stack, TextStateSnapshot state) {
    if (stack.size() >= kUndoTrimAt)
        stack.erase(stack.begin(), stack.end() - std::ptrdiff_t(kUndoKeepAfterTrim));
    stack.push_back(std::move(state));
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
    } else {
        push_history_snapshot(history.undo_stack, std::move(before));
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
    std::vector<TextStateSnapshot>& source =
        step == TextHistoryStep::Undo ? history.undo_stack : history.redo_stack;
    std::vector<TextStateSnapshot>& target =
        step == TextHistoryStep::Undo ? history.redo_stack : history.undo_stack;
    if (source.empty())
        return std::nullopt;
    TextStateSnapshot shown = std::move(source.back());
    source.pop_back();
    push_history_snapshot(target, std::move(current));
    history.last_state = shown;
    history.last_time.reset();
    return shown;
}

}  // namespace qm::widgets
