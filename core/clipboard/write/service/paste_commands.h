#pragma once
// The host's clipboard commands: a paste as two self-contained jobs (the clipboard write, then
// the paste chord), the rule that decides which thread runs each job, and the commands built
// from them: copy a text, copy a text with files, paste a text with files into the foreground
// application, write a transformed selection back over it, hand a typing job on.
//
// Every step checks again that the paste is still wanted: the sequential paste it belongs to is
// still the current one, the target still has the focus, and nobody else has written the
// clipboard since the program did. The host's paste lock is held from before a payload is built
// until its chord was sent (or the attempt failed), and copies take it too, so that a copy
// never lands between another paste's write and its chord. The host lock is taken only for
// single reads and never across clipboard or input calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/clipboard_payload.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/paste_input.h"
#include "core/host/host_core.h"
#include "core/input/input_runner.h"
#include "core/util/expected.h"

namespace qm {

// The write-back's refusal when it has nowhere to paste.
inline constexpr std::string_view kMissingPasteTargetText = "Missing paste target.";

// The settings of one paste.
struct PasteOptions {
    // None: the chord goes to the foreground window at the time it is sent.
    std::optional<InputTarget> target;
    // The clipboard setting UseShiftInsertToPasteProc as it stands.
    std::string use_shift_insert_to_paste_proc;
    // The clipboard sequence number the program's own write left; when set, the chord is sent
    // only while the clipboard still has it.
    std::optional<std::uint32_t> expected_clipboard_sequence;
    // The wait before the chord; a negative setting waits the shortest wait.
    std::int32_t paste_delay_ms = 0;
    // How an item's text is adapted on the clipboard.
    PasteTextOptions text_options;
};

// A paste's clipboard write as a job that owns everything it needs, so that it can run on the
// clipboard-write thread. (The commit it ends in is ClipboardWriteJob, which knows no host.)
struct PasteWriteJob {
    // The sequential paste this write belongs to; none for a write outside one.
    std::optional<std::uint64_t> sequential_generation;
    HostCore host;
    EncodedClipboardPayload formats;
    // Only the selection write-back sets it: the sequence number recorded right after the
    // selection was copied; the write happens only while the clipboard still has it.
    std::optional<std::uint32_t> expected_selection_sequence;
    // Receives the sequence number the write left.
    std::shared_ptr<ClipboardSequenceCell> sequence_cell =
        std::make_shared<ClipboardSequenceCell>();
    InputTarget target;
};

// A paste chord as a job that owns everything it needs.
struct PasteKeystrokeJob {
    std::optional<std::uint64_t> sequential_generation;
    PasteOptions options;
    HostCore host;
};

// The write: the sequential paste is still current, the target has the focus, the sequential
// paste again; headless nothing is written (a job with an expected selection sequence fails
// with the selection text, since that check cannot pass); "No clipboard data to copy." for no
// formats; the sequential paste once more right before the clipboard is taken; the expected
// selection sequence ("选区复制后剪贴板已变化，已取消本次文本回贴。" when the clipboard moved on
// or it is 0); the formats. On success the cell holds the sequence number of the write.
Expected<void, std::string> write_clipboard_payload(PasteWriteJob job);

// The chord: the sequential paste is still current; headless nothing is sent; the target (the
// options' one, else the foreground window captured now); then input routing's chord step:
// the wait the target's application needs (paste_delay_for_process), the paste preconditions
// before and after it (sequential paste, focus, expected clipboard sequence), and the chord the
// application takes.
Expected<void, std::string> send_paste_keystroke(PasteKeystrokeJob job);

// Runs the write on the host's clipboard-write thread when one is installed (the result comes
// back from it), else on the calling thread.
Expected<void, std::string> dispatch_clipboard_write(const HostCore& host, PasteWriteJob job);

// Copies the text (no target, no chord).
Expected<void, std::string> write_text_to_clipboard(const HostCore& host, std::string_view text);

// Copies the text and the paths that exist as a file list (no target, no chord); "No clipboard
// data to copy." when neither is left.
Expected<void, std::string> write_text_and_files_to_clipboard(
    const HostCore& host, std::string_view text, const std::vector<std::string>& paths);

// Pastes the text and files into the foreground window as it is at the call: the write, then
// Ctrl+V (or the chord the application takes) without a wait, only while the clipboard still
// holds the write.
Expected<void, std::string> paste_text_and_files_to_target(const HostCore& host,
                                                           std::string_view text,
                                                           const std::vector<std::string>& paths);

// Writes a transformed selection back over the selection: "Missing paste target." without the
// options' target; the text is written only while the clipboard still has
// `expected_selection_sequence` (the number recorded after the selection was copied), so a copy
// the user made meanwhile is never overwritten; then the chord with the options.
Expected<void, std::string> write_back_selection_text(
    const HostCore& host, PasteOptions options, std::string_view text,
    std::optional<std::uint32_t> expected_selection_sequence);

// Runs a selection-typing job on the host's input runner; answers the job's result.
Expected<void, std::string> dispatch_selection_typing_job(const HostCore& host, InputWork job);

}  // namespace qm
