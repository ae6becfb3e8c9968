#include "core/input/simulated/paste_chord.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/input/simulated/simulated_input.h"
#include "core/util/text.h"
#include "platform/api/clipboard.h"

namespace qm {
namespace {

// The name as names are compared: trim_exe_suffix, then ASCII lower case.
std::string process_key(std::string_view name) {
    return ascii_lower(trim_exe_suffix(name));
}

// The terminals of this desktop, by executable name and by WM_CLASS class (as process_key
// leaves them). A program whose executable is an interpreter is found by its class.
struct TerminalName {
    std::string_view name;
    TerminalKind kind;
};

constexpr std::array kTerminals{
    // xterm, and its wrapper's class; urxvt under each of its names (the daemon urxvtd owns the
    // windows urxvtc opens), and its class.
    TerminalName{"xterm", TerminalKind::XtermLike},
    TerminalName{"uxterm", TerminalKind::XtermLike},
    TerminalName{"urxvt", TerminalKind::XtermLike},
    TerminalName{"rxvt-unicode", TerminalKind::XtermLike},
    TerminalName{"urxvtd", TerminalKind::XtermLike},
    // The VTE terminals.
    TerminalName{"gnome-terminal-server", TerminalKind::ShiftChords},
    TerminalName{"gnome-terminal", TerminalKind::ShiftChords},
    TerminalName{"tilix", TerminalKind::ShiftChords},
    TerminalName{"com.gexperts.tilix", TerminalKind::ShiftChords},
    TerminalName{"terminator", TerminalKind::ShiftChords},
    TerminalName{"xfce4-terminal", TerminalKind::ShiftChords},
    TerminalName{"mate-terminal", TerminalKind::ShiftChords},
    TerminalName{"lxterminal", TerminalKind::ShiftChords},
    TerminalName{"guake", TerminalKind::ShiftChords},
    TerminalName{"tilda", TerminalKind::ShiftChords},
    TerminalName{"sakura", TerminalKind::ShiftChords},
    TerminalName{"kgx", TerminalKind::ShiftChords},
    TerminalName{"org.gnome.console", TerminalKind::ShiftChords},
    TerminalName{"ptyxis", TerminalKind::ShiftChords},
    TerminalName{"org.gnome.ptyxis", TerminalKind::ShiftChords},
    // Konsole and the drop-down terminal built on it.
    TerminalName{"konsole", TerminalKind::ShiftChords},
    TerminalName{"org.kde.konsole", TerminalKind::ShiftChords},
    TerminalName{"yakuake", TerminalKind::ShiftChords},
    TerminalName{"org.kde.yakuake", TerminalKind::ShiftChords},
    // The others.
    TerminalName{"terminology", TerminalKind::ShiftChords},
    TerminalName{"kitty", TerminalKind::ShiftChords},
    TerminalName{"alacritty", TerminalKind::ShiftChords},
    TerminalName{"foot", TerminalKind::ShiftChords},
    TerminalName{"footclient", TerminalKind::ShiftChords},
    TerminalName{"wezterm-gui", TerminalKind::ShiftChords},
    TerminalName{"org.wezfurlong.wezterm", TerminalKind::ShiftChords},
    TerminalName{"qterminal", TerminalKind::ShiftChords},
    TerminalName{"st", TerminalKind::ShiftChords},
    TerminalName{"st-256color", TerminalKind::ShiftChords},
};

TerminalKind lookup(std::string_view key) {
    if (key.empty()) {
        return TerminalKind::None;
    }
    const auto found = std::ranges::find(kTerminals, key, &TerminalName::name);
    return found == kTerminals.end() ? TerminalKind::None : found->kind;
}

bool user_lists(std::string_view process_name, std::string_view shift_insert_processes) {
    return !process_key(process_name).empty() &&
           name_list_contains(shift_insert_processes, process_name);
}

}  // namespace

TerminalKind terminal_kind(std::string_view exe_name, std::string_view window_class) {
    const TerminalKind by_name = lookup(process_key(exe_name));
    return by_name != TerminalKind::None ? by_name : lookup(process_key(window_class));
}

bool use_shift_insert(std::string_view process_name, std::string_view window_class,
                      std::string_view shift_insert_processes) {
    const std::string name = process_key(process_name);
    if (name.empty()) {
        return false;
    }
    return user_lists(process_name, shift_insert_processes) || name == "cmd" ||
           terminal_kind(process_name, window_class) == TerminalKind::XtermLike;
}

bool prefers_shift_insert(std::string_view exe_name, std::string_view window_class,
                          std::string_view shift_insert_processes) {
    return use_shift_insert(exe_name, window_class, shift_insert_processes);
}

PasteChord paste_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                   std::string_view shift_insert_processes) {
    if (process_key(exe_name).empty()) {
        return PasteChord::CtrlV;
    }
    if (use_shift_insert(exe_name, window_class, shift_insert_processes)) {
        return PasteChord::ShiftInsert;
    }
    if (terminal_kind(exe_name, window_class) == TerminalKind::ShiftChords) {
        return PasteChord::CtrlShiftV;
    }
    return PasteChord::CtrlV;
}

CopyChord copy_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                 std::string_view shift_insert_processes) {
    if (user_lists(exe_name, shift_insert_processes)) {
        return CopyChord::None;
    }
    switch (terminal_kind(exe_name, window_class)) {
        case TerminalKind::XtermLike:
            return CopyChord::None;
        case TerminalKind::ShiftChords:
            return CopyChord::CtrlShiftC;
        case TerminalKind::None:
            break;
    }
    return CopyChord::CtrlC;
}

std::uint32_t paste_delay_for_process(std::int32_t configured_ms, std::string_view exe_name) {
    const std::int32_t delay = configured_ms < 0 ? 50 : configured_ms;
    if (process_key(exe_name) == "wechat") {
        return static_cast<std::uint32_t>(std::max(delay, 100));
    }
    return static_cast<std::uint32_t>(delay);
}

bool paste_chord_reads_primary(PasteChord chord) {
    return chord == PasteChord::ShiftInsert;
}

Expected<void, std::string> send_paste_chord(const InputDesktop& desktop, PasteChord chord,
                                             std::optional<std::uint32_t> expected_sequence) {
    if (paste_chord_reads_primary(chord) && desktop.clipboard) {
        auto offered = desktop.clipboard->offer_as_primary(expected_sequence);
        if (!offered) {
            if (offered.error().failure == platform::ClipboardFailure::kChanged) {
                return std::unexpected(std::string(kClipboardChangedText));
            }
            return std::unexpected(std::move(offered.error().message));
        }
    }
    switch (chord) {
        case PasteChord::ShiftInsert:
            return send_key_chord(desktop, vk::kInsert, false, true);
        case PasteChord::CtrlShiftV:
            return send_key_chord(desktop, vk::kV, true, true);
        case PasteChord::CtrlV:
            break;
    }
    return send_key_chord(desktop, vk::kV, true, false);
}

}  // namespace qm
