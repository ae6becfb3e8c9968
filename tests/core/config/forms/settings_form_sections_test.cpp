/*
 * Checks the builders that turn settings records into JSON arrays of form fields, and the helpers
 * that make one such field. A table of sections, built from default records, drives the shared
 * checks on field order, member shape and text language. Other tests build one section, often from
 * a changed record, and look a field up by its key to check its value, bounds, options or editor.
 * The last two cover the text made from the clipboard category list, including its fall back to an
 * empty list. Each test builds its own records, so none depends on another having run.
 */
#include "core/config/forms/settings_form_sections.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/util/text.h"
#include "tests/support/json_keys.h"

namespace qm {
namespace {

using test::keys_of;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps the array order, so comparing the result checks the order of the fields as well as their
// presence. A field without a key makes at() throw, which fails the test rather than giving a
// shorter list.
std::vector<std::string> field_keys(const Json& fields) {
    std::vector<std::string> keys;
    for (const Json& field : fields) {
        keys.push_back(field.at("key").get<std::string>());
    }
    return keys;
}

// Returns a reference into the array it was given, so that array has to outlive the result.
// Callers that pass a freshly built array either copy the field or finish with it inside the same
// expression.
const Json& field_with_key(const Json& fields, std::string_view key) {
    for (const Json& field : fields) {
        if (field.at("key") == key) {
            return field;
        }
    }
    // ADD_FAILURE records the miss but does not leave the function, so a value still has to be
    // returned.
    ADD_FAILURE() << "no field " << key;
    // Static, so that the returned reference stays valid after the call. It holds null, and a
    // caller's next at() on it throws and ends the test.
    static const Json kNone;
    return kNone;
}

// Lists the keys in the order the options are offered, for comparison with a fixed sequence.
std::vector<std::string> option_keys(const Json& field) {
    std::vector<std::string> keys;
    for (const Json& item : field.at("selectionItems")) {
        keys.push_back(item.at("key").get<std::string>());
    }
    return keys;
}

// Looks at single bytes without decoding. Continuation bytes of UTF-8 lie in 0x80..0xBF, so they
// can't be taken for one of the lead bytes, and an empty text gives false.
bool has_cjk(std::string_view text) {
    // Every CJK ideograph and CJK punctuation mark of these texts is a three-byte sequence
    // led by 0xE3..0xE9 or 0xEF (full-width forms).
    for (unsigned char byte : text) {
        // The byte has to be unsigned: where plain char is signed, 0xE6 would read as -26 and fail
        // the lower bound. For example 网 is E7 BD 91 and matches on its first byte, while curly
        // quotes begin with 0xE2 and do not count.
        if ((byte >= 0xE3 && byte <= 0xE9) || byte == 0xEF) {
            return true;
        }
    }
    return false;
}

// Every section, built from the default records, by configuration id.
struct SectionCase {
    // Used only for the trace, so that a failure inside the loops names its section.
    const char* name;
    // The builders take different record types. Each lambda supplies a default record and leaves
    // just the language open, which lets one table hold them all.
    std::function<Json(FormLanguage)> build;
    // keys[i] and input_types[i] both describe the field at position i, so the two lists have to
    // grow together and follow the order of the form.
    std::vector<std::string> keys;
    std::vector<std::string> input_types;
};

// A builder gets the shared shape and language checks only through an entry here. A field added to
// a listed section needs its key and its input type at the matching position.
std::vector<SectionCase> section_cases() {
    return {
        {"global",
         [](FormLanguage l) { return build_global_appearance_fields(GlobalAppConfig{}, l); },
         {"UiThemeMode", "WindowBackgroundColor", "FontForegroundColor",
          "WindowBackgroundImagePath", "WindowBackgroundBlend", "WindowBackgroundFrostedGlass",
          "UiLanguage"},
         {"enum", "text", "text", "text", "number", "boolean", "enum"}},
        {"homeGlobal",
         [](FormLanguage l) { return build_system_startup_fields(GlobalAppConfig{}, l); },
         {"LaunchAtStartup", "RunAsAdministrator"},
         {"boolean", "boolean"}},
        {"panel",
         [](FormLanguage l) { return build_panel_fields(PanelSettings{}, l); },
         {"ShowWindowLocation1", "FolderDefaultClickAction", "FileDefaultClickAction",
          "PanelStyle"},
         {"enum", "enum", "enum", "enum"}},
        {"user",
         [](FormLanguage l) { return build_reopen_history_fields(UserSettings{}, l); },
         {"SaveReOpenHistory", "ReOpenHistoryLimit", "ReOpenMenuLimit"},
         {"boolean", "number", "number"}},
        {"menu_global",
         [](FormLanguage l) { return build_menu_global_fields(MenuGlobalSettings{}, l); },
         {"MenuFontSize", "MenuMaxWidth", "MaxSingleLoadCount", "ShowMenuLocation",
          "ShowSettingItem", "ShowAdderMenuItem", "ShowWindowMenuItem", "ExpandWindowMenu",
          "ShowBookMarksMenu", "Grouping", "QuickLoadSubmenu"},
         {"number", "number", "number", "enum", "boolean", "boolean", "boolean", "boolean",
          "boolean", "boolean", "boolean"}},
        {"menu_file",
         [](FormLanguage l) { return build_file_menu_fields(FileMenuSettings{}, l); },
         {"ExpandOpenedFolder", "Files", "FileSortType", "ShowType", "ShowExtension",
          "FileSearchParttern", "ShowHiddenFiles", "SplitDirAndFile"},
         {"boolean", "text", "enum", "enum", "boolean", "text", "boolean", "boolean"}},
    };
}

// Compares each section with its table entry, then checks every field for the same leading
// members.
TEST(SettingsFormSections, EverySectionListsItsFieldsInOrderWithTheFieldShape) {
    for (const SectionCase& section : section_cases()) {
        SCOPED_TRACE(section.name);
        const Json fields = section.build(FormLanguage::English);
        // Fatal, because the loops below index the value as an array.
        ASSERT_TRUE(fields.is_array());
        EXPECT_THAT(field_keys(fields), ElementsAreArray(section.keys));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Json& field = fields[i];
            SCOPED_TRACE(field.at("key").get<std::string>());
            // Orders count from one while the index counts from zero: the field at index 0 has
            // order 1.
            EXPECT_EQ(field.at("order"), static_cast<int>(i) + 1);
            EXPECT_EQ(field.at("inputType"), section.input_types[i]);
            EXPECT_EQ(field.at("messages"), Json::array());
            const std::vector<std::string> names = keys_of(field);
            // Fatal, because the range of twelve names taken next would otherwise run past the end
            // of the list.
            ASSERT_GE(names.size(), 12u);
            EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 12),
                        ElementsAre("key", "label", "description", "group", "inputType", "order",
                                    "min", "max", "step", "selectionItems", "value", "messages"));
            // Beyond the twelve common members a field may carry only these two, and they have to
            // come after messages. A new optional member must be added to this condition.
            for (std::size_t extra = 12; extra < names.size(); ++extra) {
                EXPECT_TRUE(names[extra] == "formEditor" || names[extra] == "stretchControl")
                    << names[extra];
            }
            // The options member is present in both cases: enum fields hold an array, the other
            // input types hold null and not an empty array.
            if (field.at("inputType") == "enum") {
                EXPECT_TRUE(field.at("selectionItems").is_array());
                for (const Json& item : field.at("selectionItems")) {
                    EXPECT_THAT(keys_of(item), ElementsAre("key", "name", "des"));
                }
            } else {
                EXPECT_TRUE(field.at("selectionItems").is_null());
            }
        }
    }
}

