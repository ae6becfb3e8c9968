/*
 * Checks, without touching files, how a new configuration value is merged into stored JSON that
 * may come in an older or a newer style. Merge tests are tables run by one helper, which compares
 * the compact result or the error text. The stored side decides the form: its key spelling, its
 * number or name notation and its unknown keys are kept, and the new side supplies the meaning.
 * The last tests take the building blocks one by one: the code of an enumeration value, the older
 * spelling of a key, and the test for older-style objects.
 */
#include "core/config/config_compat_write.h"

#include <gtest/gtest.h>

#include "core/config/config_json.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

TEST(IsCompatConfigFile, RecognisesTheTwelveSharedFilesByName) {
    // Only the last part of the path counts, and its letter case is ignored, so a bare
    // UserConfig.json matches too. The whole name must fit: an added .bak fails, and so does a
    // path whose last part is two dots, although ClipConfig.json stands before it.
    const std::pair<const char*, bool> cases[] = {
        {"/d/Configs/ClipConfig.json", true},
        {"/d/Configs/globalhotkeys.JSON", true},
        {"/d/Configs/GLOBALHOTKEYS.json", true},
        {"UserConfig.json", true},
        {"/d/Configs/PanelConfig.json", true},
        {"/d/Configs/FavorConfig.json", true},
        {"/d/Configs/GlobalConfig.json", true},
        {"/d/Configs/ClipFilterConfig.json", true},
        {"/d/Configs/QuickPasteConfig.json", true},
        {"/d/Configs/GlobalMenuConfig.json", true},
        {"/d/Configs/FileMenuConfig.json", true},
        {"/d/Configs/TextActionData.json", true},
        {"/d/Configs/user_favorMenu.json", true},
        {"/d/WindowState/clip_window_webview.json", false},
        {"/d/stow-lark-ui-preferences.json", false},
        {"/d/Configs/FileMenuCustomPaths.json", false},
        {"/d/Configs/ClipConfig.json.bak", false},
        {"/d/ClipConfig.json/..", false},
        {"/", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(is_compat_config_file(path), expected) << path;
    }
}

// One merge: the stored JSON, the new value, and either the expected result or the expected error.
// The error is compared only when expected is null, so a row that should fail needs both.
struct MergeCase {
    const char* name;
    const char* file;
    const char* existing;
    const char* new_value;
    const char* expected;  // compact JSON, key order included; null when the merge fails
    const char* error;
};

// Returns void because the ASSERT macros return from the function they stand in. A merge that
// succeeds or fails against expectation ends the table at that row, while a wrong result text is
// reported and the next row still runs.
void run_merge_cases(std::span<const MergeCase> cases) {
    for (const auto& c : cases) {
        const auto merged =
            merge_config_for_save(c.file, "", Json::parse(c.existing), Json::parse(c.new_value));
        if (c.expected != nullptr) {
            ASSERT_TRUE(merged.has_value()) << c.name << ": " << merged.error();
            // Comparing the dumped text instead of JSON values makes a changed key order or a
            // number turned into text count as a failure.
            EXPECT_EQ(merged->dump(), c.expected) << c.name;
        } else {
            ASSERT_FALSE(merged.has_value()) << c.name;
            EXPECT_EQ(merged.error(), c.error) << c.name;
        }
    }
}

TEST(MergeConfigForSave, EnumerationsKeepTheFilesForm) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // If the stored value already means the same, it stays untouched: 2 for Dark, or m2 for
    // MouseRightBottom. Otherwise the new value takes the stored notation: with 2 stored, Light
    // becomes 1; with the text "2" it becomes "1"; with a name it stays Light. A stored 9 belongs
    // to no known theme, so the merge fails rather than replace it. A new null is written as null.
    const MergeCase cases[] = {
        {"same value as number stays", "GlobalConfig.json", R"({"UiThemeMode": 2})",
         R"({"UiThemeMode": "Dark"})", R"({"UiThemeMode":2})", nullptr},
        {"new value as number", "GlobalConfig.json", R"({"UiThemeMode": 2})",
         R"({"UiThemeMode": "Light"})", R"({"UiThemeMode":1})", nullptr},
        {"new value as numeric text", "GlobalConfig.json", R"({"UiThemeMode": "2"})",
         R"({"UiThemeMode": "Light"})", R"({"UiThemeMode":"1"})", nullptr},
        {"name in another letter case stays", "GlobalConfig.json", R"({"UiThemeMode": "dark"})",
         R"({"UiThemeMode": "Dark"})", R"({"UiThemeMode":"dark"})", nullptr},
        {"name replaced by name", "GlobalConfig.json", R"({"UiThemeMode": "dark"})",
         R"({"UiThemeMode": "Light"})", R"({"UiThemeMode":"Light"})", nullptr},
        {"panel style code", "PanelConfig.json", R"({"PanelStyle": 1})",
         R"({"PanelStyle": "PanelStyle3"})", R"({"PanelStyle":2})", nullptr},
        {"panel style name", "PanelConfig.json", R"({"PanelStyle": "PanelStyle1"})",
         R"({"PanelStyle": "PanelStyle3"})", R"({"PanelStyle":"PanelStyle3"})", nullptr},
        {"new value outside the table replaces", "PanelConfig.json", R"({"PanelStyle": 1})",
         R"({"PanelStyle": "PanelStyle9"})", nullptr,
         "配置 PanelStyle 枚举值不兼容，未使用默认值。"},
        {"stored value outside the table refuses", "GlobalConfig.json", R"({"UiThemeMode": 9})",
         R"({"UiThemeMode": "Dark"})", nullptr, "配置 UiThemeMode 枚举值不兼容，未使用默认值。"},
        {"kept-code field given a number", "ClipConfig.json", R"({"clipListExecuteMode": "1"})",
         R"({"clipListExecuteMode": 3})", R"({"clipListExecuteMode":"3"})", nullptr},
        {"window location as number", "GlobalMenuConfig.json", R"({"ShowMenuLocation": 8})",
         R"({"ShowMenuLocation": "MouseAround"})", R"({"ShowMenuLocation":10})", nullptr},
        {"window location unchanged keeps its short form", "PanelConfig.json",
         R"({"ShowWindowLocation1": "m2"})", R"({"ShowWindowLocation1": "MouseRightBottom"})",
         R"({"ShowWindowLocation1":"m2"})", nullptr},
        {"window location short form replaced by the name", "PanelConfig.json",
         R"({"ShowWindowLocation1": "m2"})", R"({"ShowWindowLocation1": "TopLeft"})",
         R"({"ShowWindowLocation1":"TopLeft"})", nullptr},
        {"short form that names no code replaces a code as it is", "PanelConfig.json",
         R"({"ShowWindowLocation2": 3})", R"({"ShowWindowLocation2": "m1"})",
         R"({"ShowWindowLocation2":"m1"})", nullptr},
        {"new null replaces", "GlobalConfig.json", R"({"UiThemeMode": 2})",
         R"({"UiThemeMode": null})", R"({"UiThemeMode":null})", nullptr},
    };
    run_merge_cases(cases);
}

