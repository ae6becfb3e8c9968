/*
 * Gives a key press a lower-case name, and checks the names that key bindings are written with.
 * KeyNameResolver::key_name looks the native scan code up in an xkbcommon keymap, at level 0 of
 * the active group; whatever yields no name there goes on to key_name_from_qt, which tries Qt's
 * key code and then the typed text. The keymap comes from the X server through reload(), or from a
 * named layout through for_layout(). is_key_name runs the other way: for longer names outside its
 * own lists it asks name_of_keysym, so the names it accepts and the names the resolver produces
 * have to be kept in step.
 */
#include "uikit/key_names.h"

#include <QChar>
#include <QString>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
#include <array>

#include "core/util/text.h"
#include "core/util/utf.h"
#include "uikit/detail/qt_native.h"

namespace qm::uikit {
namespace {

// is_key_name scans this list. A new word returned by name_of_qt_key or name_of_keysym needs an
// entry here, unless a later check in is_key_name accepts it; otherwise the key would have a name
// that no binding text could use.
constexpr std::string_view kNamedKeys[] = {
    "enter",   "escape",     "tab",         "backspace", "delete",   "insert",   "home",
    "end",     "pageup",     "pagedown",    "left",      "right",    "up",       "down",
    "space",   "shift",      "control",     "alt",       "platform", "function", "capslock",
    "numlock", "scrolllock", "printscreen", "pause",     "menu"};

constexpr std::string_view kModifierKeys[] = {"shift",    "control",  "alt",
                                              "platform", "function", "capslock"};

// Whether a character can be a key name by itself: printable, not white space, not a control
// character (C0, DEL, C1) and not the no-break space.
constexpr bool is_name_character(char32_t c) {
    // Zero fails the first test. name_of_keysym relies on that, because xkb_keysym_to_utf32
    // returns 0 for a keysym without a character.
    return c > 0x20 && c != 0x7f && (c < 0x80 || c > 0xa0);
}

std::string to_utf8(char32_t scalar) {
    std::string out;
    append_utf8(out, scalar);
    return out;
}

// The unshifted US-layout name of a Qt key code; empty when the code has none.
std::string name_of_qt_key(int key) {
    // The switch has to run before the range checks below. "!" is itself a valid name character,
    // so without its case here the last check would name the key "!" instead of "1".
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "enter";
        case Qt::Key_Escape:
            return "escape";
        // Qt reports Tab pressed with shift as Key_Backtab, so both codes share one name and shift
        // is left to the modifiers.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return "tab";
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Insert:
            return "insert";
        case Qt::Key_Home:
            return "home";
        case Qt::Key_End:
            return "end";
        case Qt::Key_PageUp:
            return "pageup";
        case Qt::Key_PageDown:
            return "pagedown";
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Shift:
            return "shift";
        case Qt::Key_Control:
            return "control";
        case Qt::Key_Alt:
            return "alt";
        case Qt::Key_AltGr:
            return "altgr";
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return "platform";
        case Qt::Key_CapsLock:
            return "capslock";
        case Qt::Key_NumLock:
            return "numlock";
        case Qt::Key_ScrollLock:
            return "scrolllock";
        case Qt::Key_Print:
            return "printscreen";
        case Qt::Key_Pause:
            return "pause";
        case Qt::Key_Menu:
            return "menu";
        // Shifted punctuation and digits of a US layout name their unshifted key.
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return "`";
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return "-";
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return "=";
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return "[";
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return "]";
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return "\\";
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return ";";
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return "'";
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return ",";
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return ".";
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return "/";
        case Qt::Key_Exclam:
            return "1";
        case Qt::Key_At:
            return "2";
        case Qt::Key_NumberSign:
            return "3";
        case Qt::Key_Dollar:
            return "4";
        case Qt::Key_Percent:
            return "5";
        case Qt::Key_AsciiCircum:
            return "6";
        case Qt::Key_Ampersand:
            return "7";
        case Qt::Key_Asterisk:
            return "8";
        case Qt::Key_ParenLeft:
            return "9";
        case Qt::Key_ParenRight:
            return "0";
        default:
            break;
    }
    // Qt numbers the function keys without gaps, so the offset gives the name: Key_F12 is 11 above
    // Key_F1, and 11 + 1 gives "f12".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return "f" + std::to_string(key - Qt::Key_F1 + 1);
    // Qt's letter codes are the upper-case ones, whether or not shift is held: Key_Q is 16 above
    // Key_A, which gives 'q'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::string(1, char('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string(1, char('0' + (key - Qt::Key_0)));
    // Below Qt's special range the code is the key's (upper-case) character.
    if (key > 0 && key < 0x01000000 && is_name_character(char32_t(key))) {
        // Lowered to agree with the names taken from keysyms: code 0xD6 (Ö) becomes 0xF6 and is
        // named "ö".
        const char32_t lower = key <= 0xffff ? char32_t(QChar::toLower(char16_t(key)))
                                             : char32_t(QChar::toLower(char32_t(key)));
        return to_utf8(lower);
    }
    // An empty result sends key_name_from_qt on to the typed text.
    return {};
}

// The lower-cased typed text when it is one printable character.
std::string name_from_text(std::string_view text) {
    const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Counting code points rather than UTF-16 units lets a character outside the basic plane pass
    // as one, while a letter followed by a combining mark counts as two and gets no name. Empty
    // text gives zero and is refused too.
    const auto scalars = qtext.toUcs4();
    if (scalars.size() != 1)
        return {};
    const char32_t c = scalars.front();
    // Text typed with control held can be a control character, such as 0x01 for ctrl-a; it must
    // not become a name.
    if (!is_name_character(c))
        return {};
    return to_utf8(char32_t(QChar::toLower(c)));
}

// The name of an X keysym at level 0; empty when the keysym should be named by Qt's key code
// (keypad keys, whose level 0 is the navigation function even with Num Lock on).
std::string name_of_keysym(xkb_keysym_t sym) {
    // Specific keysyms come before the ranges below. XKB_KEY_KP_Enter lies between
    // XKB_KEY_KP_Space and XKB_KEY_KP_9, so without its case here it would be left to Qt's key
    // code.
    switch (sym) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            return "enter";
        case XKB_KEY_Escape:
            return "escape";
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
            return "tab";
        case XKB_KEY_BackSpace:
            return "backspace";
        case XKB_KEY_Delete:
            return "delete";
        case XKB_KEY_Insert:
            return "insert";
        case XKB_KEY_Home:
            return "home";
        case XKB_KEY_End:
            return "end";
        case XKB_KEY_Prior:
            return "pageup";
        case XKB_KEY_Next:
            return "pagedown";
        case XKB_KEY_Left:
            return "left";
        case XKB_KEY_Right:
            return "right";
        case XKB_KEY_Up:
            return "up";
        case XKB_KEY_Down:
            return "down";
        case XKB_KEY_space:
            return "space";
        case XKB_KEY_Shift_L:
        case XKB_KEY_Shift_R:
            return "shift";
        case XKB_KEY_Control_L:
        case XKB_KEY_Control_R:
            return "control";
        case XKB_KEY_Alt_L:
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_L:
        case XKB_KEY_Meta_R:
            return "alt";
        case XKB_KEY_ISO_Level3_Shift:
            return "altgr";
        case XKB_KEY_Super_L:
        case XKB_KEY_Super_R:
        case XKB_KEY_Hyper_L:
        case XKB_KEY_Hyper_R:
            return "platform";
        case XKB_KEY_Caps_Lock:
            return "capslock";
        case XKB_KEY_Num_Lock:
            return "numlock";
        case XKB_KEY_Scroll_Lock:
            return "scrolllock";
        case XKB_KEY_Print:
            return "printscreen";
        case XKB_KEY_Pause:
            return "pause";
        case XKB_KEY_Menu:
            return "menu";
        default:
            break;
    }
    // The function keysyms are consecutive as well: XKB_KEY_F5 is 4 above XKB_KEY_F1 and gives
    // "f5".
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35)
        return "f" + std::to_string(sym - XKB_KEY_F1 + 1);
    // The empty result makes key_name fall through to key_name_from_qt. This test has to precede
    // the character conversion, which would name a keypad digit like the one in the main row.
    if ((sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_9) || sym == XKB_KEY_KP_Equal)
        return {};
    // Lowered first, since level 0 of a layout may hold an upper-case letter. The character can be
    // non-ASCII, so a Cyrillic layout names its keys by Cyrillic letters.
    const std::uint32_t c = xkb_keysym_to_utf32(xkb_keysym_to_lower(sym));
    if (is_name_character(c))
        return to_utf8(char32_t(c));
    std::array<char, 64> buffer{};
    // A keysym without a usable character is named by its XKB name, for example "dead_acute". A
    // result of zero or less means that no name was written, and the key stays unnamed here.
    if (xkb_keysym_get_name(sym, buffer.data(), buffer.size()) > 0)
        return ascii_lower(buffer.data());
    return {};
}

