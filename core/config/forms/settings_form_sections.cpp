#include "core/config/forms/settings_form_sections.h"

#include <array>
#include <exception>

#include "core/config/forms/setting_ranges.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr BilingualText kGroupAppearance{"外观", "Appearance"};
constexpr BilingualText kGroupSystem{"系统", "System"};
// The panel's opening and click behaviour; not "Triggers", which names a page of its own.
constexpr BilingualText kSectionsGroupOpenAndClick{"打开与单击", "Opening and clicks"};
constexpr BilingualText kGroupFileExplorer{"文件管理器", "File manager"};
constexpr BilingualText kGroupVisibleItems{"显示条目", "Visible items"};
constexpr BilingualText kGroupWindowMenuGrouping{"窗口菜单分组", "Window menu grouping"};

constexpr BilingualText kColorDescription{
    "颜色格式：#AARRGGBB 或 #RRGGBB（省略透明度时为不透明）。",
    "Color format: #AARRGGBB or #RRGGBB (opaque when the alpha is left out)."};

// The theme choice shows its options with descriptions.
constexpr std::array<SettingsChoiceOption, 4> kThemeOptions{{
    {"auto",
     {"跟随系统", "System"},
     {"自动跟随系统明暗主题设置。", "Follow the system light or dark appearance."}},
    {"light", {"浅色", "Light"}, {"始终使用浅色主题。", "Always use the light theme."}},
    {"dark", {"深色", "Dark"}, {"始终使用深色主题。", "Always use the dark theme."}},
    {"custom",
     {"自定义", "Custom"},
     {"使用「背景色」「前景色」推导各窗口的界面主题。",
      "Use the background and foreground colors to derive every window's theme."}},
}};

constexpr std::array<SettingsFieldOption, 4> kWindowPositionItems{{
    {"NA", {"自动，一般是上次位置", "Auto (usually last position)"}},
    {"CenterScreen", {"屏幕中心", "Screen center"}},
    {"MouseAround", {"鼠标周围", "Near pointer"}},
    {"MouseRightBottom", {"鼠标右下", "Below-right of pointer"}},
}};

constexpr std::array<SettingsFieldOption, 3> kClickActions{{
    {"Open", {"打开", "Open"}},
    {"Copy", {"复制", "Copy"}},
    {"Paste", {"粘贴", "Paste"}},
}};

constexpr std::array<SettingsFieldOption, 4> kPanelStyles{{
    {"PanelStyle1", {"网格", "Grid"}},
    {"PanelStyle2", {"列表", "List"}},
    {"PanelStyle3", {"紧凑", "Compact"}},
    {"PanelStyle4", {"仅图标", "Icons only"}},
}};

constexpr std::array<SettingsFieldOption, 5> kSortOrders{{
    {"NA", {"默认", "Default"}},
    {"name", {"名称", "Name"}},
    {"createTime", {"创建时间", "Created"}},
    {"accessTime", {"访问时间", "Accessed"}},
    {"editTime", {"编辑时间", "Modified"}},
}};

constexpr std::array<SettingsFieldOption, 3> kDisplayKinds{{
    {"dir_file", {"文件&文件夹", "Files and folders"}},
    {"dir", {"只显示文件夹", "Folders only"}},
    {"file", {"只显示文件", "Files only"}},
}};

// A text field with the label and description in the language.
Json text_field(std::string_view key, BilingualText label, BilingualText description,
                BilingualText group, std::string_view input_type, int order, Json value,
                FormLanguage language) {
    return make_settings_field(key, label.in(language), description.in(language),
                               group.in(language), input_type, order, std::move(value));
}

Json boolean_field(std::string_view key, BilingualText label, BilingualText description,
                   BilingualText group, int order, bool value, FormLanguage language) {
    return text_field(key, label, description, group, "boolean", order, Json(value), language);
}

Json enum_field(std::string_view key, BilingualText label, BilingualText description,
                BilingualText group, int order, std::string_view current,
                std::span<const SettingsFieldOption> options, FormLanguage language) {
    return make_enum_settings_field(key, label.in(language), description.in(language),
                                    group.in(language), order, current, options, language);
}

Json number_field(std::string_view key, BilingualText label, BilingualText description,
                  BilingualText group, int order, Json value, double min, double max, double step,
                  FormLanguage language) {
    return make_number_settings_field(key, label.in(language), description.in(language),
                                      group.in(language), order, std::move(value), min, max, step);
}

