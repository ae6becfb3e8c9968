/*
 * Builds key events, groups them into batches and hands every batch to the desktop's sender
 * through send_input_events, which also lifts keys left down when only part of a batch is taken.
 * Around the batches, the target functions ask whether the target still has the focus and, where a
 * session guard is given, whether the session lives; QM_TRY ends the work at the first failure, so
 * earlier batches stay sent. For a quick paste, wait_for_modifier_release comes before the chord
 * and press_enter_after_quick_paste after it. Nothing is kept between calls: all state comes in
 * with InputDesktop and the job.
 */
#include "core/input/simulated/simulated_input.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "core/util/utf.h"
#include "platform/api/clipboard.h"
#include "platform/api/input_hooks.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

using platform::KeyboardInputEvent;
using platform::kKeyEventExtendedKey;
using platform::kKeyEventKeyUp;
using platform::kKeyEventUnicode;

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The marker is set here, so new kinds of key events should be built through this function; one
// without it would not be recognised as the program's own by the keyboard hook. The scan code
// stays 0 except where send_unicode_char fills it in.
KeyboardInputEvent key_event(std::uint32_t virtual_key, std::uint32_t flags) {
    return KeyboardInputEvent{.virtual_key = virtual_key,
                              .scan_code = 0,
                              .flags = flags,
                              .extra_info = kInjectedInputMarker};
}

Expected<void, std::string> send_batch(const InputDesktop& desktop,
                                       std::span<const KeyboardInputEvent> events) {
    // A missing sender is an error while headless is a success, so the callers test headless
    // before they get here.
    if (!desktop.sender) {
        return fail("Simulated input is not available in this process.");
    }
    return send_input_events(*desktop.sender, events);
}

Expected<void, std::string> send_key_tap(const InputDesktop& desktop, std::uint32_t virtual_key) {
    // Down and up share one batch, so that if only the down is taken, send_input_events sees the
    // key as held and releases it.
    const std::array events{key_event(virtual_key, 0), key_event(virtual_key, kKeyEventKeyUp)};
    return send_batch(desktop, events);
}

bool key_down(const InputDesktop& desktop, std::uint32_t virtual_key) {
    return desktop.keys && desktop.keys->is_key_down(virtual_key);
}

Expected<void, std::string> call_guard(const SessionGuard& guard) {
    // Calling an empty std::function would throw. This test is what lets type_text_into_target
    // pass nullptr as its guard.
    if (!guard) {
        return {};
    }
    return guard();
}

// The keys whose being held stops a quick paste, in the order they are looked at.
constexpr std::array kModifierKeys{
    vk::kShift,      vk::kControl,     vk::kMenu,         vk::kLeftShift,
    vk::kRightShift, vk::kLeftControl, vk::kRightControl, vk::kLeftMenu,
    vk::kRightMenu,  vk::kLeftWin,     vk::kRightWin,
};

// Asks for the general codes as well as the left and right ones. Without a key reader no key
// counts as held, so the modifier wait ends at its first look.
bool any_modifier_down(const InputDesktop& desktop) {
    return std::ranges::any_of(kModifierKeys,
                               [&](std::uint32_t key) { return key_down(desktop, key); });
}

Expected<void, std::string> press_enter_after_paste(const InputDesktop& desktop, InputJob job,
                                                    std::chrono::milliseconds pause) {
    QM_TRY(call_guard(job.guard));
    if (desktop.target.headless) {
        return {};
    }
    QM_TRY(call_guard(job.guard));
    QM_TRY(ensure_target_focused(desktop.target, job.target));
    desktop.target.clock->sleep_for(pause);
    // The user can switch windows or the session can end during the pause, so both checks are
    // repeated; with only the earlier ones, Enter could go to another window.
    QM_TRY(call_guard(job.guard));
    QM_TRY(ensure_target_focused(desktop.target, job.target));
    return send_key_tap(desktop, vk::kReturn);
}

}  // namespace

