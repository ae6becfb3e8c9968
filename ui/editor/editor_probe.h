#pragma once
// The editor window's probe snapshot: its state, its last paint, its rich editor and its text
// canvases as one JSON object ("schemaVersion" 1), for automated inspection of the running
// program. Reads only; UI thread, on request.

#include "core/util/json.h"
#include "ui/editor/editor_window.h"
#include "uikit/app.h"

namespace qm {

Json editor_probe_snapshot(const EditorWindow& editor, const uikit::App& app);

}  // namespace qm
