/*
 * Builds the JSON description of a settings form: its id, title and an ordered list of fields with
 * current values, ranges and choices, worded in one of two languages. build_settings_form picks a
 * form by its id, and the form functions here fill a FieldList, which resolves the texts, numbers
 * the fields and calls the build_* functions. Those start from build_settings_field, so the fields
 * they make share one set of keys. Ids coming from outside go through resolve_config_id first,
 * because the form lookup compares them exactly. Apart from constant tables there is no shared
 * state; the configuration records are read and not changed.
 */
#include "core/config/forms/settings_form_schema.h"

#include <array>
#include <utility>

#include "core/config/forms/setting_ranges.h"
#include "core/util/text.h"

namespace qm {

namespace {

// A canonical configuration id and the title of its form.
struct ConfigIdEntry {
    // The spelling given here is the canonical one: resolve_config_id returns it whatever the
    // letter case of the request, and config_label compares against it exactly.
    std::string_view id;
    // Holds both languages; the form language picks one when the form is built.
    BilingualText label;
};

// The position of "global" matters: config_label takes entry 3, counting from zero, as the title
// for unknown ids, so new entries belong after it or that index has to move too. The array size is
// written out, so it must grow with the list; a size larger than the list would leave entries with
// blank ids. "hotkeys" is absent because it is an alias that the lookups turn into "trigger".
constexpr std::array<ConfigIdEntry, 11> kConfigIds{{
    {"clip", {"剪贴板", "Clipboard"}},
    {"quickPaste", {"便捷粘贴", "Quick paste"}},
    {"trigger", {"触发", "Triggers"}},
    {"global", {"全局", "Global"}},
    {"homeGlobal", {"系统", "System"}},
    {"dataLocation", {"数据管理", "Data management"}},
    {"panel", {"面板", "Panel"}},
    {"user", {"文件管理器", "File manager"}},
    {"menu_global", {"超级菜单", "Super menu"}},
    {"menu_file", {"文件菜单", "File menu"}},
    {"textAction", {"文本操作", "Text actions"}},
}};

// A field carries its group as the title text in the form's language, with no separate group id.
// Fields that belong together should therefore share one of these constants, since a small
// difference in wording would make a different group value.
constexpr BilingualText kGroupFilters{"列表筛选", "List filters"};
constexpr BilingualText kGroupBehavior{"控制", "Behavior"};
constexpr BilingualText kGroupCopy{"复制", "Copy"};
constexpr BilingualText kGroupPaste{"粘贴", "Paste"};
constexpr BilingualText kGroupGeneral{"常规", "General"};
constexpr BilingualText kGroupShortcuts{"快捷键", "Shortcuts"};
constexpr BilingualText kGroupTriggers{"触发", "Triggers"};
constexpr BilingualText kGroupSelectionMemory{"选择记忆", "Selection memory"};
constexpr BilingualText kGroupSequentialPaste{"连续粘贴", "Sequential paste"};
constexpr BilingualText kGroupLocation{"位置", "Location"};
// Stands for a description that is left blank in both languages. The field or option still gets
// its description key, so readers of the form need not test whether it exists.
constexpr BilingualText kNoText{};

// In these option tables the first text is the value stored in the settings and sent in the form,
// the same in both languages. The name and the description after it are for display and follow the
// form language, so they can be reworded without touching saved settings.
constexpr std::array<SettingsChoiceOption, 3> kDismissBehaviors{{
    {"hide",
     {"普通隐藏", "Hide"},
     {"失去焦点后完全隐藏窗口。", "Hide the window completely when it loses focus."}},
    {"edgehide",
     {"贴边隐藏", "Hide at edge"},
     {"窗口贴屏幕边缘时自动收起，鼠标移入边缘再次展开。",
      "Collapse at the screen edge; move the pointer to the edge to expand."}},
    {"fold",
     {"自动折叠", "Fold"},
     {"失去焦点后收成标题栏，鼠标移入再展开。",
      "Fold to the title bar when focus is lost; hover to expand."}},
}};

// The order here is the order in which the options are listed and does not mark a default: the
// field's own description names bottom right as the default, and that is the last entry.
constexpr std::array<SettingsChoiceOption, 3> kToastPlacements{{
    {"bottomcenter",
     {"屏幕底部居中", "Bottom center"},
     {"在工作区底部水平居中显示提示。",
      "Show notifications at the bottom center of the work area."}},
    {"topright",
     {"屏幕右上", "Top right"},
     {"在工作区右上角显示提示。", "Show notifications at the top right of the work area."}},
    {"bottomright",
     {"屏幕右下", "Bottom right"},
     {"在工作区右下角显示提示。", "Show notifications at the bottom right of the work area."}},
}};

// These values must stay equal to the texts returned by execute_mode_value, which turns the stored
// number into one of them; renaming one side alone would leave the field with a value that matches
// no option.
constexpr std::array<SettingsChoiceOption, 3> kExecuteModes{{
    {"singleclickpaste",
     {"单击粘贴", "Click to paste"},
     {"单击列表项即粘贴。", "Click a list item to paste it."}},
    {"copythendoubleclickpaste",
     {"单击复制后双击粘贴", "Click to copy, double-click to paste"},
     {"第一次单击复制到剪贴板，第二次双击粘贴。",
      "Click to copy to the clipboard; double-click to paste."}},
    {"doubleclickonly",
     {"仅双击粘贴", "Double-click to paste"},
     {"仅双击列表项时粘贴。", "Paste only when a list item is double-clicked."}},
}};

constexpr std::array<SettingsChoiceOption, 2> kLayoutDensities{{
    {"compact", {"紧凑", "Compact"}, {"默认列表间距。", "Default list spacing."}},
    {"relaxed",
     {"宽松", "Relaxed"},
     {"增大条目内边距与区块间距，便于阅读与点击。",
      "Add padding and space between sections for easier reading and clicking."}},
}};

// The names explain themselves, so these options have blank descriptions. The first value, "na",
// leaves the position to the program.
constexpr std::array<SettingsChoiceOption, 4> kWindowPositions{{
    {"na", {"自动，一般是上次位置", "Auto (usually last position)"}, kNoText},
    {"centerscreen", {"屏幕中心", "Screen center"}, kNoText},
    {"mousearound", {"鼠标周围", "Near pointer"}, kNoText},
    {"mouserightbottom", {"鼠标右下", "Below-right of pointer"}, kNoText},
}};

// "x1" and "x2" are the texts that parse_mouse_side_button recognizes as side buttons. It reads
// anything else as no button, which is how "none" turns the wheel trigger off.
constexpr std::array<SettingsChoiceOption, 3> kWheelTriggers{{
    {"none",
     {"关闭", "Off"},
     {"保留鼠标侧键原有行为。", "Keep the mouse side button's original behavior."}},
    {"x1",
     {"鼠标后退键", "Mouse Back button"},
     {"按住后退键滚动滚轮打开或切换，松开后退键粘贴，右键取消。",
      "Hold Back and scroll to open or select; release Back to paste; right-click to cancel."}},
    {"x2",
     {"鼠标前进键", "Mouse Forward button"},
     {"按住前进键滚动滚轮打开或切换，松开前进键粘贴，右键取消。",
      "Hold Forward and scroll to open or select; release Forward to paste; right-click to "
      "cancel."}},
}};

// Builds the fields of one form in the form's language, numbering them in the order they are
// added.
class FieldList {
public:
    // The language is fixed for the life of the list, so one form cannot mix languages.
    explicit FieldList(FormLanguage language) : language_(language) {}

