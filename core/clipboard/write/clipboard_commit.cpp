#include "core/clipboard/write/clipboard_commit.h"

#include <chrono>
#include <thread>
#include <utility>

namespace qm {
namespace {

// Taking the clipboard is tried this often, with this pause after every refusal (the same rule
// as reading it).
constexpr int kTakeAttempts = 8;
constexpr auto kTakeRetryPause = std::chrono::milliseconds(25);

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Writes the entries; a clipboard that cannot be taken is tried again, kTakeAttempts times in
// all, with a pause after every refusal.
std::expected<std::uint32_t, platform::ClipboardError> take_clipboard(
    platform::Clipboard& clipboard, const std::vector<platform::ClipboardEntry>& entries,
    std::optional<std::uint32_t> sequence_guard) {
    for (int attempt = 1;; ++attempt) {
        auto written = clipboard.write(entries, sequence_guard);
        if (written || written.error().failure != platform::ClipboardFailure::kBusy) {
            return written;
        }
        std::this_thread::sleep_for(kTakeRetryPause);
        if (attempt == kTakeAttempts) {
            return written;
        }
    }
}

Expected<void, std::string> ask(const ClipboardWriteCheck& check) {
    if (!check) {
        return {};
    }
    return check();
}

}  // namespace

Expected<void, std::string> run_clipboard_job(const ClipboardWriter& writer, ClipboardJob job) {
    if (writer.runner) {
        return writer.runner(std::move(job));
    }
    return job();
}

Expected<void, std::string> commit_clipboard_write(const ClipboardWriter& writer,
                                                   ClipboardWriteJob job) {
    QM_TRY(ask(job.write_check));
    if (writer.headless) {
        if (job.sequence_guard) {
            return failure(kSequenceGuardMessage);
        }
        return {};
    }
    if (job.payload.entries.empty()) {
        return failure(kNoClipboardDataMessage);
    }
    if (!writer.clipboard) {
        return failure("Cannot create clipboard owner: this process has no clipboard");
    }
    // Asked again as late as possible: the window or session that asked for the copy may have
    // ended while the payload was being built.
    QM_TRY(ask(job.write_check));
    if (job.sequence_guard && *job.sequence_guard == 0) {
        return failure(kSequenceGuardMessage);
    }
    if (writer.before_take) {
        // Another program's copy on the clipboard ends when we take it: the capture reads it
        // first.
        writer.before_take(*writer.clipboard);
    }
    auto written = take_clipboard(*writer.clipboard, job.payload.entries, job.sequence_guard);
    if (!written) {
        switch (written.error().failure) {
            case platform::ClipboardFailure::kChanged:
                return failure(kSequenceGuardMessage);
            case platform::ClipboardFailure::kBusy:
                return failure(kOpenClipboardFailedMessage);
            case platform::ClipboardFailure::kFailed:
                break;
        }
        return std::unexpected(std::move(written.error().message));
    }
    if (job.written_sequence) {
        job.written_sequence->sequence.store(*written, std::memory_order_release);
    }
    return {};
}

Expected<void, std::string> dispatch_clipboard_write(const ClipboardWriter& writer,
                                                     ClipboardWriteJob job) {
    return run_clipboard_job(writer, [&writer, job = std::move(job)]() mutable {
        return commit_clipboard_write(writer, std::move(job));
    });
}

void ClipboardWriteThread::install(ClipboardJobRunner runner) {
    ClipboardJobRunner previous;
    {
        auto installed = runner_.lock();
        previous = std::exchange(*installed, std::move(runner));
    }
}

ClipboardJobRunner ClipboardWriteThread::runner() const {
    return *runner_.lock();
}

}  // namespace qm
