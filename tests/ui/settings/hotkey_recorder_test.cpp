#include "ui/settings/hotkey_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/input/hotkeys/hotkey_text.h"
#include "uikit/key_names.h"

namespace qm {
namespace {

using Kind = HotkeyKeyOutcome::Kind;

uikit::Keystroke hotkey_keystroke(std::string_view text) {
    auto parsed = uikit::parse_keystroke(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(uikit::Keystroke{});
}

TEST(HotkeyKeyName, EveryKeyOfTheTableGetsANameTheGrammarReadsBack) {
    struct Row {
        std::string ui_key;
        std::string stored;
    };
    std::vector<Row> rows;
    for (char c = 'a'; c <= 'z'; ++c) {
        rows.push_back({std::string(1, c), std::string(1, static_cast<char>(c - 'a' + 'A'))});
    }
    for (char c = '0'; c <= '9'; ++c) {
        rows.push_back({std::string(1, c), std::string("D") + c});
    }
    for (int n = 1; n <= 24; ++n) {
        rows.push_back({"f" + std::to_string(n), "F" + std::to_string(n)});
    }
    const std::vector<Row> named = {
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
    };
    rows.insert(rows.end(), named.begin(), named.end());

    for (const Row& row : rows) {
        SCOPED_TRACE(row.ui_key);
        // The UI framework itself names the key this way.
        EXPECT_TRUE(uikit::is_key_name(row.ui_key));
        const auto name = hotkey_key_name(row.ui_key);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, row.stored);
        // Compared after ASCII lowercasing.
        std::string upper = row.ui_key;
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        EXPECT_EQ(hotkey_key_name(upper), name);
        // The grammar reads it back alone and after every modifier.
        EXPECT_TRUE(parse_hotkey(*name).has_value());
        const auto chord = parse_hotkey("Ctrl+Alt+Shift+Win+" + std::string(*name));
        ASSERT_TRUE(chord.has_value());
        EXPECT_TRUE(chord->ctrl && chord->alt && chord->shift && chord->win);
        EXPECT_EQ(chord->virtual_key, lookup_key_name(*name)->virtual_key);
    }
}

TEST(HotkeyKeyName, OtherKeysHaveNoStoredName) {
    for (std::string_view key :
         {"escape", "f25", "f35", "f0", "f01", "shift", "control", "alt", "platform", "function",
          "capslock", "numlock", "scrolllock", "printscreen", "pause", "menu", "", "ä", "ab"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(hotkey_key_name(key).has_value());
    }
}

TEST(HotkeyKeyOutcome, RecordsTheModifiersInTheGrammarsOrder) {
    struct Case {
        std::string_view keystroke;
        HotkeyKeyOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"ctrl-shift-`", {Kind::Record, "Ctrl+Shift+Oem3"}},
        // Whatever the order of pressing, the text is Ctrl, Alt, Shift, Win.
        {"super-alt-1", {Kind::Record, "Alt+Win+D1"}},
        {"shift-super-alt-ctrl-f12", {Kind::Record, "Ctrl+Alt+Shift+Win+F12"}},
        {"a", {Kind::Record, "A"}},
        {"f13", {Kind::Record, "F13"}},
        {"shift-a", {Kind::Record, "Shift+A"}},
        {"super-.", {Kind::Record, "Win+OemPeriod"}},
        // Fn is neither written nor counted as held.
        {"fn-f5", {Kind::Record, "F5"}},
        {"fn-backspace", {Kind::Clear, ""}},
        {"fn-escape", {Kind::Cancel, ""}},
        // Escape, Backspace and Delete alone end the recording.
        {"escape", {Kind::Cancel, ""}},
        {"backspace", {Kind::Clear, ""}},
        {"delete", {Kind::Clear, ""}},
        // With a modifier they are keys like the others, Escape has no name.
        {"shift-backspace", {Kind::Record, "Shift+Back"}},
        {"ctrl-alt-delete", {Kind::Record, "Ctrl+Alt+Delete"}},
        {"ctrl-escape", {Kind::Ignore, ""}},
        // Bare modifiers and keys without a name keep the recording on.
        {"shift", {Kind::Ignore, ""}},
        {"ctrl-control", {Kind::Ignore, ""}},
        {"capslock", {Kind::Ignore, ""}},
        {"f25", {Kind::Ignore, ""}},
        {"ctrl-printscreen", {Kind::Ignore, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keystroke);
        const HotkeyKeyOutcome outcome = hotkey_key_outcome(hotkey_keystroke(c.keystroke));
        EXPECT_EQ(outcome, c.outcome);
        if (outcome.kind == Kind::Record) {
            // Stored as the grammar's canonical order already.
            EXPECT_EQ(canonical_hotkey_text(outcome.text), canonical_hotkey_text(c.outcome.text));
            EXPECT_TRUE(parse_hotkey(outcome.text).has_value());
        }
    }
}

TEST(HotkeyFieldText, ShowsEachPartByTheCharacterItTypes) {
    struct Case {
        Json value;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Shift+Oem3", "Ctrl + Shift + `"},
        {"Alt+D1", "Alt + 1"},
        {" Win + OemPlus ", "Win + ="},
        {"Ctrl+OemPipe", "Ctrl + \\"},
        // Aliases and unknown parts show themselves.
        {"Ctrl+Enter", "Ctrl + Enter"},
        {"ctrl+d1", "ctrl + d1"},
        {"Ctrl+Nope", "Ctrl + Nope"},
        {"", "Not set"},
        {nullptr, "Not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}, {"value", c.value}}, false, 2), c.shown);
    }
    EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}, {"value", "A"}}, true, 2),
              "Press a shortcut (Esc cancels, Backspace clears)");
}

TEST(HotkeyFieldText, ChineseTexts) {
    EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}, {"value", ""}}, false, 1), "未设置");
    EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}}, true, 1),
              "请按下快捷键（Esc 取消，Backspace 清除）");
}

}  // namespace
}  // namespace qm
