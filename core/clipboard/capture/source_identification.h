#pragma once
// Which application a clipboard change came from and which one a paste would go to. The
// clipboard's owner is the source where the desktop names it (clipboard_owner_source.h); else
// the capture takes the application in the foreground when the sequence number moves. Paste
// features look past the taskbar and windows that take no activation. Process names are kept in
// the process-key form the rest of the program compares (trimmed, ASCII lower case, ending in
// ".exe"), so a captured item's source matches the foreground name a search is given.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/process_names/process_names.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"
#include "platform/api/window_system.h"

namespace qm {

// What the desktop tells about a window beyond the window system: its process's executable file
// name, its class, and whether it takes no activation. The composition root installs the
// desktop's; UnavailableWindowFacts answers "… is not available in this process.".
class WindowFacts {
public:
    virtual ~WindowFacts();

    // The file name of the process's executable, case kept; empty when it cannot be read.
    virtual Expected<std::string, std::string> executable_name(
        platform::ProcessId process) const = 0;
    // The window's class name.
    virtual Expected<std::string, std::string> window_class(platform::WindowId window) const = 0;
    // Whether the window never takes the activation (a no-activate popup).
    virtual bool takes_no_activation(platform::WindowId window) const = 0;
};

class UnavailableWindowFacts final : public WindowFacts {
public:
    Expected<std::string, std::string> executable_name(platform::ProcessId process) const override;
    Expected<std::string, std::string> window_class(platform::WindowId window) const override;
    bool takes_no_activation(platform::WindowId window) const override;
};

// The foreground tracker of input routing: the application window it remembered last and its
// recent application windows, most recent first. UnavailableForegroundHistory knows none.
class ForegroundHistory {
public:
    virtual ~ForegroundHistory();

    virtual platform::WindowId last_remembered() const = 0;
    virtual std::vector<platform::WindowId> recent_windows() const = 0;
};

class UnavailableForegroundHistory final : public ForegroundHistory {
public:
    platform::WindowId last_remembered() const override;
    std::vector<platform::WindowId> recent_windows() const override;
};

// The owner of a window as far as it can be told.
struct WindowProcessInfo {
    std::string exe_name;    // as the desktop reports it; empty when unknown
    std::string class_name;  // at most 256 UTF-16 units

    bool operator==(const WindowProcessInfo&) const = default;
};

// Run once after the captured item is stored; dropped unrun otherwise.
using CaptureToken = std::function<void()>;
// The monitor's capture-started hook: a token for the change just noticed, or none.
using CaptureStartedHook = std::function<std::optional<CaptureToken>()>;

// The remembered source of the current clipboard change.
struct ClipboardSource {
    std::string process_name;  // process-key form; empty when unknown
    std::optional<CaptureToken> capture_token;
    std::uint32_t sequence = 0;
};

// The desktop a source or target is looked up in.
struct SourceDesktop {
    const platform::WindowSystem& windows;
    const WindowFacts& facts;
    const ForegroundHistory& history;
    platform::ProcessId own_process = 0;
};

// The process-key form of an executable name: trimmed, ".exe" added unless present, ASCII lower
// case; empty for a blank name.
std::string source_process_key(std::string_view exe_name);
// trim_exe_suffix and trim_single_exe_suffix (the name without white space around it and its
// ".exe" / ".EXE" suffixes) live with the other process-name rules in
// core/shell/process_names/process_names.h.

WindowProcessInfo identify_window_process(const SourceDesktop& desktop, platform::WindowId window);
// True for the Explorer taskbar's window classes (only in explorer.exe).
bool is_taskbar_window(std::string_view exe_name, std::string_view class_name);
// Whether a paste could go to the window, and its root window.
struct AppWindow {
    bool accepted = false;
    platform::WindowId root = 0;
};
AppWindow app_window_for(const SourceDesktop& desktop, platform::WindowId window);
// The application window behind a window: its root, or for the taskbar the application the user
// came from.
platform::WindowId resolve_target_app_window(const SourceDesktop& desktop,
                                             platform::WindowId window);
// The process-key name of the application a paste would go to; empty when none.
std::string foreground_process_name(const SourceDesktop& desktop);
// Notes the source of a change with this sequence number: the foreground window's process, and
// a token from the hook. A source already noted for this number is kept as it is.
void note_clipboard_source(const SourceDesktop& desktop, std::optional<ClipboardSource>& slot,
                           std::uint32_t sequence, const CaptureStartedHook& hook);
// Whether the process is on the black list (entries separated by "," ";" "，" "；", compared
// without ".exe" and ASCII case).
bool is_process_blacklisted(std::string_view process_name, std::string_view black_list);

}  // namespace qm
