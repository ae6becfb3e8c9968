/*
 * Ends the outbox thread at most once, holding the mutex throughout, so a second caller waits and
 * then finds nothing to join.
 */
#include "core/lan/outbox/lan_outbox_thread.h"

#include <utility>

namespace qm {

LanOutboxThread::LanOutboxThread(LanCancelFlag stop, LanOutboxWaker waker, std::thread thread)
    : stop_(std::move(stop)), waker_(std::move(waker)), thread_(std::move(thread)) {}

LanOutboxThread::~LanOutboxThread() {
    stop();
}

void LanOutboxThread::stop() {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        return;
    }
    if (stop_) {
        stop_->store(true, std::memory_order_release);
    }
    // Comes after the flag, so the woken thread finds it raised.
    waker_.wake();
    // A thread that joined itself would deadlock.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

}  // namespace qm
