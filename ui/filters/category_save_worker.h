#pragma once
// The category save worker: every window's category saves are written off the UI thread by one
// worker thread ("clip-filter-tab-writes", which the system cuts to "clip-filter-tab"), one at a
// time, in the order they were accepted.
//
// A window submits a save on the UI thread and learns at once whether it was accepted; the
// outcome comes back later on a one-shot completion that a UI task awaits. A failed save is
// kept, with the draft the user typed, in the state's failed map (one entry per session key)
// until a later save of that session succeeds, it is recovered into an editor or the user gives
// it up (failed_category_saves.h). The quit gate waits on a barrier that opens when the worker
// has nothing left to do.
//
// The state is one per process (category_save_state), created on first use and never dropped;
// one mutex guards all of it. The worker thread holds a share of the state while it lives and
// starts only when a job is accepted while no worker runs; it ends when it finds the queue empty,
// answering every barrier waiter in the same locked section, so no accepted job is ever left
// without a worker. The writer of a new save holds a share of the editor's host, which keeps the
// host alive until the job is written. A process that ends without passing the quit gate may
// leave accepted saves unwritten, never half written: the configuration write replaces whole
// files.
//
// The quit gate's writer: drain_category_saves as its flush (a failure summary is the quit's
// failure text; a barrier that closed unanswered is the kind's "unavailable" text) and
// set_category_save_exit_pending as its exit lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/filters/category_tabs_host.h"
#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"

namespace qm {

// The worker thread's name (the system keeps its first 15 bytes).
inline constexpr std::string_view kCategorySaveThreadName = "clip-filter-tab-writes";

// ----- Jobs

// A save's outcome: success or the error text.
using CategorySaveResult = Expected<void, std::string>;

// Stores a save text; success or the error text. Called on the worker thread with the state
// unlocked; it may take long. Shared by the jobs and the failed save that reuse it.
using CategorySaveWriter = std::function<CategorySaveResult(std::string_view save_text)>;

// What a window hands over.
struct CategorySaveRequest {
    std::string save_text;       // the category JSON text to store
    std::string draft_text;      // the category JSON text to give back if the save fails
    std::string data_root_text;  // the host's data root (read_data_root_text) at the save
};

// The submitter's end of a job's completion: the outcome, or none when the worker side dropped
// it unanswered.
using CategorySaveCompletion = uikit::UiReplyReceiver<CategorySaveResult>;

// One accepted save.
struct CategorySaveJob {
    CategorySaveRequest request;
    CategorySaveWriter writer;
    std::uint64_t session_key = 0;
    std::uint64_t write_id = 0;
    uikit::UiReplySender<CategorySaveResult> completion;
};

// A kept failed save: the job's texts and writer with its error.
struct FailedCategorySave {
    std::string save_text;
    std::string draft_text;
    std::string data_root_text;
    std::string error;
    std::uint64_t write_id = 0;
    CategorySaveWriter writer;
    std::uint64_t session_key = 0;
};

// The barrier's answer: the summary of the kept failed saves (none when there is none); the
// waiter closes without an answer when its sender was dropped.
using CategorySaveBarrier = uikit::UiReplyReceiver<std::optional<std::string>>;

// Starts `body` on a new detached thread named kCategorySaveThreadName; the system's error text
// when the thread could not be created (the body then never runs).
using CategorySaveThreadStarter =
    std::function<Expected<void, std::string>(std::move_only_function<void()> body)>;

// The starter of the real worker thread (named, default stack, detached).
CategorySaveThreadStarter default_category_save_thread_starter();

// ----- The state

class CategorySaveState : public std::enable_shared_from_this<CategorySaveState> {
    struct Passkey {};

public:
    explicit CategorySaveState(Passkey, CategorySaveThreadStarter starter);

    // A state of its own (tests, or a process that keeps several); `starter` starts its worker.
    static std::shared_ptr<CategorySaveState> create(
        CategorySaveThreadStarter starter = default_category_save_thread_starter());