// Builds every section twice, so a text left in the wrong language shows up whichever section
// holds it.
TEST(SettingsFormSections, TextsFollowTheFormLanguage) {
    for (const SectionCase& section : section_cases()) {
        SCOPED_TRACE(section.name);
        const Json english = section.build(FormLanguage::English);
        const Json chinese = section.build(FormLanguage::Chinese);
        // Fatal, because the loop runs over the English size and uses the same index in the
        // Chinese array.
        ASSERT_EQ(english.size(), chinese.size());
        for (std::size_t i = 0; i < english.size(); ++i) {
            SCOPED_TRACE(english[i].at("key").get<std::string>());
            for (const char* text : {"label", "description", "group"}) {
                // An empty text passes here, which matters because some fields have no group:
                // QuickLoadSubmenu has an empty one in the English form.
                EXPECT_FALSE(has_cjk(english[i].at(text).get<std::string>())) << text;
            }
            // Only the label is required to hold Chinese, since a description or a group may be
            // empty.
            EXPECT_TRUE(has_cjk(chinese[i].at("label").get<std::string>()));
            // The language changes the texts around a setting but must not change the setting's
            // value.
            EXPECT_EQ(english[i].at("value"), chinese[i].at("value"));
            if (english[i].at("selectionItems").is_array()) {
                const Json& items = english[i].at("selectionItems");
                for (std::size_t k = 0; k < items.size(); ++k) {
                    // The one option named in its own language in both forms.
                    if (items[k].at("key") == "zh-CN") {
                        continue;
                    }
                    EXPECT_FALSE(has_cjk(items[k].at("name").get<std::string>()));
                    EXPECT_FALSE(has_cjk(items[k].at("des").get<std::string>()));
                }
            }
        }
    }
}

