#include "core/config/records/global_hotkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(GlobalHotkeys, AnEmptyObjectReadsAsTheDefaults) {
    const auto read = deserialize_global_hotkeys(Json::object());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->hotkey_show_clipboard, "Ctrl+Oem3");
    EXPECT_EQ(read->hotkey_favor_toggle, "Ctrl+Shift+Oem3");
    EXPECT_EQ(read->hotkey_quick_paste, "Alt+Oem3");
    EXPECT_EQ(read->hotkey_super_menu, "Win+Oem3");
}

TEST(GlobalHotkeys, ReadsGivenKeysExactlyAndSkipsOthers) {
    const auto read = deserialize_global_hotkeys(Json::parse(
        R"({"HotkeyQuickPaste":"","hotkeysupermenu":"Ctrl+1","HotkeyClipToggle":5,"Other":{}})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->hotkey_quick_paste, "");
    // Letter-case variants and old names are repaired by the compatibility pass, not here.
    EXPECT_EQ(read->hotkey_super_menu, "Win+Oem3");
    EXPECT_EQ(read->hotkey_show_clipboard, "Ctrl+Oem3");
}

TEST(GlobalHotkeys, RefusesANonTextHotkey) {
    for (const char* json : {R"({"HotkeySuperMenu":5})", R"({"HotkeySuperMenu":null})",
                             R"({"HotkeySuperMenu":["Win+Oem3"]})"}) {
        const auto read = deserialize_global_hotkeys(Json::parse(json));
        ASSERT_FALSE(read.has_value()) << json;
        EXPECT_NE(read.error().find("`HotkeySuperMenu`"), std::string::npos) << read.error();
    }
}

TEST(GlobalHotkeys, ReadsAnArrayByPosition) {
    const auto read = deserialize_global_hotkeys(Json::parse(R"(["Ctrl+1","Ctrl+2"])"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->hotkey_show_clipboard, "Ctrl+1");
    EXPECT_EQ(read->hotkey_favor_toggle, "Ctrl+2");
    EXPECT_EQ(read->hotkey_quick_paste, "Alt+Oem3");
    EXPECT_EQ(deserialize_global_hotkeys(Json::array()).value(), GlobalHotkeys{});

    const auto too_long = deserialize_global_hotkeys(Json::parse(R"(["a","b","c","d","e"])"));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_NE(too_long.error().find("invalid length 5"), std::string::npos);
}

TEST(GlobalHotkeys, RefusesARootThatIsNoRecord) {
    const auto read = deserialize_global_hotkeys(Json::parse(R"("Ctrl+Oem3")"));
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().find("struct GlobalHotkeys"), std::string::npos);
}

TEST(GlobalHotkeys, WritesTheFourKeysInOrder) {
    GlobalHotkeys hotkeys;
    hotkeys.hotkey_quick_paste = "";
    EXPECT_EQ(dump_json_compact(global_hotkeys_json_fields(hotkeys)),
              R"({"HotkeyShowClipboard":"Ctrl+Oem3","HotkeyFavorToggle":"Ctrl+Shift+Oem3",)"
              R"("HotkeyQuickPaste":"","HotkeySuperMenu":"Win+Oem3"})");
    EXPECT_EQ(deserialize_global_hotkeys(global_hotkeys_json_fields(hotkeys)).value(), hotkeys);
}

}  // namespace
}  // namespace qm
