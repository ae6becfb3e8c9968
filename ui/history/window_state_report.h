#pragma once
// The window state report written for automated checks, and the render statistics it reports.
// The report reads only; its keys keep their order, every key is written (null for a missing
// value) and a float that is not finite is written as null.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/util/json.h"
#include "uikit/app.h"
#include "uikit/list.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// Render count, rows built, built item ids and first render time of a history view, counted in
// design preview only (a record made for a live view keeps its start values). Shared behind its
// lock by the render pass, the row builder and the report.
struct PreviewRenderStats {
    std::mutex mutex;
    // The view shows the design preview (a live view's record stays at its start values).
    bool counting = true;
    std::chrono::steady_clock::time_point start_instant = std::chrono::steady_clock::now();
    std::uint64_t view_render_count = 0;
    std::uint64_t rows_built = 0;
    std::set<std::string> built_item_ids;
    std::optional<double> first_view_render_ms;
};

// The record of a view: counting in design preview, its first render time measured from
// `start_instant` (the run's start).
std::shared_ptr<PreviewRenderStats> make_preview_render_stats(
    bool preview, std::chrono::steady_clock::time_point start_instant);

// Counts one render pass of the view (the first one also sets the first render time) / one row
// built; nothing for a live view's record.
void count_view_render(PreviewRenderStats& stats);
void count_row_built(PreviewRenderStats& stats, const std::string& item_id);

// The row-bounds entries {"index", "x", "y", "width", "height"} of list indices 0 to
// min(row_count, 7) - 1 that the last layout placed, in index order.
Json collect_row_bounds(const uikit::ListState& list_state, std::size_t row_count);

// The copy toast's state as the report shows it: its cards (paused, busy, error text), hovered,
// its open menu's lease, its source window and its last reported height.
struct CopyToastCardState {
    bool paused = false;
    bool busy = false;
    std::optional<std::string> error;
};
struct CopyToastState {
    std::vector<CopyToastCardState> cards;
    bool hovered = false;
    std::optional<std::uint64_t> menu_lease;
    std::int64_t source_window = 0;
    std::optional<float> reported_height;
};
// The "toast" object: "cards", "hovered", "paused", "menuLease", "busyCards", "errorCards",
// "sourceHwnd", "reportedHeight".
Json copy_toast_state_json(const CopyToastState& toast);
// The copy toast as the host keeps it (this process draws no toast window of its own): one card
// for the shown toast, its hovered flag and its placed height; none while it is hidden.
std::optional<CopyToastState> host_copy_toast_state(const std::optional<ShownCopyToast>& shown);

// The window state report of the view (reads only).
Json build_window_state_report(const ClipboardPreview& view, uikit::Window& window,
                               uikit::App& app);

}  // namespace qm
