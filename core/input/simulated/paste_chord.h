#pragma once
// Which key chord pastes in a given application, and how long to wait before it.
//
// Most applications paste the clipboard with Ctrl+V. Terminals differ, since Ctrl+V is a
// control character there. Process names are compared as trim_exe_suffix leaves them (white
// space and ".exe" / ".EXE" suffixes gone, ASCII letters without case):
// - an empty (unknown) executable name takes Ctrl+V;
// - the processes the user lists in UseShiftInsertToPasteProc (split_name_list) take
//   Shift+Insert;
// - "cmd" takes Shift+Insert;
// - xterm and uxterm (by executable, or by the WM_CLASS class "XTerm" / "UXTerm") take
//   Shift+Insert: they are the console-style terminals of X11, where the console window class
//   of other desktops has no meaning;
// - the terminal emulators that paste the clipboard with Ctrl+Shift+V take that chord:
//   gnome-terminal-server, konsole, xfce4-terminal, mate-terminal, tilix, terminator,
//   alacritty, kitty, wezterm-gui, foot, lxterminal, qterminal, st. (urxvt is not among them:
//   its Ctrl+Shift+V starts a character-code entry, and its clipboard paste is Ctrl+Alt+V.)
// - everything else takes Ctrl+V.
//
// Shift+Insert inserts the PRIMARY selection in xterm and uxterm (and in the other xterm-like
// terminals a user lists), not the clipboard: a paste with that chord therefore makes its write
// the PRIMARY selection too, right before the keys go out, so that the target gets the clip and
// not whatever was selected last. A program whose Shift+Insert reads the clipboard loses nothing
// by it: both selections then hold the clip. PRIMARY stays ours until another program takes it
// (the X11 way of a selection); copies that are not such pastes never take it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/process_names/process_names.h"
#include "core/util/expected.h"

namespace qm {

struct InputDesktop;

enum class PasteChord {
    CtrlV,
    ShiftInsert,
    CtrlShiftV,
};

// Whether the application takes Shift+Insert: a name in the list, "cmd", or xterm / uxterm by
// name or class. False for an empty name.
bool use_shift_insert(std::string_view process_name, std::string_view window_class,
                      std::string_view shift_insert_processes);
// The same rule under its older name.
bool prefers_shift_insert(std::string_view exe_name, std::string_view window_class,
                          std::string_view shift_insert_processes);

// The chord that pastes in the application (see above).
PasteChord paste_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                   std::string_view shift_insert_processes);

// The wait before the chord: the setting, or 50 ms when it is negative; raised to at least
// 100 ms for "wechat" (after trim_exe_suffix, ASCII letters without case).
std::uint32_t paste_delay_for_process(std::int32_t configured_ms, std::string_view exe_name);

// Whether the chord inserts the PRIMARY selection in the applications that take it
// (Shift+Insert).
bool paste_chord_reads_primary(PasteChord chord);

// Sends the chord in one batch. Before a chord that reads PRIMARY, the desktop's clipboard
// offers the paste's write (the one numbered `expected_sequence`, when given) as PRIMARY; when
// the clipboard no longer holds it no key is sent and the chord fails with
// "剪贴板内容已变化，已停止本次粘贴。", any other refusal with the desktop's text. A desktop
// without a clipboard skips that step.
Expected<void, std::string> send_paste_chord(const InputDesktop& desktop, PasteChord chord,
                                             std::optional<std::uint32_t> expected_sequence);

}  // namespace qm