// True for a longer name that the resolver gives a key without a character of its own (a dead
// key, a media key, a layout switch): the lower-cased XKB keysym name, which must name that
// keysym back exactly (so "return" or a typo is still refused).
bool is_keysym_key_name(std::string_view name) {
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            return false;
    }
    // xkb_keysym_from_name needs a terminated string, which a string_view does not promise.
    const std::string text(name);
    const xkb_keysym_t sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    // The round trip is what refuses aliases. "return" finds XKB_KEY_Return, which name_of_keysym
    // calls "enter", so the two differ and the name is rejected; "dead_acute" comes back unchanged
    // and is accepted.
    return sym != XKB_KEY_NoSymbol && name_of_keysym(sym) == name;
}

struct XkbContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct XkbKeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};

}  // namespace

// The state behind a resolver. An Xkb is stored in xkb_ only once its keymap has loaded, so a
// non-null xkb_ implies a non-null keymap; key_name uses the keymap without checking it.
struct KeyNameResolver::Xkb {
    std::unique_ptr<xkb_context, XkbContextDeleter> context;
    std::unique_ptr<xkb_keymap, XkbKeymapDeleter> keymap;
    // Borrowed from detail::x11_connection() and not closed here. reload() also reads null as the
    // mark of a named layout.
    xcb_connection_t* connection = nullptr;  // null for a named layout
    std::int32_t device_id = -1;
};