TEST(MergeConfigForSave, NullsThatStandForDefaultsStay) {
    // A stored null means the field's default. LaunchAtStartup defaults to true in
    // GlobalConfig.json, so saving true leaves the null and saving false replaces it. The default
    // depends on the file: PanelConfig.json has none for this field, so there true is written. The
    // null is also found under an older key, as with FontForeground for FontForegroundColor.
    const MergeCase cases[] = {
        {"null kept while default", "GlobalConfig.json", R"({"LaunchAtStartup": null})",
         R"({"LaunchAtStartup": true})", R"({"LaunchAtStartup":null})", nullptr},
        {"null replaced when changed", "GlobalConfig.json", R"({"LaunchAtStartup": null})",
         R"({"LaunchAtStartup": false})", R"({"LaunchAtStartup":false})", nullptr},
        {"blend default under old name table", "GlobalConfig.json",
         R"({"WindowBackgroundBlend": null})", R"({"WindowBackgroundBlend": 70})",
         R"({"WindowBackgroundBlend":null})", nullptr},
        {"old name holds the null", "GlobalConfig.json", R"({"FontForeground": null})",
         R"({"FontForegroundColor": "#FF000000"})", R"({"FontForeground":null})", nullptr},
        {"null without replacement gets the value", "PanelConfig.json",
         R"({"LaunchAtStartup": null})", R"({"LaunchAtStartup": true})",
         R"({"LaunchAtStartup":true})", nullptr},
    };
    run_merge_cases(cases);
}

TEST(MergeConfigForSave, KeysKeepTheFilesSpellingAndNewKeysItsStyle) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // A key already in the file keeps its spelling, even a misspelt or renamed one. A key the file
    // lacks is added in the file's style: in an older file pinnedItemCount becomes
    // PinnedItemCount, and a renamed field gets its old name. In ClipConfig.json the capital in
    // OddKey does not make the file an older one. HotkeyClipToggle and HotkeyShowClipboard are the
    // same field, so a file holding both is refused.
    const MergeCase cases[] = {
        {"older ClipConfig gets PascalCase", "ClipConfig.json", R"({"MaxItemSize": 10})",
         R"({"maxItemSize": 20, "pinnedItemCount": 3})",
         R"({"MaxItemSize":20,"PinnedItemCount":3})", nullptr},
        {"camelCase ClipConfig gets the record's keys", "ClipConfig.json",
         R"({"maxItemSize": 10, "OddKey": 1})", R"({"maxItemSize": 20, "pinnedItemCount": 3})",
         R"({"maxItemSize":20,"OddKey":1,"pinnedItemCount":3})", nullptr},
        {"older ClipConfig gets the misspelt name", "ClipConfig.json",
         R"({"AllowDuplicateCopy": true})", R"({"textProcessExpression": "e"})",
         R"({"AllowDuplicateCopy":true,"TextProcessExpresstion":"e"})", nullptr},
        {"misspelt name found and kept", "ClipConfig.json", R"({"TextProcessExpresstion": "old"})",
         R"({"textProcessExpression": "new"})", R"({"TextProcessExpresstion":"new"})", nullptr},
        {"GlobalConfig old colour names", "GlobalConfig.json", R"({"UiLanguage": "zh"})",
         R"({"FontForegroundColor": "#1", "WindowBackgroundColor": "#2",
             "WindowBackgroundImagePath": "p", "HotkeyShowClipboard": "h"})",
         R"({"UiLanguage":"zh","FontForeground":"#1","WindowBackground":"#2","WindowBackgroundImage":"p","HotkeyClipToggle":"h"})",
         nullptr},
        {"existing lower-case spelling kept", "GlobalConfig.json",
         R"({"fontforegroundcolor": "#0"})", R"({"FontForegroundColor": "#1"})",
         R"({"fontforegroundcolor":"#1"})", nullptr},
        {"new-style file takes exact keys", "GlobalHotkeys.json", R"({"hotkeyQuickPaste": "x"})",
         R"({"hotkeyQuickPaste": "y", "hotkeySuperMenu": "z"})",
         R"({"hotkeyQuickPaste":"y","hotkeySuperMenu":"z"})", nullptr},
        {"unknown keys survive in place", "PanelConfig.json",
         R"({"Zeta": 1, "PanelStyle": 0, "Alpha": [1]})", R"({"PanelStyle": "PanelStyle2"})",
         R"({"Zeta":1,"PanelStyle":1,"Alpha":[1]})", nullptr},
        {"empty key stays empty", "PanelConfig.json", R"({"A": 1})", R"({"": 2})",
         R"({"A":1,"":2})", nullptr},
        {"old and new name in the file", "GlobalConfig.json",
         R"({"HotkeyClipToggle": "a", "HotkeyShowClipboard": "b"})",
         R"({"HotkeyShowClipboard": "c"})", nullptr,
         "配置字段 HotkeyShowClipboard 有重复新旧/大小写名称。"},
        {"nested objects merge field by field", "QuickPasteConfig.json",
         R"({"Outer": {"Keep": 1, "inner": 2}})", R"({"Outer": {"Inner": 3, "Added": 4}})",
         R"({"Outer":{"Keep":1,"inner":3,"Added":4}})", nullptr},
    };
    run_merge_cases(cases);
}