    // The base for field types without a helper of their own. The returned reference points into
    // the list so that a caller can adjust the stored field; use it before adding another field,
    // because growth of the list may move its elements.
    Json& add(std::string_view key, BilingualText label, BilingualText description,
              BilingualText group, std::string_view input_type, Json value) {
        // next_order() is evaluated as an argument, before push appends the field, so it still
        // sees the old size: with two fields present the new one gets order 3.
        return push(build_settings_field(key, label.in(language_), description.in(language_),
                                         group.in(language_), input_type, next_order(),
                                         std::move(value)));
    }

    Json& boolean(std::string_view key, BilingualText label, BilingualText description,
                  BilingualText group, bool value) {
        return add(key, label, description, group, "boolean", Json(value));
    }

    Json& text(std::string_view key, BilingualText label, BilingualText description,
               BilingualText group, std::string_view value) {
        return add(key, label, description, group, "text", Json(value));
    }

    // A hotkey is sent as a text field, with inputType "text"; formEditor alone tells it apart
    // from ordinary text. An empty value is valid and means that the hotkey is off.
    Json& hotkey(std::string_view key, BilingualText label, BilingualText description,
                 BilingualText group, std::string_view value) {
        // Must bind by reference: a copy would receive the editor name while the field in the list
        // kept "default".
        Json& field = text(key, label, description, group, value);
        field["formEditor"] = "hotkey";
        return field;
    }

    // A number field bounded by the setting's range (setting_ranges.h).
    Json& number(std::string_view key, BilingualText label, BilingualText description,
                 BilingualText group, std::int32_t value, std::uint32_t step) {
        // Each key passed to number() needs an entry in the range table, because the result is
        // dereferenced directly. Add the range before adding a number field for a new setting.
        const NumericSettingRange* range = find_numeric_setting_range(key);
        // The bounds are signed in the table and unsigned in the form, so they must not be
        // negative: a minimum of -1 would be written as 4294967295. The value itself is passed on
        // as stored and is not clamped to the range here.
        return push(build_number_field(key, label.in(language_), description.in(language_),
                                       group.in(language_), next_order(), value,
                                       static_cast<std::uint32_t>(range->min),
                                       static_cast<std::uint32_t>(range->max), step));
    }

