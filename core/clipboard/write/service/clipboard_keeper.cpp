/*
 * Takes over a clipboard that lost its owner by building an item's payload and running a
 * conditional take through the host's clipboard writer. The payload is built on the calling
 * thread, and only the take itself runs as a clipboard job. The caller gets no result: failures
 * end in a debug line.
 */
#include "core/clipboard/write/service/clipboard_keeper.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/host/host_handle.h"

namespace qm {

void keep_item_on_ownerless_clipboard(const HostCore& host, const ClipRecord& item,
                                      std::uint32_t ownerless_sequence) {
    const auto note = [&](std::string_view outcome, std::string_view reason) {
        if (host.log) {
            host.log->debug("Clipboard left without owner {} id={} {}", outcome, item.id, reason);
        }
    };
    const ClipboardWriter writer = host_clipboard_writer(host);
    // Nothing is logged here, unlike the later exits: without a desktop clipboard there is nothing
    // to keep.
    if (writer.headless || !writer.clipboard) {
        return;
    }
    // The item as a copy of it writes it for no program in particular: whoever pastes next.
    ItemPayloadContext context;
    auto payload = build_item_clipboard_payload(item, PasteTextOptions{}, context);
    if (!payload || payload->entries.empty()) {
        note("not kept",
             payload ? std::string("reason=nothing to write") : "reason=" + payload.error());
        return;
    }
    // The job owns the entries and its clipboard handle, so it borrows nothing from this
    // function's locals.
    auto take = [clipboard = writer.clipboard, entries = std::move(payload->entries),
                 ownerless_sequence]() -> Expected<void, std::string> {
        // The sequence number ties the take to the one change that left the clipboard ownerless; a
        // later change makes the number stale.
        auto taken = clipboard->take_when_ownerless(entries, ownerless_sequence);
        if (!taken) {
            return std::unexpected(std::move(taken.error().message));
        }
        return {};
    };
    if (auto kept = run_clipboard_job(writer, std::move(take)); !kept) {
        note("not kept", "reason=" + kept.error());
        return;
    }
    note("kept with the last item", "");
}

}  // namespace qm
