#include "ui/lists/process_preset_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

using WriteKind = ProcessPresetWriteState::Kind;

constexpr std::string_view kStoreConflict = "进程筛选预设已在另一窗口更新，请重新加载后再保存。";

// Leaves the mutex broken, as an exception escaping while it is held does.
void break_preset_lock(BreakableMutex& mutex) {
    try {
        auto guard = mutex.lock();
        throw std::runtime_error("the holder failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(mutex.broken());
}

ProcessPresetSaveIntent preset_intent(ProcessPresetOperation operation, std::string target,
                                      std::string typed_name = "typed") {
    ProcessPresetSaveIntent intent;
    intent.operation = operation;
    intent.target_id = std::move(target);
    intent.snapshot = {{"p1", "One", {"code"}}};
    intent.draft = {std::move(typed_name), {"code"}, false};
    return intent;
}

SharedProcessPresetWriter preset_writer(ProcessPresetWriter writer) {
    return std::make_shared<const ProcessPresetWriter>(std::move(writer));
}

SharedProcessPresetWriter answering(std::optional<std::string> error) {
    return preset_writer([error](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
        if (error)
            return std::unexpected(*error);
        return {};
    });
}

class PresetWrites : public ::testing::Test {
protected:
    std::shared_ptr<ProcessPresetWriteRegistry> registry_ =
        std::make_shared<ProcessPresetWriteRegistry>();

    ProcessPresetWriteHandle start(ProcessPresetSaveIntent intent, SharedProcessPresetWriter writer,
                                   std::optional<std::uint64_t> retry_of = std::nullopt) {
        auto write = register_process_preset_write(*registry_, std::move(intent), std::move(writer),
                                                   retry_of);
        EXPECT_TRUE(write.has_value()) << write.error();
        return write.value_or(nullptr);
    }
    // Registers and runs one write; the write.
    ProcessPresetWriteHandle run(ProcessPresetSaveIntent intent, SharedProcessPresetWriter writer,
                                 std::optional<std::uint64_t> retry_of = std::nullopt) {
        ProcessPresetWriteHandle write = start(std::move(intent), std::move(writer), retry_of);
        if (write)
            ProcessPresetWriterJob(registry_, write)();
        return write;
    }
    std::vector<std::uint64_t> kept_ids() {
        std::vector<std::uint64_t> ids;
        for (const FailedProcessPresetWrite& failed : snapshot_process_preset_writes(*registry_))
            ids.push_back(failed.write_id);
        return ids;
    }
    static ProcessPresetWriteState receipt_of(const ProcessPresetWriteHandle& write) {
        auto receipt = read_process_preset_receipt(write);
        EXPECT_TRUE(receipt.has_value()) << receipt.error();
        return receipt.value_or(ProcessPresetWriteState{});
    }
};

TEST_F(PresetWrites, WritesAreNumberedInOrderAndAFailureIsKeptWithItsDraft) {
    std::vector<ProcessPreset> seen;
    ProcessPresetWriteHandle first = start(preset_intent(ProcessPresetOperation::Add, "pf_a"),
                                           preset_writer([&](const std::vector<ProcessPreset>& p) {
                                               seen = p;
                                               return Expected<void, std::string>{};
                                           }));
    ProcessPresetWriteHandle second = start(preset_intent(ProcessPresetOperation::Rename, "p1"),
                                            answering(std::string(kStoreConflict)));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->write_id, 1u);
    EXPECT_EQ(second->write_id, 2u);
    EXPECT_EQ(receipt_of(first).kind, WriteKind::Pending);
    EXPECT_EQ(registry_->live.size(), 2u);

    ProcessPresetWriterJob(registry_, first)();
    EXPECT_EQ(receipt_of(first).kind, WriteKind::Succeeded);
    EXPECT_EQ(seen, first->intent.snapshot);
    EXPECT_TRUE(kept_ids().empty());

    ProcessPresetWriterJob(registry_, second)();
    EXPECT_EQ(receipt_of(second), ProcessPresetWriteState::failed(std::string(kStoreConflict)));
    EXPECT_TRUE(registry_->live.empty());
    const std::vector<FailedProcessPresetWrite> kept = snapshot_process_preset_writes(*registry_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].write_id, 2u);
    EXPECT_EQ(kept[0].error, kStoreConflict);
    EXPECT_EQ(kept[0].intent, second->intent);
    EXPECT_EQ(kept[0].recovery.draft.name, "typed");
    EXPECT_TRUE(can_retry_process_preset_write(*registry_, 2));
    EXPECT_FALSE(can_retry_process_preset_write(*registry_, 1));
}

