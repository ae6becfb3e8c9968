#pragma once
// The paste's window and keys on the host's desktop: the target brought forward, its focus
// checked, and the paste chord that the target's application takes (core/input/simulated/
// paste_chord.h: the user's Shift+Insert list, xterm's Shift+Insert, the Ctrl+Shift+V
// terminals, Ctrl+V elsewhere) sent after the per-application wait, only while the target
// still has the focus and the clipboard still holds the paste's write.

#include <memory>
#include <optional>
#include <string>

#include "core/clipboard/capture/source_identification.h"
#include "core/clipboard/write/paste_input.h"
#include "core/input/service/paste_target_service.h"

namespace qm {

class DesktopPasteInput final : public PasteInput {
public:
    // `facts` names the target's executable and window class; `settle` lets the history window
    // leave the screen after a paste it asked for (empty: no window to settle); `clock` times
    // the waits.
    DesktopPasteInput(std::shared_ptr<const WindowFacts> facts, SettleAfterPaste settle,
                      std::shared_ptr<const InputClock> clock = steady_input_clock());

    Expected<void, std::string> activate_target(const HostCore& host,
                                                const InputTarget& target) const override;
    Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore& host, std::optional<std::int64_t> source) const override;
    Expected<void, std::string> ensure_target_focused(const HostCore& host,
                                                      const InputTarget& target) const override;
    Expected<void, std::string> send_paste_keystroke(
        const HostCore& host, const PasteChordRequest& request) const override;
    TargetProgram target_program(const HostCore& host, const InputTarget& target) const override;

private:
    std::shared_ptr<const WindowFacts> facts_;
    SettleAfterPaste settle_;
    std::shared_ptr<const InputClock> clock_;
};

}  // namespace qm
