#pragma once
// One guarded write of an encoded payload to the desktop clipboard, run on the clipboard-write
// thread when one is installed. Content the program writes is recognised by the capture through
// the clipboard's owner (this process), so a write sets no capture-suppression deadline.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/clipboard_payload.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "platform/api/clipboard.h"

namespace qm {

// The sequence-guard refusal: the clipboard changed after the selection was copied, so this
// paste-back of text was cancelled.
inline constexpr std::string_view kSequenceGuardMessage =
    "选区复制后剪贴板已变化，已取消本次文本回贴。";
// The clipboard could not be taken (its owner did not let go in time).
inline constexpr std::string_view kOpenClipboardFailedMessage = "OpenClipboard failed";

// A last-moment check of a write: ok, or the text that cancels it.
using ClipboardWriteCheck = std::function<Expected<void, std::string>()>;

// Receives the clipboard sequence number right after a successful write (never in headless
// mode); 0 until then. Made fresh by the caller for each write.
struct WrittenSequenceCell {
    std::atomic<std::uint32_t> sequence{0};
};
// The same cell as the paste jobs name it: written by the write (possibly on the
// clipboard-write thread), read by the caller after the write returned.
using ClipboardSequenceCell = WrittenSequenceCell;

// What one commit is given.
struct ClipboardWriteJob {
    EncodedClipboardPayload payload;
    // When set, the write happens only while the clipboard sequence number still equals it (0
    // never does).
    std::optional<std::uint32_t> sequence_guard;
    // Asked before the write and again right before the clipboard is taken; empty asks nothing.
    ClipboardWriteCheck write_check;
    // Null when nobody wants the number.
    std::shared_ptr<WrittenSequenceCell> written_sequence;
};

// One unit of clipboard work and the thread that runs it (the clipboard-write dispatcher's
// contract): the runner runs the job to its end and answers its outcome.
using ClipboardJob = std::move_only_function<Expected<void, std::string>()>;
using ClipboardJobRunner = std::function<Expected<void, std::string>(ClipboardJob)>;

// The clipboard-write thread as writers reach it: while a runner is installed (the process's
// clipboard-write dispatcher) every job goes to it; while none is (headless, before the start,
// after the shut-down) the calling thread writes. Copies of a host handle share one.
class ClipboardWriteThread {
public:
    // Every later job goes to `runner` (empty: the calling thread writes). The runner it
    // replaces is released outside the lock: it may hold the last reference to a dispatcher,
    // whose release joins its thread.
    void install(ClipboardJobRunner runner);
    // The calling thread writes from now on.
    void remove() { install(ClipboardJobRunner()); }
    // The runner now; empty while none is installed.
    ClipboardJobRunner runner() const;

private:
    mutable Guarded<ClipboardJobRunner> runner_;
};

// Run right before a write takes the clipboard (ClipboardService::capture_before_write).
using ClipboardTakeWait = std::function<void(platform::Clipboard&)>;

// Where writes go.
struct ClipboardWriter {
    std::shared_ptr<platform::Clipboard> clipboard;  // null: this process has no clipboard
    bool headless = false;                           // nothing touches the clipboard
    ClipboardJobRunner runner;                       // empty: the calling thread writes
    ClipboardTakeWait before_take;                   // empty: nothing to wait for
};

// Runs the job through the writer's runner, or on this thread when it has none.
Expected<void, std::string> run_clipboard_job(const ClipboardWriter& writer, ClipboardJob job);

// The commit on this thread: the check; headless (a guarded job fails with the guard message,
// an unguarded one succeeds, nothing is written); "No clipboard data to copy." for an empty
// payload; the check again; the guard; the writer's before_take; the write, all formats at once.
// Failures: the check's own text, "Cannot create clipboard owner: ..." without a clipboard, the
// guard message when the clipboard changed, "OpenClipboard failed" when it could not be taken, else
// the desktop's text. A failed commit leaves the clipboard as it was.
Expected<void, std::string> commit_clipboard_write(const ClipboardWriter& writer,
                                                   ClipboardWriteJob job);

// commit_clipboard_write run as a job through the writer's runner (or on this thread).
Expected<void, std::string> dispatch_clipboard_write(const ClipboardWriter& writer,
                                                     ClipboardWriteJob job);

}  // namespace qm
