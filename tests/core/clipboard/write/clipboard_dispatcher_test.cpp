/*
 * Drives the clipboard dispatcher with real threads: a job handed to dispatch_clipboard_job runs
 * on one write thread while the calling thread blocks until the outcome is back. Because a
 * dispatch blocks, tests that need a queue make their calls from Caller threads, hold the write
 * thread inside a Gate job and poll the queue length before handing over the next job. Stopping
 * refuses the waiting jobs with the shutting-down message and then joins the thread, unless the
 * stop comes from a job on that very thread. The last test needs no thread and answers a hand-made
 * queue directly.
 */
#include "core/clipboard/write/clipboard_dispatcher.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// Only a hung dispatcher reaches it.
constexpr auto kHangGuard = 30s;

// Default-constructed, so it holds a value; comparing it with an outcome that holds an error is
// false.
const ClipboardJobOutcome kOk{};

// The text is copied into the outcome, so a temporary such as "job " + std::to_string(k) may end
// with the statement.
ClipboardJobOutcome error_of(std::string_view text) {
    return std::unexpected(std::string(text));
}

// A latch a job waits on until the test opens it; it also tells when the job got there.
class Gate {
public:
    // The returned job keeps a raw pointer to this gate, so the gate has to outlive the run.
    ClipboardJob job() {
        return [this]() -> ClipboardJobOutcome {
            std::unique_lock lock(mutex_);
            // Set while the mutex is held, so once wait_reached() returns true the write thread is
            // occupied and later jobs stay in the queue.
            reached_ = true;
            changed_.notify_all();
            // No time limit here: the write thread is held until open() is called. The predicate
            // lets an open() that came first count as well.
            changed_.wait(lock, [&] { return open_; });
            return error_of("gate result");
        };
    }
    // False if the guard time passes first, which turns a hang into a failed assertion.
    bool wait_reached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return reached_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// A call of dispatch_clipboard_job made on a thread of its own; its outcome once answered.
class Caller {
public:
    // The dispatcher is captured by reference and must outlive this object. The lambda is mutable
    // because the job is moved a second time, into the call.
    Caller(const ClipboardDispatcher& dispatcher, ClipboardJob job)
        : thread_([this, &dispatcher, job = std::move(job)]() mutable {
              // Blocks before the mutex is taken, so outcome() can wait on the condition in the
              // meantime.
              ClipboardJobOutcome outcome = dispatch_clipboard_job(dispatcher, std::move(job));
              std::lock_guard lock(mutex_);
              outcome_ = std::move(outcome);
              answered_.notify_all();
          }) {}
    // Joins without a time limit, so the dispatch has to be answered before the object can go
    // away.
    ~Caller() { thread_.join(); }

    // Empty if the guard ran out. An empty optional never equals an outcome, so a lost answer
    // fails the comparison in the test.
    std::optional<ClipboardJobOutcome> outcome() {
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, kHangGuard, [&] { return outcome_.has_value(); });
        return outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<ClipboardJobOutcome> outcome_;
    // Declared last, so the mutex, the condition and the outcome exist before the thread that uses
    // them starts.
    std::thread thread_;
};

// Waits until the dispatcher holds `count` queued jobs.
bool wait_queued(const ClipboardDispatcher& dispatcher, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // Held for one look only and released before the yield, so the thread that hands over
            // a job can get in.
            std::lock_guard lock(dispatcher.state()->mutex);
            // The running job is not counted: with a gate job on the write thread, the first job
            // behind it makes the size 1.
            if (dispatcher.state()->jobs.size() == count) {
                return true;
            }
        }
        std::this_thread::yield();
    }
    return false;
}

std::shared_ptr<ClipboardDispatcher> started() {
    auto dispatcher = start_clipboard_dispatcher();
    // gtest evaluates the streamed message only in the failing branch, so error() is not read when
    // there is a value.
    EXPECT_TRUE(dispatcher.has_value()) << dispatcher.error();
    // A function that returns a value cannot use ASSERT, so a failed start gives null and the test
    // stops at its own ASSERT_TRUE.
    return dispatcher ? *dispatcher : nullptr;
}

