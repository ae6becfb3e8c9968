#include "ui/editor/model/editor_text_history.h"

#include <utility>

namespace qm {

void reset_text_history(TextEditHistory& history, TextSnapshot snapshot) {
    widgets::normalize_snapshot_selection(snapshot);
    history.undo_stack.clear();
    history.redo_stack.clear();
    history.last_state = std::move(snapshot);
    history.last_range = {};
    history.last_time.reset();
}

bool sync_text_history(TextEditHistory& history, TextSnapshot& state) {
    widgets::normalize_snapshot_selection(state);
    if (history.last_state && history.last_state->text == state.text) {
        history.last_state->selected_range = state.selected_range;
        history.last_state->selection_reversed = state.selection_reversed;
        return true;
    }
    reset_text_history(history, state);
    return false;
}

std::optional<TextSnapshot> step_text_history(TextEditHistory& history, TextSnapshot current,
                                              TextHistoryStep step) {
    if (!sync_text_history(history, current))
        return std::nullopt;
    std::vector<TextSnapshot>& source =
        step == TextHistoryStep::Undo ? history.undo_stack : history.redo_stack;
    std::vector<TextSnapshot>& target =
        step == TextHistoryStep::Undo ? history.redo_stack : history.undo_stack;
    if (source.empty())
        return std::nullopt;
    TextSnapshot shown = std::move(source.back());
    source.pop_back();
    widgets::push_history_snapshot(target, std::move(current));
    history.last_state = shown;
    history.last_time.reset();
    return shown;
}

}  // namespace qm
