#pragma once
// What host code asks of the clipboard service: holding back the capture of the process's own
// clipboard writes, and reading the clipboard as text. The clipboard service implements
// ClipboardService; a process without one has UnavailableClipboardService.

#include <chrono>
#include <optional>
#include <string>

#include "core/util/expected.h"

namespace qm {

struct HostCore;

class ClipboardService {
public:
    virtual ~ClipboardService();

    // Sets the process-wide capture deadline to now plus the duration.
    virtual void suppress_capture_until(std::chrono::milliseconds duration) const = 0;
    // The clipboard's text, or when it holds none its file list as text (one path a line); none
    // when it holds neither; the error text when it cannot be read.
    virtual Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore& host) const = 0;
};

// No clipboard service in this process: nothing to hold back, and reading answers "Reading the
// clipboard is not available in this process.".
class UnavailableClipboardService final : public ClipboardService {
public:
    void suppress_capture_until(std::chrono::milliseconds duration) const override;
    Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore& host) const override;
};

}  // namespace qm
