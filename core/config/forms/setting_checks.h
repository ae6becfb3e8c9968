#pragma once
// The kinds of value each settings member takes, one table for every writer of the settings
// (the settings form update and clip.config.update): a member whose value is of another type,
// names no choice of its enumeration, is not a colour in the documented forms or names a file
// that cannot be the background picture refuses the whole update, so that an answer of success
// always means the value was kept. The numbers have their own table (setting_ranges.h).
//
// The records read back from files are not checked here: their readers keep their own rules.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/config/forms/setting_ranges.h"
#include "core/config/forms/settings_form_sections.h"
#include "core/util/json.h"

namespace qm {

// The refusal of a picture file named for the windows' background, in the language: none when
// the file can be shown.
using BackgroundImageCheck =
    std::function<std::optional<std::string>(std::string_view path, FormLanguage language)>;

// The refusal of a value that is not a colour text: "#RRGGBB" or "#AARRGGBB" (hexadecimal
// digits of either case).
bool is_setting_color_text(std::string_view text);

// The first refusal among the members of `values` that name a setting of a record `config_id`
// writes (the keys as the writers read them: PascalCase, and for the clipboard record also
// camelCase): a boolean member that is not true or false, a text member that is not a text, a
// choice outside its options (trimmed, ASCII letter case ignored), a colour that
// is_setting_color_text refuses, a non-empty background picture that `check_image` refuses.
// Each names the member ("{label} ({key})") and why, and says that nothing was saved.
// `values` that is not an object is refused too; keys of no such setting pass (see
// find_unknown_setting).
std::optional<std::string> check_setting_values(std::string_view config_id, const Json& values,
                                                FormLanguage language,
                                                const BackgroundImageCheck& check_image);

// A text member of an update as its writer reads it: the key it was found under and the text.
struct SubmittedSettingText {
    std::string key;
    std::string text;
};

// The launcher action id an update of `config_id` sets for clipboard changes, as the clipboard
// writer reads it: the text under "clipChangedActionId", else under "ClipChangedActionId"; none
// when `config_id` writes no clipboard record or the update holds no such text.
std::optional<SubmittedSettingText> submitted_change_action_id(std::string_view config_id,
                                                               const Json& values);

// The refusal of a launcher action id the connected launcher has no action of, naming the
// member ("{label} ({key})") and the id, and saying that nothing was saved.
std::string unknown_launcher_action_refusal(std::string_view key, std::string_view id,
                                            FormLanguage language);

// The first key of `values` (an object) that no writer of `config_id` reads, neither here nor
// as a number (setting_ranges.h) nor as one of the extra keys given; none when all are read.
std::optional<std::string> find_unknown_setting(std::string_view config_id, const Json& values,
                                                std::span<const std::string_view> extra);

// The refusal of a key no writer reads: "{key} is not a setting of {config_id}; nothing was
// saved." / "{key} 不是 {config_id} 的设置项，设置未保存。".
std::string unknown_setting_refusal(std::string_view key, std::string_view config_id,
                                    FormLanguage language);

}  // namespace qm
