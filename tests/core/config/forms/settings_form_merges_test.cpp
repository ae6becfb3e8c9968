/*
 * Checks how loosely typed JSON values from a settings form are merged into the quick-paste and
 * hotkey records, and how the hotkeys are turned back into JSON. The merges change a record in
 * place, member by member, and a value they cannot use leaves its member alone, so tests start
 * from known values and look at what moved. Hotkey texts pass through a canonicalising callback,
 * for which a small fake stands in here. Its empty result means that the text is no hotkey.
 */
#include "core/config/forms/settings_form_merges.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

// Builds an object with one member. The value is raw JSON text, so a string has to bring its own
// quotes: ListLimit with \"20\" gives the text 20, while plain 20 gives the number. The key is
// inserted without escaping.
Json single(std::string_view key, std::string_view json_value) {
    return Json::parse(std::string("{\"") + std::string(key) + "\":" + std::string(json_value) +
                       "}");
}

// Stands in for the hotkey parser: accepts "<mods>+<key>" texts whose modifiers are known and
// orders them Ctrl, Alt, Shift, Win; anything else does not parse.
std::string fake_canonical(std::string_view text) {
    // The order of this list is the order of the modifiers in the result. Names match by exact
    // case, so ctrl+A does not parse.
    static const std::vector<std::string> kOrder = {"Ctrl", "Alt", "Shift", "Win"};
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '+') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // The loop stores a part when it meets a plus, so the text after the last plus, the key, is
    // still pending here.
    parts.push_back(part);
    // At least one modifier and a key are needed. "not a hotkey" has no plus and gives one part,
    // and "Ctrl+" gives an empty key; both count as unparsable.
    if (parts.size() < 2 || parts.back().empty()) {
        return "";
    }
    std::string result;
    // Walking the known modifiers on the outside and the parts on the inside does the sorting:
    // Win+Alt+M meets Alt first and becomes Alt+Win+M. The bound i + 1 keeps the key out of the
    // search.
    for (const std::string& modifier : kOrder) {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i] == modifier) {
                result += modifier + "+";
            }
        }
    }
    // The pass above skips names it does not know, so they must be looked for separately. Without
    // this, Foo+Ctrl+A would come out as Ctrl+A.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (std::find(kOrder.begin(), kOrder.end(), parts[i]) == kOrder.end()) {
            return "";
        }
    }
    return result + parts.back();
}

TEST(SettingsFormMerges, DefaultsMatchTheShippedSettings) {
    // These values matter beyond this test: the merge tests below recognise an ignored value by
    // the default that is still in place, such as 25 for the list limit or Ctrl+Oem3 for the
    // clipboard hotkey.
    const QuickPasteConfig config = default_quick_paste_config();
    EXPECT_EQ(config.mouse_wheel_trigger, "none");
    EXPECT_EQ(config.shortcut1_action, "Auto");
    EXPECT_EQ(config.shortcut2_action, "Auto");
    EXPECT_EQ(config.list_limit, 25);
    EXPECT_EQ(config.selection_memory_seconds, 10);
    EXPECT_EQ(config.burst_gap_seconds, 45);
    EXPECT_EQ(config.max_queue_length, 12);
    EXPECT_EQ(config.session_idle_seconds, 60);
    EXPECT_TRUE(config.remember_selection);
    EXPECT_TRUE(config.enable_delete_shortcut);
    EXPECT_TRUE(config.enable_paste_enter_shortcut);
    EXPECT_TRUE(config.enable_sequential_paste_shortcut);

    const GlobalHotkeys hotkeys = default_global_hotkeys();
    EXPECT_EQ(hotkeys.hotkey_show_clipboard, "Ctrl+Oem3");
    EXPECT_EQ(hotkeys.hotkey_favor_toggle, "Ctrl+Shift+Oem3");
    EXPECT_EQ(hotkeys.hotkey_quick_paste, "Alt+Oem3");
    EXPECT_EQ(hotkeys.hotkey_super_menu, "Win+Oem3");
}

// One numeric member of the quick-paste settings: how it is read back and its starting value.
struct NumberMember {
    const char* key;
    // A pointer to member lets one table cover five different fields; the loop reads the field
    // with config.*(c.member.field).
    std::int32_t QuickPasteConfig::*field;
};

