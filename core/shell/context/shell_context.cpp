#include "core/shell/context/shell_context.h"

#include "core/config/data_layout.h"
#include "core/config/ui_language/unavailable.h"
#include "core/shell/context/shell_host_calls.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/icons/file_icons.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "platform/api/unavailable_backends.h"

namespace qm {

ShellContext::ShellContext()
    : file_menu_edit_lock(std::make_shared<std::mutex>()),
      settings_write_lock(std::make_shared<std::mutex>()),
      layout(std::make_shared<const DataLayout>()),
      platform(platform::unavailable_platform()),
      desktop(std::make_shared<const UnavailableShellDesktop>()),
      explorer_windows(std::make_shared<const UnavailableExplorerWindows>()),
      file_icons(std::make_shared<const FileIconLoader>(
          std::make_shared<const UnavailableFileIconRenderer>())),
      host(std::make_shared<const UnavailableShellHostCalls>()) {}

ShellHostCalls::~ShellHostCalls() = default;

void UnavailableShellHostCalls::show_toast(std::string_view, std::string_view, std::string_view,
                                           std::optional<std::int32_t>) const {}

Expected<std::optional<std::string>, std::string>
UnavailableShellHostCalls::read_clipboard_text_or_files() const {
    return std::unexpected(operation_unavailable_message("Reading the clipboard"));
}

Expected<void, std::string> UnavailableShellHostCalls::check_clipboard_copy_session(
    const ClipboardSessionSnapshot&) const {
    return std::unexpected(operation_unavailable_message("The history window's session check"));
}

std::optional<platform::WindowId> UnavailableShellHostCalls::history_window() const {
    return std::nullopt;
}

ManagementWindowPickFacts UnavailableShellHostCalls::management_window_pick_facts() const {
    return {};
}

FileMenuLists UnavailableShellHostCalls::file_menu_lists() const {
    return {};
}

void UnavailableShellHostCalls::file_menu_saved(FileMenuLists) const {}

WindowBackgroundSetting UnavailableShellHostCalls::window_background_setting() const {
    return {};
}

}  // namespace qm
