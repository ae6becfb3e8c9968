#include "platform/x11/x11_keymap.h"
#include "platform/x11/xcb_reply.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <cstdlib>
#include <utility>

namespace qm::platform::x11 {

namespace {

struct KeyPair {
    std::uint32_t virtual_key;
    std::uint32_t keysym;
};

// Virtual keys and the keysyms they stand for; each line also maps back, the keysym to the key.
constexpr std::array kKeyPairs = {
    KeyPair{0x08, 0xff08},      // Backspace
    KeyPair{0x09, 0xff09},      // Tab
    KeyPair{0x0C, 0xff0b},      // Clear
    KeyPair{0x0D, 0xff0d},      // Return
    KeyPair{0x13, 0xff13},      // Pause
    KeyPair{0x14, 0xffe5},      // Caps Lock
    KeyPair{0x1B, 0xff1b},      // Escape
    KeyPair{0x20, 0x0020},      // space
    KeyPair{0x21, 0xff55},      // Page Up (Prior)
    KeyPair{0x22, 0xff56},      // Page Down (Next)
    KeyPair{0x23, 0xff57},      // End
    KeyPair{0x24, 0xff50},      // Home
    KeyPair{0x25, 0xff51},      // Left
    KeyPair{0x26, 0xff52},      // Up
    KeyPair{0x27, 0xff53},      // Right
    KeyPair{0x28, 0xff54},      // Down
    KeyPair{0x29, 0xff60},      // Select
    KeyPair{0x2B, 0xff62},      // Execute
    KeyPair{0x2C, 0xff61},      // Print Screen
    KeyPair{0x2D, 0xff63},      // Insert
    KeyPair{0x2E, 0xffff},      // Delete
    KeyPair{0x2F, 0xff6a},      // Help
    KeyPair{0x5B, 0xffeb},      // left Win: Super_L
    KeyPair{0x5C, 0xffec},      // right Win: Super_R
    KeyPair{0x5D, 0xff67},      // Applications: Menu
    KeyPair{0x5F, 0x1008ff2f},  // Sleep
    KeyPair{0x6A, 0xffaa},      // keypad *
    KeyPair{0x6B, 0xffab},      // keypad +
    KeyPair{0x6C, 0xffac},      // keypad separator
    KeyPair{0x6D, 0xffad},      // keypad -
    KeyPair{0x6E, 0xffae},      // keypad .
    KeyPair{0x6F, 0xffaf},      // keypad /
    KeyPair{0x90, 0xff7f},      // Num Lock
    KeyPair{0x91, 0xff14},      // Scroll Lock
    KeyPair{0xA0, 0xffe1},      // Shift_L
    KeyPair{0xA1, 0xffe2},      // Shift_R
    KeyPair{0xA2, 0xffe3},      // Control_L
    KeyPair{0xA3, 0xffe4},      // Control_R
    KeyPair{0xA4, 0xffe9},      // Alt_L
    KeyPair{0xA5, 0xffea},      // Alt_R
    KeyPair{0xA6, 0x1008ff26},  // browser back
    KeyPair{0xA7, 0x1008ff27},  // browser forward
    KeyPair{0xA8, 0x1008ff29},  // browser refresh
    KeyPair{0xA9, 0x1008ff28},  // browser stop
    KeyPair{0xAA, 0x1008ff1b},  // browser search
    KeyPair{0xAB, 0x1008ff30},  // browser favorites
    KeyPair{0xAC, 0x1008ff18},  // browser home
    KeyPair{0xAD, 0x1008ff12},  // volume mute
    KeyPair{0xAE, 0x1008ff11},  // volume down
    KeyPair{0xAF, 0x1008ff13},  // volume up
    KeyPair{0xB0, 0x1008ff17},  // next track
    KeyPair{0xB1, 0x1008ff16},  // previous track
    KeyPair{0xB2, 0x1008ff15},  // stop media
    KeyPair{0xB3, 0x1008ff14},  // play/pause
    KeyPair{0xB4, 0x1008ff19},  // mail
    KeyPair{0xBA, 0x003b},      // ;
    KeyPair{0xBB, 0x003d},      // =
    KeyPair{0xBC, 0x002c},      // ,
    KeyPair{0xBD, 0x002d},      // -
    KeyPair{0xBE, 0x002e},      // .
    KeyPair{0xBF, 0x002f},      // /
    KeyPair{0xC0, 0x0060},      // `
    KeyPair{0xDB, 0x005b},      // [
    KeyPair{0xDC, 0x005c},      // backslash
    KeyPair{0xDD, 0x005d},      // ]
    KeyPair{0xDE, 0x0027},      // '
};

// Keysyms that only map back: the shifted symbols of the US layout, the keypad's keys with Num
// Lock off (reported as the navigation keys they act as) and alternative names of a key.
constexpr std::array kKeysymsOnlyBack = {
    KeyPair{0x31, 0x0021}, KeyPair{0x32, 0x0040}, KeyPair{0x33, 0x0023}, KeyPair{0x34, 0x0024},
    KeyPair{0x35, 0x0025}, KeyPair{0x36, 0x005e}, KeyPair{0x37, 0x0026}, KeyPair{0x38, 0x002a},
    KeyPair{0x39, 0x0028}, KeyPair{0x30, 0x0029}, KeyPair{0xBA, 0x003a}, KeyPair{0xBB, 0x002b},
    KeyPair{0xBC, 0x003c}, KeyPair{0xBD, 0x005f}, KeyPair{0xBE, 0x003e}, KeyPair{0xBF, 0x003f},
    KeyPair{0xC0, 0x007e}, KeyPair{0xDB, 0x007b}, KeyPair{0xDC, 0x007c}, KeyPair{0xDD, 0x007d},
    KeyPair{0xDE, 0x0022},
    KeyPair{0x2D, 0xff9e},  // KP_Insert
    KeyPair{0x23, 0xff9c},  // KP_End
    KeyPair{0x28, 0xff99},  // KP_Down
    KeyPair{0x22, 0xff9b},  // KP_Next
    KeyPair{0x25, 0xff96},  // KP_Left
    KeyPair{0x0C, 0xff9d},  // KP_Begin
    KeyPair{0x27, 0xff98},  // KP_Right
    KeyPair{0x24, 0xff95},  // KP_Home
    KeyPair{0x26, 0xff97},  // KP_Up
    KeyPair{0x21, 0xff9a},  // KP_Prior
    KeyPair{0x2E, 0xff9f},  // KP_Delete
    KeyPair{0x0D, 0xff8d},  // KP_Enter
    KeyPair{0x09, 0xfe20},  // ISO_Left_Tab (Shift+Tab)
    KeyPair{0xA5, 0xfe03},  // ISO_Level3_Shift (AltGr)
    KeyPair{0xA4, 0xffe7},  // Meta_L
    KeyPair{0xA5, 0xffe8},  // Meta_R
};

constexpr std::uint32_t kKeysymControlL = 0xffe3;
constexpr std::uint32_t kKeysymAltL = 0xffe9;
constexpr std::uint32_t kKeysymAltR = 0xffea;
constexpr std::uint32_t kKeysymSuperL = 0xffeb;
constexpr std::uint32_t kKeysymSuperR = 0xffec;

}  // namespace

std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t virtual_key) {
    switch (virtual_key) {
    case 0x10:
        return kKeysymShiftL;
    case 0x11:
        return kKeysymControlL;
    case 0x12:
        return kKeysymAltL;
    default:
        break;
    }
    if ((virtual_key >= '0' && virtual_key <= '9')) {
        return virtual_key;
    }
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        return virtual_key - 'A' + 'a';
    }
    if (virtual_key >= 0x60 && virtual_key <= 0x69) {
        return 0xffb0 + (virtual_key - 0x60);  // KP_0 .. KP_9
    }
    if (virtual_key >= 0x70 && virtual_key <= 0x87) {
        return 0xffbe + (virtual_key - 0x70);  // F1 .. F24
    }
    for (const KeyPair& pair : kKeyPairs) {
        if (pair.virtual_key == virtual_key) {
            return pair.keysym;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> virtual_key_for_keysym(std::uint32_t keysym) {
    if (keysym >= '0' && keysym <= '9') {
        return keysym;
    }
    if (keysym >= 'a' && keysym <= 'z') {
        return keysym - 'a' + 'A';
    }
    if (keysym >= 'A' && keysym <= 'Z') {
        return keysym;
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) {
        return 0x60 + (keysym - 0xffb0);
    }
    if (keysym >= 0xffbe && keysym <= 0xffbe + 23) {
        return 0x70 + (keysym - 0xffbe);
    }
    for (const auto& table : {std::span<const KeyPair>(kKeyPairs),
                              std::span<const KeyPair>(kKeysymsOnlyBack)}) {
        for (const KeyPair& pair : table) {
            if (pair.keysym == keysym) {
                return pair.virtual_key;
            }
        }
    }
    return std::nullopt;
}

std::uint32_t keysym_for_code_point(char32_t code_point) {
    const auto value = static_cast<std::uint32_t>(code_point);
    if ((value >= 0x20 && value <= 0x7e) || (value >= 0xa0 && value <= 0xff)) {
        return value;
    }
    return 0x1000000 + value;
}

X11Keymap::X11Keymap(xcb_connection_t* connection) : connection_(connection) {
    mapping_ = std::make_shared<const Mapping>();
    reload();
}

bool X11Keymap::reload() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_keycode_t min_keycode = setup->min_keycode;
    const xcb_keycode_t max_keycode = setup->max_keycode;
    const auto keyboard_cookie = xcb_get_keyboard_mapping(
        connection_, min_keycode, static_cast<std::uint8_t>(max_keycode - min_keycode + 1));
    const auto modifier_cookie = xcb_get_modifier_mapping(connection_);
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(connection_, keyboard_cookie, nullptr), &std::free);
    ReplyPtr<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection_, modifier_cookie, nullptr), &std::free);
    if (!keyboard || !modifiers) {
        return false;
    }
    auto mapping = std::make_shared<Mapping>();
    mapping->min_keycode = min_keycode;
    mapping->per_keycode = keyboard->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    mapping->keysyms.assign(keysyms,
                            keysyms + xcb_get_keyboard_mapping_keysyms_length(keyboard.get()));

    // A modifier's mask: the bit of the row (Shift, Lock, Control, Mod1..Mod5) whose keys
    // produce the keysym.
    const auto mask_of = [&](std::initializer_list<std::uint32_t> wanted) -> std::uint16_t {
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int per_row = modifiers->keycodes_per_modifier;
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < per_row; ++i) {
                const xcb_keycode_t keycode = keys[row * per_row + i];
                if (keycode < min_keycode || mapping->per_keycode == 0) {
                    continue;
                }
                const std::size_t base =
                    static_cast<std::size_t>(keycode - min_keycode) * mapping->per_keycode;
                for (std::size_t level = 0; level < mapping->per_keycode; ++level) {
                    if (base + level < mapping->keysyms.size() &&
                        std::ranges::find(wanted, mapping->keysyms[base + level]) !=
                            wanted.end()) {
                        return static_cast<std::uint16_t>(1U << row);
                    }
                }
            }
        }
        return 0;
    };
    mapping->masks.num_lock = mask_of({0xff7f});
    mapping->masks.scroll_lock = mask_of({0xff14});
    mapping->masks.alt = mask_of({kKeysymAltL, kKeysymAltR});
    mapping->masks.super = mask_of({kKeysymSuperL, kKeysymSuperR});

    const std::lock_guard lock(mutex_);
    mapping_ = std::move(mapping);
    return true;
}

