#include "core/clipboard/capture/desktop_clipboard_service.h"

#include <utility>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/util/text.h"

namespace qm {
namespace {

std::string read_failure_text(const ClipboardReadAbort& abort) {
    return abort.code == kReadAbortChanged ? "Reading the clipboard failed: the clipboard changed."
                                           : "Reading the clipboard failed: the clipboard is busy.";
}

}  // namespace

DesktopClipboardService::DesktopClipboardService(std::shared_ptr<platform::Clipboard> clipboard,
                                                 std::shared_ptr<CaptureDeadline> capture_deadline,
                                                 std::shared_ptr<CaptureProgress> capture_progress)
    : clipboard_(std::move(clipboard)),
      capture_deadline_(std::move(capture_deadline)),
      capture_progress_(std::move(capture_progress)) {}

void DesktopClipboardService::capture_before_write(platform::Clipboard& clipboard) const {
    if (capture_progress_) {
        wait_for_capture_before_write(*capture_progress_, clipboard);
    }
}

void DesktopClipboardService::suppress_capture_until(std::chrono::milliseconds duration) const {
    if (capture_deadline_) {
        qm::suppress_capture_until(*capture_deadline_, duration);
    }
}

Expected<std::optional<std::string>, std::string> DesktopClipboardService::read_text_or_files(
    const HostCore&) const {
    const UnavailableCaptureServices services;
    const ClipboardReader reader{*clipboard_, services, {}};
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    if (auto read = read_snapshot_text(reader, state, snapshot); !read) {
        return std::unexpected(read_failure_text(read.error()));
    }
    if (snapshot.text && !is_blank(*snapshot.text)) {
        return std::move(snapshot.text);
    }
    if (auto read = read_snapshot_files(reader, state, snapshot); !read) {
        return std::unexpected(read_failure_text(read.error()));
    }
    if (snapshot.files.empty()) {
        return std::optional<std::string>();
    }
    std::string lines;
    for (const std::string& path : snapshot.files) {
        if (!lines.empty()) {
            lines += '\n';
        }
        lines += path;
    }
    return std::optional<std::string>(std::move(lines));
}

}  // namespace qm
