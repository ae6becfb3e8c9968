#include "core/history/history_search_cache.h"

#include <pthread.h>
#include <sched.h>

#include <utility>

namespace qm {
namespace {

// The queue's own thread (and the workers it starts, which inherit it) runs in the idle
// scheduling class: an index build, a file write or a start's load of the rows takes only the
// processor time that searches, captures and the windows leave, so that on a two-processor
// machine they never wait for it. A system that refuses the class leaves the thread as it is.
void run_as_background_work() {
    sched_param none{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

}  // namespace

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
    thread_ = std::thread([this] {
        run_as_background_work();
        drain();
    });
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
