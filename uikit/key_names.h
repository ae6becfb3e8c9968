#pragma once
// Lower-case key names from Qt key events. The name is always that of the UNSHIFTED key, so "="
// stays "=" while shift is held and "1" stays "1". Names: letters, digits, "enter", "escape",
// "tab", "backspace", "delete", "insert", "home", "end", "pageup", "pagedown", "left",
// "right", "up", "down", "space", "f1".."f35", "`", "-", "=", "[", "]", "\\", ";", "'", ",",
// ".", "/", and the modifier-only keys "shift", "control", "alt", "platform" (Super),
// "function", "capslock"; also "numlock", "scrolllock", "printscreen", "pause", "menu".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm::uikit {

// The name from Qt's key code alone (no keyboard layout): letters lower case, digits and the
// punctuation of a US layout unshifted (Qt::Key_Plus -> "=", Qt::Key_Exclam -> "1"). Keys
// without a known name fall back to the lower-cased typed `text`, else to "" (unknown).
std::string key_name_from_qt(int qt_key, std::uint32_t native_scan_code,
                             std::uint32_t native_virtual_key, std::string_view text);

// True when `name` is a key name that parse_keystroke accepts: one of the names above, or a
// single character (keys of other layouts name themselves by their unshifted character).
bool is_key_name(std::string_view name);

// True for the names of modifier-only keys ("shift", "control", "alt", "platform",
// "function", "capslock").
bool is_modifier_key_name(std::string_view name);

// Names keys through the X server's keyboard layout when the application runs on xcb: the
// name is that of the key's first shift level in the active layout group (xkbcommon level 0).
// Without X (offscreen) it falls back to key_name_from_qt. One per window or per application;
// not thread-safe (UI thread).
class KeyNameResolver {
public:
    KeyNameResolver();  // loads the X keymap when on xcb
    // A resolver for a named XKB layout ("us", "de", "fr"), independent of any X server (for
    // tests, or to name the keys of a known layout). None when the layout cannot be compiled.
    static std::unique_ptr<KeyNameResolver> for_layout(std::string_view layout,
                                                       std::string_view variant = {});
    ~KeyNameResolver();
    KeyNameResolver(const KeyNameResolver&) = delete;
    KeyNameResolver& operator=(const KeyNameResolver&) = delete;

    // The key's name. `native_modifiers` is QKeyEvent::nativeModifiers() (on X11 the core
    // state, whose bits 13-14 carry the layout group).
    std::string key_name(int qt_key, std::uint32_t native_scan_code,
                         std::uint32_t native_virtual_key, std::string_view text,
                         std::uint32_t native_modifiers = 0) const;
    // Re-reads the keymap after the layout changed (Qt's KeyboardLayoutChange or a mapping
    // notify).
    void reload();
    // True when names come from the X keymap.
    bool uses_xkb() const;

private:
    struct Xkb;
    explicit KeyNameResolver(std::unique_ptr<Xkb> xkb);
    std::unique_ptr<Xkb> xkb_;
};

}  // namespace qm::uikit
