#pragma once
// What a paste asks of input routing: bringing the receiving window forward, checking that it
// still has the focus, and sending the paste key chord. Input routing implements PasteInput; a
// process without it has UnavailablePasteInput.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

struct HostCore;

// The window a paste goes to, and the process that owns it.
struct InputTarget {
    platform::WindowId window = 0;
    platform::ProcessId process_id = 0;

    bool operator==(const InputTarget&) const = default;
};

// What a target's program is, as far as the keys it takes depend on it: its executable's file
// name and its window's class (either empty when the desktop cannot tell).
struct TargetProgram {
    std::string executable;
    std::string window_class;
};

// One paste key chord.
struct PasteChordRequest {
    InputTarget target;
    // The processes that take Shift+Insert instead of Ctrl+V (the setting's text as it stands).
    std::string shift_insert_processes;
    // The wait before the chord, in milliseconds.
    std::uint32_t delay_ms = 0;
    // Asked right before the keys go out, after the wait: false when the clipboard no longer
    // holds what the paste wrote; then no key is sent and the chord fails. Empty asks nothing.
    std::function<bool()> clipboard_unchanged;
    // The sequential paste the chord belongs to: checked against the host's current one before
    // and after the wait; none asks nothing.
    std::optional<std::uint64_t> sequential_generation;
    // The sequence number the paste's write left: before and after the wait the clipboard must
    // still have it; none asks nothing.
    std::optional<std::uint32_t> expected_clipboard_sequence;
    // The asking surface's guard: run before each focus check, before and after the wait; its
    // failure sends no key and is the chord's result. Empty asks nothing.
    std::function<Expected<void, std::string>()> guard;
};

class PasteInput {
public:
    virtual ~PasteInput();

    // Lets the history window leave the screen by its dismiss behaviour, then brings the target
    // to the foreground (restoring it when minimised, waiting a short while for it).
    virtual Expected<void, std::string> activate_target(const HostCore& host,
                                                        const InputTarget& target) const = 0;
    // The target of a paste requested from the window `source` (none: the remembered source
    // window), made from the window that should receive it and brought to the foreground.
    virtual Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore& host, std::optional<std::int64_t> source) const = 0;
    // Ok while the target exists, is visible, belongs to the same process, is not minimised and
    // is the foreground window.
    virtual Expected<void, std::string> ensure_target_focused(const HostCore& host,
                                                              const InputTarget& target) const = 0;
    // Waits the delay the target's application needs, checks the paste preconditions (the
    // request's guard, the sequential paste, the focus, the clipboard) before and after it, and
    // sends the chord the application takes (one that inserts the PRIMARY selection after
    // offering the paste's write there, send_paste_chord in core/input/simulated/paste_chord.h).
    virtual Expected<void, std::string> send_paste_keystroke(
        const HostCore& host, const PasteChordRequest& request) const = 0;
    // The target's program, by which the copy of its selection picks its key; nothing known
    // where the desktop tells nothing.
    virtual TargetProgram target_program(const HostCore& host, const InputTarget& target) const;
};

// No input routing in this process: every call answers "… is not available in this process.".
class UnavailablePasteInput final : public PasteInput {
public:
    Expected<void, std::string> activate_target(const HostCore& host,
                                                const InputTarget& target) const override;
    Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore& host, std::optional<std::int64_t> source) const override;
    Expected<void, std::string> ensure_target_focused(const HostCore& host,
                                                      const InputTarget& target) const override;
    Expected<void, std::string> send_paste_keystroke(
        const HostCore& host, const PasteChordRequest& request) const override;
};

}  // namespace qm
