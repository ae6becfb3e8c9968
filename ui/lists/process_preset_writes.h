#pragma once
// The process's record of preset writes: every change the process filter editor makes to the
// stored presets (add, rename, delete) is one write, registered with its intent (what was asked
// and on which snapshot of the list) and the writer that stores it, run off the UI thread, and
// completed as succeeded or failed. A live write is watched through its receipt; a failed write
// stays kept with its recovery draft (what the user had typed last) until a retry of it
// completes, so that a closed editor loses nothing: a new editor recovers it, and the quit gate
// reports it.
//
// Locks: the registry's lock first, then one write's state lock or its recovery lock, never both
// of one write's locks at once. All wake-up handles run after every lock is released. A lock that
// an exception left broken (BreakableMutex) is reported with the texts below, never worked on.
// Every text here is English only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "ui/lists/history_query.h"
#include "ui/lists/process_presets.h"
#include "uikit/app.h"

namespace qm {

// ----- What a write carries

enum class ProcessPresetOperation : std::uint8_t { Add, Rename, Delete };

// What the editor is composing: the new preset's name as typed, the ticked processes in the
// order they were ticked (no duplicates) and whether the foreground token is included.
struct ProcessPresetDraft {
    std::string name;
    std::vector<std::string> selected_exe_names;
    bool include_foreground = false;

    bool operator==(const ProcessPresetDraft&) const = default;
};

// An open rename: the preset it renames and the rename input's text.
struct ProcessPresetRenameDraft {
    std::string preset_id;
    std::string text;

    bool operator==(const ProcessPresetRenameDraft&) const = default;
};

// What a failed write gives back to an editor: the draft and the open rename, as last typed.
struct ProcessPresetRecoveryDraft {
    ProcessPresetDraft draft;
    std::optional<ProcessPresetRenameDraft> rename;

    bool operator==(const ProcessPresetRecoveryDraft&) const = default;
};

// One asked-for change: the operation, its target (the new preset's id for Add, the renamed or
// deleted preset's otherwise), the complete list to store (already changed), the editor's draft
// when it was asked, the preset to enable when it succeeds and the open rename.
struct ProcessPresetSaveIntent {
    ProcessPresetOperation operation = ProcessPresetOperation::Add;
    std::string target_id;
    std::vector<ProcessPreset> snapshot;
    ProcessPresetDraft draft;
    std::optional<std::string> enabled_id_after_save;
    std::optional<ProcessPresetRenameDraft> rename_draft;

    bool operator==(const ProcessPresetSaveIntent&) const = default;
};

// Stores a complete preset list: success or the error text (shown as it is). Runs on a
// background thread and may block.
using ProcessPresetWriter =
    std::function<Expected<void, std::string>(const std::vector<ProcessPreset>& presets)>;
// The writer an editor was given, shared with every write it starts (a retry reuses the writer
// of the write it retries).
using SharedProcessPresetWriter = std::shared_ptr<const ProcessPresetWriter>;

// A write's outcome so far.
struct ProcessPresetWriteState {
    enum class Kind : std::uint8_t { Pending, Succeeded, Failed };
    Kind kind = Kind::Pending;
    std::string error;  // the text of Failed

    static ProcessPresetWriteState failed(std::string text) {
        return {Kind::Failed, std::move(text)};
    }
    bool operator==(const ProcessPresetWriteState&) const = default;
};

// A wake-up handle; called once, on any thread, without a lock held.
using ProcessPresetWake = std::function<void()>;

// One write, shared by the registry, the writer task, the receipt task and the editor.
class ProcessPresetWrite {
public:
    ProcessPresetWrite(std::optional<std::uint64_t> retry_of, ProcessPresetSaveIntent intent,
                       SharedProcessPresetWriter writer, std::uint64_t write_id);

    const std::optional<std::uint64_t> retry_of;  // the failed write this one retries
    const ProcessPresetSaveIntent intent;
    const SharedProcessPresetWriter writer;
    const std::uint64_t write_id;

