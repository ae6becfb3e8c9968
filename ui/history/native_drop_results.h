#pragma once
// The history window's reactions to drag and drop with other programs (a step of every tick):
// the finished results of the window's native interactions are taken, in order, and applied to
// the history list, or, while the window shows its favorites page, handed to that page.
//
// On the history list:
// - DropImported (data dropped on the list was stored): only for the page shown now (the
//   route's presentation generation is the window's page generation) while the host still
//   takes it (is_native_drop_request_current): the hover mark clears; a failure becomes the
//   error line, success reloads the list.
// - DragApplied: a failure becomes the error line.
// - DragHover: entering records the drag's ticket as the mark when it was issued for the page
//   shown now and is still current; leaving clears the mark it set.
// - OutgoingDragFinished for the page shown now: the rows' handed-over flag clears, clicks are
//   ignored for 200 ms, a failure becomes the error line.
// - Message: the error line.
// Results of an older page are dropped without a trace. UI thread only.

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

void apply_native_drop_results(ClipboardPreview& view, uikit::Window& window,
                               uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
