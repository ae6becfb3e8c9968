#pragma once
// The "not available" form of each desktop service, for a process (or a test) that has no
// backend for it. Each one answers as a desktop without the service would: no window, no
// monitor, no value, no key held, nothing on the clipboard, no process; a call that would act
// on the desktop fails with a text that names the missing service. Platform starts with these,
// so a caller never meets a missing service.

#include <memory>

namespace qm::platform {

class Clipboard;
class DesktopWindows;
class Display;
class FileDialogs;
class HotkeyRegistrar;
class InputHooks;
class InputSender;
class Processes;
class Registry;
class ScreenColorPicker;
class SystemInfo;
class ThreadMessages;
class WindowSystem;
struct Platform;

// No monitor: none at any point, no work areas.
std::shared_ptr<Display> unavailable_display();
// No stored value.
std::shared_ptr<Registry> unavailable_registry();
// No hook can be installed (the error names the missing hooks); no key is down; the swallow
// scope is ignored.
std::shared_ptr<InputHooks> unavailable_input_hooks();
// Every batch is refused whole with an error text.
std::shared_ptr<InputSender> unavailable_input_sender();
// No queue can be made (create_message_queue answers null) and every post fails.
std::shared_ptr<ThreadMessages> unavailable_thread_messages();
// No owner thread has a queue: every registration answers kHotkeyInvalidOwner, every
// unregistration false.
std::shared_ptr<HotkeyRegistrar> unavailable_hotkeys();
// No window: 0, none or false for every question and request; the menu state is an error text;
// a menu cannot be asked to close (Unsupported).
std::shared_ptr<WindowSystem> unavailable_windows();
// No desktop facts: the UI language "en-US", no environment variable, process id 0. The
// processor count is still the one this process may run on, which needs no desktop.
std::shared_ptr<SystemInfo> unavailable_system();
// Every dialog reads as cancelled.
std::shared_ptr<FileDialogs> unavailable_file_dialogs();
// An empty clipboard that never changes: sequence number 0, no owner, no formats, every format
// absent; a write fails (kFailed), the PRIMARY offer has nothing to offer and succeeds, a
// subscription is never called, nothing is handed over at exit.
std::shared_ptr<Clipboard> unavailable_clipboard();
// No running process, no executable path; starting a program fails with an error text.
std::shared_ptr<Processes> unavailable_processes();
// Every pick fails at once with kScreenPickUnavailable.
std::shared_ptr<ScreenColorPicker> unavailable_screen_color_picker();

// No top-level window: an empty list, no state, every request refused, no pixels; ending a
// process fails with an error text.
std::shared_ptr<DesktopWindows> unavailable_desktop_windows();

// A Platform with every service at its "not available" form (a Platform made by default); the
// start of a host that has not been given a desktop.
std::shared_ptr<Platform> unavailable_platform();

}  // namespace qm::platform
