/*
 * Runs one paste as a fixed sequence under the clipboard write lock: guard and focus check,
 * payload, write, then key chord. Each step starts only if the one before succeeded, so a failed
 * write never leads to a keystroke. The number the write leaves is carried into the chord, which
 * ties the keys to this paste's own content.
 */
#include "core/clipboard/write/service/clipboard_paste.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/input/input_runner.h"

namespace qm {

Expected<void, std::string> HostClipboardPaste::write_then_paste(const HostCore& host,
                                                                 const PasteWrite& write) const {
    // Held until the function returns, so the chord is sent under the same lock as the write.
    std::lock_guard paste(clipboard_write_lock(host));
    const ClipboardWriter writer = host_clipboard_writer(host);
    const PasteInput& input = *host.services->paste_input;
    const InputTarget target = write.target;
    // An empty guard counts as success, which lets the later steps call it without testing.
    const std::function<Expected<void, std::string>()> guard =
        [&write]() -> Expected<void, std::string> {
        return write.guard ? write.guard() : Expected<void, std::string>();
    };
    // Only a headless process whose caller asked for it skips focus checks and keys; the guard
    // still runs at each step.
    const bool skip_input = writer.headless && write.headless_without_input;
    const auto guard_then_focus = [&host, &input, &guard, target,
                                   skip_input]() -> Expected<void, std::string> {
        QM_TRY(guard());
        if (skip_input) {
            return {};
        }
        return input.ensure_target_focused(host, target);
    };
    QM_TRY(write.focus_check == PasteFocusCheck::BeforePayloadAndWrite ? guard_then_focus()
                                                                       : guard());
    // Built only after the first check, so a refused paste costs no payload work.
    QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload, write.payload(writer.headless));

    // Shared with the write job, which fills in the number; it is read back below once the write
    // has returned.
    auto written = std::make_shared<WrittenSequenceCell>();
    ClipboardWriteJob job;
    job.payload = std::move(payload);
    job.sequence_guard = write.write_guard;
    // The window may have lost the focus while the payload was built.
    if (write.focus_check == PasteFocusCheck::ChordOnly) {
        job.write_check = guard;
    } else {
        job.write_check = guard_then_focus;
    }
    job.written_sequence = written;
    // Moves the job out, so this operation can run only once.
    const OneShotOperation commit = [&writer, &job]() {
        return dispatch_clipboard_write(writer, std::move(job));
    };
    QM_TRY(write.through_action_hooks ? run_clipboard_write_operation(host, commit) : commit());

    // The chord pastes only what this paste wrote: after the write the guard is the number the
    // write left (headless writes nothing, so the caller's own guard stands).
    std::optional<std::uint32_t> chord_guard = write.write_guard;
    // Example: the write leaves number 42, so the chord expects 42; if another program copies
    // during the wait and the number becomes 43, no key is sent.
    if (!writer.headless) {
        chord_guard = written->sequence.load(std::memory_order_acquire);
    }
    PasteChordRequest chord;
    chord.target = target;
    chord.shift_insert_processes = write.shift_insert_processes;
    chord.delay_ms = write.delay_ms;
    chord.sequential_generation = write.sequential_generation;
    chord.expected_clipboard_sequence = chord_guard;
    // The callback holds its own clipboard handle and number, so it does not depend on this
    // function's locals.
    if (chord_guard && writer.clipboard) {
        chord.clipboard_unchanged = [clipboard = writer.clipboard, expected = *chord_guard] {
            return clipboard->sequence_number() == expected;
        };
    }
    if (write.guard_in_chord) {
        chord.guard = guard;
    }
    // The guard is asked once more here because time may have passed in the write or while waiting
    // for the input runner.
    const OneShotOperation send = [&host, &input, &guard, chord,
                                   skip_input]() -> Expected<void, std::string> {
        QM_TRY(guard());
        if (skip_input) {
            return {};
        }
        return input.send_paste_keystroke(host, chord);
    };
    // The input runner is used inside the hooks' operation, so the hooks wrap the whole step
    // whichever thread sends the keys.
    const OneShotOperation chord_step = [&host, &write, &send]() -> Expected<void, std::string> {
        return write.chord_on_input_thread ? host.services->input_runner->run(send) : send();
    };
    return write.through_action_hooks ? run_input_operation(host, chord_step) : chord_step();
}

}  // namespace qm