TEST(MergeConfigForSave, ListAppearanceGoesBackIntoOlderFlatKeys) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The record holds the appearance as one object, while an older file spreads it over flat keys
    // with the actions as comma-separated text. The stored "a, b" equals the list a, b and keeps
    // its space; a changed list is joined as "b,a". A numeric chrome of 0 becomes 2 for flush. A
    // file that already has the object is merged into the object, although MaxItemSize marks it as
    // older.
    const MergeCase cases[] = {
        {"same actions keep their text", "ClipConfig.json",
         R"({"MaxItemSize": 1, "ClipListCustomHoverActions": "a, b"})",
         R"({"clipListCustomAppearance": {"hoverActions": ["a", "b"]}})",
         R"({"MaxItemSize":1,"ClipListCustomHoverActions":"a, b"})", nullptr},
        {"changed actions joined without spaces", "ClipConfig.json",
         R"({"MaxItemSize": 1, "ClipListCustomHoverActions": "a, b"})",
         R"({"clipListCustomAppearance": {"hoverActions": ["b", "a"]}})",
         R"({"MaxItemSize":1,"ClipListCustomHoverActions":"b,a"})", nullptr},
        {"numeric chrome stays numeric, all fields written", "ClipConfig.json",
         R"({"cliplistcustomchrome": 0, "ClipListCustomLayout": "Standard"})",
         R"({"clipListCustomAppearance": {"chrome": "flush", "layout": "standard",
             "showProcess": false, "showTime": true, "hoverActions": []}})",
         R"({"cliplistcustomchrome":2,"ClipListCustomLayout":"Standard","ClipListCustomShowProcess":false,"ClipListCustomShowTime":true,"ClipListCustomHoverActions":""})",
         nullptr},
        {"fields the record lacks are not written", "ClipConfig.json", R"({"MaxItemSize": 1})",
         R"({"clipListCustomAppearance": {"showTime": false}})",
         R"({"MaxItemSize":1,"ClipListCustomShowTime":false})", nullptr},
        {"file with the object merges into it", "ClipConfig.json",
         R"({"MaxItemSize": 1, "clipListCustomAppearance": {"chrome": 1, "own": true}})",
         R"({"clipListCustomAppearance": {"chrome": "flush", "layout": "minimal"}})",
         R"({"MaxItemSize":1,"clipListCustomAppearance":{"chrome":2,"own":true,"layout":"minimal"}})",
         nullptr},
        {"new-style file gets the object", "ClipConfig.json", R"({"maxItemSize": 1})",
         R"({"clipListCustomAppearance": {"chrome": "flush"}})",
         R"({"maxItemSize":1,"clipListCustomAppearance":{"chrome":"flush"}})", nullptr},
        {"actions not an array", "ClipConfig.json", R"({"MaxItemSize": 1})",
         R"({"clipListCustomAppearance": {"hoverActions": "a"}})", nullptr,
         "自定义悬停操作必须是数组。"},
        {"action not text", "ClipConfig.json", R"({"MaxItemSize": 1})",
         R"({"clipListCustomAppearance": {"hoverActions": ["a", 1]}})", nullptr,
         "自定义悬停操作必须是字符串。"},
    };
    run_merge_cases(cases);
}