std::shared_ptr<const X11Keymap::Mapping> X11Keymap::current() const {
    const std::lock_guard lock(mutex_);
    return mapping_;
}

std::optional<KeyPosition> X11Keymap::position_of(std::uint32_t keysym) const {
    const auto mapping = current();
    if (mapping->per_keycode == 0 || keysym == kNoSymbol) {
        return std::nullopt;
    }
    // Levels 0 and 1 are the first group without and with Shift.
    const std::size_t levels = std::min<std::size_t>(2, mapping->per_keycode);
    for (std::size_t level = 0; level < levels; ++level) {
        for (std::size_t base = 0; base + level < mapping->keysyms.size();
             base += mapping->per_keycode) {
            if (mapping->keysyms[base + level] == keysym) {
                return KeyPosition{
                    static_cast<xcb_keycode_t>(mapping->min_keycode + base / mapping->per_keycode),
                    level == 1};
            }
        }
    }
    return std::nullopt;
}

std::vector<xcb_keycode_t> X11Keymap::keycodes_of(std::uint32_t keysym) const {
    const auto mapping = current();
    std::vector<xcb_keycode_t> keycodes;
    if (mapping->per_keycode == 0 || keysym == kNoSymbol) {
        return keycodes;
    }
    for (std::size_t base = 0; base < mapping->keysyms.size(); base += mapping->per_keycode) {
        if (mapping->keysyms[base] == keysym) {
            keycodes.push_back(
                static_cast<xcb_keycode_t>(mapping->min_keycode + base / mapping->per_keycode));
        }
    }
    return keycodes;
}

