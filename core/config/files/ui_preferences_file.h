#pragma once
// The UI settings that live outside the records' own files: the UI language the host starts
// with, and the UI preferences file (stow-lark-ui-preferences.json directly in the data root).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/config/records/clip_config.h"
#include "core/config/records/global_config.h"
#include "core/config/records/ui_preferences.h"

namespace qm {

// The UI preferences file's name; it lies in the data root, not in the Configs folder.
inline constexpr std::string_view kUiPreferencesFileName = "stow-lark-ui-preferences.json";

// Settles the UI language at start-up, after the global configuration set was loaded: the
// UiLanguage of `global` when Configs/GlobalConfig.json holds that key (any letter case), else
// the clip configuration's uiLanguage; its canonical text ("system", "zh-CN" or "en") is then
// stored in both records. Stops with the read or JSON message of GlobalConfig.json or the
// duplicate-key message; nothing is written.
Expected<void, std::string> resolve_startup_ui_language(const std::filesystem::path& configs_folder,
                                                        GlobalConfigSet& global,
                                                        ClipConfigDto& clip);

// The UI language the user chose, read before anything else of the start can fail so that even
// the refusal of a broken file speaks it: GlobalConfig.json's UiLanguage (any letter case) when
// that file is an object holding it as a text, else ClipConfig.json's uiLanguage (any letter
// case) when that file is an object holding it as a text, else "system". A file that is missing,
// unreadable, no JSON, no object or holds the key twice is passed over without a word: the
// start reads it again and says what is wrong with it. Nothing is written.
UiLanguageCode read_chosen_ui_language(const std::filesystem::path& configs_folder);

// The UI preferences of the data root's file: the defaults when the file is missing, cannot be
// read, or is not a JSON object or array of the right members (wrong type, repeated key, trailing
// text); nothing is logged or written. The recent colours are as stored; the host cleans them
// with rebuild_recent_colors.
UiPreferences load_ui_preferences(const std::filesystem::path& data_root);

}  // namespace qm
