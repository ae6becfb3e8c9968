#pragma once
// The guarded clipboard write followed by the paste chord as host code asks it: one service for
// every caller that puts a payload on the clipboard and pastes it into a window. The host's
// implementation is HostClipboardPaste (core/clipboard/write/service/clipboard_paste.h); a
// process without it has UnavailableClipboardPaste.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/clipboard/write/clipboard_payload.h"
#include "core/clipboard/write/paste_input.h"
#include "core/util/expected.h"

namespace qm {

struct HostCore;

// Where the target's focus is checked besides the chord's own checks.
enum class PasteFocusCheck {
    // After the guard before the payload is built, and right before the clipboard is taken.
    BeforePayloadAndWrite,
    // Right before the clipboard is taken only.
    BeforeWrite,
    // Only by the chord: the write is checked by the guard alone.
    ChordOnly,
};

// One write-then-paste into a window.
struct PasteWrite {
    InputTarget target;
    // Builds the payload; told whether the process is headless (then nothing is written).
    std::function<Expected<EncodedClipboardPayload, std::string>(bool headless)> payload;
    // When set, the write happens only while the clipboard still has this sequence number, and
    // headless (where nothing is written) the chord is held to it.
    std::optional<std::uint32_t> write_guard;
    // The processes that take Shift+Insert instead of Ctrl+V (the setting's text as it stands).
    std::string shift_insert_processes;
    std::uint32_t delay_ms = 0;
    // The asking session's own check: run under the paste lock before anything else, again
    // right before the clipboard is taken and before the chord; its failure is the result.
    // Empty asks nothing.
    std::function<Expected<void, std::string>()> guard;
    // The sequential paste the chord belongs to (checked by input routing before and after the
    // wait); none asks nothing.
    std::optional<std::uint64_t> sequential_generation;
    // Whether the chord goes out on the host's input runner instead of the calling thread.
    bool chord_on_input_thread = false;
    PasteFocusCheck focus_check = PasteFocusCheck::BeforePayloadAndWrite;
    // Whether the guard also runs inside the chord step, before and after its wait, as well as
    // once before it.
    bool guard_in_chord = false;
    // Whether the write goes through the clipboard-write hook and the chord through the input
    // hook of the handle the paste runs on (an action's own checks, host_for_action).
    bool through_action_hooks = false;
    // Whether headless (where nothing is written) the paste asks input routing nothing: the
    // focus checks pass and, after the guard, no chord is sent.
    bool headless_without_input = false;
};

class ClipboardPaste {
public:
    virtual ~ClipboardPaste();

    // Under the paste lock of `host`: the guard and (as the write's focus check says) the
    // target's focus, the payload, the write (asked again right before the clipboard is taken),
    // then the chord, which goes out only while the clipboard still holds the number the write
    // left. The handle's clipboard writer, input routing, input runner and (when the write asks
    // for them) hooks do the work.
    virtual Expected<void, std::string> write_then_paste(const HostCore& host,
                                                         const PasteWrite& write) const = 0;
};

// No write-then-paste in this process: "write_then_paste is not available in this process.".
class UnavailableClipboardPaste final : public ClipboardPaste {
public:
    Expected<void, std::string> write_then_paste(const HostCore& host,
                                                 const PasteWrite& write) const override;
};

}  // namespace qm
