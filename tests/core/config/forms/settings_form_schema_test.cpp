/*
 * Pins down the JSON forms that describe the settings to a user interface, from the config id that
 * is asked for to the last member of a field. An id is first normalised and resolved to a
 * canonical name; building is a separate step that takes an id, the settings records and a
 * language and returns the id, a label, the fields and a message list. The tests fill a FormInputs
 * with default records, change the few values they care about, build a form and look fields up by
 * key. Several comparisons use dumped text, because member order and number type are part of what
 * is checked.
 */
#include "core/config/forms/settings_form_schema.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/json_keys.h"

namespace qm {
namespace {

using test::keys_of;
using ::testing::ElementsAre;

// The order is significant: it is compared position by position with the members of built fields,
// so a new member has to be entered here at the place where the builder writes it.
constexpr const char* kFieldMembers[] = {
    "key",  "label", "description", "group",   "inputType",      "order",          "min",
    "max",  "step",  "presets",     "options", "selectionItems", "stretchControl", "formEditor",
    "value"};

// Keeps the form's own order, so that callers can check sequence and completeness in one
// comparison.
std::vector<std::string> form_field_keys(const Json& form) {
    std::vector<std::string> keys;
    for (const Json& field : form.at("fields")) {
        keys.push_back(field.at("key").get<std::string>());
    }
    return keys;
}

// The result refers into the form that was passed in and lives no longer than it. Callers that
// build the form inside the call therefore copy the field into a Json of their own; a reference
// would dangle after that statement.
const Json& form_field_with_key(const Json& form, std::string_view key) {
    for (const Json& field : form.at("fields")) {
        if (field.at("key") == key) {
            return field;
        }
    }
    ADD_FAILURE() << "no field " << key;
    // A reference must be returned even when nothing matched, so it refers to a static null value
    // that outlives the call. The failure is already recorded by then.
    static const Json kNone;
    return kNone;
}

// The normaliser stands in for the category rules; it passes the list through.
std::vector<ClipFilterItemDto> keep_items(std::vector<ClipFilterItemDto> items) {
    return items;
}

// Records and language of one form request, default records unless a test changes them.
struct FormInputs {
    ClipConfigDto clip;
    QuickPasteConfig quick_paste;
    GlobalHotkeys hotkeys;
    std::string data_folder;
    GlobalConfigSet global;
    std::vector<ClipFilterItemDto> filter_items;
    FormLanguage language = FormLanguage::English;

