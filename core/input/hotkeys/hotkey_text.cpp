#include "core/input/hotkeys/hotkey_text.h"

#include <array>

#include "core/util/numeric.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 26> kLetterNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

constexpr std::array<std::string_view, 10> kDigitNames = {"D0", "D1", "D2", "D3", "D4",
                                                          "D5", "D6", "D7", "D8", "D9"};

constexpr std::array<std::string_view, 10> kNumPadNames = {
    "NumPad0", "NumPad1", "NumPad2", "NumPad3", "NumPad4",
    "NumPad5", "NumPad6", "NumPad7", "NumPad8", "NumPad9"};

constexpr std::array<std::string_view, 24> kFunctionNames = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

constexpr std::uint32_t kDigitBase = 0x30;
constexpr std::uint32_t kLetterBase = 0x41;
constexpr std::uint32_t kNumPadBase = 0x60;
constexpr std::uint32_t kFunctionOffset = 111;

// Keys matched by their whole name.
constexpr std::array<KeyNameEntry, 26> kNamedKeys = {{
    {"Back", 0x08},
    {"Tab", 0x09},
    {"Return", 0x0D},
    {"Escape", 0x1B},
    {"Space", 0x20},
    {"PageUp", 0x21},
    {"PageDown", 0x22},
    {"End", 0x23},
    {"Home", 0x24},
    {"Left", 0x25},
    {"Up", 0x26},
    {"Right", 0x27},
    {"Down", 0x28},
    {"Insert", 0x2D},
    {"Delete", 0x2E},
    {"OemSemicolon", 0xBA},
    {"OemPlus", 0xBB},
    {"OemComma", 0xBC},
    {"OemMinus", 0xBD},
    {"OemPeriod", 0xBE},
    {"OemQuestion", 0xBF},
    {"Oem3", 0xC0},
    {"OemOpenBrackets", 0xDB},
    {"OemPipe", 0xDC},
    {"OemCloseBrackets", 0xDD},
    {"OemQuotes", 0xDE},
}};

struct KeyAlias {
    std::string_view alias;
    std::string_view name;
};

constexpr std::array<KeyAlias, 24> kKeyAliases = {{
    {"backspace", "Back"},
    {"enter", "Return"},
    {"esc", "Escape"},
    {"arrowleft", "Left"},
    {"arrowup", "Up"},
    {"arrowright", "Right"},
    {"arrowdown", "Down"},
    {"ins", "Insert"},
    {"del", "Delete"},
    {"semicolon", "OemSemicolon"},
    {"equal", "OemPlus"},
    {"comma", "OemComma"},
    {"minus", "OemMinus"},
    {"period", "OemPeriod"},
    {"slash", "OemQuestion"},
    {"`", "Oem3"},
    {"oem_3", "Oem3"},
    {"tilde", "Oem3"},
    {"grave", "Oem3"},
    {"backquote", "Oem3"},
    {"bracketleft", "OemOpenBrackets"},
    {"backslash", "OemPipe"},
    {"bracketright", "OemCloseBrackets"},
    {"quote", "OemQuotes"},
}};

struct DisplayName {
    std::string_view name;
    std::string_view shown;
};

constexpr std::array<DisplayName, 11> kDisplayNames = {{
    {"Oem3", "`"},
    {"OemMinus", "-"},
    {"OemPlus", "="},
    {"OemOpenBrackets", "["},
    {"OemCloseBrackets", "]"},
    {"OemPipe", "\\"},
    {"OemSemicolon", ";"},
    {"OemQuotes", "'"},
    {"OemComma", ","},
    {"OemPeriod", "."},
    {"OemQuestion", "/"},
}};

std::optional<KeyNameEntry> named_key(std::string_view name) {
    for (const KeyNameEntry& entry : kNamedKeys) {
        if (equals_ascii_ci(entry.name, name)) {
            return entry;
        }
    }
    return std::nullopt;
}

KeyNameEntry letter_key(char c) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    const auto index = static_cast<std::size_t>(upper - 'A');
    return KeyNameEntry{kLetterNames[index], kLetterBase + static_cast<std::uint32_t>(index)};
}

KeyNameEntry digit_key(std::size_t digit) {
    return KeyNameEntry{kDigitNames[digit], kDigitBase + static_cast<std::uint32_t>(digit)};
}

