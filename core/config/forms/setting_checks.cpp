#include "core/config/forms/setting_checks.h"

#include <array>
#include <cstdint>
#include <span>

#include "core/config/config_json.h"
#include "core/util/color_text.h"
#include "core/util/text.h"

namespace qm {

namespace {

enum class ValueKind {
    Boolean,
    Text,
    Choice,          // one of `choices`, ASCII letter case ignored
    TrimmedChoice,   // the same after trimming (the writer trims)
    ExactChoice,     // one of `choices` exactly as written (the writer compares so)
    WindowLocation,  // a window position the configuration reader knows, or a form option
    ExecuteMode,     // a choice, or the stored numbers 1 to 3
    Color,
    BackgroundImage,
    Object,
};

// One member of a settings record: its key as the writers read it (PascalCase; the clipboard
// record's writers also read the camelCase spelling), its record, what it takes and its label.
struct SettingValueRule {
    std::string_view key;
    SettingRecord record;
    ValueKind kind;
    BilingualText label;
    std::span<const std::string_view> choices = {};
};

constexpr std::array<std::string_view, 3> kCheckedDismissBehaviors{"hide", "edgehide", "fold"};
constexpr std::array<std::string_view, 3> kCheckedToastPlacements{"bottomcenter", "topright",
                                                                  "bottomright"};
constexpr std::array<std::string_view, 3> kCheckedExecuteModes{
    "singleclickpaste", "copythendoubleclickpaste", "doubleclickonly"};
constexpr std::array<std::string_view, 2> kCheckedLayoutDensities{"compact", "relaxed"};
constexpr std::array<std::string_view, 4> kCheckedWindowPositions{
    "na", "centerscreen", "mousearound", "mouserightbottom"};
constexpr std::array<std::string_view, 4> kCheckedThemes{"auto", "light", "dark", "custom"};
// What parse_ui_language reads, and "system" for the desktop's language.
constexpr std::array<std::string_view, 7> kCheckedUiLanguages{
    "system", "zh-CN", "zh", "chinese", "en", "en-US", "english"};
constexpr std::array<std::string_view, 3> kCheckedAppearanceSlots{"standard", "simple", "custom"};
constexpr std::array<std::string_view, 2> kCheckedDisplayModes{"standard", "minimal"};
constexpr std::array<std::string_view, 3> kCheckedWheelTriggers{"none", "x1", "x2"};
constexpr std::array<std::string_view, 3> kCheckedClickActions{"Open", "Copy", "Paste"};
constexpr std::array<std::string_view, 4> kCheckedPanelStyles{"PanelStyle1", "PanelStyle2",
                                                              "PanelStyle3", "PanelStyle4"};
constexpr std::array<std::string_view, 5> kCheckedSortOrders{"NA", "name", "createTime",
                                                             "accessTime", "editTime"};
constexpr std::array<std::string_view, 3> kCheckedDisplayKinds{"dir_file", "dir", "file"};

constexpr BilingualText kCheckedThemeLabel{"界面主题", "Interface theme"};
constexpr BilingualText kCheckedLanguageLabel{"界面语言", "Interface language"};
constexpr BilingualText kCheckedBackgroundLabel{"背景色", "Background color"};
constexpr BilingualText kCheckedForegroundLabel{"前景色", "Foreground color"};
constexpr BilingualText kCheckedImageLabel{"窗口背景图", "Window background image"};
constexpr BilingualText kCheckedChangeActionLabel{"剪贴板改变时触发自定义动作",
                                                  "Run an action on clipboard changes"};

// A member without a field of its own in the forms is named by its key alone.
constexpr BilingualText key_label(std::string_view key) {
    return {key, key};
}

constexpr SettingValueRule kCheckedRules[] = {
    // The clipboard record (the clip and trigger forms, clip.config.update).
    {"ClipMonitorOn", SettingRecord::Clip, ValueKind::Boolean, key_label("ClipMonitorOn")},
    {"AllowDuplicateCopy",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"允许重复复制", "Allow duplicate copies"}},
    {"EnableEdgeHide", SettingRecord::Clip, ValueKind::Boolean, key_label("EnableEdgeHide")},
    {"EnableNoFocusMode", SettingRecord::Clip, ValueKind::Boolean, {"无焦点模式", "No-focus mode"}},
    {"UsingNumberKeyToPaste",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"使用数字键进行粘贴", "Paste with number keys"}},
    {"ShowCopyMessage",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"剪贴板改变时提示", "Notify on clipboard changes"}},
    {"ClearFilterWhileHide",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"隐藏窗口后清空筛选", "Clear filters when hidden"}},
    {"CollectUlvoranSteps",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"收集Ulvoran步骤", "Capture Ulvoran steps"}},
    {"IgnoreWhiteSpace",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"忽略空白剪贴板内容", "Ignore blank clipboard content"}},
    {"PlainTextPasteByDefault",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"富文本默认处理方式", "Rich text output"}},
    {"StandardPaste",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"默认规范粘贴", "Use standard paste by default"}},
    {"UseWinVShortcut",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"使用 Super+V 打开剪贴板", "Open clipboard with Super+V"}},
    {"PasteWithNewLine",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"粘贴文本时自动换行", "Append a line break when pasting text"}},
    {"EnableVvTabTextInstruction",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"文本指令 vv+Tab / vvv", "Text command vv+Tab / vvv"}},
    {"DoNotRemindOnClear",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"清空时不提示", "Skip confirmation when clearing"}},
    {"ClipListSeparatePinnedUi",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"单独分栏显示置顶项", "Show pinned items in a separate tab"}},
    {"AutoSortAfterPaste", SettingRecord::Clip, ValueKind::Boolean,
     key_label("AutoSortAfterPaste")},
    {"ClipListImageHoverPreviewEnabled",
     SettingRecord::Clip,
     ValueKind::Boolean,
     {"列表图片悬停预览", "Preview images on hover"}},
    {"BlackList", SettingRecord::Clip, ValueKind::Text, {"黑名单", "Blocked processes"}},
    {"FontFamilyString", SettingRecord::Clip, ValueKind::Text, key_label("FontFamilyString")},
    {"TextProcessExpresstion",
     SettingRecord::Clip,
     ValueKind::Text,
     {"预处理表达式", "Preprocessing expression"}},
    {"TextProcessExpression",
     SettingRecord::Clip,
     ValueKind::Text,
     {"预处理表达式", "Preprocessing expression"}},
    {"UseShiftInsertToPasteProc",
     SettingRecord::Clip,
     ValueKind::Text,
     {"使用 Shift+Insert 粘贴的进程", "Use Shift+Insert in these processes"}},
    {"ClipChangedActionId", SettingRecord::Clip, ValueKind::Text, kCheckedChangeActionLabel},
    {"DismissBehavior",
     SettingRecord::Clip,
     ValueKind::TrimmedChoice,
     {"窗口失焦行为", "When focus is lost"},
     kCheckedDismissBehaviors},
    {"CopyToastPlacement",
     SettingRecord::Clip,
     ValueKind::Choice,
     {"提示位置", "Notification position"},
     kCheckedToastPlacements},
    {"ClipListLayoutDensity",
     SettingRecord::Clip,
     ValueKind::Choice,
     {"列表布局密度", "List density"},
     kCheckedLayoutDensities},
    {"ClipListExecuteMode",
     SettingRecord::Clip,
     ValueKind::ExecuteMode,
     {"列表项粘贴触发方式", "List paste trigger"},
     kCheckedExecuteModes},
    {"ShowWindowLocation",
     SettingRecord::Clip,
     ValueKind::WindowLocation,
     {"打开剪贴板窗口时的位置", "Clipboard window position"},
     kCheckedWindowPositions},
    {"UiThemeMode", SettingRecord::Clip, ValueKind::TrimmedChoice, kCheckedThemeLabel,
     kCheckedThemes},
    {"UiLanguage", SettingRecord::Clip, ValueKind::TrimmedChoice, kCheckedLanguageLabel,
     kCheckedUiLanguages},
    {"ClipListAppearanceSlot", SettingRecord::Clip, ValueKind::Choice,
     key_label("ClipListAppearanceSlot"), kCheckedAppearanceSlots},
    {"ClipListDisplayMode", SettingRecord::Clip, ValueKind::Choice,
     key_label("ClipListDisplayMode"), kCheckedDisplayModes},
    {"ClipListCustomAppearance", SettingRecord::Clip, ValueKind::Object,
     key_label("ClipListCustomAppearance")},
    {"WindowBackgroundImage", SettingRecord::Clip, ValueKind::BackgroundImage, kCheckedImageLabel},

    // The quick-paste record and the shortcuts (the quickPaste and trigger forms).
    {"MouseWheelTrigger",
     SettingRecord::QuickPaste,
     ValueKind::ExactChoice,
     {"鼠标侧键 + 滚轮", "Mouse side button + wheel"},
     kCheckedWheelTriggers},
    {"RememberSelection",
     SettingRecord::QuickPaste,
     ValueKind::Boolean,
     {"记忆选中项", "Remember selection"}},
    {"EnableDeleteShortcut", SettingRecord::QuickPaste, ValueKind::Boolean,
     key_label("EnableDeleteShortcut")},
    {"EnablePasteEnterShortcut", SettingRecord::QuickPaste, ValueKind::Boolean,
     key_label("EnablePasteEnterShortcut")},
    {"EnableFifoShortcut", SettingRecord::QuickPaste, ValueKind::Boolean,
     key_label("EnableFifoShortcut")},
    {"HotkeyQuickPaste", SettingRecord::QuickPaste, ValueKind::Text, {"便捷粘贴", "Quick paste"}},
    {"HotkeyClipToggle",
     SettingRecord::QuickPaste,
     ValueKind::Text,
     {"显示/隐藏剪贴板窗口", "Show/hide clipboard window"}},
    {"HotkeyShowClipboard",
     SettingRecord::QuickPaste,
     ValueKind::Text,
     {"显示/隐藏剪贴板窗口", "Show/hide clipboard window"}},
    {"HotkeyFavorToggle",
     SettingRecord::QuickPaste,
     ValueKind::Text,
     {"收藏面板", "Favorites panel"}},
    {"HotkeySuperMenu",
     SettingRecord::QuickPaste,
     ValueKind::Text,
     {"打开超级菜单", "Open Super menu"}},

    // The application record (the global and homeGlobal forms); the older key names of
    // GlobalConfig.json are read too.
    {"UiThemeMode", SettingRecord::GlobalApp, ValueKind::TrimmedChoice, kCheckedThemeLabel,
     kCheckedThemes},
    {"UiLanguage", SettingRecord::GlobalApp, ValueKind::TrimmedChoice, kCheckedLanguageLabel,
     kCheckedUiLanguages},
    {"uiLanguage", SettingRecord::GlobalApp, ValueKind::TrimmedChoice, kCheckedLanguageLabel,
     kCheckedUiLanguages},
    {"WindowBackgroundColor", SettingRecord::GlobalApp, ValueKind::Color, kCheckedBackgroundLabel},
    {"WindowBackground", SettingRecord::GlobalApp, ValueKind::Color, kCheckedBackgroundLabel},
    {"FontForegroundColor", SettingRecord::GlobalApp, ValueKind::Color, kCheckedForegroundLabel},
    {"FontForeground", SettingRecord::GlobalApp, ValueKind::Color, kCheckedForegroundLabel},
    {"WindowBackgroundImagePath", SettingRecord::GlobalApp, ValueKind::BackgroundImage,
     kCheckedImageLabel},
    {"WindowBackgroundImage", SettingRecord::GlobalApp, ValueKind::BackgroundImage,
     kCheckedImageLabel},
    {"WindowBackgroundFrostedGlass",
     SettingRecord::GlobalApp,
     ValueKind::Boolean,
     {"背景毛玻璃", "Frosted glass background"}},
    {"LaunchAtStartup",
     SettingRecord::GlobalApp,
     ValueKind::Boolean,
     {"开机自启", "Launch at sign-in"}},
    {"RunAsAdministrator",
     SettingRecord::GlobalApp,
     ValueKind::Boolean,
     {"以管理员身份运行", "Run as administrator"}},

    // The panel record.
    {"ShowWindowLocation1",
     SettingRecord::Panel,
     ValueKind::WindowLocation,
     {"打开超级面板时的位置", "Super panel position"},
     kCheckedWindowPositions},
    {"FolderDefaultClickAction",
     SettingRecord::Panel,
     ValueKind::TrimmedChoice,
     {"文件夹单击默认行为", "Folder click action"},
     kCheckedClickActions},
    {"FileDefaultClickAction",
     SettingRecord::Panel,
     ValueKind::TrimmedChoice,
     {"文件单击默认行为", "File click action"},
     kCheckedClickActions},
    {"PanelStyle",
     SettingRecord::Panel,
     ValueKind::Choice,
     {"面板样式", "Panel style"},
     kCheckedPanelStyles},
    {"DefaultPanelFavorId", SettingRecord::Panel, ValueKind::Text,
     key_label("DefaultPanelFavorId")},

    // The folder history.
    {"SaveReOpenHistory",
     SettingRecord::User,
     ValueKind::Boolean,
     {"记录文件管理器历史", "Keep file manager history"}},

    // The super menu.
    {"ShowMenuLocation",
     SettingRecord::Menu,
     ValueKind::WindowLocation,
     {"显示菜单位置", "Menu position"},
     kCheckedWindowPositions},
    {"ShowSettingItem",
     SettingRecord::Menu,
     ValueKind::Boolean,
     {"显示设置按钮", "Show Settings button"}},
    {"ShowAdderMenuItem",
     SettingRecord::Menu,
     ValueKind::Boolean,
     {"显示添加收藏菜单", "Show Add to favorites"}},
    {"ShowWindowMenuItem",
     SettingRecord::Menu,
     ValueKind::Boolean,
     {"显示窗口菜单", "Show window menu"}},
    {"ExpandWindowMenu",
     SettingRecord::Menu,
     ValueKind::Boolean,
     {"展开窗口菜单", "Expand window menu"}},
    {"ShowBookMarksMenu",
     SettingRecord::Menu,
     ValueKind::Boolean,
     {"显示浏览器书签", "Show browser bookmarks"}},
    {"Grouping", SettingRecord::Menu, ValueKind::Boolean, {"按进程分组", "Group by process"}},
    {"QuickLoadSubmenu",
     SettingRecord::Menu,
     ValueKind::Boolean,
     {"快速加载子菜单", "Load submenus at once"}},

    // The file menu.
    {"ExpandOpenedFolder",
     SettingRecord::FileMenu,
     ValueKind::Boolean,
     {"展开 打开的文件夹", "Expand open folders"}},
    {"Files", SettingRecord::FileMenu, ValueKind::Text, {"自定义目录", "Custom folders"}},
    {"FileSortType",
     SettingRecord::FileMenu,
     ValueKind::Choice,
     {"排序方式", "Sort order"},
     kCheckedSortOrders},
    {"ShowType",
     SettingRecord::FileMenu,
     ValueKind::Choice,
     {"显示方式", "Display"},
     kCheckedDisplayKinds},
    {"ShowExtension",
     SettingRecord::FileMenu,
     ValueKind::Boolean,
     {"显示扩展名", "Show extensions"}},
    {"FileSearchParttern", SettingRecord::FileMenu, ValueKind::Text, {"筛选文件", "File filter"}},
    {"ShowHiddenFiles",
     SettingRecord::FileMenu,
     ValueKind::Boolean,
     {"显示隐藏文件", "Show hidden files"}},
    {"SplitDirAndFile",
     SettingRecord::FileMenu,
     ValueKind::Boolean,
     {"文件夹和文件分开显示", "Separate folders and files"}},
};