std::uint32_t X11Keymap::keysym_of(xcb_keycode_t keycode) const {
    const auto mapping = current();
    if (keycode < mapping->min_keycode || mapping->per_keycode == 0) {
        return kNoSymbol;
    }
    const std::size_t index =
        static_cast<std::size_t>(keycode - mapping->min_keycode) * mapping->per_keycode;
    return index < mapping->keysyms.size() ? mapping->keysyms[index] : kNoSymbol;
}

std::uint32_t X11Keymap::keysym_at(xcb_keycode_t keycode, bool shifted) const {
    const auto mapping = current();
    if (keycode < mapping->min_keycode || mapping->per_keycode == 0) {
        return kNoSymbol;
    }
    const std::size_t index =
        static_cast<std::size_t>(keycode - mapping->min_keycode) * mapping->per_keycode;
    if (index >= mapping->keysyms.size()) {
        return kNoSymbol;
    }
    const std::uint32_t plain = mapping->keysyms[index];
    if (!shifted || mapping->per_keycode < 2 || index + 1 >= mapping->keysyms.size()) {
        return plain;
    }
    const std::uint32_t upper = mapping->keysyms[index + 1];
    return upper == kNoSymbol ? plain : upper;
}

std::optional<char32_t> code_point_of_keysym(std::uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        return static_cast<char32_t>(keysym);
    }
    if (keysym >= 0x1000100 && keysym <= 0x110ffff) {
        return static_cast<char32_t>(keysym - 0x1000000);
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) {  // KP_0 .. KP_9
        return static_cast<char32_t>('0' + (keysym - 0xffb0));
    }
    switch (keysym) {
        case 0xffaa:  // KP_Multiply
            return U'*';
        case 0xffab:  // KP_Add
            return U'+';
        case 0xffad:  // KP_Subtract
            return U'-';
        case 0xffae:  // KP_Decimal
            return U'.';
        case 0xffaf:  // KP_Divide
            return U'/';
        default:
            return std::nullopt;
    }
}

std::optional<xcb_keycode_t> X11Keymap::spare_keycode() const {
    const auto spares = spare_keycodes();
    if (spares.empty()) {
        return std::nullopt;
    }
    return spares.front();
}

std::vector<xcb_keycode_t> X11Keymap::spare_keycodes() const {
    const auto mapping = current();
    std::vector<xcb_keycode_t> spares;
    if (mapping->per_keycode == 0) {
        return spares;
    }
    // From the top: the low keycodes are the real keys of the keyboard.
    const std::size_t keys = mapping->keysyms.size() / mapping->per_keycode;
    for (std::size_t key = keys; key-- > 0;) {
        const auto begin = mapping->keysyms.begin() +
                           static_cast<std::ptrdiff_t>(key * mapping->per_keycode);
        if (std::all_of(begin, begin + mapping->per_keycode,
                        [](std::uint32_t keysym) { return keysym == kNoSymbol; })) {
            spares.push_back(static_cast<xcb_keycode_t>(mapping->min_keycode + key));
        }
    }
    return spares;
}

ModifierMasks X11Keymap::modifier_masks() const {
    return current()->masks;
}

}  // namespace qm::platform::x11
