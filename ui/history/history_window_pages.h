#pragma once
// What the history window asks of the windows and pages it opens but does not draw itself: the
// embedded favorites view, the editor, the settings window, the management window and the
// favorite panel. Each is reached through this interface; unavailable_history_window_pages()
// refuses every request with a clear error that the window shows.

#include <memory>

namespace qm {

class HistoryWindowPages {
public:
    virtual ~HistoryWindowPages() = default;
};

std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages();

}  // namespace qm
