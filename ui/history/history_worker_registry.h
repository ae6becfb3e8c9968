#pragma once
// The history operation workers as the history window reaches them: one worker thread per host
// core (its loop is core/history/service/history_worker.h), found again by host in the App's
// registry, so that every window of one host core shares one worker, one sequence space and one
// failure table. Submissions, probes and the failure table are used on the UI thread; replies
// come back on one-shot receivers that UI tasks await.
//
// The registry is a global of the App (made on first use), not of the process: the App is the
// one owner the start-up makes once. It registers the quit gate's "history operations" writer,
// whose flush probes every worker (the answer comes after every job submitted before it), fails
// with the first failure text a probe answers, and then drops the registry entries that hold no
// failure.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/history/service/history_worker.h"
#include "ui/history/quit_gate.h"
#include "uikit/app.h"
#include "uikit/executor.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"

namespace qm {

// ----- UiReply (uikit/ui_reply.h), as the history window has always named it

using uikit::make_ui_reply;
using uikit::UiReply;
using uikit::UiReplyReceiver;
using uikit::UiReplySender;

// ----- What the workers ask of the host

// The host a worker serves as the registry and the submissions ask it: who it is (so that every
// window of one host finds the one worker again) and the job that runs an operation on it.
class HistoryWorkerHost {
public:
    virtual ~HistoryWorkerHost() = default;
    // The host's identity: two handles of one host answer the same owner; the registry holds it
    // weakly, so an entry never keeps the host alive.
    virtual std::weak_ptr<const void> worker_key() const = 0;
    // The worker's job that runs `operation` on the host under `sequence` and answers on
    // `reply`.
    virtual HistoryJob history_job(std::optional<std::uint64_t> retry_of,
                                   const HistoryOperation& operation, std::uint64_t sequence,
                                   HistoryReply<HistoryOperationReply> reply) const = 0;
};

// ----- The registry

// One worker: the sending end of its job channel, the identity of the host it serves
// (HistoryWorkerHost::worker_key) and the state the worker thread shares.
struct HistoryWorkerEntry {
    ChannelSender<HistoryJob> sender;
    std::weak_ptr<const void> host;
    std::shared_ptr<Guarded<HistoryWorkerState>> state;
};

// The App's workers behind one lock, held only while the list is searched or changed.
struct HistoryWorkerRegistryState {
    std::mutex mutex;
    std::vector<std::shared_ptr<HistoryWorkerEntry>> entries;
    // The quit gate's writer that probes the workers.
    QuitWriterRegistration quit_writer;
};

// The App's registry, made (with its quit writer) on first use.
HistoryWorkerRegistryState& history_worker_registry(uikit::App& app);

// A new worker for `host`: its channel, its state (nothing issued, nothing in flight, no
// failure) and its thread, which runs every operation with `run` and ends once every sender of
// the channel is gone; nobody waits for it. Not registered. A thread that cannot be started
// ends the program ("failed to spawn thread").
std::shared_ptr<HistoryWorkerEntry> start_history_worker(
    const HistoryWorkerHost& host, HistoryOperationRunner run = run_history_operation);

// The registry's worker for `host`, started and registered when it has none.
std::shared_ptr<HistoryWorkerEntry> acquire_history_worker(uikit::App& app,
                                                           const HistoryWorkerHost& host);

// "History operation worker unavailable" in the UI language.
std::string history_worker_unavailable_text();

// A submitted job: its sequence number and the receiver of its reply.
struct HistorySubmission {
    std::uint64_t sequence = 0;
    UiReplyReceiver<HistoryOperationReply> reply;
};

// Issues the next sequence number and sends the operation as a job (in sequence order, under
// the state's lock). When the worker is gone the job fails at once: the failure is recorded
// under its number with the unavailable text and the reply is already answered with it.
HistorySubmission submit_history_operation(uikit::App& app, const HistoryWorkerEntry& entry,
                                           const HistoryWorkerHost& host,
                                           HistoryOperation operation,
                                           std::optional<std::uint64_t> retry_of);

// Asks the worker for its oldest failure text; the answer comes after every job submitted
// before, and at once with the unavailable text when the worker is gone.
UiReplyReceiver<std::optional<std::string>> probe_history_worker(uikit::App& app,
                                                                 const HistoryWorkerEntry& entry);

// One recorded failure with its sequence number.
struct RecordedHistoryFailure {
    std::string text;
    HistoryOperation operation;
    std::uint64_t sequence = 0;
    bool operator==(const RecordedHistoryFailure&) const = default;
};

// A copy of the failures, lowest sequence number first; the table is left as it is.
std::vector<RecordedHistoryFailure> snapshot_history_failures(const HistoryWorkerEntry& entry);
// The failure of the lowest number whose operation is an add-text, if any.
std::optional<RecordedHistoryFailure> oldest_add_text_failure(const HistoryWorkerEntry& entry);
// Removes one failure; nothing happens when it is not recorded.
void forget_history_failure(const HistoryWorkerEntry& entry, std::uint64_t sequence);

}  // namespace qm
