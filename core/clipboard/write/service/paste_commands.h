#pragma once
// The host's clipboard commands: copy a text, copy a text with files, paste a text with files
// into the foreground application, write a transformed selection back over it, hand a typing job
// on. The pastes go through the host's write-then-paste (ClipboardPaste).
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
#include "core/host/host_handle.h"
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

// Copies the text (no target, no chord).
Expected<void, std::string> write_text_to_clipboard(const HostCore& host, std::string_view text);

// Copies the text and the paths that exist as a file list (no target, no chord); "No clipboard
// data to copy." when neither is left.
Expected<void, std::string> write_text_and_files_to_clipboard(
    const HostCore& host, std::string_view text, const std::vector<std::string>& paths);

// Puts the paths that exist on the clipboard as files cut for a file manager to move when it
// pastes them (no target, no chord); the message of no existing files when none is left.
Expected<void, std::string> write_cut_files_to_clipboard(const HostCore& host,
                                                         const std::vector<std::string>& paths);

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
