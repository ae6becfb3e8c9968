#pragma once
// Which key chord pastes in a given application, and how long to wait before it.
//
// Most applications paste the clipboard with Ctrl+V. Terminals differ, since Ctrl+V is a
// control character there:
// - the processes the user lists in UseShiftInsertToPasteProc (entries separated by ASCII or
//   full-width commas and semicolons, trimmed, compared without ".exe" and ASCII case) take
//   Shift+Insert;
// - xterm and uxterm (by executable, or by the WM_CLASS class "XTerm" / "UXTerm") take
//   Shift+Insert, the console-style terminals' chord;
// - the terminal emulators that paste the clipboard with Ctrl+Shift+V take that chord:
//   gnome-terminal-server, konsole, xfce4-terminal, mate-terminal, tilix, terminator,
//   alacritty, kitty, wezterm-gui, foot, lxterminal, qterminal, st. (urxvt is not among them:
//   its Ctrl+Shift+V starts a character-code entry, and its clipboard paste is Ctrl+Alt+V.)
// - everything else takes Ctrl+V. An unknown executable name (empty) takes Ctrl+V.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

struct InputDesktop;

enum class PasteChord {
    CtrlV,
    ShiftInsert,
    CtrlShiftV,
};

// Whether the application takes Shift+Insert: a name in the list, or xterm / uxterm by name or
// class. False for an empty name.
bool prefers_shift_insert(std::string_view exe_name, std::string_view window_class,
                          std::string_view shift_insert_processes);

// The chord that pastes in the application (see above).
PasteChord paste_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                   std::string_view shift_insert_processes);

// The wait before the chord: at least 100 ms for "wechat" (without ".exe", any case); 50 ms for
// a negative setting; otherwise the setting.
std::uint32_t paste_delay_for_process(std::int32_t configured_ms, std::string_view exe_name);

// Sends the chord in one batch.
Expected<void, std::string> send_paste_chord(const InputDesktop& desktop, PasteChord chord);

}  // namespace qm
