#pragma once
// The history window's pages with the editor windows: its edit requests open or reuse an editor
// window, it learns whether one exists and takes the probe snapshot of the one it opened last,
// and the quit gate asks, through the "editor saves" writer, every editor write worker whether a
// failed save is left (the editor windows' module asks the windows themselves to leave).

#include <memory>

#include "ui/editor/editor_windows.h"
#include "ui/history/history_window_pages.h"
#include "ui/history/quit_gate.h"
#include "uikit/app.h"

namespace qm {

class EditorPages final : public ForwardingWindowPages {
public:
    EditorPages(std::shared_ptr<HistoryWindowPages> inner, std::shared_ptr<EditorWindows> editors);

    Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                 uikit::App& app) override;
    bool editor_open() const override;
    std::optional<Json> editor_report(uikit::App& app) override;

private:
    std::shared_ptr<EditorWindows> editors_;
    QuitWriterRegistration writer_;
};

// The quit gate's writer of the editor saves: its flush asks every entry of the writer registry
// and answers with the failed saves' texts (one line each; "Editor write worker is unavailable."
// for a worker that ended unanswered before it finished), its exit lock holds new item loads
// back while the quit runs.
QuitWriter editor_saves_quit_writer(std::shared_ptr<EditorWindows> editors);

}  // namespace qm