// Integers outside a range move to a bound, while fractions, exponent forms and quoted numbers are
// ignored and leave the default. The bound for a negative number depends on the member: -7 gives 3
// for the list limit, but -3 gives 50 for the queue and -1 gives 600 for the idle time. The
// largest unsigned 64-bit number is ignored as well, so the idle time stays 60.
TEST(SettingsFormMerges, QuickPasteNumbersAreClampedToTheirRanges) {
    const NumberMember list{"ListLimit", &QuickPasteConfig::list_limit};
    const NumberMember memory{"SelectionMemorySeconds",
                              &QuickPasteConfig::selection_memory_seconds};
    const NumberMember burst{"BurstGapSeconds", &QuickPasteConfig::burst_gap_seconds};
    const NumberMember queue{"MaxQueueLength", &QuickPasteConfig::max_queue_length};
    const NumberMember idle{"SessionIdleSeconds", &QuickPasteConfig::session_idle_seconds};
    struct Case {
        NumberMember member;
        const char* value;
        std::int32_t stored;
    };
    // Defaults before each merge: 25, 10, 45, 12, 60.
    const Case cases[] = {
        {list, "1", 3},
        {list, "51", 50},
        {list, "-7", 3},
        {list, "12.5", 25},
        {list, "\"20\"", 25},
        {list, "20", 20},
        // Only the low 32 bits count: 2^32 + 40 reads as 40.
        {list, "4294967336", 40},
        {memory, "-1", 0},
        {memory, "301", 300},
        {memory, "1e2", 10},
        {burst, "-1", 0},
        {burst, "301", 300},
        {burst, "0", 0},
        {queue, "0", 1},
        {queue, "50", 50},
        {queue, "80", 50},
        {queue, "-3", 50},
        {queue, "7", 7},
        {idle, "0", 10},
        {idle, "9", 10},
        {idle, "10", 10},
        {idle, "601", 600},
        {idle, "-1", 600},
        {idle, "300", 300},
        {idle, "18446744073709551615", 60},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that an ignored value shows as the default and not as the
        // result of an earlier case.
        QuickPasteConfig config;
        merge_quick_paste_values(config, single(c.member.key, c.value));
        EXPECT_EQ(config.*(c.member.field), c.stored) << c.member.key << " " << c.value;
    }
}

TEST(SettingsFormMerges, WheelTriggerTakesOnlyTheExactOptionTexts) {
    struct Case {
        const char* before;
        const char* value;
        const char* stored;
    };
    // Neither case nor surrounding spaces are forgiven here, unlike in parse_mouse_side_button.
    // The rows starting from x2 tell "left unchanged" apart from "reset to none", which rows
    // starting from none cannot do.
    const Case cases[] = {
        {"none", "\"x1\"", "x1"},   {"none", "\"x2\"", "x2"},    {"x1", "\"none\"", "none"},
        {"none", "\"X1\"", "none"}, {"none", "\" x1\"", "none"}, {"x2", "1", "x2"},
        {"x2", "\"\"", "x2"},
    };
    for (const Case& c : cases) {
        QuickPasteConfig config;
        config.mouse_wheel_trigger = c.before;
        merge_quick_paste_values(config, single("MouseWheelTrigger", c.value));
        EXPECT_EQ(config.mouse_wheel_trigger, c.stored) << c.value;
    }
}

TEST(SettingsFormMerges, QuickPasteSwitchesTakeBooleansAndShortcutActionsStay) {
    QuickPasteConfig config;
    // The number 0 is not taken as false, so the paste-and-enter switch stays true.
    // EnableFifoShortcut is the form's key for enable_sequential_paste_shortcut. The two shortcut
    // actions are in the input but are not merged, and stay Auto.
    merge_quick_paste_values(config, Json::parse(R"({"RememberSelection":false,
        "EnableDeleteShortcut":false,"EnablePasteEnterShortcut":0,"EnableFifoShortcut":false,
        "Shortcut1Action":"Open","Shortcut2Action":"None"})"));
    EXPECT_FALSE(config.remember_selection);
    EXPECT_FALSE(config.enable_delete_shortcut);
    EXPECT_TRUE(config.enable_paste_enter_shortcut);
    EXPECT_FALSE(config.enable_sequential_paste_shortcut);
    EXPECT_EQ(config.shortcut1_action, "Auto");
    EXPECT_EQ(config.shortcut2_action, "Auto");
}

TEST(SettingsFormMerges, OneBadValueDoesNotStopTheOthers) {
    QuickPasteConfig config;
    merge_quick_paste_values(
        config, Json::parse(R"({"ListLimit":"many","MaxQueueLength":30,"BurstGapSeconds":null})"));
    // Comparing with a whole default record that differs in one member also catches a merge that
    // disturbs a field not named in the input.
    QuickPasteConfig expected;
    expected.max_queue_length = 30;
    EXPECT_EQ(config, expected);
}

TEST(SettingsFormMerges, AbsentValuesChangeNeitherRecord) {
    // None of these is an object. The last is a string that equals a member name, which must not
    // be mistaken for having that member.
    for (const char* text : {"null", "[]", "\"HotkeyQuickPaste\""}) {
        QuickPasteConfig config;
        // Both starting values differ from the defaults, so a merge that reset the records would
        // be noticed.
        config.list_limit = 9;
        GlobalHotkeys hotkeys;
        hotkeys.hotkey_quick_paste = "Alt+X";
        const Json values = Json::parse(text);
        merge_quick_paste_values(config, values);
        merge_hotkey_values(hotkeys, values, fake_canonical);
        EXPECT_EQ(config.list_limit, 9) << text;
        EXPECT_EQ(hotkeys.hotkey_quick_paste, "Alt+X") << text;
    }
}

