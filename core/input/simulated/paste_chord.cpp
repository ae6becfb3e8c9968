#include "core/input/simulated/paste_chord.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/input/simulated/simulated_input.h"

namespace qm {
namespace {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// The name as names are compared: trimmed, ASCII lower case, without one ".exe".
std::string process_key(std::string_view name) {
    std::string key = ascii_lower(trim_ascii(name));
    if (key.ends_with(".exe")) {
        key.resize(key.size() - 4);
    }
    return key;
}

// The entries of a process list: separated by "," ";" "，" "；", each as process_key gives it.
std::vector<std::string> list_entries(std::string_view list) {
    std::vector<std::string> entries;
    std::string_view rest = list;
    while (true) {
        std::size_t cut = std::string_view::npos;
        std::size_t width = 0;
        for (const std::string_view separator : {",", ";", "，", "；"}) {
            const std::size_t at = rest.find(separator);
            if (at < cut) {
                cut = at;
                width = separator.size();
            }
        }
        const std::string key = process_key(rest.substr(0, cut));
        if (!key.empty()) {
            entries.push_back(key);
        }
        if (cut == std::string_view::npos) {
            return entries;
        }
        rest.remove_prefix(cut + width);
    }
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

bool prefers_shift_insert(std::string_view exe_name, std::string_view window_class,
                          std::string_view shift_insert_processes) {
    const std::string name = process_key(exe_name);
    if (name.empty()) {
        return false;
    }
    if (contains(list_entries(shift_insert_processes), name) ||
        contains(kShiftInsertTerminals, name)) {
        return true;
    }
    const std::string window_class_key = ascii_lower(trim_ascii(window_class));
    return contains(kShiftInsertTerminals, window_class_key);
}

PasteChord paste_chord_for_process(std::string_view exe_name, std::string_view window_class,
                                   std::string_view shift_insert_processes) {
    if (prefers_shift_insert(exe_name, window_class, shift_insert_processes)) {
        return PasteChord::ShiftInsert;
    }
    if (contains(kCtrlShiftVTerminals, process_key(exe_name))) {
        return PasteChord::CtrlShiftV;
    }
    return PasteChord::CtrlV;
}

std::uint32_t paste_delay_for_process(std::int32_t configured_ms, std::string_view exe_name) {
    if (process_key(exe_name) == "wechat") {
        return static_cast<std::uint32_t>(std::max(configured_ms, 100));
    }
    if (configured_ms < 0) {
        return 50;
    }
    return static_cast<std::uint32_t>(configured_ms);
}

Expected<void, std::string> send_paste_chord(const InputDesktop& desktop, PasteChord chord) {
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
