/*
 * Checks how hotkey texts are parsed and printed back. parse_hotkey turns a text into a key name,
 * a virtual-key code and four modifier flags; canonical_hotkey_text and hotkey_display_label print
 * the stored and the shown form of the same text, and lookup_key_name resolves a single key. The
 * last test carries the parsed codes on to the X11 keymap, so the two tables have to agree.
 */
#include "core/input/hotkeys/hotkey_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/x11_keymap.h"

namespace qm {
namespace {

// One input with both printed forms; for a text that does not parse, display is empty as well.
struct TextCase {
    std::string text;
    std::string canonical;  // empty: the text does not parse
    std::string display;
};

TEST(HotkeyText, CanonicalAndDisplayForms) {
    // Modifiers come out as Ctrl, Alt, Shift, Win whatever order they were typed in, and repeated
    // ones collapse. Empty pieces between plus signs are skipped, so "+A" is A, while "Ctrl++" is
    // left without a key and fails; the plus and minus keys must be written by name. Numbers may
    // have leading zeros (F007 is F7) but must stay in range: F0, F25 and NumPad10 fail, and
    // F99999999999, too big for 32 bits, must not wrap round to a valid key.
    const TextCase cases[] = {
        {"ctrl + shift + `", "Ctrl+Shift+Oem3", "Ctrl+Shift+`"},
        {"Ctrl+Shift+Oem3", "Ctrl+Shift+Oem3", "Ctrl+Shift+`"},
        {"Shift+Ctrl+a", "Ctrl+Shift+A", "Ctrl+Shift+A"},
        {"CONTROL+shift+A", "Ctrl+Shift+A", "Ctrl+Shift+A"},
        // The stored form names the key "Win"; on Linux the user knows it as Super.
        {"Win+V", "Win+V", "Super+V"},
        {"meta+v", "Win+V", "Super+V"},
        {"cmd+V", "Win+V", "Super+V"},
        {"windows+v", "Win+V", "Super+V"},
        {"Win+Shift+Alt+Ctrl+F5", "Ctrl+Alt+Shift+Win+F5", "Ctrl+Alt+Shift+Super+F5"},
        {"Ctrl+Ctrl+A", "Ctrl+A", "Ctrl+A"},
        {"A", "A", "A"},
        {"+A", "A", "A"},
        {"A+", "A", "A"},
        {"Ctrl+equal", "Ctrl+OemPlus", "Ctrl+="},
        {"Ctrl+minus", "Ctrl+OemMinus", "Ctrl+-"},
        {"Ctrl+slash", "Ctrl+OemQuestion", "Ctrl+/"},
        {"Alt+1", "Alt+D1", "Alt+1"},
        {"Alt+d7", "Alt+D7", "Alt+7"},
        {"F1", "F1", "F1"},
        {"f24", "F24", "F24"},
        {"F007", "F7", "F7"},
        {"f", "F", "F"},
        {"NumPad0", "NumPad0", "NumPad0"},
        {"numpad9", "NumPad9", "NumPad9"},
        {"Alt+tilde", "Alt+Oem3", "Alt+`"},
        {"Alt+grave", "Alt+Oem3", "Alt+`"},
        {"Alt+oem_3", "Alt+Oem3", "Alt+`"},
        {"Alt+backquote", "Alt+Oem3", "Alt+`"},
        {"Ctrl+bracketleft", "Ctrl+OemOpenBrackets", "Ctrl+["},
        {"Ctrl+bracketright", "Ctrl+OemCloseBrackets", "Ctrl+]"},
        {"Ctrl+backslash", "Ctrl+OemPipe", "Ctrl+\\"},
        {"Ctrl+semicolon", "Ctrl+OemSemicolon", "Ctrl+;"},
        {"Ctrl+quote", "Ctrl+OemQuotes", "Ctrl+'"},
        {"Ctrl+comma", "Ctrl+OemComma", "Ctrl+,"},
        {"Ctrl+period", "Ctrl+OemPeriod", "Ctrl+."},
        {"Ctrl+enter", "Ctrl+Return", "Ctrl+Return"},
        {"Ctrl+esc", "Ctrl+Escape", "Ctrl+Escape"},
        {"Ctrl+backspace", "Ctrl+Back", "Ctrl+Back"},
        {"Ctrl+del", "Ctrl+Delete", "Ctrl+Delete"},
        {"Ctrl+ins", "Ctrl+Insert", "Ctrl+Insert"},
        {"Ctrl+arrowdown", "Ctrl+Down", "Ctrl+Down"},
        {"Ctrl+down", "Ctrl+Down", "Ctrl+Down"},
        {"Ctrl+pagedown", "Ctrl+PageDown", "Ctrl+PageDown"},
        {"Ctrl+space", "Ctrl+Space", "Ctrl+Space"},
        // Unicode white space around the pieces is trimmed too (U+3000, U+00A0).
        {"\u3000Ctrl\u00a0+ A ", "Ctrl+A", "Ctrl+A"},
        // Failures: both printers give the empty text.
        {"Alt", "", ""},
        {"Ctrl+Alt", "", ""},
        {"Ctrl++", "", ""},
        {"Ctrl+-", "", ""},
        {"Ctrl+/", "", ""},
        {"Alt+10", "", ""},
        {"F0", "", ""},
        {"F25", "", ""},
        {"F99999999999", "", ""},
        {"Fx", "", ""},
        {"NumPad10", "", ""},
        {"D10", "", ""},
        {"Ctrl+Option+A", "", ""},
        {"", "", ""},
        {"   ", "", ""},
        {"+++", "", ""},
        {"Ctrl+\u00e9", "", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(canonical_hotkey_text(c.text), c.canonical) << c.text;
        EXPECT_EQ(hotkey_display_label(c.text), c.display) << c.text;
        // Ties the parser to the printers: a text parses exactly when its canonical form is not
        // empty.
        EXPECT_EQ(parse_hotkey(c.text).has_value(), !c.canonical.empty()) << c.text;
    }
}

TEST(HotkeyText, ParsesCodesAndFlags) {
    const auto hotkey = parse_hotkey("ctrl + shift + `");
    ASSERT_TRUE(hotkey);
    // The key is kept under its canonical name, so the typed ` comes back as Oem3. The two flags
    // set are ctrl and shift.
    EXPECT_EQ(*hotkey, (Hotkey{"Oem3", 0xC0, false, true, true, false}));

    struct CodeCase {
        const char* text;
        std::uint32_t code;
    };
    // The codes are Win32 virtual keys. Letters and digits equal their upper-case ASCII values, so
    // a gives 0x41; the number pad has its own range, so NumPad0 is 0x60 where 0 is 0x30. Function
    // keys count up from F1, which makes F24 0x70 + 23 = 0x87.
    const CodeCase codes[] = {
        {"a", 0x41},       {"Z", 0x5A},       {"0", 0x30},         {"9", 0x39},
        {"NumPad0", 0x60}, {"NumPad9", 0x69}, {"F1", 0x70},        {"F24", 0x87},
        {"Back", 0x08},    {"Tab", 0x09},     {"Return", 0x0D},    {"Escape", 0x1B},
        {"Space", 0x20},   {"PageUp", 0x21},  {"End", 0x23},       {"Home", 0x24},
        {"Left", 0x25},    {"Up", 0x26},      {"Right", 0x27},     {"Insert", 0x2D},
        {"Delete", 0x2E},  {"OemPlus", 0xBB}, {"OemQuotes", 0xDE},
    };
    for (const CodeCase& c : codes) {
        const auto parsed = parse_hotkey(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->virtual_key, c.code) << c.text;
        // A bare key is a valid hotkey and must not pick up a modifier.
        EXPECT_FALSE(parsed->alt || parsed->ctrl || parsed->shift || parsed->win) << c.text;
    }
}

TEST(HotkeyText, CanonicalTextParsesToTheSameHotkey) {
    for (const char* text : {"ctrl+shift+`", "Win+Alt+F13", "Alt+1", "Ctrl+equal", "numpad4",
                             "Shift+arrowleft", "Ctrl+backslash"}) {
        const auto original = parse_hotkey(text);
        // This check has to come first. If the text did not parse, its canonical form would be
        // empty and would not parse either, and the two empty results below would compare equal.
        ASSERT_TRUE(original) << text;
        // Flags are compared along with the key, so "Win+Alt+F13" must survive being printed in
        // the other order, Alt+Win+F13.
        EXPECT_EQ(parse_hotkey(canonical_hotkey_text(text)), original) << text;
    }
}

TEST(HotkeyText, LookupKeyNameIgnoresCase) {
    // The entry returned holds the canonical spelling and not the text asked for, which is what
    // lets the printers normalise a name.
    EXPECT_EQ(lookup_key_name("pagedown"), (KeyNameEntry{"PageDown", 0x22}));
    EXPECT_EQ(lookup_key_name("OEM3"), (KeyNameEntry{"Oem3", 0xC0}));
    // The number is read, not matched as text: F05 becomes F5, and its code is 0x70 + 4 = 0x74.
    EXPECT_EQ(lookup_key_name("F05"), (KeyNameEntry{"F5", 0x74}));
    EXPECT_EQ(lookup_key_name("d3"), (KeyNameEntry{"D3", 0x33}));
    // The lone letter and the lone digit are aliases of their keys in the table too.
    EXPECT_EQ(lookup_key_name("q"), (KeyNameEntry{"Q", 0x51}));
    EXPECT_EQ(lookup_key_name("7"), (KeyNameEntry{"D7", 0x37}));
    EXPECT_EQ(lookup_key_name("`"), (KeyNameEntry{"Oem3", 0xC0}));
    // The minus key is known as "minus" but not by its sign, and a modifier such as "alt" is not a
    // key.
    EXPECT_FALSE(lookup_key_name("-"));
    EXPECT_FALSE(lookup_key_name("alt"));
    EXPECT_FALSE(lookup_key_name("Dx"));
    EXPECT_FALSE(lookup_key_name(""));
}

// Every key a hotkey can name must be a key the X server can grab: a name without a keysym
// would be accepted in the settings and then never fire.
TEST(HotkeyText, EveryKeyNameHasAnX11Keysym) {
    // The canonical key names are listed by hand, with letters, digits and function keys added by
    // the loops below. A key name added to the table must be added here too, or this test does not
    // cover it.
    std::vector<std::string> names = {"Back",
                                      "Tab",
                                      "Return",
                                      "Escape",
                                      "Space",
                                      "PageUp",
                                      "PageDown",
                                      "End",
                                      "Home",
                                      "Left",
                                      "Up",
                                      "Right",
                                      "Down",
                                      "Insert",
                                      "Delete",
                                      "OemSemicolon",
                                      "OemPlus",
                                      "OemComma",
                                      "OemMinus",
                                      "OemPeriod",
                                      "OemQuestion",
                                      "Oem3",
                                      "OemOpenBrackets",
                                      "OemPipe",
                                      "OemCloseBrackets",
                                      "OemQuotes"};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Makes a string of one character, the letter itself.
        names.emplace_back(1, letter);
    }
    for (int digit = 0; digit <= 9; ++digit) {
        // Digits go in under their canonical names, D0 to D9. They have other codes than the
        // number pad keys, so both sets are needed.
        names.push_back("D" + std::to_string(digit));
        names.push_back("NumPad" + std::to_string(digit));
    }
    for (int number = 1; number <= 24; ++number) {
        names.push_back("F" + std::to_string(number));
    }
    for (const std::string& name : names) {
        // The Ctrl prefix only makes a full chord; the lookup below uses the key's code and
        // ignores the modifiers.
        const auto hotkey = parse_hotkey("Ctrl+" + name);
        // Stops at a name that does not parse, because the next line dereferences the result.
        ASSERT_TRUE(hotkey.has_value()) << name;
        EXPECT_TRUE(platform::x11::keysym_for_virtual_key(hotkey->virtual_key).has_value()) << name;
    }
}

}  // namespace
}  // namespace qm
