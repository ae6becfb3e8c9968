#pragma once
// Which key chord pastes in a given application, which one copies its selection, and how long
// to wait before a paste.
//
// Most applications paste the clipboard with Ctrl+V and copy with Ctrl+C. Terminals differ:
// there Ctrl+V types a control character and Ctrl+C interrupts the program that runs in them.
// A terminal is known by what it is, its executable or its WM_CLASS class, in one table of the
// terminals of this desktop (terminal_kind). Names are compared as trim_exe_suffix leaves them
// (white space and ".exe" / ".EXE" suffixes gone, ASCII letters without case); a class is
// compared the same way, so a terminal run by an interpreter (terminator and guake are Python
// programs, whose executable is python3.x) is still known by its window.
//
// The paste chord:
// - an empty (unknown) executable name takes Ctrl+V;
// - the processes the user lists in UseShiftInsertToPasteProc (split_name_list) take
//   Shift+Insert: the user's list comes before the table;
// - "cmd" takes Shift+Insert;
// - the xterm-like terminals (xterm, uxterm, urxvt / rxvt-unicode) take Shift+Insert: they
//   paste with no other default chord (urxvt's Ctrl+Shift+V starts a character-code entry);
// - the other terminals of the table (the VTE ones: gnome-terminal, tilix, terminator,
//   xfce4-terminal, mate-terminal, lxterminal, guake, tilda, sakura; Konsole and Yakuake;
//   Console (kgx) and Ptyxis; terminology, kitty, alacritty, foot, wezterm, qterminal, st) take
//   Ctrl+Shift+V;
// - everything else takes Ctrl+V.
//
// Shift+Insert inserts the PRIMARY selection in the xterm-like terminals (and in the other
// programs a user lists), not the clipboard: a paste with that chord therefore makes its write
// the PRIMARY selection too, right before the keys go out, so that the target gets the clip and
// not whatever was selected last. A program whose Shift+Insert reads the clipboard loses nothing
// by it: both selections then hold the clip. PRIMARY stays ours until another program takes it
// (the X11 way of a selection); copies that are not such pastes never take it.
//
// The copy chord, for a selection the PRIMARY selection did not give (selection_copy.h):
// Ctrl+Shift+C in the Ctrl+Shift+V terminals; none at all in the xterm-like ones and in the
// programs of the user's list (their selection is PRIMARY, and they copy with no key that is
// safe to press); Ctrl+C everywhere else. A terminal never gets Ctrl+C.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/input/simulated/simulated_input.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/expected.h"

namespace qm {

enum class PasteChord {
    CtrlV,
    ShiftInsert,
    CtrlShiftV,
};

// What the table knows of a program.
enum class TerminalKind {
    // Not a terminal of the table.
    None,
    // Pastes PRIMARY with Shift+Insert, copies by selecting.
    XtermLike,
    // Pastes with Ctrl+Shift+V and copies with Ctrl+Shift+C.
    ShiftChords,
};

// The table's answer for an executable name or a WM_CLASS class; the executable is looked up
// first, then the class.
TerminalKind terminal_kind(std::string_view exe_name, std::string_view window_class);

// Whether the application takes Shift+Insert: a name in the list, "cmd", or an xterm-like
// terminal by name or class. False for an empty name.
bool use_shift_insert(std::string_view process_name, std::string_view window_class,
                      std::string_view shift_insert_processes);
// The same rule under its older name.
bool prefers_shift_insert(std::string_view exe_name, std::string_view window_class,
                          std::string_view shift_insert_processes);

// The chord that pastes in the application (see above).
PasteChord paste_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                   std::string_view shift_insert_processes);

// The chord that copies the application's selection (see above). Unlike the paste chord an
// unknown executable name is not enough for Ctrl+C: the class still counts.
CopyChord copy_chord_for_process(std::string_view exe_name, std::string_view window_class,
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
