/*
 * Carries out the last step of a surface's paste, from reading the configuration to sending the
 * key chord. Settings become PasteOptions, which surface_paste_write turns into the PasteWrite
 * shared by the two write-then-paste functions; those add a payload and a focus check and hand it
 * to the host's clipboard_paste service. paste_into_target writes nothing and goes straight to the
 * paste_input service, so the clipboard must already hold the content. The surface's guard runs
 * first and travels with the request, so a surface that has become invalid can still stop the
 * paste in later steps.
 */
#include "core/surface/service/surface_paste.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

// The base delay every surface paste waits at least.
constexpr std::int32_t kMinimumBasePasteDelayMs = 50;

// Returns 0 both when headless and when there is no window service, so callers need no null check
// of their own.
platform::WindowId foreground_window(const TargetDesktop& desktop) {
    if (desktop.headless || !desktop.windows) {
        return 0;
    }
    return desktop.windows->foreground_window();
}

}  // namespace

// Leaves payload, focus_check and write_guard for the caller, since these are what differ between
// a plain text and a built item.
PasteWrite surface_paste_write(const PasteOptions& options, const InputTarget& target,
                               const SurfaceGuard& guard) {
    PasteWrite write;
    write.target = target;
    write.shift_insert_processes = options.use_shift_insert_to_paste_proc;
    // A negative base becomes the default; the chord step then raises the delay for the
    // applications that need longer.
    write.delay_ms = paste_delay_for_process(options.paste_delay_ms, "");
    write.guard = guard;
    write.guard_in_chord = true;
    write.through_action_hooks = true;
    write.headless_without_input = true;
    return write;
}

PasteOptions read_paste_options(const ClipConfigDto& config) {
    PasteOptions options;
    options.use_shift_insert_to_paste_proc = config.use_shift_insert_to_paste_proc;
    // The floor also covers negative settings: 20 and -1 both give 50, while 120 stays 120.
    options.paste_delay_ms = std::max(config.default_paste_delay, kMinimumBasePasteDelayMs);
    options.text_options.plain_text = config.plain_text_paste_by_default;
    options.text_options.paste_with_new_line = config.paste_with_new_line;
    options.text_options.standard_paste = config.standard_paste;
    return options;
}

PasteOptions read_host_paste_options(const HostCore& host) {
    // The temporary lock lives until the end of this statement, so the options are fully built
    // before another thread can change the configuration.
    return read_paste_options(host.state->lock()->clip_config);
}

Expected<void, std::string> paste_into_target(const HostCore& host, const PasteRequest& request) {
    // Runs ahead of the headless return, so a refusing guard fails the paste even where no key
    // would be sent.
    QM_TRY(run_surface_guard(request.guard));
    const InputDesktop desktop = host_input_desktop(host);
    if (desktop.target.headless) {
        return {};
    }
    InputTarget target;
    if (request.target) {
        target = *request.target;
    } else {
        // Captured only after the guard has passed; a failed capture ends the paste before any
        // chord is requested.
        QM_TRY_ASSIGN(target,
                      capture_input_target(desktop.target, foreground_window(desktop.target)));
    }
    PasteChordRequest chord;
    chord.target = target;
    chord.shift_insert_processes = request.shift_insert_processes;
    // A negative base becomes the default here; the chord step then raises the delay for the
    // applications that need longer (the rule applied twice gives the same delay).
    chord.delay_ms = paste_delay_for_process(request.base_delay_ms, "");
    // The flag decides, not the number: without it the chord's expected sequence stays unset, and
    // with it even an expected_sequence of 0 is passed on.
    if (request.sequence_check) {
        chord.expected_clipboard_sequence = request.expected_sequence;
    }
    chord.guard = request.guard;
    return host.services->paste_input->send_paste_keystroke(host, chord);
}

SurfaceGuard check_target_focus_after_guard(const HostCore& host, SurfaceGuard guard,
                                            const InputTarget& target) {
    // Host, guard and target are captured by value because the returned guard can run after this
    // function's arguments are gone.
    return [host, guard = std::move(guard), target]() -> Expected<void, std::string> {
        // The surface's own guard goes first, so its error is the one reported when the focus is
        // lost as well.
        QM_TRY(run_surface_guard(guard));
        return ensure_target_focused(host_input_desktop(host).target, target);
    };
}

Expected<void, std::string> paste_text_into_target(
    const HostCore& host, const PasteOptions& options, platform::WindowId target_window,
    platform::ProcessId target_process, const SurfaceGuard& guard, std::string_view text,
    bool selection_guard, std::uint32_t selection_sequence) {
    QM_TRY(run_surface_guard(guard));
    const InputTarget target{.window = target_window, .process_id = target_process};
    const OneShotOperation activate = [&]() -> Expected<void, std::string> {
        // Checked again inside the operation, because the surface may have changed between the
        // check above and the moment the input hook runs this.
        QM_TRY(run_surface_guard(guard));
        return activate_input_target(host_input_desktop(host).target, target);
    };
    // A failed activation returns here, before the clipboard is touched.
    QM_TRY(run_input_operation(host, activate));

    PasteWrite write = surface_paste_write(options, target, guard);
    // Copies only the view, not the characters, so the caller's text must stay alive until
    // write_then_paste returns.
    write.payload = [text](bool headless) { return build_text_clipboard_payload(text, headless); };
    if (selection_guard) {
        write.write_guard = selection_sequence;
    }
    // The target was brought forward just now; the chord checks its focus.
    write.focus_check = PasteFocusCheck::ChordOnly;
    return host.services->clipboard_paste->write_then_paste(host, write);
}

Expected<EncodedClipboardPayload, std::string> build_host_item_payload(
    const HostCore& host, const ClipRecord& item, const PasteOptions& options) {
    return build_item_clipboard_payload(item, options.text_options,
                                        host_item_payload_context(host));
}

Expected<void, std::string> write_and_paste_into_target(const HostCore& host,
                                                        const ClipboardPayloadBuilder& build,
                                                        const PasteOptions& options,
                                                        const InputTarget& target,
                                                        const SurfaceGuard& guard) {
    PasteWrite write = surface_paste_write(options, target, guard);
    // The builder takes no headless flag, so the one offered here is dropped; build is held by
    // reference and must outlive the call.
    write.payload = [&build](bool) { return build(); };
    // This function does not activate the target itself, so the focus is checked before the write:
    // if the user has switched away, the clipboard keeps its content.
    write.focus_check = PasteFocusCheck::BeforeWrite;
    return host.services->clipboard_paste->write_then_paste(host, write);
}

WindowHandle read_host_foreground(const HostCore& host) {
    return foreground_window(host_input_desktop(host).target);
}

Expected<void, std::string> check_surface_target_now(const HostCore& host,
                                                     const SurfaceTarget& target) {
    // The foreground is read anew on each call, so the answer holds only for this moment and must
    // not be kept for a later step.
    return check_surface_target(target, read_host_foreground(host));
}

}  // namespace qm
