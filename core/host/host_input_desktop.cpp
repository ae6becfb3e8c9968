#include "core/host/host_input_desktop.h"

#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "platform/api/platform.h"

namespace qm {

InputDesktop host_input_desktop(const HostCore& host) {
    InputDesktop desktop;
    const platform::Platform& platform = *host.platform;
    desktop.target.windows = platform.windows;
    desktop.target.own_process = platform.system->current_process_id();
    desktop.sender = platform.input_sender;
    desktop.keys = platform.input_hooks;
    desktop.clipboard = platform.clipboard;
    desktop.target.headless = host.process_mode && host.process_mode->is_headless_mode();
    desktop.target.log = host.log;
    if (host.input_clock) {
        desktop.target.clock = host.input_clock;
    }
    return desktop;
}

}  // namespace qm
