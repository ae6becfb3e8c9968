/*
 * Runs clipboard write jobs against in-memory clipboards and checks what ends up on them, which
 * error comes back and which sequence number is recorded. commit_clipboard_write does the work on
 * the calling thread: it honours the headless flag, the sequence guard and the write check, then
 * writes the payload, trying again while the clipboard is busy. dispatch_clipboard_write hands
 * that same commit to the writer's runner. A job is moved into the call, so a test keeps its own
 * pointer to the sequence cell beforehand.
 */
#include "core/clipboard/write/clipboard_commit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/support/fake_clipboard.h"

namespace qm {
namespace {

using test::wide_nul;

// The simulated clipboard is built with this id and so reports content written through it as its
// own; copies made under the other id stand for another program.
constexpr platform::ProcessId kOwnProcess = 4242;
constexpr platform::ProcessId kOtherProcess = 77;

// Starts with text copied by another process, so a failed write can be told from a successful one
// by whether that text is still there.
struct CommitFixture {
    std::shared_ptr<platform::SimClipboard> clipboard =
        std::make_shared<platform::SimClipboard>(kOwnProcess);
    // Must be declared after clipboard: members are initialised in declaration order and this one
    // copies the pointer. Both then refer to the same clipboard, which lets a test look at what
    // the writer did.
    ClipboardWriter writer{clipboard, false, {}};

    CommitFixture() {
        clipboard->copy_from(kOtherProcess, {{"CF_UNICODETEXT", wide_nul("before")}});
    }

