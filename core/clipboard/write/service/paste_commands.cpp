#include "core/clipboard/write/service/paste_commands.h"

#include <functional>
#include <mutex>
#include <utility>

#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/host/host_input_desktop.h"
#include "core/host/host_services.h"
#include "core/input/simulated/paste_chord.h"
#include "core/input/target/paste_target.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

platform::WindowId foreground_window(const InputDesktop& desktop) {
    return desktop.target.windows ? desktop.target.windows->foreground_window() : 0;
}

// A copy without a target: the payload committed through the clipboard-write thread (or on this
// thread) under the paste lock.
Expected<void, std::string> copy_to_clipboard(
    const HostCore& host,
    const std::function<Expected<EncodedClipboardPayload, std::string>(bool headless)>& build) {
    std::lock_guard paste(*host.paste_lock);
    const ClipboardWriter writer = host_clipboard_writer(host);
    QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload, build(writer.headless));
    ClipboardWriteJob commit;
    commit.payload = std::move(payload);
    commit.written_sequence = std::make_shared<ClipboardSequenceCell>();
    return dispatch_clipboard_write(writer, std::move(commit));
}

// The write of a text that is then pasted into the target, and its chord on the input runner
// (ClipboardPaste): the focus, the payload, the write (guarded by `expected_selection_sequence`
// when set) and, once it succeeded, the chord, which goes out only while the clipboard still
// has the number the write left.
Expected<void, std::string> write_and_paste(
    const HostCore& host, const PasteOptions& options, const InputTarget& target,
    std::optional<std::uint32_t> expected_selection_sequence,
    const std::function<Expected<EncodedClipboardPayload, std::string>(bool headless)>& build) {
    return host.services->clipboard_paste->write_then_paste(
        host, {.target = target,
               .payload = build,
               .write_guard = expected_selection_sequence,
               .shift_insert_processes = options.use_shift_insert_to_paste_proc,
               // A negative setting becomes the shortest wait; the chord step raises it further for
               // the applications that need longer.
               .delay_ms = paste_delay_for_process(options.paste_delay_ms, ""),
               .chord_on_input_thread = true,
               .headless_without_input = true});
}

}  // namespace

Expected<void, std::string> write_text_to_clipboard(const HostCore& host, std::string_view text) {
    return copy_to_clipboard(
        host, [text](bool headless) { return build_text_clipboard_payload(text, headless); });
}

Expected<void, std::string> write_text_and_files_to_clipboard(
    const HostCore& host, std::string_view text, const std::vector<std::string>& paths) {
    return copy_to_clipboard(host, [text, &paths](bool headless) {
        return build_text_and_files_payload(text, paths, headless);
    });
}

Expected<void, std::string> write_cut_files_to_clipboard(const HostCore& host,
                                                         const std::vector<std::string>& paths) {
    return copy_to_clipboard(
        host, [&paths](bool headless) { return build_cut_files_payload(paths, headless); });
}

Expected<void, std::string> paste_text_and_files_to_target(const HostCore& host,
                                                           std::string_view text,
                                                           const std::vector<std::string>& paths) {
    const InputDesktop desktop = host_input_desktop(host);
    QM_ASSIGN_OR_RETURN(const InputTarget target,
                        capture_input_target(desktop.target, foreground_window(desktop)));
    return write_and_paste(host, PasteOptions{}, target, std::nullopt,
                           [text, &paths](bool headless) {
                               return build_text_and_files_payload(text, paths, headless);
                           });
}

Expected<void, std::string> write_back_selection_text(
    const HostCore& host, PasteOptions options, std::string_view text,
    std::optional<std::uint32_t> expected_selection_sequence) {
    if (!options.target) {
        return fail(kMissingPasteTargetText);
    }
    const InputTarget target = *options.target;
    return write_and_paste(
        host, options, target, expected_selection_sequence,
        [text](bool headless) { return build_text_clipboard_payload(text, headless); });
}

Expected<void, std::string> dispatch_selection_typing_job(const HostCore& host, InputWork job) {
    return host.services->input_runner->run(std::move(job));
}

}  // namespace qm
