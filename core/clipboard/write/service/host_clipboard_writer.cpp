/*
 * Gathers from a host handle what a clipboard write and an item payload need. Both functions read
 * the host at the call, so a result describes that moment and should be fetched per operation, not
 * stored.
 */
#include "core/clipboard/write/service/host_clipboard_writer.h"

#include <utility>

#include "core/clipboard/clipboard_service.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "platform/api/platform.h"

namespace qm {

ClipboardWriter host_clipboard_writer(const HostCore& host) {
    ClipboardWriter writer;
    // Without a platform the clipboard stays unset, and users of the writer have to test it.
    if (host.platform) {
        writer.clipboard = host.platform->clipboard;
    }
    writer.headless = host.process_mode && host.process_mode->is_headless_mode();
    writer.runner = host.services->clipboard_write_thread->runner();
    // Captures the service instead of the host reference, so the hook does not depend on the
    // handle's lifetime.
    writer.before_take = [service = host.services->clipboard](platform::Clipboard& clipboard) {
        service->capture_before_write(clipboard);
    };
    return writer;
}

ItemPayloadContext host_item_payload_context(const HostCore& host) {
    ItemPayloadContext context;
    context.headless = host.process_mode && host.process_mode->is_headless_mode();
    // When the name cannot be told, the target process stays empty and the payload is adapted to
    // no program.
    if (auto name = host.services->paste->foreground_process_name(host)) {
        context.target_process = std::move(*name);
    }
    return context;
}

}  // namespace qm