    std::vector<platform::ClipboardEntry> content() {
        std::vector<platform::ClipboardEntry> entries;
        const auto formats = clipboard->available_formats();
        for (const std::string& format : *formats) {
            // The result is dereferenced without a check, so the clipboard has to be readable at
            // this point; the busy test clears its flag before asking for content.
            entries.push_back({format, **clipboard->read_format(format)});
        }
        return entries;
    }
};

// Builds a fresh payload at each call, because the one put into a job is moved away and cannot
// serve for the comparison afterwards.
EncodedClipboardPayload two_formats() {
    return EncodedClipboardPayload{{{"CF_UNICODETEXT", wide_nul("hi")}, {"PNG", "png-bytes"}}};
}

const std::vector<platform::ClipboardEntry> kBefore = {{"CF_UNICODETEXT", wide_nul("before")}};

TEST(ClipboardCommit, WritesEveryFormatInOrderAsOwnContent) {
    CommitFixture f;
    ClipboardWriteJob job;
    job.payload = two_formats();
    job.written_sequence = std::make_shared<WrittenSequenceCell>();
    // Taken before the job is moved. The commit writes the new sequence number into the shared
    // cell, and 0 there means that nothing was written.
    const auto cell = job.written_sequence;

    ASSERT_TRUE(commit_clipboard_write(f.writer, std::move(job)));
    EXPECT_EQ(f.content(), two_formats().entries);
    // The capture recognises the write by its owner, not by a suppression deadline.
    EXPECT_TRUE(f.clipboard->owner()->own);
    EXPECT_EQ(cell->sequence.load(), f.clipboard->sequence_number());
    EXPECT_NE(cell->sequence.load(), 0u);
}

// A guard lets the write through only while the clipboard's number still equals it. The first job
// matches and writes. The second carries the number from after that write, but a foreign copy has
// moved the clipboard on, so the job fails and the foreign text stays.
TEST(ClipboardCommit, SequenceGuardWritesOnlyOverTheExpectedContent) {
    CommitFixture f;
    const std::uint32_t seen = f.clipboard->sequence_number();

    ClipboardWriteJob current;
    current.payload = two_formats();
    current.sequence_guard = seen;
    EXPECT_TRUE(commit_clipboard_write(f.writer, std::move(current)));

    // Another program copied after the guard's number was taken: nothing is written.
    const std::uint32_t stale = f.clipboard->sequence_number();
    f.clipboard->copy_from(kOtherProcess, kBefore);
    ClipboardWriteJob late;
    late.payload = two_formats();
    late.sequence_guard = stale;
    late.written_sequence = std::make_shared<WrittenSequenceCell>();
    const auto cell = late.written_sequence;
    EXPECT_EQ(commit_clipboard_write(f.writer, std::move(late)).error(),
              "选区复制后剪贴板已变化，已取消本次文本回贴。");
    EXPECT_EQ(f.content(), kBefore);
    EXPECT_EQ(cell->sequence.load(), 0u);
}

// A clipboard nobody has written to has number 0, so here the guard equals the current number and
// is still refused. The fixture is not used because its constructor already copies something.
TEST(ClipboardCommit, GuardOfZeroAlwaysFails) {
    auto clipboard = std::make_shared<platform::SimClipboard>(kOwnProcess);
    ASSERT_EQ(clipboard->sequence_number(), 0u);
    ClipboardWriter writer{clipboard, false, {}};
    ClipboardWriteJob job;
    job.payload = two_formats();
    job.sequence_guard = 0;
    EXPECT_EQ(commit_clipboard_write(writer, std::move(job)).error(),
              "选区复制后剪贴板已变化，已取消本次文本回贴。");
    EXPECT_EQ(clipboard->sequence_number(), 0u);
}

// In headless mode a job without a guard reports success although nothing is written, and a
// guarded job fails with the changed-clipboard message. In both cases the sequence number and the
// cell stay as they were.
TEST(ClipboardCommit, HeadlessTouchesNothing) {
    struct Case {
        std::string name;
        std::optional<std::uint32_t> guard;
        bool succeeds;
    };
    for (const Case& c : std::vector<Case>{{"unguarded succeeds", std::nullopt, true},
                                           {"guarded fails", 1u, false}}) {
        CommitFixture f;
        f.writer.headless = true;
        const std::uint32_t before = f.clipboard->sequence_number();
        ClipboardWriteJob job;
        job.payload = two_formats();
        job.sequence_guard = c.guard;
        job.written_sequence = std::make_shared<WrittenSequenceCell>();
        const auto cell = job.written_sequence;
        const auto result = commit_clipboard_write(f.writer, std::move(job));
        EXPECT_EQ(result.has_value(), c.succeeds) << c.name;
        if (!c.succeeds) {
            EXPECT_EQ(result.error(), "选区复制后剪贴板已变化，已取消本次文本回贴。") << c.name;
        }
        EXPECT_EQ(f.clipboard->sequence_number(), before) << c.name;
        EXPECT_EQ(cell->sequence.load(), 0u) << c.name;
    }
}

// The second ask catches a condition that changed after the first one. It comes before the old
// content is cleared, so a refusal there still leaves that content in place, and the check's own
// error text reaches the caller.
TEST(ClipboardCommit, WriteCheckIsAskedBeforeAndAgainRightBeforeTheWrite) {
    struct Case {
        std::string name;
        int fail_on_call;  // 0: never
        int calls_expected;
        bool written;
    };
    const std::vector<Case> cases = {
        {"passing check is asked twice", 0, 2, true},
        {"refusal at first ask", 1, 1, false},
        {"refusal at second ask leaves the clipboard untouched", 2, 2, false},
    };
    for (const Case& c : cases) {
        CommitFixture f;
        int calls = 0;
        ClipboardWriteJob job;
        job.payload = two_formats();
        job.write_check = [&]() -> Expected<void, std::string> {
            // Counts before comparing, so the first ask is number 1 and a fail_on_call of 0 never
            // matches.
            ++calls;
            if (calls == c.fail_on_call) {
                return std::unexpected(std::string("window closed"));
            }
            return {};
        };
        const auto result = commit_clipboard_write(f.writer, std::move(job));
        EXPECT_EQ(calls, c.calls_expected) << c.name;
        EXPECT_EQ(result.has_value(), c.written) << c.name;
        if (!c.written) {
            EXPECT_EQ(result.error(), "window closed") << c.name;
            EXPECT_EQ(f.content(), kBefore) << c.name;
        }
    }
}

TEST(ClipboardCommit, FailuresKeepThePreviousContent) {
    {
        CommitFixture f;
        // A default job has no formats and is refused before the clipboard is changed.
        EXPECT_EQ(commit_clipboard_write(f.writer, ClipboardWriteJob{}).error(),
                  "No clipboard data to copy.");
        EXPECT_EQ(f.content(), kBefore);
    }
    {
        CommitFixture f;
        // Stays set for the whole call, so retrying cannot help.
        f.clipboard->set_busy(true);
        ClipboardWriteJob job;
        job.payload = two_formats();
        EXPECT_EQ(commit_clipboard_write(f.writer, std::move(job)).error(), "OpenClipboard failed");
        f.clipboard->set_busy(false);
        EXPECT_EQ(f.content(), kBefore);
    }
    {
        ClipboardWriter none{nullptr, false, {}};
        ClipboardWriteJob job;
        job.payload = two_formats();
        const auto result = commit_clipboard_write(none, std::move(job));
        ASSERT_FALSE(result);
        // Only the fixed prefix is compared, since detail follows it.
        EXPECT_TRUE(result.error().starts_with("Cannot create clipboard owner: "))
            << result.error();
    }
}

// Eight is the total number of tries, not the number of retries after the first. With 7 refusals
// the eighth try succeeds; with 8 or 50 the commit stops after eight calls and reports its own
// message in place of the owner's "owner busy".
TEST(ClipboardCommit, BusyClipboardIsTriedEightTimes) {
    struct Case {
        int refusals;
        int calls;
        bool written;
    };
    for (const Case& c :
         std::vector<Case>{{0, 1, true}, {7, 8, true}, {8, 8, false}, {50, 8, false}}) {
        // The owner refuses the first `refusals` writes, then lets them through.
        auto clipboard = std::make_shared<test::FakeClipboard>(kOwnProcess);
        int write_calls = 0;
        clipboard->refuse_write =
            [&write_calls, refusals = c.refusals]() -> std::optional<platform::ClipboardError> {
            // The call is counted whether it is refused or not, so write_calls ends up as the
            // number of tries.
            if (++write_calls <= refusals) {
                return platform::ClipboardError{platform::ClipboardFailure::kBusy, "owner busy"};
            }
            return std::nullopt;
        };
        ClipboardWriter writer{clipboard, false, {}};
        ClipboardWriteJob job;
        job.payload = two_formats();
        const auto result = commit_clipboard_write(writer, std::move(job));
        EXPECT_EQ(write_calls, c.calls) << c.refusals;
        EXPECT_EQ(result.has_value(), c.written) << c.refusals;
        if (!c.written) {
            EXPECT_EQ(result.error(), "OpenClipboard failed") << c.refusals;
        }
    }
}

TEST(ClipboardCommit, DispatchRunsTheWholeCommitOnTheRunnersThread) {
    CommitFixture f;
    std::thread::id runner_thread;
    std::thread::id check_thread;
    f.writer.runner = [&](ClipboardJob job) -> Expected<void, std::string> {
        Expected<void, std::string> outcome;
        std::thread worker([&] {
            runner_thread = std::this_thread::get_id();
            outcome = job();
        });
        // Joining before the return keeps the locals captured by reference alive while the worker
        // uses them, and makes its writes visible to the test thread.
        worker.join();
        return outcome;
    };
    ClipboardWriteJob job;
    job.payload = two_formats();
    job.write_check = [&]() -> Expected<void, std::string> {
        check_thread = std::this_thread::get_id();
        return {};
    };
    ASSERT_TRUE(dispatch_clipboard_write(f.writer, std::move(job)));
    // The write check runs inside the commit, so its thread shows where the commit ran: on the
    // runner's worker, not on the caller's thread.
    EXPECT_EQ(check_thread, runner_thread);
    EXPECT_NE(check_thread, std::this_thread::get_id());
    EXPECT_EQ(f.content(), two_formats().entries);
}

TEST(ClipboardCommit, DispatchAnswersTheRunnersRefusal) {
    CommitFixture f;
    // Returns without ever calling the job, so the error can only come from the runner, and the
    // old content must still be there.
    f.writer.runner = [](ClipboardJob) -> Expected<void, std::string> {
        return std::unexpected(
            std::string("Clipboard operation cancelled: the application is shutting down."));
    };
    ClipboardWriteJob job;
    job.payload = two_formats();
    EXPECT_EQ(dispatch_clipboard_write(f.writer, std::move(job)).error(),
              "Clipboard operation cancelled: the application is shutting down.");
    EXPECT_EQ(f.content(), kBefore);
}

}  // namespace
}  // namespace qm