TEST(SettingsFormSections, FormLanguageFollowsTheSettingThenTheDesktop) {
    struct Case {
        UiLanguageCode setting;
        bool desktop_chinese;
        FormLanguage expected;
    };
    // In the first two rows the desktop disagrees with the setting, so they pass only when an
    // explicit language wins. The System rows differ in the desktop flag alone and follow it.
    const Case cases[] = {
        {UiLanguageCode::Chinese, false, FormLanguage::Chinese},
        {UiLanguageCode::English, true, FormLanguage::English},
        {UiLanguageCode::System, true, FormLanguage::Chinese},
        {UiLanguageCode::System, false, FormLanguage::English},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_form_language(c.setting, c.desktop_chinese), c.expected);
    }
}

// Pins exact texts, where the shared language check asks only for some Chinese character. Going by
// the section table, index 0 is ShowWindowLocation1 and index 3 is PanelStyle.
TEST(SettingsFormSections, SectionChoosesChineseTextsForAChineseForm) {
    const Json fields = build_panel_fields(PanelSettings{}, FormLanguage::Chinese);
    EXPECT_EQ(fields[0].at("label"), "打开超级面板时的位置");
    EXPECT_EQ(fields[0].at("group"), "打开与单击");
    EXPECT_EQ(fields[3].at("group"), "外观");
    EXPECT_EQ(fields[3].at("selectionItems")[0].at("name"), "网格");
}

// Compares the serialised text, because looking members up one by one would not notice a changed
// order. The members that the call gives no value for come out as null, and messages as an empty
// array.
TEST(SettingsFormSections, BaseFieldHoldsItsMembersInOrder) {
    const Json field = make_settings_field("K", "L", "D", "G", "text", 3, Json("v"));
    EXPECT_EQ(dump_json_compact(field),
              R"({"key":"K","label":"L","description":"D","group":"G","inputType":"text",)"
              R"("order":3,"min":null,"max":null,"step":null,"selectionItems":null,"value":"v",)"
              R"("messages":[]})");
}

TEST(SettingsFormSections, EnumFieldOffersAndShowsLowerCaseKeys) {
    // Each option pairs its key with a Chinese and an English name, in that order. The English
    // form below picks the second.
    const SettingsFieldOption options[] = {{"MouseRightBottom", {"鼠标右下", "Below-right"}},
                                           {"Ärger", {"甲", "A"}}};
    // The stored value and the option keys go through the same folding, so a stored
    // "MouseRightBottom" still equals the key of the option it stands for.
    const Json field = make_enum_settings_field("Pos", "Label", "", "", 1, "MouseRightBottom",
                                                options, FormLanguage::English);
    EXPECT_EQ(field.at("inputType"), "enum");
    EXPECT_EQ(field.at("value"), "mouserightbottom");
    // Only ASCII capitals are folded.
    EXPECT_THAT(option_keys(field), ElementsAre("mouserightbottom", "Ärger"));
    EXPECT_EQ(field.at("selectionItems")[0].at("name"), "Below-right");
    // The option was given no description, which shows as an empty text and not as null.
    EXPECT_EQ(field.at("selectionItems")[0].at("des"), "");
}

