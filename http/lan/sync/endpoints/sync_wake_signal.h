#pragma once
// A wake-up signal for coroutines that wait for news without holding a thread: a waiter arms
// itself (a timer on its own executor, due at its deadline) before it looks at what it waits
// for, then waits; notify_all, from any thread, makes every waiter armed at that moment due at
// once (on the waiter's executor), whether it is already waiting or about to. A notification
// is not kept for a waiter that arms later.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace qm::http {

class SyncWakeSignal {
public:
    // One armed waiter; it leaves the signal when it goes.
    class Waiter {
    public:
        // Returns once the signal fired after arming, or the deadline passed; throws
        // boost::system::system_error(operation_aborted) when its task is cancelled.
        boost::asio::awaitable<void> wait();

    private:
        friend class SyncWakeSignal;
        explicit Waiter(std::shared_ptr<boost::asio::steady_timer> timer)
            : timer_(std::move(timer)) {}
        std::shared_ptr<boost::asio::steady_timer> timer_;
    };

    // Arms a waiter on `executor` (the calling coroutine's, a strand) due at `deadline`.
    Waiter arm(boost::asio::any_io_executor executor,
               std::chrono::steady_clock::time_point deadline);

    // Wakes every waiter armed now.
    void notify_all();

    // The waiters armed and still alive (for tests and benchmarks).
    std::size_t armed_count();

private:
    struct Armed {
        boost::asio::any_io_executor executor;
        std::weak_ptr<boost::asio::steady_timer> timer;
    };
    std::mutex mutex_;
    std::vector<Armed> waiters_;
};

}  // namespace qm::http
