#pragma once
// What the shell integration asks of the rest of the host, as one small interface: the host
// start installs the host's implementation (core/host/service/host_shell_calls.h); a context
// made without a host holds UnavailableShellHostCalls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/clipboard_sessions.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/surface/surface_requests.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

// The host's two copies of the file menu: its lines and the file-menu settings.
struct FileMenuLists {
    FileMenuPaths paths;
    FileMenuSettings settings;
};

// The host's windows as a pick session checks them, read in one HostState lock hold.
struct ManagementWindowPickFacts {
    platform::WindowId management_window = 0;       // 0 until it registered itself
    platform::WindowId history_window = 0;  // the history window; 0 until it registered
    // The main window's state as the surfaces report it; none when no window layer reports it.
    std::optional<ManagementWindowPickState> state;
};

// The window background picture's setting, read in one HostState lock hold.
struct WindowBackgroundSetting {
    // The clip configuration's own picture (a window's setting, which wins while it is set).
    std::optional<std::string> window_image;
    // The global background-image setting (empty: none).
    std::string configured_image;
};

class ShellHostCalls {
public:
    virtual ~ShellHostCalls();
    // Shows a toast with the kind, the title and the duration (none: the toast's default).
    virtual void show_toast(std::string_view message, std::string_view kind, std::string_view title,
                            std::optional<std::int32_t> duration_ms) const = 0;
    // The clipboard's text, else its file list as lines; none when it holds neither.
    virtual Expected<std::optional<std::string>, std::string> read_clipboard_text_or_files()
        const = 0;
    // The history window's copy session check of a flow it started.
    virtual Expected<void, std::string> check_clipboard_copy_session(
        const ClipboardSessionSnapshot& snapshot) const = 0;
    // The registered history window; none while 0.
    virtual std::optional<platform::WindowId> history_window() const = 0;
    // The main window and the history window with the main window's state.
    virtual ManagementWindowPickFacts management_window_pick_facts() const = 0;
    // Copies of the host's file-menu lines and settings.
    virtual FileMenuLists file_menu_lists() const = 0;
    // A saved file menu: the host's copies are replaced (in one HostState lock hold), then
    // "nativeSettingsChanged" {"configId": "menu_file"} is queued.
    virtual void file_menu_saved(FileMenuLists saved) const = 0;
    // The window background picture's setting.
    virtual WindowBackgroundSetting window_background_setting() const = 0;
};

// No host: toasts go nowhere, the clipboard and the session
// check fail with "... is not available in this process.", no window is registered, the file
// menu is empty and a saved one is dropped, and no background picture is designated.
class UnavailableShellHostCalls final : public ShellHostCalls {
public:
    void show_toast(std::string_view message, std::string_view kind, std::string_view title,
                    std::optional<std::int32_t> duration_ms) const override;
    Expected<std::optional<std::string>, std::string> read_clipboard_text_or_files() const override;
    Expected<void, std::string> check_clipboard_copy_session(
        const ClipboardSessionSnapshot& snapshot) const override;
    std::optional<platform::WindowId> history_window() const override;
    ManagementWindowPickFacts management_window_pick_facts() const override;
    FileMenuLists file_menu_lists() const override;
    void file_menu_saved(FileMenuLists saved) const override;
    WindowBackgroundSetting window_background_setting() const override;
};

}  // namespace qm
