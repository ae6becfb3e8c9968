#pragma once
// The clipboard service of a process that has a desktop clipboard: it moves the process's
// capture deadline, has the program's own writes wait for the monitor's read of another
// program's copy (the process's CaptureProgress), and reads the clipboard as text (its text, else
// its file list) with the same readers the capture uses.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/clipboard/clipboard_service.h"
#include "platform/api/clipboard.h"

namespace qm {

class DesktopClipboardService final : public ClipboardService {
public:
    DesktopClipboardService(std::shared_ptr<platform::Clipboard> clipboard,
                            std::shared_ptr<CaptureDeadline> capture_deadline,
                            std::shared_ptr<CaptureProgress> capture_progress = nullptr);

    void suppress_capture_until(std::chrono::milliseconds duration) const override;
    // wait_for_capture_before_write on the process's progress (nothing without one).
    void capture_before_write(platform::Clipboard& clipboard) const override;
    // The text when it is not blank, else the file paths one a line; none when the clipboard
    // holds neither; "Reading the clipboard failed: the clipboard is busy." or "... changed."
    // when a read step aborted.
    Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore& host) const override;

private:
    std::shared_ptr<platform::Clipboard> clipboard_;
    std::shared_ptr<CaptureDeadline> capture_deadline_;
    std::shared_ptr<CaptureProgress> capture_progress_;
};

}  // namespace qm
