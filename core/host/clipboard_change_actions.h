#pragma once
// What the host asks of the clipboard-change actions worker: the follow-up work on a freshly
// captured clip (among it, ending an armed sequential paste). The worker implements
// ClipboardChangeActions; a process without it has UnavailableClipboardChangeActions, which
// skips the clip and says so at debug level.

#include "core/model/clip_record.h"

namespace qm {

struct HostCore;

class ClipboardChangeActions {
public:
    virtual ~ClipboardChangeActions();

    // Hands a captured clip to the worker; never blocks the capture.
    virtual void queue_clipboard_change_action(const HostCore& host, ClipRecord record) const = 0;
};

// Logs "Clipboard change action skipped: … is not available in this process." at debug level.
class UnavailableClipboardChangeActions final : public ClipboardChangeActions {
public:
    void queue_clipboard_change_action(const HostCore& host, ClipRecord record) const override;
};

}  // namespace qm
