#pragma once
// The notice toasts a request shows instead of failing, and the fixed toast of a clip that
// could not be stored. Each goes through show_host_toast with the configured placement and
// auto-dismiss on, returns nothing and never waits: toasts are queued as host events and shown
// later by the UI thread. Titles follow the UI language (host_ui_language_is_chinese); the
// messages are shown as given.

#include <cstdint>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"

namespace qm {

struct HostCore;

// The durations of the notice toasts.
inline constexpr std::int32_t kWarningToastMs = 4200;
inline constexpr std::int32_t kErrorToastMs = 5200;

// The failed clipboard save's toast: its message and title (the title is Chinese in every UI
// language).
inline constexpr UiTextPair kClipboardSaveFailedMessage{
    "剪贴板保存失败，请检查磁盘空间或数据目录权限后重新复制。",
    "The clipboard could not be saved. Check the free disk space and the data folder's "
    "permissions, then copy again."};
inline constexpr UiTextPair kClipboardSaveFailedTitle{"错误", "Error"};

// A "warning" toast titled "警告" or "Warning", for 4200 ms.
void show_warning_toast(const HostCore& host, std::string_view message);
// An "error" toast titled "错误" or "Error", for 5200 ms.
void show_error_toast(const HostCore& host, std::string_view message);
// The "error" toast of a captured clip that could not be stored: kClipboardSaveFailedMessage
// titled kClipboardSaveFailedTitle in the host's UI language, for 5200 ms. The clipboard monitor's
// save-failure notifier calls it.
void show_clipboard_save_failed_toast(const HostCore& host);

}  // namespace qm
