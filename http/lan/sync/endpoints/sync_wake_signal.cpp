#include "http/lan/sync/endpoints/sync_wake_signal.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace qm::http {

namespace asio = boost::asio;

asio::awaitable<void> SyncWakeSignal::Waiter::wait() {
    // A firing moves the expiry to the past: a wait already pending ends aborted, a wait that
    // starts afterwards ends at once; a cancelled task throws at its next wait.
    (void)co_await timer_->async_wait(asio::as_tuple(asio::use_awaitable));
}

SyncWakeSignal::Waiter SyncWakeSignal::arm(asio::any_io_executor executor,
                                           std::chrono::steady_clock::time_point deadline) {
    auto timer = std::make_shared<asio::steady_timer>(executor, deadline);
    std::lock_guard lock(mutex_);
    std::erase_if(waiters_, [](const Armed& armed) { return armed.timer.expired(); });
    waiters_.push_back(Armed{.executor = std::move(executor), .timer = timer});
    return Waiter(std::move(timer));
}

void SyncWakeSignal::notify_all() {
    std::vector<Armed> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(waiters_);
    }
    for (Armed& armed : taken) {
        // The timer is touched (and, when its waiter is gone, released) only on its own
        // executor; the posted job holds it weakly, so a waiter that went meanwhile is left
        // alone.
        asio::post(armed.executor, [weak = std::move(armed.timer)] {
            if (const auto live = weak.lock()) {
                live->expires_at(asio::steady_timer::time_point::min());
            }
        });
    }
}

std::size_t SyncWakeSignal::armed_count() {
    std::lock_guard lock(mutex_);
    std::erase_if(waiters_, [](const Armed& armed) { return armed.timer.expired(); });
    return waiters_.size();
}

}  // namespace qm::http
