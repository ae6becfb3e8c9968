#include "core/shell/explorer/explorer_snapshot.h"

#include <pthread.h>
#include <spdlog/logger.h>

#include <system_error>
#include <utility>

namespace qm {

ExplorerSnapshot::ExplorerSnapshot(ExplorerRefresh refresh, std::shared_ptr<spdlog::logger> log,
                                   ExplorerSnapshotTiming timing)
    : refresh_(std::move(refresh)), log_(std::move(log)), timing_(timing) {}

ExplorerSnapshot::~ExplorerSnapshot() {
    {
        const std::lock_guard lock(mutex_);
        queue_closed_ = true;
    }
    requested_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ExplorerSnapshot::start_worker_locked() {
    worker_started_ = true;
    try {
        worker_ = std::thread([this] {
            // Linux keeps 15 bytes of a thread's name.
            const std::string name = std::string(kShellQueryThreadName).substr(0, 15);
            ::pthread_setname_np(::pthread_self(), name.c_str());
            run_worker();
        });
    } catch (const std::system_error& error) {
        // No worker: no request can ever be queued, so callers get the (empty) list at once.
        queue_closed_ = true;
        if (log_) {
            log_->warn("Explorer query worker could not start error={}", error.what());
        }
    }
}

void ExplorerSnapshot::run_worker() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            requested_.wait(lock, [this] { return request_queued_ || queue_closed_; });
            if (queue_closed_) {
                return;
            }
            request_queued_ = false;
        }
        auto refreshed = refresh_();
        {
            const std::lock_guard lock(mutex_);
            if (refreshed) {
                entries_ = std::move(*refreshed);
            } else if (log_) {
                log_->warn("Explorer refresh failed; retaining snapshot error={}",
                           refreshed.error());
            }
            refreshed_at_ = std::chrono::steady_clock::now();
            refresh_pending_ = false;
            ++generation_;
        }
        published_.notify_all();
    }
}

std::vector<ExplorerWindowEntry> ExplorerSnapshot::get_explorer_snapshot() {
    std::unique_lock lock(mutex_);
    if (!worker_started_) {
        start_worker_locked();
    }
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = now + timing_.caller_wait;
    if (refreshed_at_ && now - *refreshed_at_ < timing_.freshness) {
        return entries_;
    }
    const std::uint64_t seen = generation_;
    if (!refresh_pending_) {
        if (request_queued_ || queue_closed_) {
            return entries_;
        }
        request_queued_ = true;
        refresh_pending_ = true;
        requested_.notify_one();
    }
    published_.wait_until(lock, deadline, [&] { return generation_ != seen; });
    return entries_;
}

std::uint64_t ExplorerSnapshot::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

}  // namespace qm