    // Passes the id on as given, without resolving it first. That is why a form built for hotkeys
    // carries hotkeys as its configId, and why an id that resolving would refuse can still be
    // built.
    Json build(std::string_view config_id) const {
        return build_settings_form(config_id, clip, quick_paste, hotkeys, data_folder, global,
                                   filter_items, keep_items, language);
    }
};

TEST(SettingsFormSchema, ConfigIdsAreNormalisedAndResolved) {
    struct Case {
        const char* given;
        const char* resolved;
    };
    // Resolving trims the id, ideographic spaces included, turns dots into underscores and
    // corrects the case of known names. Aliases come on top: menu, menu_window and menu_favor all
    // lead to menu_global, and hotkeys leads to trigger.
    const Case cases[] = {
        {"quickPaste", "quickPaste"},   {"  quickpaste\t", "quickPaste"},
        {"QUICKPASTE", "quickPaste"},   {"menu.global", "menu_global"},
        {"menu_window", "menu_global"}, {"menu_favor", "menu_global"},
        {"menu", "menu_global"},        {"MENU_FILE", "menu_file"},
        {"menu.file", "menu_file"},     {"HotKeys", "trigger"},
        {"hotkeys", "trigger"},         {"TRIGGER", "trigger"},
        {"textaction", "textAction"},   {"DataLocation", "dataLocation"},
        {"homeglobal", "homeGlobal"},   {"\xE3\x80\x80user\xE3\x80\x80", "user"},
    };
    for (const Case& c : cases) {
        const auto resolved = resolve_config_id(c.given);
        // Must stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(resolved.has_value()) << c.given << ": " << resolved.error().message;
        EXPECT_EQ(*resolved, c.resolved) << c.given;
    }
}

TEST(SettingsFormSchema, UnknownIdsNameTheNormalisedId) {
    struct Case {
        const char* given;
        const char* error;
    };
    // The error quotes the id after normalising, not as typed: " a.b.c " is reported as a_b_c.
    // Menu with a capital stays unknown although menu is an alias.
    const Case cases[] = {
        {"Menu", "Unknown config id: Menu"},
        {"quick.paste", "Unknown config id: quick_paste"},
        {" a.b.c ", "Unknown config id: a_b_c"},
        {"menu.favor.x", "Unknown config id: menu_favor_x"},
    };
    for (const Case& c : cases) {
        const auto resolved = resolve_config_id(c.given);
        ASSERT_FALSE(resolved.has_value()) << c.given;
        EXPECT_EQ(resolved.error(), OperationError::not_found(c.error));
    }
    // Normalising alone already applies the alias from hotkeys to trigger in any case. Menu passes
    // through unchanged, which fits its refusal above.
    EXPECT_EQ(normalize_config_id(" Hotkeys "), "trigger");
    EXPECT_EQ(normalize_config_id("Menu"), "Menu");
}

TEST(SettingsFormSchema, EveryFormHasItsIdLabelFieldsAndNoMessages) {
    struct Case {
        const char* id;
        const char* label_en;
        const char* label_zh;
        std::size_t field_count;
    };
    // The trigger and hotkeys rows share label and count, since both ids give the same form. A
    // count of 0 for textAction means that the form exists but has an empty field list.
    const Case cases[] = {
        {"clip", "Clipboard", "剪贴板", 26},
        {"quickPaste", "Quick paste", "便捷粘贴", 8},
        {"trigger", "Triggers", "触发", 6},
        {"hotkeys", "Triggers", "触发", 6},
        {"global", "Global", "全局", 7},
        {"homeGlobal", "System", "系统", 2},
        {"dataLocation", "Data management", "数据管理", 1},
        {"panel", "Panel", "面板", 4},
        {"user", "File manager", "文件管理器", 3},
        {"menu_global", "Super menu", "超级菜单", 11},
        {"menu_file", "File menu", "文件菜单", 8},
        {"textAction", "Text actions", "文本操作", 0},
    };
    // One set of inputs serves all rows, so the language is set again before each build; otherwise
    // the second row would inherit Chinese from the first.
    FormInputs inputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        inputs.language = FormLanguage::English;
        const Json english = inputs.build(c.id);
        EXPECT_THAT(keys_of(english), ElementsAre("configId", "configLabel", "fields", "messages"));
        // The form echoes the id it was asked for. Resolving is left to the caller.
        EXPECT_EQ(english.at("configId"), c.id);
        EXPECT_EQ(english.at("configLabel"), c.label_en);
        EXPECT_EQ(english.at("fields").size(), c.field_count);
        // With nothing to report the list is still present and empty, so a reader need not check
        // for a missing member.
        EXPECT_EQ(english.at("messages"), Json::array());
        inputs.language = FormLanguage::Chinese;
        EXPECT_EQ(inputs.build(c.id).at("configLabel"), c.label_zh);
    }
}

// The data folder's description says what Save does with the data (it copies it into the new
// folder and the current one keeps its own) and names this desktop's default place, in both
// languages.
TEST(SettingsFormSchema, TheDataFolderDescriptionSaysThatSaveCopiesTheData) {
    // Each language has phrases that must occur in the description and phrases that must not. The
    // second list keeps out the claim that data is moved and folder names that belong to another
    // platform.
    const struct {
        FormLanguage language;
        std::vector<std::string> said;
        std::vector<std::string> never;
    } cases[] = {
        {FormLanguage::English,
         {"copies the current data into the new folder", "the current folder keeps its data",
          ".stowlark-previous", "XDG data folder", "~/.local/share/StowLark", "XDG_DATA_HOME",
          "copying nothing"},
         {"does not move", "local application data", "AppData", "LOCALAPPDATA"}},
        {FormLanguage::Chinese,
         {"把当前数据复制到新文件夹", "原文件夹保留它的数据", ".stowlark-previous", "XDG 数据目录",
          "~/.local/share/StowLark", "XDG_DATA_HOME", "不复制数据"},
         {"不会移动已有数据", "本地应用数据", "AppData", "LOCALAPPDATA"}},
    };
    FormInputs inputs;
    for (const auto& c : cases) {
        inputs.language = c.language;
        // Copies the field list, because the form itself is a temporary that is gone after this
        // statement.
        const Json fields = inputs.build("dataLocation").at("fields");
        ASSERT_EQ(fields.size(), 1u);
        ASSERT_EQ(fields[0].at("key"), "dataFolder");
        const std::string description = fields[0].at("description").get<std::string>();
        for (const std::string& text : c.said) {
            EXPECT_NE(description.find(text), std::string::npos) << text << "\n" << description;
        }
        // The search is for exact substrings, so rewording the description can fail the first
        // loop, and a forbidden phrase is caught even inside a longer sentence.
        for (const std::string& text : c.never) {
            EXPECT_EQ(description.find(text), std::string::npos) << text << "\n" << description;
        }
    }
}

TEST(SettingsFormSchema, FieldsBuiltHereKeepTheFixedMemberOrder) {
    const FormInputs inputs;
    // The member order is checked for these four forms. The section forms take their fields from
    // other builders and are compared with those builders further down.
    for (const char* id : {"clip", "trigger", "quickPaste", "dataLocation"}) {
        SCOPED_TRACE(id);
        const Json form = inputs.build(id);
        // The order number counts from 1 without gaps and follows the position in the list:
        // FilterItems, first in the clip form, has 1 and MaxItemSize, third, has 3. Inserting a
        // field shifts the numbers after it.
        int order = 1;
        for (const Json& field : form.at("fields")) {
            SCOPED_TRACE(field.at("key").get<std::string>());
            EXPECT_THAT(keys_of(field), ::testing::ElementsAreArray(kFieldMembers));
            EXPECT_EQ(field.at("order"), order++);
        }
    }
}

TEST(SettingsFormSchema, ClipFormListsItsFieldsInOrderWithStoredValues) {
    FormInputs inputs;
    // The stored values differ from one another and go to fields of different kinds, so a field
    // wired to the wrong record member shows up below.
    inputs.clip.black_list = "keepass.exe;1password";
    inputs.clip.max_item_size = 250;
    inputs.clip.dismiss_behavior = "EdgeHide";
    inputs.clip.text_process_expression = "$=text.Trim()";
    inputs.clip.default_paste_delay = 150;
    inputs.clip.split_lines_max_count = 800;
    const Json form = inputs.build("clip");
    // The full list fixes both the sequence and the number of fields, 26, which the table of forms
    // above states as well. Keys are compared letter by letter, as a saved form is matched by
    // them.
    EXPECT_THAT(form_field_keys(form),
                ElementsAre("FilterItems", "BlackList", "MaxItemSize", "ClearFilterWhileHide",
                            "DismissBehavior", "EnableNoFocusMode", "CollectUlvoranSteps",
                            "AllowDuplicateCopy", "ShowCopyMessage", "CopyToastPlacement",
                            "ClipChangedActionId", "IgnoreWhiteSpace", "TextProcessExpresstion",
                            "DefaultPasteDelay", "UseShiftInsertToPasteProc", "PasteWithNewLine",
                            "PlainTextPasteByDefault", "StandardPaste", "UsingNumberKeyToPaste",
                            "ClipListExecuteMode", "ClipListSeparatePinnedUi",
                            "ClipListImageHoverPreviewEnabled", "ClipListImagePreviewMaxHeightPx",
                            "ClipListLayoutDensity", "DoNotRemindOnClear", "SplitLinesMaxCount"));

    const Json& black_list = form_field_with_key(form, "BlackList");
    EXPECT_EQ(black_list.at("value"), "keepass.exe;1password");
    EXPECT_EQ(black_list.at("formEditor"), "processnames");
    EXPECT_EQ(black_list.at("stretchControl"), true);
    EXPECT_EQ(form_field_with_key(form, "UseShiftInsertToPasteProc").at("formEditor"),
              "processnames");
    // Choice values are shown as stored, even when they differ from the options in case.
    const Json& dismiss = form_field_with_key(form, "DismissBehavior");
    EXPECT_EQ(dismiss.at("value"), "EdgeHide");
    // The options are lower case while the value stays EdgeHide, so whoever selects the current
    // choice has to compare without regard to case.
    EXPECT_THAT(dismiss.at("options").get<std::vector<std::string>>(),
                ElementsAre("hide", "edgehide", "fold"));
    // The selection items run parallel to the options: index 1 here is the display entry for
    // edgehide.
    EXPECT_EQ(dismiss.at("selectionItems")[1].at("name"), "Hide at edge");
    // Not set above, so this is the default of a new clip record reaching the form. The same holds
    // for the number key switch below.
    EXPECT_EQ(form_field_with_key(form, "CopyToastPlacement").at("value"), "BottomRight");
    EXPECT_EQ(form_field_with_key(form, "TextProcessExpresstion").at("value"), "$=text.Trim()");
    EXPECT_EQ(form_field_with_key(form, "DefaultPasteDelay").at("value"), 150);
    EXPECT_EQ(form_field_with_key(form, "SplitLinesMaxCount").at("value"), 800);
    EXPECT_EQ(form_field_with_key(form, "UsingNumberKeyToPaste").at("value"), true);
    EXPECT_EQ(form_field_with_key(form, "CollectUlvoranSteps").at("group"), "Copy");
    EXPECT_EQ(form_field_with_key(form, "DoNotRemindOnClear").at("group"), "General");
    EXPECT_EQ(form_field_with_key(form, "UsingNumberKeyToPaste").at("description"),
              "Use number keys on the keyboard or numpad.\n1 pastes the first item.\n9 pastes "
              "the ninth item.\n0 pastes the tenth item.");
}

TEST(SettingsFormSchema, HistoryLimitHasPresetsAndTheUpperBoundOfItsRange) {
    FormInputs inputs;
    inputs.clip.max_item_size = 250;
    const Json form = inputs.build("clip");
    // Dumping the whole field also fixes the number types: the presets are written as 25.0 and so
    // on, while the bounds, the step and the value are whole numbers. The value 250 is not among
    // the presets and is shown all the same.
    EXPECT_EQ(dump_json_compact(form_field_with_key(form, "MaxItemSize")),
              R"({"key":"MaxItemSize","label":"History item limit","description":"Limits )"
              R"(unpinned history only. Older unpinned items are cleaned up about every 10 )"
              R"(seconds. Lowering the limit asks for confirmation before permanently deleting )"
              R"(excess items.","group":"Behavior","inputType":"number","order":3,"min":1,)"
              R"("max":1000000,"step":1,"presets":[25.0,100.0,500.0,9999.0],"options":[],)"
              R"("selectionItems":[],"stretchControl":true,"formEditor":"numberPresets",)"
              R"("value":250})");
}