// A number field bounded by the setting's range (setting_ranges.h).
Json ranged_number_field(std::string_view key, BilingualText label, BilingualText description,
                         BilingualText group, int order, Json value, double step,
                         FormLanguage language) {
    const NumericSettingRange* range = find_numeric_setting_range(key);
    return number_field(key, label, description, group, order, std::move(value), range->min,
                        range->max, step, language);
}

}  // namespace

FormLanguage resolve_form_language(UiLanguageCode setting, bool desktop_language_is_chinese) {
    switch (setting) {
        case UiLanguageCode::Chinese:
            return FormLanguage::Chinese;
        case UiLanguageCode::English:
            return FormLanguage::English;
        case UiLanguageCode::System:
            break;
    }
    return desktop_language_is_chinese ? FormLanguage::Chinese : FormLanguage::English;
}

Json settings_selection_item(std::string_view key, std::string_view name,
                             std::string_view description) {
    Json item = Json::object();
    item["key"] = key;
    item["name"] = name;
    item["des"] = description;
    return item;
}

Json make_settings_field(std::string_view key, std::string_view label, std::string_view description,
                         std::string_view group, std::string_view input_type, int order,
                         Json value) {
    Json field = Json::object();
    field["key"] = key;
    field["label"] = label;
    field["description"] = description;
    field["group"] = group;
    field["inputType"] = input_type;
    field["order"] = order;
    field["min"] = nullptr;
    field["max"] = nullptr;
    field["step"] = nullptr;
    field["selectionItems"] = nullptr;
    field["value"] = std::move(value);
    field["messages"] = Json::array();
    return field;
}

Json make_enum_settings_field(std::string_view key, std::string_view label,
                              std::string_view description, std::string_view group, int order,
                              std::string_view current,
                              std::span<const SettingsFieldOption> options, FormLanguage language) {
    Json field = make_settings_field(key, label, description, group, "enum", order,
                                     Json(ascii_lower(current)));
    Json items = Json::array();
    for (const SettingsFieldOption& option : options) {
        items.push_back(
            settings_selection_item(ascii_lower(option.key), option.name.in(language), ""));
    }
    field["selectionItems"] = std::move(items);
    return field;
}

Json make_number_settings_field(std::string_view key, std::string_view label,
                                std::string_view description, std::string_view group, int order,
                                Json value, double min, double max, double step) {
    Json field =
        make_settings_field(key, label, description, group, "number", order, std::move(value));
    field["min"] = finite_number_or_null(min);
    field["max"] = finite_number_or_null(max);
    field["step"] = finite_number_or_null(step);
    return field;
}