Expected<void, std::string> send_input_events(platform::InputSender& sender,
                                              std::span<const KeyboardInputEvent> events) {
    QM_ASSIGN_OR_RETURN(const std::uint32_t sent, sender.send_keyboard_input(events));
    // An empty batch succeeds here, as 0 >= 0. Below this point sent is smaller than the batch,
    // which keeps events.first(sent) in range.
    if (sent >= events.size()) {
        return {};
    }
    // The keys the sent part pressed and did not release, in the order they went down.
    std::vector<KeyboardInputEvent> held;
    for (const KeyboardInputEvent& event : events.first(sent)) {
        // Each event first removes its own key from the list: an up thereby ends the hold, and a
        // repeated down is listed once. The key-up flag is masked out so that down and up compare
        // equal. The scan code has to match too, because Unicode events all have virtual key 0 and
        // differ only there.
        std::erase_if(held, [&](const KeyboardInputEvent& down) {
            return down.virtual_key == event.virtual_key && down.scan_code == event.scan_code &&
                   (down.flags & ~kKeyEventKeyUp) == (event.flags & ~kKeyEventKeyUp);
        });
        if ((event.flags & kKeyEventKeyUp) == 0) {
            held.push_back(event);
        }
    }
    std::string text = fmt::format("SendInput incomplete ({}/{} events)", sent, events.size());
    if (held.empty()) {
        return std::unexpected(std::move(text));
    }
    std::vector<KeyboardInputEvent> releases;
    releases.reserve(held.size());
    // Walks backwards so that modifiers come up after the key they modify. If 3 of the 6 events of
    // Ctrl+Shift+C were taken, held is Ctrl, Shift, C and the releases are C, Shift, Ctrl; if 4
    // were taken, C is already up and only Shift and Ctrl follow.
    for (auto down = held.rbegin(); down != held.rend(); ++down) {
        KeyboardInputEvent up = *down;
        up.flags |= kKeyEventKeyUp;
        releases.push_back(up);
    }
    const auto accepted = sender.send_keyboard_input(releases);
    // A failed release call counts as 0 taken, so its own error text is dropped and the message
    // reports the shortfall instead.
    const std::uint32_t taken = accepted ? *accepted : 0;
    if (taken < releases.size()) {
        text += fmt::format("; key release incomplete ({}/{})", taken, releases.size());
    }
    return std::unexpected(std::move(text));
}

Expected<void, std::string> send_key_chord(const InputDesktop& desktop, std::uint32_t virtual_key,
                                           bool ctrl, bool shift) {
    if (desktop.target.headless) {
        return {};
    }
    const std::uint32_t extended = virtual_key == vk::kInsert ? kKeyEventExtendedKey : 0;
    std::vector<KeyboardInputEvent> events;
    events.reserve(6);
    if (ctrl) {
        events.push_back(key_event(vk::kControl, 0));
    }
    if (shift) {
        events.push_back(key_event(vk::kShift, 0));
    }
    events.push_back(key_event(virtual_key, extended));
    // The up needs the same extended flag as the down; otherwise send_input_events would not pair
    // them and would take the key for still held.
    events.push_back(key_event(virtual_key, extended | kKeyEventKeyUp));
    if (shift) {
        events.push_back(key_event(vk::kShift, kKeyEventKeyUp));
    }
    if (ctrl) {
        events.push_back(key_event(vk::kControl, kKeyEventKeyUp));
    }
    return send_batch(desktop, events);
}

Expected<void, std::string> send_unicode_char(const InputDesktop& desktop, char32_t character) {
    if (desktop.target.headless) {
        return {};
    }
    // Line breaks go out as the Enter key, not as a Unicode unit. Each call stands alone, so CR
    // and LF passed one after the other give two Enters; type_characters drops the LF to avoid
    // that.
    if (character == U'\r' || character == U'\n') {
        return send_key_tap(desktop, vk::kReturn);
    }
    std::array<char16_t, 2> units{};
    std::size_t count = 1;
    // Code points above 0xFFFF do not fit one UTF-16 unit. U+1F600 becomes 0xD83D and 0xDE00, sent
    // as two batches in that order.
    if (character > 0xFFFF) {
        units = {high_surrogate_of(character), low_surrogate_of(character)};
        count = 2;
    } else {
        units[0] = static_cast<char16_t>(character);
    }
    for (std::size_t i = 0; i < count; ++i) {
        KeyboardInputEvent down = key_event(0, kKeyEventUnicode);
        down.scan_code = units[i];
        // Copied after the scan code is set, so the up names the same unit as the down.
        KeyboardInputEvent up = down;
        up.flags |= kKeyEventKeyUp;
        const std::array events{down, up};
        QM_TRY(send_batch(desktop, events));
    }
    return {};
}