TEST(SettingsFormSchema, OtherNumberFieldsHaveIntegerBoundsAndNoPresets) {
    struct Case {
        const char* id;
        const char* key;
        int min;
        int max;
        int step;
    };
    // The quick-paste ranges are the ones the form merge clamps to, for example 3 to 50 for the
    // list limit. If one side changes alone, the form would offer values that are altered on
    // saving.
    const Case cases[] = {
        {"clip", "DefaultPasteDelay", 0, 2000, 50},
        {"clip", "ClipListImagePreviewMaxHeightPx", 40, 640, 10},
        {"clip", "SplitLinesMaxCount", 10, 5000, 10},
        {"quickPaste", "ListLimit", 3, 50, 1},
        {"quickPaste", "SelectionMemorySeconds", 0, 300, 1},
        {"quickPaste", "BurstGapSeconds", 0, 300, 1},
        {"quickPaste", "MaxQueueLength", 1, 50, 1},
        {"quickPaste", "SessionIdleSeconds", 10, 600, 1},
    };
    const FormInputs inputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The field has to be a copy here, since the form it comes from is destroyed at the end of
        // this statement.
        const Json field = form_field_with_key(inputs.build(c.id), c.key);
        EXPECT_EQ(field.at("inputType"), "number");
        for (const char* member : {"min", "max", "step", "value"}) {
            // The type is checked separately because JSON numbers compare by value: 40.0 would
            // pass the equality tests below, but would be written differently.
            EXPECT_TRUE(field.at(member).is_number_integer()) << member;
        }
        EXPECT_EQ(field.at("min"), c.min);
        EXPECT_EQ(field.at("max"), c.max);
        EXPECT_EQ(field.at("step"), c.step);
        EXPECT_EQ(field.at("presets"), Json::array());
        EXPECT_EQ(field.at("formEditor"), "default");
    }
}