TEST_F(PresetWrites, ARetryMustMatchItsFailedWriteAndOnlyOneRunsAtATime) {
    ProcessPresetWriteHandle failed =
        run(preset_intent(ProcessPresetOperation::Delete, "p9"), answering("disk full"));
    ASSERT_TRUE(failed);
    struct Case {
        const char* what;
        ProcessPresetSaveIntent intent;
        std::uint64_t retry_of;
        std::string_view refusal;
    };
    const std::vector<Case> refused = {
        {"unknown id", preset_intent(ProcessPresetOperation::Delete, "p9"), 7,
         kProcessPresetFailedSaveNotCurrent},
        {"other operation", preset_intent(ProcessPresetOperation::Rename, "p9"), failed->write_id,
         kProcessPresetOtherOperation},
        {"other target", preset_intent(ProcessPresetOperation::Delete, "p8"), failed->write_id,
         kProcessPresetOtherOperation},
    };
    for (const Case& c : refused) {
        auto write = register_process_preset_write(*registry_, c.intent, answering(std::nullopt),
                                                   c.retry_of);
        ASSERT_FALSE(write.has_value()) << c.what;
        EXPECT_EQ(write.error(), c.refusal) << c.what;
    }

    // The first retry is live: a second one, and a recovery, are refused until it ends.
    ProcessPresetWriteHandle retry = start(preset_intent(ProcessPresetOperation::Delete, "p9"),
                                           answering("still full"), failed->write_id);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->retry_of, failed->write_id);
    auto again = register_process_preset_write(*registry_,
                                               preset_intent(ProcessPresetOperation::Delete, "p9"),
                                               answering(std::nullopt), failed->write_id);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kProcessPresetAlreadyRetried);
    EXPECT_EQ(recover_failed_process_preset_write(*registry_, failed->write_id).error(),
              kProcessPresetAlreadyRetried);
    EXPECT_FALSE(can_retry_process_preset_write(*registry_, failed->write_id));

    // A retry that fails replaces the write it retried: one kept.
    ProcessPresetWriterJob(registry_, retry)();
    EXPECT_EQ(kept_ids(), std::vector<std::uint64_t>{retry->write_id});
    // A retry that succeeds removes it.
    ProcessPresetWriteHandle last = run(preset_intent(ProcessPresetOperation::Delete, "p9"),
                                        answering(std::nullopt), retry->write_id);
    ASSERT_TRUE(last);
    EXPECT_EQ(receipt_of(last).kind, WriteKind::Succeeded);
    EXPECT_TRUE(kept_ids().empty());
}

TEST_F(PresetWrites, AThrowingWriterAndAJobThatNeverRanFailWithTheDraftKept) {
    ProcessPresetWriteHandle thrown =
        run(preset_intent(ProcessPresetOperation::Add, "pf_a"),
            preset_writer([](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
                throw std::runtime_error("the store crashed");
            }));
    ASSERT_TRUE(thrown);
    EXPECT_EQ(receipt_of(thrown).error, kProcessPresetWriterPanicked);

    std::atomic<bool> called{false};
    ProcessPresetWriteHandle dropped =
        start(preset_intent(ProcessPresetOperation::Add, "pf_b"),
              preset_writer([&](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
                  called = true;
                  return {};
              }));
    {
        // Moved, then dropped unrun (an executor clearing its queue at shutdown): completed once.
        ProcessPresetWriterJob job(registry_, dropped);
        ProcessPresetWriterJob moved(std::move(job));
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(receipt_of(dropped).error, kProcessPresetSaveInterrupted);
    EXPECT_EQ(kept_ids(), (std::vector<std::uint64_t>{thrown->write_id, dropped->write_id}));
}

TEST_F(PresetWrites, WriteIdsEndAtTheLargestValue) {
    registry_->next_write_id = std::numeric_limits<std::uint64_t>::max() - 1;
    ProcessPresetWriteHandle last =
        start(preset_intent(ProcessPresetOperation::Add, "pf_a"), answering(std::nullopt));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->write_id, std::numeric_limits<std::uint64_t>::max());
    auto refused = register_process_preset_write(*registry_,
                                                 preset_intent(ProcessPresetOperation::Add, "pf_b"),
                                                 answering(std::nullopt), std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kProcessPresetSequenceExhausted);
    EXPECT_EQ(registry_->live.size(), 1u);
}