namespace {

// The typing loop: each character (CR LF as one line break) after the guard and the focus
// check, with a pause after each when `delay_ms` is positive.
Expected<void, std::string> type_characters(const InputDesktop& desktop, std::string_view text,
                                            std::int32_t delay_ms, const SessionGuard& guard,
                                            const InputTarget& into) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char character = decode_utf8_at(text, offset);
        offset += character.length;
        // CR LF is one line break: the CR types it, the LF after it is dropped.
        if (character.code_point == U'\n' && offset >= 2 && text[offset - 2] == '\r') {
            // The offset is already past the LF, so text[offset - 2] is the byte before it: in
            // "a\r\nb" the LF leaves offset at 3 and text[1] is the CR. An LF without a CR before
            // it is typed. The dropped LF costs no check and no pause.
            continue;
        }
        // Both checks run again for each character, since a long text or a delay leaves time for
        // the session to end or the focus to move in the middle.
        QM_TRY(call_guard(guard));
        QM_TRY(ensure_target_focused(desktop.target, into));
        QM_TRY(send_unicode_char(desktop, character.code_point));
        if (delay_ms > 0) {
            desktop.target.clock->sleep_for(std::chrono::milliseconds(delay_ms));
        }
    }
    return {};
}

}  // namespace

Expected<void, std::string> type_text_into_target(const InputDesktop& desktop,
                                                  std::string_view text, std::int32_t delay_ms,
                                                  const std::optional<InputTarget>& target) {
    if (desktop.target.headless) {
        return {};
    }
    InputTarget into;
    if (target) {
        into = *target;
    } else {
        // The foreground window is captured once, before the first character. If the user switches
        // windows while the text is being typed, the focus check stops it instead of letting the
        // rest follow into the new window.
        const platform::WindowId foreground =
            desktop.target.windows ? desktop.target.windows->foreground_window() : 0;
        QM_TRY_ASSIGN(into, capture_input_target(desktop.target, foreground));
    }
    return type_characters(desktop, text, delay_ms, nullptr, into);
}

Expected<void, std::string> type_text_with_guard(const InputDesktop& desktop, std::string_view text,
                                                 const SessionGuard& guard,
                                                 const InputTarget& target) {
    // Runs before the headless return, so an ended session is reported even where nothing would be
    // sent.
    QM_TRY(call_guard(guard));
    if (desktop.target.headless) {
        return {};
    }
    return type_characters(desktop, text, 0, guard, target);
}

Expected<void, std::string> neutralize_alt_win_release(const InputDesktop& desktop) {
    if (desktop.target.headless) {
        return {};
    }
    const auto any_down = [&](std::initializer_list<std::uint32_t> keys) {
        return std::ranges::any_of(keys, [&](std::uint32_t key) { return key_down(desktop, key); });
    };
    const bool alt = any_down({vk::kMenu, vk::kLeftMenu, vk::kRightMenu});
    const bool win = any_down({vk::kLeftWin, vk::kRightWin});
    const bool ctrl = any_down({vk::kControl, vk::kLeftControl, vk::kRightControl});
    // With Ctrl already down the tap is left out; its key-up would also make the system see the
    // user's held Ctrl as released.
    if ((alt || win) && !ctrl) {
        return send_key_tap(desktop, vk::kControl);
    }
    return {};
}

Expected<void, std::string> send_backspaces_to_target(const InputDesktop& desktop,
                                                      std::uint8_t count,
                                                      const std::optional<InputTarget>& target) {
    if (desktop.target.headless) {
        return {};
    }
    // A count of 0 sends nothing, and 255 still ends, because the loop stops when i reaches count
    // and so before i could wrap.
    for (std::uint8_t i = 0; i < count; ++i) {
        if (target) {
            // Without a target the taps go to whichever window has the focus at that moment.
            QM_TRY(ensure_target_focused(desktop.target, *target));
        }
        QM_TRY(send_key_chord(desktop, vk::kBack, false, false));
    }
    return {};
}

