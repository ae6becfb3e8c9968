#pragma once
// The history list's writes of clip configuration fields to its source ("Pin after pasting",
// list appearance patches): sent off the UI thread, one at a time and in the order they were
// made, since jobs on the background pool run side by side and two quick changes could reach the
// host in reverse order, leaving the stored value opposite to what the list shows. A quit waits
// for the queue: it is registered with the quit gate as the window's settings writer, and a
// write that failed refuses every quit with its text until a later write of the same keys for
// the same source succeeds (the list still shows the value that was never stored).

#include "core/util/json.h"
#include "uikit/app.h"

namespace qm {

class HistoryListView;

// Queues `fields` for the list's source (nothing for the design preview, which has no
// configuration). A write still waiting with the same keys for the same source is replaced: the
// newer values win. A failure becomes the list's error line, after a reload in progress has
// landed (that reload would clear the line unseen), unless a newer write of the same keys is
// already waiting.
void queue_clip_config_write(HistoryListView& view, Json fields,
                             uikit::Context<HistoryListView>& cx);

}  // namespace qm