Json build_global_appearance_fields(const GlobalAppConfig& global, FormLanguage language) {
    Json fields = Json::array();

    std::array<SettingsFieldOption, kThemeOptions.size()> theme_keys{};
    for (std::size_t i = 0; i < kThemeOptions.size(); ++i) {
        theme_keys[i] = {kThemeOptions[i].value, kThemeOptions[i].name};
    }
    Json theme =
        enum_field("UiThemeMode", {"界面主题", "Interface theme"},
                   {"应用与宿主界面使用的主题；修改背景色或前景色后会自动切换为「自定义」。",
                    "Theme for the app and host interface. Changing background or "
                    "foreground colors switches to Custom."},
                   kGroupAppearance, 1, global.ui_theme_mode, theme_keys, language);
    Json theme_items = Json::array();
    for (const SettingsChoiceOption& option : kThemeOptions) {
        theme_items.push_back(settings_selection_item(option.value, option.name.in(language),
                                                      option.description.in(language)));
    }
    theme["selectionItems"] = std::move(theme_items);
    fields.push_back(std::move(theme));

    Json background =
        text_field("WindowBackgroundColor", {"背景色", "Background color"}, kColorDescription,
                   kGroupAppearance, "text", 2, Json(global.window_background_color), language);
    background["formEditor"] = "color";
    fields.push_back(std::move(background));

    Json foreground =
        text_field("FontForegroundColor", {"前景色", "Foreground color"}, kColorDescription,
                   kGroupAppearance, "text", 3, Json(global.font_foreground_color), language);
    foreground["formEditor"] = "color";
    fields.push_back(std::move(foreground));

    Json image = text_field("WindowBackgroundImagePath", {"窗口背景图", "Window background image"},
                            {"剪贴板窗口与面板的全屏背景图；留空表示仅使用背景色。",
                             "Background image filling the clipboard window and the panels. "
                             "Leave blank to use only the background color."},
                            kGroupAppearance, "text", 4, Json(global.window_background_image_path),
                            language);
    image["formEditor"] = "imagefile";
    image["stretchControl"] = true;
    fields.push_back(std::move(image));

    Json blend = ranged_number_field(
        "WindowBackgroundBlend", {"背景混合比例", "Background blend"},
        {"有背景图时生效：0 偏主题色（背景较淡），100 偏背景图（更透出图片）。",
         "With a background image: 0 favors the theme color; 100 favors the image."},
        kGroupAppearance, 5, Json(global.window_background_blend), 1, language);
    blend["formEditor"] = "slider";
    blend["stretchControl"] = true;
    fields.push_back(std::move(blend));

    fields.push_back(boolean_field(
        "WindowBackgroundFrostedGlass", {"背景毛玻璃", "Frosted glass background"},
        {"有背景图时生效：开启后对窗口外壳使用毛玻璃模糊；关闭则仅半透明混合，性能更好、边缘也更"
         "干净。",
         "With a background image, blur the window surface. Turn off for simple translucent "
         "blending, better performance and cleaner edges."},
        kGroupAppearance, 6, global.window_background_frosted_glass, language));

    // The language keys keep their capitals: they are the codes the setting stores.
    Json ui_language = text_field(
        "UiLanguage", {"界面语言", "Interface language"},
        {"默认跟随系统显示语言；已打开的窗口立即切换。",
         "Follows the system display language by default; open windows switch immediately."},
        kGroupAppearance, "enum", 7,
        Json(ui_language_setting_text(parse_ui_language(global.ui_language))), language);
    Json language_items = Json::array();
    language_items.push_back(
        settings_selection_item("system", BilingualText{"跟随系统", "System"}.in(language), ""));
    language_items.push_back(settings_selection_item("zh-CN", "中文", ""));
    language_items.push_back(settings_selection_item("en", "English", ""));
    ui_language["selectionItems"] = std::move(language_items);
    fields.push_back(std::move(ui_language));

    return fields;
}

Json build_system_startup_fields(const GlobalAppConfig& global, FormLanguage language) {
    Json fields = Json::array();
    fields.push_back(boolean_field("LaunchAtStartup", {"开机自启", "Launch at sign-in"},
                                   {"启用后将在当前用户登录时自动启动 Quillmarsh。",
                                    "Start Quillmarsh when the current user signs in."},
                                   kGroupSystem, 1, global.launch_at_startup, language));
    fields.push_back(boolean_field(
        "RunAsAdministrator", {"以管理员身份运行", "Run as administrator"},
        {"启用后冷启动将尝试管理员权限；更改后可按提示重启。调试版默认不提权，需将环境变量 "
         "STOWLARK_DEBUG_ELEVATION 设为 1，或使用发布版。",
         "Request administrator rights on cold start. Restart when prompted after changing. "
         "Debug builds elevate only when the environment variable STOWLARK_DEBUG_ELEVATION is "
         "set to 1. Release builds support automatic elevation."},
        kGroupSystem, 2, global.run_as_administrator, language));
    return fields;
}

void mark_unsupported_system_fields(Json& fields, SystemSettingsSupport support,
                                    FormLanguage language) {
    static constexpr BilingualText kNoStartup{
        "不可用：此版本不能在登录时启动 Quillmarsh，开关不会生效。",
        "Not available: this version cannot start Quillmarsh at sign-in, so a switch here would "
        "do nothing."};
    static constexpr BilingualText kNoAdministrator{
        "不可用：此版本不能以管理员身份运行，开关不会生效。",
        "Not available: this version cannot run with administrator rights, so a switch here "
        "would do nothing."};
    if (!fields.is_array())
        return;
    for (Json& field : fields) {
        const auto key = field.is_object() ? field.find("key") : field.end();
        if (key == field.end() || !key->is_string())
            continue;
        if (*key == "LaunchAtStartup" && !support.launch_at_startup)
            field["unavailable"] = kNoStartup.in(language);
        else if (*key == "RunAsAdministrator" && !support.run_as_administrator)
            field["unavailable"] = kNoAdministrator.in(language);
    }
}

