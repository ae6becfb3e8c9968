#pragma once
// The text instruction: V, V and then Tab typed in any application (with the setting
// EnableVvTabTextInstruction on) opens the history window for that application. The keyboard
// procedure recognises the sequence, swallows the Tab and records the instruction in the host
// state; a pass of the quick-paste tick takes it off the hook thread, erases the two typed
// characters in the target with Backspaces, checks that the target still has the focus and runs
// the verb "clip show" for the window that was in front.
//
// Any key or button press after the Tab cancels the instruction (the input token moves on), and
// an instruction older than 500 ms is dropped: the Backspaces must never erase what the user
// typed since.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/routing/low_level_key_event.h"
#include "core/input/target/paste_target.h"
#include "core/util/expected.h"

namespace qm {

struct HostState;

// The texts of a refused or cancelled instruction (shown to the user as they stand).
inline constexpr std::string_view kInputOperationBusyText = "另一个输入操作正在进行，请稍后重试。";
inline constexpr std::string_view kEraseCancelledText = "输入已变化或指令已过期，已取消退格。";

// The verb the instruction runs.
inline constexpr std::string_view kTextInstructionVerb = "clip show";
// The characters the instruction erases (the two Vs).
inline constexpr std::uint8_t kTextInstructionEraseCount = 2;
// How old an instruction may be when it is taken and when its Backspaces go out.
inline constexpr std::chrono::milliseconds kTextInstructionMaxAge{500};
// The longest pause between two keys of the sequence.
inline constexpr std::uint64_t kVvTabKeyGapMs = 2000;

// Feeds one key press to the matcher; true when the sequence is complete (the matcher then
// starts over). A modifier held, or any key but V and Tab, resets it; a V more than 2 s after
// the previous one starts again at one V; Tab, or a third V, at most 2 s after the second V
// (exactly 2 s included, or with the clock gone backwards) completes it; a Tab always resets.
bool track_vv_tab_sequence(VvTabMatcher& matcher, std::uint32_t virtual_key, bool modifier_held,
                           std::uint64_t now_ms);

// Starts the matcher over.
void reset_vv_tab_matcher(InputRoutingState& routing);

// The keyboard procedure's part, for a key press the key router did not swallow (the state
// locked, the input token already advanced for the press): with the setting on, feeds the key to
// the matcher (which starts over, tied to the new window, when the foreground window changed);
// when the sequence is complete and the foreground window is a target, records the instruction,
// wakes the quick-paste tick and returns true (the key is swallowed). With the setting off the
// matcher starts over, untied.
bool record_text_instruction_key(const HostCore& host, HostState& state,
                                 const LowLevelKeyEvent& event, WindowHandle foreground,
                                 std::chrono::steady_clock::time_point now);

// The input work of one instruction: the Backspaces, sent only while the instruction still
// stands.
struct EraseJob {
    HostCore host;
    std::chrono::steady_clock::time_point recorded_at;
    InputTarget target;
    std::uint64_t input_token = 0;
    std::uint8_t erase_count = 0;
};

// Sends the job's Backspaces to its target (checking its focus before each) while no input reset
// is pending, the input token is still the job's and the job is at most 500 ms old; otherwise
// sends nothing and fails with kEraseCancelledText.
Expected<void, std::string> run_erase_job(EraseJob job, const InputClock& clock);

// Takes the recorded instruction, if any, and runs it: the Backspaces (through the host's input
// runner when one is installed), the focus check and "clip show" with the keyboard as trigger.
// An instruction is dropped silently when the setting is off or it is older than 500 ms; any
// failure is shown as an error toast and ends it. Runs off the hook thread, never under the
// host lock; a pending input reset is applied first, and one that arrives meanwhile leaves the
// instruction for a later pass.
void run_text_instruction(const HostCore& host,
                          std::shared_ptr<const InputClock> clock = steady_input_clock());

}  // namespace qm
