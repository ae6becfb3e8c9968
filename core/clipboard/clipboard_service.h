#pragma once
// What host code asks of the clipboard service: holding back the capture of the process's own
// clipboard writes, letting the capture read another program's copy before the program's own
// write takes the clipboard, and reading the clipboard as text. The clipboard service implements
// ClipboardService; a process without one has UnavailableClipboardService.

#include <chrono>
#include <optional>
#include <string>

#include "core/util/expected.h"

namespace qm::platform {
class Clipboard;
}

namespace qm {

struct HostCore;

class ClipboardService {
public:
    virtual ~ClipboardService();

    // Sets the process-wide capture deadline to now plus the duration.
    virtual void suppress_capture_until(std::chrono::milliseconds duration) const = 0;
    // Run by every write of the program's own right before it takes `clipboard`: returns once the
    // capture has read the copy of another program that the clipboard holds (bounded), so that
    // the write does not end that copy unread.
    virtual void capture_before_write(platform::Clipboard& clipboard) const = 0;
    // The clipboard's text, or when it holds none its file list as text (one path a line); none
    // when it holds neither; the error text when it cannot be read.
    virtual Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore& host) const = 0;
};

// No clipboard service in this process: nothing to hold back or wait for, and reading answers
// "Reading the clipboard is not available in this process.".
class UnavailableClipboardService final : public ClipboardService {
public:
    void suppress_capture_until(std::chrono::milliseconds duration) const override;
    void capture_before_write(platform::Clipboard& clipboard) const override;
    Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore& host) const override;
};

}  // namespace qm