TEST(ClipboardDispatcher, RunsJobsFromSeveralThreadsOneAtATimeInTheOrderTheyCame) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    Gate gate;
    Caller first(*dispatcher, gate.job());
    ASSERT_TRUE(gate.wait_reached());

    // Handed over one after another from five threads while the thread is busy.
    std::vector<int> ran;  // touched on the dispatcher thread only
    std::vector<std::unique_ptr<Caller>> callers;
    for (int k = 0; k < 5; ++k) {
        callers.push_back(std::make_unique<Caller>(*dispatcher, [k, &ran]() -> ClipboardJobOutcome {
            ran.push_back(k);
            // The outcomes differ by k: 0, 2 and 4 succeed, while 1 and 3 fail with "job 1" and
            // "job 3", so a swapped answer would show.
            return k % 2 == 0 ? kOk : error_of("job " + std::to_string(k));
        }));
        // The next thread starts only when this job is in the queue, which fixes the order of
        // arrival instead of leaving it to a race.
        ASSERT_TRUE(wait_queued(*dispatcher, static_cast<std::size_t>(k) + 1));
    }
    gate.open();

    EXPECT_EQ(first.outcome(), error_of("gate result"));
    for (int k = 0; k < 5; ++k) {
        // Each caller gets its own job's outcome.
        EXPECT_EQ(callers[k]->outcome(), k % 2 == 0 ? kOk : error_of("job " + std::to_string(k)));
    }
    // Read after all five outcomes are back, so the pushes made on the write thread have happened
    // by now.
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ClipboardDispatcher, JobsRunOnTheNamedWriteThread) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    std::thread::id ran_on;
    std::string name;
    ASSERT_EQ(dispatch_clipboard_job(*dispatcher,
                                     [&]() -> ClipboardJobOutcome {
                                         // The locals captured by reference stay alive because the
                                         // dispatching call returns only after the job has ended.
                                         ran_on = std::this_thread::get_id();
                                         char buffer[16] = {};
                                         pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                                         name = buffer;
                                         return kOk;
                                     }),
              kOk);
    EXPECT_EQ(ran_on, dispatcher->thread_id());
    EXPECT_NE(ran_on, std::this_thread::get_id());
    // Fifteen characters, the most that Linux keeps of a thread name beside its NUL; the buffer of
    // 16 holds exactly that.
    EXPECT_EQ(name, "stowlark-clipbo");
}

TEST(ClipboardDispatcher, StopRefusesQueuedJobsUnrunAndTheRunningJobsCallerIsToldSo) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    Gate gate;
    Caller running(*dispatcher, gate.job());
    ASSERT_TRUE(gate.wait_reached());
    std::atomic<int> queued_runs{0};
    std::vector<std::unique_ptr<Caller>> queued;
    for (int k = 0; k < 3; ++k) {
        queued.push_back(std::make_unique<Caller>(*dispatcher, [&queued_runs] {
            ++queued_runs;
            return kOk;
        }));
        ASSERT_TRUE(wait_queued(*dispatcher, static_cast<std::size_t>(k) + 1));
    }

    // The stop answers the queue at once and then waits for the running job.
    std::thread stopper([&] { stop_clipboard_dispatcher(*dispatcher); });
    // These answers must come while the gate is still shut. If the stop waited for the running job
    // first, outcome() would run into the guard and be empty.
    for (auto& caller : queued) {
        EXPECT_EQ(caller->outcome(), error_of(kClipboardShuttingDownMessage));
    }
    gate.open();
    stopper.join();

    // The gate job did run to its end, yet its caller gets the shutdown message and not "gate
    // result".
    EXPECT_EQ(running.outcome(), error_of(kClipboardShuttingDownMessage));
    EXPECT_EQ(queued_runs.load(), 0);

    // Late jobs are refused without running; a second stop has nothing to join.
    bool late_ran = false;
    EXPECT_EQ(dispatch_clipboard_job(*dispatcher,
                                     [&] {
                                         late_ran = true;
                                         return kOk;
                                     }),
              error_of(kClipboardShuttingDownMessage));
    EXPECT_FALSE(late_ran);
    stop_clipboard_dispatcher(*dispatcher);
    EXPECT_FALSE(dispatcher->thread().lock()->has_value());
}

