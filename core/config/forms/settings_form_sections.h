#pragma once
// The field lists of the settings forms that edit the general, panel, folder-history,
// super-menu and file-menu settings, and the category-tab text of the clipboard form.
// A field is a JSON object with key, label, description, group, inputType, order, min, max,
// step, selectionItems, value, messages (in this order), then formEditor and stretchControl
// when a section sets them. Every label, description, group and option name is Chinese or
// English by the language handed in.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/clip_filter_items.h"
#include "core/config/records/global_config.h"
#include "core/config/records/ui_preferences.h"
#include "core/util/json.h"

namespace qm {

// The language the texts of a form are written in.
enum class FormLanguage { Chinese, English };

// The form language for a UI-language setting: Chinese or English as set, else the desktop's
// language (Chinese when its primary language is Chinese).
FormLanguage resolve_form_language(UiLanguageCode setting, bool desktop_language_is_chinese);

// One text in both languages.
struct BilingualText {
    std::string_view zh;
    std::string_view en;

    std::string_view in(FormLanguage language) const {
        return language == FormLanguage::English ? en : zh;
    }
};

// One option of an enum field: the key as the configuration stores it and its two names.
struct SettingsFieldOption {
    std::string_view key;
    BilingualText name;
};

// One option of a choice that describes its options: the option value, its name and its
// description.
struct SettingsChoiceOption {
    std::string_view value;
    BilingualText name;
    BilingualText description;
};

// One entry of a field's selectionItems: {"key", "name", "des"} in this order.
Json settings_selection_item(std::string_view key, std::string_view name,
                             std::string_view description);

// A field with the given texts and value; min, max, step and selectionItems null, messages [].
Json make_settings_field(std::string_view key, std::string_view label, std::string_view description,
                         std::string_view group, std::string_view input_type, int order,
                         Json value);

// An "enum" field whose value and option keys are lower-cased (ASCII); option names in the
// language, descriptions empty.
Json make_enum_settings_field(std::string_view key, std::string_view label,
                              std::string_view description, std::string_view group, int order,
                              std::string_view current,
                              std::span<const SettingsFieldOption> options, FormLanguage language);

// A "number" field with its bounds and step; a bound or step that is not finite is null.
Json make_number_settings_field(std::string_view key, std::string_view label,
                                std::string_view description, std::string_view group, int order,
                                Json value, double min, double max, double step);

// Section "global": theme, colours, background image, blend, frosted glass, language.
Json build_global_appearance_fields(const GlobalAppConfig& global, FormLanguage language);
// Section "homeGlobal": launch at sign-in and administrator mode.
Json build_system_startup_fields(const GlobalAppConfig& global, FormLanguage language);

// The homeGlobal settings the process carries out.
struct SystemSettingsSupport {
    bool launch_at_startup = false;
    bool run_as_administrator = false;
};
// Marks each field of LaunchAtStartup and RunAsAdministrator among `fields` that the process
// does not carry out with "unavailable": the reason in the language (the row shows it instead of
// a switch). The values stay as stored.
void mark_unsupported_system_fields(Json& fields, SystemSettingsSupport support,
                                    FormLanguage language);
// Section "panel": panel position, folder and file click actions, panel style.
Json build_panel_fields(const PanelSettings& panel, FormLanguage language);
// Section "user": the folder history behind the Reopen menu.
Json build_reopen_history_fields(const UserSettings& user, FormLanguage language);
// Section "menu_global": size, batch, position and visible items of the super menu.
Json build_menu_global_fields(const MenuGlobalSettings& menu, FormLanguage language);
// Section "menu_file": custom folders, sorting, display and filters of the file menu.
Json build_file_menu_fields(const FileMenuSettings& file_menu, FormLanguage language);

// Completes and normalises a category list (default categories, missing or repeated ids).
using ClipFilterItemsNormalizer =
    std::function<std::vector<ClipFilterItemDto>(std::vector<ClipFilterItemDto>)>;

// The category tabs as the compact JSON text the clipboard form's FilterItems field carries:
// the normalised list, each item as id, displayName, type, itemType, starType (no icon);
// "[]" when the text cannot be written. `normalize` must be callable.
std::string clip_filter_items_form_text(std::span<const ClipFilterItemDto> items,
                                        const ClipFilterItemsNormalizer& normalize);

}  // namespace qm