// "F" and an unsigned decimal number 1..24, leading zeros allowed; `digits` follows the F.
std::optional<KeyNameEntry> function_key(std::string_view digits) {
    // parse_decimal takes a sign, which a key name may not carry.
    if (digits.empty() || !is_ascii_digit(digits.front())) {
        return std::nullopt;
    }
    const auto number = parse_decimal<std::uint32_t>(digits);
    if (!number || *number < 1 || *number > kFunctionNames.size()) {
        return std::nullopt;
    }
    return KeyNameEntry{kFunctionNames[*number - 1], *number + kFunctionOffset};
}

// A prefix (matched ignoring ASCII case) followed by exactly one decimal digit.
std::optional<std::size_t> single_digit_after(std::string_view piece, std::string_view prefix) {
    if (piece.size() != prefix.size() + 1 || !starts_with_ascii_ci(piece, prefix) ||
        !is_ascii_digit(piece.back())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(piece.back() - '0');
}

std::optional<bool*> modifier_flag(std::string_view piece, Hotkey& hotkey) {
    const std::string lower = ascii_lower(piece);
    if (lower == "ctrl" || lower == "control") {
        return &hotkey.ctrl;
    }
    if (lower == "alt") {
        return &hotkey.alt;
    }
    if (lower == "shift") {
        return &hotkey.shift;
    }
    if (lower == "win" || lower == "windows" || lower == "meta" || lower == "cmd") {
        return &hotkey.win;
    }
    return std::nullopt;
}

// `win` names the Win modifier: "Win" in the stored form, "Super" where it is shown.
std::string join_hotkey(const Hotkey& hotkey, std::string_view key, std::string_view win) {
    std::string text;
    const auto add = [&text](std::string_view piece) {
        if (!text.empty()) {
            text += '+';
        }
        text += piece;
    };
    if (hotkey.ctrl) {
        add("Ctrl");
    }
    if (hotkey.alt) {
        add("Alt");
    }
    if (hotkey.shift) {
        add("Shift");
    }
    if (hotkey.win) {
        add(win);
    }
    add(key);
    return text;
}

}  // namespace

std::optional<KeyNameEntry> lookup_key_name(std::string_view piece) {
    if (piece.size() == 1 && is_ascii_letter(piece.front())) {
        return letter_key(piece.front());
    }
    if (piece.size() == 1 && is_ascii_digit(piece.front())) {
        return digit_key(static_cast<std::size_t>(piece.front() - '0'));
    }
    if (const auto entry = named_key(piece)) {
        return entry;
    }
    for (const KeyAlias& alias : kKeyAliases) {
        if (equals_ascii_ci(alias.alias, piece)) {
            return named_key(alias.name);
        }
    }
    if (piece.size() > 1 && (piece.front() == 'f' || piece.front() == 'F')) {
        return function_key(piece.substr(1));
    }
    if (const auto digit = single_digit_after(piece, "d")) {
        return digit_key(*digit);
    }
    if (const auto digit = single_digit_after(piece, "numpad")) {
        return KeyNameEntry{kNumPadNames[*digit], kNumPadBase + static_cast<std::uint32_t>(*digit)};
    }
    return std::nullopt;
}

std::optional<Hotkey> parse_hotkey(std::string_view text) {
    // Split at every "+" and skip blank pieces. Every piece is a modifier until a later
    // non-blank piece shows that it was not the last one; the last one is the key.
    Hotkey hotkey;
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
        const std::string_view piece = trim_unicode(text.substr(start, end - start));
        if (!piece.empty()) {
            if (last) {
                const auto flag = modifier_flag(*last, hotkey);
                if (!flag) {
                    return std::nullopt;
                }
                **flag = true;
            }
            last = piece;
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    if (!last) {
        return std::nullopt;
    }

    const std::optional<KeyNameEntry> key = lookup_key_name(*last);
    if (!key) {
        return std::nullopt;
    }
    hotkey.key_name = key->name;
    hotkey.virtual_key = key->virtual_key;
    return hotkey;
}

std::string canonical_hotkey_text(std::string_view text) {
    const auto hotkey = parse_hotkey(text);
    return hotkey ? join_hotkey(*hotkey, hotkey->key_name, "Win") : std::string();
}

std::string hotkey_display_label(std::string_view text) {
    const auto hotkey = parse_hotkey(text);
    if (!hotkey) {
        return {};
    }
    std::string_view shown = hotkey->key_name;
    for (const DisplayName& display : kDisplayNames) {
        if (display.name == hotkey->key_name) {
            shown = display.shown;
        }
    }
    if (hotkey->key_name.size() == 2 && hotkey->key_name.front() == 'D') {
        shown = hotkey->key_name.substr(1);
    }
    return join_hotkey(*hotkey, shown, "Super");
}

}  // namespace qm
