#include "core/host/service/notice_toasts.h"

#include "core/commands/service/host_toast.h"
#include "core/host/service/ui_language_service.h"

namespace qm {

void show_warning_toast(const HostCore& host, std::string_view message) {
    const bool chinese = host_ui_language_is_chinese(host);
    show_host_toast(host, message, "warning", chinese ? "警告" : "Warning", kWarningToastMs);
}

void show_error_toast(const HostCore& host, std::string_view message) {
    const bool chinese = host_ui_language_is_chinese(host);
    show_host_toast(host, message, "error", chinese ? "错误" : "Error", kErrorToastMs);
}

void show_clipboard_save_failed_toast(const HostCore& host) {
    const bool chinese = host_ui_language_is_chinese(host);
    show_host_toast(host, chinese ? kClipboardSaveFailedMessage.zh : kClipboardSaveFailedMessage.en,
                    "error", chinese ? kClipboardSaveFailedTitle.zh : kClipboardSaveFailedTitle.en,
                    kErrorToastMs);
}

}  // namespace qm