std::string key_name_from_qt(int qt_key, std::uint32_t native_scan_code,
                             std::uint32_t native_virtual_key, std::string_view text) {
    (void)native_scan_code;
    (void)native_virtual_key;
    // The key code goes first because the text changes with shift: shift-1 types "!" on a US
    // layout, but the key's name is "1".
    std::string name = name_of_qt_key(qt_key);
    if (name.empty())
        name = name_from_text(text);
    return name;
}

bool is_key_name(std::string_view name) {
    if (name.empty())
        return false;
    for (std::string_view known : kNamedKeys) {
        if (name == known)
            return true;
    }
    if (name == "altgr")
        return true;
    // Only two or three characters starting with f and a digit from 1 to 9 get in, so "f05" is not
    // taken for a function key and the single letter "f" goes on to the one-character rule.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name[1] >= '1' &&
        name[1] <= '9') {
        int number = 0;
        bool digits = true;
        for (char c : name.substr(1)) {
            digits = digits && is_ascii_digit(c);
            // A character that is not a digit makes this sum meaningless, but digits is then false
            // and the number is not used.
            number = number * 10 + (c - '0');
        }
        // Digits alone settle the answer here: "f35" is accepted, and "f36" is refused without a
        // keysym lookup.
        if (digits)
            return number >= 1 && number <= 35;
    }
    // One character: a letter, digit or punctuation of any layout, never white space, a control
    // character or an upper-case ASCII letter (names are lower case).
    if (!is_valid_utf8(name))
        return false;
    // Decoded only after the UTF-8 check above. If the first character does not span the whole
    // name, the name is a longer word and only a keysym name can still match it.
    const Utf8Char first = decode_utf8_at(name, 0);
    if (first.length != name.size())
        return is_keysym_key_name(name);
    const char32_t c = first.code_point;
    return is_name_character(c) && !(c >= 'A' && c <= 'Z');
}

bool is_modifier_key_name(std::string_view name) {
    for (std::string_view known : kModifierKeys) {
        if (name == known)
            return true;
    }
    return false;
}

KeyNameResolver::KeyNameResolver() {
    // xkb_ is still null here, so the named-layout guard in reload() does not stop the first load.
    reload();
}