// Whether the rule reads `key`: its own spelling, and for the clipboard record also the one with
// a small first letter (the clipboard writers read camelCase first).
bool rule_reads(const SettingValueRule& rule, std::string_view key) {
    if (key == rule.key) {
        return true;
    }
    if (rule.record != SettingRecord::Clip || key.empty() || key.size() != rule.key.size()) {
        return false;
    }
    const char first = rule.key[0];
    const char camel_first =
        first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    return key[0] == camel_first && key.substr(1) == rule.key.substr(1);
}

bool english(FormLanguage language) {
    return language == FormLanguage::English;
}

// How a refused value is quoted: a text as it is, anything else as its JSON; both capped.
std::string quoted_value(const Json& value) {
    constexpr std::size_t kShownBytes = 80;
    if (value.is_string()) {
        return capped_for_log(value.get_ref<const std::string&>(), kShownBytes);
    }
    return capped_for_log(dump_json_compact(value), kShownBytes);
}

std::string member_name(const SettingValueRule& rule, std::string_view key, FormLanguage language) {
    const std::string_view label = rule.label.in(language);
    if (label == key) {
        return std::string(key);
    }
    return english(language) ? std::string(label) + " (" + std::string(key) + ")"
                             : std::string(label) + "（" + std::string(key) + "）";
}

