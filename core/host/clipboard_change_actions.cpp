#include "core/host/clipboard_change_actions.h"

#include <spdlog/logger.h>

#include "core/config/ui_language/unavailable.h"
#include "core/host/host_handle.h"

namespace qm {

ClipboardChangeActions::~ClipboardChangeActions() = default;

void UnavailableClipboardChangeActions::queue_clipboard_change_action(const HostCore& host,
                                                                      ClipRecord) const {
    if (host.log) {
        host.log->debug("Clipboard change action skipped: {}",
                        operation_unavailable_message("queue_clipboard_change_action"));
    }
}

}  // namespace qm
