#include "core/clipboard/write/service/clipboard_paste.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/host/host_core.h"
#include "core/input/input_runner.h"

namespace qm {

ClipboardPaste::ClipboardPaste(ClipboardWriter writer, std::shared_ptr<std::mutex> paste_lock,
                               const HostCore& host)
    : writer_(std::move(writer)), paste_lock_(std::move(paste_lock)), host_(host) {}

Expected<void, std::string> ClipboardPaste::write_then_paste(const PasteWrite& write) const {
    std::lock_guard paste(*paste_lock_);
    const PasteInput& input = *host_.services->paste_input;
    const HostCore& host = host_;
    const InputTarget target = write.target;
    const auto guard = [&write]() -> Expected<void, std::string> {
        return write.guard ? write.guard() : Expected<void, std::string>();
    };
    QM_TRY(guard());
    QM_TRY(input.ensure_target_focused(host, target));
    QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload, write.payload(writer_.headless));

    auto written = std::make_shared<WrittenSequenceCell>();
    ClipboardWriteJob job;
    job.payload = std::move(payload);
    job.sequence_guard = write.write_guard;
    // The window may have lost the focus while the payload was built.
    job.write_check = [&host, &input, &guard, target]() -> Expected<void, std::string> {
        QM_TRY(guard());
        return input.ensure_target_focused(host, target);
    };
    job.written_sequence = written;
    QM_TRY(dispatch_clipboard_write(writer_, std::move(job)));

    // The chord pastes only what this paste wrote: after the write the guard is the number the
    // write left (headless writes nothing, so the caller's own guard stands).
    std::optional<std::uint32_t> chord_guard = write.write_guard;
    if (!writer_.headless) {
        chord_guard = written->sequence.load(std::memory_order_acquire);
    }
    PasteChordRequest chord;
    chord.target = target;
    chord.shift_insert_processes = write.shift_insert_processes;
    chord.delay_ms = write.delay_ms;
    chord.sequential_generation = write.sequential_generation;
    chord.expected_clipboard_sequence = chord_guard;
    if (chord_guard && writer_.clipboard) {
        chord.clipboard_unchanged = [clipboard = writer_.clipboard, expected = *chord_guard] {
            return clipboard->sequence_number() == expected;
        };
    }
    const auto send = [&host, &input, &guard, chord]() -> Expected<void, std::string> {
        QM_TRY(guard());
        return input.send_paste_keystroke(host, chord);
    };
    if (write.chord_on_input_thread) {
        return run_input_job(*host.input_runner, send);
    }
    return send();
}

ClipboardPaste host_clipboard_paste(const HostCore& host) {
    return ClipboardPaste(host_clipboard_writer(host), host.paste_lock, host);
}

}  // namespace qm
