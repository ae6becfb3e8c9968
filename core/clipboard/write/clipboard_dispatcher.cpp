#include "core/clipboard/write/clipboard_dispatcher.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <utility>

namespace qm {
namespace {

// The system keeps at most 15 bytes of a thread's name; the name is ASCII, so any cut is whole.
constexpr std::size_t kSystemThreadNameBytes = 15;

std::unexpected<std::string> refusal(std::string_view text) {
    return std::unexpected(std::string(text));
}

// A job that throws is answered like one that failed; the thread goes on with the next job.
ClipboardJobOutcome run_caught(ClipboardJob& job) {
    try {
        return job();
    } catch (...) {
        return refusal(kClipboardJobPanickedMessage);
    }
}

// Closes the dispatcher and takes every queued job out, in one lock hold.
std::deque<QueuedClipboardJob> close_and_take_queue(ClipboardDispatchState& state) {
    std::deque<QueuedClipboardJob> taken;
    std::lock_guard lock(state.mutex);
    state.accepting = false;
    state.closed = true;
    taken.swap(state.jobs);
    state.wake.notify_all();
    return taken;
}

}  // namespace

ClipboardDispatcher::ClipboardDispatcher(std::shared_ptr<ClipboardDispatchState> state,
                                         std::thread thread, std::thread::id thread_id)
    : state_(std::move(state)),
      thread_(std::optional<std::thread>(std::move(thread))),
      thread_id_(thread_id) {}

ClipboardDispatcher::~ClipboardDispatcher() {
    stop_clipboard_dispatcher(*this);
    // Released by a job on the thread itself: the thread cannot join itself; it ends on its own
    // once the job returns, since the dispatcher is closed.
    if (std::optional<std::thread> left = std::move(*thread_.lock()); left && left->joinable()) {
        left->detach();
    }
}

Expected<std::shared_ptr<ClipboardDispatcher>, std::string> start_clipboard_dispatcher() {
    auto state = std::make_shared<ClipboardDispatchState>();
    std::promise<std::thread::id> ready;
    std::future<std::thread::id> reported = ready.get_future();
    std::thread thread;
    try {
        thread = std::thread([state, ready = std::move(ready)]() mutable {
            const std::string name(kClipboardWriteThreadName.substr(0, kSystemThreadNameBytes));
            // Only a diagnostic aid: a refused name leaves the thread unnamed.
            pthread_setname_np(pthread_self(), name.c_str());
            run_clipboard_write_thread(std::move(state), std::move(ready));
        });
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
    std::thread::id thread_id;
    try {
        thread_id = reported.get();
    } catch (const std::future_error&) {
        thread.join();
        return refusal(kClipboardThreadInitFailedMessage);
    }
    return std::make_shared<ClipboardDispatcher>(std::move(state), std::move(thread), thread_id);
}

ClipboardJobOutcome dispatch_clipboard_job(const ClipboardDispatcher& dispatcher,
                                           ClipboardJob job) {
    // The thread would wait for itself.
    if (std::this_thread::get_id() == dispatcher.thread_id()) {
        return refusal(kClipboardOwnThreadMessage);
    }
    std::promise<ClipboardJobOutcome> reply;
    std::future<ClipboardJobOutcome> answer = reply.get_future();
    {
        ClipboardDispatchState& state = *dispatcher.state();
        std::lock_guard lock(state.mutex);
        if (!state.accepting) {
            return refusal(kClipboardShuttingDownMessage);
        }
        state.jobs.push_back(QueuedClipboardJob{std::move(reply), std::move(job)});
        state.wake.notify_one();
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return refusal(kClipboardThreadStoppedMessage);
    }
}

void stop_clipboard_dispatcher(ClipboardDispatcher& dispatcher) {
    fail_pending_clipboard_jobs(close_and_take_queue(*dispatcher.state()),
                                kClipboardShuttingDownMessage);
    if (std::this_thread::get_id() == dispatcher.thread_id()) {
        return;
    }
    // Joined under the lock, so that a second stop returns only once the thread has ended.
    auto thread = dispatcher.thread().lock();
    if (*thread && (*thread)->joinable()) {
        (*thread)->join();
    }
    thread->reset();
}

void fail_pending_clipboard_jobs(std::deque<QueuedClipboardJob> jobs, std::string_view message) {
    for (QueuedClipboardJob& queued : jobs) {
        queued.job = nullptr;
        queued.reply.set_value(refusal(message));
    }
}

void run_clipboard_write_thread(std::shared_ptr<ClipboardDispatchState> state,
                                std::promise<std::thread::id> ready) {
    ready.set_value(std::this_thread::get_id());
    for (;;) {
        std::optional<QueuedClipboardJob> next;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->closed || !state->jobs.empty(); });
            if (state->closed) {
                break;
            }
            next.emplace(std::move(state->jobs.front()));
            state->jobs.pop_front();
        }
        // Run without the lock: a job may take as long as the clipboard needs, and one that
        // throws cannot leave the lock held.
        ClipboardJobOutcome outcome = run_caught(next->job);
        next->job = nullptr;
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) {
                outcome = refusal(kClipboardShuttingDownMessage);
            }
        }
        next->reply.set_value(std::move(outcome));
    }
    fail_pending_clipboard_jobs(close_and_take_queue(*state), kClipboardShuttingDownMessage);
}

ClipboardJobRunner clipboard_dispatcher_runner(std::shared_ptr<ClipboardDispatcher> dispatcher) {
    return [dispatcher = std::move(dispatcher)](ClipboardJob job) {
        return dispatch_clipboard_job(*dispatcher, std::move(job));
    };
}

void install_clipboard_writer(ClipboardWriteThread& thread,
                              std::shared_ptr<ClipboardDispatcher> dispatcher) {
    thread.install(clipboard_dispatcher_runner(std::move(dispatcher)));
}

}  // namespace qm