    // The receipt waiters (by handle key, each once) and the outcome, guarded by state_mutex.
    BreakableMutex state_mutex;
    std::map<std::uint64_t, ProcessPresetWake> receipt_waiters;
    ProcessPresetWriteState state;

    // The draft a recovery gives back, guarded by recovery_mutex; starts as the intent's.
    BreakableMutex recovery_mutex;
    ProcessPresetRecoveryDraft recovery;
};

using ProcessPresetWriteHandle = std::shared_ptr<ProcessPresetWrite>;

// The live and the failed writes, behind one lock (the guarded members below).
class ProcessPresetWriteRegistry {
public:
    BreakableMutex mutex;
    // Woken (and dropped) after every completion: callers that wait for the live writes to end.
    std::vector<ProcessPresetWake> waiters;
    // The last write id handed out; the first write gets 1.
    std::uint64_t next_write_id = 0;
    // Registered and not yet completed.
    std::map<std::uint64_t, ProcessPresetWriteHandle> live;
    // Completed with a failure and not yet replaced by a retry.
    std::map<std::uint64_t, ProcessPresetWriteHandle> failed;
};

// The App's registry (one per process, as the App is), made on first use; the history window's
// quit gate watches this one.
std::shared_ptr<ProcessPresetWriteRegistry> shared_process_preset_write_registry(uikit::App& app);

// A copy of a failed write: its intent, its error text, its recovery draft and its id; a
// recovery also hands over the write itself.
struct FailedProcessPresetWrite {
    ProcessPresetSaveIntent intent;
    std::string error;
    ProcessPresetRecoveryDraft recovery;
    std::uint64_t write_id = 0;
    ProcessPresetWriteHandle write;
};

// ----- The texts

inline constexpr std::string_view kProcessPresetIntentUnavailable =
    "Process preset save intent is unavailable.";
inline constexpr std::string_view kProcessPresetRegistryUnavailable =
    "Process preset write registry is unavailable.";
inline constexpr std::string_view kProcessPresetRegistryUnavailableOnCompletion =
    "Process preset write registry is unavailable; the submitted draft was retained.";
inline constexpr std::string_view kProcessPresetFailedSaveNotCurrent =
    "The failed process preset save is no longer current.";
inline constexpr std::string_view kProcessPresetAlreadyRetried =
    "The failed process preset save is already being retried.";
inline constexpr std::string_view kProcessPresetOtherOperation =
    "A different process preset operation cannot replace this failed save.";
inline constexpr std::string_view kProcessPresetSequenceExhausted =
    "Process preset write sequence is exhausted.";
inline constexpr std::string_view kProcessPresetWriterPanicked =
    "Process preset writer panicked; the submitted draft was retained.";
inline constexpr std::string_view kProcessPresetSaveInterrupted =
    "Process preset save was interrupted; the submitted draft was retained.";
inline constexpr std::string_view kProcessPresetReceiptUnavailable =
    "Process preset save receipt is unavailable.";
inline constexpr std::string_view kProcessPresetNotFailed =
    "The process preset save has not failed.";
inline constexpr std::string_view kProcessPresetRecoveryUnavailable =
    "Process preset recovery draft is unavailable.";
inline constexpr std::string_view kProcessPresetSaveFailedRetained =
    "Process preset save failed; the submitted draft was retained.";

// ----- The operations

// Registers a new write (retry_of none) or a retry of the failed write `retry_of`: refuses a
// retry of a write no longer kept, of another operation or target, or one already being retried,
// and an exhausted id counter; else the write, Pending, is live under the next id.
Expected<ProcessPresetWriteHandle, std::string> register_process_preset_write(
    ProcessPresetWriteRegistry& registry, ProcessPresetSaveIntent intent,
    SharedProcessPresetWriter writer, std::optional<std::uint64_t> retry_of);

// Completes a write with `error` (none: success): it leaves the live writes; a failure is kept
// (replacing the write it retried), a success drops the write it retried; then its receipt
// waiters and the registry's waiters are woken. With a broken registry lock only the write's
// state changes (to the completion text).
void complete_process_preset_write(ProcessPresetWriteRegistry& registry,
                                   const ProcessPresetWriteHandle& write,
                                   std::optional<std::string> error);

// The background body of one write: calls the writer with a copy of the snapshot (an escaping
// exception becomes the panic text) and completes the write. A job destroyed without having run
// (an executor dropping its queue at shutdown) completes it as interrupted.
class ProcessPresetWriterJob {
public:
    ProcessPresetWriterJob(std::shared_ptr<ProcessPresetWriteRegistry> registry,
                           ProcessPresetWriteHandle write);
    ProcessPresetWriterJob(ProcessPresetWriterJob&& other) noexcept;
    ProcessPresetWriterJob& operator=(ProcessPresetWriterJob&&) = delete;
    ProcessPresetWriterJob(const ProcessPresetWriterJob&) = delete;
    ~ProcessPresetWriterJob();