TEST(SettingsFormMerges, HotkeysAreStoredInCanonicalForm) {
    GlobalHotkeys hotkeys;
    merge_hotkey_values(hotkeys, Json::parse(R"({"HotkeyQuickPaste":"Shift+Ctrl+Q",
        "HotkeyFavorToggle":"not a hotkey","HotkeySuperMenu":"Win+Alt+M"})"),
                        fake_canonical);
    EXPECT_EQ(hotkeys.hotkey_quick_paste, "Ctrl+Shift+Q");
    // A text that does not parse turns the hotkey off.
    EXPECT_EQ(hotkeys.hotkey_favor_toggle, "");
    EXPECT_EQ(hotkeys.hotkey_super_menu, "Alt+Win+M");
    // A hotkey the form does not mention keeps its value; only a text that was sent and failed to
    // parse clears one.
    EXPECT_EQ(hotkeys.hotkey_show_clipboard, "Ctrl+Oem3");
}

TEST(SettingsFormMerges, ClipToggleKeyWinsOverTheRecordKey) {
    struct Case {
        const char* values;
        const char* stored;
    };
    // The choice between the two keys depends on presence, not on usefulness: once
    // HotkeyClipToggle is there, the other key has no say. An empty text is a valid way to turn
    // the hotkey off and is stored as empty.
    const Case cases[] = {
        {R"({"HotkeyClipToggle":"Alt+C","HotkeyShowClipboard":"Alt+S"})", "Alt+C"},
        {R"({"HotkeyShowClipboard":"Alt+S"})", "Alt+S"},
        // A form key of another type is ignored and the record key is still not consulted.
        {R"({"HotkeyClipToggle":5,"HotkeyShowClipboard":"Alt+S"})", "Ctrl+Oem3"},
        {R"({"HotkeyClipToggle":""})", ""},
    };
    for (const Case& c : cases) {
        GlobalHotkeys hotkeys;
        merge_hotkey_values(hotkeys, Json::parse(c.values), fake_canonical);
        EXPECT_EQ(hotkeys.hotkey_show_clipboard, c.stored) << c.values;
    }
}

TEST(SettingsFormMerges, NonTextHotkeyValuesAreIgnored) {
    GlobalHotkeys hotkeys;
    std::vector<std::string> asked;
    // Wraps the fake to note each text it is asked about. It holds asked by reference, so asked
    // has to outlive the merge call.
    const CanonicalHotkeyText recording = [&](std::string_view text) {
        asked.emplace_back(text);
        return fake_canonical(text);
    };
    merge_hotkey_values(hotkeys,
                        Json::parse(R"({"HotkeyQuickPaste":null,"HotkeyFavorToggle":["Ctrl+F"],
        "HotkeySuperMenu":true})"),
                        recording);
    EXPECT_EQ(hotkeys, GlobalHotkeys{});
    // The type check comes before the callback: null, a list and true never reach it. Otherwise
    // they would come back as empty text and switch the hotkeys off.
    EXPECT_TRUE(asked.empty());
}

TEST(SettingsFormMerges, HotkeysObjectKeepsItsMemberOrder) {
    GlobalHotkeys hotkeys;
    // A hotkey that is turned off is still written, as an empty text, and its member is not left
    // out.
    hotkeys.hotkey_show_clipboard = "";
    hotkeys.hotkey_super_menu = "Ctrl+Alt+Space";
    const auto object = global_hotkeys_json_object(hotkeys);
    ASSERT_TRUE(object.has_value()) << object.error();
    EXPECT_EQ(dump_json_compact(*object),
              R"({"HotkeyShowClipboard":"","HotkeyFavorToggle":"Ctrl+Shift+Oem3",)"
              R"("HotkeyQuickPaste":"Alt+Oem3","HotkeySuperMenu":"Ctrl+Alt+Space"})");
    // The record is not consumed.
    EXPECT_EQ(hotkeys.hotkey_super_menu, "Ctrl+Alt+Space");
}

TEST(SettingsFormMerges, HotkeysObjectRefusesTextThatIsNotUtf8) {
    GlobalHotkeys hotkeys;
    // The byte FF cannot occur in UTF-8, so this text has no JSON form. The result is an error
    // that names the member concerned, not an exception from the dump.
    hotkeys.hotkey_favor_toggle = "Ctrl+\xFF";
    const auto object = global_hotkeys_json_object(hotkeys);
    ASSERT_FALSE(object.has_value());
    EXPECT_THAT(object.error(), ::testing::HasSubstr("HotkeyFavorToggle"));
}

TEST(SettingsFormMerges, SideButtonIsReadLeniently) {
    struct Case {
        const char* text;
        MouseSideButton button;
    };
    // Outer white space and letter case are forgiven, inner spaces are not: "x 1" is None. Unknown
    // texts give None too, with no way to tell them from a real none.
    const Case cases[] = {
        {"x1", MouseSideButton::X1},     {" X1 ", MouseSideButton::X1},
        {"\tx2\n", MouseSideButton::X2}, {"X2", MouseSideButton::X2},
        {"none", MouseSideButton::None}, {"", MouseSideButton::None},
        {"x3", MouseSideButton::None},   {"x 1", MouseSideButton::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_mouse_side_button(c.text), c.button) << c.text;
    }
}

}  // namespace
}  // namespace qm
