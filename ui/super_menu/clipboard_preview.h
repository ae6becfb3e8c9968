#pragma once
// The preview of the clipboard hub's selected history item: when it is rebuilt (only when the
// selected item's id changes), and what it holds: the body text, the blocks of a messenger
// rich-text message and the paths of a file item, and the item's own picture. The content is
// built off the UI thread from the item's list row and its detail object; pictures stay encoded
// bytes until the UI draws them, and a lease keeps them known to the App's image loader, which
// drops their decoded pixels once the preview that holds them is gone.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content/image_holders.h"
#include "uikit/entity.h"

namespace qm {

class SuperMenuWindowHost;

struct SuperMenuView;

// What the preview pane shows.
struct ClipboardHubPreview {
    // One block of the preview: a text (possibly empty) and an optional picture.
    struct PreviewSegment {
        std::string text;
        ImageHolder image;  // null when the block has no picture
    };
    std::string text;                      // a step's preview text, the detail's "bodyText" or ""
    std::vector<PreviewSegment> segments;  // rich-text blocks, then a file item's paths
    ImageHolder image;                     // an image item's picture; null when none or unread
    ImageLeaseHandle lease;                // the lease on the pictures above
};

// The shown text of a picture block whose file could not be read.
std::string_view preview_image_failed_text();

// A picture over the encoded bytes in the format the MIME type names exactly ("image/png",
// "image/jpeg" or "image/jpg", "image/webp", "image/gif", "image/svg+xml", "image/bmp",
// "image/tiff" or "image/tif"), not decoded here; none for any other type.
ImageHolder make_preview_image(std::vector<std::uint8_t> bytes, std::string_view mime_type);

// Background: the preview of the list row `item`: the detail's failure text when the detail
// cannot be read; else the picture of an image item, one block per rich-text block (a picture
// block whose file cannot be read shows preview_image_failed_text), one block per path of a
// file item, and the text. The pictures are leased in `registry` (none: no lease).
Expected<ClipboardHubPreview, std::string> clipboard_preview_job(
    const Json& item, const SuperMenuWindowHost& host, std::shared_ptr<HolderRegistry> registry);

// Makes the item at hub_selection the previewed one: nothing without a session or when it is
// previewed already (its preview, or the load building it, stays); another item clears the
// preview and starts its load (replacing a running one); no selected item clears the preview.
// Does not redraw.
void select_clipboard_hub_entry(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

}  // namespace qm