TEST(MergeConfigForSave, ArraysMatchElementsByIdOrPosition) {
    // Objects with ids are paired by id and come out in the new order. Id 9 keeps Own y and its 6,
    // which already means Pair; Id 7 keeps Own x and goes from 2 to 7 for Send. Stored elements
    // that no new one picks are dropped. In the second row the first element counts as a, since id
    // wins over Id, so b picks the other one. Without ids, lists of equal length are merged by
    // position.
    const MergeCase cases[] = {
        {"elements follow their ids", "TextActionData.json",
         R"({"Actions": [{"Id": 7, "Type": 2, "Own": "x"}, {"Id": 9, "Type": 6, "Own": "y"}]})",
         R"({"Actions": [{"Id": 9, "Type": "Pair"}, {"Id": 7, "Type": "Send"}]})",
         R"({"Actions":[{"Id":9,"Type":6,"Own":"y"},{"Id":7,"Type":7,"Own":"x"}]})", nullptr},
        {"lower-case id preferred", "ClipFilterConfig.json",
         R"({"FilterItems": [{"Id": "b", "id": "a", "n": 1}, {"id": "b", "n": 2}]})",
         R"({"FilterItems": [{"id": "b", "n": 3}]})", R"({"FilterItems":[{"id":"b","n":3}]})",
         nullptr},
        {"unmatched id is a new element; unpicked ones are dropped", "TextActionData.json",
         R"({"Actions": [{"Id": 1, "Keep": true}]})", R"({"Actions": [{"Id": 2}]})",
         R"({"Actions":[{"Id":2}]})", nullptr},
        {"same length merges by position", "X.json", R"({"List": [{"A": 1, "B": 2}, 5]})",
         R"({"List": [{"A": 3}, 6]})", R"({"List":[{"A":3,"B":2},6]})", nullptr},
        {"new length replaces plain texts", "X.json", R"({"Names": ["a", "b"]})",
         R"({"Names": ["c"]})", R"({"Names":["c"]})", nullptr},
    };
    run_merge_cases(cases);
}

TEST(ConfigEnumCode, CodesOfNewValues) {
    // A name is matched without regard to letter case, and a number is accepted when the field's
    // table has it: 3 is a theme code, 4 and -1 are not. The text "3" gives no code here, although
    // the merge understands numeric text on the stored side. ShowMenuLocation is known even in
    // X.json, so its table does not depend on the file name.
    const std::tuple<const char*, const char*, Json, std::optional<std::uint64_t>> cases[] = {
        {"GlobalConfig.json", "UiThemeMode", Json("dark"), 2},
        {"GlobalConfig.json", "UiThemeMode", Json(3), 3},
        {"GlobalConfig.json", "UiThemeMode", Json("3"), std::nullopt},
        {"GlobalConfig.json", "UiThemeMode", Json(4), std::nullopt},
        {"GlobalConfig.json", "UiThemeMode", Json(-1), std::nullopt},
        {"X.json", "ShowMenuLocation", Json("inscreen"), 12},
        {"X.json", "ShowMenuLocation", Json("m1"), std::nullopt},
        {"X.json", "ShowMenuLocation", Json(5), std::nullopt},
        {"X.json", "Other", Json("Dark"), std::nullopt},
    };
    for (const auto& [file, path, value, expected] : cases) {
        EXPECT_EQ(config_enum_code(file, path, value), expected) << path << " " << value.dump();
    }
}

