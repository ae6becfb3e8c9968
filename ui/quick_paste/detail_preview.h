#pragma once
// The overlay's detail preview of the active item: after every state application (and a theme
// change with a new foreground colour) the refresh decides whether the preview on screen stays,
// only takes the new key, or is loaded again; the loader fetches the item's detail and its
// pictures off the UI thread and installs the result only while the preview generation it was
// started under is current and the core still shows the same active item. A superseded
// preview's pictures are released through the window.

#include <cstdint>
#include <string>
#include <variant>

#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "core/util/json.h"
#include "ui/quick_paste/detail_preview_model.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// What a load captures when it starts.
struct DetailPreviewJob {
    OverlayActiveRow key;
    Json row;                // the active row as it was
    std::string foreground;  // the palette's text colour: tints monochrome step icons
    std::uint64_t generation = 0;
    std::shared_ptr<const QuickPasteHost> host;
    std::shared_ptr<HolderRegistry> holders;
};

// The history service's failure, when the detail could not be fetched.
struct DetailPreviewError {
    std::string message;
};
// The core no longer shows the job's item.
struct DetailPreviewStale {};

using DetailPreviewOutcome = std::variant<DetailPreview, DetailPreviewError, DetailPreviewStale>;

// Background: the preview of the job's item: stale unless the core still shows the item, the
// history service's failure when its detail cannot be fetched, else the preview with its
// pictures within the content budget.
DetailPreviewOutcome load_detail_preview(const DetailPreviewJob& job);

// The load's task: load_detail_preview on the background executor, then, unless the overlay is
// gone or its preview generation moved on, leaves `preview_task` and installs what the outcome
// gives while the core still shows the item (the replaced preview's pictures are released
// through `window`), and notifies. Started by the refresh, which keeps it in `preview_task`.
uikit::Task<void> run_detail_preview_task(uikit::WeakEntity<QuickPasteOverlay> overlay,
                                          uikit::AnyWindowHandle window, DetailPreviewJob job,
                                          uikit::AsyncApp cx);

// UI thread: forgets the preview (key, row, installed preview with its pictures released
// through the window, error, running load) and advances the generation.
void reset_quick_paste_preview(QuickPasteOverlay& overlay, uikit::Window& window);

// UI thread: brings the preview in line with the applied state's active row.
void refresh_quick_paste_preview(QuickPasteOverlay& overlay, uikit::Window& window);

}  // namespace qm
