#include "ui/history/history_worker_registry.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

using uikit::App;
using uikit::AsyncApp;
using uikit::Task;

namespace {

// The App's global: the shared registry, so that the quit writer can hold it weakly.
struct HistoryWorkerRegistry {
    std::shared_ptr<HistoryWorkerRegistryState> state =
        std::make_shared<HistoryWorkerRegistryState>();
};

bool serves(const HistoryWorkerEntry& entry, const HistoryWorkerHost& host) {
    const std::weak_ptr<const void> given = host.worker_key();
    return !entry.host.owner_before(given) && !given.owner_before(entry.host);
}

// The quit gate's wait: every probe answered, the first failure text kept; then the entries
// that hold no failure leave the registry.
Task<void> probe_workers_for_quit(std::vector<UiReplyReceiver<std::optional<std::string>>> probes,
                                  std::weak_ptr<HistoryWorkerRegistryState> registry,
                                  LeaveReplySender reply, AsyncApp) {
    std::optional<std::string> first_failure;
    for (UiReplyReceiver<std::optional<std::string>>& probe : probes) {
        std::optional<std::optional<std::string>> answer = co_await probe;
        // A probe whose worker went without answering counts as the worker being unavailable.
        std::optional<std::string> failure =
            answer ? std::move(*answer)
                   : std::optional<std::string>(history_worker_unavailable_text());
        if (failure && !first_failure)
            first_failure = std::move(failure);
    }
    if (auto held = registry.lock()) {
        std::lock_guard lock(held->mutex);
        std::erase_if(held->entries, [](const std::shared_ptr<HistoryWorkerEntry>& entry) {
            return entry->state->lock()->failures.empty();
        });
    }
    if (first_failure) {
        reply.send(std::unexpected(std::move(*first_failure)));
    } else {
        reply.send({});
    }
}

QuitWriter history_operations_quit_writer(std::weak_ptr<HistoryWorkerRegistryState> registry) {
    QuitWriter writer;
    writer.name = "history operation workers";
    writer.flush = [registry](App& app) {
        LeaveReply reply = make_leave_reply(app);
        std::vector<std::shared_ptr<HistoryWorkerEntry>> entries;
        if (auto held = registry.lock()) {
            std::lock_guard lock(held->mutex);
            entries = held->entries;
        }
        std::vector<UiReplyReceiver<std::optional<std::string>>> probes;
        for (const std::shared_ptr<HistoryWorkerEntry>& entry : entries)
            probes.push_back(probe_history_worker(app, *entry));
        app.spawn([probes = std::move(probes), registry,
                   sender = std::move(reply.sender)](AsyncApp& cx) mutable {
               return probe_workers_for_quit(std::move(probes), registry, std::move(sender), cx);
           })
            .detach();
        return std::move(reply.receiver);
    };
    return writer;
}

[[noreturn]] void end_without_worker_thread() {
    std::fputs("failed to spawn thread\n", stderr);
    std::fflush(stderr);
    std::terminate();
}

// A reply shared between the job and the submitting side, so that a job the channel refused
// can still be answered by the submitter.
template <typename T>
HistoryReply<T> forward_to(std::shared_ptr<UiReplySender<T>> sender) {
    return [sender = std::move(sender)](T value) { sender->send(std::move(value)); };
}

}  // namespace

HistoryWorkerRegistryState& history_worker_registry(App& app) {
    if (!app.has_global<HistoryWorkerRegistry>()) {
        app.set_global(HistoryWorkerRegistry{});
        const std::shared_ptr<HistoryWorkerRegistryState>& state =
            app.global<HistoryWorkerRegistry>().state;
        state->quit_writer = register_quit_writer(app, QuitWriterKind::HistoryOperations,
                                                  history_operations_quit_writer(state));
    }
    return *app.global<HistoryWorkerRegistry>().state;
}

