#include "core/history/history_search_cache.h"

#include <utility>

namespace qm {
IndexBuildQueue::~IndexBuildQueue() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting_.reset();
    }
    std::lock_guard lock(thread_mutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void IndexBuildQueue::set_runner(SearchJobRunner runner) {
    std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

void IndexBuildQueue::post(std::move_only_function<void()> job) {
    SearchJobRunner runner;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        waiting_ = std::move(job);
        if (draining_) {
            return;
        }
        draining_ = true;
        runner = runner_;
    }
    if (runner) {
        runner([this] { drain(); });
        return;
    }
    // The previous thread has left its drain (draining_ was false), so this join is brief.
    std::lock_guard lock(thread_mutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
    // The thread keeps the normal scheduling class. A thread lowered below it cannot be raised
    // again without privileges, and every thread of a process must run once more for the process
    // to end: on a busy desktop a lowered thread that a build or an index file write holds gets
    // next to no processor time, and would keep the program from ending for seconds after a
    // SIGTERM.
    thread_ = std::thread([this] { drain(); });
}

void IndexBuildQueue::drain() {
    for (;;) {
        std::move_only_function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (!waiting_) {
                draining_ = false;
                return;
            }
            job = std::move(*waiting_);
            waiting_.reset();
        }
        job();
    }
}

}  // namespace qm
