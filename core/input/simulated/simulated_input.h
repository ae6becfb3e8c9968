#pragma once
// The one place where the program types into other applications: paste chords, Enter, typed
// text, Backspaces and the copy chord, each guarded so that input is never sent on trust. Before
// each step the target must still have the focus, the session that asked must still be live,
// the user must have let go of the modifiers and the target must not sit in a menu.
//
// Every event carries kInjectedInputMarker, by which the program's own keyboard hook lets its
// input pass. Functions run on the caller's thread and block it while they pause; headless they
// send nothing and succeed. Failures are texts shown to the user as they stand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/input/target/paste_target.h"
#include "core/util/expected.h"
#include "platform/api/input_sender.h"

namespace qm::platform {
class Clipboard;
class InputHooks;
}  // namespace qm::platform

namespace qm {

// The marker every simulated key event carries; the keyboard hook passes events that carry it
// (on X11 the hooks report it for every event of the XTEST device, so the live process hands
// this value to them).
inline constexpr std::uint64_t kInjectedInputMarker = 0x514D'4B59;

// The virtual keys the input code sends or watches.
namespace vk {
inline constexpr std::uint32_t kBack = 0x08;
inline constexpr std::uint32_t kReturn = 0x0D;
inline constexpr std::uint32_t kShift = 0x10;
inline constexpr std::uint32_t kControl = 0x11;
inline constexpr std::uint32_t kMenu = 0x12;
inline constexpr std::uint32_t kInsert = 0x2D;
inline constexpr std::uint32_t kC = 0x43;
inline constexpr std::uint32_t kV = 0x56;
inline constexpr std::uint32_t kLeftWin = 0x5B;
inline constexpr std::uint32_t kRightWin = 0x5C;
inline constexpr std::uint32_t kLeftShift = 0xA0;
inline constexpr std::uint32_t kRightShift = 0xA1;
inline constexpr std::uint32_t kLeftControl = 0xA2;
inline constexpr std::uint32_t kRightControl = 0xA3;
inline constexpr std::uint32_t kLeftMenu = 0xA4;
inline constexpr std::uint32_t kRightMenu = 0xA5;
}  // namespace vk

// The texts of this module's own failures, in either language (chosen when one is shown).
inline constexpr UiTextPair kModifiersStillHeldText{
    "修饰键仍按住，已停止本次便捷粘贴；请松开后重试。",
    "A modifier key is still held, so the paste stopped; release it and try again."};
inline constexpr UiTextPair kMenuTargetChangedText{
    "目标窗口或菜单已变化，已停止本次粘贴。",
    "The target window or its menu changed, so the paste stopped."};
inline constexpr UiTextPair kMenuNoAnswerText{
    "目标应用未及时退出菜单状态，已停止本次粘贴。",
    "The target application did not leave its menu in time, so the paste stopped."};
inline constexpr UiTextPair kStillInMenuText{
    "目标应用仍在菜单状态，已停止本次粘贴。",
    "The target application is still in its menu, so the paste stopped."};
inline constexpr UiTextPair kSequentialPasteEndedText{"连续粘贴会话已失效。",
                                                      "The sequential paste has ended."};
inline constexpr UiTextPair kClipboardChangedText{
    "剪贴板内容已变化，已停止本次粘贴。",
    "The clipboard changed in the meantime, so the paste stopped."};

// How long the modifier wait waits for the user to let go, and how often it looks.
inline constexpr std::chrono::milliseconds kModifierReleaseLimit{2000};
inline constexpr std::chrono::milliseconds kModifierPollInterval{10};
// How long the target has to close its menu when asked.
inline constexpr std::chrono::milliseconds kMenuCancelLimit{100};
// The pauses that let the target handle the paste chord before Enter follows it.
inline constexpr std::chrono::milliseconds kQuickPasteEnterPause{30};
inline constexpr std::chrono::milliseconds kToastPasteEnterPause{40};

// The desktop simulated input goes to.
struct InputDesktop {
    TargetDesktop target;
    // Null: nothing can be sent; every send fails.
    std::shared_ptr<platform::InputSender> sender;
    // The keys held now; null counts as none held.
    std::shared_ptr<const platform::InputHooks> keys;
    // The clipboard whose sequence number a paste checks and which a chord that reads the
    // PRIMARY selection offers the paste's write on; null skips both.
    std::shared_ptr<platform::Clipboard> clipboard;
};

// Sends the batch. When the desktop takes only part of it, every key the sent part left pressed
// is released (last pressed first) and the send fails with
// "SendInput incomplete (<sent>/<total> events)", followed by
// "; key release incomplete (<accepted>/<releases>)" when the releases were not all taken.
Expected<void, std::string> send_input_events(platform::InputSender& sender,
                                              std::span<const platform::KeyboardInputEvent> events);

// One chord in one batch: Ctrl down, Shift down, key down, key up, Shift up, Ctrl up (the
// modifiers only when asked; Insert as an extended key).
Expected<void, std::string> send_key_chord(const InputDesktop& desktop, std::uint32_t virtual_key,
                                           bool ctrl, bool shift);

// Types one character: CR or LF as an Enter tap, anything else as its UTF-16 units, one batch
// per unit (high surrogate first).
Expected<void, std::string> send_unicode_char(const InputDesktop& desktop, char32_t character);

// Types the text (UTF-8; CR LF counts as one line break) into the target, or into the
// foreground window when none is given, checking the focus before each character and pausing
// `delay_ms` after each when positive. Characters typed before a failure stay typed.
Expected<void, std::string> type_text_into_target(const InputDesktop& desktop,
                                                  std::string_view text, std::int32_t delay_ms,
                                                  const std::optional<InputTarget>& target);

// Whether the session that asked for the input is still live; an error text (shown as it stands)
// once it ended. An empty guard is always live.
using SessionGuard = std::function<Expected<void, std::string>()>;

// Types the text (UTF-8; CR LF counts as one line break) into the target: the guard first;
// headless success; then before each character the guard and the target's focus. Characters
// typed before a failure stay typed.
Expected<void, std::string> type_text_with_guard(const InputDesktop& desktop, std::string_view text,
                                                 const SessionGuard& guard,
                                                 const InputTarget& target);

// While Alt or Win is held without Ctrl, taps Ctrl once, so that their later release opens no
// menu bar or start menu.
Expected<void, std::string> neutralize_alt_win_release(const InputDesktop& desktop);

// Taps Backspace `count` times, checking the target's focus before each tap when one is given.
Expected<void, std::string> send_backspaces_to_target(const InputDesktop& desktop,
                                                      std::uint8_t count,
                                                      const std::optional<InputTarget>& target);

// Closes a menu the target's application has open before input goes there; ok when none is.
Expected<void, std::string> cancel_target_menu_mode(const InputDesktop& desktop,
                                                    const InputTarget& target);

// A unit of input work with what it needs: its session guard, checked before every step, its
// target and, for the modifier wait, whether to close the target's menu afterwards.
struct InputJob {
    SessionGuard guard;
    InputTarget target;
    bool cancel_menu_mode = false;
};

// Brings the job's target forward, waits (at most kModifierReleaseLimit) until no Shift, Ctrl,
// Alt or Win key is held, then closes the target's menu when the job asks so.
Expected<void, std::string> wait_for_modifier_release(const InputDesktop& desktop, InputJob job);

// Presses Enter after a quick paste's chord, once the target had kQuickPasteEnterPause for it.
Expected<void, std::string> press_enter_after_quick_paste(const InputDesktop& desktop,
                                                          InputJob job);
// The same after the copy toast's paste, with kToastPasteEnterPause.
Expected<void, std::string> press_enter_after_toast_paste(const InputDesktop& desktop,
                                                          InputJob job);

// The key chord that copies a program's selection (paste_chord.h picks it).
enum class CopyChord {
    CtrlC,
    CtrlShiftC,
    // The program has no copy key that may be pressed: nothing is sent.
    None,
};

// Copies the target's selection: the chord while the target has the focus (CopyChord::None
// checks the focus and sends nothing).
Expected<void, std::string> send_copy_chord_job(const InputDesktop& desktop,
                                                const InputTarget& target, CopyChord chord);

// The sequential paste a chord belongs to: its generation, and a reader of the host's current
// one (the caller reads it under the host lock).
struct SequentialPasteCheck {
    std::uint64_t generation = 0;
    std::function<std::uint64_t()> current_generation;
};

// The checks right before a paste chord: the sequential paste is still the same one, the target
// has the focus, and the clipboard still has the sequence number the program's write left (both
// optional).
Expected<void, std::string> verify_paste_preconditions(
    const InputDesktop& desktop, const std::optional<SequentialPasteCheck>& sequential,
    const InputTarget& target, std::optional<std::uint32_t> expected_clipboard_sequence);

}  // namespace qm
