#pragma once
// The detail preview column beside the quick-paste list: the active row's action bar and a card
// with the best view of the item that is at hand: its framed picture, a colour card, the full
// text, the HTML rendering, the rich segments, the file list or the step list, with the
// loading, image-failure, truncation and error lines. Until the detail arrives the card shows
// the row's own preview text. Rebuilt from the overlay's fields on every frame; UI thread only.

#include "core/util/json.h"
#include "ui/preview/theme_tokens.h"
#include "ui/quick_paste/overlay_reporters.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/div.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// What the overlay's frame works out for the preview (device-independent pixels).
struct QuickPastePreviewLayout {
    float left = 0;             // the column's left edge
    float top = 0;              // the cluster's top offset
    float animated_offset = 0;  // the preview offset's current value
    float width = 0;            // the column's width
    float height_limit = 0;     // the column's greatest height
    float body_height = 0;      // the card's greatest height
    float content_width = 1;    // the card's width
    float inset = 0;            // taken off the card's size when a picture is fitted
    bool row_actions = false;
    bool shows_image = false;
    bool image_from_row = false;
    bool color_row = false;
    bool file_row = false;
};

// The values the frame derives for the preview of the active row; the content width measures
// the colour text, the file names or a short preview text with the window's text system.
QuickPastePreviewLayout quick_paste_preview_layout(const QuickPasteOverlay& overlay,
                                                   const Json& active_row, float left, float top,
                                                   float panel_width, float preview_width,
                                                   bool preview_on_left, float viewport_height,
                                                   bool row_actions, float animated_offset,
                                                   uikit::Window& window);

// Appends the column to `root` and returns it.
uikit::AnyElement render_quick_paste_preview(uikit::Div root, QuickPasteOverlay& overlay,
                                             const Json& active_row,
                                             const QuickPastePreviewLayout& layout,
                                             const OverlayPlacementReporter& reporter,
                                             uikit::Window& window,
                                             uikit::Context<QuickPasteOverlay>& cx);

}  // namespace qm
