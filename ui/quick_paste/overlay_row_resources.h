#pragma once
// Row thumbnails and file icons of the overlay: the row renderer asks the overlay's content
// cache for a build of the row's model and, when the cache hands out a job, starts a resource
// task. The task builds the row's picture off the UI thread with the overlay's image pipeline
// (preview_images.h: a stored image under "@clip-image:" and its id, a local image file under
// its path, both as 96 x 96 thumbnails) and adds a file row's icon from the icon theme on the UI
// thread, under the file's path; a picture that could not be made keeps its key without an
// image. The result is stored only while the presentation, the overlay's resource descriptor
// and the core's rows are still those it was started for.

#include <cstdint>
#include <optional>
#include <string>

#include "core/util/json.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// The resource key of a stored image: this prefix and the item's id.
inline constexpr std::string_view kClipImageKeyPrefix = "@clip-image:";

// The content model a row's resources are built from: one image path (the stored image's key
// or the local file's path) or the row's first file; none for a row without image or file.
std::optional<ItemContentModel> build_row_resource_model(const Json& row);

// The layout flag and appearance key the overlay's cache entries carry.
inline constexpr std::uint8_t kOverlayRowLayoutFlag = 0;
std::string overlay_row_appearance_key(const QuickPasteOverlay& overlay);

// Everything a resource task captures when it starts.
struct RowResourceJob {
    RowContentBuildJob build;
    Json row;
    std::string foreground;
    Json descriptor;  // the overlay's resource descriptor at the start
    PresentationToken token;
    std::shared_ptr<const QuickPasteHost> host;
    int icon_pixels = 32;  // the file icon's side in device pixels
};

// Asks the cache for the row's build (`model` from build_row_resource_model) and, when it hands
// one out, starts the row's resource task. Call inside an update of the overlay (its render).
void request_row_resources(QuickPasteOverlay& overlay, const Json& row,
                           const ItemContentModel& model, uikit::Window& window,
                           uikit::Context<QuickPasteOverlay>& cx);

// Starts the resource task of a job the cache handed out, under the next serial.
void start_row_resource_task(QuickPasteOverlay& overlay, RowContentBuildJob build,
                             const Json& row, uikit::Window& window,
                             uikit::Context<QuickPasteOverlay>& cx);

// Background: the row's thumbnail in `images` (a stored image or local image file, decoded as a
// thumbnail); empty while the presentation is retired or the core's rows no longer give the
// job's descriptor. A file row's icon is not read here: the icon theme is UI-thread only.
ContentResources load_row_resources(const RowResourceJob& job);

// Whether a finished job's result is still current for the overlay.
bool row_resource_result_current(const QuickPasteOverlay& overlay, const RowResourceJob& job);

// The task: loads, then in an update of the overlay leaves `resource_tasks`, adds a current
// file row's icon to `icons` under its path, stores the result (as stale when it no longer is
// current), refreshes the image holders and redraws.
uikit::Task<void> run_row_resource_task(uikit::WeakEntity<QuickPasteOverlay> overlay,
                                        uikit::AnyWindowHandle window, std::uint64_t serial,
                                        RowResourceJob job, uikit::AsyncApp cx);

}  // namespace qm
