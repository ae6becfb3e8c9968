#pragma once
// The quit gate's writer of the editor saves: the quit asks, through the "editor saves" writer,
// every editor write worker whether a failed save is left (the editor windows' module asks the
// windows themselves to leave).

#include <memory>

#include "ui/editor/editor_windows.h"
#include "ui/history/quit_gate.h"
#include "uikit/app.h"

namespace qm {

// The quit gate's writer of the editor saves: its flush asks every entry of the writer registry
// and answers with the failed saves' texts (one line each; "Editor write worker is unavailable."
// for a worker that ended unanswered before it finished), its exit lock holds new item loads
// back while the quit runs.
QuitWriter editor_saves_quit_writer(std::shared_ptr<EditorWindows> editors);

}  // namespace qm
