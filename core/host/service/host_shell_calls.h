#pragma once
// What the shell integration asks of the host, on the host: toasts, the
// clipboard's text, the history window's session check, the windows a pick session checks,
// the host's copies of the file menu and the window background setting. The host start
// installs it in the host's shell context.

#include <memory>

#include "core/host/host_handle.h"
#include "core/shell/context/shell_host_calls.h"

namespace qm {

struct HostServices;

class HostShellCalls final : public ShellHostCalls {
public:
    // Keeps the host without its services and the services weakly (they hold the context that
    // holds this object).
    HostShellCalls(const HostCore& host, std::weak_ptr<const HostServices> services);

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

private:
    HostCore host() const;

    HostCore host_;
    std::weak_ptr<const HostServices> services_;
};

}  // namespace qm
