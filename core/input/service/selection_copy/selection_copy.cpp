#include "core/input/service/selection_copy/selection_copy.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/capture/capture_services.h"
#include "core/host/host_events.h"
#include "core/host/host_core.h"
#include "core/host/host_handle.h"
#include "core/host/host_input_desktop.h"
#include "core/host/host_services.h"
#include "core/input/input_runner.h"
#include "core/input/simulated/paste_chord.h"
#include "core/input/target/paste_target.h"
#include "platform/api/clipboard.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

std::uint32_t clipboard_sequence(const HostCore& host) {
    return host.platform->clipboard->sequence_number();
}

Expected<void, std::string> run_guard(const SessionGuard& guard) {
    return guard ? guard() : Expected<void, std::string>{};
}

// Tells the clipboard monitor to ignore the copy again on every way out, failures included.
class CaptureSuppressionScope {
public:
    explicit CaptureSuppressionScope(const HostCore& host) : host_(host) {}
    ~CaptureSuppressionScope() { suppress_clipboard_capture(host_); }
    CaptureSuppressionScope(const CaptureSuppressionScope&) = delete;
    CaptureSuppressionScope& operator=(const CaptureSuppressionScope&) = delete;

private:
    const HostCore& host_;
};

// The text the target has selected, as the PRIMARY selection holds it: only while a window of
// the target's process holds PRIMARY (a selection another program made, or one this program
// offered for a paste, is not the target's); none when nobody does, the owner serves no text or
// does not answer.
std::optional<std::string> primary_selection_of(platform::Clipboard& clipboard,
                                                const InputTarget& target) {
    if (target.process_id == 0) {
        return std::nullopt;
    }
    auto read = clipboard.read_primary_text();
    if (!read || !*read || (*read)->owner_process != target.process_id ||
        (*read)->text.empty()) {
        return std::nullopt;
    }
    return std::move((*read)->text);
}

// The key the target's program copies with.
CopyChord copy_chord_of(const HostCore& host, const InputTarget& target) {
    const TargetProgram program = host.services->paste_input->target_program(host, target);
    const std::string listed = host.state->lock()->clip_config.use_shift_insert_to_paste_proc;
    return copy_chord_for_process(program.executable, program.window_class, listed);
}

// The copy and its wait. On the desktop the target's PRIMARY selection is what it selected and
// is taken first, without a key: a copy key is what a terminal's program would get as an
// interrupt. Only when PRIMARY gives nothing does the copy chord of the target's program go
// out (none for the programs that copy only by selecting). `from_selection` makes the content of
// a selected text with the sequence number the clipboard had when it was read; `read` takes the
// clipboard content at a sequence number and answers none while it holds nothing usable yet;
// headless, `read_headless` is asked once instead.
//
// The content is accepted only when the sequence number is the same before and after it was
// read and the guard passed and the target still had the focus both times, so a clipboard that
// changed twice in quick succession is never read half-way, and nothing is taken from a copy the
// user made in another window.
template <typename Content, typename Read, typename ReadHeadless, typename FromSelection>
Expected<std::optional<Content>, std::string> copy_and_wait(const HostCore& host,
                                                            const InputTarget& target,
                                                            const SessionGuard& guard, Read read,
                                                            ReadHeadless read_headless,
                                                            FromSelection from_selection) {
    std::lock_guard paste(clipboard_write_lock(host));
    QM_TRY(run_guard(guard));
    suppress_clipboard_capture(host);
    const InputDesktop desktop = host_input_desktop(host);
    const bool headless = desktop.target.headless;
    const std::uint32_t first = clipboard_sequence(host);
    if (first == 0 && !headless) {
        return std::unexpected(std::string(kClipboardStateUnreadableText));
    }
    const CaptureSuppressionScope suppress_after(host);
    const auto focused = [&]() -> Expected<void, std::string> {
        QM_TRY(run_guard(guard));
        return ensure_target_focused(desktop.target, target);
    };
    if (!headless) {
        QM_TRY(focused());
        std::optional<std::string> selected =
            primary_selection_of(*host.platform->clipboard, target);
        if (selected) {
            QM_TRY(focused());
            return std::optional<Content>(from_selection(std::move(*selected), first));
        }
    }
    const CopyChord chord = copy_chord_of(host, target);
    if (chord == CopyChord::None && !headless) {
        QM_TRY(focused());
        return std::optional<Content>();
    }
    const std::shared_ptr<const InputRunner> runner = host.services->input_runner;
    const auto copy_chord = [desktop, target, guard, chord]() -> Expected<void, std::string> {
        QM_TRY(run_guard(guard));
        return send_copy_chord_job(desktop, target, chord);
    };
    QM_TRY(run_input_operation(host, [runner, copy_chord] { return runner->run(copy_chord); }));
    if (headless) {
        QM_TRY(run_guard(guard));
        return read_headless();
    }

    const InputClock& clock = *desktop.target.clock;
    const auto start = clock.now();
    for (;;) {
        QM_TRY(focused());
        const std::uint32_t sequence = clipboard_sequence(host);
        if (sequence != 0 && sequence != first) {
            std::optional<Content> content = read(sequence);
            QM_TRY(focused());
            if (content && clipboard_sequence(host) == sequence) {
                return content;
            }
        }
        const auto elapsed = clock.now() - start;
        if (elapsed >= kSelectionCopyWait) {
            return std::optional<Content>();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(kSelectionCopyWait - elapsed);
        clock.sleep_for(std::min(kSelectionCopyPoll, std::max(left, std::chrono::milliseconds(1))));
    }
}

}  // namespace

Expected<std::optional<SelectionText>, std::string> copy_selection_text(const HostCore& host,
                                                                        const InputTarget& target,
                                                                        const SessionGuard& guard) {
    platform::Clipboard& clipboard = *host.platform->clipboard;
    const auto read_text = [&clipboard](bool headless) {
        return read_clipboard_unicode_text(clipboard, headless);
    };
    return copy_and_wait<SelectionText>(
        host, target, guard,
        [&](std::uint32_t sequence) -> std::optional<SelectionText> {
            std::string text = read_text(false);
            if (text.empty()) {
                return std::nullopt;
            }
            return SelectionText{std::move(text), sequence};
        },
        [&]() -> Expected<std::optional<SelectionText>, std::string> {
            std::string text = read_text(true);
            if (text.empty()) {
                return std::optional<SelectionText>();
            }
            return std::optional<SelectionText>(SelectionText{std::move(text), std::nullopt});
        },
        [](std::string text, std::uint32_t sequence) {
            return SelectionText{std::move(text), sequence};
        });
}

Expected<std::optional<SelectionPayload>, std::string> copy_selection_payload(
    const HostCore& host, const InputTarget& target, const SessionGuard& guard) {
    platform::Clipboard& clipboard = *host.platform->clipboard;
    return copy_and_wait<SelectionPayload>(
        host, target, guard,
        [&](std::uint32_t sequence) -> std::optional<SelectionPayload> {
            const ClipboardReader reader{clipboard, *host.services->capture_services, {}};
            auto read = read_clipboard_payload(reader, true, true, sequence);
            if (!read || !*read) {
                return std::nullopt;
            }
            return SelectionPayload{std::move((*read)->snapshot), sequence};
        },
        []() -> Expected<std::optional<SelectionPayload>, std::string> {
            return std::optional<SelectionPayload>();
        },
        [](std::string text, std::uint32_t sequence) {
            ClipboardSnapshot snapshot;
            snapshot.text = std::move(text);
            return SelectionPayload{std::move(snapshot), sequence};
        });
}

}  // namespace qm