    // The value is not compared with the options, so a stored text outside the table reaches the
    // form unchanged. The language goes along as well, because the option names and descriptions
    // are resolved one level down.
    Json& choice(std::string_view key, BilingualText label, BilingualText description,
                 BilingualText group, std::string_view value,
                 std::span<const SettingsChoiceOption> options) {
        return push(build_choice_field(key, label.in(language_), description.in(language_),
                                       group.in(language_), next_order(), value, options,
                                       language_));
    }

    // The names stay one text as the user typed them; nothing is split or normalized for the form.
    Json& process_names(std::string_view key, BilingualText label, BilingualText description,
                        BilingualText group, std::string_view value) {
        return push(build_process_names_field(key, label.in(language_), description.in(language_),
                                              group.in(language_), next_order(), value));
    }

    // Moves the fields out, so it is the last call on a list; the order numbers are derived from
    // the array that leaves here.
    Json take() { return std::move(fields_); }

private:
    // Orders start at 1 and follow from the number of fields already present, so there is no
    // counter to keep in step. Moving a call in a form function renumbers the fields after it.
    std::int32_t next_order() { return static_cast<std::int32_t>(fields_.size()) + 1; }

    // All the adding methods end here, which keeps the size, and so the next order number,
    // correct. The reference returned is to the stored element and not to the moved-from
    // parameter.
    Json& push(Json field) {
        fields_.push_back(std::move(field));
        return fields_.back();
    }

