#pragma once
// The UI language of the process. It is one process-wide value (the one mutable global the
// program has): the start-up sets it from the language setting, and a change of the setting sets
// it again. Every text that exists in Chinese and English is chosen by it, so it sits below the
// host: the shared window layers pick their texts without reaching the host.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/records/ui_preferences.h"

namespace qm {

namespace platform {
class SystemInfo;
}

// Sets the process-wide UI language (read and written atomically, without a lock).
void set_process_ui_language(UiLanguageCode code);
// The process-wide UI language; System until it is set.
UiLanguageCode process_ui_language();

// The resolved UI language (Chinese or English): the setting resolved by
// resolve_ui_language, stored atomically beside the setting; English until it is stored.
void set_process_resolved_ui_language(UiLanguageCode code);
UiLanguageCode process_resolved_ui_language();
// Whether the resolved UI language is Chinese: what every bilingual text of the windows asks.
bool process_ui_is_chinese();
// `chinese` or `english` by the resolved UI language.
std::string_view process_ui_text(std::string_view chinese, std::string_view english);
// The same text as a string of its own, for the elements and records that keep it.
std::string process_ui_string(std::string_view chinese, std::string_view english);

// The noun of a count in the resolved UI language: `chinese` (which has no plural), or in
// English `one` for exactly one and `many` for every other count ("file" / "files").
std::string_view process_ui_count_noun(std::uint64_t count, std::string_view chinese,
                                       std::string_view one, std::string_view many);
// The count in decimal, a space and its noun: "1 file", "3 files", "3 个文件".
std::string process_ui_count_text(std::uint64_t count, std::string_view chinese,
                                  std::string_view one, std::string_view many);

// A setting resolved to the language in effect: Chinese and English stay; System becomes
// Chinese when the desktop's language is Chinese (ui_language_is_chinese), else English.
UiLanguageCode resolve_ui_language(UiLanguageCode setting, const platform::SystemInfo* system);

// Stores `setting` as the process-wide UI language and its resolution as the resolved UI
// language; returns the resolution.
UiLanguageCode store_process_ui_language(UiLanguageCode setting,
                                         const platform::SystemInfo* system);

// Whether texts are shown in Chinese: Chinese and English as set; System follows the user's
// desktop language (Chinese when its primary language is Chinese; English also when `system` is
// null).
bool ui_language_is_chinese(UiLanguageCode code, const platform::SystemInfo* system);

}  // namespace qm
