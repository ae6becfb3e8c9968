#pragma once
// The owner of the running "lan-outbox" thread. Stopping raises the outbox's stop flag, which
// ends every exchange under way within a moment (the peer client looks at it while it waits),
// wakes the thread and joins it; the thread joins its delivery workers before it ends. The
// deliveries that were running stay "sending" and are queued again at the next start.

#include <mutex>
#include <thread>

#include "core/lan/client/delivery_cancel.h"
#include "core/lan/outbox/lan_outbox_queue.h"

namespace qm {

class LanOutboxThread {
public:
    // Takes over a thread started with `stop` as its stop flag and `waker` waking its queue.
    LanOutboxThread(LanCancelFlag stop, LanOutboxWaker waker, std::thread thread);
    // Stops the thread when it still runs.
    ~LanOutboxThread();
    LanOutboxThread(const LanOutboxThread&) = delete;
    LanOutboxThread& operator=(const LanOutboxThread&) = delete;

    // Raises the stop flag and waits for the thread to end; a second call does nothing. Called on
    // the thread itself (its last owner gone there), the thread is let go instead of joined.
    void stop();

private:
    std::mutex mutex_;
    LanCancelFlag stop_;
    LanOutboxWaker waker_;
    std::thread thread_;
};

}  // namespace qm
