/*
 * Tracks preset writes from registration to outcome and wakes whoever waits for them. A registered
 * write sits among the live ones while ProcessPresetWriterJob runs its writer and passes the
 * result to complete_process_preset_write, which is where a write leaves the live map and may
 * enter the failed one. Readers copy what they need under the locks and use it afterwards. Ids
 * only grow, so the ordered maps also give the order in which writes were registered.
 */
#include "ui/lists/process_preset_writes.h"

#include <exception>
#include <limits>
#include <utility>

namespace qm {
namespace {

constexpr std::string_view kWriterMissing = "Process preset writer is unavailable.";

struct PresetWritesRegistryGlobal {
    std::shared_ptr<ProcessPresetWriteRegistry> registry =
        std::make_shared<ProcessPresetWriteRegistry>();
};

std::string text_of(std::string_view text) {
    return std::string(text);
}

// Runs handles already moved out of the shared state, so a wake may lock again or register a new
// waiter without changing the container in this loop. An empty handle is skipped, since calling an
// empty std::function throws.
void wake_all(std::vector<ProcessPresetWake>& wakes) {
    for (ProcessPresetWake& wake : wakes) {
        if (wake)
            wake();
    }
}

void wake_all(std::map<std::uint64_t, ProcessPresetWake>& wakes) {
    for (auto& [key, wake] : wakes) {
        if (wake)
            wake();
    }
}

// The write's state when it reads Failed; none otherwise or when unreadable.
std::optional<std::string> failed_text(ProcessPresetWrite& write) {
    const auto guard = write.state_mutex.lock();
    if (!guard || write.state.kind != ProcessPresetWriteState::Kind::Failed)
        return std::nullopt;
    return write.state.error;
}

// Walks the live writes, so the caller must hold the registry's lock. A retry that has completed
// is no longer live and does not count.
bool retried_by_live_write(const ProcessPresetWriteRegistry& registry, std::uint64_t write_id) {
    for (const auto& [id, write] : registry.live) {
        if (write->retry_of == write_id)
            return true;
    }
    return false;
}

// Every kept failed write, in write-id order; the caller holds the registry's lock.
std::vector<ProcessPresetWriteHandle> failed_writes_locked(
    const ProcessPresetWriteRegistry& registry) {
    std::vector<ProcessPresetWriteHandle> kept;
    kept.reserve(registry.failed.size());
    for (const auto& [id, write] : registry.failed)
        kept.push_back(write);
    return kept;
}

// The messages of every kept failed write; the caller holds the registry's lock.
std::vector<std::string> failed_messages_locked(const ProcessPresetWriteRegistry& registry) {
    const std::vector<ProcessPresetWriteHandle> kept = failed_writes_locked(registry);
    std::vector<std::string> messages;
    auto next = std::as_const(kept).begin();
    while (auto message = first_failed_process_preset_message(next, kept.cend()))
        messages.push_back(std::move(*message));
    return messages;
}

}  // namespace

ProcessPresetWrite::ProcessPresetWrite(std::optional<std::uint64_t> retry_of_write,
                                       ProcessPresetSaveIntent saved_intent,
                                       SharedProcessPresetWriter shared_writer, std::uint64_t id)
    : retry_of(retry_of_write),
      intent(std::move(saved_intent)),
      writer(std::move(shared_writer)),
      write_id(id),
      recovery{intent.draft, intent.rename_draft} {}

std::shared_ptr<ProcessPresetWriteRegistry> shared_process_preset_write_registry(uikit::App& app) {
    if (!app.has_global<PresetWritesRegistryGlobal>())
        app.set_global(PresetWritesRegistryGlobal{});
    return app.global<PresetWritesRegistryGlobal>().registry;
}

Expected<ProcessPresetWriteHandle, std::string> register_process_preset_write(
    ProcessPresetWriteRegistry& registry, ProcessPresetSaveIntent intent,
    SharedProcessPresetWriter writer, std::optional<std::uint64_t> retry_of) {
    // This one lock covers the checks and the insertion, so of two racing retries of the same
    // write the second finds the first already live and is refused.
    const auto guard = registry.mutex.lock();
    if (!guard)
        return std::unexpected(text_of(kProcessPresetRegistryUnavailable));
    if (retry_of) {
        const auto failed = registry.failed.find(*retry_of);
        if (failed == registry.failed.end())
            return std::unexpected(text_of(kProcessPresetFailedSaveNotCurrent));
        // Only the operation and the target must match; the snapshot and the drafts may differ, so
        // a retry can carry an edited name.
        const ProcessPresetSaveIntent& earlier = failed->second->intent;
        if (earlier.operation != intent.operation || earlier.target_id != intent.target_id)
            return std::unexpected(text_of(kProcessPresetOtherOperation));
        if (retried_by_live_write(registry, *retry_of))
            return std::unexpected(text_of(kProcessPresetAlreadyRetried));
    }
    // Stops before the increment could wrap to 0 and hand out ids again, which the maps use as
    // unique, ordered keys.
    if (registry.next_write_id == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(text_of(kProcessPresetSequenceExhausted));
    const std::uint64_t write_id = registry.next_write_id + 1;
    auto write = std::make_shared<ProcessPresetWrite>(retry_of, std::move(intent),
                                                      std::move(writer), write_id);
    registry.live.emplace(write_id, write);
    registry.next_write_id = write_id;
    return write;
}

void complete_process_preset_write(ProcessPresetWriteRegistry& registry,
                                   const ProcessPresetWriteHandle& write,
                                   std::optional<std::string> error) {
    // Both sets of handles are collected here and run after the block, when the guards have ended;
    // the waiter left by when_process_preset_writes_idle, for one, takes the registry's lock
    // again.
    std::map<std::uint64_t, ProcessPresetWake> receipt_waiters;
    std::vector<ProcessPresetWake> registry_waiters;
    {
        const auto guard = registry.mutex.lock();
        // With the registry unusable its maps are left alone, yet the write still leaves Pending
        // so that its receipt waiters stop waiting.
        if (!guard) {
            if (auto state = write->state_mutex.lock()) {
                write->state = ProcessPresetWriteState::failed(
                    text_of(kProcessPresetRegistryUnavailableOnCompletion));
                receipt_waiters = std::exchange(write->receipt_waiters, {});
            }
        } else {
            registry.live.erase(write->write_id);
            if (auto state = write->state_mutex.lock()) {
                write->state =
                    error ? ProcessPresetWriteState::failed(*error) : ProcessPresetWriteState{};
                if (!error)
                    write->state.kind = ProcessPresetWriteState::Kind::Succeeded;
                receipt_waiters = std::exchange(write->receipt_waiters, {});
            }
            // A retry takes the place of the write it retried whatever its own outcome. If write 3
            // failed and its retry 4 fails too, 3 is erased and 4 is kept; if 4 succeeds, 3 is
            // erased and nothing is added.
            if (write->retry_of)
                registry.failed.erase(*write->retry_of);
            if (error)
                registry.failed.insert_or_assign(write->write_id, write);
            registry_waiters = std::exchange(registry.waiters, {});
        }
    }
    wake_all(receipt_waiters);
    wake_all(registry_waiters);
}

ProcessPresetWriterJob::ProcessPresetWriterJob(std::shared_ptr<ProcessPresetWriteRegistry> registry,
                                               ProcessPresetWriteHandle write)
    : registry_(std::move(registry)), write_(std::move(write)) {}

// The source must end up without a write, or its destructor would complete the write as
// interrupted while the new job still has to run it.
ProcessPresetWriterJob::ProcessPresetWriterJob(ProcessPresetWriterJob&& other) noexcept
    : registry_(std::move(other.registry_)), write_(std::exchange(other.write_, nullptr)) {}

ProcessPresetWriterJob::~ProcessPresetWriterJob() {
    if (write_ && registry_)
        complete_process_preset_write(*registry_, write_, text_of(kProcessPresetSaveInterrupted));
}

void ProcessPresetWriterJob::operator()() {
    if (!write_ || !registry_)
        return;
    std::optional<std::string> error;
    // The copy of the snapshot is inside the try as well, so a failed allocation there ends as a
    // failed write instead of escaping the job.
    try {
        const std::vector<ProcessPreset> snapshot = write_->intent.snapshot;
        // A null pointer and an empty function both count as no writer and give their own text;
        // calling the empty one would throw and be reported as a panic.
        Expected<void, std::string> result =
            write_->writer && *write_->writer
                ? (*write_->writer)(snapshot)
                : Expected<void, std::string>(std::unexpected(std::string(kWriterMissing)));
        if (!result)
            error = std::move(result.error());
    } catch (...) {
        error = text_of(kProcessPresetWriterPanicked);
    }
    // Taking the write out first marks the job as done: the destructor and a second call find
    // write_ null and do nothing. The local handle keeps the write alive through the completion.
    const ProcessPresetWriteHandle write = std::exchange(write_, nullptr);
    complete_process_preset_write(*registry_, write, std::move(error));
}

Expected<ProcessPresetWriteState, std::string> read_process_preset_receipt(
    const ProcessPresetWriteHandle& write) {
    if (!write)
        return std::unexpected(text_of(kProcessPresetReceiptUnavailable));
    const auto guard = write->state_mutex.lock();
    if (!guard)
        return std::unexpected(text_of(kProcessPresetReceiptUnavailable));
    return write->state;
}

bool wait_for_process_preset_receipt(const ProcessPresetWriteHandle& write, std::uint64_t key,
                                     ProcessPresetWake wake) {
    if (!write)
        return false;
    // Completion sets the outcome and collects the handles under this same lock. It therefore
    // either comes first, and the answer here is false, or comes later and finds the handle; no
    // wake-up is lost in between.
    const auto guard = write->state_mutex.lock();
    if (!guard || write->state.kind != ProcessPresetWriteState::Kind::Pending)
        return false;
    // A second registration under the same key keeps the first handle, drops the new one and still
    // returns true.
    write->receipt_waiters.try_emplace(key, std::move(wake));
    return true;
}

bool can_retry_process_preset_write(ProcessPresetWriteRegistry& registry, std::uint64_t write_id) {
    const auto guard = registry.mutex.lock();
    if (!guard)
        return true;
    if (!registry.failed.contains(write_id))
        return false;
    return !retried_by_live_write(registry, write_id);
}

std::vector<FailedProcessPresetWrite> snapshot_process_preset_writes(
    ProcessPresetWriteRegistry& registry) {
    std::vector<FailedProcessPresetWrite> writes;
    const auto guard = registry.mutex.lock();
    if (!guard)
        return writes;
    for (const auto& [id, write] : registry.failed) {
        std::optional<std::string> error = failed_text(*write);
        if (!error)
            continue;
        FailedProcessPresetWrite copy{.intent = write->intent,
                                      .error = std::move(*error),
                                      .recovery = {},
                                      .write_id = id,
                                      .write = nullptr};
        if (const auto recovery = write->recovery_mutex.lock()) {
            copy.recovery = write->recovery;
        } else {
            // An unreadable recovery draft falls back to the drafts the write was submitted with;
            // the intent is const and needs no lock. recover_failed_process_preset_write refuses
            // in the same case.
            copy.recovery = {write->intent.draft, write->intent.rename_draft};
        }
        writes.push_back(std::move(copy));
    }
    return writes;
}

Expected<FailedProcessPresetWrite, std::string> recover_failed_process_preset_write(
    ProcessPresetWriteRegistry& registry, std::uint64_t write_id) {
    const auto guard = registry.mutex.lock();
    if (!guard)
        return std::unexpected(text_of(kProcessPresetRegistryUnavailable));
    // While a retry is live, its completion is due to erase this write from the failed ones, so it
    // is not handed to an editor.
    if (retried_by_live_write(registry, write_id))
        return std::unexpected(text_of(kProcessPresetAlreadyRetried));
    const auto found = registry.failed.find(write_id);
    if (found == registry.failed.end())
        return std::unexpected(text_of(kProcessPresetFailedSaveNotCurrent));
    const ProcessPresetWriteHandle& write = found->second;
    std::string error;
    {
        const auto state = write->state_mutex.lock();
        if (!state)
            return std::unexpected(text_of(kProcessPresetReceiptUnavailable));
        if (write->state.kind != ProcessPresetWriteState::Kind::Failed)
            return std::unexpected(text_of(kProcessPresetNotFailed));
        error = write->state.error;
    }
    ProcessPresetRecoveryDraft recovery;
    {
        const auto kept = write->recovery_mutex.lock();
        if (!kept)
            return std::unexpected(text_of(kProcessPresetRecoveryUnavailable));
        recovery = write->recovery;
    }
    return FailedProcessPresetWrite{.intent = write->intent,
                                    .error = std::move(error),
                                    .recovery = std::move(recovery),
                                    .write_id = write_id,
                                    .write = write};
}

void keep_process_preset_recovery_draft(const ProcessPresetWriteHandle& write,
                                        ProcessPresetRecoveryDraft recovery) {
    if (!write)
        return;
    if (const auto guard = write->recovery_mutex.lock())
        write->recovery = std::move(recovery);
}

std::vector<ProcessPresetWriteHandle> kept_failed_process_preset_writes(
    ProcessPresetWriteRegistry& registry) {
    const auto guard = registry.mutex.lock();
    if (!guard)
        return {};
    return failed_writes_locked(registry);
}

std::optional<std::string> first_failed_process_preset_message(
    std::vector<ProcessPresetWriteHandle>::const_iterator& next,
    std::vector<ProcessPresetWriteHandle>::const_iterator end) {
    if (next == end)
        return std::nullopt;
    const ProcessPresetWriteHandle& write = *next++;
    std::optional<std::string> text = write ? failed_text(*write) : std::nullopt;
    // An empty text would hide the failure from the quit's message.
    if (!text || text->empty())
        return text_of(kProcessPresetSaveFailedRetained);
    return text;
}

// Looks at the registry once and, if a write is live, leaves a waiter that calls this function
// again. With writes 5 and 6 live, completing 5 wakes the waiter, which finds 6 and registers
// anew; completing 6 wakes it again and `done` gets the messages.
void when_process_preset_writes_idle(std::shared_ptr<ProcessPresetWriteRegistry> registry,
                                     std::function<void(std::vector<std::string>)> done) {
    std::vector<std::string> messages;
    {
        const auto guard = registry->mutex.lock();
        if (!guard) {
            messages.push_back(text_of(kProcessPresetRegistryUnavailable));
        } else if (!registry->live.empty()) {
            // Woken after the next completion: asks again, since more writes may still be live.
            auto shared_done =
                std::make_shared<std::function<void(std::vector<std::string>)>>(std::move(done));
            // The registry owns this waiter, so a shared_ptr captured in it would make the
            // registry keep itself alive.
            std::weak_ptr<ProcessPresetWriteRegistry> weak = registry;
            registry->waiters.push_back([weak, shared_done] {
                if (auto alive = weak.lock())
                    when_process_preset_writes_idle(std::move(alive), std::move(*shared_done));
            });
            return;
        } else {
            messages = failed_messages_locked(*registry);
        }
    }
    // Runs outside the guarded block, so the callback may use the registry itself.
    done(std::move(messages));
}

}  // namespace qm
