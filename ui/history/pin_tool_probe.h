#pragma once
// Whether the screen-pin tools (Snipaste, PixPin) are available, asked of the host off the UI
// thread when the history window is made and each time its list menu opens; the row menu
// offers "Pin with Snipaste" and "Pin with PixPin" from what the last probe found, so a change
// shows in the next menu.

#include "ui/history/action_bodies.h"
#include "uikit/app.h"

namespace qm {

class ClipboardPreview;

// The pin tools' status through the host's operations (background executor); whatever escapes
// the operation is its failure.
ActionResult read_pin_tool_status(const HistoryHostOperations& operations);

// Sets both flags from a status: true exactly when the result is an object whose
// "snipasteAvailable" (or "pixPinAvailable") is the JSON value true; a failure, another type or
// a missing key gives false.
void apply_pin_tool_status(ClipboardPreview& view, const ActionResult& status);

// Starts a detached probe when the host is live; its result sets the
// flags on the UI thread while the view lives (a later finisher wins).
void probe_pin_tools(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
