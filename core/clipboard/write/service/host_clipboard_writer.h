#pragma once
// Where a host's clipboard writes go: the desktop's clipboard, the process's headless flag and
// the host's clipboard-write thread (none installed: the calling thread writes), and what item
// payloads are adapted to.

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/item_payloads.h"

namespace qm {

struct HostCore;

// The writer for the host as it is now.
ClipboardWriter host_clipboard_writer(const HostCore& host);

// What item payloads are built with on this host: its headless flag, the executable of the
// foreground window (the application that receives a paste or is in front at a copy; empty
// when it cannot be told) and the standard conversions.
ItemPayloadContext host_item_payload_context(const HostCore& host);

}  // namespace qm
