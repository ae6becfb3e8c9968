#include "core/host/service/start/input_threads_start.h"

#include <utility>

#include "core/commands/quick_paste/quick_paste_tick.h"
#include "core/input/service/hotkey_thread.h"
#include "core/input/service/ll_hooks.h"

namespace qm {

DesktopInputThreads::DesktopInputThreads(std::shared_ptr<ForegroundEvents> foreground)
    : foreground_(std::move(foreground)) {}

void DesktopInputThreads::start_hooks_thread(const HostCore& host) const {
    // The thread lives as long as the process; nothing ever stops it through its flag.
    (void)start_ll_hooks_thread(host, make_hook_thread_body(foreground_));
    // What the hooks queue for quick paste is taken by the tick; it installs the queue's waker
    // before the hotkeys are applied, which switch the quick-paste routing on only when one is.
    start_quick_paste_tick(host);
}

std::shared_ptr<HotkeyThreadHandle> DesktopInputThreads::start_hotkey_thread(
    const HostCore& host, std::function<void(std::int32_t command)> on_hotkey) const {
    return start_global_hotkey_thread(host, std::move(on_hotkey));
}

}  // namespace qm
