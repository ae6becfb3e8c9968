#pragma once
// The window state report written for automated checks, and the render statistics it reports.

#include "core/util/json.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// Render count, rows built, built item ids and first render time of a history view, counted in
// design preview only.
struct PreviewRenderStats {};

// Counts one render pass of the view / one row built (design preview only).
void count_view_render(PreviewRenderStats& stats);
void count_row_built(PreviewRenderStats& stats, const std::string& item_id);

// The window state report of the view (reads only).
Json build_window_state_report(const ClipboardPreview& view, uikit::Window& window,
                               uikit::App& app);

}  // namespace qm
