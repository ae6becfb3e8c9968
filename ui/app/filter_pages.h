#pragma once
// The history window's pages with its two editors over the list: the category-tab editor
// (ui/filters) and the process filter editor (ui/process_filters). Each open request makes a
// new editor (one of each at a time), loads into it the newest kept failed save it may take,
// focuses it, and hands its outcome back to the window once the editor is dropped. The quit
// waits for the category save worker through the "category saves" writer these pages register
// (its exit lock holds new saves back), and asks the open category editor whether a name is
// being composed.

#include <memory>

#include "ui/filters/category_save_worker.h"
#include "ui/history/history_window_pages.h"
#include "ui/history/quit_gate.h"
#include "uikit/app.h"

namespace qm {

// Pages that serve the two editors and hand everything else to `inner`. The category saves go
// to `save_state` (the process's one unless a test gives its own); the quit writer of the
// category saves is registered with `app` for as long as the pages live.
std::shared_ptr<HistoryWindowPages> filter_history_pages(
    std::shared_ptr<HistoryWindowPages> inner, uikit::App& app,
    std::shared_ptr<CategorySaveState> save_state = category_save_state());

// The quit gate's writer of the category saves: its flush answers once no category save is
// queued or being written, with the summary of the kept failed saves ("Category save failed
// #<id>: <error>", one line each) or success; a barrier that closes unanswered leaves the
// sender dropped (the gate reports "分类保存屏障不可用。" / "Category save barrier is
// unavailable."). Its exit lock refuses new saves while the quit runs.
QuitWriter category_saves_quit_writer(std::shared_ptr<CategorySaveState> save_state);

}  // namespace qm
