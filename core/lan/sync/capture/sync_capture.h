#pragma once
// Offering the desktop's own copies to the paired phones. The clipboard monitor hands every
// snapshot it reads to capture_clipboard_for_sync on its thread, before the snapshot becomes a
// history item; a copy that qualifies becomes an outgoing event with the next number of this
// desktop's sequence, is saved with the sync state and wakes the phones' long polls.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/lan/sync/state/clipboard_sync_state.h"

namespace spdlog {
class logger;
}

namespace qm {

// The warning logged when a copy could not be offered (with its `error`).
inline constexpr std::string_view kSyncCaptureFailedLog = "Clipboard sync capture failed";
inline constexpr std::string_view kSyncSequenceExhaustedMessage =
    "Clipboard sync sequence exhausted.";

// Handles one snapshot read at `clipboard_sequence` (0 when the monitor has none). Content the
// program wrote for a phone's event, an excluded snapshot, files and launcher data never become
// events; an image becomes an image event (its bytes stored in the media folder first), else a
// text a text event. Every local change that reaches the state raises its acceptance counter,
// so a phone event waiting for the clipboard loses to it. Never fails towards the monitor: a
// failure is kept as the state's last error and logged as a warning (when `log` is given).
void capture_clipboard_for_sync(ClipboardSyncState& sync, std::uint32_t clipboard_sequence,
                                const ClipboardSnapshot& snapshot, spdlog::logger* log);

// Sets the monitor's sync flag from the state's syncActive and installs the capture as the
// monitor's snapshot observer (holding the state).
void install_sync_capture_hook(const ClipboardMonitorState& monitor,
                               std::shared_ptr<ClipboardSyncState> sync,
                               std::shared_ptr<spdlog::logger> log);

}  // namespace qm