// Takes a finished Xkb as it is, without contacting the X server; the caller has to supply one
// with a loaded keymap.
KeyNameResolver::KeyNameResolver(std::unique_ptr<Xkb> xkb) : xkb_(std::move(xkb)) {}

// Defined here because destroying the unique_ptr needs the complete Xkb type, which the header
// only declares.
KeyNameResolver::~KeyNameResolver() = default;

std::unique_ptr<KeyNameResolver> KeyNameResolver::for_layout(std::string_view layout,
                                                             std::string_view variant) {
    auto xkb = std::make_unique<Xkb>();
    xkb->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!xkb->context)
        return nullptr;
    // An unknown layout is reported by the null result, not by xkbcommon's log.
    xkb_context_set_log_level(xkb->context.get(), XKB_LOG_LEVEL_CRITICAL);
    // Terminated copies for the C interface. They must outlive the xkb_keymap_new_from_names call,
    // since names holds only pointers into them.
    const std::string layout_text(layout);
    const std::string variant_text(variant);
    const xkb_rule_names names{"evdev", "pc105", layout_text.c_str(), variant_text.c_str(),
                               nullptr};
    xkb->keymap.reset(
        xkb_keymap_new_from_names(xkb->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!xkb->keymap)
        return nullptr;
    // Not through the public constructor: that would load the X server's keymap first.
    return std::unique_ptr<KeyNameResolver>(new KeyNameResolver(std::move(xkb)));
}

void KeyNameResolver::reload() {
    // Reloading here would replace the requested layout with that of the X server.
    if (xkb_ && xkb_->connection == nullptr && xkb_->keymap)
        return;  // a named layout does not change
    // The old keymap is dropped before the new one is loaded. Each early return below therefore
    // leaves xkb_ null, and key_name works from Qt's key codes rather than from an outdated
    // layout.
    xkb_.reset();
    xcb_connection_t* connection = detail::x11_connection();
    if (connection == nullptr)
        return;
    // The extension has to be set up on the connection before the device and keymap queries below
    // can work.
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return;
    }
    // Built in a local and moved into xkb_ at the end, so that a half-loaded state is never
    // visible to key_name or uses_xkb.
    auto xkb = std::make_unique<Xkb>();
    xkb->connection = connection;
    xkb->device_id = xkb_x11_get_core_keyboard_device_id(connection);
    if (xkb->device_id < 0)
        return;
    xkb->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!xkb->context)
        return;
    xkb->keymap.reset(xkb_x11_keymap_new_from_device(xkb->context.get(), connection, xkb->device_id,
                                                     XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!xkb->keymap)
        return;
    xkb_ = std::move(xkb);
}

bool KeyNameResolver::uses_xkb() const {
    return xkb_ != nullptr;
}

std::string KeyNameResolver::key_name(int qt_key, std::uint32_t native_scan_code,
                                      std::uint32_t native_virtual_key, std::string_view text,
                                      std::uint32_t native_modifiers) const {
    // A scan code of 0 carries no key, as with a synthesized event, and is named from Qt's data
    // instead.
    if (xkb_ && native_scan_code != 0) {
        xkb_keymap* keymap = xkb_->keymap.get();
        const xkb_keycode_t keycode = native_scan_code;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
        // Zero means that the keymap has no such key. The test also keeps the modulo below from
        // dividing by zero.
        if (layouts > 0) {
            // The core event state carries the active group in bits 13-14; a key with fewer
            // groups wraps like the server does.
            const xkb_layout_index_t group = (native_modifiers >> 13) & 3;
            // For state 0x2000 the group is 1: a key with two groups uses layout 1, and a key with
            // a single group wraps to 1 % 1 = 0.
            const xkb_layout_index_t layout = group % layouts;
            const xkb_keysym_t* syms = nullptr;
            // Level 0 is asked for whatever modifiers are held, which keeps shift out of the name.
            // syms points into the keymap and is not freed here.
            const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms);
            if (count > 0 && syms[0] != XKB_KEY_NoSymbol) {
                std::string name = name_of_keysym(syms[0]);
                if (!name.empty())
                    return name;
            }
        }
    }
    return key_name_from_qt(qt_key, native_scan_code, native_virtual_key, text);
}

}  // namespace qm::uikit