TEST(LegacyStyleConfigKey, UpperCasesTheFirstCharacterOnly) {
    EXPECT_EQ(legacy_style_config_key("PanelConfig.json", "bigIconWidth"), "BigIconWidth");
    // The first character is a two-byte letter in UTF-8, so changing just the first byte by ASCII
    // rules would not give É.
    EXPECT_EQ(legacy_style_config_key("PanelConfig.json", "éclair"), "Éclair");
    EXPECT_EQ(legacy_style_config_key("PanelConfig.json", "_x"), "_x");
    EXPECT_EQ(legacy_style_config_key("PanelConfig.json", ""), "");
    // In GlobalConfig.json the field has an older name, found although both the file name and the
    // key are in lower case. The same field in PanelConfig.json merely gets its capital letters.
    EXPECT_EQ(legacy_style_config_key("globalconfig.json", "windowbackgroundcolor"),
              "WindowBackground");
    EXPECT_EQ(legacy_style_config_key("PanelConfig.json", "windowBackgroundColor"),
              "WindowBackgroundColor");
}

// Writing an older-style key takes the field's old name instead of only raising the first letter,
// which explains the misspelt TextProcessExpresstion: it must match what such files contain.
TEST(LegacyStyleConfigKey, RenamedFieldsGetTheirOldNameExceptInTheHotkeysFile) {
    EXPECT_EQ(legacy_style_config_key("ClipConfig.json", "textProcessExpression"),
              "TextProcessExpresstion");
    EXPECT_EQ(legacy_style_config_key("GlobalConfig.json", "hotkeyShowClipboard"),
              "HotkeyClipToggle");
    // The hotkeys file reads the old name but is written with the current one.
    EXPECT_EQ(legacy_style_config_key("GlobalHotkeys.json", "hotkeyShowClipboard"),
              "HotkeyShowClipboard");
    // Going the other way, the old name in capitals comes out as the current name in lower case,
    // so both names of the field lead to one form.
    EXPECT_EQ(canonical_config_key("GlobalHotkeys.json", "HOTKEYCLIPTOGGLE"),
              "hotkeyshowclipboard");
}

// In ClipConfig.json a capital first letter proves nothing: BlackList is not a marker, and
// MaxItemSize counts while maxitemsize does not. The flat appearance keys count in lower case too,
// but only as full names, so CLIPLISTCUSTOMTIME fails.
TEST(IsLegacyStyleConfigObject, ClipConfigNeedsItsMarkersOthersACapital) {
    EXPECT_TRUE(
        is_legacy_style_config_object("ClipConfig.json", Json::parse(R"({"MaxItemSize": 1})")));
    EXPECT_FALSE(
        is_legacy_style_config_object("ClipConfig.json", Json::parse(R"({"maxitemsize": 1})")));
    EXPECT_FALSE(is_legacy_style_config_object("ClipConfig.json",
                                               Json::parse(R"({"BlackList": "", "x": 1})")));
    EXPECT_FALSE(is_legacy_style_config_object("ClipConfig.json",
                                               Json::parse(R"({"CLIPLISTCUSTOMTIME": 1})")));
    EXPECT_TRUE(is_legacy_style_config_object("ClipConfig.json",
                                              Json::parse(R"({"cliplistcustomshowtime": true})")));
    // For other files one key starting with a capital is enough, here B beside a.
    EXPECT_TRUE(
        is_legacy_style_config_object("PanelConfig.json", Json::parse(R"({"a": 1, "B": 2})")));
    // An empty key has no first letter, and in éA the capital comes second, so neither makes the
    // object an older one. An array has no keys and gives false as well.
    EXPECT_FALSE(
        is_legacy_style_config_object("PanelConfig.json", Json::parse(R"({"": 1, "éA": 2})")));
    EXPECT_FALSE(is_legacy_style_config_object("PanelConfig.json", Json::parse("[]")));
}

}  // namespace
}  // namespace qm
