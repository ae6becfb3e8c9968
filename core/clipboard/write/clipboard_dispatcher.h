#pragma once
// The clipboard-write dispatcher: one thread, "stowlark-clipboard-write", that runs clipboard
// jobs one at a time in the order they were handed over, so that every clipboard write of the
// process happens on that one thread. A caller on any other thread hands over a job and blocks
// until its outcome comes back. Once stopped, queued and late jobs are refused with one fixed
// text.
//
// The thread sleeps on a condition variable while it has nothing to do; handing over a job
// wakes it. Waking cannot fail and there is no message loop that could, so a job is refused only
// by shut-down, by being handed over on the dispatcher's own thread, or by the thread ending
// before it answered.

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"

namespace qm {

// The thread's name (the system keeps its first 15 bytes).
inline constexpr std::string_view kClipboardWriteThreadName = "stowlark-clipboard-write";

// Fixed outcome texts.
inline constexpr std::string_view kClipboardShuttingDownMessage =
    "Clipboard operation cancelled: the application is shutting down.";
inline constexpr std::string_view kClipboardJobPanickedMessage = "Clipboard write task panicked.";
inline constexpr std::string_view kClipboardOwnThreadMessage =
    "Clipboard dispatcher cannot wait on its own thread.";
inline constexpr std::string_view kClipboardThreadStoppedMessage =
    "Clipboard write thread stopped: receiving on a closed channel";
inline constexpr std::string_view kClipboardThreadInitFailedMessage =
    "Clipboard thread initialization failed: receiving on a closed channel";

using ClipboardJobOutcome = Expected<void, std::string>;

// One queued job: where its outcome goes, and the closure.
struct QueuedClipboardJob {
    std::promise<ClipboardJobOutcome> reply;
    ClipboardJob job;
};

// The state the dispatcher handle and its thread share: the FIFO of jobs, whether new jobs are
// still taken, and whether the thread is to end when idle. One mutex guards all three; the
// condition variable wakes the thread when a job arrives or the dispatcher closes.
struct ClipboardDispatchState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedClipboardJob> jobs;
    bool accepting = true;
    bool closed = false;
};

// The running dispatcher. Destroying it stops it (when that has not happened) and joins the
// thread, unless the last reference goes away on the thread itself.
class ClipboardDispatcher {
public:
    ClipboardDispatcher(std::shared_ptr<ClipboardDispatchState> state, std::thread thread,
                        std::thread::id thread_id);
    ~ClipboardDispatcher();
    ClipboardDispatcher(const ClipboardDispatcher&) = delete;
    ClipboardDispatcher& operator=(const ClipboardDispatcher&) = delete;

    const std::shared_ptr<ClipboardDispatchState>& state() const { return state_; }
    std::thread::id thread_id() const { return thread_id_; }
    // The thread, taken out by the first join; none after it.
    Guarded<std::optional<std::thread>>& thread() { return thread_; }

private:
    std::shared_ptr<ClipboardDispatchState> state_;
    Guarded<std::optional<std::thread>> thread_;
    std::thread::id thread_id_;
};

// Starts the thread and waits until it runs; the system's text when it cannot be created.
Expected<std::shared_ptr<ClipboardDispatcher>, std::string> start_clipboard_dispatcher();

// Runs the job on the dispatcher's thread and answers its outcome, blocking without a time
// limit. Refused without running: on the dispatcher's own thread, and once it is stopped.
ClipboardJobOutcome dispatch_clipboard_job(const ClipboardDispatcher& dispatcher, ClipboardJob job);

// Closes the dispatcher, answers the queued jobs with the shut-down text (none of them runs) and
// joins the thread, except when called on that thread. A job that is running finishes, but its
// caller is told the shut-down text. Safe from any thread; later calls join nothing.
void stop_clipboard_dispatcher(ClipboardDispatcher& dispatcher);

// Answers each job, in order, with the message; the closures are dropped unrun.
void fail_pending_clipboard_jobs(std::deque<QueuedClipboardJob> jobs, std::string_view message);

// The thread's body: tells `ready` its id, then runs jobs until the dispatcher closes, and
// answers what is still queued with the shut-down text.
void run_clipboard_write_thread(std::shared_ptr<ClipboardDispatchState> state,
                                std::promise<std::thread::id> ready);

// The dispatcher as a clipboard-job runner (what writers are given).
ClipboardJobRunner clipboard_dispatcher_runner(std::shared_ptr<ClipboardDispatcher> dispatcher);

// Sends every later job of `thread` to the dispatcher, replacing the runner it held.
void install_clipboard_writer(ClipboardWriteThread& thread,
                              std::shared_ptr<ClipboardDispatcher> dispatcher);

}  // namespace qm