TEST(SettingsFormSchema, ListPasteTriggerNumberIsShownAsItsChoice) {
    struct Case {
        std::int32_t stored;
        const char* shown;
    };
    // The record stores a number and the form shows a name. 0 and 1 both mean the first choice,
    // and numbers outside the known ones, such as 7 and -1, fall back to it too, so the form
    // always shows one of its own options.
    const Case cases[] = {{0, "singleclickpaste"},         {1, "singleclickpaste"},
                          {2, "copythendoubleclickpaste"}, {3, "doubleclickonly"},
                          {7, "singleclickpaste"},         {-1, "singleclickpaste"}};
    for (const Case& c : cases) {
        FormInputs inputs;
        inputs.clip.clip_list_execute_mode = c.stored;
        const Json field = form_field_with_key(inputs.build("clip"), "ClipListExecuteMode");
        EXPECT_EQ(field.at("value"), c.shown) << c.stored;
        EXPECT_THAT(field.at("options").get<std::vector<std::string>>(),
                    ElementsAre("singleclickpaste", "copythendoubleclickpaste", "doubleclickonly"));
    }
}

TEST(SettingsFormSchema, CategoryTabsAreWrittenAsCompactTextWithoutIcons) {
    FormInputs inputs;
    // Each entry gives id, display name, type, item type, star type and icon. The icon is filled
    // in so that its absence from the result means something.
    inputs.filter_items = {{"t1", "文本", "text", 2, 0, "fa-font"},
                           {"u1", "Links", "url", 128, 0, "fa-link"}};
    const Json field = form_field_with_key(inputs.build("clip"), "FilterItems");
    EXPECT_EQ(field.at("inputType"), "text");
    EXPECT_EQ(field.at("formEditor"), "filterItems");
    EXPECT_EQ(field.at("stretchControl"), true);
    // The value is one string that contains JSON, not a nested array, so a reader has to parse it
    // a second time. Text outside ASCII stays as it is and is not escaped.
    EXPECT_EQ(field.at("value"),
              R"([{"id":"t1","displayName":"文本","type":"text","itemType":2,"starType":0},)"
              R"({"id":"u1","displayName":"Links","type":"url","itemType":128,"starType":0}])");
}