// JSON has no notation for infinity or NaN, so such a bound or step has to become null before it
// is written. The finite minimum of 1 is kept.
TEST(SettingsFormSections, NumberFieldWritesNonFiniteBoundsAsNull) {
    const double inf = std::numeric_limits<double>::infinity();
    const Json field = make_number_settings_field("N", "L", "", "", 1, Json(4), 1, inf,
                                                  std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(field.at("min"), 1.0);
    EXPECT_TRUE(field.at("max").is_null());
    EXPECT_TRUE(field.at("step").is_null());
    EXPECT_EQ(field.at("value"), 4);
}

// Stored names are in mixed case while the form works with lower-case keys. The value has to be
// folded like the options, or "PanelStyle2" would match none of the four offered.
TEST(SettingsFormSections, PanelStyleIsShownAndOfferedInLowerCase) {
    PanelSettings panel;
    panel.panel_style = "PanelStyle2";
    panel.folder_default_click_action = "Paste";
    const Json fields = build_panel_fields(panel, FormLanguage::English);
    const Json& style = field_with_key(fields, "PanelStyle");
    EXPECT_EQ(style.at("value"), "panelstyle2");
    EXPECT_THAT(option_keys(style),
                ElementsAre("panelstyle1", "panelstyle2", "panelstyle3", "panelstyle4"));
    EXPECT_EQ(field_with_key(fields, "FolderDefaultClickAction").at("value"), "paste");
    EXPECT_THAT(option_keys(field_with_key(fields, "ShowWindowLocation1")),
                ElementsAre("na", "centerscreen", "mousearound", "mouserightbottom"));
}

TEST(SettingsFormSections, ThemeIsLowerCasedAndOffersDescribedOptions) {
    // "Sepia" is not among the offered options, yet it is shown as "sepia" and not replaced by a
    // default: the builder folds the case but does not validate.
    for (const char* stored : {"Auto", "Sepia"}) {
        GlobalAppConfig global;
        global.ui_theme_mode = stored;
        // Held by value on purpose: field_with_key returns a reference into the temporary array,
        // which is gone when this statement ends.
        const Json theme = field_with_key(
            build_global_appearance_fields(global, FormLanguage::English), "UiThemeMode");
        EXPECT_EQ(theme.at("value"), ascii_lower(stored));
        EXPECT_THAT(option_keys(theme), ElementsAre("auto", "light", "dark", "custom"));
        EXPECT_EQ(theme.at("selectionItems")[3].at("des"),
                  "Use the background and foreground colors to derive every window's theme.");
    }
}

TEST(SettingsFormSections, LanguageFieldShowsTheLanguageCode) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Stored languages are trimmed, matched without regard to case and reduced to a code, so "
    // Chinese " becomes "zh-CN" and "EN-us" becomes "en". Unknown and empty texts become "system".
    const Case cases[] = {
        {"zh", "zh-CN"}, {" Chinese ", "zh-CN"}, {"en", "en"},
        {"EN-us", "en"}, {"klingon", "system"},  {"", "system"},
    };
    for (const Case& c : cases) {
        GlobalAppConfig global;
        global.ui_language = c.stored;
        // A copy again, since the array it comes from is a temporary.
        const Json language = field_with_key(
            build_global_appearance_fields(global, FormLanguage::Chinese), "UiLanguage");
        EXPECT_EQ(language.at("value"), c.shown) << c.stored;
        // Unlike the other enum fields, this one keeps the capitals of "zh-CN" in both the value
        // and the option key, so it must not go through the lower-case folding.
        EXPECT_THAT(option_keys(language), ElementsAre("system", "zh-CN", "en"));
        EXPECT_EQ(language.at("selectionItems")[1].at("name"), "中文");
        EXPECT_EQ(language.at("selectionItems")[2].at("name"), "English");
    }
}

