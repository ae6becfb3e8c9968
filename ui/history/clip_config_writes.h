#pragma once
// The history list's writes of clip configuration fields to its source ("Pin after pasting",
// list appearance patches): sent off the UI thread, one at a time and in the order they were
// made, since jobs on the background pool run side by side and two quick changes could reach the
// host in reverse order, leaving the stored value opposite to what the list shows. One task
// drains the queue; a write queued while it runs is taken by the same task, one queued after it
// found the queue empty starts a new one.
//
// Until its write has ended, each queued value is a pending override of its key: a refresh of
// the window's display settings lays the overrides over the configuration it read, so that a
// configuration read that arrives before the write cannot undo on screen what the user changed.
// After each write the list's hosting window is told (HistoryListConfig::clip_config_written) and
// reads the configuration back.
//
// A quit waits for the queue: it is registered with the quit gate as the window's settings
// writer. A write that failed, unless the source's configuration read back after it holds the
// values, refuses the next quit with its text and the keys that are not saved; the quit after
// that goes through and leaves them unsaved. A later write of the same keys for the same source
// that succeeds resolves the failure, and so does a read-back at a quit that finds the values
// stored (by another window, say).

#include <memory>

#include "core/util/json.h"
#include "uikit/app.h"

namespace qm {

class HistoryListView;
class HistoryListSource;

// Queues `fields` for the list's source (nothing for the design preview, which has no
// configuration). A failure becomes the list's error line, after a reload in progress has
// landed (that reload would clear the line unseen), unless a newer write of the same keys is
// already waiting.
void queue_clip_config_write(HistoryListView& view, Json fields,
                             uikit::Context<HistoryListView>& cx);

// The values of the writes queued for `source` that have not ended yet, the newest of each key
// (an empty object when none is pending).
Json pending_clip_config_overrides(uikit::App& app,
                                   const std::shared_ptr<HistoryListSource>& source);

}  // namespace qm
