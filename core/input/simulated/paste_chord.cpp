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

template <typename Range, typename Value>
bool contains(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

constexpr std::array<std::string_view, 2> kShiftInsertTerminals{"xterm", "uxterm"};
constexpr std::array<std::string_view, 13> kCtrlShiftVTerminals{
    "gnome-terminal-server",
    "konsole",
    "xfce4-terminal",
    "mate-terminal",
    "tilix",
    "terminator",
    "alacritty",
    "kitty",
    "wezterm-gui",
    "foot",
    "lxterminal",
    "qterminal",
    "st",
};

}  // namespace

bool use_shift_insert(std::string_view process_name, std::string_view window_class,
                      std::string_view shift_insert_processes) {
    const std::string name = process_key(process_name);
    if (name.empty()) {
        return false;
    }
    if (name_list_contains(shift_insert_processes, process_name) || name == "cmd" ||
        contains(kShiftInsertTerminals, name)) {
        return true;
    }
    return contains(kShiftInsertTerminals, ascii_lower(trim_unicode(window_class)));
}

bool prefers_shift_insert(std::string_view exe_name, std::string_view window_class,
                          std::string_view shift_insert_processes) {
    return use_shift_insert(exe_name, window_class, shift_insert_processes);
}

PasteChord paste_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                   std::string_view shift_insert_processes) {
    if (use_shift_insert(exe_name, window_class, shift_insert_processes)) {
        return PasteChord::ShiftInsert;
    }
    if (contains(kCtrlShiftVTerminals, process_key(exe_name))) {
        return PasteChord::CtrlShiftV;
    }
    return PasteChord::CtrlV;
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
