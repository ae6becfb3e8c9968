#include "core/lan/context/lan_outbox_service.h"

#include <utility>

namespace qm {

LanOutboxService::LanOutboxService(LanOutboxSender sender) : sender_(std::move(sender)) {}

LanOutboxService::~LanOutboxService() {
    stop();
}

bool LanOutboxService::send(std::string delivery_id) const {
    std::lock_guard lock(mutex_);
    if (stopped_) {
        return false;
    }
    return sender_.send(std::move(delivery_id));
}

void LanOutboxService::adopt_thread(std::shared_ptr<LanOutboxThread> thread) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            thread_ = std::move(thread);
            return;
        }
    }
    if (thread) {
        thread->stop();
    }
}

void LanOutboxService::stop() {
    std::shared_ptr<LanOutboxThread> thread;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        thread = std::move(thread_);
        // The last sender gone closes the queue for the thread's receiver.
        sender_ = LanOutboxSender();
    }
    // Joined outside the lock: a delivery ending meanwhile may still ask to send.
    if (thread) {
        thread->stop();
    }
}

}  // namespace qm