TEST(SettingsFormSections, AppearanceFieldsCarryTheirEditors) {
    GlobalAppConfig global;
    global.window_background_blend = 42;
    const Json fields = build_global_appearance_fields(global, FormLanguage::English);
    // The whole text is compared to pin the place of the editor members after messages. It also
    // shows the number types: bounds and step are written as doubles such as 100.0, while the
    // blend stays the integer 42.
    EXPECT_EQ(dump_json_compact(field_with_key(fields, "WindowBackgroundBlend")),
              R"({"key":"WindowBackgroundBlend","label":"Background blend",)"
              R"("description":"With a background image: 0 favors the theme color; 100 favors )"
              R"(the image.","group":"Appearance","inputType":"number","order":5,"min":0.0,)"
              R"("max":100.0,"step":1.0,"selectionItems":null,"value":42,"messages":[],)"
              R"("formEditor":"slider","stretchControl":true})");
    EXPECT_EQ(field_with_key(fields, "WindowBackgroundColor").at("formEditor"), "color");
    EXPECT_EQ(field_with_key(fields, "FontForegroundColor").at("formEditor"), "color");
    const Json& image = field_with_key(fields, "WindowBackgroundImagePath");
    EXPECT_EQ(image.at("formEditor"), "imagefile");
    EXPECT_EQ(image.at("stretchControl"), true);
    // The temporary array lives until the end of this full expression, so the reference into it is
    // still valid when the comparison runs.
    EXPECT_EQ(
        field_with_key(build_file_menu_fields(FileMenuSettings{}, FormLanguage::English), "Files")
            .at("formEditor"),
        "fileMenuPaths");
}

TEST(SettingsFormSections, MenuLimitNeverExceedsTheStoredHistoryLimit) {
    struct Case {
        std::int32_t history_limit;
        double menu_max;
    };
    // The menu maximum is the stored history limit brought into 1..100: 30 stays 30, 500 is cut to
    // 100, and 0 or -4 is raised to 1 so that the maximum never falls below the minimum.
    const Case cases[] = {{30, 30}, {500, 100}, {100, 100}, {0, 1}, {-4, 1}};
    for (const Case& c : cases) {
        UserSettings user;
        user.re_open_history_limit = c.history_limit;
        const Json fields = build_reopen_history_fields(user, FormLanguage::English);
        const Json& menu = field_with_key(fields, "ReOpenMenuLimit");
        EXPECT_EQ(menu.at("max"), c.menu_max) << c.history_limit;
        EXPECT_EQ(menu.at("min"), 1.0);
        EXPECT_EQ(field_with_key(fields, "ReOpenHistoryLimit").at("max"), 2000.0);
        // The history value is shown as stored, even when it lies outside the range the field
        // offers, as -4 does.
        EXPECT_EQ(field_with_key(fields, "ReOpenHistoryLimit").at("value"), c.history_limit);
    }
}

// A NaN font size can't be written as a JSON number and becomes null, while 312.5 passes through
// unrounded.
TEST(SettingsFormSections, MenuSizesKeepFractionsAndANonFiniteSizeIsNull) {
    MenuGlobalSettings menu;
    menu.menu_font_size = std::numeric_limits<double>::quiet_NaN();
    menu.menu_max_width = 312.5;
    menu.max_single_load_count = 20;
    const Json fields = build_menu_global_fields(menu, FormLanguage::English);
    EXPECT_TRUE(field_with_key(fields, "MenuFontSize").at("value").is_null());
    EXPECT_EQ(field_with_key(fields, "MenuMaxWidth").at("value"), 312.5);
    EXPECT_EQ(field_with_key(fields, "MenuMaxWidth").at("step"), 10.0);
    const Json& count = field_with_key(fields, "MaxSingleLoadCount");
    // Checked apart from the value, because 20 and 20.0 compare equal and a switch to a
    // floating-point count would go unnoticed.
    EXPECT_TRUE(count.at("value").is_number_integer());
    EXPECT_EQ(count.at("value"), 20);
    EXPECT_EQ(count.at("step"), 5.0);
    EXPECT_EQ(field_with_key(fields, "ShowSettingItem").at("group"), "Visible items");
    EXPECT_EQ(field_with_key(fields, "Grouping").at("group"), "Window menu grouping");
    EXPECT_EQ(field_with_key(fields, "QuickLoadSubmenu").at("group"), "");
}

