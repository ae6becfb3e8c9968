#include "core/clipboard/write/clipboard_commit.h"

#include <utility>

namespace qm {
namespace {

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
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
    auto written = writer.clipboard->write(job.payload.entries, job.sequence_guard);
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

}  // namespace qm
