#pragma once
// The outbox of a LAN context: the sending end of the outbox queue and the "lan-outbox" thread
// that drains it, which this object owns. Stopping first closes the door to new deliveries,
// then raises the thread's stop flag (which ends the exchanges under way within a moment) and
// joins it; the destructor stops it too, so the thread never outlives its owner.

#include <memory>
#include <mutex>
#include <string>

#include "core/lan/outbox/lan_outbox_queue.h"
#include "core/lan/outbox/lan_outbox_thread.h"

namespace qm {

class LanOutboxService {
public:
    // An outbox that drops what it is given and runs no thread.
    LanOutboxService() = default;
    // An outbox that feeds the queue of `sender`; its thread comes later (adopt_thread).
    explicit LanOutboxService(LanOutboxSender sender);
    ~LanOutboxService();
    LanOutboxService(const LanOutboxService&) = delete;
    LanOutboxService& operator=(const LanOutboxService&) = delete;

    // Wakes the outbox for a delivery id; false once stopped, or when nothing receives.
    bool send(std::string delivery_id) const;

    // Takes over the running thread (none: the start failed); a thread handed in after the
    // stop is stopped at once.
    void adopt_thread(std::shared_ptr<LanOutboxThread> thread);

    // Refuses further sends, stops the thread and waits for it; a second call does nothing.
    void stop();

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    LanOutboxSender sender_;
    std::shared_ptr<LanOutboxThread> thread_;
};

}  // namespace qm