TEST_F(PresetWrites, ReceiptWaitersAreWokenOnceAfterTheOutcome) {
    ProcessPresetWriteHandle write =
        start(preset_intent(ProcessPresetOperation::Add, "pf_a"), answering("refused"));
    ASSERT_TRUE(write);
    std::vector<std::string> woken;
    std::optional<ProcessPresetWriteState> state_seen;
    EXPECT_TRUE(wait_for_process_preset_receipt(write, 1, [&] {
        woken.push_back("one");
        // Woken without the write's lock held: the receipt is readable from the wake.
        state_seen = read_process_preset_receipt(write).value();
    }));
    // The same key again is not added twice.
    EXPECT_TRUE(wait_for_process_preset_receipt(write, 1, [&] { woken.push_back("again"); }));
    EXPECT_TRUE(wait_for_process_preset_receipt(write, 2, [&] { woken.push_back("two"); }));
    bool registry_woken = false;
    registry_->waiters.push_back([&] { registry_woken = true; });

    ProcessPresetWriterJob(registry_, write)();
    EXPECT_EQ(woken, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(state_seen, ProcessPresetWriteState::failed("refused"));
    EXPECT_TRUE(registry_woken);
    EXPECT_TRUE(registry_->waiters.empty());
    // Ended: nothing to wait for.
    EXPECT_FALSE(wait_for_process_preset_receipt(write, 3, [&] { woken.push_back("late"); }));
    EXPECT_EQ(woken.size(), 2u);
}

TEST_F(PresetWrites, ABrokenRegistryIsReportedByEveryOperationAndNeverTouched) {
    ProcessPresetWriteHandle live =
        start(preset_intent(ProcessPresetOperation::Add, "pf_a"), answering("refused"));
    ASSERT_TRUE(live);
    bool receipt_woken = false;
    ASSERT_TRUE(wait_for_process_preset_receipt(live, 1, [&] { receipt_woken = true; }));
    break_preset_lock(registry_->mutex);

    auto registered = register_process_preset_write(
        *registry_, preset_intent(ProcessPresetOperation::Add, "pf_b"), answering(std::nullopt),
        std::nullopt);
    EXPECT_EQ(registered.error(), "Process preset write registry is unavailable.");
    EXPECT_EQ(recover_failed_process_preset_write(*registry_, 1).error(),
              "Process preset write registry is unavailable.");
    // The editor may still offer the retry: the retry itself then says why it cannot run.
    EXPECT_TRUE(can_retry_process_preset_write(*registry_, 1));
    EXPECT_TRUE(snapshot_process_preset_writes(*registry_).empty());
    EXPECT_TRUE(kept_failed_process_preset_writes(*registry_).empty());

    // The live write still ends, with the completion text, and its receipt is woken.
    ProcessPresetWriterJob(registry_, live)();
    EXPECT_EQ(receipt_of(live).error,
              "Process preset write registry is unavailable; the submitted draft was retained.");
    EXPECT_TRUE(receipt_woken);

    // A quit cannot tell what was kept: it is refused with the registry's text.
    std::optional<std::vector<std::string>> idle;
    when_process_preset_writes_idle(registry_, [&](std::vector<std::string> m) { idle = m; });
    EXPECT_EQ(idle, std::vector<std::string>{"Process preset write registry is unavailable."});
}

TEST_F(PresetWrites, ABrokenWriteLockKeepsItsStateButTheMapsStillMove) {
    ProcessPresetWriteHandle write =
        start(preset_intent(ProcessPresetOperation::Add, "pf_a"), answering("refused"));
    ASSERT_TRUE(write);
    break_preset_lock(write->state_mutex);
    EXPECT_EQ(read_process_preset_receipt(write).error(),
              "Process preset save receipt is unavailable.");
    EXPECT_FALSE(wait_for_process_preset_receipt(write, 1, [] {}));

    ProcessPresetWriterJob(registry_, write)();
    EXPECT_TRUE(registry_->live.empty());
    EXPECT_EQ(registry_->failed.count(write->write_id), 1u);
    EXPECT_EQ(write->state.kind, WriteKind::Pending);
    // The snapshot skips it; recovery and the quit say what they can.
    EXPECT_TRUE(snapshot_process_preset_writes(*registry_).empty());
    EXPECT_EQ(recover_failed_process_preset_write(*registry_, write->write_id).error(),
              "Process preset save receipt is unavailable.");
    const std::vector<ProcessPresetWriteHandle> kept =
        kept_failed_process_preset_writes(*registry_);
    auto next = kept.cbegin();
    EXPECT_EQ(first_failed_process_preset_message(next, kept.cend()),
              "Process preset save failed; the submitted draft was retained.");
    EXPECT_EQ(first_failed_process_preset_message(next, kept.cend()), std::nullopt);
}

TEST_F(PresetWrites, RecoveryGivesTheDraftAsLastTypedAndKeepsTheWrite) {
    ProcessPresetWriteHandle failed =
        run(preset_intent(ProcessPresetOperation::Rename, "p1", "first"), answering("refused"));
    ASSERT_TRUE(failed);
    const ProcessPresetRecoveryDraft typed_later{{"second", {"code", "vim"}, true},
                                                 ProcessPresetRenameDraft{"p1", "Renamed"}};
    keep_process_preset_recovery_draft(failed, typed_later);

    auto recovered = recover_failed_process_preset_write(*registry_, failed->write_id);
    ASSERT_TRUE(recovered.has_value()) << recovered.error();
    EXPECT_EQ(recovered->recovery, typed_later);
    EXPECT_EQ(recovered->intent.draft.name, "first");
    EXPECT_EQ(recovered->error, "refused");
    EXPECT_EQ(recovered->write, failed);
    EXPECT_EQ(kept_ids(), std::vector<std::uint64_t>{failed->write_id});
    EXPECT_EQ(snapshot_process_preset_writes(*registry_).at(0).recovery, typed_later);

    EXPECT_EQ(recover_failed_process_preset_write(*registry_, 99).error(),
              "The failed process preset save is no longer current.");
    break_preset_lock(failed->recovery_mutex);
    EXPECT_EQ(recover_failed_process_preset_write(*registry_, failed->write_id).error(),
              "Process preset recovery draft is unavailable.");
}

TEST_F(PresetWrites, AKeptWriteThatDidNotFailIsNotRecovered) {
    // Only a completion puts a write among the failed ones; one placed there otherwise (still
    // pending) is refused rather than handed to an editor as a failure.
    ProcessPresetWriteHandle pending =
        start(preset_intent(ProcessPresetOperation::Add, "pf_a"), answering(std::nullopt));
    ASSERT_TRUE(pending);
    registry_->live.clear();
    registry_->failed.emplace(pending->write_id, pending);
    EXPECT_EQ(recover_failed_process_preset_write(*registry_, pending->write_id).error(),
              "The process preset save has not failed.");
}

TEST_F(PresetWrites, TheQuitWaitsForLiveWritesAndReadsEveryKeptFailure) {
    run(preset_intent(ProcessPresetOperation::Add, "pf_a"), answering("disk full"));
    run(preset_intent(ProcessPresetOperation::Add, "pf_b"), answering(std::string()));
    run(preset_intent(ProcessPresetOperation::Add, "pf_c"), answering(std::nullopt));
    ProcessPresetWriteHandle live = start(preset_intent(ProcessPresetOperation::Add, "pf_d"),
                                          answering(std::string(kStoreConflict)));
    ASSERT_TRUE(live);

    std::optional<std::vector<std::string>> idle;
    when_process_preset_writes_idle(registry_, [&](std::vector<std::string> m) { idle = m; });
    EXPECT_FALSE(idle.has_value());
    ProcessPresetWriterJob(registry_, live)();
    EXPECT_EQ(idle, (std::vector<std::string>{
                        "disk full",
                        "Process preset save failed; the submitted draft was retained.",
                        std::string(kStoreConflict),
                    }));
}

}  // namespace
}  // namespace qm