std::shared_ptr<HistoryWorkerEntry> start_history_worker(const HistoryWorkerHost& host,
                                                         HistoryOperationRunner run) {
    auto [sender, receiver] = make_channel<HistoryJob>();
    auto entry = std::make_shared<HistoryWorkerEntry>(HistoryWorkerEntry{
        std::move(sender), host.worker_key(), std::make_shared<Guarded<HistoryWorkerState>>()});
    try {
        std::thread(run_history_operation_worker, std::move(receiver), entry->state, std::move(run))
            .detach();
    } catch (const std::system_error&) {
        end_without_worker_thread();
    }
    return entry;
}

std::shared_ptr<HistoryWorkerEntry> acquire_history_worker(App& app,
                                                           const HistoryWorkerHost& host) {
    HistoryWorkerRegistryState& registry = history_worker_registry(app);
    std::lock_guard lock(registry.mutex);
    for (const std::shared_ptr<HistoryWorkerEntry>& entry : registry.entries) {
        if (serves(*entry, host))
            return entry;
    }
    registry.entries.push_back(start_history_worker(host));
    return registry.entries.back();
}

std::string history_worker_unavailable_text() {
    return std::string(
        process_ui_text("历史操作线程不可用", "History operation worker unavailable"));
}

HistorySubmission submit_history_operation(App& app, const HistoryWorkerEntry& entry,
                                           const HistoryWorkerHost& host,
                                           HistoryOperation operation,
                                           std::optional<std::uint64_t> retry_of) {
    UiReply<HistoryOperationReply> reply = make_ui_reply<HistoryOperationReply>(app);
    auto sender = std::make_shared<UiReplySender<HistoryOperationReply>>(std::move(reply.sender));
    auto state = entry.state->lock();
    const std::uint64_t sequence = ++state->next_sequence;
    ++state->in_flight;
    // Sent with the lock held, so that sequence numbers reach the channel in ascending order.
    const bool sent =
        entry.sender.send(host.history_job(retry_of, operation, sequence, forward_to(sender)));
    if (!sent) {
        if (state->in_flight > 0)
            --state->in_flight;
        std::string text = history_worker_unavailable_text();
        state->failures.insert_or_assign(sequence,
                                         HistoryOperationFailure{text, std::move(operation)});
        sender->send(std::unexpected(std::move(text)));
    }
    return HistorySubmission{sequence, std::move(reply.receiver)};
}

UiReplyReceiver<std::optional<std::string>> probe_history_worker(App& app,
                                                                 const HistoryWorkerEntry& entry) {
    UiReply<std::optional<std::string>> reply = make_ui_reply<std::optional<std::string>>(app);
    auto sender =
        std::make_shared<UiReplySender<std::optional<std::string>>>(std::move(reply.sender));
    auto state = entry.state->lock();
    if (!entry.sender.send(HistoryJob{HistoryJob::Probe{forward_to(sender)}}))
        sender->send(history_worker_unavailable_text());
    return std::move(reply.receiver);
}

std::vector<RecordedHistoryFailure> snapshot_history_failures(const HistoryWorkerEntry& entry) {
    std::vector<RecordedHistoryFailure> copies;
    auto state = entry.state->lock();
    for (const auto& [sequence, failure] : state->failures)
        copies.push_back(RecordedHistoryFailure{failure.text, failure.operation, sequence});
    return copies;
}

std::optional<RecordedHistoryFailure> oldest_add_text_failure(const HistoryWorkerEntry& entry) {
    auto state = entry.state->lock();
    for (const auto& [sequence, failure] : state->failures) {
        if (std::holds_alternative<HistoryOperation::AddText>(failure.operation.value))
            return RecordedHistoryFailure{failure.text, failure.operation, sequence};
    }
    return std::nullopt;
}

void forget_history_failure(const HistoryWorkerEntry& entry, std::uint64_t sequence) {
    entry.state->lock()->failures.erase(sequence);
}

}  // namespace qm