Json build_panel_fields(const PanelSettings& panel, FormLanguage language) {
    Json fields = Json::array();
    fields.push_back(enum_field(
        "ShowWindowLocation1", {"打开超级面板时的位置", "Super panel position"},
        {"通过 Ulvoran 动作、快捷键等方式打开时，窗口出现的位置；鼠标与键盘触发共用此项。",
         "Window position when opened by Ulvoran actions or shortcuts. Shared by mouse and "
         "keyboard triggers."},
        kSectionsGroupOpenAndClick, 1, panel.show_window_location1, kWindowPositionItems, language));
    fields.push_back(enum_field(
        "FolderDefaultClickAction", {"文件夹单击默认行为", "Folder click action"}, {},
        kSectionsGroupOpenAndClick, 2, panel.folder_default_click_action, kClickActions, language));
    fields.push_back(enum_field("FileDefaultClickAction", {"文件单击默认行为", "File click action"},
                                {}, kSectionsGroupOpenAndClick, 3, panel.file_default_click_action,
                                kClickActions, language));
    fields.push_back(enum_field("PanelStyle", {"面板样式", "Panel style"}, {}, kGroupAppearance, 4,
                                panel.panel_style, kPanelStyles, language));
    return fields;
}

Json build_reopen_history_fields(const UserSettings& user, FormLanguage language) {
    Json fields = Json::array();
    fields.push_back(boolean_field(
        "SaveReOpenHistory", {"记录文件管理器历史", "Keep file manager history"},
        {"关闭文件夹窗口或标签页后记录该目录；修改立即生效。关闭后停止新增，已有记录仍可在「重开」"
         "菜单中使用。",
         "Record folders when their file manager window or tab closes. Changes apply "
         "immediately. Turning this off stops new records while keeping existing history "
         "available in Reopen."},
        kGroupFileExplorer, 1, user.save_re_open_history, language));
    fields.push_back(ranged_number_field(
        "ReOpenHistoryLimit", {"历史记录上限", "History limit"},
        {"最多保存的目录数，重复目录更新到最近位置。调小后不会立即删除已有历史，下一次记录目录时清"
         "理超出部分。",
         "Maximum saved folders. Repeated folders move to the most recent position. Reducing "
         "the limit keeps existing history until the next folder is recorded."},
        kGroupFileExplorer, 2, Json(user.re_open_history_limit), 1, language));
    // The menu can never show more folders than the history keeps.
    const double menu_max =
        std::min(std::max(static_cast<double>(user.re_open_history_limit), 1.0), 100.0);
    fields.push_back(number_field(
        "ReOpenMenuLimit", {"重开菜单显示数量", "Folders in Reopen"},
        {"「重开」菜单最多显示的最近关闭目录数，不包含当前已打开的目录，且不超过历史记录上限。",
         "Maximum recently closed folders shown in Reopen, excluding folders that are currently "
         "open. Cannot exceed the history limit."},
        kGroupFileExplorer, 3, Json(user.re_open_menu_limit), 1, menu_max, 1, language));
    return fields;
}

