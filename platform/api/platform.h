#pragma once
// The operating system as the host sees it: one object holding a backend of each interface.
// The host keeps it in HostCore; tests build it with SimDesktop (platform/sim/sim_desktop.h).

#include <memory>

#include "platform/api/clipboard.h"
#include "platform/api/display.h"
#include "platform/api/file_dialogs.h"
#include "platform/api/handles.h"
#include "platform/api/hotkey_registrar.h"
#include "platform/api/input_hooks.h"
#include "platform/api/input_sender.h"
#include "platform/api/processes.h"
#include "platform/api/registry.h"
#include "platform/api/system_info.h"
#include "platform/api/thread_messages.h"
#include "platform/api/window_system.h"

namespace qm::platform {

// The backends of one desktop. SimDesktop fills every member. A member is null only in a process
// that has no backend for that service; callers then act as if the service answered nothing (no
// window, no dialog shown, no hook or hotkey installed) and never dereference it.
struct Platform {
    std::shared_ptr<Display> display;
    std::shared_ptr<Registry> registry;
    std::shared_ptr<InputHooks> input_hooks;
    std::shared_ptr<InputSender> input_sender;
    std::shared_ptr<ThreadMessages> thread_messages;
    std::shared_ptr<HotkeyRegistrar> hotkeys;
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<SystemInfo> system;
    std::shared_ptr<FileDialogs> file_dialogs;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Processes> processes;
};

}  // namespace qm::platform