Expected<void, std::string> cancel_target_menu_mode(const InputDesktop& desktop,
                                                    const InputTarget& target) {
    if (desktop.target.headless) {
        return {};
    }
    QM_TRY(ensure_target_focused(desktop.target, target));
    platform::WindowSystem& windows = *desktop.target.windows;
    const platform::WindowId foreground = windows.foreground_window();
    QM_ASSIGN_OR_RETURN(const platform::MenuState state, windows.menu_state(foreground));
    if (!state.in_menu) {
        return {};
    }
    // The menu's owner can be a child window inside the application, so it is preferred for the
    // cancel request; the active window stands in when no owner is reported.
    const platform::WindowId menu_window = state.menu_owner != 0 ? state.menu_owner : state.active;
    const platform::WindowId root = windows.root_ancestor(menu_window);
    // The request goes out only if the menu belongs to the window in front. With foreground and
    // active both 10 and an owner 14 whose root is 10, it proceeds; if that root were 20, it stops
    // with kMenuTargetChangedText.
    if (foreground == 0 || foreground != root || foreground != state.active) {
        return fail(kMenuTargetChangedText);
    }
    QM_TRY(ensure_target_focused(desktop.target, target));
    switch (windows.cancel_menu_mode(menu_window, kMenuCancelLimit)) {
        case platform::MenuCancel::NoAnswer:
            return fail(kMenuNoAnswerText);
        case platform::MenuCancel::Unsupported:
            // Nothing can ask the application to close its menu: it is still open.
            return fail(kStillInMenuText);
        // An answer does not prove that the menu closed, so the state is read again below before
        // this counts as success.
        case platform::MenuCancel::Answered:
            break;
    }
    QM_TRY(ensure_target_focused(desktop.target, target));
    QM_ASSIGN_OR_RETURN(const platform::MenuState after, windows.menu_state(foreground));
    if (after.in_menu) {
        return fail(kStillInMenuText);
    }
    if (desktop.target.log) {
        desktop.target.log->debug("Quick paste canceled the target's Alt menu before input");
    }
    return {};
}

Expected<void, std::string> wait_for_modifier_release(const InputDesktop& desktop, InputJob job) {
    QM_TRY(call_guard(job.guard));
    QM_TRY(activate_input_target(desktop.target, job.target));
    // Headless skips only the polling: the guard and the activation still run, so their failures
    // are still returned.
    if (!desktop.target.headless) {
        const InputClock& clock = *desktop.target.clock;
        const auto start = clock.now();
        while (true) {
            QM_TRY(call_guard(job.guard));
            QM_TRY(ensure_target_focused(desktop.target, job.target));
            // The keys are looked at before the time, so keys released during the last sleep still
            // count, even when the limit has passed by then.
            if (!any_modifier_down(desktop)) {
                break;
            }
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
            if (elapsed >= kModifierReleaseLimit) {
                return fail(kModifiersStillHeldText);
            }
            // The last sleep is cut to the time left: at 1995 ms elapsed it is 5 ms, not 10. The
            // limit test above keeps the remainder positive.
            clock.sleep_for(std::min(kModifierPollInterval, kModifierReleaseLimit - elapsed));
        }
    }
    QM_TRY(call_guard(job.guard));
    if (job.cancel_menu_mode) {
        QM_TRY(cancel_target_menu_mode(desktop, job.target));
    }
    // Closing the menu can take a while, so the session is checked once more before the caller
    // goes on to send input.
    return call_guard(job.guard);
}

Expected<void, std::string> press_enter_after_quick_paste(const InputDesktop& desktop,
                                                          InputJob job) {
    return press_enter_after_paste(desktop, std::move(job), kQuickPasteEnterPause);
}

Expected<void, std::string> press_enter_after_toast_paste(const InputDesktop& desktop,
                                                          InputJob job) {
    return press_enter_after_paste(desktop, std::move(job), kToastPasteEnterPause);
}

Expected<void, std::string> send_copy_chord_job(const InputDesktop& desktop,
                                                const InputTarget& target, CopyChord chord) {
    QM_TRY(ensure_target_focused(desktop.target, target));
    switch (chord) {
        case CopyChord::None:
            return {};
        case CopyChord::CtrlShiftC:
            return send_key_chord(desktop, vk::kC, true, true);
        case CopyChord::CtrlC:
            break;
    }
    return send_key_chord(desktop, vk::kC, true, false);
}

Expected<void, std::string> verify_paste_preconditions(
    const InputDesktop& desktop, const std::optional<SequentialPasteCheck>& sequential,
    const InputTarget& target, std::optional<std::uint32_t> expected_clipboard_sequence) {
    // Compares the generation the chord was queued with against the current one, so a chord of an
    // earlier sequential paste is refused. Without a reader the check is skipped.
    if (sequential && sequential->current_generation &&
        sequential->current_generation() != sequential->generation) {
        return fail(kSequentialPasteEndedText);
    }
    QM_TRY(ensure_target_focused(desktop.target, target));
    // Comes last, as close to the chord as possible, so a copy made during the focus check is
    // noticed too. With 41 expected and 42 read, the paste stops rather than insert content the
    // program did not write.
    if (expected_clipboard_sequence && desktop.clipboard &&
        desktop.clipboard->sequence_number() != *expected_clipboard_sequence) {
        return fail(kClipboardChangedText);
    }
    return {};
}

}  // namespace qm
