#pragma once
// The UI language of the process and the host operation that changes the UI preferences.
// The UI language is one process-wide value (the one mutable global the program has): the
// start-up sets it from get_ui_language, and a change of the language setting sets it again.
// Every text that exists in Chinese and English is chosen by it.

#include <optional>
#include <string>
#include <string_view>

#include "core/config/records/ui_preferences.h"
#include "core/host/service/notice_toasts.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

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

// A setting resolved to the language in effect: Chinese and English stay; System becomes
// Chinese when the desktop's language is Chinese (ui_language_is_chinese), else English.
UiLanguageCode resolve_ui_language(UiLanguageCode setting, const platform::SystemInfo* system);

// Stores `setting` as the process-wide UI language and its resolution as the resolved UI
// language; returns the resolution.
UiLanguageCode store_process_ui_language(UiLanguageCode setting,
                                         const platform::SystemInfo* system);

// The language setting of the host's application settings (GlobalConfig.json's UiLanguage),
// parsed under the HostState lock.
UiLanguageCode get_ui_language(const HostCore& host);

// Whether texts are shown in Chinese: Chinese and English as set; System follows the user's
// desktop language (Chinese when its primary language is Chinese; English also when `system` is
// null).
bool ui_language_is_chinese(UiLanguageCode code, const platform::SystemInfo* system);
// The same for the process-wide UI language and the host's platform.
bool host_ui_language_is_chinese(const HostCore& host);

// show_warning_toast lives with the other notice toasts (core/host/service/notice_toasts.h).

// Changes the stored close behaviour and tray-icon switch (each only when given): the
// preferences file is written under settings_write_lock without the HostState lock, then the
// host's copy is replaced and the windows are asked to refresh. On failure the writer's error
// text; the file and the host's copy stay as they were.
Expected<void, std::string> update_ui_preferences(const HostCore& host,
                                                  std::optional<std::string> close_behavior,
                                                  std::optional<bool> show_tray_icon);

// The answer of a host command whose preference change failed: the windows are asked to show
// the unchanged values again, a warning toast "保存窗口设置失败：" + error is shown, and
// {"ok": false, "command": command, "error": error} is returned.
Json report_ui_preferences_failure(const HostCore& host, std::string_view command,
                                   std::string_view error);

}  // namespace qm