    // Guards every field below.
    mutable std::mutex mutex;
    std::deque<CategorySaveJob> queue;  // accepted, not yet taken
    std::vector<uikit::UiReplySender<std::optional<std::string>>> waiters;  // barrier waiters
    std::set<std::uint64_t> in_flight;  // session keys with a job queued or written
    std::uint64_t next_write_id = 0;    // the last write id handed out
    std::map<std::uint64_t, FailedCategorySave> failed;  // by session key
    bool exit_pending = false;                           // quitting: no new save is accepted
    bool worker_running = false;                         // a worker exists and has not drained

    // Set at creation and never changed.
    const CategorySaveThreadStarter start_thread;
};

// The process's state, made on first use and never dropped.
const std::shared_ptr<CategorySaveState>& category_save_state();

// A fresh editing-session key from the process-wide counter (0 for the first editor, then 1, 2
// and so on); no lock.
std::uint64_t next_category_session_key();

// A message of the category saves in the UI language of the process.
std::string category_save_text(std::string_view chinese, std::string_view english);

// ----- Submitting and the worker

struct AcceptedCategorySave {
    std::uint64_t write_id = 0;
    CategorySaveCompletion completion;
};

// Accepts a save of `session_key` on the UI thread, or refuses it (nothing in the state changes
// and the caller keeps its draft). Refusals, checked in this order: with `replace`, the failed
// entry of the key is gone or holds another write id than `expected_write_id`; exit pending; a
// save of the key is in flight; write ids used up. An accepted save is written by the running
// worker, or by one started now; when that thread cannot start, every queued job fails with
// "Category save worker could not start: <system text>" (the UI language's form) and the save
// is still accepted. The completion resumes its task on `app`'s UI thread.
Expected<AcceptedCategorySave, std::string> submit_category_save(
    uikit::App& app, CategorySaveState& state, std::uint64_t session_key, bool replace,
    std::uint64_t expected_write_id, CategorySaveWriter writer, CategorySaveRequest request);

// The worker thread's body: writes the queued jobs one by one (a writer that throws fails its
// job with "Category save worker failed. Retry or explicitly discard this save."), logs each
// failure as "category save failed (<session key>): <error>", and ends once the queue is empty.
void run_category_save_worker(std::shared_ptr<CategorySaveState> state);

// Records a finished job (in_flight, failed) under the mutex, then answers its completion.
void finish_category_save_job(CategorySaveState& state, CategorySaveJob job,
                              CategorySaveResult result);

// The worker's end, with the mutex held by the caller: worker_running := false, and every waiter
// gets a copy of the failure summary.
void release_category_save_waiters(CategorySaveState& state);

// ----- Barrier and quit

// A barrier waiter: answered at once when no worker runs and no save is in flight, else when the
// worker drains. Resumes its task on `app`'s UI thread.
CategorySaveBarrier register_category_save_waiter(uikit::App& app, CategorySaveState& state);

// Holds back (true) or accepts again (false) new saves; saves already accepted are still
// written. The history window's exit lock.
void set_category_save_exit_pending(CategorySaveState& state, bool pending);

// What the quit gate learns once no category save is pending.
struct CategorySavesDrained {
    // False when a barrier waiter closed unanswered (the barrier is unavailable).
    bool answered = true;
    // The summary of the kept failed saves, none when there is none.
    std::optional<std::string> failures;
};

// The quit gate's wait: registers a waiter and awaits it, again while a worker runs or a save is
// in flight, until the state is idle. Runs on `app`'s UI thread.
uikit::Task<CategorySavesDrained> drain_category_saves(uikit::App& app,
                                                       std::shared_ptr<CategorySaveState> state);

// The editor's wait for its save: the outcome, or "Category save worker is unavailable." (the UI
// language's form) when the completion closed unanswered.
uikit::Task<CategorySaveResult> await_category_save_result(CategorySaveCompletion completion);

// ----- The writer of new saves

// None, or the "text" of every message of the form reply whose "level" is "error", joined by
// line feeds.
std::optional<std::string> read_form_messages(const Json& reply);

// Stores `save_text` (sent as a JSON string) as the "FilterItems" of the "clip" configuration
// through the settings-form update, on the calling thread: its error text, or the reply's
// error-level messages, or success.
CategorySaveResult write_filter_items(const CategoryTabsHost& host, std::string_view save_text);

// write_filter_items bound to `host`, which the writer shares.
CategorySaveWriter filter_items_writer(std::shared_ptr<const CategoryTabsHost> host);

}  // namespace qm