    FormLanguage language_;
    // Starts as an array and not as the null of a default Json, so a list with no fields would
    // still be written as [].
    Json fields_ = Json::array();
};

// The list paste trigger is stored as a number; the form shows it as a choice.
std::string_view execute_mode_value(std::int32_t mode) {
    // 2 and 3 have their own choices, and any other number, such as 0, 1 or a negative one, is
    // shown as click to paste. The form thus has a listed option selected even when the stored
    // number is out of range.
    switch (mode) {
        case 2:
            return "copythendoubleclickpaste";
        case 3:
            return "doubleclickonly";
        default:
            return "singleclickpaste";
    }
}

// The order of the calls below is the order of the form: FilterItems gets 1, BlackList 2,
// MaxItemSize 3, and so on. Nearly all values come from the clip record; the category tabs come
// from the separate filter items.
Json clip_form_fields(const ClipConfigDto& clip, std::span<const ClipFilterItemDto> filter_items,
                      const ClipFilterItemsNormalizer& normalize_filter_items,
                      FormLanguage language) {
    FieldList fields(language);

    // The value is one text made from the filter items with the caller's normalizer. The reference
    // is kept to set two more properties, which has to happen before the next field is added.
    Json& filters = fields.text(
        "FilterItems", {"分类标签", "Category tabs"},
        {"剪贴板顶部分类选项（文本、图片、文件等）。可增删、改名、改类型与排序。置顶分"
         "栏由「单独显示置顶项」控制。",
         "Categories above the clipboard list (text, images, files, etc.). Add, "
         "remove, rename, change types or reorder them. The pinned tab is controlled "
         "by the separate pinned items option."},
        kGroupFilters, clip_filter_items_form_text(filter_items, normalize_filter_items));
    // Replaces the "default" editor, since the text holds a whole list of categories and is not
    // meant for a plain text box. The inputType remains "text".
    filters["formEditor"] = "filterItems";
    filters["stretchControl"] = true;

    fields.process_names(
        "BlackList", {"黑名单", "Blocked processes"},
        {"当前台进程为黑名单中的进程时，不收集剪贴板内容。进程名不区分大小写，可带或不带 "
         ".exe，多个用逗号或分号分隔。",
         "Skip clipboard capture while a listed process is in the foreground. Names are "
         "case-insensitive, with or without .exe; separate them with commas or semicolons."},
        kGroupBehavior, clip.black_list);

    // The presets suggest sizes; any other limit within the range may be typed.
    Json& max_items = fields.number(
        "MaxItemSize", {"记录历史条目上限", "History item limit"},
        {"仅约束非置顶历史；置顶不计入此上限。超出后大约每 10 "
         "秒自动清理较早的非置顶项；在设置中调低上限会先确认再永久删除超出部分。",
         "Limits unpinned history only. Older unpinned items are cleaned up about every 10 "
         "seconds. Lowering the limit asks for confirmation before permanently deleting excess "
         "items."},
        kGroupBehavior, clip.max_item_size, 1);
    // The presets are floating-point numbers, while the value, bounds and step of this field are
    // integers, so code that reads the form has to accept both kinds. Presets do not narrow the
    // range; min and max still come from the range table.
    max_items["presets"] = Json::array({25.0, 100.0, 500.0, 9999.0});
    max_items["formEditor"] = "numberPresets";
    max_items["stretchControl"] = true;

    fields.boolean("ClearFilterWhileHide", {"隐藏窗口后清空筛选", "Clear filters when hidden"},
                   kNoText, kGroupBehavior, clip.clear_filter_while_hide);
    fields.choice("DismissBehavior", {"窗口失焦行为", "When focus is lost"},
                  {"失去焦点时的窗口表现：普通隐藏、贴边隐藏或自动折叠为标题栏。",
                   "Hide, collapse at the screen edge, or fold to the title bar when focus is "
                   "lost."},
                  kGroupBehavior, clip.dismiss_behavior, kDismissBehaviors);
    fields.boolean("EnableNoFocusMode", {"无焦点模式", "No-focus mode"},
                   {"开启时剪贴板窗口不抢焦点即可输入；关闭后打开窗口会激活并聚焦搜索框。",
                    "Allow typing without taking focus. When off, opening the window activates "
                    "it and focuses search."},
                   kGroupBehavior, clip.enable_no_focus_mode);

    fields.boolean("CollectUlvoranSteps", {"收集Ulvoran步骤", "Capture Ulvoran steps"}, kNoText,
                   kGroupCopy, clip.collect_ulvoran_steps);
    fields.boolean("AllowDuplicateCopy", {"允许重复复制", "Allow duplicate copies"}, kNoText,
                   kGroupCopy, clip.allow_duplicate_copy);
    fields.boolean(
        "ShowCopyMessage", {"剪贴板改变时提示", "Notify on clipboard changes"},
        {"剪贴板改变时显示提示（需 Quillmarsh "
         "在运行）。位置由下方「提示位置」控制。与「触发自定义动作」互不影响，可同时开"
         "启。",
         "Show a notification card (a toast) when the clipboard changes while Quillmarsh "
         "is running. "
         "The position option below controls its placement. Notifications and custom "
         "actions can both be enabled."},
        kGroupCopy, clip.show_copy_message);
    fields.choice("CopyToastPlacement", {"提示位置", "Notification position"},
                  {"剪贴板改变提示与宿主通知的屏幕位置。默认右下角；也可选右上或底部居中。",
                   "Position of clipboard and host notifications. Defaults to bottom right; top "
                   "right and bottom center are also available."},
                  kGroupCopy, clip.copy_toast_placement, kToastPlacements);
    fields.text("ClipChangedActionId",
                {"剪贴板改变时触发自定义动作", "Run an action on clipboard changes"},
                {"填写 Ulvoran 自定义动作的 ID（不是动作名称）。与上方「剪贴板改变时提示」互不影"
                 "响，可同时开启。优先经 Ulvoran 插件 RPC 调用；插件未连接时回退到 "
                 "ulvoran:runaction 协议（需本机已安装并注册 Ulvoran）。",
                 "Enter the Ulvoran action ID. Works independently of notifications. Uses "
                 "Ulvoran plugin RPC, or falls back to ulvoran:runaction when the plugin is "
                 "disconnected (requires Ulvoran installed and registered)."},
                kGroupCopy, clip.clip_changed_action_id);
    fields.boolean("IgnoreWhiteSpace", {"忽略空白剪贴板内容", "Ignore blank clipboard content"},
                   {"当剪贴板内容是换行符, 制表符, 空白符等字符的时候, 忽略, 不收藏",
                    "Skip content containing only whitespace, tabs or line breaks."},
                   kGroupCopy, clip.ignore_white_space);
    // The form key keeps the older edition's spelling.
    fields.text("TextProcessExpresstion", {"预处理表达式", "Preprocessing expression"},
                {"剪贴板出现文本时先执行表达式再收藏。须以 $= 或 $$ 开头（与 Ulvoran 相同）；$= "
                 "内可用变量 text 表示剪贴板文本。",
                 "Evaluate an expression before saving clipboard text. Start with $= or $$, as "
                 "in Ulvoran; $= can use the text variable for clipboard content."},
                kGroupCopy, clip.text_process_expression);

    // The step of 50 is in milliseconds, as is the value. It is the suggested increment and puts
    // no restriction on the stored delay, which is written to the form as it is.
    fields.number("DefaultPasteDelay", {"粘贴前延迟", "Delay before paste"},
                  {"执行粘贴前的等待毫秒数，可避免目标窗口未就绪。",
                   "Wait this many milliseconds before pasting so the target window can become "
                   "ready."},
                  kGroupPaste, clip.default_paste_delay, 50);
    fields.process_names(
        "UseShiftInsertToPasteProc",
        {"使用 Shift+Insert 粘贴的进程", "Use Shift+Insert in these processes"},
        {"从剪贴板历史来源进程中选择；与内置默认的终端程序合并生效。",
         "Choose from history source processes. Combined with the built-in terminal programs."},
        kGroupPaste, clip.use_shift_insert_to_paste_proc);
    fields.boolean("PasteWithNewLine",
                   {"粘贴文本时自动换行", "Append a line break when pasting text"}, kNoText,
                   kGroupPaste, clip.paste_with_new_line);
    fields.boolean(
        "PlainTextPasteByDefault", {"富文本默认处理方式", "Rich text output"},
        {"用于复制、粘贴和拖放；仅文字去掉格式及内嵌图片，独立图片、文件、动作步骤照常。",
         "Used for copy, paste and drag. Text only removes formatting and embedded "
         "images; standalone images, files and action steps keep their types."},
        kGroupPaste, clip.plain_text_paste_by_default);
    fields.boolean("StandardPaste", {"默认规范粘贴", "Use standard paste by default"}, kNoText,
                   kGroupPaste, clip.standard_paste);
    fields.boolean("UsingNumberKeyToPaste", {"使用数字键进行粘贴", "Paste with number keys"},
                   {"例如，主键盘上的数字，或者小键盘上的数字键都可以\n输入1就粘贴第1项\n输入9就"
                    "粘贴第9项\n输入0就粘贴第10项",
                    "Use number keys on the keyboard or numpad.\n1 pastes the first item.\n9 "
                    "pastes the ninth item.\n0 pastes the tenth item."},
                   kGroupPaste, clip.using_number_key_to_paste);
    // The setting is a number but the form needs an option's text, so it is converted first: a
    // stored 3 is sent as "doubleclickonly".
    fields.choice("ClipListExecuteMode", {"列表项粘贴触发方式", "List paste trigger"},
                  {"单击粘贴、单击复制后双击粘贴，或仅双击粘贴。",
                   "Click to paste, click to copy then double-click to paste, or double-click "
                   "only."},
                  kGroupPaste, execute_mode_value(clip.clip_list_execute_mode), kExecuteModes);
    fields.boolean("ClipListSeparatePinnedUi",
                   {"单独分栏显示置顶项", "Show pinned items in a separate tab"},
                   {"开启后使用「置顶」分栏；关闭后置顶项混排于各分类列表。",
                    "Show a Pinned tab when enabled; otherwise include pinned items in each "
                    "category."},
                   kGroupPaste, clip.clip_list_separate_pinned_ui);
    fields.boolean("ClipListImageHoverPreviewEnabled",
                   {"列表图片悬停预览", "Preview images on hover"},
                   {"对历史列表中的图片项生效。开启后鼠标悬停缩略图时显示预览浮层；关闭后不显示。",
                    "Show a preview when hovering over an image thumbnail in history."},
                   kGroupPaste, clip.clip_list_image_hover_preview_enabled);
    fields.number("ClipListImagePreviewMaxHeightPx",
                  {"列表图片预览最大高度", "Maximum image preview height"},
                  {"历史列表中图片缩略图的最大显示高度（像素）。",
                   "Maximum height of image thumbnails in history, in pixels."},
                  kGroupPaste, clip.clip_list_image_preview_max_height_px, 10);
    fields.choice(
        "ClipListLayoutDensity", {"列表布局密度", "List density"},
        {"紧凑为默认列表间距；宽松模式增大条目内边距与标题/正文区块间距，便于阅读与点击。",
         "Compact uses the default spacing. Relaxed adds padding and space between "
         "title and content for easier reading and clicking."},
        kGroupPaste, clip.clip_list_layout_density, kLayoutDensities);

    fields.boolean("DoNotRemindOnClear", {"清空时不提示", "Skip confirmation when clearing"},
                   kNoText, kGroupGeneral, clip.do_not_remind_on_clear);
    fields.number("SplitLinesMaxCount",
                  {"按行拆分最大行数，超过了会提示", "Confirm before splitting many lines"},
                  {"按行拆分为多条历史时，超过此行数将提示确认。",
                   "Ask for confirmation when splitting text into more than this many history "
                   "items."},
                  kGroupGeneral, clip.split_lines_max_count, 10);
    return fields.take();
}

// Draws on two records: the three hotkeys come from the global hotkeys, and the window position
// and the other two triggers come from the clip settings. Saving this form therefore concerns both
// records.
Json trigger_form_fields(const ClipConfigDto& clip, const GlobalHotkeys& hotkeys,
                         FormLanguage language) {
    FieldList fields(language);
    // The form key differs from the saved name: the value is hotkey_show_clipboard, which is
    // stored as HotkeyShowClipboard. merge_hotkey_values looks for HotkeyClipToggle first, so
    // renaming the key here has to be matched there.
    fields.hotkey("HotkeyClipToggle", {"显示/隐藏剪贴板窗口", "Show/hide clipboard window"},
                  {"全局快捷键，显示或隐藏剪贴板窗口。留空表示禁用。",
                   "Global shortcut to show or hide the clipboard window. Leave blank to disable."},
                  kGroupShortcuts, hotkeys.hotkey_show_clipboard);
    fields.hotkey("HotkeyFavorToggle", {"收藏面板", "Favorites panel"},
                  {"全局快捷键，显示或隐藏收藏面板。留空表示禁用。",
                   "Global shortcut to show or hide favorites. Leave blank to disable."},
                  kGroupShortcuts, hotkeys.hotkey_favor_toggle);
    fields.hotkey("HotkeySuperMenu", {"打开超级菜单", "Open Super menu"},
                  {"在任意应用中直接打开超级菜单，可切换窗口、文件、收藏、书签、文本和剪贴板。无需"
                   "先打开剪贴板窗口，也不依赖 Ulvoran。留空表示禁用。",
                   "Open Super menu from any app, with Windows, Files, Favorites, Bookmarks, Text "
                   "and Clipboard categories. Quillmarsh must be running; Ulvoran is optional. "
                   "Leave blank to disable."},
                  kGroupShortcuts, hotkeys.hotkey_super_menu);
    fields.choice("ShowWindowLocation", {"打开剪贴板窗口时的位置", "Clipboard window position"},
                  {"通过 Ulvoran 动作、快捷键等方式打开时，窗口出现的位置；鼠标与键盘触发共用此项"
                   "。",
                   "Window position when opened by Ulvoran actions or shortcuts. Shared by mouse "
                   "and keyboard triggers."},
                  kGroupTriggers, clip.show_window_location, kWindowPositions);
    fields.boolean("UseWinVShortcut", {"使用 Super+V 打开剪贴板", "Open clipboard with Super+V"},
                   {"将 Super+V 注册为打开剪贴板窗口的全局快捷键，接管桌面的同一快捷键。",
                    "Register Super+V as the global shortcut that opens the clipboard window, "
                    "taking it over from the desktop."},
                   kGroupTriggers, clip.use_win_v_shortcut);
    fields.boolean("EnableVvTabTextInstruction",
                   {"文本指令 vv+Tab / vvv", "Text command vv+Tab / vvv"},
                   {"在任意输入框输入 vv 后按 Tab，或连按三次 "
                    "v，自动退格删除已输入字母并显示剪贴板窗口。需 Quillmarsh 在运行。",
                    "Type vv then Tab, or v three times, in any text field. Quillmarsh removes the "
                    "typed letters and opens the clipboard window. Requires Quillmarsh running."},
                   kGroupTriggers, clip.enable_vv_tab_text_instruction);
    return fields.take();
}

// The first field belongs to the global hotkeys and the rest to the quick-paste record. The two
// are merged by different functions, merge_hotkey_values and merge_quick_paste_values, although
// the user sees one form.
Json quick_paste_form_fields(const QuickPasteConfig& config, const GlobalHotkeys& hotkeys,
                             FormLanguage language) {
    FieldList fields(language);
    fields.hotkey("HotkeyQuickPaste", {"便捷粘贴", "Quick paste"},
                  {"按住快捷键弹出最近剪贴板预览，松开即粘贴选中项；滚轮或方向键切换条目。留空表示"
                   "禁用。",
                   "Hold the shortcut to preview recent clipboard items; release to paste. Use "
                   "the wheel or arrow keys to select. Leave blank to disable."},
                  kGroupShortcuts, hotkeys.hotkey_quick_paste);
    fields.choice("MouseWheelTrigger", {"鼠标侧键 + 滚轮", "Mouse side button + wheel"},
                  {"按住所选侧键并滚动滚轮，打开便捷粘贴并切换条目；松开侧键粘贴选中项，右键取消。"
                   "未滚动的侧键单击在松开时执行原操作；滚轮手势由 Quillmarsh 接管。",
                   "Hold the selected side button and scroll to open quick paste and select an "
                   "item. Release to paste; right-click to cancel. A side-button click without "
                   "scrolling keeps its original action."},
                  kGroupShortcuts, config.mouse_wheel_trigger, kWheelTriggers);
    fields.number("ListLimit", {"非置顶条数", "Unpinned item count"},
                  {"便捷粘贴浮窗中最多显示的最近（非置顶）剪贴板条目数；置顶条目全部排在末尾且不"
                   "计入此上限。",
                   "Maximum recent unpinned items in quick paste. All pinned items appear at the "
                   "end and do not count toward this limit."},
                  kGroupGeneral, config.list_limit, 1);
    // Turning this off does not remove the duration field that follows; both are sent in either
    // case, so the stored number of seconds stays visible and editable.
    fields.boolean("RememberSelection", {"记忆选中项", "Remember selection"},
                   {"启用后，在记忆有效期内再次打开便捷粘贴时，自动切换到上次条目的下一项；关闭后"
                    "每次从第一项开始。",
                    "Within the memory duration, reopen quick paste at the item after the last "
                    "selection. When off, always start at the first item."},
                   kGroupSelectionMemory, config.remember_selection);
    fields.number("SelectionMemorySeconds", {"记忆有效期（秒）", "Memory duration (seconds)"},
                  {"启用记忆选中项时，在此秒数内再次打开时应用记忆；超时后回到第一项。",
                   "Remember the selection for this many seconds; after that, return to the "
                   "first item."},
                  kGroupSelectionMemory, config.selection_memory_seconds, 1);
    fields.number("BurstGapSeconds", {"爆发间隔（秒）", "Burst interval (seconds)"},
                  {"从终点往更早推断队列时，相邻两条创建时间超过该间隔则停止收入。",
                   "Stop extending the queue backward when adjacent items were created farther "
                   "apart than this interval."},
                  kGroupSequentialPaste, config.burst_gap_seconds, 1);
    fields.number("MaxQueueLength", {"队列上限", "Queue limit"},
                  {"一次连续粘贴最多包含的条目数（含终点）。",
                   "Maximum items in one sequential paste queue, including the final item."},
                  kGroupSequentialPaste, config.max_queue_length, 1);
    fields.number("SessionIdleSeconds", {"空闲超时（秒）", "Idle timeout (seconds)"},
                  {"武装后若超过该时间没有下一次粘贴，则自动取消连续粘贴。",
                   "Cancel sequential paste if no further paste occurs within this time after "
                   "arming."},
                  kGroupSequentialPaste, config.session_idle_seconds, 1);
    return fields.take();
}

// Shows the folder it is given and touches no files; the confirmation, copying and restart told of
// in the description are not part of building the form.
Json data_location_form_fields(std::string_view data_folder, FormLanguage language) {
    FieldList fields(language);
    // Uses add() directly because "folder" is an input type without a helper. The field keeps the
    // "default" editor and gets order 1.
    fields.add("dataFolder", {"数据文件夹", "Data folder"},
               {"首次启动时会找到并原样继续使用旧版的数据文件夹。自定义文件夹必须是程序文件夹以外的"
                "绝对路径。保存时需确认，随后把当前数据复制到新文件夹，逐一读回核对，再在新位置重启程序；"
                "原文件夹保留它的数据，新文件夹里原有的同名内容移入其中的 .stowlark-previous 文件夹。"
                "留空则把数据复制到内置默认数据文件夹（XDG 数据目录下的 StowLark，未设置 "
                "XDG_DATA_HOME 时为 ~/.local/share/StowLark）。“使用旧数据目录”原样使用旧版的文件夹，"
                "不复制数据。",
                "On first launch the older edition's data folder is found and kept in use as it "
                "is. A custom folder must be an absolute path outside the program folder. Saving "
                "asks for confirmation, then copies the current data into the new folder, reads "
                "the copy back to check it and restarts the program there; the current folder "
                "keeps its data, and what the new folder held under the same names is kept in a "
                ".stowlark-previous folder inside it. Leave blank to copy the data to the "
                "built-in default data folder (StowLark in the XDG data folder: "
                "~/.local/share/StowLark unless XDG_DATA_HOME names another). \"Use legacy data "
                "directory\" uses the older edition's folder as it is, copying nothing."},
               kGroupLocation, "folder", Json(data_folder));
    return fields.take();
}

// Compares letter case exactly, as build_settings_form does, so title and fields agree: "CLIP"
// gets the general title along with the general fields. Pass an id that has been through
// resolve_config_id to avoid that.
BilingualText config_label(std::string_view config_id) {
    // The alias has no table entry; without this line the trigger form would appear under the
    // general title.
    const std::string_view id = config_id == "hotkeys" ? "trigger" : config_id;
    for (const ConfigIdEntry& entry : kConfigIds) {
        if (entry.id == id) {
            return entry.label;
        }
    }
    // Unknown ids are served the general form, under its title.
    return kConfigIds[3].label;
}

}  // namespace

std::string normalize_config_id(std::string_view text) {
    // Trimming comes first, then each dot becomes an underscore, so " menu.file " turns into
    // "menu_file" and dotted and underscored ids need no separate cases below.
    std::string id = replace_all(trim_unicode(text), ".", "_");
    // Four menu names share one form. The comparison is case-sensitive and runs after the dots are
    // replaced: "menu.window" becomes "menu_window" and then "menu_global", while "Menu_Window"
    // passes through unchanged.
    if (id == "menu" || id == "menu_favor" || id == "menu_window" || id == "menu_global") {
        return "menu_global";
    }
    // Unlike the menu names, this alias is matched in any ASCII letter case, so "HotKeys" also
    // gives "trigger".
    if (equals_ascii_ci(id, "hotkeys")) {
        return "trigger";
    }
    // Unknown ids come back cleaned up but not rejected, and the letter case is kept. Deciding
    // whether an id exists is left to resolve_config_id.
    return id;
}

// Normalizes first and then searches without regard to ASCII letter case, returning the table's
// spelling: " QUICKPASTE " gives "quickPaste". That spelling is what the exact comparisons in
// build_settings_form rely on.
OperationResult<std::string> resolve_config_id(std::string_view text) {
    std::string id = normalize_config_id(text);
    for (const ConfigIdEntry& entry : kConfigIds) {
        if (equals_ascii_ci(entry.id, id)) {
            return std::string(entry.id);
        }
    }
    // An unknown id is an error here, whereas build_settings_form would quietly serve the general
    // form. The message shows the normalized id, which can differ from the submitted text in
    // spaces and dots.
    return std::unexpected(OperationError::not_found("Unknown config id: " + id));
}

// Writes the same fifteen keys for any input type, with neutral values for those that do not
// apply. The more specific builders then overwrite what they need, so a new key added here reaches
// all of them.
Json build_settings_field(std::string_view key, std::string_view label,
                          std::string_view description, std::string_view group,
                          std::string_view input_type, std::int32_t order, Json value) {
    // "select" and "checkbox" are accepted as other names for "enum" and "boolean"; any other type
    // is written as given, without a check.
    std::string_view written_type = input_type;
    if (input_type == "select") {
        written_type = "enum";
    } else if (input_type == "checkbox") {
        written_type = "boolean";
    }
    Json field = Json::object();
    field["key"] = key;
    field["label"] = label;
    field["description"] = description;
    field["group"] = group;
    field["inputType"] = written_type;
    field["order"] = order;
    // Null says that there is no bound or step, which a 0 could not, since 0 may be a real
    // minimum.
    field["min"] = nullptr;
    field["max"] = nullptr;
    field["step"] = nullptr;
    // The lists are empty arrays and not null, so a reader can loop over them for any field.
    field["presets"] = Json::array();
    field["options"] = Json::array();
    field["selectionItems"] = Json::array();
    field["stretchControl"] = false;
    field["formEditor"] = "default";
    field["value"] = std::move(value);
    return field;
}

// The order comes before the value and both have the same type, so swapping the two arguments
// would compile unnoticed. Neither min <= max nor the value's place between them is checked.
Json build_number_field(std::string_view key, std::string_view label, std::string_view description,
                        std::string_view group, std::int32_t order, std::int32_t value,
                        std::uint32_t min, std::uint32_t max, std::uint32_t step) {
    Json field = build_settings_field(key, label, description, group, "number", order, value);
    field["min"] = min;
    field["max"] = max;
    field["step"] = step;
    return field;
}

Json build_choice_field(std::string_view key, std::string_view label, std::string_view description,
                        std::string_view group, std::int32_t order, std::string_view value,
                        std::span<const SettingsChoiceOption> options, FormLanguage language) {
    Json field = build_settings_field(key, label, description, group, "enum", order, value);
    // The choices are written twice in the same order: "options" holds the bare values and
    // "selectionItems" pairs them with their texts. For the list density, "options" is ["compact",
    // "relaxed"], and the two items follow in that order.
    Json values = Json::array();
    Json items = Json::array();
    for (const SettingsChoiceOption& option : options) {
        values.push_back(option.value);
        items.push_back(settings_selection_item(option.value, option.name.in(language),
                                                option.description.in(language)));
    }
    field["options"] = std::move(values);
    field["selectionItems"] = std::move(items);
    return field;
}

// The value remains a single string; the editor name is what marks it as a list of process names.
Json build_process_names_field(std::string_view key, std::string_view label,
                               std::string_view description, std::string_view group,
                               std::int32_t order, std::string_view value) {
    Json field = build_settings_field(key, label, description, group, "text", order, value);
    field["formEditor"] = "processnames";
    field["stretchControl"] = true;
    return field;
}

// Expects a canonical id or "hotkeys", compared exactly. The caller supplies all the records, but
// a branch reads just the ones its form needs. There is no error result: an id that matches
// nothing gets the general form.
Json build_settings_form(std::string_view config_id, const ClipConfigDto& clip,
                         const QuickPasteConfig& quick_paste, const GlobalHotkeys& hotkeys,
                         std::string_view data_folder, const GlobalConfigSet& global,
                         std::span<const ClipFilterItemDto> filter_items,
                         const ClipFilterItemsNormalizer& normalize_filter_items,
                         FormLanguage language) {
    // Null until a branch assigns it. The chain ends in an else, so the form cannot be finished
    // without its fields.
    Json fields;
    if (config_id == "clip") {
        fields = clip_form_fields(clip, filter_items, normalize_filter_items, language);
    } else if (config_id == "trigger" || config_id == "hotkeys") {
        fields = trigger_form_fields(clip, hotkeys, language);
    } else if (config_id == "quickPaste") {
        fields = quick_paste_form_fields(quick_paste, hotkeys, language);
    } else if (config_id == "dataLocation") {
        fields = data_location_form_fields(data_folder, language);
    } else if (config_id == "user") {
        fields = build_reopen_history_fields(global.user, language);
    } else if (config_id == "panel") {
        fields = build_panel_fields(global.panel, language);
    } else if (config_id == "homeGlobal") {
        fields = build_system_startup_fields(global.app, language);
    } else if (config_id == "menu_global") {
        fields = build_menu_global_fields(global.menu, language);
    } else if (config_id == "menu_file") {
        fields = build_file_menu_fields(global.file_menu, language);
    } else if (config_id == "textAction") {
        // This form has a title but no fields. The explicit empty array keeps "fields" a list;
        // without it the id would fall through to the general form.
        fields = Json::array();
    } else {
        // Serves "global" and also any unknown id, which is why config_label falls back to the
        // same entry for the title.
        fields = build_global_appearance_fields(global.app, language);
    }

    Json form = Json::object();
    // Repeats the id as it was passed, not the one the title was found under: "hotkeys" stays
    // "hotkeys" beside the trigger title, and an unknown id stays visible beside the general one.
    form["configId"] = config_id;
    form["configLabel"] = config_label(config_id).in(language);
    form["fields"] = std::move(fields);
    // Building a form reports no messages; the empty list keeps the shape of the object constant.
    form["messages"] = Json::array();
    return form;
}

}  // namespace qm
