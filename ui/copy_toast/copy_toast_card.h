#pragma once
// One card of the copy toast as drawn: a status badge or the item's thumbnail, the text column
// (title, item line, preview, message, error line, action buttons) and the close button, with
// the card's pointer handlers and its enter and exit motion. Reads the card and the overlay
// only; every handler captures the card (ToastCardRef) when the card is drawn.

#include "ui/copy_toast/copy_toast_overlay.h"
#include "uikit/element.h"

namespace qm {

// The card's element, for the overlay's stack.
uikit::AnyElement render_toast_card(uikit::Window& window, const CopyToastOverlay& overlay,
                                    const ToastCard& card, uikit::Context<CopyToastOverlay>& cx);

}  // namespace qm