TEST(SettingsFormSections, FileMenuShowsStoredTextsAndLowerCaseChoices) {
    FileMenuSettings file_menu;
    // The path list is shown as it is stored, with its CRLF line ends, separator line and
    // capitals. Only the enum values below are folded to lower case.
    file_menu.files = "C:\\Work\r\n---\r\nD:\\Media";
    file_menu.file_sort_type = "createTime";
    file_menu.show_type = "dir";
    const Json fields = build_file_menu_fields(file_menu, FormLanguage::English);
    EXPECT_EQ(field_with_key(fields, "Files").at("value"), file_menu.files);
    const Json& sort = field_with_key(fields, "FileSortType");
    EXPECT_EQ(sort.at("value"), "createtime");
    EXPECT_THAT(option_keys(sort),
                ElementsAre("na", "name", "createtime", "accesstime", "edittime"));
    EXPECT_THAT(option_keys(field_with_key(fields, "ShowType")),
                ElementsAre("dir_file", "dir", "file"));
    // The key is matched letter for letter, so this spelling has to stay the same in the builder,
    // in the section table and in the write-back. The label is free to differ.
    EXPECT_EQ(field_with_key(fields, "FileSearchParttern").at("label"), "File filter");
}

TEST(SettingsFormSections, RunAsAdministratorNamesTheDebugElevationSwitch) {
    // The switch name has to appear in both languages, so a translated description must leave it
    // untouched.
    for (FormLanguage language : {FormLanguage::Chinese, FormLanguage::English}) {
        const Json fields = build_system_startup_fields(GlobalAppConfig{}, language);
        EXPECT_THAT(
            field_with_key(fields, "RunAsAdministrator").at("description").get<std::string>(),
            ::testing::HasSubstr("STOWLARK_DEBUG_ELEVATION"));
    }
}

TEST(SettingsFormSections, CategoryTextIsTheNormalisedListWithoutIcons) {
    // The second tab is starred, so the normaliser below drops it. Its name must then be missing
    // from the text.
    std::vector<ClipFilterItemDto> stored = {
        {"a1", "Text", "text", 2, 0, "icon-text"},
        {"", "Pinned \"star\"", "star", 0, 1, "icon-star"},
    };
    std::vector<ClipFilterItemDto> seen;
    // Records its input before changing it, which lets the test check what was passed in
    // separately from what was written out.
    const ClipFilterItemsNormalizer normalize = [&](std::vector<ClipFilterItemDto> items) {
        seen = items;
        // Stands in for the category rules: drop starred tabs, keep the rest.
        std::erase_if(items, [](const ClipFilterItemDto& item) { return item.star_type != 0; });
        items.push_back({"b2", "图片", "image", 4, 0, "icon-image"});
        return items;
    };
    const std::string text = clip_filter_items_form_text(stored, normalize);
    EXPECT_EQ(seen, stored);
    EXPECT_EQ(text,
              R"([{"id":"a1","displayName":"Text","type":"text","itemType":2,"starType":0},)"
              R"({"id":"b2","displayName":"图片","type":"image","itemType":4,"starType":0}])");
    EXPECT_EQ(text.find("icon"), std::string::npos);
}

TEST(SettingsFormSections, CategoryTextIsAnEmptyListWhenATabCannotBeWritten) {
    const auto keep = [](std::vector<ClipFilterItemDto> items) { return items; };
    // The byte 0xFF never occurs in valid UTF-8, so this name can't be serialised. The caller gets
    // an empty list instead of an exception.
    const std::vector<ClipFilterItemDto> broken = {{"a1", "Text\xFF", "text", 2, 0, ""}};
    EXPECT_EQ(clip_filter_items_form_text(broken, keep), "[]");
    // The return type is spelled out because the body only throws: it would otherwise be deduced
    // as void, which does not fit a normaliser that returns a list.
    const auto failing = [](std::vector<ClipFilterItemDto>) -> std::vector<ClipFilterItemDto> {
        throw std::runtime_error("normaliser failed");
    };
    // An exception from the normaliser itself ends in the same empty list.
    EXPECT_EQ(clip_filter_items_form_text({}, failing), "[]");
}

}  // namespace
}  // namespace qm