    void operator()();

private:
    std::shared_ptr<ProcessPresetWriteRegistry> registry_;
    ProcessPresetWriteHandle write_;  // none once completed (or moved from)
};

// The write's outcome, or kProcessPresetReceiptUnavailable for a broken state lock.
Expected<ProcessPresetWriteState, std::string> read_process_preset_receipt(
    const ProcessPresetWriteHandle& write);

// Registers `wake` under `key` (a key already registered is not added again) while the write is
// Pending; false when it is no longer Pending (or its state is unreadable): do not wait.
bool wait_for_process_preset_receipt(const ProcessPresetWriteHandle& write, std::uint64_t key,
                                     ProcessPresetWake wake);

// Whether the editor may offer "Retry save" for `write_id`: true when the registry is
// unavailable (the retry then reports it); false when the id is not kept as failed or a live
// write retries it; true otherwise.
bool can_retry_process_preset_write(ProcessPresetWriteRegistry& registry, std::uint64_t write_id);

// Every kept failed write whose state reads Failed, in write-id order (a write with a broken state
// lock is skipped); empty when the registry is unavailable.
std::vector<FailedProcessPresetWrite> snapshot_process_preset_writes(
    ProcessPresetWriteRegistry& registry);

// The failed write `write_id` with its write, to put back into an editor; it stays kept.
Expected<FailedProcessPresetWrite, std::string> recover_failed_process_preset_write(
    ProcessPresetWriteRegistry& registry, std::uint64_t write_id);

// Replaces the write's recovery draft (after every edit in the editor that watches it).
void keep_process_preset_recovery_draft(const ProcessPresetWriteHandle& write,
                                        ProcessPresetRecoveryDraft recovery);

// The kept failed writes (whatever their state reads), in write-id order, for the quit gate;
// empty when the registry is unavailable.
std::vector<ProcessPresetWriteHandle> kept_failed_process_preset_writes(
    ProcessPresetWriteRegistry& registry);

// Takes the next of the kept failed writes [next, end) and gives its error text, or
// kProcessPresetSaveFailedRetained when its state is unreadable or not Failed; none when none is
// left.
std::optional<std::string> first_failed_process_preset_message(
    std::vector<ProcessPresetWriteHandle>::const_iterator& next,
    std::vector<ProcessPresetWriteHandle>::const_iterator end);

// Calls `done` once no write is live (at once on this thread when none is; else on the thread
// that completes the last one) with the message of every kept failed write, in write-id order.
// With the registry unavailable it answers at once with kProcessPresetRegistryUnavailable.
void when_process_preset_writes_idle(std::shared_ptr<ProcessPresetWriteRegistry> registry,
                                     std::function<void(std::vector<std::string>)> done);

}  // namespace qm
