#pragma once
// The favorites page's reactions to drag and drop with other programs: the history window polls
// its native interactions once per tick and, while it shows the favorites page, hands each
// event to the page here.
//
// - DropImported (data dropped on the page was stored): applied only while the page is active,
//   the drop was made for the page shown now (its presentation generation) and the host still
//   takes it (is_native_drop_request_current); the hover mark clears; a failure becomes the
//   notice; success selects the first created favorite, ends the page's drag state and reloads
//   at once.
// - DragApplied (a drop of the program's own items through the system drag was applied):
//   ignored unless the page is active; the hover mark clears; a failure becomes the notice,
//   success reloads after 70 ms.
// - DragHover: entering records the drag's ticket as the page's hover mark when the ticket is
//   still current and was issued for the page shown now; leaving clears the mark it set.
// - OutgoingDragFinished for the page shown now: the drag-out flag clears, clicks are ignored
//   for 200 ms, a failure becomes the notice.
// - Message: the notice.
// Events of an older page are dropped without a trace. UI thread only.

#include "core/drop/native_interaction_types.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class NativeFavoritesView;

void apply_favorites_native_event(NativeFavoritesView& view, NativeInteractionEvent event,
                                  uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

}  // namespace qm
