#pragma once
// Keys on an X server in the program's vocabulary. The program names keys by Windows virtual-key
// numbers; the server by keysyms (what a key means) and keycodes (which key it is, per layout).
// The table between virtual keys and keysyms gives the OEM keys their US-layout meaning, as the
// virtual-key numbers do. `X11Keymap` holds the server's current keyboard mapping: the key and
// shift level that produce a keysym, the keysym of a key, the modifier bits of the lock keys.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qm::platform::x11 {

// X's NoSymbol (no keysym) and the left Shift key's keysym.
inline constexpr std::uint32_t kNoSymbol = 0;
inline constexpr std::uint32_t kKeysymShiftL = 0xffe1;

// The keysym a virtual key stands for; none for a virtual key with no X11 counterpart. The
// generic 0x10/0x11/0x12 (Shift, Ctrl, Alt) give the left key's keysym.
std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t virtual_key);
// The virtual key of a keysym: letters of either case give 'A'..'Z', the shifted symbols of the
// US layout give their key ('!' gives '1'); none for a keysym the program has no number for.
std::optional<std::uint32_t> virtual_key_for_keysym(std::uint32_t keysym);
// The keysym of a Unicode scalar value (Latin-1 keysyms below 0x100, else 0x1000000 + value).
std::uint32_t keysym_for_code_point(char32_t code_point);
// The character a keysym types: the printable Latin-1 keysyms, the Unicode keysyms
// (0x1000000 + value) and the keypad's digits and operators; none for every other keysym
// (function, cursor and modifier keys, dead keys).
std::optional<char32_t> code_point_of_keysym(std::uint32_t keysym);

// Where a keysym sits on the keyboard: the key, and whether Shift must be held for it.
struct KeyPosition {
    xcb_keycode_t keycode = 0;
    bool shifted = false;

    bool operator==(const KeyPosition&) const = default;
};

// The modifier bits (of an X key event's state) that the lock keys and the program's modifiers
// occupy in the current mapping; 0 for a key the mapping does not have.
struct ModifierMasks {
    std::uint16_t num_lock = 0;
    std::uint16_t scroll_lock = 0;
    std::uint16_t alt = 0;    // the modifier holding Alt_L/Alt_R (Mod1 on usual layouts)
    std::uint16_t super = 0;  // the modifier holding Super_L/Super_R (Mod4 on usual layouts)
};

// The server's keyboard mapping, read at construction and again by reload() (call it when the
// server sends MappingNotify). Safe to use from several threads.
class X11Keymap {
public:
    explicit X11Keymap(xcb_connection_t* connection);

    // Reads the mapping again; false when the server did not answer (the old mapping stays).
    bool reload();

    // The first key (lowest keycode, unshifted before shifted) of the first group that produces
    // the keysym; none when no key does.
    std::optional<KeyPosition> position_of(std::uint32_t keysym) const;
    // Every key that produces the keysym without Shift (a keysym may sit on several keys, such
    // as the Return of the main block and of the keypad).
    std::vector<xcb_keycode_t> keycodes_of(std::uint32_t keysym) const;
    // The unshifted keysym of a key in the first group; 0 when the key has none.
    std::uint32_t keysym_of(xcb_keycode_t keycode) const;
    // The keysym of a key in the first group at the shifted level (the unshifted one where the
    // key has no shifted level) or at the unshifted level; 0 when the key has none.
    std::uint32_t keysym_at(xcb_keycode_t keycode, bool shifted) const;
    // A key with no keysym at all, to be given one for a moment; none when every key has one.
    std::optional<xcb_keycode_t> spare_keycode() const;
    // Every key with no keysym at all, highest keycode first (spare_keycode() is the first).
    std::vector<xcb_keycode_t> spare_keycodes() const;
    ModifierMasks modifier_masks() const;

    xcb_connection_t* connection() const { return connection_; }

private:
    struct Mapping {
        xcb_keycode_t min_keycode = 0;
        std::uint8_t per_keycode = 0;
        std::vector<std::uint32_t> keysyms;  // per_keycode entries for each keycode from min
        ModifierMasks masks;
    };

    std::shared_ptr<const Mapping> current() const;

    xcb_connection_t* connection_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Mapping> mapping_;
};

}  // namespace qm::platform::x11