std::string with_nothing_saved(std::string reason, FormLanguage language) {
    return std::move(reason) + (english(language) ? "; nothing was saved." : "，设置未保存。");
}

std::string choices_text(std::span<const std::string_view> choices, FormLanguage language) {
    std::string text;
    for (const std::string_view choice : choices) {
        if (!text.empty()) {
            text += english(language) ? ", " : "、";
        }
        text += choice;
    }
    return text;
}

bool names_choice(const SettingValueRule& rule, const Json& value) {
    if (!value.is_string()) {
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    const std::string_view trimmed = trim_unicode(text);
    for (const std::string_view choice : rule.choices) {
        const bool named = rule.kind == ValueKind::ExactChoice ? text == choice
                           : rule.kind == ValueKind::TrimmedChoice
                               ? equals_ascii_ci(trimmed, choice)
                               : equals_ascii_ci(text, choice);
        if (named) {
            return true;
        }
    }
    return rule.kind == ValueKind::WindowLocation && parse_window_location(text).has_value();
}

std::optional<std::string> check_rule(const SettingValueRule& rule, std::string_view key,
                                      const Json& value, FormLanguage language,
                                      const BackgroundImageCheck& check_image) {
    const std::string name = member_name(rule, key, language);
    switch (rule.kind) {
        case ValueKind::Boolean:
            if (value.is_boolean()) {
                return std::nullopt;
            }
            return with_nothing_saved(
                english(language) ? name + " must be true or false, not " + quoted_value(value)
                                  : name + "必须是 true 或 false，不能是 " + quoted_value(value),
                language);
        case ValueKind::Text:
            if (value.is_string()) {
                return std::nullopt;
            }
            return with_nothing_saved(english(language)
                                          ? name + " must be a text, not " + quoted_value(value)
                                          : name + "必须是文本，不能是 " + quoted_value(value),
                                      language);
        case ValueKind::Object:
            if (value.is_object()) {
                return std::nullopt;
            }
            return with_nothing_saved(english(language)
                                          ? name + " must be an object, not " + quoted_value(value)
                                          : name + "必须是对象，不能是 " + quoted_value(value),
                                      language);
        case ValueKind::ExecuteMode:
            if (value.is_number_integer()) {
                const auto number = integer_in_range<std::int64_t>(value);
                if (number && *number >= 1 && *number <= 3) {
                    return std::nullopt;
                }
            }
            [[fallthrough]];
        case ValueKind::Choice:
        case ValueKind::TrimmedChoice:
        case ValueKind::ExactChoice:
        case ValueKind::WindowLocation:
            if (names_choice(rule, value)) {
                return std::nullopt;
            }
            return with_nothing_saved(
                english(language) ? name + ": \"" + quoted_value(value) + "\" is not one of " +
                                        choices_text(rule.choices, language)
                                  : name + "：“" + quoted_value(value) + "”不是 " +
                                        choices_text(rule.choices, language) + " 之一",
                language);
        case ValueKind::Color:
            if (value.is_string() && is_setting_color_text(value.get_ref<const std::string&>())) {
                return std::nullopt;
            }
            return with_nothing_saved(
                english(language)
                    ? name + ": \"" + quoted_value(value) +
                          "\" is not a color in the form #RRGGBB or #AARRGGBB"
                    : name + "：“" + quoted_value(value) + "”不是 #RRGGBB 或 #AARRGGBB 格式的颜色",
                language);
        case ValueKind::BackgroundImage: {
            if (!value.is_string()) {
                return with_nothing_saved(english(language)
                                              ? name + " must be a text, not " + quoted_value(value)
                                              : name + "必须是文本，不能是 " + quoted_value(value),
                                          language);
            }
            const std::string_view path = trim_unicode(value.get_ref<const std::string&>());
            if (path.empty()) {
                return std::nullopt;  // no picture: the background colour alone
            }
            if (!check_image) {
                return std::nullopt;
            }
            if (auto refusal = check_image(value.get_ref<const std::string&>(), language)) {
                return with_nothing_saved(
                    english(language) ? name + ": " + *refusal : name + "：" + *refusal, language);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_setting_color_text(std::string_view text) {
    return parse_hash_hex_color(text).has_value();
}

std::optional<std::string> check_setting_values(std::string_view config_id, const Json& values,
                                                FormLanguage language,
                                                const BackgroundImageCheck& check_image) {
    if (!values.is_object()) {
        return std::string(english(language)
                               ? "The settings values must be an object; nothing was saved."
                               : "设置值必须是对象，设置未保存。");
    }
    for (const auto& [key, value] : values.items()) {
        for (const SettingValueRule& rule : kCheckedRules) {
            if (!config_id_writes_record(config_id, rule.record) || !rule_reads(rule, key)) {
                continue;
            }
            if (auto refusal = check_rule(rule, key, value, language, check_image)) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

std::optional<SubmittedSettingText> submitted_change_action_id(std::string_view config_id,
                                                               const Json& values) {
    if (!values.is_object() || !config_id_writes_record(config_id, SettingRecord::Clip)) {
        return std::nullopt;
    }
    // The clipboard writer reads the camelCase key when present, whatever its value.
    for (const char* key : {"clipChangedActionId", "ClipChangedActionId"}) {
        const auto found = values.find(key);
        if (found == values.end()) {
            continue;
        }
        if (!found->is_string()) {
            return std::nullopt;
        }
        return SubmittedSettingText{key, found->get<std::string>()};
    }
    return std::nullopt;
}

std::string unknown_launcher_action_refusal(std::string_view key, std::string_view id,
                                            FormLanguage language) {
    const SettingValueRule rule{"ClipChangedActionId", SettingRecord::Clip, ValueKind::Text,
                                kCheckedChangeActionLabel};
    const std::string name = member_name(rule, key, language);
    const std::string shown = capped_for_log(id, 80);
    return with_nothing_saved(english(language)
                                  ? name + ": no Ulvoran action has the id \"" + shown + "\""
                                  : name + "：Ulvoran 没有 ID 为“" + shown + "”的动作",
                              language);
}

std::optional<std::string> find_unknown_setting(std::string_view config_id, const Json& values,
                                                std::span<const std::string_view> extra) {
    if (!values.is_object()) {
        return std::nullopt;
    }
    for (const auto& [key, value] : values.items()) {
        bool read = false;
        for (const SettingValueRule& rule : kCheckedRules) {
            if (config_id_writes_record(config_id, rule.record) && rule_reads(rule, key)) {
                read = true;
                break;
            }
        }
        if (const NumericSettingRange* range = find_numeric_setting_range(key);
            range != nullptr && config_id_writes_record(config_id, range->record)) {
            read = true;
        }
        for (const std::string_view name : extra) {
            read = read || key == name;
        }
        if (!read) {
            return key;
        }
    }
    return std::nullopt;
}

std::string unknown_setting_refusal(std::string_view key, std::string_view config_id,
                                    FormLanguage language) {
    const std::string shown = capped_for_log(key, 80);
    return english(language)
               ? shown + " is not a setting of " + std::string(config_id) + "; nothing was saved."
               : shown + " 不是 " + std::string(config_id) + " 的设置项，设置未保存。";
}

}  // namespace qm