TEST(SettingsFormSchema, CategoryTabsAreNormalisedBeforeTheyAreShown) {
    FormInputs inputs;
    inputs.filter_items = {{"", "", "", 0, 0, ""}};
    // Takes the list by value and returns it completed, which leaves the caller's items as they
    // were. It fills three members and leaves the display name empty, so the result shows exactly
    // what the normaliser did.
    const ClipFilterItemsNormalizer complete = [](std::vector<ClipFilterItemDto> items) {
        for (ClipFilterItemDto& item : items) {
            item.id = "generated";
            item.type = "all";
            item.item_type = 1;
        }
        return items;
    };
    // Called directly because FormInputs::build passes keep_items, which would show the blank item
    // unchanged.
    const Json form =
        build_settings_form("clip", inputs.clip, inputs.quick_paste, inputs.hotkeys, "",
                            inputs.global, inputs.filter_items, complete, FormLanguage::English);
    EXPECT_EQ(form_field_with_key(form, "FilterItems").at("value"),
              R"([{"id":"generated","displayName":"","type":"all","itemType":1,"starType":0}])");
}

TEST(SettingsFormSchema, TriggerFormShowsHotkeysAndClipboardTriggers) {
    FormInputs inputs;
    inputs.hotkeys.hotkey_show_clipboard = "Ctrl+Alt+V";
    // An empty hotkey is one that is turned off. The form has to show it empty and must not put
    // the default back in.
    inputs.hotkeys.hotkey_super_menu = "";
    inputs.clip.show_window_location = "MouseRightBottom";
    inputs.clip.use_win_v_shortcut = true;
    const Json form = inputs.build("trigger");
    // The quick-paste hotkey is missing here on purpose of the form's split: it is listed in the
    // quickPaste form instead.
    EXPECT_THAT(form_field_keys(form),
                ElementsAre("HotkeyClipToggle", "HotkeyFavorToggle", "HotkeySuperMenu",
                            "ShowWindowLocation", "UseWinVShortcut", "EnableVvTabTextInstruction"));
    // The form key HotkeyClipToggle carries the record's hotkey_show_clipboard. The hotkey merge
    // looks for the same form key first when the values come back.
    const Json& clip_toggle = form_field_with_key(form, "HotkeyClipToggle");
    EXPECT_EQ(clip_toggle.at("value"), "Ctrl+Alt+V");
    EXPECT_EQ(clip_toggle.at("inputType"), "text");
    EXPECT_EQ(clip_toggle.at("formEditor"), "hotkey");
    EXPECT_EQ(clip_toggle.at("stretchControl"), false);
    EXPECT_EQ(form_field_with_key(form, "HotkeyFavorToggle").at("value"), "Ctrl+Shift+Oem3");
    EXPECT_EQ(form_field_with_key(form, "HotkeySuperMenu").at("value"), "");
    const Json& location = form_field_with_key(form, "ShowWindowLocation");
    // As with the dismiss behaviour, the stored spelling is shown although the options are lower
    // case.
    EXPECT_EQ(location.at("value"), "MouseRightBottom");
    EXPECT_THAT(location.at("options").get<std::vector<std::string>>(),
                ElementsAre("na", "centerscreen", "mousearound", "mouserightbottom"));
    // A choice without a description still has the member, as an empty text.
    EXPECT_EQ(location.at("selectionItems")[0].at("des"), "");
    EXPECT_EQ(form_field_with_key(form, "UseWinVShortcut").at("value"), true);
    EXPECT_EQ(form_field_with_key(form, "EnableVvTabTextInstruction").at("group"), "Triggers");
}