TEST(ClipboardDispatcher, AJobCannotWaitOnItsOwnThread) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    bool inner_ran = false;
    const ClipboardJobOutcome outcome =
        dispatch_clipboard_job(*dispatcher, [&]() -> ClipboardJobOutcome {
            // Waiting here would be a deadlock, as the thread that should run the inner job is the
            // one that waits. The inner call returns an error instead, and the outer job passes it
            // on as its own outcome.
            return dispatch_clipboard_job(*dispatcher, [&] {
                inner_ran = true;
                return kOk;
            });
        });
    EXPECT_EQ(outcome, error_of(kClipboardOwnThreadMessage));
    EXPECT_FALSE(inner_ran);
}

TEST(ClipboardDispatcher, AThrowingJobIsAnsweredAsPanickedAndTheNextJobStillRuns) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    // One exception derives from std::exception and the other is a bare int, which a handler for
    // std::exception alone would not catch.
    for (const auto& thrown : std::vector<std::function<void()>>{
             [] { throw std::runtime_error("boom"); }, [] { throw 7; }}) {
        EXPECT_EQ(dispatch_clipboard_job(*dispatcher,
                                         [&]() -> ClipboardJobOutcome {
                                             thrown();
                                             return kOk;
                                         }),
                  error_of(kClipboardJobPanickedMessage));
    }
    EXPECT_EQ(dispatch_clipboard_job(*dispatcher, [] { return error_of("next"); }),
              error_of("next"));
}

TEST(ClipboardDispatcher, StopFromInsideAJobDoesNotWaitForItself) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    bool job_finished = false;
    EXPECT_EQ(dispatch_clipboard_job(*dispatcher,
                                     [&] {
                                         // This runs on the write thread, which cannot join
                                         // itself, so the stop returns and the job goes on to its
                                         // end.
                                         stop_clipboard_dispatcher(*dispatcher);
                                         job_finished = true;
                                         return kOk;
                                     }),
              error_of(kClipboardShuttingDownMessage));
    EXPECT_TRUE(job_finished);
    EXPECT_EQ(dispatch_clipboard_job(*dispatcher, [] { return kOk; }),
              error_of(kClipboardShuttingDownMessage));
    // The handle released here joins the thread, which ended on its own.
    dispatcher.reset();
}

TEST(ClipboardDispatcher, ReleasingTheHandleStopsAndJoinsTheThread) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    // A share of the state of its own, so the flags can still be read when the dispatcher is gone.
    const std::shared_ptr<ClipboardDispatchState> state = dispatcher->state();
    dispatcher.reset();
    std::lock_guard lock(state->mutex);
    EXPECT_FALSE(state->accepting);
    EXPECT_TRUE(state->closed);
}

TEST(ClipboardDispatcher, TheInstalledRunnerSendsWritersJobsToTheThread) {
    auto dispatcher = started();
    ASSERT_TRUE(dispatcher);
    ClipboardWriteThread thread;
    // The runner that the writer takes from this object leads to the dispatcher's thread, as the
    // thread id below shows.
    install_clipboard_writer(thread, dispatcher);
    ClipboardWriter writer;
    writer.runner = thread.runner();
    std::thread::id ran_on;
    EXPECT_EQ(run_clipboard_job(writer,
                                [&] {
                                    ran_on = std::this_thread::get_id();
                                    return kOk;
                                }),
              kOk);
    EXPECT_EQ(ran_on, dispatcher->thread_id());

    // Once stopped, writers that still hold the runner are refused.
    stop_clipboard_dispatcher(*dispatcher);
    EXPECT_EQ(run_clipboard_job(writer, [] { return kOk; }),
              error_of(kClipboardShuttingDownMessage));
}

TEST(ClipboardDispatcher, PendingJobsAreAnsweredInOrderWithTheMessage) {
    std::deque<QueuedClipboardJob> jobs;
    std::vector<std::future<ClipboardJobOutcome>> answers;
    bool ran = false;
    for (int k = 0; k < 3; ++k) {
        QueuedClipboardJob queued;
        // Taken before the move below, since the promise travels into the queue together with its
        // job.
        answers.push_back(queued.reply.get_future());
        queued.job = [&ran] {
            ran = true;
            return kOk;
        };
        jobs.push_back(std::move(queued));
    }
    fail_pending_clipboard_jobs(std::move(jobs), "gone");
    for (auto& answer : answers) {
        // A promise dropped without an answer would make get() throw, so each job needs its reply
        // even though it is not run.
        EXPECT_EQ(answer.get(), error_of("gone"));
    }
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qm
