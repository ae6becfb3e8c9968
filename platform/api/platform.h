#pragma once
// The operating system as the host sees it: one object holding a backend of each interface.
// The host keeps it in HostCore; tests build it with SimDesktop (platform/sim/sim_desktop.h).

#include <memory>

#include "platform/api/clipboard.h"
#include "platform/api/desktop_windows.h"
#include "platform/api/display.h"
#include "platform/api/file_dialogs.h"
#include "platform/api/handles.h"
#include "platform/api/hotkey_registrar.h"
#include "platform/api/input_hooks.h"
#include "platform/api/input_sender.h"
#include "platform/api/processes.h"
#include "platform/api/registry.h"
#include "platform/api/screen_color_pick.h"
#include "platform/api/system_info.h"
#include "platform/api/thread_messages.h"
#include "platform/api/unavailable_backends.h"
#include "platform/api/window_system.h"

namespace qm::platform {

// The backends of one desktop. Every member always holds a backend: one made by default holds
// the "not available" form of each service (unavailable_backends.h), and a desktop backend
// (SimDesktop, the X11 desktop, the services every live process gets) replaces the ones it has.
// Callers never test a member; a service the process lacks answers as a desktop without it.
struct Platform {
    std::shared_ptr<Display> display = unavailable_display();
    std::shared_ptr<Registry> registry = unavailable_registry();
    std::shared_ptr<InputHooks> input_hooks = unavailable_input_hooks();
    std::shared_ptr<InputSender> input_sender = unavailable_input_sender();
    std::shared_ptr<ThreadMessages> thread_messages = unavailable_thread_messages();
    std::shared_ptr<HotkeyRegistrar> hotkeys = unavailable_hotkeys();
    std::shared_ptr<WindowSystem> windows = unavailable_windows();
    std::shared_ptr<SystemInfo> system = unavailable_system();
    std::shared_ptr<FileDialogs> file_dialogs = unavailable_file_dialogs();
    std::shared_ptr<Clipboard> clipboard = unavailable_clipboard();
    std::shared_ptr<Processes> processes = unavailable_processes();
    std::shared_ptr<ScreenColorPicker> screen_color_picker = unavailable_screen_color_picker();
    std::shared_ptr<DesktopWindows> desktop_windows = unavailable_desktop_windows();
};

}  // namespace qm::platform
