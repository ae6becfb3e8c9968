#pragma once
// What the LAN asks of the rest of the host, as one small interface: the composition root
// installs the host's implementation (core/lan/service/host_lan_calls.h); a context made
// without a host holds UnavailableLanHostCalls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/sync/model/sync_records.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"

namespace qm {

struct ClipboardSyncState;

class LanHostCalls {
public:
    virtual ~LanHostCalls();
    // The raw COMPUTERNAME value of this machine (none when unset or unknown).
    virtual std::optional<std::string> computer_name_variable() const = 0;
    // The desktop clipboard's change counter now; none in a headless process or without a
    // clipboard.
    virtual std::optional<std::uint32_t> clipboard_sequence() const = 0;
    // A phone's clip was put into the history: raises "clipChanged" for it and asks for a
    // history retention run.
    virtual void clip_added(const ClipRecord& record) const = 0;
    // Writes the applied phone event `event_id` of `sync` onto the desktop clipboard with the
    // sync-origin marker, under the clipboard write lock; called with the sync-apply lock held.
    virtual Expected<SyncAck, std::string> write_sync_event_to_clipboard(
        const std::shared_ptr<ClipboardSyncState>& sync, std::string_view event_id) const = 0;
};

// No host: no computer name, no clipboard, nothing raised; the clipboard write fails with
// "Phone clipboard sync is not available in this process."
class UnavailableLanHostCalls final : public LanHostCalls {
public:
    std::optional<std::string> computer_name_variable() const override;
    std::optional<std::uint32_t> clipboard_sequence() const override;
    void clip_added(const ClipRecord& record) const override;
    Expected<SyncAck, std::string> write_sync_event_to_clipboard(
        const std::shared_ptr<ClipboardSyncState>& sync, std::string_view event_id) const override;
};

// Where the LAN's change events go ("lan.share.changed", "mobileSync.status", ...). A sink
// takes no lock the LAN holds, so the LAN emits with its own locks held or released alike.
class LanEventSink {
public:
    virtual ~LanEventSink();
    virtual void emit(std::string name, Json payload) const = 0;
};

// Drops every event (a context made without a host).
class DroppingLanEventSink final : public LanEventSink {
public:
    void emit(std::string name, Json payload) const override;
};

}  // namespace qm