TEST(SettingsFormSchema, QuickPasteFormShowsItsSettings) {
    FormInputs inputs;
    inputs.hotkeys.hotkey_quick_paste = "Alt+Q";
    // Each value set here differs from its default, so a field that ignored the record would not
    // pass.
    inputs.quick_paste.mouse_wheel_trigger = "x2";
    inputs.quick_paste.list_limit = 40;
    inputs.quick_paste.remember_selection = false;
    inputs.quick_paste.session_idle_seconds = 120;
    inputs.language = FormLanguage::Chinese;
    const Json form = inputs.build("quickPaste");
    // The form covers only part of the record: the delete, paste-and-enter and sequential paste
    // switches and the two shortcut actions have no field.
    EXPECT_THAT(form_field_keys(form),
                ElementsAre("HotkeyQuickPaste", "MouseWheelTrigger", "ListLimit",
                            "RememberSelection", "SelectionMemorySeconds", "BurstGapSeconds",
                            "MaxQueueLength", "SessionIdleSeconds"));
    const Json& hotkey = form_field_with_key(form, "HotkeyQuickPaste");
    EXPECT_EQ(hotkey.at("value"), "Alt+Q");
    EXPECT_EQ(hotkey.at("formEditor"), "hotkey");
    EXPECT_EQ(hotkey.at("group"), "快捷键");
    const Json& wheel = form_field_with_key(form, "MouseWheelTrigger");
    EXPECT_EQ(wheel.at("value"), "x2");
    // Labels and groups follow the chosen language, but keys and values do not: the stored x2 is
    // the same in both.
    EXPECT_EQ(wheel.at("selectionItems")[2].at("name"), "鼠标前进键");
    EXPECT_EQ(form_field_with_key(form, "ListLimit").at("value"), 40);
    EXPECT_EQ(form_field_with_key(form, "RememberSelection").at("value"), false);
    EXPECT_EQ(form_field_with_key(form, "SessionIdleSeconds").at("value"), 120);
    EXPECT_EQ(form_field_with_key(form, "MaxQueueLength").at("group"), "连续粘贴");
}