Json build_menu_global_fields(const MenuGlobalSettings& menu, FormLanguage language) {
    constexpr BilingualText kNoGroup{};
    constexpr BilingualText kNoDescription{};
    Json fields = Json::array();
    fields.push_back(ranged_number_field("MenuFontSize", {"字体大小", "Font size"}, kNoDescription,
                                         kNoGroup, 1, finite_number_or_null(menu.menu_font_size), 1,
                                         language));
    fields.push_back(ranged_number_field("MenuMaxWidth", {"菜单最大宽度", "Maximum menu width"},
                                         kNoDescription, kNoGroup, 2,
                                         finite_number_or_null(menu.menu_max_width), 10, language));
    fields.push_back(ranged_number_field(
        "MaxSingleLoadCount", {"子菜单加载条目", "Submenu batch size"},
        {"子菜单首次显示条数；在子菜单内向下滚动滚轮时每次追加相同条数",
         "Items shown when a submenu opens. Scrolling down loads another batch of the same "
         "size."},
        kNoGroup, 3, Json(menu.max_single_load_count), 5, language));
    fields.push_back(enum_field("ShowMenuLocation", {"显示菜单位置", "Menu position"},
                                kNoDescription, kNoGroup, 4, menu.show_menu_location,
                                kWindowPositionItems, language));
    fields.push_back(boolean_field("ShowSettingItem", {"显示设置按钮", "Show Settings button"},
                                   kNoDescription, kGroupVisibleItems, 5, menu.show_setting_item,
                                   language));
    fields.push_back(boolean_field("ShowAdderMenuItem",
                                   {"显示添加收藏菜单", "Show Add to favorites"}, kNoDescription,
                                   kGroupVisibleItems, 6, menu.show_adder_menu_item, language));
    fields.push_back(boolean_field("ShowWindowMenuItem", {"显示窗口菜单", "Show window menu"},
                                   kNoDescription, kGroupVisibleItems, 7,
                                   menu.show_window_menu_item, language));
    fields.push_back(boolean_field("ExpandWindowMenu", {"展开窗口菜单", "Expand window menu"},
                                   kNoDescription, kGroupVisibleItems, 8, menu.expand_window_menu,
                                   language));
    fields.push_back(boolean_field("ShowBookMarksMenu",
                                   {"显示浏览器书签", "Show browser bookmarks"}, kNoDescription,
                                   kGroupVisibleItems, 9, menu.show_book_marks_menu, language));
    fields.push_back(boolean_field("Grouping", {"按进程分组", "Group by process"}, kNoDescription,
                                   kGroupWindowMenuGrouping, 10, menu.grouping, language));
    fields.push_back(
        boolean_field("QuickLoadSubmenu", {"快速加载子菜单", "Load submenus at once"},
                      {"开启后展开子菜单时一次性加载全部条目（条目很多时可能卡顿）",
                       "Load every item when a submenu opens (large menus may be slow)."},
                      kNoGroup, 11, menu.quick_load_submenu, language));
    return fields;
}

Json build_file_menu_fields(const FileMenuSettings& file_menu, FormLanguage language) {
    constexpr BilingualText kNoGroup{};
    constexpr BilingualText kNoDescription{};
    Json fields = Json::array();
    fields.push_back(boolean_field("ExpandOpenedFolder",
                                   {"展开 打开的文件夹", "Expand open folders"}, kNoDescription,
                                   kNoGroup, 1, file_menu.expand_opened_folder, language));
    Json files = text_field("Files", {"自定义目录", "Custom folders"},
                            {"出现在文件菜单根部；可插入 --- 分割线。与收藏无关。",
                             "Appear at the root of the file menu. Use --- for separators. "
                             "Independent of favorites."},
                            kNoGroup, "text", 2, Json(file_menu.files), language);
    files["formEditor"] = "fileMenuPaths";
    fields.push_back(std::move(files));
    fields.push_back(enum_field("FileSortType", {"排序方式", "Sort order"}, kNoDescription,
                                kNoGroup, 3, file_menu.file_sort_type, kSortOrders, language));
    fields.push_back(enum_field("ShowType", {"显示方式", "Display"}, kNoDescription, kNoGroup, 4,
                                file_menu.show_type, kDisplayKinds, language));
    fields.push_back(boolean_field("ShowExtension", {"显示扩展名", "Show extensions"},
                                   kNoDescription, kNoGroup, 5, file_menu.show_extension,
                                   language));
    fields.push_back(text_field("FileSearchParttern", {"筛选文件", "File filter"}, kNoDescription,
                                kNoGroup, "text", 6, Json(file_menu.file_search_parttern),
                                language));
    fields.push_back(boolean_field("ShowHiddenFiles", {"显示隐藏文件", "Show hidden files"},
                                   kNoDescription, kNoGroup, 7, file_menu.show_hidden_files,
                                   language));
    fields.push_back(
        boolean_field("SplitDirAndFile", {"文件夹和文件分开显示", "Separate folders and files"},
                      kNoDescription, kNoGroup, 8, file_menu.split_dir_and_file, language));
    return fields;
}

std::string clip_filter_items_form_text(std::span<const ClipFilterItemDto> items,
                                        const ClipFilterItemsNormalizer& normalize) {
    try {
        const std::vector<ClipFilterItemDto> normalized =
            normalize(std::vector<ClipFilterItemDto>(items.begin(), items.end()));
        Json array = Json::array();
        for (const ClipFilterItemDto& item : normalized) {
            auto object = clip_filter_item_value(item);
            if (!object) {
                return "[]";
            }
            // The form edits the tabs without their icons.
            object->erase("icon");
            array.push_back(std::move(*object));
        }
        return dump_json_compact(array);
    } catch (const std::exception&) {
        // A list that cannot be written (or normalised) still gives the field a usable value.
        return "[]";
    }
}

}  // namespace qm
