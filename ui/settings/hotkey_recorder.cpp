#include "ui/settings/hotkey_recorder.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/input/hotkeys/hotkey_text.h"
#include "core/util/text.h"
#include "uikit/key_names.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 26> kHotkeyLetterNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

constexpr std::array<std::string_view, 10> kHotkeyDigitNames = {"D0", "D1", "D2", "D3", "D4",
                                                                "D5", "D6", "D7", "D8", "D9"};

constexpr std::array<std::string_view, 24> kHotkeyFunctionNames = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

struct HotkeyNamedKey {
    std::string_view ui_key;
    std::string_view stored;
};

// The keys named by a whole word or one punctuation character (the unshifted character of a US
// layout, which is how the UI framework names the key whatever Shift does).
constexpr std::array<HotkeyNamedKey, 25> kHotkeyNamedKeys = {{
    {"'", "OemQuotes"},
    {",", "OemComma"},
    {"-", "OemMinus"},
    {".", "OemPeriod"},
    {"/", "OemQuestion"},
    {";", "OemSemicolon"},
    {"=", "OemPlus"},
    {"[", "OemOpenBrackets"},
    {"\\", "OemPipe"},
    {"]", "OemCloseBrackets"},
    {"`", "Oem3"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"insert", "Insert"},
    {"delete", "Delete"},
    {"backspace", "Back"},
    {"tab", "Tab"},
    {"space", "Space"},
    {"enter", "Enter"},
}};

// "f" and a decimal number 1..24 (no sign, no leading zero).
std::optional<std::string_view> hotkey_function_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key.front() != 'f' || key[1] == '0') {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(1);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1 ||
        number > kHotkeyFunctionNames.size()) {
        return std::nullopt;
    }
    return kHotkeyFunctionNames[number - 1];
}

}  // namespace

std::optional<std::string_view> hotkey_key_name(std::string_view ui_key) {
    const std::string key = ascii_lower(ui_key);
    if (key.size() == 1 && key.front() >= 'a' && key.front() <= 'z') {
        return kHotkeyLetterNames[static_cast<std::size_t>(key.front() - 'a')];
    }
    if (key.size() == 1 && key.front() >= '0' && key.front() <= '9') {
        return kHotkeyDigitNames[static_cast<std::size_t>(key.front() - '0')];
    }
    for (const HotkeyNamedKey& named : kHotkeyNamedKeys) {
        if (named.ui_key == key) {
            return named.stored;
        }
    }
    return hotkey_function_key(key);
}

HotkeyKeyOutcome hotkey_key_outcome(const uikit::Keystroke& keystroke) {
    const std::string key = ascii_lower(keystroke.key);
    if (key.empty() || uikit::is_modifier_key_name(key)) {
        return {};
    }
    const uikit::Modifiers& held = keystroke.modifiers;
    if (!held.control && !held.alt && !held.shift && !held.platform) {
        if (key == "backspace" || key == "delete") {
            return {HotkeyKeyOutcome::Kind::Clear, {}};
        }
        if (key == "escape") {
            return {HotkeyKeyOutcome::Kind::Cancel, {}};
        }
    }
    const std::optional<std::string_view> name = hotkey_key_name(key);
    if (!name) {
        return {};
    }
    std::string text;
    const auto add = [&text](std::string_view piece) {
        if (!text.empty()) {
            text += '+';
        }
        text += piece;
    };
    if (held.control) {
        add("Ctrl");
    }
    if (held.alt) {
        add("Alt");
    }
    if (held.shift) {
        add("Shift");
    }
    if (held.platform) {
        add("Win");
    }
    add(*name);
    return {HotkeyKeyOutcome::Kind::Record, std::move(text)};
}

std::string hotkey_part_label(std::string_view part) {
    // Only a canonical key name is shown by its character: an alias or a modifier shows itself.
    const std::optional<Hotkey> parsed = parse_hotkey(part);
    if (parsed && parsed->key_name == part) {
        return hotkey_display_label(part);
    }
    return std::string(part);
}

std::string hotkey_field_text(const Json& field, bool recording) {
    if (recording) {
        return std::string(process_ui_text("请按下快捷键（Esc 取消，Backspace 清除）",
                                           "Press a shortcut (Esc cancels, Backspace clears)"));
    }
    std::string value;
    if (field.is_object()) {
        if (const auto found = field.find("value"); found != field.end() && found->is_string()) {
            value = found->get<std::string>();
        }
    }
    if (value.empty()) {
        return std::string(process_ui_text("未设置", "Not set"));
    }
    std::string shown;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = value.find('+', start);
        const std::size_t end = plus == std::string::npos ? value.size() : plus;
        if (start > 0) {
            shown += " + ";
        }
        shown +=
            hotkey_part_label(trim_unicode(std::string_view(value).substr(start, end - start)));
        if (plus == std::string::npos) {
            break;
        }
        start = plus + 1;
    }
    return shown;
}

}  // namespace qm