TEST(SettingsFormSchema, DataLocationFormShowsTheConfiguredFolder) {
    // The empty folder is shown as it is and not replaced by the default place, so a reader can
    // tell that none is configured.
    for (const char* folder : {"/mnt/data/StowLark", ""}) {
        FormInputs inputs;
        inputs.data_folder = folder;
        const Json form = inputs.build("dataLocation");
        ASSERT_EQ(form.at("fields").size(), 1u);
        // A reference is fine here, because the form is a named variable that lives to the end of
        // the loop body.
        const Json& field = form.at("fields")[0];
        EXPECT_EQ(field.at("key"), "dataFolder");
        EXPECT_EQ(field.at("inputType"), "folder");
        EXPECT_EQ(field.at("group"), "Location");
        EXPECT_EQ(field.at("label"), "Data folder");
        EXPECT_EQ(field.at("value"), folder);
        EXPECT_THAT(field.at("description").get<std::string>(), ::testing::HasSubstr("StowLark"));
    }
}

TEST(SettingsFormSchema, SectionFormsTakeTheSectionFieldsUnchanged) {
    FormInputs inputs;
    // One value in each section is changed, so that a form built from default records instead of
    // the given ones would differ from what is expected.
    inputs.global.app.ui_theme_mode = "Dark";
    inputs.global.panel.panel_style = "PanelStyle3";
    inputs.global.user.re_open_history_limit = 40;
    inputs.global.menu.menu_font_size = 15;
    inputs.global.file_menu.show_type = "dir";
    const FormLanguage language = inputs.language;
    struct Case {
        const char* id;
        Json expected;
    };
    const Case cases[] = {
        {"global", build_global_appearance_fields(inputs.global.app, language)},
        {"homeGlobal", build_system_startup_fields(inputs.global.app, language)},
        {"panel", build_panel_fields(inputs.global.panel, language)},
        {"user", build_reopen_history_fields(inputs.global.user, language)},
        {"menu_global", build_menu_global_fields(inputs.global.menu, language)},
        {"menu_file", build_file_menu_fields(inputs.global.file_menu, language)},
        // An id without a form of its own gets the general form's fields.
        {"bogus", build_global_appearance_fields(inputs.global.app, language)},
    };
    for (const Case& c : cases) {
        // Comparing the dumped text, and not the values, also catches a changed member order or a
        // number that turned from whole to floating.
        EXPECT_EQ(dump_json_compact(inputs.build(c.id).at("fields")), dump_json_compact(c.expected))
            << c.id;
    }
}

TEST(SettingsFormSchema, FieldBuilderRenamesOlderInputTypes) {
    struct Case {
        const char* given;
        const char* written;
    };
    // Two older names are translated, select to enum and checkbox to boolean, by exact case.
    // Anything else passes through, even names no form uses, so a mistyped input type is not
    // reported here.
    const Case cases[] = {{"select", "enum"},   {"checkbox", "boolean"}, {"number", "number"},
                          {"folder", "folder"}, {"Select", "Select"},    {"slider", "slider"}};
    for (const Case& c : cases) {
        const Json field = build_settings_field("k", "l", "d", "g", c.given, 1, Json(1));
        EXPECT_EQ(field.at("inputType"), c.written) << c.given;
    }
}

TEST(SettingsFormSchema, ChoiceFieldPassesAnUnknownValueThrough) {
    // Each text pair holds Chinese first and English second. The second option has no description
    // at all, which must come out as an empty text and not as a missing member.
    const SettingsChoiceOption options[] = {{"a", {"甲", "A"}, {"说明", "About A"}},
                                            {"b", {"乙", "B"}, {}}};
    const Json field =
        build_choice_field("Pick", "Pick", "", "", 2, "Zed", options, FormLanguage::Chinese);
    // Zed is neither a nor b. It is kept and not replaced by the first option, so opening a form
    // does not hide a stored value it does not know.
    EXPECT_EQ(field.at("value"), "Zed");
    EXPECT_EQ(field.at("inputType"), "enum");
    EXPECT_EQ(dump_json_compact(field.at("selectionItems")),
              R"([{"key":"a","name":"甲","des":"说明"},{"key":"b","name":"乙","des":""}])");
    EXPECT_THAT(field.at("options").get<std::vector<std::string>>(), ElementsAre("a", "b"));
}

}  // namespace
}  // namespace qm
