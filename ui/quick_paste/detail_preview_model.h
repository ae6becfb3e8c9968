#pragma once
// What the overlay's detail preview shows of the active item once its detail has loaded: the
// full preview text, the file list, the messenger rich segments with their pictures, the step
// presentation with its icons, the item's own picture and the HTML preview. Built on the
// background executor, then installed on the overlay and only read by the rendering.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/quick_paste/html_preview_model.h"

namespace qm {

// The resource key of the item's own picture, and the prefix of a segment picture's key (then
// the segment's index, from 0, in decimal).
inline constexpr std::string_view kDetailPrimaryImageKey = "primary";
inline constexpr std::string_view kDetailSegmentImagePrefix = "segment:";

// One rich segment: its display text and its picture, if it has one that loaded.
struct PreviewSegment {
    std::string text;
    std::optional<ContentImage> image;
};

struct DetailPreview {
    std::string preview_text;             // build_preview_text(detail, row)
    std::vector<std::string> file_paths;  // the detail's "filePaths" strings, in order
    std::vector<PreviewSegment> segments;
    // The step presentation of a step or action item, when it has one.
    std::optional<StepPresentation> steps;
    // The pictures within the preview's 32 MiB: `images` holds "primary" and the segment
    // pictures, `icons` the step icons by icon reference.
    ContentResources content;
    ImageLeaseHandle image_lease;  // keeps the content's pictures cached while installed
    std::shared_ptr<const OverlayHtmlPreview> html;  // the detail's HTML, when it has some
    bool has_body_text = false;  // "bodyText" is not blank
    bool primary_image_missing = false;  // the row has an image source the content lacks
};

}  // namespace qm
