#pragma once
// Internal to the launcher link: the bounded queue between a session's senders and its writer.

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "core/launcher/link/launcher_session.h"

namespace qm {

namespace launcher_link_detail {

// The bounded queue between a session's senders and its writer.
struct OutboundQueue {
    enum class Push { Queued, Full, Gone };

    std::mutex lock;
    std::deque<OutboundPipeItem> items;
    bool closed = false;         // the session closed: nothing more is queued
    bool receiver_gone = false;  // the writer dropped its end
    std::function<void()> wake;  // the writer's wake-up, if installed

    // Queues the item unless the queue is full, closed or without its writer; the wake-up to
    // call (after every lock is released) when it was queued.
    Push push(OutboundPipeItem item, std::function<void()>& wake_out) {
        std::lock_guard guard(lock);
        if (closed || receiver_gone) {
            return Push::Gone;
        }
        if (items.size() >= kLauncherOutboundCapacity) {
            return Push::Full;
        }
        items.push_back(std::move(item));
        wake_out = wake;
        return Push::Queued;
    }

    // Closes the queue; the wake-up to call, once, when this closed it.
    std::function<void()> close() {
        std::lock_guard guard(lock);
        if (closed) {
            return {};
        }
        closed = true;
        return wake;
    }
};

}  // namespace launcher_link_detail

}  // namespace qm
