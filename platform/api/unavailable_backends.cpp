/*
 * Implements the platform interfaces for a process that has no desktop to work with. Queries
 * mostly answer none, zero or an empty list, and actions report failure through their return
 * value, with an error text where the return type has room for one. The classes hold no state and
 * are hidden in the unnamed namespace; callers get them through the factory functions at the end,
 * as shared pointers to the interface. Callers can therefore use one code path and need no null
 * checks for a backend.
 */
#include "platform/api/unavailable_backends.h"

#include <string>
#include <utility>

#include "core/util/parallel_chunks.h"
#include "platform/api/clipboard.h"
#include "platform/api/desktop_windows.h"
#include "platform/api/display.h"
#include "platform/api/file_dialogs.h"
#include "platform/api/hotkey_registrar.h"
#include "platform/api/input_hooks.h"
#include "platform/api/input_sender.h"
#include "platform/api/platform.h"
#include "platform/api/processes.h"
#include "platform/api/registry.h"
#include "platform/api/screen_color_pick.h"
#include "platform/api/system_info.h"
#include "platform/api/thread_messages.h"
#include "platform/api/window_system.h"

namespace qm::platform {
namespace {

class UnavailableDisplay final : public Display {
public:
    std::optional<MonitorInfo> monitor_nearest(std::int32_t, std::int32_t) const override {
        return std::nullopt;
    }
    // An empty list, so a caller must not take the first area without checking.
    std::vector<PixelRect> monitor_work_areas() const override { return {}; }
};

// None is also the answer for a value that does not exist, so callers fall back to the same
// default in both cases.
class UnavailableRegistry final : public Registry {
public:
    std::optional<RegistryValue> read_user_value(std::string_view,
                                                 std::string_view) const override {
        return std::nullopt;
    }
};

// Both installs fail with a text and hand out no handle. The callbacks passed in are dropped
// without being called.
class UnavailableInputHooks final : public InputHooks {
public:
    Expected<HookHandle, std::string> install_keyboard_hook(KeyHookCallback) override {
        return std::unexpected(
            std::string("Low-level keyboard hooks are not available in this process."));
    }
    // A default argument follows the static type of the call: this one applies to calls through
    // this class, and calls through InputHooks use the one declared there.
    Expected<HookHandle, std::string> install_mouse_hook(MouseHookCallback,
                                                         MouseMoves = MouseMoves::Wanted) override {
        return std::unexpected(
            std::string("Low-level mouse hooks are not available in this process."));
    }
    // Reports each key as up; the result cannot tell "up" from "unknown".
    bool is_key_down(std::uint32_t) const override { return false; }
};

class UnavailableInputSender final : public InputSender {
public:
    // Fails for an empty list of events too, rather than reporting zero events sent.
    Expected<std::uint32_t, std::string> send_keyboard_input(
        std::span<const KeyboardInputEvent>) override {
        return std::unexpected(std::string("Simulated input is not available in this process."));
    }
};

// The two answers agree: since no queue can be created here, there is none that a post could
// reach.
class UnavailableThreadMessages final : public ThreadMessages {
public:
    std::unique_ptr<MessageQueue> create_message_queue() override { return nullptr; }
    bool post_thread_message(ThreadId, ThreadMessage) override { return false; }
};

class UnavailableHotkeys final : public HotkeyRegistrar {
public:
    // The failure is a result code, not a text. It names the owner as the reason, whichever thread
    // or chord is given.
    std::uint32_t register_hotkey(ThreadId, std::uint32_t, HotkeyChord) override {
        return kHotkeyInvalidOwner;
    }
    bool unregister_hotkey(ThreadId, std::uint32_t) override { return false; }
};

// Window id 0 stands for no window, so a walk up through parents or owners ends at its first step.
// State queries answer false for any id, and changes to a window report that they did not happen.
class UnavailableWindows final : public WindowSystem {
public:
    WindowId foreground_window() const override { return 0; }
    WindowId window_from_point(std::int32_t, std::int32_t) const override { return 0; }
    WindowId root_ancestor(WindowId) const override { return 0; }
    WindowId parent_window(WindowId) const override { return 0; }
    WindowId owner_window(WindowId) const override { return 0; }
    std::optional<PixelRect> window_rect(WindowId) const override { return std::nullopt; }
    bool is_window_visible(WindowId) const override { return false; }
    bool is_window_minimized(WindowId) const override { return false; }
    bool is_window(WindowId) const override { return false; }
    std::optional<WindowOwner> window_owner(WindowId) const override { return std::nullopt; }
    std::optional<ScreenPoint> cursor_position() const override { return std::nullopt; }
    bool activate_window(WindowId) override { return false; }
    bool set_window_opacity(WindowId, std::uint8_t) override { return false; }
    // An error instead of a state keeps "cannot tell" apart from "no menu is open".
    Expected<MenuState, std::string> menu_state(WindowId) const override {
        return std::unexpected(std::string("The window system is not available in this process."));
    }
    // Returns at once; the duration is not waited out.
    MenuCancel cancel_menu_mode(WindowId, std::chrono::milliseconds) override {
        return MenuCancel::Unsupported;
    }
};

class UnavailableSystem final : public SystemInfo {
public:
    // The one real fact in this class: counting processors needs no desktop, and SystemInfo
    // promises at least 1 to callers that divide work by it.
    std::uint32_t processor_count() const override {
        return static_cast<std::uint32_t>(usable_processor_count());
    }
    std::string user_default_ui_language() const override { return "en-US"; }
    // None even for a variable that is set, unlike process_system_info, which asks getenv.
    std::optional<std::string> environment_variable(std::string_view) const override {
        return std::nullopt;
    }
    // Zero instead of the real id, so the result cannot be used to recognise this process.
    ProcessId current_process_id() const override { return 0; }
};

class UnavailableFileDialogs final : public FileDialogs {
public:
    // The failure kind lets a caller tell a missing dialog from other outcomes. The two methods
    // below have no room for a reason and answer only none.
    OpenDialogOutcome open_dialog(const OpenDialogRequest&) override {
        return std::unexpected(FileDialogFailure{
            FileDialogFailure::Kind::NoDialog, "File dialogs are not available in this process."});
    }
    std::optional<std::vector<DialogItem>> show_open_dialog(const OpenDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> browse_for_folder(const FolderBrowserRequest&) override {
        return std::nullopt;
    }
};

// Has nothing to release when it is destroyed.
class NoSubscription final : public ClipboardSubscription {};

// Reading looks like a clipboard that is empty and does not change: the sequence number stays 0
// and the format lists are successful, empty results. Only writing gives an error.
class UnavailableClipboard final : public Clipboard {
public:
    std::uint32_t sequence_number() const override { return 0; }
    std::optional<ClipboardOwner> owner() const override { return std::nullopt; }
    std::expected<std::vector<std::string>, ClipboardError> available_formats() override {
        return std::vector<std::string>();
    }
    ClipboardRead read_format(std::string_view) override { return std::nullopt; }
    std::expected<std::vector<std::string>, ClipboardError> available_formats_at(
        std::uint32_t) override {
        return std::vector<std::string>();
    }
    ClipboardRead read_format_at(std::uint32_t, std::string_view) override { return std::nullopt; }
    std::expected<std::uint32_t, ClipboardError> write(const std::vector<ClipboardEntry>&,
                                                       std::optional<std::uint32_t>) override {
        return std::unexpected(ClipboardError{ClipboardFailure::kFailed,
                                              "The clipboard is not available in this process."});
    }
    // The result is not null, so a caller can hold it like a real subscription. The callback is
    // dropped and no change is ever reported.
    std::unique_ptr<ClipboardSubscription> subscribe(ClipboardChangeCallback) override {
        return std::make_unique<NoSubscription>();
    }
    bool hand_over_at_exit() override { return false; }
};

class UnavailableScreenColorPicker final : public ScreenColorPicker {
public:
    // Answers at once, without asking the callback whether the pick is still wanted. The error is
    // the Chinese text, which screen_pick_error_english can translate.
    ScreenColorPickResult pick(WindowId, PickStillCurrent) override {
        return std::unexpected(std::string(kScreenPickUnavailable));
    }
};

class UnavailableProcesses final : public Processes {
public:
    // With an empty list, find_process_image_path finds no match and answers none for any name.
    std::vector<RunningProcess> running_processes() const override { return {}; }
    std::optional<std::string> executable_path(ProcessId) const override { return std::nullopt; }
    Expected<void, std::string> start_program(std::string_view,
                                              std::span<const std::string>) override {
        return std::unexpected(std::string("Starting programs is not available in this process."));
    }
};

class UnavailableDesktopWindows final : public DesktopWindows {
public:
    std::vector<WindowId> stacking_order() const override { return {}; }
    std::optional<TopLevelWindowState> window_state(WindowId) const override {
        return std::nullopt;
    }
    bool set_window_toggle(WindowId, WindowToggle, bool) override { return false; }
    bool move_window(WindowId, std::int32_t, std::int32_t) override { return false; }
    bool close_window(WindowId) override { return false; }
    // Unlike the other actions of this class, which answer false, this one gives the reason as a
    // text.
    Expected<void, std::string> end_process(ProcessId) override {
        return std::unexpected(std::string("Ending processes is not available in this process."));
    }
    std::optional<WindowPixels> capture_window(WindowId) const override { return std::nullopt; }
};

}  // namespace

// Here and in the factories below, each call makes a new object. As the objects hold no state, it
// makes no difference whether callers share one.
std::shared_ptr<Display> unavailable_display() {
    return std::make_shared<UnavailableDisplay>();
}

std::shared_ptr<Registry> unavailable_registry() {
    return std::make_shared<UnavailableRegistry>();
}

std::shared_ptr<InputHooks> unavailable_input_hooks() {
    return std::make_shared<UnavailableInputHooks>();
}

std::shared_ptr<InputSender> unavailable_input_sender() {
    return std::make_shared<UnavailableInputSender>();
}

std::shared_ptr<ThreadMessages> unavailable_thread_messages() {
    return std::make_shared<UnavailableThreadMessages>();
}

std::shared_ptr<HotkeyRegistrar> unavailable_hotkeys() {
    return std::make_shared<UnavailableHotkeys>();
}

std::shared_ptr<WindowSystem> unavailable_windows() {
    return std::make_shared<UnavailableWindows>();
}

std::shared_ptr<SystemInfo> unavailable_system() {
    return std::make_shared<UnavailableSystem>();
}

std::shared_ptr<FileDialogs> unavailable_file_dialogs() {
    return std::make_shared<UnavailableFileDialogs>();
}

std::shared_ptr<Clipboard> unavailable_clipboard() {
    return std::make_shared<UnavailableClipboard>();
}

std::shared_ptr<Processes> unavailable_processes() {
    return std::make_shared<UnavailableProcesses>();
}

std::shared_ptr<ScreenColorPicker> unavailable_screen_color_picker() {
    return std::make_shared<UnavailableScreenColorPicker>();
}

std::shared_ptr<DesktopWindows> unavailable_desktop_windows() {
    return std::make_shared<UnavailableDesktopWindows>();
}

// Default-constructs Platform itself instead of one of the classes above.
std::shared_ptr<Platform> unavailable_platform() {
    return std::make_shared<Platform>();
}

}  // namespace qm::platform
