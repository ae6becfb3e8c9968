#pragma once
// The host's input threads as a process with a desktop starts them: the low-level hook thread,
// fed with the desktop's foreground changes, and the global hotkey thread.

#include <memory>

#include "core/host/service/start/start_services.h"
#include "core/input/service/hook_thread.h"

namespace qm {

class DesktopInputThreads final : public InputThreads {
public:
    // `foreground`: where the desktop reports foreground changes (null: nowhere).
    explicit DesktopInputThreads(std::shared_ptr<ForegroundEvents> foreground);

    void start_hooks_thread(const HostCore& host) const override;
    std::shared_ptr<HotkeyThreadHandle> start_hotkey_thread(
        const HostCore& host, std::function<void(std::int32_t command)> on_hotkey) const override;

private:
    std::shared_ptr<ForegroundEvents> foreground_;
};

}  // namespace qm
