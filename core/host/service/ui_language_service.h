#pragma once
// The host's side of the UI language (the setting it reads, the language in effect for its
// platform) and the host operation that changes the UI preferences. The process-wide value and
// the bilingual text choice are below the host (core/config/ui_language).

#include <optional>
#include <string>
#include <string_view>

#include "core/config/records/ui_preferences.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/service/notice_toasts.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The language setting of the host's application settings (GlobalConfig.json's UiLanguage),
// parsed under the HostState lock.
UiLanguageCode get_ui_language(const HostCore& host);

// ui_language_is_chinese for the process-wide UI language and the host's platform.
bool host_ui_language_is_chinese(const HostCore& host);

// show_warning_toast lives with the other notice toasts (core/host/service/notice_toasts.h).

// Changes the stored close behaviour and tray-icon switch (each only when given): the
// preferences file is written under settings_write_lock without the HostState lock, then the
// host's copy is replaced and the windows are asked to refresh. On failure the writer's error
// text; the file and the host's copy stay as they were.
Expected<void, std::string> update_ui_preferences(const HostCore& host,
                                                  std::optional<std::string> close_behavior,
                                                  std::optional<bool> show_tray_icon);

// What a failed preference change says before the writer's error text.
inline constexpr UiTextPair kUiPreferencesSaveFailedPrefix{"保存窗口设置失败：",
                                                           "Could not save the window settings: "};

// The answer of a host command whose preference change failed: the windows are asked to show
// the unchanged values again, a warning toast kUiPreferencesSaveFailedPrefix + error is shown,
// and {"ok": false, "command": command, "error": error} is returned.
Json report_ui_preferences_failure(const HostCore& host, std::string_view command,
                                   std::string_view error);

}  // namespace qm
