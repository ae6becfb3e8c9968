#include "core/input/service/desktop_paste_input.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/config/forms/setting_ranges.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/input/simulated/paste_chord.h"

namespace qm {
namespace {

// The request's guard, the paste preconditions (the sequential paste and the clipboard
// sequence when the request names them, the focus always), and the request's own clipboard
// check.
Expected<void, std::string> chord_checks(const HostCore& host, const InputDesktop& desktop,
                                         const PasteChordRequest& request) {
    if (request.guard) {
        QM_TRY(request.guard());
    }
    std::optional<SequentialPasteCheck> sequential;
    if (request.sequential_generation) {
        sequential = SequentialPasteCheck{
            .generation = *request.sequential_generation, .current_generation = [&host] {
                return read_sequential_paste_generation(*host.services->sequential_paste);
            }};
    }
    QM_TRY(verify_paste_preconditions(desktop, sequential, request.target,
                                      request.expected_clipboard_sequence));
    if (request.clipboard_unchanged && !request.clipboard_unchanged()) {
        return std::unexpected(std::string(kClipboardChangedText));
    }
    return {};
}

}  // namespace

DesktopPasteInput::DesktopPasteInput(std::shared_ptr<const WindowFacts> facts,
                                     SettleAfterPaste settle,
                                     std::shared_ptr<const InputClock> clock)
    : facts_(std::move(facts)), settle_(std::move(settle)), clock_(std::move(clock)) {}

Expected<void, std::string> DesktopPasteInput::activate_target(const HostCore& host,
                                                               const InputTarget& target) const {
    if (settle_) {
        settle_(host);
    }
    TargetDesktop desktop = host_input_desktop(host).target;
    desktop.clock = clock_;
    return activate_input_target(desktop, target);
}

Expected<InputTarget, std::string> DesktopPasteInput::resolve_and_activate_target(
    const HostCore& host, std::optional<std::int64_t> source) const {
    // A request that names no source window came from the history window.
    const std::int64_t source_window =
        source.value_or(static_cast<std::int64_t>(history_window_handle(host).value_or(0)));
    return resolve_source_paste_target(host, source_window, settle_);
}

Expected<void, std::string> DesktopPasteInput::ensure_target_focused(
    const HostCore& host, const InputTarget& target) const {
    return qm::ensure_target_focused(host_input_desktop(host).target, target);
}

Expected<void, std::string> DesktopPasteInput::send_paste_keystroke(
    const HostCore& host, const PasteChordRequest& request) const {
    InputDesktop desktop = host_input_desktop(host);
    desktop.target.clock = clock_;
    if (desktop.target.headless) {
        return {};
    }
    const auto [exe_name, window_class] = target_program(host, request.target);
    // The pause is read once and slept out while the paste holds the clipboard write lock: a
    // longer one than the setting's range allows would keep every later paste and copy waiting
    // behind it, whatever the setting says by then.
    const auto configured = static_cast<std::int32_t>(
        std::min<std::uint32_t>(request.delay_ms, static_cast<std::uint32_t>(kMaxPasteDelayMs)));
    const std::uint32_t delay =
        std::min<std::uint32_t>(paste_delay_for_process(configured, exe_name),
                                static_cast<std::uint32_t>(kMaxPasteDelayMs));

    QM_TRY(chord_checks(host, desktop, request));
    if (delay != 0) {
        desktop.target.clock->sleep_for(std::chrono::milliseconds(delay));
        QM_TRY(chord_checks(host, desktop, request));
    }
    return send_paste_chord(
        desktop, paste_chord_for_process(exe_name, window_class, request.shift_insert_processes),
        request.expected_clipboard_sequence);
}

TargetProgram DesktopPasteInput::target_program(const HostCore&,
                                                const InputTarget& target) const {
    if (!facts_) {
        return {};
    }
    return TargetProgram{
        .executable = facts_->executable_name(target.process_id).value_or(std::string()),
        .window_class = facts_->window_class(target.window).value_or(std::string())};
}

}  // namespace qm
